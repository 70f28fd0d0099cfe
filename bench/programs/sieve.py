# Array sieve: the primes up to 32,000, found fifty times over.
def main():
    n = 32000
    flags = [0] * 32001
    count = 0
    round = 0
    while round < 50:
        i = 2
        while i <= n:
            flags[i] = 1
            i = i + 1
        count = 0
        i = 2
        while i <= n:
            if flags[i]:
                count = count + 1
                j = i + i
                while j <= n:
                    flags[j] = 0
                    j = j + i
            i = i + 1
        round = round + 1
    print(count)


main()
