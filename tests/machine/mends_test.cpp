// Three faults real programs met (issue 33): a parameter named like a global array, continue in
// foreach over every object kind, and an array element passed to a @@ parameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine_state.h"
#include "machine_fixture.h"
#include "support/compile_support.h"

namespace qz {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

struct Outcome {
    int code = 0;         // the build's diagnostic code
    std::string message;  // and its message
    RunResult result;
    Lines printed;          // Debug lines without the line-buffering start and the timing line
    bool balanced = false;  // the timing line says SP = 0
};

Outcome runProgram(std::string_view source) {
    Outcome outcome;
    const auto compilation = compile(source);
    outcome.code = compilation->code;
    outcome.message = compilation->message();
    if (compilation->code != 0) return outcome;
    const CodeImage image = codeImage(*compilation->context);
    RunEnvironment environment;
    environment.maxSteps = 1'000'000;  // a hanging loop fails the test instead of the suite
    Machine machine(image, &compilation->target, environment);
    outcome.result = machine.run();
    Lines debug = Harness::lines(compilation->debug);
    if (!debug.empty() && debug.front().empty()) debug.erase(debug.begin());
    if (!debug.empty() && debug.back().rfind("Runtime: ", 0) == 0) {
        outcome.balanced = debug.back().find(" seconds. SP = 0") != std::string::npos;
        debug.pop_back();
    }
    outcome.printed = debug;
    return outcome;
}

// ---- 1. a parameter named like a global array ----

TEST(ParameterNamedLikeAGlobalArray, IsRefusedWhereverTheArrayIsDeclared) {
    // The array after the function: the parameter's token was a local when it was read.
    const Outcome after =
        runProgram("declare f(1);\nfunc f(w) { return w + 1; }\nprint(f(5));\ndim w(3);\n");
    EXPECT_EQ(after.code, kParameterIsArray);
    EXPECT_EQ(after.message,
              "Parameter w has the name of the global array of line 4 on line 2, col = 8");
    // The array before it: the parameter's name was the global's from the start.
    const Outcome before =
        runProgram("dim w(3);\ndeclare f(2);\nfunc f(a, w) { return w + a; }\nprint(f(5, 6));\n");
    EXPECT_EQ(before.code, kParameterIsArray);
    EXPECT_EQ(before.message,
              "Parameter w has the name of the global array of line 1 on line 3, col = 11");
}

TEST(ParameterNamedLikeAGlobalArray, AScalarGlobalKeepsTheLanguagesRule) {
    // The global scalar takes the parameter's place, as the guide says (section 7).
    const Outcome outcome =
        runProgram("declare f(1);\nfunc f(w) { return w + 1; }\nprint(f(5));\nw = 0;\n");
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.printed, (Lines{"6"}));
    // An array used inside a function whose parameters have other names is untouched.
    const Outcome other = runProgram(
        "dim w(3);\ndeclare f(1);\nfunc f(n) { w(n) = n; return w(n) + 1; }\nprint(f(2));\n");
    EXPECT_EQ(other.code, 0) << other.message;
    EXPECT_EQ(other.printed, (Lines{"3"}));
}

// ---- 2. continue and break in foreach, over every object kind ----

struct ForeachCase {
    const char* kind;    // the object word
    const char* values;  // the add arguments: four elements, the second to skip, the fourth to stop
    const char* skipped;  // the condition on o.get that skips
    const char* stop;     // the condition on o.get that leaves
    Lines printed;
};

TEST(ContinueInForeach, MovesToTheNextElementAndBreakLeaves) {
    const std::vector<ForeachCase> cases = {
        {"array", "5, 6, 7, 8", "o.get == 6", "o.get == 8", {"[5][7]", "[5][7][8]", "[5]"}},
        {"array.f",
         "0.5, 1.5, 2.5, 3.5",
         "o.get == 1.5",
         "o.get == 3.5",
         {"[0.5][2.5]", "[0.5][2.5][3.5]", "[0.5]"}},
        {"array$",
         "\"a\", \"b\", \"c\", \"d\"",
         "o.get == \"b\"",
         "o.get == \"d\"",
         {"[a][c]", "[a][c][d]", "[a]"}},
        {"list", "5, 6, 7, 8", "o.get == 6", "o.get == 8", {"[5][7]", "[5][7][8]", "[5]"}},
    };
    for (const ForeachCase& kind : cases) {
        // continue and break together; continue alone; continue as the body's first statement
        // after a nested while whose own continue must stay inside it.
        const std::string source =
            std::string("o.o new ") + kind.kind + ";\no.add(" + kind.values +
            ");\nforeach (o) {\n  if (" + kind.skipped + ") continue;\n  if (" + kind.stop +
            ") break;\n  prts(\"[\", o.get, \"]\");\n}\nprint(\"\");\n" + "foreach (o) { if (" +
            kind.skipped + ") continue; prts(\"[\", o.get, \"]\"); }\n" + "print(\"\");\n" +
            "n = 0;\nforeach (o) {\n  k = 0;\n  while (k < 3) { k++; if (k == 2) "
            "continue; n++; }\n  if (n >= 2) { prts(\"[\", o.get, \"]\"); break; }\n  continue;\n"
            "}\nprint(\"\");\n";
        const Outcome outcome = runProgram(source);
        ASSERT_EQ(outcome.code, 0) << kind.kind << ": " << outcome.message;
        EXPECT_EQ(outcome.result.status, 0) << kind.kind << ": " << S(outcome.result.stopReason);
        EXPECT_EQ(outcome.printed, kind.printed) << kind.kind;
        EXPECT_TRUE(outcome.balanced) << kind.kind;
    }
}

