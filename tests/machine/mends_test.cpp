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
    Lines printed;  // Debug lines without the line-buffering start and the timing line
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
    const Outcome after = runProgram(
        "declare f(1);\nfunc f(w) { return w + 1; }\nprint(f(5));\ndim w(3);\n");
    EXPECT_EQ(after.code, kParameterIsArray);
    EXPECT_EQ(after.message,
              "Parameter w has the name of the global array of line 4 on line 2, col = 8");
    // The array before it: the parameter's name was the global's from the start.
    const Outcome before = runProgram(
        "dim w(3);\ndeclare f(2);\nfunc f(a, w) { return w + a; }\nprint(f(5, 6));\n");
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

}  // namespace
}  // namespace qz
