// The debugger's engine by tables: a program and a script of answers, checked against where the
// run paused and what it showed; running backwards checked against forward runs stopped at the
// same instruction count, over the examples and the guide's programs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compiler/compiler.h"
#include "machine/debugger.h"
#include "machine/machine.h"
#include "support/compile_support.h"
#include "support/reverse_check.h"

namespace qz {
namespace {

using test::S;
using test::T;
using Lines = std::vector<std::string>;

// Lines 1-15: a loop calling a recursive function.
constexpr std::string_view kProgram =
    "declare fib(1);\n"                    // 1
    "total = 0;\n"                         // 2
    "i = 0;\n"                             // 3
    "\n"                                   // 4
    "while (i < 3) {\n"                    // 5
    "  total = total + fib(i + 2);\n"      // 6
    "  i = i + 1;\n"                       // 7
    "}\n"                                  // 8
    "print(\"total \", total);\n"          // 9
    "func fib(n) {\n"                      // 10
    "  if (n < 2) {\n"                     // 11
    "    return n;\n"                      // 12
    "  }\n"                                // 13
    "  return fib(n - 1) + fib(n - 2);\n"  // 14
    "}\n";                                 // 15

// A failed compile is reported with the compiler's message, but the function still goes on to
// build an image. EXPECT is used because ASSERT cannot leave a function that returns a value.
CodeImage imageOf(std::string_view source) {
    auto compilation = test::compile(source);
    EXPECT_EQ(compilation->code, 0) << compilation->message();
    return codeImage(*compilation->context);
}

// One answer to a pause, with what it needs: a frame to select, a line, an instruction count,
// or a change to make first.
struct Answer {
    using Before = std::function<void(Debugger&, const DebugView&)>;
    Answer(DebugAction what, std::size_t selected = 0, std::uint32_t to = 0, Before first = {})
        : action(what), frame(selected), line(to), before(std::move(first)) {}
    DebugAction action;
    std::size_t frame;
    std::uint32_t line;
    // Called at the pause, ahead of the action, with the debugger to change and the view to read;
    // left empty, it is skipped.
    Before before;
};

// Records each pause as "REASON LINE FRAMES [#N] [NAME=VALUE ...]".
class Script : public Debugger {
  public:
    std::vector<Answer> answers;
    // Expressions evaluated in the innermost frame at each pause and appended to its text.
    Lines watched;
    Lines pauses;

    // Turns the pause into one line of text, then gives the next answer. In "break 11
    // fib<fib<global code #1" the line is 11, the frames run from the innermost outwards, and 1 is
    // the breakpoint's number.
    DebugAction pause(const DebugView& view) override {
        // Indexed by the reason's numeric value, so the words must stay in the order of
        // PauseReason's enumerators; a new reason needs a word here too.
        static const char* const kReasons[] = {"break",       "step",   "stop", "watch",
                                               "interrupted", "oldest", "scope"};
        std::string text = kReasons[static_cast<int>(view.reason())];
        text += ' ' + std::to_string(view.line()) + ' ';
        const std::vector<DebugFrame> frames = view.frames();
        for (std::size_t index = 0; index < frames.size(); ++index)
            text += (index == 0 ? "" : "<") + S(frames[index].function);
        // Number 0 means that no breakpoint or watchpoint caused the pause, as after a step, and
        // then no # part is written.
        if (view.breakpointNumber() != 0) text += " #" + std::to_string(view.breakpointNumber());
        if (const auto change = view.watchChange())
            text += " " + S(change->expression) + ":" + S(change->before) + "->" + S(change->after);
        for (const std::string& name : watched) {
            // An expression without a value shows as "?", which lets a table state that a name is
            // out of reach: n reads "n=?" once the run is back in the global code.
            const Evaluation value = view.evaluate(T(name), 0);
            text += ' ' + name + '=' + (value.value ? S(value.value->summary()) : "?");
        }
        pauses.push_back(text);
        // With the script used up the run just continues. Tables with no answers rely on this:
        // they list the pauses of a run that goes to its end.
        if (next_ >= answers.size()) return DebugAction::Continue;
        const Answer& answer = answers[next_++];
        // The change comes first, so that what it sets up, such as a new watchpoint, is in place
        // when the run goes on.
        if (answer.before) answer.before(*this, view);
        // Frame and line are set for every answer, even at their defaults of 0, so values from an
        // earlier answer do not carry over to this one.
        selectFrame(answer.frame);
        runTo(answer.line);
        return answer.action;
    }

