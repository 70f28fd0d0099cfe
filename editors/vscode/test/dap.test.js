// The debug adapter `qz dap` driven by the Debug Adapter Protocol's own test client: launch, a
// conditional breakpoint, the stack, scopes and variables with their children, evaluate, a step
// and a step back, the output and the exit; then a run-time stop reported as an exception,
// ending with status 3.
// The driver's path is in QZ; run from the project's root.
'use strict';
const path = require('path');
const assert = require('assert');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const qz = process.env.QZ || path.resolve('build/qz');
const program = path.resolve('tests/editors/debuggee.qz');
const stops = path.resolve('tests/editors/stops.qz');

let checks = 0;
function check(what, actual, expected) {
  assert.deepStrictEqual(actual, expected, what);
  checks++;
  console.log(`ok   ${what}: ${JSON.stringify(actual)}`);
}

function client() {
  const debugClient = new DebugClient(qz, 'dap', 'qz');
  debugClient.defaultTimeout = 10000;
  return debugClient;
}

async function variablesOf(dc, reference) {
  const response = await dc.variablesRequest({ variablesReference: reference });
  return Object.fromEntries(response.body.variables.map((variable) => [variable.name, variable]));
}

async function breakpointSession() {
  const dc = client();
  const output = [];
  dc.on('output', (event) => { if (event.body.category === 'stdout') output.push(event.body.output); });
  await dc.start();
  const initialized = dc.waitForEvent('initialized');
  const launched = dc.launch({ program, stopOnEntry: false });
  await initialized;
  // A conditional breakpoint asked for on a line without code holds on the next line with some.
  const answered = await dc.setBreakpointsRequest({ source: { path: program }, breakpoints: [{ line: 9, condition: 'n == 3' }] });
  check('the breakpoint line as used', answered.body.breakpoints.map((b) => [b.verified, b.line]), [[true, 11]]);
  const stopped = dc.waitForEvent('stopped');
  await dc.configurationDoneRequest();
  await launched;
  check('the pause', (await stopped).body.reason, 'breakpoint');

  const stack = (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
  check('the stack', stack.map((frame) => [frame.name, frame.line]), [['fib', 11], ['global code', 5]]);
  const scopes = (await dc.scopesRequest({ frameId: 0 })).body.scopes;
  check('the scopes', scopes.map((scope) => scope.name), ['Locals', 'Globals']);
  const locals = await variablesOf(dc, scopes[0].variablesReference);
  check('the condition held', locals.n.value, '3');
  const representations = await variablesOf(dc, locals.n.variablesReference);
  check('its three representations', Object.keys(representations), ['integer', 'float', 'string']);
  const globals = await variablesOf(dc, scopes[1].variablesReference);
  check('the globals', [globals.total.value, globals.i.value], ['2', '3']);

  const evaluated = await dc.evaluateRequest({ expression: 'n * 2 + total', frameId: 0, context: 'watch' });
  check('evaluate an expression', evaluated.body.result, '8');
  const hover = await dc.evaluateRequest({ expression: 'total', frameId: 1, context: 'hover' });
  check('evaluate for a hover', hover.body.result, '2');

  await Promise.all([dc.nextRequest({ threadId: 1 }), dc.assertStoppedLocation('step', { path: program, line: 14 })]);
  await Promise.all([dc.stepBackRequest({ threadId: 1 }), dc.assertStoppedLocation('step', { path: program, line: 11 })]);
  const back = await dc.evaluateRequest({ expression: 'n', frameId: 0, context: 'watch' });
  check('a step back, n as it was', back.body.result, '3');

  await dc.setBreakpointsRequest({ source: { path: program }, breakpoints: [] });
  const exited = dc.waitForEvent('exited');
  const terminated = dc.waitForEvent('terminated');
  await dc.continueRequest({ threadId: 1 });
  check('the exit code', (await exited).body.exitCode, 0);
  await terminated;
  check('the program output', output.join(''), 'total 12\n');
  await dc.stop();
}

async function stopSession() {
  const dc = client();
  await dc.start();
  const stopped = dc.waitForEvent('stopped');
  await Promise.all([dc.configurationSequence(), dc.launch({ program: stops })]);
  const event = await stopped;
  check('a run-time stop', [event.body.reason, event.body.text], ['exception', 'array index 5 outside 0..2']);
  const exited = dc.waitForEvent('exited');
  await dc.continueRequest({ threadId: 1 });
  check('the exit code after a stop', (await exited).body.exitCode, 3);
  await dc.stop();
}

(async () => {
  await breakpointSession();
  await stopSession();
  console.log(`${checks} checks passed`);
})().catch((error) => {
  console.log(`FAIL ${error.message}`);
  process.exit(1);
});
