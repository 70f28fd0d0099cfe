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

// Enough for loops to go round many times, small enough to keep each input fast.
inline constexpr std::uint64_t kStepBudget = 20000;
// A run on huge texts can take long per instruction; past this the poll stops it, so that
// slow inputs do not hide the rest from the fuzzer.
inline constexpr std::chrono::seconds kRunTimeBudget{2};
// Seconds from 1970 to 2024-03-01 12:00; any fixed instant keeps runs repeatable.
inline constexpr std::int64_t kFixedNow = 1709294400;

// Runs the last successful build of context with a fresh calculator, a fixed clock, calendar
// and seed, and the step budget, so that every input replays the same way (unless it meets
// the time budget).
inline RunResult runBuilt(const CompileContext& context, OutputTarget* destination) {
    Calculator calculator;
    std::mt19937_64 random(1);
    RunEnvironment environment;
    environment.calculator = &calculator;
    environment.random = &random;
    environment.clock = [] { return std::int64_t{1000}; };
    environment.localTime = [] { return kFixedNow; };
    environment.maxSteps = kStepBudget;
    const auto start = std::chrono::steady_clock::now();
    environment.poll = [start]() -> std::optional<Text> {
        if (std::chrono::steady_clock::now() - start < kRunTimeBudget) return std::nullopt;
        return u"time budget of the fuzz run";
    };
    const RunResult result = runMachine(codeImage(context), destination, environment);
    require(result.status == kRunEnded || !result.stopReason.empty(),
            "a stopped run names its reason");
    return result;
}

}  // namespace qz::fuzz
