// The QZLang extension: starts `qz lsp` for .qz files and speaks the Language Server Protocol to
// it with a small client of its own (full text sync), and starts `qz dap` for debug sessions of
// type "qz". The path of qz is the setting qz.path.
'use strict';
const vscode = require('vscode');
const childProcess = require('child_process');

const kinds = {
  completion: { 2: 'Method', 3: 'Function', 6: 'Variable', 14: 'Keyword', 21: 'Constant' },
  symbol: { 12: 'Function', 13: 'Variable', 14: 'Constant' },
};

class Client {
  constructor(command, output) {
    this.output = output;
    this.nextId = 1;
    this.pending = new Map();
    this.buffer = Buffer.alloc(0);
    this.diagnostics = vscode.languages.createDiagnosticCollection('qz');
    this.process = childProcess.spawn(command, ['lsp'], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.process.stdout.on('data', (chunk) => this.receive(chunk));
    this.process.stderr.on('data', (chunk) => output.append(chunk.toString()));
    this.process.on('error', (error) => output.appendLine(`qz lsp: ${error.message}`));
    this.process.on('exit', (code) => output.appendLine(`qz lsp ended with status ${code}`));
  }

  write(message) {
    const body = Buffer.from(JSON.stringify(Object.assign({ jsonrpc: '2.0' }, message)), 'utf8');
    this.process.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
    this.process.stdin.write(body);
  }

  request(method, params) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      this.write({ id, method, params });
    });
  }

  notify(method, params) {
    this.write({ method, params });
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      const end = this.buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const match = /content-length:\s*(\d+)/i.exec(this.buffer.subarray(0, end).toString('ascii'));
      const length = match ? Number(match[1]) : 0;
      if (this.buffer.length < end + 4 + length) return;
      const body = this.buffer.subarray(end + 4, end + 4 + length).toString('utf8');
      this.buffer = this.buffer.subarray(end + 4 + length);
      if (match) this.dispatch(JSON.parse(body));
    }
  }

  dispatch(message) {
    if (message.id !== undefined && this.pending.has(message.id)) {
      const resolve = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) this.output.appendLine(`qz lsp: ${message.error.message}`);
      resolve(message.error ? null : message.result);
    } else if (message.method === 'textDocument/publishDiagnostics') {
      const uri = vscode.Uri.parse(message.params.uri);
      this.diagnostics.set(uri, message.params.diagnostics.map((problem) => {
        const severity = problem.severity === 2 ? vscode.DiagnosticSeverity.Warning : vscode.DiagnosticSeverity.Error;
        const diagnostic = new vscode.Diagnostic(toRange(problem.range), problem.message, severity);
        diagnostic.source = 'qz';
        diagnostic.code = problem.code;
        return diagnostic;
      }));
    }
  }
}

function toRange(range) {
  return new vscode.Range(range.start.line, range.start.character, range.end.line, range.end.character);
}

function toLocation(location) {
  return new vscode.Location(vscode.Uri.parse(location.uri), toRange(location.range));
}

function at(document, position) {
  return { textDocument: { uri: document.uri.toString() }, position: { line: position.line, character: position.character } };
}

function toSymbol(symbol) {
  const kind = vscode.SymbolKind[kinds.symbol[symbol.kind] || 'Variable'];
  const result = new vscode.DocumentSymbol(symbol.name, symbol.detail || '', kind, toRange(symbol.range),
                                           toRange(symbol.selectionRange));
  result.children = (symbol.children || []).map(toSymbol);
  return result;
}

