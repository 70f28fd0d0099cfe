-- EVAL in a loop: 400,000 expression texts, each with the loop counter put in, compiled
-- and run with load, the nearest thing Lua has to QZLang's eval.
local function main()
  local total = 0
  local i = 0
  while i < 400000 do
    total = total + load("return (" .. i .. " + 7) * 3 - 2 * 4")()
    i = i + 1
  end
  print(total)
end
main()
