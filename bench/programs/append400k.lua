-- Text building: 400,000 one-character appends to one variable.
local function main()
  local s = ""
  local i = 0
  while i < 400000 do
    s = s .. "x"
    i = i + 1
  end
  local _, tens = string.gsub(s, "xxxxxxxxxx", "")
  print(#s .. " " .. tens)
end
main()
