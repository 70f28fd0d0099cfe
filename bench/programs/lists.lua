-- Lists and record tables: in each round, 2,000 values are appended to a new table, summed
-- with ipairs, and read back at scattered positions; then a table of 100 rows of two values
-- is filled and each row read as one text: the key (one per table in QZLang: the last
-- newrec's, here the round) and the row's values, joined with commas.
local function main()
  local total = 0
  local round = 0
  while round < 1000 do
    local items = {}
    local i = 0
    while i < 2000 do
      items[#items + 1] = i * 3 % 17 + round
      i = i + 1
    end
    for _, value in ipairs(items) do total = total + value end
    i = 0
    while i < 2000 do
      local k = i * 7 % 2000
      total = total + items[k + 1] * (k % 5 + 1)
      i = i + 1
    end
    local rows = {}
    i = 0
    while i < 100 do
      rows[#rows + 1] = {i, i * i % 97}
      i = i + 1
    end
    for _, row in ipairs(rows) do
      total = total + #(round .. "," .. row[1] .. "," .. row[2])
    end
    round = round + 1
  end
  print(total)
end
main()
