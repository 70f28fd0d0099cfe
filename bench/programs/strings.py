# Strings: 1,000,000 short texts built with concatenation, taken apart with find, slices and
# len, and joined into lines that are searched before they are started again.
# Positions count from 1 and 0 means absent, as in QZLang's findstr.
def main():
    total = 0
    line = ""
    i = 0
    while i < 1000000:
        s = "key" + str(i) + "=" + str(i * 7 % 1000) + ";"
        p = s.find("=") + 1
        k = s[3:p - 1]
        v = s[p:len(s) - 1]
        line = line + v + ","
        total = total + len(k) + len(v) + p
        if len(line) > 200:
            total = total + (line.find("99,") + 1) + (line.find("7", 49) + 1)
            line = ""
        i = i + 1
    print(total, len(line), line)


main()
