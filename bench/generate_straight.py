#!/usr/bin/python3
"""Writes a straight-line program of N statements in QZLang and the same program in Lua 5.4.

    bench/generate_straight.py N DIR    writes DIR/straight_N.qz (CR LF) and DIR/straight_N.lua

The programs are the compile benchmark: five statements give the five variables their first
values, then N - 6 assignments over the five variables with + - * follow (no jumps, no calls,
no further number literals: every number written in a QZLang program takes a store address of
its own, and a program has at most 65,535), and one statement prints the result.

The statements repeat a block of five whose net effect keeps the values small, so that every
integer stays far from overflow and the two programs print the same number: `e` stays 1,
`a` and `c` grow by one per block, and `b` and `d` follow from them.
"""
import sys
from pathlib import Path

SETUP = ["a = 1", "b = 2", "c = 3", "d = 0", "e = 1"]
BLOCK = [
    "d = a + b * e - c",      # d = a + b - c
    "a = d - b * e + c + e",  # a grows by one
    "c = c + e * e",          # c grows by one
    "b = b + a * e - a",      # b unchanged
    "e = e * e + d - d",      # e stays 1
]
RESULT_QZ = "print(a + b + c + d + e);"
RESULT_LUA = "print(a + b + c + d + e)"


def statements(count):
    """The assignments of a program of count statements in all, in order."""
    if count < len(SETUP) + 1:
        raise SystemExit(f"need at least {len(SETUP) + 1} statements")
    yield from SETUP
    for index in range(count - len(SETUP) - 1):
        yield BLOCK[index % len(BLOCK)]


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: generate_straight.py N DIR")
    count = int(sys.argv[1])
    folder = Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    body = list(statements(count))
    qz = folder / f"straight_{count}.qz"
    lua = folder / f"straight_{count}.lua"
    with open(qz, "w", newline="") as out:
        out.write(f"// {count} straight-line statements\r\n")
        for statement in body:
            out.write(statement + ";\r\n")
        out.write(RESULT_QZ + "\r\n")
    with open(lua, "w", newline="") as out:
        out.write(f"-- {count} straight-line statements\n")
        out.write("local a, b, c, d, e\n")
        for statement in body:
            out.write(statement + "\n")
        out.write(RESULT_LUA + "\n")
    print(qz)
    print(lua)


if __name__ == "__main__":
    main()
