-- Array sieve: the primes up to 32,000, found fifty times over.
local function main()
  local n = 32000
  local flags = {}
  local count = 0
  local round = 0
  while round < 50 do
    local i = 2
    while i <= n do flags[i] = 1; i = i + 1 end
    count = 0
    i = 2
    while i <= n do
      if flags[i] ~= 0 then
        count = count + 1
        local j = i + i
        while j <= n do flags[j] = 0; j = j + i end
      end
      i = i + 1
    end
    round = round + 1
  end
  print(count)
end
main()
