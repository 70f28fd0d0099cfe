total = 0
i = 0
while i < 200000:
    s = "item" + str(i)
    total = total + len(s)
    i = i + 1
print(total)
