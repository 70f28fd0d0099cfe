# Nested loops over arrays: the product of two 150 x 150 integer matrices, kept row by
# row in one-dimensional arrays.
def multiply(ma, mb, mc, size):
    row = 0
    while row < size:
        col = 0
        while col < size:
            acc = 0
            k = 0
            while k < size:
                acc = acc + ma[row * size + k] * mb[k * size + col]
                k = k + 1
            mc[row * size + col] = acc
            col = col + 1
        row = row + 1
    return 0


def main():
    ma = [0] * 22500
    mb = [0] * 22500
    mc = [0] * 22500
    n = 150
    i = 0
    while i < n * n:
        ma[i] = i % 17 + 1
        mb[i] = i % 13 + 2
        i = i + 1
    multiply(ma, mb, mc, n)
    total = 0
    i = 0
    while i < n * n:
        total = total + mc[i] * (i % 7 + 1)
        i = i + 1
    print(total, mc[0], mc[n * n - 1])


main()
