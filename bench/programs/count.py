# Integer loop: four million turns of a hash over %, *, // and +.
def main():
    h = 1
    i = 0
    while i < 4000000:
        h = (h * 31 + i // 7 + i % 13) % 1000003
        i = i + 1
    print(h)


main()
