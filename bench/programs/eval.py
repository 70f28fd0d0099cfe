# EVAL in a loop: 400,000 expression texts, each with the loop counter put in, evaluated
# with eval, the nearest thing Python has to QZLang's eval.
def main():
    total = 0
    i = 0
    while i < 400000:
        total = total + eval("(" + str(i) + " + 7) * 3 - 2 * 4")
        i = i + 1
    print(total)


main()
