-- Float arithmetic over float arrays: five bodies pulling on each other, 80,000 steps of a
-- simple integrator. The pull of one body on another is d / (r^2 + 0.01)^2 for a distance
-- d, the law the QZLang program uses (it has no square root).
local px = {[0] = 0.0, 1.0, -1.5, 0.0, 0.5}
local py = {[0] = 0.0, 0.0, 0.5, 2.0, -2.5}
local pz = {[0] = 0.0, 0.25, 0.0, -0.5, 0.75}
local vx = {[0] = 0.0, 0.0, 0.25, -1.75, 1.5}
local vy = {[0] = 0.0, 2.5, -2.0, 0.0, 0.375}
local vz = {[0] = 0.0, 0.0, 0.125, 0.0, -0.25}
local mass = {[0] = 10.0, 0.5, 0.75, 0.25, 0.125}

local function step(dt)
  local a = 0
  while a < 5 do
    local b = a + 1
    while b < 5 do
      local dx = px[a] - px[b]
      local dy = py[a] - py[b]
      local dz = pz[a] - pz[b]
      local soft = dx * dx + dy * dy + dz * dz + 0.01
      local pull = dt / (soft * soft)
      local ma = mass[a] * pull
      local mb = mass[b] * pull
      vx[a] = vx[a] - dx * mb
      vy[a] = vy[a] - dy * mb
      vz[a] = vz[a] - dz * mb
      vx[b] = vx[b] + dx * ma
      vy[b] = vy[b] + dy * ma
      vz[b] = vz[b] + dz * ma
      b = b + 1
    end
    a = a + 1
  end
  a = 0
  while a < 5 do
    px[a] = px[a] + dt * vx[a]
    py[a] = py[a] + dt * vy[a]
    pz[a] = pz[a] + dt * vz[a]
    a = a + 1
  end
  return 0
end

local function text(x)
  local t = string.format("%.10f", x):gsub("0+$", ""):gsub("%.$", "")
  if t == "-0" then t = "0" end
  return t
end

local function main()
  local n = 0
  while n < 80000 do
    step(0.001)
    n = n + 1
  end
  local energy = 0.0
  local i = 0
  while i < 5 do
    energy = energy + 0.5 * mass[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i])
    i = i + 1
  end
  print(text(energy) .. " " .. text(px[1]) .. " " .. text(py[4]))
end
main()
