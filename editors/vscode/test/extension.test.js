// The extension's own language client, run in Node against `qz lsp` with a stand-in for the
// editor's API: activation starts the server, an opened document gets its diagnostics, and the
// completion, hover, definition and semantic-token providers answer through the protocol.
// What this cannot show is VS Code itself drawing them. The driver's path is in QZ.
'use strict';
const path = require('path');
const fs = require('fs');
const assert = require('assert');
const Module = require('module');

const qz = process.env.QZ || path.resolve('build/qz');
const file = path.resolve('tests/editors/with_error.qz');

class Range {
  constructor(startLine, startCharacter, endLine, endCharacter) {
    this.start = { line: startLine, character: startCharacter };
    this.end = { line: endLine, character: endCharacter };
  }
}
const providers = {};
const diagnostics = new Map();
const listeners = {};
const document = {
  uri: { toString: () => `file://${file}` },
  languageId: 'qz',
  version: 1,
  getText: () => fs.readFileSync(file, 'utf8'),
};
const register = (name) => (selector, provider) => { providers[name] = provider; return { dispose() {} }; };
const vscode = {
  Range,
  Location: class { constructor(uri, range) { this.uri = uri; this.range = range; } },
  Diagnostic: class { constructor(range, message, severity) { Object.assign(this, { range, message, severity }); } },
  DiagnosticSeverity: { Error: 0, Warning: 1 },
  CompletionItem: class { constructor(label, kind) { Object.assign(this, { label, kind }); } },
  CompletionItemKind: { Method: 1, Function: 2, Variable: 5, Keyword: 13, Constant: 20, Text: 0 },
  Hover: class { constructor(contents, range) { Object.assign(this, { contents, range }); } },
  MarkdownString: class { constructor(value) { this.value = value; } },
  SemanticTokensLegend: class { constructor(types, modifiers) { Object.assign(this, { types, modifiers }); } },
  SemanticTokens: class { constructor(data) { this.data = data; } },
  SymbolKind: { Function: 11, Variable: 12, Constant: 13 },
  DocumentSymbol: class {
    constructor(name, detail, kind, range, selectionRange) { Object.assign(this, { name, detail, kind, range, selectionRange }); }
  },
  Uri: { parse: (text) => ({ text, toString: () => text }) },
  languages: {
    createDiagnosticCollection: () => ({ set: (uri, list) => diagnostics.set(uri.text, list) }),
    registerCompletionItemProvider: register('completion'),
    registerHoverProvider: register('hover'),
    registerSignatureHelpProvider: register('signature'),
    registerDefinitionProvider: register('definition'),
    registerReferenceProvider: register('references'),
    registerRenameProvider: register('rename'),
    registerDocumentSymbolProvider: register('symbols'),
    registerDocumentSemanticTokensProvider: register('semantic'),
  },
  workspace: {
    getConfiguration: () => ({ get: () => qz }),
    textDocuments: [document],
    onDidOpenTextDocument: (listener) => { listeners.open = listener; return { dispose() {} }; },
    onDidChangeTextDocument: (listener) => { listeners.change = listener; return { dispose() {} }; },
    onDidSaveTextDocument: () => ({ dispose() {} }),
    onDidCloseTextDocument: () => ({ dispose() {} }),
  },
  window: { createOutputChannel: () => ({ append() {}, appendLine() {} }) },
  debug: { registerDebugAdapterDescriptorFactory: () => ({ dispose() {} }) },
  DebugAdapterExecutable: class {},
};
const load = Module._load;
Module._load = function (request, ...rest) {
  return request === 'vscode' ? vscode : load.call(this, request, ...rest);
};

let checks = 0;
function check(what, actual, expected) {
  assert.deepStrictEqual(actual, expected, what);
  checks++;
  console.log(`ok   ${what}: ${JSON.stringify(actual)}`);
}

async function waitFor(condition) {
  for (let tries = 0; tries < 200 && !condition(); tries++) await new Promise((resolve) => setTimeout(resolve, 25));
}

(async () => {
  const extension = require('../extension.js');
  const context = { subscriptions: [] };
  await extension.activate(context);
  await waitFor(() => diagnostics.has(document.uri.toString()));
  const problems = diagnostics.get(document.uri.toString()) || [];
  check('the diagnostics of the opened file',
        problems.map((problem) => [problem.message, problem.range.start.line, problem.range.start.character]),
        [["Expecting RightParent but found SemiColon for Print on line 4, col = 12", 3, 11]]);
  const position = { line: 2, character: 10 };
  const items = await providers.completion.provideCompletionItems(document, position);
  check('a completion', items.map((item) => [item.label, item.detail]), [['twice', 'func twice(n)']]);
  const hover = await providers.hover.provideHover(document, { line: 1, character: 6 });
  check('a hover', hover.contents.value.includes('Integer, global; declared on line 2'), true);
  const definition = await providers.definition.provideDefinition(document, position);
  check('a definition', [definition.range.start.line, definition.range.start.character], [4, 5]);
  const tokens = await providers.semantic.provideDocumentSemanticTokens(document);
  check('semantic tokens come as fives', tokens.data.length > 0 && tokens.data.length % 5 === 0, true);
  const symbols = await providers.symbols.provideDocumentSymbols(document);
  check('the outline', symbols.map((symbol) => symbol.name).sort(), ['total', 'twice']);
  await extension.deactivate();
  console.log(`${checks} checks passed`);
  process.exit(0);
})().catch((error) => {
  console.log(`FAIL ${error.message}`);
  process.exit(1);
});
