# Float series: the sum of 1/k^2 for k up to four million.
def main():
    total = 0.0
    k = 1.0
    while k <= 4000000:
        total = total + 1.0 / (k * k)
        k = k + 1.0
    print(f"{total:.10f}".rstrip("0").rstrip("."))


main()
