// The debugger driven directly: programs with breakpoints and a script of actions, checked
// against the lines the run paused at and the values it showed there.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "machine/debugger.h"
#include "machine/machine.h"
#include "support/compile_support.h"

namespace qz {
namespace {

using test::S;
using test::T;
using Lines = std::vector<std::string>;

// Answers each pause with the next scripted action (Continue once they run out) and records
// the pause as "REASON LINE FRAMES NAME=VALUE ...", frames innermost first joined by "<".
class ScriptedDebugger : public Debugger {
  public:
    // One action is used up per pause, in order.
    std::vector<DebugAction> actions;
    // Names looked up at each pause, from the innermost frame; their order is the order in the
    // recorded text.
    std::vector<std::string> watched;
    Lines pauses;
    // Optional hook for tests that need more than the recorded line. It has to copy what it wants
    // to check after the run.
    std::function<void(const DebugView&)> inspect;

    // Records the pause first, then calls the hook, then picks the action. A pause beyond the
    // script is therefore still recorded and shows up as an extra line in the comparison, while
    // the run carries on to its end.
    DebugAction pause(const DebugView& view) override {
        pauses.push_back(describe(view));
        if (inspect) inspect(view);
        if (next_ >= actions.size()) return DebugAction::Continue;
        return actions[next_++];
    }

