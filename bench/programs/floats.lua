local sum = 0.0
local k = 1.0
while k <= 1000000 do
  sum = sum + 1.0 / (k * k)
  k = k + 1.0
end
print((string.format("%.10f", sum):gsub("0+$", ""):gsub("%.$", "")))
