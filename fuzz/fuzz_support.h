// What the fuzz targets share: output lists to write into, a repeatable run with a step
// budget, and a way to report a broken property so that libFuzzer keeps the input.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "bytecode/code_image.h"
#include "calculator/calculator.h"
#include "compiler/compile_context.h"
#include "language/output.h"
#include "machine/machine.h"

namespace qz::fuzz {

// Output and Debug lists held in memory, no event wait; the listings are chosen per target.
struct Lists {
    MemoryOutputList output;
    MemoryOutputList debug;
    Options options;
    OutputTarget target{output, debug, options};

    explicit Lists(bool listings) {
        options.set(Options::kWait, 0);
        options.set(Options::kTokenListing, listings ? 1 : 0);
        options.set(Options::kSyntaxListing, listings ? 1 : 0);
        options.set(Options::kCodeListing, listings ? 1 : 0);
    }
};

// A property that must hold for every input; a failure aborts, and libFuzzer saves the input.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Program output folded into a digest line by line: within the step budget a program may print
// gigabytes, more than two runs can hold side by side. Printing edits only the last line, so
// that one is kept whole.
class DigestOutputList : public OutputList {
  public:
    void addLine(TextView text, int position) override {
        require(position == -1 || position == count_, "program output is appended");
        if (count_ > 0) fold(last_);
        last_.assign(text);
        ++count_;
    }
    int count() const override { return count_; }
    Text line(int index) const override {
        require(index == count_ - 1, "program output reads only its last line");
        return last_;
    }
    void setLine(int index, TextView text) override {
        require(index == count_ - 1, "program output edits only its last line");
        last_.assign(text);
    }
    void makeCurrent(int) override {}

    // Equal for equal line sequences (FNV-1a over the units, each line closed by a separator).
    std::uint64_t digest() const { return count_ > 0 ? folded(hash_, last_) : hash_; }

  private:
    static std::uint64_t folded(std::uint64_t hash, TextView text) {
        for (char16_t unit : text)
            hash = (hash ^ unit) * 1099511628211u;
        return (hash ^ 0x10000u) * 1099511628211u;
    }
    void fold(TextView text) { hash_ = folded(hash_, text); }

    std::uint64_t hash_ = 14695981039346656037u;
    Text last_;
    int count_ = 0;
};

// Enough for loops to go round many times, small enough to keep each input fast.
inline constexpr std::uint64_t kStepBudget = 20000;
// A run on huge texts can take long per instruction; past this the poll stops it, so that
// slow inputs do not hide the rest from the fuzzer.
inline constexpr std::chrono::seconds kRunTimeBudget{2};
inline constexpr const char16_t* kTimeBudgetReason = u"time budget of the fuzz run";
// Far below libFuzzer's memory limit, so that a program that grows its data meets the machine's
// "out of memory" stop, an ending like any other, instead of the fuzzer's limit.
inline constexpr std::size_t kMemoryBudget = std::size_t{64} << 20;
// Seconds from 1970 to 2024-03-01 12:00; any fixed instant keeps runs repeatable.
inline constexpr std::int64_t kFixedNow = 1709294400;

// Runs the last successful build of context with a fresh calculator, a fixed clock, calendar
// and seed, and the step budget, so that every input replays the same way (unless it meets
// the time budget); `plainLoop` runs it through the machine's plain loop.
inline RunResult runBuilt(const CompileContext& context, OutputTarget* destination,
                          bool plainLoop = false) {
    Calculator calculator;
    std::mt19937_64 random(1);
    RunEnvironment environment;
    environment.calculator = &calculator;
    environment.random = &random;
    environment.clock = [] { return std::int64_t{1000}; };
    environment.localTime = [] { return kFixedNow; };
    environment.maxSteps = kStepBudget;
    environment.maxMemory = kMemoryBudget;
    environment.plainLoop = plainLoop;
    const auto start = std::chrono::steady_clock::now();
    environment.poll = [start]() -> std::optional<Text> {
        if (std::chrono::steady_clock::now() - start < kRunTimeBudget) return std::nullopt;
        return kTimeBudgetReason;
    };
    const RunResult result = runMachine(codeImage(context), destination, environment);
    require(result.status == kRunEnded || !result.stopReason.empty(),
            "a stopped run names its reason");
    return result;
}

// Runs the build twice, through the threaded loop in batches and through the plain loop one
// instruction at a time (the trace's pace): what the program prints and how the run ends must
// agree, unless the wall clock ended one of them.
inline void runBothWays(const CompileContext& context) {
    // The Output list takes the trace and the machine's messages; the Debug list the program's.
    struct RunLists {
        MemoryOutputList output;
        DigestOutputList debug;
        Options options;
        OutputTarget target{output, debug, options};
        RunLists() { options = Lists(false).options; }
    };
    RunLists batched;
    RunLists stepped;
    stepped.options.set(Options::kTrace, 1);
    const RunResult fast = runBuilt(context, &batched.target);
    const RunResult slow = runBuilt(context, &stepped.target, true);
    if (fast.stopReason == kTimeBudgetReason || slow.stopReason == kTimeBudgetReason) return;
    require(fast.status == slow.status && fast.stopReason == slow.stopReason &&
                fast.line == slow.line && fast.column == slow.column,
            "a run ends the same way one instruction at a time");
    require(batched.debug.count() == stepped.debug.count() &&
                batched.debug.digest() == stepped.debug.digest(),
            "a run prints the same one instruction at a time");
}

}  // namespace qz::fuzz
