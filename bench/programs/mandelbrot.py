# Mandelbrot: a 500 x 500 grid over [-1.5, 0.5] x [-1, 1], at most 50 iterations a point.
def mandel(size):
    inside = 0
    steps = 0
    y = 0
    while y < size:
        ci = 2.0 * y / size - 1.0
        x = 0
        while x < size:
            cr = 2.0 * x / size - 1.5
            zr = 0.0
            zi = 0.0
            i = 0
            while i < 50:
                tr = zr * zr - zi * zi + cr
                zi = 2.0 * zr * zi + ci
                zr = tr
                if zr * zr + zi * zi > 4.0:
                    break
                i += 1
            if i == 50:
                inside += 1
            steps = steps + i
            x += 1
        y += 1
    print(inside, steps)


mandel(500)
