-- LuaJIT (Lua 5.1) twin: no integer division, math.floor instead.
-- Spectral norm of A(i, j) = 1 / ((i + j)(i + j + 1) / 2 + i + 1), 300 x 300, ten rounds of the
-- power method on A'A; the square root by Newton's iteration, as the QZLang program takes it.
local function element(i, j)
  local ij = i + j
  return 1.0 / (math.floor(ij * (ij + 1) / 2) + i + 1)
end

local function times(source, target, n)
  local i = 0
  while i < n do
    local total = 0.0
    local j = 0
    while j < n do
      total = total + element(i, j) * source[j]
      j = j + 1
    end
    target[i] = total
    i = i + 1
  end
end

local function transposed(source, target, n)
  local i = 0
  while i < n do
    local total = 0.0
    local j = 0
    while j < n do
      total = total + element(j, i) * source[j]
      j = j + 1
    end
    target[i] = total
    i = i + 1
  end
end

local function root(x)
  local r = x
  local turn = 1
  while turn <= 30 do
    r = (r + x / r) / 2
    turn = turn + 1
  end
  return r
end

local function main()
  local n = 300
  local u, v, w = {}, {}, {}
  local k = 0
  while k < n do
    u[k] = 1.0
    v[k] = 0.0
    w[k] = 0.0
    k = k + 1
  end
  local turn = 1
  while turn <= 10 do
    times(u, w, n)
    transposed(w, v, n)
    times(v, w, n)
    transposed(w, u, n)
    turn = turn + 1
  end
  local vbv, vv = 0.0, 0.0
  local k = 0
  while k < n do
    vbv = vbv + u[k] * v[k]
    vv = vv + v[k] * v[k]
    k = k + 1
  end
  local text = string.format("%.10f", root(vbv / vv)):gsub("0+$", ""):gsub("%.$", "")
  print(text)
end
main()
