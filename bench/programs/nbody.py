# Float arithmetic over float arrays: five bodies pulling on each other, 80,000 steps of a
# simple integrator. The pull of one body on another is d / (r^2 + 0.01)^2 for a distance
# d, the law the QZLang program uses (it has no square root).
def step(px, py, pz, vx, vy, vz, mass, dt):
    a = 0
    while a < 5:
        b = a + 1
        while b < 5:
            dx = px[a] - px[b]
            dy = py[a] - py[b]
            dz = pz[a] - pz[b]
            soft = dx * dx + dy * dy + dz * dz + 0.01
            pull = dt / (soft * soft)
            ma = mass[a] * pull
            mb = mass[b] * pull
            vx[a] = vx[a] - dx * mb
            vy[a] = vy[a] - dy * mb
            vz[a] = vz[a] - dz * mb
            vx[b] = vx[b] + dx * ma
            vy[b] = vy[b] + dy * ma
            vz[b] = vz[b] + dz * ma
            b = b + 1
        a = a + 1
    a = 0
    while a < 5:
        px[a] = px[a] + dt * vx[a]
        py[a] = py[a] + dt * vy[a]
        pz[a] = pz[a] + dt * vz[a]
        a = a + 1
    return 0


def text(x):
    t = f"{x:.10f}".rstrip("0").rstrip(".")
    return "0" if t == "-0" else t


def main():
    px = [0.0, 1.0, -1.5, 0.0, 0.5]
    py = [0.0, 0.0, 0.5, 2.0, -2.5]
    pz = [0.0, 0.25, 0.0, -0.5, 0.75]
    vx = [0.0, 0.0, 0.25, -1.75, 1.5]
    vy = [0.0, 2.5, -2.0, 0.0, 0.375]
    vz = [0.0, 0.0, 0.125, 0.0, -0.25]
    mass = [10.0, 0.5, 0.75, 0.25, 0.125]
    n = 0
    while n < 80000:
        step(px, py, pz, vx, vy, vz, mass, 0.001)
        n = n + 1
    energy = 0.0
    i = 0
    while i < 5:
        energy = energy + 0.5 * mass[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i])
        i = i + 1
    print(text(energy), text(px[1]), text(py[4]))


main()
