# Text building: 200,000 one-character appends to one variable.
def main():
    s = ""
    i = 0
    while i < 200000:
        s = s + "x"
        i += 1
    print(len(s), s.count("xxxxxxxxxx"))


main()