  private:
    std::string describe(const DebugView& view) const {
        // Indexed by the numeric value of the pause reason, so the order here must match that
        // enumeration.
        static const char* const kReasons[] = {"break", "step", "stop"};
        std::string text = kReasons[static_cast<int>(view.reason())];
        text += ' ' + std::to_string(view.line()) + ' ';
        const std::vector<DebugFrame> frames = view.frames();
        // Two nested calls of fib give "fib<fib<global code".
        for (std::size_t index = 0; index < frames.size(); ++index)
            text += (index == 0 ? "" : "<") + S(frames[index].function);
        for (const std::string& name : watched) {
            // A name that can't be found from frame 0 is written as "?", as n is while the global
            // code is running.
            const std::optional<DebugValue> value = view.find(T(name), 0);
            text += ' ' + name + '=' + (value ? S(value->summary()) : "?");
        }
        return text;
    }
    // Not reset between runs, so each scripted run needs a debugger of its own.
    std::size_t next_ = 0;
};

// Owns the compilation along with the outcome, so the target and debug lines the run used live as
// long as the result does.
struct DebugRun {
    std::unique_ptr<test::Compilation> compilation;
    RunResult result;
    Lines printed;  // the program's output lines, without the timing line
};

// Compiles the source, runs its code image and collects the output. A null debugger gives a plain
// run, which the tests use as the reference.
DebugRun runUnder(std::string_view source, Debugger* debugger) {
    DebugRun run;
    run.compilation = test::compile(source);
    // EXPECT is used because the ASSERT macros return without a value and so don't fit a function
    // that returns a DebugRun.
    EXPECT_EQ(run.compilation->code, 0) << run.compilation->message();
    const CodeImage image = codeImage(*run.compilation->context);
    RunEnvironment environment;
    // A fixed clock keeps the runs independent of real time.
    environment.clock = [] { return std::int64_t{0}; };
    environment.debugger = debugger;
    run.result = runMachine(image, &run.compilation->target, environment);
    // Empty lines and the timing line are dropped, so a test can't tell from printed whether a
    // program wrote an empty line.
    for (const Text& line : run.compilation->debug.lines())
        if (!line.empty() && !S(line).starts_with("Runtime: ")) run.printed.push_back(S(line));
    return run;
}

// Lines 1-14: a loop calling a recursive function.
constexpr std::string_view kLoop =
    "declare fib(1);\n"
    "total = 0;\n"
    "i = 0;\n"
    "while (i < 3) {\n"
    "  total = total + fib(i + 2);\n"
    "  i = i + 1;\n"
    "}\n"
    "print(total);\n"
    "func fib(n) {\n"
    "  if (n < 2) {\n"
    "    return n;\n"
    "  }\n"
    "  return fib(n - 1) + fib(n - 2);\n"
    "}\n";

// Lines 1-8: both parameters bound to the caller's variables.
constexpr std::string_view kByReference =
    "declare @@ addto(2);\n"
    "s = 1;\n"
    "k = 5;\n"
    "done = addto(s, k);\n"
    "print(s);\n"
    "func addto(target, amount) {\n"
    "  target = target + amount;\n"
    "}\n";

// Lines 1-8: f's x is made before the global x, but the code of f, generated once the whole
// program is read, uses the global: the local is hidden.
constexpr std::string_view kHiddenLocal =
    "declare f(0);\n"
    "func f() {\n"
    "  x = 10;\n"
    "  return x;\n"
    "}\n"
    "x = 1;\n"
    "y = f();\n"
    "print(x, \" \", y);\n";

// Lines 1-11: arrays, a list and a record table.
constexpr std::string_view kContainers =
    "dim a(3);\n"
    "a(1) = 7;\n"
    "names.o new list;\n"
    "names.add(1, \"two\", 3.5);\n"
    "dim w$(2);\n"
    "w$(1) = \"hi\";\n"
    "shop.o new record;\n"
    "shop.newrec(2024);\n"
    "shop.add(\"pencil\", 120);\n"
    "int apples = 3;\n"
    "print(a(1));\n";

// Lines 1-7: a division by zero two calls deep.
constexpr std::string_view kStopInFunction =
    "declare half(1);\n"
    "func half(v) {\n"
    "  d = 0;\n"
    "  return v / d;\n"
    "}\n"
    "print(\"before\");\n"
    "r = half(8);\n";

// One row of the table test: the program, what is set before the run, the script for its pauses
// and the exact pauses expected. An empty script means that every pause is answered with Continue.
struct Case {
    const char* name;
    std::string_view source;
    std::vector<std::uint32_t> breakpoints;
    DebugAction start;
    std::vector<DebugAction> actions;
    std::vector<std::string> watched;
    Lines pauses;
};

using enum DebugAction;

const Case kCases[] = {
    {"a breakpoint inside a loop holds once a pass",
     kLoop,
     {6},
     Continue,
     {},
     {"i", "total"},
     {"break 6 global code i=0 total=1", "break 6 global code i=1 total=3",
      "break 6 global code i=2 total=6"}},
    {"step over runs a call whole and comes back to the loop's head",
     kLoop,
     {5},
     Continue,
     {StepOver, StepOver, StepOver, Continue, Continue},
     {"i", "total"},
     {"break 5 global code i=0 total=0", "step 6 global code i=0 total=1",
      "step 4 global code i=1 total=1", "break 5 global code i=1 total=1",
      "break 5 global code i=2 total=3"}},
    {"step into and out of a recursive function",
     kLoop,
     {5},
     Continue,
     {StepInto, StepInto, StepInto, StepOut, StepInto, StepOut, StepOut, StepOver, Stop},
     {"n", "total"},
     {"break 5 global code n=? total=0", "step 10 fib<global code n=2 total=0",
      "step 13 fib<global code n=2 total=0", "step 10 fib<fib<global code n=1 total=0",
      "step 13 fib<global code n=2 total=0", "step 10 fib<fib<global code n=0 total=0",
      "step 13 fib<global code n=2 total=0", "step 5 global code n=? total=0",
      "step 6 global code n=? total=1"}},
    {"step into from the start pauses at the first line",
     kLoop,
     {},
     StepInto,
     {StepOver, Stop},
     {"i"},
     {"step 2 global code i=0", "step 3 global code i=0"}},
    {"by-reference parameters are the caller's variables",
     kByReference,
     {7},
     Continue,
     {StepOver},
     {"target", "amount", "s"},
     {"break 7 addto<global code target=1 amount=5 s=1",
      "step 8 addto<global code target=6 amount=5 s=6"}},
    {"a breakpoint on a function's first line holds below its parameters",
     kByReference,
     {6},
     Continue,
     {},
     {"target"},
     {"break 7 addto<global code target=1"}},
    {"a global hides the local of the same name",
     kHiddenLocal,
     {4, 8},
     Continue,
     {},
     {"x", "y"},
     {"break 4 f<global code x=10 y=0", "break 8 global code x=10 y=10"}},
    {"step into a function without parameters pauses at its first line",
     kHiddenLocal,
     {7},
     Continue,
     {StepInto, StepInto, StepInto, StepInto},
     {"x"},
     // The function's one RET belongs to its closing brace.
     {"break 7 global code x=1", "step 3 f<global code x=1", "step 4 f<global code x=10",
      "step 5 f<global code x=10", "step 8 global code x=10"}},
    {"arrays, lists and record tables show their contents",
     kContainers,
     {11},
     Continue,
     {},
     {"a", "names", "w$", "shop", "apples"},
     {"break 11 global code a={0, 7, 0} names=list (3 items) w$={\"\", \"hi\"} "
      "shop=record table (1 row) apples=3"}},
    {"a run-time stop pauses at its line with the views filled",
     kStopInFunction,
     {},
     Continue,
     {},
     {"v", "d"},
     {"stop 4 half<global code v=8 d=0"}},
};

TEST(Debugger, PausesAtTheExpectedLinesWithTheExpectedValues) {
    for (const Case& c : kCases) {
        // Names the failing row in the message, since all rows share the same assertion.
        SCOPED_TRACE(c.name);
        ScriptedDebugger debugger;
        for (const std::uint32_t line : c.breakpoints)
            debugger.setBreakpoint(line);
        debugger.setStartAction(c.start);
        debugger.actions = c.actions;
        debugger.watched = c.watched;
        // The outcome is ignored here because some rows end by Stop or by a division by zero; the
        // pauses are what counts.
        runUnder(c.source, &debugger);
        EXPECT_EQ(debugger.pauses, c.pauses);
    }
}

TEST(Debugger, ARunWithADebuggerPrintsWhatARunWithoutOnePrints) {
    // A fresh debugger per program makes the script start from its first action each time.
    for (const std::string_view source : {kLoop, kByReference, kHiddenLocal, kContainers}) {
        ScriptedDebugger debugger;
        debugger.setBreakpoint(5);
        // Mixes all three kinds of step so that entering, crossing and leaving calls are each
        // tried for side effects on the output.
        debugger.actions = {StepInto, StepInto, StepOver, StepOut, StepInto};
        const DebugRun plain = runUnder(source, nullptr);
        const DebugRun debugged = runUnder(source, &debugger);
        EXPECT_EQ(plain.result.status, kRunEnded);
        EXPECT_EQ(debugged.result.status, kRunEnded);
        EXPECT_EQ(debugged.printed, plain.printed);
        // Without this, two runs that both printed nothing would pass as equal.
        EXPECT_FALSE(plain.printed.empty());
    }
    // What the programs above print, worked out by hand.
    EXPECT_EQ(runUnder(kLoop, nullptr).printed, Lines({"6"}));
    // target stands for s, so adding amount changes the caller's variable: 1 + 5 = 6.
    EXPECT_EQ(runUnder(kByReference, nullptr).printed, Lines({"6"}));
    // The global x is set to 1, then f sets that same x to 10 and returns it, so both x and y
    // print as 10.
    EXPECT_EQ(runUnder(kHiddenLocal, nullptr).printed, Lines({"10 10"}));
}

// A stop asked for by the user must not be reported back as a "stop" pause, unlike a run-time
// error, which does get one. The single recorded line proves it.
TEST(Debugger, StopEndsTheRunWithoutASecondPause) {
    ScriptedDebugger debugger;
    debugger.setBreakpoint(6);
    debugger.actions = {Stop};
    const DebugRun run = runUnder(kLoop, &debugger);
    EXPECT_EQ(debugger.pauses, Lines({"break 6 global code"}));
    EXPECT_EQ(run.result.status, kRunStopped);
    EXPECT_EQ(S(run.result.stopReason), "stopped by the user");
    EXPECT_EQ(run.result.line, 6u);
    EXPECT_TRUE(run.printed.empty());
}

TEST(Debugger, ARunTimeStopEndsTheRunAfterItsPause) {
    ScriptedDebugger debugger;
    std::string reason;
    // The reason is read during the pause and copied into a string that outlives the view.
    debugger.inspect = [&reason](const DebugView& view) { reason = S(view.stopReason()); };
    const DebugRun run = runUnder(kStopInFunction, &debugger);
    EXPECT_EQ(reason, "division by zero");
    EXPECT_EQ(run.result.status, kRunStopped);
    EXPECT_EQ(run.result.line, 4u);
    EXPECT_EQ(run.printed, Lines({"before"}));
}

TEST(Debugger, FramesNameTheLineOfEachCall) {
    ScriptedDebugger debugger;
    debugger.setBreakpoint(11);  // return n: reached first in fib(1) called from fib(2)
    // Stopping at the first pause matters: the hook appends to locals each time, so a second pause
    // would leave more entries than frames.
    debugger.actions = {Stop};
    std::vector<DebugFrame> frames;
    std::vector<std::vector<DebugValue>> locals;
    debugger.inspect = [&](const DebugView& view) {
        frames = view.frames();
        // Entry i of locals belongs to frame i, with the innermost call first.
        for (std::size_t frame = 0; frame < frames.size(); ++frame)
            locals.push_back(view.locals(frame));
    };
    runUnder(kLoop, &debugger);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(S(frames[0].function), "fib");
    EXPECT_EQ(frames[0].line, 11u);
    EXPECT_EQ(S(frames[1].function), "fib");
    EXPECT_EQ(frames[1].line, 13u);
    EXPECT_EQ(S(frames[2].function), "global code");
    EXPECT_EQ(frames[2].line, 5u);
    ASSERT_EQ(locals.size(), 3u);
    ASSERT_EQ(locals[0].size(), 1u);
    EXPECT_EQ(S(locals[0][0].name), "n");
    EXPECT_EQ(locals[0][0].integer, 1);
    EXPECT_TRUE(locals[0][0].parameter);
    // fib is declared without the @@ used for addto, so its parameter is the function's own copy.
    EXPECT_FALSE(locals[0][0].byReference);
    ASSERT_EQ(locals[1].size(), 1u);
    // The caller's n is still 2 while the inner call has 1, so each frame must be read from its
    // own storage.
    EXPECT_EQ(locals[1][0].integer, 2);
    EXPECT_TRUE(locals[2].empty());  // the global code has no locals
}

TEST(Debugger, ValuesCarryAllThreeRepresentationsAndTheirChildren) {
    ScriptedDebugger debugger;
    debugger.setBreakpoint(11);
    std::vector<DebugValue> globals;
    // Copies the globals out, since the checks run after the program has ended.
    debugger.inspect = [&globals](const DebugView& view) { globals = view.globals(); };
    runUnder(kContainers, &debugger);
    // Finds a global by name and returns a reference into globals, which must not change while the
    // result is in use. An unknown name is recorded as a failure and answered with the first
    // global, so the vector must not be empty.
    auto named = [&globals](std::string_view name) -> const DebugValue& {
        for (const DebugValue& value : globals)
            if (S(value.name) == name) return value;
        ADD_FAILURE() << "no global " << name;
        return globals.front();
    };
    // Must come before the first call of named, whose fallback takes the front element.
    ASSERT_FALSE(globals.empty());

    // A declared initial value sets all three at start-up.
    const DebugValue& apples = named("apples");
    EXPECT_EQ(S(apples.type), "integer");
    EXPECT_EQ(apples.integer, 3);
    EXPECT_EQ(apples.real, 3.0);
    EXPECT_EQ(S(apples.text), "3");
    EXPECT_TRUE(apples.hasRepresentations);

    const DebugValue& array = named("a");
    EXPECT_EQ(S(array.type), "array of integer");
    EXPECT_EQ(array.arraySize, 3);
    ASSERT_EQ(array.children.size(), 3u);
    // Children are named by their index, so children[1] is the element that a(1) = 7 set.
    EXPECT_EQ(S(array.children[1].name), "[1]");
    EXPECT_EQ(array.children[1].integer, 7);

    const DebugValue& names = named("names");
    EXPECT_EQ(S(names.type), "list");
    Lines items;
    for (const DebugValue& item : names.children)
        items.push_back(S(item.name) + " " + S(item.type) + " " + S(item.summary()));
    // add puts each item after the current one, so they stay in order.
    EXPECT_EQ(items, Lines({"[0] integer 1", "[1] string \"two\"", "[2] float 3.5"}));

    const DebugValue& shop = named("shop");
    EXPECT_EQ(S(shop.type), "record table");
    // The key is listed as a child ahead of the rows: one row gives two children, although the
    // table's own summary counts one row.
    ASSERT_EQ(shop.children.size(), 2u);
    EXPECT_EQ(S(shop.children[0].name), "key");
    EXPECT_EQ(S(shop.children[0].summary()), "2024");
    EXPECT_EQ(S(shop.children[1].name), "row 0");
    EXPECT_EQ(S(shop.children[1].summary()), "\"pencil\", 120");
}

TEST(Debugger, AHiddenLocalIsNotShown) {
    ScriptedDebugger debugger;
    debugger.setBreakpoint(4);
    // Starts at a value the test doesn't expect, so that 0 can only come from the hook having run.
    std::size_t locals = 99;
    // Frame 0 is f at this pause. Its x is left out because the code of f works on the global x,
    // and showing the unused local would mislead.
    debugger.inspect = [&locals](const DebugView& view) { locals = view.locals(0).size(); };
    runUnder(kHiddenLocal, &debugger);
    EXPECT_EQ(locals, 0u);
}

TEST(Debugger, ByReferenceParametersAreMarked) {
    ScriptedDebugger debugger;
    debugger.setBreakpoint(7);
    std::vector<DebugValue> locals;
    debugger.inspect = [&locals](const DebugView& view) { locals = view.locals(0); };
    runUnder(kByReference, &debugger);
    Lines shown;
    // Turns the two marks into text, so that one comparison checks names, order and marks
    // together.
    for (const DebugValue& local : locals)
        shown.push_back(S(local.name) + (local.parameter ? " parameter" : "") +
                        (local.byReference ? " by reference" : ""));
    EXPECT_EQ(shown, Lines({"target parameter by reference", "amount parameter by reference"}));
}

}  // namespace
}  // namespace qz