  private:
    // Index of the next answer. It never goes back, not even when the run travels backwards, so
    // answers follow the order of pauses and not the position in the program.
    std::size_t next_ = 0;
};

struct Outcome {
    Lines pauses;
    Lines printed;
    RunResult result;
};

// Compiles the source afresh, runs it under the script and gathers what the tests compare. The
// script must have its breakpoints and answers before this call, and can serve one run only, since
// its pauses and its place in the answers are not reset.
Outcome runScript(std::string_view source, Script& script) {
    const CodeImage image = imageOf(source);
    reverse::Run run(script, 10'000'000);
    run.go(image);
    Outcome outcome{script.pauses, {}, run.result};
    // Empty lines are dropped, so the expected output lists only lines with text.
    for (const Text& line : run.printed())
        if (!line.empty()) outcome.printed.push_back(S(line));
    return outcome;
}

constexpr auto C = DebugAction::Continue;
constexpr auto N = DebugAction::StepOver;
constexpr auto St = DebugAction::StepInto;
constexpr auto F = DebugAction::StepOut;

// One table row. setUp receives the image because finding a line with code or a function by name
// needs it; watched comes last with a default so that rows without expressions can leave it out.
struct Case {
    const char* name;
    std::function<void(Script&, const CodeImage&)> setUp;
    std::vector<Answer> answers;
    Lines pauses;
    Lines watched = {};
};

TEST(DebugEngine, BreakpointsAndStepsPauseWhereTheTableSays) {
    const CodeImage image = imageOf(kProgram);
    const std::vector<Case> cases = {
        {"a breakpoint on a line without code holds at the next line with code",
         [](Script& s, const CodeImage& i) { s.addBreakpoint(firstCodeLine(i, 4)); },
         {{N}, {N}, {DebugAction::Stop}},
         {"break 5 global code #1", "step 6 global code", "step 7 global code"}},
        {"a function's breakpoint holds where its parameters are bound, each call",
         [](Script& s, const CodeImage& i) { s.addFunctionBreakpoint(i, u"FIB"); },
         {{C}, {DebugAction::Stop}},
         {"break 11 fib<global code #1", "break 11 fib<fib<global code #1"}},
        {"a condition pauses only where it is not 0",
         [](Script& s, const CodeImage&) { s.addBreakpoint(12, u"n == 0"); },
         {{C}, {DebugAction::Stop}},
         {"break 12 fib<fib<global code #1 n=0", "break 12 fib<fib<fib<global code #1 n=0"},
         {"n"}},
        {"an ignore count passes over the first hits",
         [](Script& s, const CodeImage&) {
             s.breakpoint(s.addBreakpoint(7))->ignoreCount = 2;
             // The count was written straight into the breakpoint rather than through a call, so
             // the debugger is told that something changed.
             s.breakpointsChanged();
         },
         {},
         {"break 7 global code #1 i=2"},
         {"i"}},
        {"a temporary breakpoint pauses once",
         [](Script& s, const CodeImage&) { s.addBreakpoint(7, {}, true); },
         {},
         {"break 7 global code #1 i=0"},
         {"i"}},
        {"a disabled breakpoint does not pause",
         [](Script& s, const CodeImage&) {
             s.breakpoint(s.addBreakpoint(7))->enabled = false;
             s.breakpointsChanged();
             s.addBreakpoint(9);
         },
         {},
         {"break 9 global code #2 i=3"},
         {"i"}},
        {"finish leaves the selected frame, not only the innermost",
         [](Script& s, const CodeImage&) { s.addBreakpoint(12, u"n == 1"); },
         {{F, 1}, {DebugAction::Stop}},
         {"break 12 fib<fib<global code #1 n=1", "step 6 global code n=?"},
         {"n"}},
        {"until runs to a line after this one: a loop's end runs on",
         [](Script& s, const CodeImage&) { s.addBreakpoint(6, {}, true); },
         {{DebugAction::Until}, {DebugAction::Until}},
         {"break 6 global code #1 i=0", "step 7 global code i=0", "step 9 global code i=3"},
         {"i"}},
        {"advance stops at the line or when the call returns",
         [](Script& s, const CodeImage&) { s.addBreakpoint(11); },
         {{DebugAction::RunTo, 0, 14}, {DebugAction::Stop}},
         {"break 11 fib<global code #1 n=2", "step 14 fib<global code n=2"},
         {"n"}},
        {"step enters a call, next passes over it",
         [](Script& s, const CodeImage&) { s.addBreakpoint(6); },
         {{St}, {F}, {N}, {DebugAction::Stop}},
         {"break 6 global code #1", "step 11 fib<global code", "step 6 global code",
          "step 7 global code"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script for each row: breakpoints, recorded pauses and the place in the answers all
        // live in it and would leak into the next row.
        Script script;
        c.setUp(script, image);
        script.answers = c.answers;
        script.watched = c.watched;
        const Outcome outcome = runScript(kProgram, script);
        EXPECT_EQ(outcome.pauses, c.pauses);
    }
}

TEST(DebugEngine, AWatchpointPausesAfterTheChangeWithBothValues) {
    Script script;
    script.addBreakpoint(3);
    script.answers = {{C, 0, 0,
                       [](Debugger& d, const DebugView& v) {
                           Text error;
                           // The result is the new watchpoint's number; 0 means it was refused,
                           // with the reason in error.
                           EXPECT_NE(d.addWatchpoint(v, u"total", 0, error), 0) << S(error);
                       }},
                      {C},
                      {C},
                      {DebugAction::Stop}};
    const Outcome outcome = runScript(kProgram, script);
    EXPECT_EQ(outcome.pauses,
              (Lines{"break 3 global code #1", "watch 7 global code #2 total:0->1",
                     "watch 7 global code #2 total:1->3", "watch 7 global code #2 total:3->6"}));
}

TEST(DebugEngine, AnElementsWatchpointSeesOnlyThatElement) {
    Script script;
    script.addBreakpoint(2);
    Lines errors;
    script.answers = {{C, 0, 0, [&](Debugger& d, const DebugView& v) {
                           Text error;
                           EXPECT_NE(d.addWatchpoint(v, u"a(2)", 0, error), 0) << S(error);
                           // The array has elements 0 to 3, so 7 is refused; so is b, a name the
                           // program does not have. Both reasons are kept for the check after the
                           // run.
                           d.addWatchpoint(v, u"a(7)", 0, error);
                           errors.push_back(S(error));
                           d.addWatchpoint(v, u"b", 0, error);
                           errors.push_back(S(error));
                       }}};
    const Outcome outcome = runScript(
        "dim a(4);\nk = 0;\nwhile (k < 4) {\n  a(k) = k * 10;\n  k = k + 1;\n}\n", script);
    // The loop writes 0, 10, 20 and 30 into the four elements, yet only the write of 20 to a(2)
    // pauses.
    EXPECT_EQ(outcome.pauses,
              (Lines{"break 2 global code #1", "watch 5 global code #2 a(2):0->20"}));
    EXPECT_EQ(errors, (Lines{"No element 7 in a", "No variable b here"}));
}

TEST(DebugEngine, ALocalsWatchpointEndsWithItsCall) {
    Script script;
    script.addBreakpoint(14);
    script.answers = {{C, 0, 0,
                       [](Debugger& d, const DebugView& v) {
                           Text error;
                           EXPECT_NE(d.addWatchpoint(v, u"n", 0, error), 0) << S(error);
                           d.clearBreakpoints();
                       }},
                      {DebugAction::Stop}};
    const Outcome outcome = runScript(kProgram, script);
    // ASSERT and not EXPECT, because the next check indexes the second pause.
    ASSERT_EQ(outcome.pauses.size(), 2u);
    // Only the reason is compared; the line where the run notices the end of the call is left
    // open.
    EXPECT_EQ(outcome.pauses[1].substr(0, 6), "scope ");
}

TEST(DebugEngine, ExpressionsReadTheSelectedFrameAndChangeNothing) {
    struct Row {
        const char* expression;
        std::size_t frame;
        const char* shown;  // the summary, or the error
    };
    // The pause is in fib(1), called by fib(2), called by the global code. So n is 1 in frame 0
    // and 2 in frame 1, where n * 10 + total gives 20 + 0, and frame 2 is the global code with i
    // at 0. total is still 0 because the first addition has not finished.
    const std::vector<Row> rows = {
        {"n + 1", 0, "2"},
        {"n * 10 + total", 1, "20"},
        {"total", 0, "0"},
        {"arr(1) + arr(2)", 0, "50"},
        {"arr(5)", 0, "array index 5 outside 0..2"},
        {"name$ + \"!\"", 0, "\"qz!\""},
        {"len(name$)", 0, "2"},
        {"i < 3", 2, "1"},
        {"n / 0", 0, "division by zero"},
        {"fib(3)", 0, "The expression would call a function: not evaluated"},
        {"(", 0, ""},  // a syntax error: some message
    };
    const std::string source =
        "dim arr(3);\narr(1) = 20;\narr(2) = 30;\nname$ = \"qz\";\n" + std::string(kProgram);
    Script script;
    script.addBreakpoint(4 + 12, u"n == 1");
    std::vector<std::string> shown;
    script.answers = {
        {DebugAction::Stop, 0, 0, [&](Debugger&, const DebugView& view) {
             for (const Row& row : rows) {
                 const Evaluation result = view.evaluate(T(row.expression), row.frame);
                 shown.push_back(result.value ? S(result.value->summary()) : S(result.error));
             }
             // Nothing of that changed the run.
             EXPECT_EQ(S(view.find(u"total", 0)->summary()), "0");
         }}};
    runScript(source, script);
    // Guards the indexing below, and also fails the test if the breakpoint was never hit and no
    // row was evaluated.
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(rows[index].expression);
        if (std::string(rows[index].shown).empty())
            EXPECT_FALSE(shown[index].empty());
        else
            EXPECT_EQ(shown[index], rows[index].shown);
    }
}

// An element bound to a @@ parameter goes through variables of the compiler's own: no view of
// the globals or of a frame's locals shows them.
TEST(DebugEngine, TheViewsLeaveOutTheCompilersOwnVariables) {
    const std::string source =
        "declare @@ setit(1);\ndeclare outer(0);\nfunc setit(a) {\n  a = 99;\n}\n"
        "func outer() {\n  dim w(3);\n  q = setit(w(1));\n  return w(1);\n}\n"
        "dim v(3);\nr = setit(v(1));\nprint(outer());\n";
    const auto names = [](const std::vector<DebugValue>& values) {
        std::string text;
        for (const DebugValue& value : values)
            text += (text.empty() ? "" : " ") + S(value.name);
        return text;
    };
    Script script;
    script.addBreakpoint(4);
    std::vector<std::string> shown;
    // Frame 1 is the caller of setit, where the element was bound. The first time that is the
    // global code, which has no locals to list; the second time it is outer, with w and q.
    const Answer::Before look = [&](Debugger&, const DebugView& view) {
        shown.push_back(names(view.globals()) + " | " + names(view.locals(1)));
    };
    script.answers = {{C, 0, 0, look}, {C, 0, 0, look}};
    runScript(source, script);
    EXPECT_EQ(shown, (Lines{"v r | ", "v r | w q"}));
}

// The expression runs on copies at other addresses: a pointer to a local still reads that local.
TEST(DebugEngine, APointerInAnExpressionReadsWhatItPointsAt) {
    Script script;
    script.addBreakpoint(5);
    script.watched = {"q + 1", "y"};
    script.answers = {{DebugAction::Stop}};
    const Outcome outcome = runScript(
        "declare f(1);\nfunc f(n) {\n  y = n * 5;\n  q.p = @y;\n  return q + 1;\n}\nprint(f(2));\n",
        script);
    EXPECT_EQ(outcome.pauses, (Lines{"break 5 f<global code #1 q + 1=11 y=10"}));
}

TEST(DebugEngine, SetVarAssignsAsTheLanguageDoes) {
    const std::string source =
        "declare f(1);\nfunc f(n) {\n  return n;\n}\ndim arr(3);\nx = 1;\nprint(x, \" \", "
        "arr(2));\n";
    Script script;
    script.addBreakpoint(7);
    Lines errors;
    script.answers = {{C, 0, 0, [&](Debugger&, const DebugView& view) {
                           // assign returns an empty text when it worked and the reason when it
                           // did not. The first two assignments succeed: x becomes 1 + 41 = 42 and
                           // arr(2) becomes 15.
                           errors.push_back(S(view.assign(u"x", u"x + 41", 0)));
                           errors.push_back(S(view.assign(u"arr(2)", u"5 * 3", 0)));
                           errors.push_back(S(view.assign(u"arr(9)", u"1", 0)));
                           errors.push_back(S(view.assign(u"x", u"f(3) + 1", 0)));
                           // A call is refused in the target's index just as it is in the value.
                           errors.push_back(S(view.assign(u"arr(f(0))", u"1", 0)));
                           errors.push_back(S(view.assign(u"nothing(", u"1", 0)).empty() ? ""
                                                                                         : "error");
                       }}};
    const Outcome outcome = runScript(source, script);
    const std::string refused = "The expression would call a function: not evaluated";
    EXPECT_EQ(errors, (Lines{"", "", "array index 9 outside 0..2", refused, refused, "error"}));
    // Shows that the accepted values reached the running program and that the refused ones left no
    // trace: x is still 42 after the refused f(3) + 1.
    EXPECT_EQ(outcome.printed, (Lines{"42 15"}));
}

TEST(DebugEngine, InterruptPausesARunawayLoop) {
    class Interrupted : public Debugger {
      public:
        DebugAction pause(const DebugView& view) override {
            reason = view.reason();
            line = view.line();
            return DebugAction::Stop;
        }
        // Starting values differ from the expected ones, so the checks fail if pause is never
        // called.
        PauseReason reason = PauseReason::Step;
        std::uint32_t line = 0;
    } debugger;
    const CodeImage image = imageOf("i = 0;\nwhile (1) {\n  i = i + 1;\n}\n");
    reverse::Run run(debugger, 0);
    // go() keeps this thread busy until the run ends, so the interrupt has to come from another
    // one. The wait gives the run time to get into its loop.
    std::thread pressing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        debugger.interrupt();
    });
    run.go(image);
    // Joined before the checks and before debugger goes out of scope, as the thread holds a
    // reference to it.
    pressing.join();
    EXPECT_EQ(debugger.reason, PauseReason::Interrupted);
    // Where the interrupt lands depends on timing, so either line of the loop is right.
    EXPECT_TRUE(debugger.line == 2 || debugger.line == 3) << debugger.line;
    EXPECT_EQ(S(run.result.stopReason), "stopped by the user");
}

// ---- running backwards ----

constexpr auto RS = DebugAction::ReverseStep;
constexpr auto RN = DebugAction::ReverseNext;
constexpr auto RF = DebugAction::ReverseFinish;
constexpr auto RC = DebugAction::ReverseContinue;

TEST(DebugEngine, GoingBackPausesWhereTheTableSays) {
    const CodeImage image = imageOf(kProgram);
    const std::vector<Case> cases = {
        {"reverse-step goes to the line run before, into a call from its end",
         [](Script& s, const CodeImage&) { s.addBreakpoint(7); },
         {{RS}, {RS}, {DebugAction::Stop}},
         {"break 7 global code #1", "step 15 fib<global code", "step 12 fib<fib<global code"}},
        {"reverse-next passes back over calls",
         [](Script& s, const CodeImage&) { s.addBreakpoint(7); },
         {{RN}, {RN}, {DebugAction::Stop}},
         {"break 7 global code #1", "step 6 global code", "step 5 global code"}},
        {"reverse-finish goes back to the call of the selected frame",
         [](Script& s, const CodeImage&) { s.addBreakpoint(12, u"n == 0"); },
         {{RF}, {C}, {RF, 1}, {DebugAction::Stop}},
         {"break 12 fib<fib<global code #1", "step 14 fib<global code",
          "break 12 fib<fib<global code #1", "step 6 global code"}},
        {"reverse-continue goes back to the last breakpoint hit",
         [](Script& s, const CodeImage&) { s.addBreakpoint(7); },
         {{C}, {C}, {RC}, {RC}, {RC}, {DebugAction::Stop}},
         {"break 7 global code #1", "break 7 global code #1", "break 7 global code #1",
          "break 7 global code #1", "break 7 global code #1", "oldest 2 global code"}},
        {"forward again after going back replays the same run",
         [](Script& s, const CodeImage&) { s.addBreakpoint(9); },
         {{RN}, {RN}, {N}, {N}},
         {"break 9 global code #1", "step 5 global code", "step 7 global code",
          "step 5 global code", "break 9 global code #1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        // Set before the run starts, so that the record reaches back to the first line.
        script.setHistory(true);
        c.setUp(script, image);
        script.answers = c.answers;
        const Outcome outcome = runScript(kProgram, script);
        EXPECT_EQ(outcome.pauses, c.pauses);
    }
}

TEST(DebugEngine, GoingBackFromAStopShowsTheRunBeforeIt) {
    Script script;
    script.setHistory(true);
    script.watched = {"d"};
    script.answers = {{RS}, {RS}, {C}};
    const Outcome outcome =
        runScript("d = 2;\nwhile (1) {\n  print(10 / d);\n  d = d - 1;\n}\n", script);
    // The stop came in the middle of line 3: going back starts at that line's start.
    EXPECT_EQ(outcome.pauses, (Lines{"stop 3 global code d=0", "step 3 global code d=0",
                                     "step 2 global code d=0", "stop 3 global code d=0"}));
    // Printed once each, though the lines ran again.
    EXPECT_EQ(outcome.printed, (Lines{"5", "10"}));
    // d goes 2, 1, 0, so the third pass divides by zero. The trip back does not change how the run
    // ends.
    EXPECT_EQ(S(outcome.result.stopReason), "division by zero");
}

// What fuzz_reverse found: a stop among the instructions one checkpoint granted was counted at
// the checkpoint, so the output it had printed came again; a print that stops was counted as
// written.
TEST(DebugEngine, GoingBackFromAStopInTheMiddleOfALineMatchesGoingForward) {
    const struct {
        const char* name;
        const char* source;
    } rows[] = {
        {"a stop after two prints of its line", "d = 0;\r\nprint(\"a\", \"b\", 1 / d);\r\n"},
        {"a print that stops", "p.p = @x;\r\nprint(\"reads \", _store p);\r\n"},
    };
    // Runs into the stop, goes back two steps and then forward into the stop again, which is where
    // output could come twice.
    const std::vector<reverse::Move> moves = {{DebugAction::Continue, 0},
                                              {DebugAction::ReverseStep, 0},
                                              {DebugAction::ReverseStep, 0},
                                              {DebugAction::Continue, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CodeImage image = imageOf(row.source);
        const reverse::Outcome outcome = reverse::check(image, moves, 10'000);
        EXPECT_EQ(outcome.pauses, 5u);  // the first line, then one for each move
        // Every pause must have been compared with a forward run; without this, skipped
        // comparisons would pass unseen.
        EXPECT_EQ(outcome.compared, outcome.pauses);
        for (const std::string& mismatch : outcome.mismatches)
            ADD_FAILURE() << mismatch;
    }
}

TEST(DebugEngine, TheHistoryKeepsToItsBudgetAndSaysHowFarBack) {
    // Pauses at the breakpoint, notes how far the history reaches, then runs back until the
    // history gives out and notes the position there.
    class Deep : public Debugger {
      public:
        DebugAction pause(const DebugView& view) override {
            if (view.reason() == PauseReason::HistoryStart) {
                oldestPosition = view.position();
                return DebugAction::Stop;
            }
            reach = history();
            return DebugAction::ReverseContinue;
        }
        HistoryReach reach;
        std::uint64_t oldestPosition = 0;
    } debugger;
    debugger.setHistory(true, 256 * 1024);
    // The condition holds in the last pass only, so the reverse continue finds no earlier hit and
    // must end at the oldest point kept.
    debugger.addBreakpoint(4, u"i == 59999");
    const CodeImage image =
        imageOf("dim a(2000);\ni = 0;\nwhile (i < 60000) {\n  i = i + 1;\n}\nprint(i);\n");
    reverse::Run run(debugger, 0);
    run.go(image);
    // The budget is 262,144 bytes, and the history may go over it by up to 300,000.
    EXPECT_LE(debugger.reach.bytes, debugger.reach.budget + 300'000);
    // An oldest position above 0 shows that the start of the run was really dropped, so the budget
    // was put to the test.
    EXPECT_GT(debugger.reach.oldest, 0u);
    EXPECT_GT(debugger.reach.snapshots, 1u);
    // The reach told at the breakpoint must be the place where going back does end.
    EXPECT_EQ(debugger.oldestPosition, debugger.reach.oldest);

    // The clock's readings count too: a run that reads it without end keeps to the budget.
    Deep reading;
    reading.setHistory(true, 64 * 1024);
    // By this pause the clock has been read 99,999 times. Kept whole, even two bytes a reading
    // would come to 199,998, more than the 131,072 allowed below.
    reading.addBreakpoint(6, u"i == 99999");
    reverse::Run clocked(reading, 0);
    clocked.go(
        imageOf("i = 0;\nt = 0;\nwhile (i < 100000) {\n  t = date();\n  i = i + 1;\n  "
                "t = t + 1;\n}\nprint(i);\n"));
    EXPECT_GT(reading.reach.oldest, 0u);
    EXPECT_LE(reading.reach.bytes, 2 * reading.reach.budget);
}

// Steps forward, then takes as many moves back, with every fifth a reverse-next and the others
// reverse-steps. For 60 that is 48 reverse-steps and 12 reverse-nexts. A mix of forward and
// backward moves, seeks both ways and a reverse-continue follow, making 129 moves.
std::vector<reverse::Move> travelScript(std::size_t forward) {
    std::vector<reverse::Move> moves(forward, {DebugAction::StepInto, 0});
    for (std::size_t index = 0; index < forward; ++index)
        moves.push_back({index % 5 == 4 ? DebugAction::ReverseNext : DebugAction::ReverseStep, 0});
    for (const auto action : {DebugAction::StepOver, DebugAction::StepOver, DebugAction::StepOut,
                              DebugAction::ReverseFinish, DebugAction::StepInto})
        moves.push_back({action, 0});
    moves.push_back({DebugAction::Seek, 997});
    moves.push_back({DebugAction::Seek, -345});
    moves.push_back({DebugAction::Seek, -1});
    moves.push_back({DebugAction::ReverseContinue, 0});
    return moves;
}

// Runs the fixed travel script over one program and reports each place where going back differed
// from going forward. A source that does not compile is passed over without a failure.
void checkTravel(const std::string& name, std::string_view source) {
    SCOPED_TRACE(name);
    auto compilation = test::compile(source);
    if (compilation->code != 0) return;  // the guide shows compile errors too
    const CodeImage image = codeImage(*compilation->context);
    const reverse::Outcome outcome = reverse::check(image, travelScript(60), 2'000'000);
    // A program may give no pause at all, but one that pauses must have had something compared, or
    // the check would prove nothing.
    if (outcome.pauses > 0) {
        EXPECT_GT(outcome.compared, 0u);
    }
    for (const std::string& mismatch : outcome.mismatches)
        ADD_FAILURE() << mismatch.substr(0, 3000);
}

TEST(DebugEngine, GoingBackShowsWhatGoingForwardShowedOverTheExamples) {
    std::size_t programs = 0;
    // The path is relative, so the test has to run from the directory that holds the examples.
    for (const auto& entry : std::filesystem::directory_iterator("QZ Examples")) {
        if (entry.path().extension() != ".qz") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        checkTravel(entry.path().filename().string(), text.str());
        // Counts the files found, including any that checkTravel passed over because they did not
        // compile.
        ++programs;
    }
    // Fails if the directory holds too few programs, so that the test cannot pass by checking next
    // to nothing.
    EXPECT_GT(programs, 20u);
}

TEST(DebugEngine, GoingBackShowsWhatGoingForwardShowedOverTheGuide) {
    // Opened as binary, so a line keeps any carriage return; the fences below match only when the
    // file's lines end in a plain newline.
    std::ifstream in("docs/language.md", std::ios::binary);
    std::string line;
    std::string source;
    bool inside = false;
    int number = 0, start = 0, programs = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!inside && line == "```qz") {
            inside = true;
            source.clear();
            // The number of the opening fence names the program in a failure; line n of the
            // program is line start + n of the guide.
            start = number;
        } else if (inside && line == "```") {
            inside = false;
            checkTravel("docs/language.md:" + std::to_string(start), source);
            ++programs;
        } else if (inside) {
            source += line + "\n";
        }
    }
    // A guide that cannot be opened gives no lines and so no programs, and fails here.
    EXPECT_GT(programs, 50);
}

}  // namespace
}  // namespace qz
