-- Mandelbrot: a 500 x 500 grid over [-1.5, 0.5] x [-1, 1], at most 50 iterations a point.
local function mandel(size)
  local inside = 0
  local steps = 0
  local y = 0
  while y < size do
    local ci = 2.0 * y / size - 1.0
    local x = 0
    while x < size do
      local cr = 2.0 * x / size - 1.5
      local zr = 0.0
      local zi = 0.0
      local i = 0
      while i < 50 do
        local tr = zr * zr - zi * zi + cr
        zi = 2.0 * zr * zi + ci
        zr = tr
        if zr * zr + zi * zi > 4.0 then break end
        i = i + 1
      end
      if i == 50 then inside = inside + 1 end
      steps = steps + i
      x = x + 1
    end
    y = y + 1
  end
  print(inside .. " " .. steps)
end
mandel(500)
