-- Text building with countstring: 200,000 lines, each built from 25 pieces appended one by one,
-- searched with gsub's count and measured with #.
local function main()
  local i = 0
  local total = 0
  while i < 200000 do
    local line = ""
    local j = 0
    while j < 25 do
      line = line .. "ab" .. ((i * 7 + j) % 13) .. ";"
      j = j + 1
    end
    local _, found = string.gsub(line, "ab1", "")
    total = total + found + #line
    i = i + 1
  end
  print(total)
end
main()
