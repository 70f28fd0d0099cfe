# Lists and record tables: in each round, 2,000 values are appended to a new list, summed
# with a for loop, and read back at scattered positions; then a table of 100 rows of two
# values is filled and each row read as one text: the key (one per table in QZLang: the
# last newrec's, here the round) and the row's values, joined with commas.
def main():
    total = 0
    round = 0
    while round < 1000:
        items = []
        i = 0
        while i < 2000:
            items.append(i * 3 % 17 + round)
            i = i + 1
        for value in items:
            total = total + value
        i = 0
        while i < 2000:
            k = i * 7 % 2000
            total = total + items[k] * (k % 5 + 1)
            i = i + 1
        rows = []
        i = 0
        while i < 100:
            rows.append([i, i * i % 97])
            i = i + 1
        for row in rows:
            total = total + len(f"{round},{row[0]},{row[1]}")
        round = round + 1
    print(total)


main()
