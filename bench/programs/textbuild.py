# Text building with countstring: 200,000 lines, each built from 25 pieces appended one by one,
# searched with count and measured with len.
def main():
    i = 0
    total = 0
    while i < 200000:
        line = ""
        j = 0
        while j < 25:
            line = line + "ab" + str((i * 7 + j) % 13) + ";"
            j += 1
        total = total + line.count("ab1") + len(line)
        i += 1
    print(total)


main()
