# Spectral norm of A(i, j) = 1 / ((i + j)(i + j + 1) / 2 + i + 1), 300 x 300, ten rounds of the
# power method on A'A; the square root by Newton's iteration, as the QZLang program takes it.
def element(i, j):
    ij = i + j
    return 1.0 / (ij * (ij + 1) // 2 + i + 1)


def times(source, target, n):
    i = 0
    while i < n:
        total = 0.0
        j = 0
        while j < n:
            total = total + element(i, j) * source[j]
            j += 1
        target[i] = total
        i += 1


def transposed(source, target, n):
    i = 0
    while i < n:
        total = 0.0
        j = 0
        while j < n:
            total = total + element(j, i) * source[j]
            j += 1
        target[i] = total
        i += 1


def root(x):
    r = x
    i = 0
    while i < 30:
        r = (r + x / r) / 2
        i += 1
    return r


def main():
    n = 300
    u = [1.0] * n
    v = [0.0] * n
    w = [0.0] * n
    for _ in range(10):
        times(u, w, n)
        transposed(w, v, n)
        times(v, w, n)
        transposed(w, u, n)
    vbv = 0.0
    vv = 0.0
    for k in range(n):
        vbv = vbv + u[k] * v[k]
        vv = vv + v[k] * v[k]
    text = ("%.10f" % root(vbv / vv)).rstrip("0").rstrip(".")
    print(text)


main()
