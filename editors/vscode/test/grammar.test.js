// The TextMate grammar, read by the library VS Code colours with: every example is tokenized
// without a fault and without a token left unscoped, and a table of lines checks the scopes of
// their tokens.
'use strict';
const fs = require('fs');
const path = require('path');
const assert = require('assert');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const root = path.resolve(__dirname, '..', '..', '..');
const wasm = fs.readFileSync(path.join(path.dirname(require.resolve('vscode-oniguruma')), 'onig.wasm'));

// Each row: a line, then a token's text and a scope its token must carry.
const rows = [
  ['// a comment', [['// a comment', 'comment.line.double-slash.qz']]],
  ['/* a block */ x = 1;', [['/*', 'comment.block.qz'], [' a block ', 'comment.block.qz'],
                            ['x', 'variable.other.qz']]],
  ['print("a\\n", 42);', [['print', 'keyword.other.qz'], ['\\n', 'constant.character.escape.qz'],
                          ['42', 'constant.numeric.qz']]],
  ['declare @@ swap(2);', [['declare', 'storage.type.function.qz'], ['@@ ', 'storage.modifier.reference.qz'],
                           ['swap', 'entity.name.function.qz']]],
  ['declare.s name(1);', [['declare.s', 'storage.type.function.qz'], ['name', 'entity.name.function.qz']]],
  ['func Fib(m) {', [['func', 'storage.type.function.qz'], ['Fib', 'entity.name.function.qz']]],
  ['while (i <= 3) { if (x) break; }', [['while', 'keyword.control.qz'], ['<=', 'keyword.operator.qz'],
                                        ['if', 'keyword.control.qz'], ['break', 'keyword.control.qz']]],
  ['string s$ = mid(t$, 1, 2);', [['string', 'storage.type.qz'], ['s$', 'variable.other.qz'],
                                  ['mid', 'support.function.builtin.qz'], ['t$', 'variable.other.qz']]],
  ['names.o new list;', [['names.o', 'variable.other.qz'], ['new', 'keyword.other.qz'], ['list', 'storage.type.qz']]],
  ['names.add("Ann");', [['names', 'variable.other.object.qz'], ['add', 'entity.name.function.method.qz']]],
  ['#sq(v) (v)*(v)#', [['#sq', 'entity.name.function.macro.qz'], ['#', 'punctuation.definition.macro.end.qz']]],
  ['x = #pi + #TRUE;', [['#pi', 'constant.language.qz'], ['#TRUE', 'constant.language.qz']]],
  ["c = 'a';", [["'a'", 'string.quoted.single.qz']]],
  ['p\\i = 5;', [['p\\i', 'variable.other.qz']]],
];

function tokensOf(grammar, line, state) {
  const result = grammar.tokenizeLine(line, state);
  return {
    state: result.ruleStack,
    tokens: result.tokens.map((token) => ({ text: line.substring(token.startIndex, token.endIndex), scopes: token.scopes })),
  };
}

async function main() {
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      if (scopeName !== 'source.qz') return null;
      const file = path.join(__dirname, '..', 'syntaxes', 'qz.tmLanguage.json');
      return textmate.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
    },
  });
  const grammar = await registry.loadGrammar('source.qz');
  let failures = 0;

  for (const [line, expected] of rows) {
    const { tokens } = tokensOf(grammar, line, textmate.INITIAL);
    for (const [text, scope] of expected) {
      const token = tokens.find((candidate) => candidate.text === text);
      const holds = token !== undefined && token.scopes.includes(scope);
      if (!holds) {
        failures++;
        console.log(`FAIL ${JSON.stringify(line)}: ${JSON.stringify(text)} is not ${scope} ` +
                    `(${JSON.stringify(tokens.map((t) => [t.text, t.scopes.slice(1)]))})`);
      }
    }
  }
  console.log(`ok   ${rows.length} table rows checked`);

  // Every example: no fault, and every non-blank piece of text has a scope beyond the file's.
  const folder = path.join(root, 'QZ Examples');
  const examples = fs.readdirSync(folder).filter((name) => name.endsWith('.qz')).sort();
  let lines = 0;
  for (const name of examples) {
    let state = textmate.INITIAL;
    for (const line of fs.readFileSync(path.join(folder, name), 'utf8').split(/\r?\n/)) {
      const result = tokensOf(grammar, line, state);
      state = result.state;
      lines++;
      for (const token of result.tokens) {
        if (token.text.trim() !== '' && token.scopes.length < 2) {
          failures++;
          console.log(`FAIL ${name}: ${JSON.stringify(token.text)} has no scope in ${JSON.stringify(line)}`);
        }
      }
    }
  }
  assert(examples.length > 0, 'the examples folder holds examples');
  console.log(`ok   ${examples.length} examples, ${lines} lines tokenized`);
  if (failures > 0) {
    console.log(`${failures} checks failed`);
    process.exit(1);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
