local total = 0
local i = 0
while i < 200000 do
  local s = "item" .. i
  total = total + #s
  i = i + 1
end
print(total)
