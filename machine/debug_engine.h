// The engine's state for one debugged run, shared by the stepping code (debugger.cpp) and the
// views (debug_view.cpp); nothing outside machine/ includes it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "calculator/calculator.h"
#include "machine/debugger.h"
#include "machine/machine_state.h"

namespace qz {

struct OutputTarget;
struct EvalProgram;

// What the engine must look at before an instruction runs, whatever the line.
inline constexpr std::uint8_t kMarkCall = 1;
inline constexpr std::uint8_t kMarkReturn = 2;
inline constexpr std::uint8_t kMarkPrint = 4;

struct DebugEngine {
    // A call the run has entered: its function's entry index and the state to go back to.
    struct Call {
        std::uint16_t function = 0;
        int machineFrame = 0;  // the machine's frame index of the call
        int callPc = 0;
        std::uint32_t callerLine = 0;
        std::uint32_t firstLine = 0;  // the function's first line until a line after it is run
        std::uint64_t enteredAt = 0;  // the instruction count of its CALL
    };

    // The whole state of the run at one instruction count.
    struct Snapshot {
        std::uint64_t executed = 0;
        int pc = 0, sp = 0, dp = 0, frameIndex = 0, lastNoop = 0;
        std::vector<Value> stack;
        std::vector<Value> records;
        std::vector<Value*> store;
        std::vector<Value*> owned;
        std::vector<Frame> frames;
        ObjectTable objects;
        std::vector<std::int64_t> startTimes;
        std::array<std::int64_t, 7> dateArguments{};
        double evalResult = 0.0;
        std::size_t memoryHeld = 0;
        // Held apart: a generator's state is 2.5 KB, and most programs draw no numbers.
        std::unique_ptr<std::mt19937_64> runRandom;
        std::unique_ptr<std::mt19937_64> random;
        std::unique_ptr<Calculator> calculator;
        std::vector<Call> calls;
        std::uint32_t lastLine = 0;
        bool deferred = false;
        int deferredPc = 0;
        std::uint64_t deferredAt = 0;
        std::size_t inputIndex = 0;
        std::uint64_t outputWrites = 0;
        std::size_t bytes = 0;
    };

    // What a scan backwards notes at each point: a new line, a breakpoint or watchpoint hit.
    struct Event {
        std::uint64_t at = 0;
        std::uint32_t line = 0;
        std::size_t depth = 0;
        bool newLine = false;
        int hit = 0;  // a breakpoint's or watchpoint's number
        std::optional<WatchChange> change;
    };

    // A watchpoint's place in the store and the value last seen there.
    struct WatchState {
        int number = 0;
        int address = 0;
        int element = -1;       // -1: the whole variable
        std::size_t depth = 0;  // for a local, calls.size() while its call is the innermost
        Text last;
    };

    // What the checkpoint found at the current point.
    struct Observation {
        std::optional<PauseReason> reason;
        bool newLine = false;
        int hit = 0;
        std::optional<WatchChange> change;
    };

    enum class Task { None, Scan, Seek };

    DebugEngine(Machine& machine, Debugger& owner);

    // The checkpoint once the fast path let it through; 0 when the run must stop, else the
    // instructions granted.
    std::uint64_t checkpoint();
    std::uint64_t grant() const;
    // The checkpoint's common case, running on with nothing pending: a new line without a
    // breakpoint, a call or a return to note, a print to count.
    [[gnu::always_inline]] std::uint64_t fastCheckpoint() {
        const auto at = static_cast<std::size_t>(machine.pc);
        blockPc = machine.pc;
        blockAt = machine.executed;
        if (deferred && machine.executed > deferredAt) applyDeferred();
        if (slow || pending || machine.executed >= nextSnapshot ||
            owner.interrupted_.load(std::memory_order_relaxed))
            return checkpoint();
        const std::uint32_t line = lines[at];
        if (line != lastLine && line != 0) {
            if (mode != DebugAction::Continue || breakpointAt(line)) return checkpoint();
            // The first line after a call's parameter line: a breakpoint there holds here.
            if (!calls.empty() && calls.back().firstLine != 0) {
                if (breakpointAt(calls.back().firstLine)) return checkpoint();
                calls.back().firstLine = 0;
            }
            lastLine = line;
        }
        if (work[at] != 0) afterInstructionBookkeeping();
        return blocks[at];
    }
    // A run-time stop; true when the answer went back.
    bool stopped(const Text& reason);
    void end();

    Observation observe();
    std::optional<PauseReason> lineReason(std::uint32_t line, bool newLine, int& hit);
    bool breakpointHolds(Breakpoint& breakpoint, bool counting);
    std::optional<WatchChange> watchChanged(bool& outOfScope);
    Text watchedText(const WatchState& watch) const;
    void refreshWatches();
    // Asks the front end; returns its answer once applied (false: stop the run).
    bool pauseAndApply(PauseReason reason, int hit, std::optional<WatchChange> change,
                       const Text& stopReason = {});
    // Starts going back or seeking; false when it cannot (no history): the caller pauses again.
    bool beginTravel(DebugAction action);
    void afterInstructionBookkeeping();
    void applyDeferred();
    void enterCall(Call call);
    void leaveCall();
    void updateSlow();
    bool breakpointAt(std::uint32_t line) const {
        return line != 0 && line < breakLines.size() && breakLines[line] != 0;
    }
    void rebuildLines();