function registerProviders(client, context, capabilities) {
  const selector = { language: 'qz' };
  const add = (disposable) => context.subscriptions.push(disposable);
  const semantic = capabilities.semanticTokensProvider;
  if (semantic) {
    const legend = new vscode.SemanticTokensLegend(semantic.legend.tokenTypes, semantic.legend.tokenModifiers);
    add(vscode.languages.registerDocumentSemanticTokensProvider(selector, {
      async provideDocumentSemanticTokens(document) {
        const tokens = await client.request('textDocument/semanticTokens/full', { textDocument: { uri: document.uri.toString() } });
        return new vscode.SemanticTokens(new Uint32Array(tokens ? tokens.data : []));
      },
    }, legend));
  }
  add(vscode.languages.registerCompletionItemProvider(selector, {
    async provideCompletionItems(document, position) {
      const list = await client.request('textDocument/completion', at(document, position));
      return (list ? list.items : []).map((item) => {
        const completion = new vscode.CompletionItem(item.label, vscode.CompletionItemKind[kinds.completion[item.kind] || 'Text']);
        completion.detail = item.detail;
        if (item.textEdit) completion.range = toRange(item.textEdit.range);
        return completion;
      });
    },
  }, '.', '#'));
  add(vscode.languages.registerHoverProvider(selector, {
    async provideHover(document, position) {
      const hover = await client.request('textDocument/hover', at(document, position));
      return hover ? new vscode.Hover(new vscode.MarkdownString(hover.contents.value), toRange(hover.range)) : null;
    },
  }));
  add(vscode.languages.registerSignatureHelpProvider(selector, {
    async provideSignatureHelp(document, position) {
      const help = await client.request('textDocument/signatureHelp', at(document, position));
      if (!help) return null;
      const result = new vscode.SignatureHelp();
      result.signatures = help.signatures.map((signature) => {
        const information = new vscode.SignatureInformation(signature.label);
        information.parameters = signature.parameters.map((parameter) => new vscode.ParameterInformation(parameter.label));
        return information;
      });
      result.activeSignature = help.activeSignature;
      result.activeParameter = help.activeParameter;
      return result;
    },
  }, '(', ','));
  add(vscode.languages.registerDefinitionProvider(selector, {
    async provideDefinition(document, position) {
      const location = await client.request('textDocument/definition', at(document, position));
      return location ? toLocation(location) : null;
    },
  }));
  add(vscode.languages.registerReferenceProvider(selector, {
    async provideReferences(document, position, options) {
      const params = Object.assign(at(document, position), { context: { includeDeclaration: options.includeDeclaration } });
      return ((await client.request('textDocument/references', params)) || []).map(toLocation);
    },
  }));
  add(vscode.languages.registerRenameProvider(selector, {
    async provideRenameEdits(document, position, newName) {
      const params = Object.assign(at(document, position), { newName });
      const result = await client.request('textDocument/rename', params);
      const edit = new vscode.WorkspaceEdit();
      for (const [uri, edits] of Object.entries(result ? result.changes : {}))
        for (const change of edits) edit.replace(vscode.Uri.parse(uri), toRange(change.range), change.newText);
      return edit;
    },
  }));
  add(vscode.languages.registerDocumentSymbolProvider(selector, {
    async provideDocumentSymbols(document) {
      const symbols = await client.request('textDocument/documentSymbol', { textDocument: { uri: document.uri.toString() } });
      return (symbols || []).map(toSymbol);
    },
  }));
}

function syncDocuments(client, context) {
  const isQz = (document) => document.languageId === 'qz';
  const open = (document) => {
    if (!isQz(document)) return;
    client.notify('textDocument/didOpen', {
      textDocument: { uri: document.uri.toString(), languageId: 'qz', version: document.version, text: document.getText() },
    });
  };
  vscode.workspace.textDocuments.forEach(open);
  context.subscriptions.push(
    vscode.workspace.onDidOpenTextDocument(open),
    vscode.workspace.onDidChangeTextDocument((event) => {
      if (!isQz(event.document)) return;
      client.notify('textDocument/didChange', {
        textDocument: { uri: event.document.uri.toString(), version: event.document.version },
        contentChanges: [{ text: event.document.getText() }],
      });
    }),
    vscode.workspace.onDidSaveTextDocument((document) => {
      if (isQz(document)) client.notify('textDocument/didSave', { textDocument: { uri: document.uri.toString() } });
    }),
    vscode.workspace.onDidCloseTextDocument((document) => {
      if (isQz(document)) client.notify('textDocument/didClose', { textDocument: { uri: document.uri.toString() } });
    }));
}

let client = null;

async function activate(context) {
  const command = vscode.workspace.getConfiguration('qz').get('path') || 'qz';
  const output = vscode.window.createOutputChannel('QZLang');
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('qz', {
    createDebugAdapterDescriptor: () => new vscode.DebugAdapterExecutable(command, ['dap']),
  }));
  client = new Client(command, output);
  const initialized = await client.request('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  client.notify('initialized', {});
  registerProviders(client, context, (initialized && initialized.capabilities) || {});
  syncDocuments(client, context);
}

async function deactivate() {
  if (client === null) return;
  await client.request('shutdown', null);
  client.notify('exit', null);
}

module.exports = { activate, deactivate };
