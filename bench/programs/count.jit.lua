-- LuaJIT (Lua 5.1) twin: no integer division, math.floor instead.
-- Integer loop: four million turns of a hash over %, *, / and +.
local function main()
  local h = 1
  local i = 0
  while i < 4000000 do
    h = (h * 31 + math.floor(i / 7) + i % 13) % 1000003
    i = i + 1
  end
  print(h)
end
main()
