// The virtual machine: runs the code image of the last build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "bytecode/code_image.h"
#include "language/text.h"

namespace qz {

class Calculator;
class Debugger;
struct OutputTarget;

// A program's data beyond this is a runaway, not a workload: it stops instead of taking the
// machine's memory.
inline constexpr std::size_t kDefaultMemoryBudget = std::size_t{1} << 30;

// What a run may use from the process around it.
struct RunEnvironment {
    Calculator* calculator = nullptr;   // the process's calculator, for EVAL
    std::mt19937_64* random = nullptr;  // the process's generator, for RND and RANDARRAY
    // Monotonic milliseconds; empty means the steady clock.
    std::function<std::int64_t()> clock;
    // The local date and time now as a date value (machine/calendar.h); empty means the
    // platform's local time.
    std::function<std::int64_t()> localTime;
    // Called at least every 65,536 instructions; a returned text stops the run with that reason.
    std::function<std::optional<Text>()> poll;
    // 0: unlimited; otherwise a run that would execute more instructions stops.
    std::uint64_t maxSteps = 0;
    // Bytes the run may hold for the program (texts, arrays, list items, record rows, the
    // object table); a growth past them stops the run with "out of memory". 0: unlimited.
    std::size_t maxMemory = kDefaultMemoryBudget;
    // When set, the run stops at its breakpoints and steps (machine/debugger.h).
    Debugger* debugger = nullptr;
    // Runs every instruction through its plain handler, without the threaded loop's inline and
    // fused forms: the same output, step counts and stops, only slower.
    bool plainLoop = false;
};

// Status 0: the run reached HALT. Otherwise it stopped, and stopReason says why.
inline constexpr int kRunEnded = 0;
inline constexpr int kRunStackOverflow = -53;  // the machine's historic status for an overflow
inline constexpr int kRunStopped = -1;         // every other stop

// How the chain of calls names the code outside every function.
inline constexpr TextView kGlobalCodeName = u"global code";

// One call on the stack when a run stopped: the function, or "global code", and the line it
// stands on (for a caller, the line of its call).
struct CallFrame {
    Text function;
    std::uint32_t line = 0;
};
// The stop of a run whose data would pass its memory budget, or that the allocator refused.
inline constexpr const char16_t* kOutOfMemoryStop = u"out of memory";

struct RunResult {
    int status = kRunEnded;
    Text stopReason;
    // The source line of the instruction that stopped the run; 0 when it has none (a stop
    // before the first instruction, or an image without a line table).
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    // The chain of calls of a stopped run, innermost first, ending with the global code; empty
    // after a normal end or a stop before the first instruction.
    std::vector<CallFrame> frames;
};

// Runs image, writing the trace and "VM Ended." to the Output list of destination and program
// output to its Debug list; a null destination writes nothing. A stop writes one line
// "Run stopped: " + reason + " (line " + n + ")" instead of the end-of-run report.
RunResult runMachine(const CodeImage& image, OutputTarget* destination,
                     RunEnvironment& environment);

}  // namespace qz