TEST(ContinueInForeach, RecordTablesMoveToTheNextRow) {
    const Outcome outcome = runProgram(
        "t.o new record;\nt.newrec(1);\nt.add(\"a\");\nt.newrec(1);\nt.add(\"b\");\n"
        "t.newrec(1);\nt.add(\"c\");\nt.newrec(1);\nt.add(\"d\");\n"
        "foreach (t) {\n  if (t.get == \"1,b\") continue;\n  if (t.get == \"1,d\") break;\n"
        "  prts(\"[\", t.get, \"]\");\n}\nprint(\"\");\n");
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.result.status, 0) << S(outcome.result.stopReason);
    EXPECT_EQ(outcome.printed, (Lines{"[1,a][1,c]"}));
    EXPECT_TRUE(outcome.balanced);
}

// ---- 3. an array element passed to a @@ parameter ----

TEST(ElementBoundByReference, ABubbleSortSwapsElements) {
    const Outcome outcome = runProgram(
        "declare @@ swap(2);\nfunc swap(a, b) {\n  if (a <= b) return 0;\n  t = a;\n  a = b;\n"
        "  b = t;\n  return 1;\n}\ndim v(4);\nv(0) = 40; v(1) = 30; v(2) = 20; v(3) = 10;\n"
        "i = 0;\nwhile (i < 3) {\n  j = 0;\n  while (j < 3 - i) {\n    r = swap(v(j), v(j + 1));\n"
        "    j++;\n  }\n  i++;\n}\nprint(v(0), \" \", v(1), \" \", v(2), \" \", v(3), \" \", "
        "sizeof(v));\n");
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.printed, (Lines{"10 20 30 40 4"}));
    EXPECT_TRUE(outcome.balanced);
}

TEST(ElementBoundByReference, ReachesThatElementAlone) {
    const std::vector<std::pair<const char*, Lines>> cases = {
        // The other elements and the array's size stay; the result of the call is kept.
        {"declare @@ setit(1);\nfunc setit(a) { a = 99; return 7; }\ndim v(3);\nv(0) = 1;\n"
         "v(1) = 2;\nv(2) = 3;\nr = setit(v(1)) + 1;\nprint(v(0), \" \", v(1), \" \", v(2), \" \","
         " sizeof(v), \" \", r);\n",
         {"1 99 3 3 8"}},
        // The index is evaluated once, at the call, though the function changes it.
        {"declare @@ bump(1);\ndeclare next(0);\nfunc next() { n++; return n; }\n"
         "func bump(a) { a = a + 10; n = 0; }\ndim v(4);\nn = 0;\nr = bump(v(next()));\n"
         "print(v(0), \" \", v(1), \" \", v(2), \" \", n);\n",
         {"0 10 0 0"}},
        // Floats and texts; an element beside a scalar and a whole array, which bind as before.
        {"declare @@ mix(3);\nfunc mix(x.f, s$, w) { x = x * 2; s$ = s$ + \"!\"; w = 5; }\n"
         "dim f.f(2);\ndim t$(2);\nf(1) = 1.25;\nt$(0) = \"hi\";\nk = 1;\nr = mix(f(1), t$(0), "
         "k);\n"
         "print(f(0), \" \", f(1), \" \", t$(0), \"|\", t$(1), \" \", k);\n",
         {"0 2.5 hi!| 5"}},
        // A function's own local array, and recursion: each frame binds its own copy.
        {"declare @@ inc(1);\ndeclare down(1);\nfunc inc(a) { a++; }\n"
         "func down(k) {\n  dim loc(2);\n  loc(1) = k;\n  if (k > 0) r = down(k - 1);\n"
         "  r = inc(loc(1));\n  prts(loc(1), \" \");\n  return 0;\n}\nr = down(2);\nprint(\"\");\n",
         {"1 2 3 "}},
    };
    for (const auto& [source, printed] : cases) {
        const Outcome outcome = runProgram(source);
        ASSERT_EQ(outcome.code, 0) << source << outcome.message;
        EXPECT_EQ(outcome.result.status, 0) << source << S(outcome.result.stopReason);
        EXPECT_EQ(outcome.printed, printed) << source;
        EXPECT_TRUE(outcome.balanced) << source;
    }
}

TEST(ElementBoundByReference, AnIndexOutsideTheArrayStopsAtTheCall) {
    const Outcome outcome = runProgram(
        "declare @@ setit(1);\nfunc setit(a) { a = 99; }\ndim v(3);\nk = 3;\nprint(\"before\");\n"
        "r = setit(v(k));\nprint(\"after\");\n");
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.result.status, kRunStopped);
    EXPECT_EQ(S(outcome.result.stopReason), "array index 3 outside 0..2");
    EXPECT_EQ(outcome.result.line, 6u);
    EXPECT_EQ(outcome.printed, (Lines{"before"}));
}

}  // namespace
}  // namespace qz
