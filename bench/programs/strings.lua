-- Strings: 1,000,000 short texts built with concatenation, taken apart with string.find,
-- string.sub and #, and joined into lines that are searched before they are started again.
-- find returns nil where QZLang's findstr gives 0.
local function findstr(s, pattern, start)
  return string.find(s, pattern, start or 1, true) or 0
end

local function main()
  local total = 0
  local line = ""
  local i = 0
  while i < 1000000 do
    local s = "key" .. i .. "=" .. i * 7 % 1000 .. ";"
    local p = findstr(s, "=")
    local k = string.sub(s, 4, p - 1)
    local v = string.sub(s, p + 1, #s - 1)
    line = line .. v .. ","
    total = total + #k + #v + p
    if #line > 200 then
      total = total + findstr(line, "99,") + findstr(line, "7", 50)
      line = ""
    end
    i = i + 1
  end
  print(total .. " " .. #line .. " " .. line)
end
main()