    // history
    void takeSnapshot();
    void restore(const Snapshot& snapshot);
    const Snapshot* snapshotBefore(std::uint64_t position) const;  // the last one at or before
    void seekTo(std::uint64_t position, PauseReason reason, int hit,
                std::optional<WatchChange> change);
    void startScan(std::uint64_t end);
    void finishScan();
    void dropFuture();
    void enableHistory(bool on);
    std::int64_t input(const std::function<std::int64_t()>& real);

    Machine& machine;
    Debugger& owner;
    std::vector<std::uint32_t> lines;  // per instruction, the spare entry included
    std::vector<std::uint8_t> marks;   // kMark* per instruction
    // Per instruction, how many run from it before a line can change or a call, return or
    // print comes: the checkpoint is needed only at the end of them.
    std::vector<std::uint32_t> blocks;
    // Per instruction, what its checkpoint notes: a print here, a call or a return ending the
    // block.
    std::vector<std::uint8_t> work;
    // The call or return that ends the current block, noted at the first checkpoint after it.
    bool deferred = false;
    int deferredPc = 0;
    std::uint64_t deferredAt = 0;  // its instruction count
    // Where the instructions granted last began: a stop among them is that many further on.
    int blockPc = 0;
    std::uint64_t blockAt = 0;
    // Per CALL, the line its callee binds its parameters on (0: it has none).
    std::vector<std::uint32_t> callFirstLines;
    std::vector<std::uint8_t> breakLines;  // per line: an enabled breakpoint is there
    std::vector<Call> calls;
    std::uint32_t lastLine = 0;
    DebugAction mode = DebugAction::Continue;
    std::size_t stepDepth = 0;
    std::uint32_t untilLine = 0;
    std::uint32_t runToLine = 0;
    bool pauseNext = false;
    bool stopAsked = false;
    bool slow = true;     // watchpoints need every instruction
    bool pending = true;  // a task or a step out needs the next checkpoint
    std::uint64_t outputWrites = 0;
    std::vector<WatchState> watches;
    int pausedHit = 0;
    int breakHit = 0;  // a breakpoint that held where a watchpoint's change pauses the run
    std::optional<WatchChange> pausedChange;

    // history
    bool history = false;
    std::size_t budget = kDefaultHistoryBytes;
    std::deque<Snapshot> snapshots;
    std::size_t bytes = 0;
    std::uint64_t interval = 4096;
    std::uint64_t nextSnapshot = UINT64_MAX;
    std::uint64_t furthest = 0;
    std::uint64_t furthestWrites = 0;
    bool replaying = false;
    OutputTarget* destination = nullptr;  // the run's, put back once replay reaches the furthest
    // The clock and calendar as the run read them, from the read numbered inputBase on (the
    // reads before the oldest snapshot are dropped with it).
    std::deque<std::int64_t> inputs;
    std::size_t inputBase = 0;
    std::size_t inputIndex = 0;  // the number of the next read
    std::function<std::int64_t()> realClock;
    std::function<std::int64_t()> realLocalTime;
    bool usesRandom = false;
    bool usesCalculator = false;

    // Expressions compiled for a function's frame (or the global code), by their text.
    std::map<Text, std::shared_ptr<EvalProgram>> programs;

    Task task = Task::None;
    bool moved = false;  // restore() put the run at another point
    DebugAction goal = DebugAction::Continue;
    std::uint64_t scanFrom = 0;
    std::uint64_t scanEnd = 0;
    std::size_t travelDepth = 0;
    std::vector<Event> events;
    std::uint64_t seekTarget = 0;
    PauseReason seekReason = PauseReason::Step;
    int seekHit = 0;
    std::optional<WatchChange> seekChange;
};

// The checkpoint's bookkeeping, inline in the machine's checkpoint: it runs at every call and
// return.
inline void DebugEngine::enterCall(Call call) {
    call.callerLine = lastLine;
    lastLine = call.firstLine;
    calls.push_back(call);
}

inline void DebugEngine::leaveCall() {
    if (calls.empty()) return;
    lastLine = calls.back().callerLine;
    calls.pop_back();
    const bool leaving =
        mode == DebugAction::StepOut || mode == DebugAction::Until || mode == DebugAction::RunTo;
    if (task == Task::None && leaving && calls.size() < stepDepth) pauseNext = pending = true;
}

inline void DebugEngine::afterInstructionBookkeeping() {
    const auto at = static_cast<std::size_t>(machine.pc);
    const std::uint8_t mark = work[at];
    if (mark & kMarkPrint) ++outputWrites;
    // A call or a return ends its block: it is noted once it has run, at the next checkpoint.
    if ((mark & (kMarkCall | kMarkReturn)) && !deferred) {
        deferred = true;
        deferredPc = static_cast<int>(at + blocks[at] - 1);
        deferredAt = machine.executed + blocks[at] - 1;
    }
}

inline void DebugEngine::applyDeferred() {
    deferred = false;
    const auto at = static_cast<std::size_t>(deferredPc);
    if (marks[at] & kMarkCall) {
        const auto function = static_cast<std::uint16_t>(machine.image.code[at].a);
        enterCall(
            Call{function, machine.frameIndex, deferredPc, 0, callFirstLines[at], deferredAt});
    } else {
        leaveCall();
    }
}

// frame's view of the run: expression compiled against its variables, run on a copy.
Evaluation evaluateExpression(DebugEngine& engine, TextView expression, std::size_t frame);

// The run's instruction count: the machine's, which the checkpoint keeps exact while a
// debugger is attached.
inline std::uint64_t positionOf(const Machine& machine) {
    return machine.executed;
}

}  // namespace qz
