-- Float series: the sum of 1/k^2 for k up to four million.
local function main()
  local sum = 0.0
  local k = 1.0
  while k <= 4000000 do
    sum = sum + 1.0 / (k * k)
    k = k + 1.0
  end
  local text = string.format("%.10f", sum):gsub("0+$", ""):gsub("%.$", "")
  print(text)
end
main()
