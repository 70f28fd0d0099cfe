-- Recursive calls: fib(32) computes its two arguments into locals first, then makes
-- 7,049,155 calls.
local function fib(n)
  if n < 2 then return n end
  local less1 = n - 1
  local less2 = n - 2
  return fib(less1) + fib(less2)
end
print(fib(32))
