-- Nested loops over arrays: the product of two 150 x 150 integer matrices, kept row by
-- row in one-dimensional arrays (indexed from 0, as in the other twins).
local ma, mb, mc = {}, {}, {}

local function multiply(size)
  local row = 0
  while row < size do
    local col = 0
    while col < size do
      local acc = 0
      local k = 0
      while k < size do
        acc = acc + ma[row * size + k] * mb[k * size + col]
        k = k + 1
      end
      mc[row * size + col] = acc
      col = col + 1
    end
    row = row + 1
  end
  return 0
end

local function main()
  local n = 150
  local i = 0
  while i < n * n do
    ma[i] = i % 17 + 1
    mb[i] = i % 13 + 2
    i = i + 1
  end
  multiply(n)
  local sum = 0
  i = 0
  while i < n * n do
    sum = sum + mc[i] * (i % 7 + 1)
    i = i + 1
  end
  print(sum .. " " .. mc[0] .. " " .. mc[n * n - 1])
end
main()
