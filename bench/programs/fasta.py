# Fasta: a repeated sequence cut into lines of 60, then random lines drawn by a linear
# congruential generator from cumulative probabilities, each line built one character at a time.
ALU = ("GGCCGGGCGCGGTGGCTCACGCCTGTAATCCCAGCACTTTGGGAGGCCGAGGCGGGCGGATCACCTGAGGTCAGGAGTTCGAGACCAGCCTGG"
       "CCAACATGGTGAAACCCCGTCTCTACTAAAAATACAAAAATTAGCCGGG")


def repeat_lines(lines):
    size = len(ALU)
    doubled = ALU + ALU
    at = 0
    n = 0
    while n < lines:
        print(doubled[at:at + 60])
        at = at + 60
        if at >= size:
            at = at - size
        n += 1


def random_lines(lines, seed):
    ca = 0.3029549426680
    cc = ca + 0.1979883004921
    cg = cc + 0.1975473066391
    n = 0
    while n < lines:
        line = ""
        k = 0
        while k < 60:
            seed = (seed * 3877 + 29573) % 139968
            draw = seed / 139968.0
            if draw < ca:
                line = line + "a"
            elif draw < cc:
                line = line + "c"
            elif draw < cg:
                line = line + "g"
            else:
                line = line + "t"
            k += 1
        print(line)
        n += 1


repeat_lines(100000)
random_lines(50000, 42)
