#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine_state.h"
#include "machine_fixture.h"
#include "support/compile_support.h"

namespace qz {
namespace {

using namespace test;

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct Budgeted {
    RunResult result;
    std::vector<std::string> output;
    std::size_t liveObjects = 0;
};

Budgeted runWithBudget(std::string_view source, std::size_t budget) {
    Budgeted outcome;
    const auto compilation = compile(source);
    EXPECT_EQ(compilation->code, 0) << compilation->message();
    if (compilation->code != 0) return outcome;
    const CodeImage image = codeImage(*compilation->context);
    RunEnvironment environment;
    environment.maxSteps = 50'000'000;  // a budget that never bites fails the test, not the suite
    environment.maxMemory = budget;
    Machine machine(image, &compilation->target, environment);
    outcome.result = machine.run();
    outcome.liveObjects = machine.objects.liveCount();
    outcome.output = Harness::lines(compilation->output);
    return outcome;
}

// Each program grows its data without end along one path; each stops at the line that grows.
TEST(MemoryBudget, EveryGrowthPathStopsAtItsLine) {
    const struct {
        const char* name;
        const char* source;
        std::uint32_t line;
    } cases[] = {
        {"list items", "l.o new list;\nwhile (1) {\n  l.add(\"abcdefghij\");\n}\n", 3},
        {"record rows", "r.o new record;\nj = 0;\nwhile (1) {\n  r.newrec(j);\n  j = j + 1;\n}\n",
         4},
        {"items of record rows",
         "r.o new record;\nr.newrec(1);\nwhile (1) {\n  r.add(\"abcdefghij\", 1);\n}\n", 4},
        {"long items of a list",
         "big$ = strrep(\"x\", 100000);\nl.o new list;\nwhile (1) {\n  l.add(big$);\n}\n", 4},
        {"repeated texts in an array",
         "dim t$(32000);\nj = 0;\nwhile (j < 32000) {\n  t$(j) = strrep(\"x\", 600000);\n"
         "  j = j + 1;\n}\n",
         4},
        {"concatenations in an array",
         "big$ = strrep(\"x\", 100000);\ndim t$(32000);\nj = 0;\nwhile (j < 32000) {\n"
         "  t$(j) = big$ + \"y\";\n  j = j + 1;\n}\n",
         5},
        {"cut texts in an array",
         "big$ = strrep(\"x\", 200000);\ndim t$(32000);\nj = 0;\nwhile (j < 32000) {\n"
         "  t$(j) = mid(big$, 2, 150000);\n  j = j + 1;\n}\n",
         5},
        {"texts added to a dynamic array",
         "big$ = strrep(\"x\", 100000);\nw.o new array.s;\nwhile (1) {\n  w.add(big$);\n}\n", 4},
        {"a text grown in place", "s$ = \"x\";\nwhile (1) {\n  s$ = s$ + s$;\n}\n", 3},
    };
    for (const auto& program : cases) {
        SCOPED_TRACE(program.name);
        const Budgeted outcome = runWithBudget(program.source, 8 * kMiB);
        EXPECT_EQ(outcome.result.status, kRunStopped);
        EXPECT_EQ(S(outcome.result.stopReason), "out of memory");
        EXPECT_EQ(outcome.result.line, program.line);
        ASSERT_FALSE(outcome.output.empty());
        EXPECT_EQ(outcome.output.back(),
                  "Run stopped: out of memory (line " + std::to_string(program.line) + ")");
    }
}

// Memory given back is found again: programs that make far more than the budget over time,
// or share one large text many times, hold little at any moment and end normally.
TEST(MemoryBudget, ReleasedAndSharedMemoryDoesNotCount) {
    const struct {
        const char* name;
        const char* source;
    } cases[] = {
        {"a text made and dropped again and again",
         "j = 0;\nwhile (j < 200) {\n  s$ = strrep(\"x\", 1000000);\n  j = j + 1;\n}\n"},
        {"one text in every element",
         "big$ = strrep(\"x\", 1000000);\ndim t$(30000);\nj = 0;\n"
         "while (j < 30000) {\n  t$(j) = big$;\n  j = j + 1;\n}\n"},
        {"lists made anew",
         "j = 0;\nwhile (j < 50) {\n  l.o new list;\n  k = 0;\n  while (k < 20000) {\n"
         "    l.add(\"abcdefghij\");\n    k = k + 1;\n  }\n  j = j + 1;\n}\n"},
        {"rows deleted as they come",
         "r.o new record;\nj = 0;\nwhile (j < 300000) {\n  r.newrec(j);\n"
         "  r.add(\"abcdefghij\", j);\n  x = r.delrec(-1);\n  j = j + 1;\n}\n"},
        {"an element overwritten",
         "dim t$(2);\nj = 0;\nwhile (j < 300) {\n  t$(1) = strrep(\"y\", 500000);\n"
         "  j = j + 1;\n}\n"},
    };
    for (const auto& program : cases) {
        SCOPED_TRACE(program.name);
        const Budgeted outcome = runWithBudget(program.source, 8 * kMiB);
        EXPECT_EQ(outcome.result.status, kRunEnded) << S(outcome.result.stopReason);
    }
}

// The budget is the run's, not the program's: a larger one or none lets the same program end.
TEST(MemoryBudget, TheSameProgramEndsWithinALargerBudgetOrNone) {
    const char* program =
        "l.o new list;\nj = 0;\nwhile (j < 200000) {\n  l.add(\"abcdefghij\");\n  j = j + 1;\n}\n";
    EXPECT_EQ(S(runWithBudget(program, 8 * kMiB).result.stopReason), "out of memory");
    EXPECT_EQ(runWithBudget(program, 64 * kMiB).result.status, kRunEnded);
    EXPECT_EQ(runWithBudget(program, 0).result.status, kRunEnded);
}

// Start-up's arrays are charged too: globals that alone pass the budget stop before the first
// instruction.
TEST(MemoryBudget, StartUpArraysCount) {
    std::string source;
    for (int array = 0; array < 40; ++array)
        source += "dim a" + std::to_string(array) + "(32000);\n";
    source += "print(1);\n";
    EXPECT_EQ(S(runWithBudget(source, 8 * kMiB).result.stopReason), "out of memory");
    EXPECT_EQ(runWithBudget(source, 64 * kMiB).result.status, kRunEnded);
}

// The allocator may refuse before the budget does (a smaller machine, an address-space limit):
// the run stops the same way, at the line it had reached, and lets go of everything it made.
TEST(MemoryBudget, ARefusedAllocationIsTheSameStop) {
    const auto compilation =
        compile("l.o new list;\nj = 0;\nwhile (1) {\n  l.add(\"abc\");\n  j = j + 1;\n}\n");
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    const CodeImage image = codeImage(*compilation->context);
    RunEnvironment environment;
    environment.maxMemory = 0;
    int polls = 0;
    // The poll runs inside the loop, as any allocation would.
    environment.poll = [&polls]() -> std::optional<Text> {
        if (++polls == 3) throw std::bad_alloc();
        return std::nullopt;
    };
    Machine machine(image, &compilation->target, environment);
    const RunResult result = machine.run();
    EXPECT_EQ(result.status, kRunStopped);
    EXPECT_EQ(S(result.stopReason), "out of memory");
    EXPECT_GE(result.line, 3u);
    EXPECT_LE(result.line, 5u);
    const std::vector<std::string> output = Harness::lines(compilation->output);
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(),
              "Run stopped: out of memory (line " + std::to_string(result.line) + ")");
    EXPECT_EQ(machine.objects.liveCount(), 0u);
    EXPECT_EQ(machine.countHeld(), machine.objects.heldBytes());
}

// The holders of one text share its bytes: together they count it once, and the text's owner
// alone counts all of it.
TEST(MemoryBudget, HoldersOfOneTextCountItOnce) {
    SharedText first;
    first = Text(1000, u'x');
    const std::size_t whole = first.heldShare();
    EXPECT_EQ(whole, SharedText::bytesFor(1000));
    EXPECT_GE(whole, 2000u);
    SharedText second = first;
    SharedText third = second;
    EXPECT_LE(first.heldShare() + second.heldShare() + third.heldShare(), whole);
    EXPECT_GE(first.heldShare() + second.heldShare() + third.heldShare(), whole - 2);
    EXPECT_EQ(first.pinned().heldShare(), 0u);
    EXPECT_EQ(SharedText().heldShare(), 0u);
}

}  // namespace
}  // namespace qz
