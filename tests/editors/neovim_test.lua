-- Neovim's own language client against `qz lsp`: opens a file with an error and checks the
-- diagnostics, a completion, a hover and a definition. Run headless with the driver's path in
-- QZ and the file in QZ_FILE; exits 0 when every check holds.
local qz = assert(os.getenv('QZ'), 'QZ names the driver')
local file = assert(os.getenv('QZ_FILE'), 'QZ_FILE names the program')
local failures = 0

local function check(what, holds, detail)
  io.stdout:write((holds and 'ok   ' or 'FAIL ') .. what .. (detail and (': ' .. detail) or '') .. '\n')
  if not holds then failures = failures + 1 end
end

local function finish()
  io.stdout:flush()
  vim.cmd(failures == 0 and 'qall!' or 'cquit!')
end

local function run()
vim.cmd('edit ' .. vim.fn.fnameescape(file))
local buffer = vim.api.nvim_get_current_buf()
local client = vim.lsp.start_client({ name = 'qz', cmd = { qz, 'lsp' }, root_dir = vim.fn.getcwd() })
check('the client starts', client ~= nil)
if client == nil then return end
vim.lsp.buf_attach_client(buffer, client)

check('diagnostics arrive', vim.wait(10000, function() return #vim.diagnostic.get(buffer) > 0 end, 20))
local diagnostics = vim.diagnostic.get(buffer)
local first = diagnostics[1] or {}
check('one diagnostic', #diagnostics == 1, tostring(#diagnostics))
check('its message is the compiler\'s', first.message == "Expecting RightParent but found SemiColon for Print on line 4, col = 12",
  first.message)
check('it is an error on the semicolon', first.severity == vim.diagnostic.severity.ERROR and first.lnum == 3
  and first.col == 11 and first.end_col == 12, string.format('%s:%s-%s', first.lnum, first.col, first.end_col))

local function request(method, line, character)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buffer) },
                   position = { line = line, character = character } }
  local answers = vim.lsp.buf_request_sync(buffer, method, params, 10000) or {}
  local answer = answers[client] or {}
  return answer.result
end

-- "tw" at the start of line 3's call: the program's function, with its parameters.
local completion = request('textDocument/completion', 2, 10) or {}
local offered = {}
for _, item in ipairs(completion.items or completion) do offered[item.label] = item.detail end
check('completion offers the function', offered['twice'] == 'func twice(n)', tostring(offered['twice']))
check('completion narrows to the prefix', offered['mid'] == nil and offered['total'] == nil)

local hover = request('textDocument/hover', 1, 6)
local text = hover and hover.contents and hover.contents.value or ''
check('hover gives the variable\'s type and declaration', text:find('Integer, global; declared on line 2', 1, true) ~= nil, text)

local definition = request('textDocument/definition', 2, 10)
local target = definition and (definition[1] or definition) or {}
local range = target.range or { start = {} }
check('definition is the func line', range.start.line == 4 and range.start.character == 5,
  string.format('%s:%s', tostring(range.start.line), tostring(range.start.character)))

vim.lsp.stop_client(client)
end

-- A fault in the script ends the run as a failure instead of leaving Neovim waiting.
local ran, fault = pcall(run)
if not ran then check('the script runs', false, tostring(fault)) end
finish()
