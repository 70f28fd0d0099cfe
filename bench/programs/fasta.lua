-- Fasta: a repeated sequence cut into lines of 60, then random lines drawn by a linear
-- congruential generator from cumulative probabilities, each line built one character at a time.
local ALU = "GGCCGGGCGCGGTGGCTCACGCCTGTAATCCCAGCACTTTGGGAGGCCGAGGCGGGCGGATCACCTGAGGTCAGGAGTTCGAGACCAGCCTGG"
  .. "CCAACATGGTGAAACCCCGTCTCTACTAAAAATACAAAAATTAGCCGGG"

local function repeatLines(lines)
  local size = #ALU
  local doubled = ALU .. ALU
  local at = 1
  local n = 0
  while n < lines do
    print(string.sub(doubled, at, at + 59))
    at = at + 60
    if at > size then at = at - size end
    n = n + 1
  end
end

local function randomLines(lines, seed)
  local ca = 0.3029549426680
  local cc = ca + 0.1979883004921
  local cg = cc + 0.1975473066391
  local n = 0
  while n < lines do
    local line = ""
    local k = 0
    while k < 60 do
      seed = (seed * 3877 + 29573) % 139968
      local draw = seed / 139968.0
      if draw < ca then
        line = line .. "a"
      elseif draw < cc then
        line = line .. "c"
      elseif draw < cg then
        line = line .. "g"
      else
        line = line .. "t"
      end
      k = k + 1
    end
    print(line)
    n = n + 1
  end
end

repeatLines(100000)
randomLines(50000, 42)
