# Recursive calls: fib(32) computes its two arguments into locals first, then makes
# 7,049,155 calls.
def fib(n):
    if n < 2:
        return n
    less1 = n - 1
    less2 = n - 2
    return fib(less1) + fib(less2)


print(fib(32))
