// Breakpoints, stepping in both directions and the history that going back replays from.
// Every change the debugger makes to a run's state happens in this file or in
// DebugView::assign.
#include "machine/debugger.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "machine/calendar.h"
#include "machine/debug_engine.h"

namespace qz {
namespace {

// Snapshots are at least this many instructions apart, and further when they are large: the
// copying then costs about a byte per instruction run.
constexpr std::uint64_t kMinimumInterval = 4096;

// An estimate for the history budget, not an exact heap size. A value whose size is above 0 is
// charged for one integer, one double and one shared text per element, so 100 elements add 1600
// bytes plus 100 SharedText handles.
std::size_t valueBytes(const Value& value) {
    std::size_t size = sizeof(Value) + value.text().size() * sizeof(char16_t);
    if (value.size > 0)
        size += static_cast<std::size_t>(value.size) *
                (sizeof(std::int64_t) + sizeof(double) + sizeof(SharedText));
    return size;
}

// The flags decide in the order float, integer, string. A text is false only when it is empty or
// exactly "0", so "0.0" and a single blank are true. With none of the three flags, either number
// being nonzero is enough.
bool truthy(const DebugValue& value) {
    if (value.flags & kFlagFloat) return value.real != 0.0;
    if (value.flags & kFlagInteger) return value.integer != 0;
    if (value.flags & kFlagString) return !value.text.empty() && value.text != u"0";
    return value.integer != 0 || value.real != 0.0;
}

}  // namespace

// ---- the debugger's own state ----

Debugger::Debugger() = default;
// Defined here because destroying the owned engine needs DebugEngine to be a complete type.
Debugger::~Debugger() = default;

// Numbers come from a counter and are not handed out again after a deletion. The running engine
// sees the new line only when it rebuilds its table, which linesDirty_ asks for after the next
// pause.
int Debugger::addBreakpoint(std::uint32_t line, Text condition, bool temporary) {
    Breakpoint breakpoint;
    breakpoint.number = nextNumber_++;
    breakpoint.line = line;
    breakpoint.condition = std::move(condition);
    breakpoint.temporary = temporary;
    breakpoints_.push_back(std::move(breakpoint));
    linesDirty_ = true;
    return breakpoints_.back().number;
}

// Returns 0, and adds nothing, when the image has no such function or no line to pause on.
int Debugger::addFunctionBreakpoint(const CodeImage& image, TextView name, Text condition,
                                    bool temporary) {
    const std::uint32_t line = functionLine(image, name);
    if (line == 0) return 0;
    const int number = addBreakpoint(line, std::move(condition), temporary);
    // Relies on addBreakpoint() having put the new breakpoint at the end of the list.
    breakpoints_.back().function = toLower(name);
    return number;
}

// The pointer leads into the list itself, so don't keep it across an add or a delete.
Breakpoint* Debugger::breakpoint(int number) {
    for (Breakpoint& breakpoint : breakpoints_)
        if (breakpoint.number == number) return &breakpoint;
    return nullptr;
}

Watchpoint* Debugger::watchpoint(int number) {
    for (Watchpoint& watchpoint : watchpoints_)
        if (watchpoint.number == number) return &watchpoint;
    return nullptr;
}

// Takes the number out of both lists and out of the engine's watch states, so that the engine
// doesn't go on comparing a watchpoint that is gone. Comparing the summed sizes tells whether
// anything matched.
bool Debugger::deleteBreakpoint(int number) {
    const auto matches = [number](const auto& point) { return point.number == number; };
    const std::size_t before = breakpoints_.size() + watchpoints_.size();
    std::erase_if(breakpoints_, matches);
    std::erase_if(watchpoints_, matches);
    if (engine_) std::erase_if(engine_->watches, matches);
    linesDirty_ = true;
    return breakpoints_.size() + watchpoints_.size() != before;
}

// Only enabled breakpoints count as present: a line whose breakpoints are all disabled gets a
// further one.
void Debugger::setBreakpoint(std::uint32_t line) {
    if (!hasBreakpoint(line)) addBreakpoint(line);
}

// Removes every breakpoint on the line, also disabled and conditional ones.
void Debugger::clearBreakpoint(std::uint32_t line) {
    std::erase_if(breakpoints_, [line](const Breakpoint& point) { return point.line == line; });
    linesDirty_ = true;
}

void Debugger::clearBreakpoints() {
    breakpoints_.clear();
    linesDirty_ = true;
}

bool Debugger::hasBreakpoint(std::uint32_t line) const {
    return std::any_of(breakpoints_.begin(), breakpoints_.end(), [line](const Breakpoint& point) {
        return point.line == line && point.enabled;
    });
}

std::set<std::uint32_t> Debugger::breakpoints() const {
    std::set<std::uint32_t> lines;
    for (const Breakpoint& breakpoint : breakpoints_)
        if (breakpoint.enabled) lines.insert(breakpoint.line);
    return lines;
}

// The engine copies the budget when it is built; the switch is also compared after each pause,
// where enableHistory() acts on a change.
void Debugger::setHistory(bool on, std::size_t budgetBytes) {
    historyOn_ = on;
    historyBudget_ = std::max<std::size_t>(budgetBytes, 1);
}

// Without an engine this reports just the settings; with one, it reports what the engine holds
// now, which after endDebugging() is no snapshots and no bytes.
HistoryReach Debugger::history() const {
    HistoryReach reach;
    reach.on = historyOn_;
    reach.budget = historyBudget_;
    if (!engine_) return reach;
    const DebugEngine& engine = *engine_;
    reach.on = engine.history;
    reach.furthest = engine.furthest;
    reach.snapshots = engine.snapshots.size();
    reach.bytes = engine.bytes;
    if (!engine.snapshots.empty()) {
        const DebugEngine::Snapshot& oldest = engine.snapshots.front();
        reach.oldest = oldest.executed;
        // The line table has one entry more than the code, so a position just past the last
        // instruction still has a line; beyond that the line is given as 0.
        const auto pc = static_cast<std::size_t>(oldest.pc);
        reach.oldestLine = pc < engine.lines.size() ? engine.lines[pc] : 0;
    }
    return reach;
}

namespace {

// The line a function binds its parameters on: the run never pauses there, a breakpoint on it
// holds at the next line.
std::set<std::uint32_t> bindingLines(const CodeImage& image) {
    std::set<std::uint32_t> lines;
    for (const FunctionLayout& function : image.functions)
        if (function.parameterCount > 0)
            lines.insert(image.placeOf(std::size_t{function.entry} + 1).line);
    return lines;
}

}  // namespace

std::uint32_t firstCodeLine(const CodeImage& image, std::uint32_t line) {
    const std::set<std::uint32_t> binding = bindingLines(image);
    std::uint32_t found = 0;
    for (const SourcePlace& place : image.places)
        if (place.line >= line && (found == 0 || place.line < found) &&
            binding.count(place.line) == 0)
            found = place.line;
    return found;
}

// Only the name asked for is lower-cased; the image's names are compared as they are. For a
// function with parameters the answer lies below its first line, because firstCodeLine() skips
// binding lines.
std::uint32_t functionLine(const CodeImage& image, TextView name) {
    const Text lower = toLower(name);
    for (const FunctionLayout& function : image.functions)
        if (function.name == lower)
            return firstCodeLine(image, image.placeOf(std::size_t{function.entry} + 1).line);
    return 0;
}

// ---- the hooks ----

void startDebugging(Machine& machine, Debugger& debugger) {
    // Call endDebugging() before starting again on the same machine: the constructor keeps the
    // environment's clocks as the real ones, and would otherwise keep the previous engine's
    // wrappers, which point to an engine that is about to be destroyed.
    debugger.engine_ = std::make_unique<DebugEngine>(machine, debugger);
    machine.debugEngine = debugger.engine_.get();
}

// Needs startDebugging() first, since the engine is used without a check.
std::uint64_t debugCheckpoint(Machine& machine, Debugger& debugger) {
    (void)machine;
    return debugger.engine_->fastCheckpoint();
}

// True means that the user went back to an earlier point and the machine has to run on from there;
// false lets the stop stand.
bool debugStopped(Machine& machine, Debugger& debugger, const Text& reason) {
    (void)machine;
    return debugger.engine_ && debugger.engine_->stopped(reason);
}

// The machine is detached before the engine gives back what it took over. The engine object itself
// stays, so history() can still be asked afterwards.
void endDebugging(Machine& machine, Debugger& debugger) {
    machine.debugEngine = nullptr;
    if (debugger.engine_) debugger.engine_->end();
}

// ---- the engine ----

DebugEngine::DebugEngine(Machine& run, Debugger& debugger) : machine(run), owner(debugger) {
    const CodeImage& image = machine.image;
    const std::size_t count = image.code.size();
    // The extra entry keeps every table valid for a position just past the last instruction.
    lines.assign(count + 1, 0);
    marks.assign(count + 1, 0);

    for (std::size_t at = 0; at < count; ++at) {
        lines[at] = image.placeOf(at).line;
        switch (image.code[at].kind()) {
            case NodeKind::CALL: marks[at] = kMarkCall; break;
            case NodeKind::RET: marks[at] = kMarkReturn; break;
            case NodeKind::PRTS:
            case NodeKind::PRTC: marks[at] = kMarkPrint; break;
            // Noted so that snapshots copy the random generator and the calculator only for
            // programs that can change them.
            case NodeKind::RND:
            case NodeKind::RANDARRAY: usesRandom = true; break;
            case NodeKind::EVAL: usesCalculator = true; break;
            default: break;
        }
        // A line-less instruction never starts a line: it counts as the line before it.
        if (lines[at] == 0 && at > 0) lines[at] = lines[at - 1];
    }
    // For each call, the line on which the called function binds its parameters, or 0 if it has
    // none.
    callFirstLines.assign(count + 1, 0);
    for (std::size_t at = 0; at < count; ++at) {
        if (marks[at] != kMarkCall) continue;
        // Parameters are bound on the function's first line: stepping starts below it.
        const FunctionLayout* layout = image.function(static_cast<std::uint16_t>(image.code[at].a));
        const auto entry = static_cast<std::size_t>(image.code[at].a) + 1;
        if (layout != nullptr && layout->parameterCount > 0 && entry < count)
            callFirstLines[at] = lines[entry];
    }
    // How many instructions can run from here before the next checkpoint is due. A block ends with
    // a jump, call, return, loop instruction or halt, and before a line change or a print. If 10,
    // 11 and 12 share a line and 12 is a jump, the counts are 3, 2 and 1.
    blocks.assign(count + 1, 1);
    // Backwards, because each count builds on the one of the next instruction. The decrement sits
    // in the condition since the index is unsigned and must still reach 0.
    for (std::size_t at = count; at-- > 0;) {
        switch (image.code[at].kind()) {
            case NodeKind::JZ:
            case NodeKind::JMP:
            case NodeKind::CALL:
            case NodeKind::RET:
            case NodeKind::FOREACH:
            case NodeKind::LOOPOBJ:
            case NodeKind::HALT: continue;
            default: break;
        }
        if (at + 1 < count && lines[at + 1] == lines[at] && (marks[at + 1] & kMarkPrint) == 0)
            blocks[at] = blocks[at + 1] + 1;
    }
    // Sums up a block for each possible starting point. A print can only be its first instruction
    // and a call or return only its last, so those two marks are enough: a block of three that
    // starts with a print and ends with a call gets both marks at its start, and the call mark
    // alone at its second instruction.
    work.assign(count + 1, 0);
    for (std::size_t at = 0; at < count; ++at) {
        const std::uint8_t last = marks[at + blocks[at] - 1];
        work[at] = static_cast<std::uint8_t>((marks[at] & kMarkPrint) |
                                             (last & (kMarkCall | kMarkReturn)));
    }
    mode = owner.startAction_;
    // Kept because a replay sets the machine's destination to null, so as not to write the same
    // output twice.
    destination = machine.destination;
    // Programs that read the clock or the calendar read them through the log, so that a
    // replay reads what the first run read.
    realClock = machine.environment.clock;
    realLocalTime = machine.environment.localTime;
    // Both wrappers capture this engine, so end() has to put the real functions back before the
    // engine is destroyed.
    machine.environment.clock = [this] {
        return input(realClock ? realClock : [] {
            const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
            return static_cast<std::int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        });
    };
    machine.environment.localTime = [this] {
        return input(realLocalTime ? realLocalTime : [] { return calendar::localNow(); });
    };
    budget = owner.historyBudget_;
    history = owner.historyOn_;
    // 0 makes the first checkpoint take a snapshot, the point the history starts from; UINT64_MAX
    // means that none is ever due.
    nextSnapshot = history ? 0 : UINT64_MAX;
    // An interrupt asked for before the run began doesn't count.
    owner.interrupted_.store(false, std::memory_order_relaxed);
    rebuildLines();
    updateSlow();
}

// Also puts the output back when the session ends in the middle of a replay, where the machine's
// destination is null.
void DebugEngine::end() {
    machine.destination = destination;
    machine.environment.clock = realClock;
    machine.environment.localTime = realLocalTime;
    snapshots.clear();
    inputs.clear();
    bytes = 0;
}

// Gives a replay the values the first run read. inputIndex counts reads since the start and
// inputBase is the number of the oldest one still logged: with inputBase 5 and three values
// logged, read 6 returns the second of them, while read 8 asks the real clock and is appended.
std::int64_t DebugEngine::input(const std::function<std::int64_t()>& real) {
    if (!history) return real();
    if (inputIndex < inputBase + inputs.size()) return inputs[inputIndex++ - inputBase];
    inputs.push_back(real());
    ++inputIndex;
    bytes += sizeof(std::int64_t);
    // A run that reads the clock without end fills the budget with the log alone: a snapshot
    // at the next checkpoint lets the older ones and their reads go.
    if (bytes > budget && !replaying) nextSnapshot = 0;
    return inputs.back();
}

void DebugEngine::rebuildLines() {
    owner.linesDirty_ = false;
    std::uint32_t highest = 0;
    for (const Breakpoint& breakpoint : owner.breakpoints_)
        highest = std::max(highest, breakpoint.line);
    breakLines.assign(std::size_t{highest} + 1, 0);
    for (const Breakpoint& breakpoint : owner.breakpoints_)
        if (breakpoint.enabled) breakLines[breakpoint.line] = 1;
}

// Has to follow each change to the watches, the task or pauseNext, since both flags are derived
// from them. Watches make the run slow because their texts are compared after every instruction.
void DebugEngine::updateSlow() {
    slow = !watches.empty();
    pending = task != Task::None || pauseNext;
}

// The number of instructions the machine may run before it asks again. A seek or scan cuts the
// block short so that the run lands exactly on its target: at 100 with a block of 5 and a target
// of 103, the grant is 3. It is at least 1, so the run always gets on.
std::uint64_t DebugEngine::grant() const {
    const std::uint64_t at = machine.executed;
    std::uint64_t granted = slow ? 1 : blocks[static_cast<std::size_t>(machine.pc)];
    if (task == Task::Seek && seekTarget > at) granted = std::min(granted, seekTarget - at);
    if (task == Task::Scan && scanEnd > at) granted = std::min(granted, scanEnd - at);
    return std::max<std::uint64_t>(granted, 1);
}

// Brings the history up to date, looks at the point the run has reached, and pauses if there is a
// reason. Returns the next grant, or 0 when the run is to end. The loop goes round again whenever
// a travel has put the machine at another point, because all that was worked out before then
// belongs to the old one.
std::uint64_t DebugEngine::checkpoint() {
    for (;;) {
        const std::uint64_t at = machine.executed;
        // A call or return is applied only once the count has passed it, so one that never ran
        // leaves the call list alone.
        if (deferred && at > deferredAt) applyDeferred();
        if (at >= furthest) {
            if (replaying) {
                // The replay has caught up: from here on output is new and is written again, and
                // snapshots resume one interval after the newest. With that one at 10000 and an
                // interval of 4096, the next is due at 14096.
                replaying = false;
                machine.destination = destination;
                nextSnapshot = history
                                   ? (snapshots.empty() ? at : snapshots.back().executed + interval)
                                   : UINT64_MAX;
            }
            furthest = at;
            furthestWrites = outputWrites;
        } else if (!replaying) {
            // Behind the furthest point everything has been printed already, so output is switched
            // off.
            replaying = true;
            machine.destination = nullptr;
        }
        // Taken before observe(), so that it holds the previous lastLine and a replay from it sees
        // the same new line here as the first run did.
        if (history && !replaying && at >= nextSnapshot) takeSnapshot();
        // Needed during a seek or scan too, because it keeps lastLine and the watched texts in
        // step with the run.
        Observation seen = observe();
        if (task == Task::Scan) {
            if (at < scanEnd) {
                if (seen.newLine || seen.hit != 0)
                    events.push_back(Event{at, lines[static_cast<std::size_t>(machine.pc)],
                                           calls.size(), seen.newLine, seen.hit, seen.change});
                break;
            }
            // Reached the end of the stretch: finishScan() picks an event and sets up a seek, or
            // starts on an earlier stretch. Either way the next round works on the new task.
            finishScan();
            continue;
        }
        if (task == Task::Seek) {
            // Reasons to pause on the way are ignored; only the target counts.
            if (at < seekTarget) break;
            // Cleared before the pause, so that a travel the user asks for there isn't overwritten
            // and a forward answer runs as a normal run.
            task = Task::None;
            updateSlow();
            if (!pauseAndApply(seekReason, seekHit, seekChange)) return 0;
            if (std::exchange(moved, false)) continue;
            break;
        }
        if (!seen.reason) break;
        if (!pauseAndApply(*seen.reason, seen.hit, seen.change)) return 0;
        // Going back restored another point: look at it afresh.
        if (std::exchange(moved, false)) continue;
        break;
    }
    afterInstructionBookkeeping();
    updateSlow();
    // Where the granted block starts, for stopped() to count a block that was cut off. Inside a
    // block instructions follow one another, so with a start at 40, a count of 1000 and a stop at
    // 43, the count becomes 1003.
    blockPc = machine.pc;
    blockAt = machine.executed;
    return grant();
}

// Gathers what is notable at this point, for a normal run and for a scan alike. A watchpoint comes
// before a line's reason, but the line is still examined, so that breakpoint hits are counted and
// lastLine moves on.
DebugEngine::Observation DebugEngine::observe() {
    Observation seen;
    if (!watches.empty()) {
        bool outOfScope = false;
        if (std::optional<WatchChange> change = watchChanged(outOfScope)) {
            seen.reason = outOfScope ? PauseReason::OutOfScope : PauseReason::Watchpoint;
            // Leaving scope isn't a hit of the watchpoint, so a scan for the previous hit passes
            // it by, unless a breakpoint on the same line supplies its own number below.
            seen.hit = outOfScope ? 0 : change->number;
            seen.change = std::move(change);
        }
    }
    const std::uint32_t line = lines[static_cast<std::size_t>(machine.pc)];
    seen.newLine = line != 0 && line != lastLine;
    if (line != 0) lastLine = line;
    int hit = 0;
    if (std::optional<PauseReason> reason = lineReason(line, seen.newLine, hit)) {
        if (*reason == PauseReason::Breakpoint && task == Task::None) breakHit = hit;
        if (!seen.reason) {
            seen.reason = reason;
            seen.hit = hit;
        } else if (seen.hit == 0) {
            seen.hit = hit;
        }
    }
    // The flag is consumed only when nothing else pauses the run, and not during a travel, where
    // it stays set until the travel's end.
    if (!seen.reason && task == Task::None &&
        owner.interrupted_.exchange(false, std::memory_order_relaxed))
        seen.reason = PauseReason::Interrupted;
    return seen;
}

std::optional<PauseReason> DebugEngine::lineReason(std::uint32_t line, bool newLine, int& hit) {
    if (pauseNext) {
        // Used up even during a travel, though only a normal run pauses for it.
        pauseNext = false;
        if (task == Task::None) return PauseReason::Step;
    }
    if (!newLine) return std::nullopt;
    // A breakpoint on a function's first line holds where its parameters are bound.
    std::uint32_t entryLine = 0;
    if (!calls.empty()) entryLine = std::exchange(calls.back().firstLine, 0);
    if (breakpointAt(line) || breakpointAt(entryLine)) {
        for (Breakpoint& breakpoint : owner.breakpoints_) {
            if (!breakpoint.enabled || (breakpoint.line != line && breakpoint.line != entryLine))
                continue;
            // The first breakpoint that holds ends the search, so further ones on the line aren't
            // counted this time. A travel tests the condition but counts nothing, since it passes
            // points again that were counted before.
            if (breakpointHolds(breakpoint, task == Task::None)) {
                hit = breakpoint.number;
                return PauseReason::Breakpoint;
            }
        }
    }
    // Step modes belong to the normal run; a scan records new lines by itself.
    if (task != Task::None) return std::nullopt;
    const std::size_t depth = calls.size();
    switch (mode) {
        case DebugAction::StepInto: return PauseReason::Step;
        case DebugAction::StepOver:
            // Lines in deeper calls run through. From depth 2, a line at depth 3 is passed and the
            // next one at depth 2, or at 1 after a return, pauses.
            if (depth <= stepDepth) return PauseReason::Step;
            break;
        case DebugAction::Until:
            if (depth < stepDepth || (depth == stepDepth && line > untilLine))
                return PauseReason::Step;
            break;
        case DebugAction::RunTo:
            // The line counts only in the starting call or one of its callers, not in a deeper
            // recursion.
            if (line == runToLine && depth <= stepDepth) return PauseReason::Step;
            break;
        default: break;
    }
    return std::nullopt;
}

// Tests the condition first, so a false one is no hit. With an ignore count of 2, hits 1 and 2
// pass and hit 3 pauses. Without counting, the ignore count plays no part.
bool DebugEngine::breakpointHolds(Breakpoint& breakpoint, bool counting) {
    if (!breakpoint.condition.empty()) {
        const Evaluation result = evaluateExpression(*this, breakpoint.condition, 0);
        // A condition that cannot be evaluated pauses, so that the user sees why.
        if (result.value && !truthy(*result.value)) return false;
    }
    if (!counting) return true;
    ++breakpoint.hits;
    return breakpoint.hits > breakpoint.ignoreCount;
}

// Shows the pause to the user and turns the answer into a step mode or a travel. False means that
// the run ends. A travel that can't begin leaves the run where it is and pauses again with
// HistoryStart, until an answer moves it.
bool DebugEngine::pauseAndApply(PauseReason reason, int hit, std::optional<WatchChange> change,
                                const Text& stopReason) {
    // The checkpoint's common case does not keep the furthest point: every way back starts
    // from a pause.
    if (machine.executed >= furthest) {
        furthest = machine.executed;
        furthestWrites = outputWrites;
    }
    for (;;) {
        owner.selectedFrame_ = 0;
        pausedHit = hit;
        pausedChange = change;
        // A temporary breakpoint goes once it has paused the run, also when a watchpoint's
        // change is what the pause shows.
        const int reached = reason == PauseReason::Breakpoint ? hit : std::exchange(breakHit, 0);
        if (reached != 0) {
            const Breakpoint* breakpoint = owner.breakpoint(reached);
            if (breakpoint != nullptr && breakpoint->temporary) owner.deleteBreakpoint(reached);
        }
        breakHit = 0;
        // The watched call is gone, so the watchpoint goes too; pausedChange still holds its
        // number, expression and last text for this pause.
        if (reason == PauseReason::OutOfScope && change) owner.deleteBreakpoint(change->number);
        const DebugAction action = owner.pause(DebugView(machine, owner, reason, stopReason));
        pausedHit = 0;
        pausedChange.reset();
        // An interrupt that came while the run was already paused has nothing left to interrupt.
        owner.interrupted_.store(false, std::memory_order_relaxed);
        // Breakpoints and the history switch may have been changed during the pause, and have to
        // be in force before the run goes on.
        if (owner.linesDirty_) rebuildLines();
        if (owner.historyOn_ != history) enableHistory(owner.historyOn_);
        const std::size_t depth = calls.size();
        switch (action) {
            // Set before the machine is stopped, so that stopped() doesn't pause once more for a
            // stop the user asked for.
            case DebugAction::Stop: stopAsked = true; return machine.stop(u"stopped by the user");
            case DebugAction::Continue:
            case DebugAction::StepOver:
            case DebugAction::StepInto:
            case DebugAction::Until:
            case DebugAction::RunTo:
                mode = action;
                stepDepth = depth;
                untilLine = lines[static_cast<std::size_t>(machine.pc)];
                runToLine = owner.runToLine_;
                return true;
            case DebugAction::StepOut:
                mode = action;
                // The depth at which the selected frame is the innermost one: with 3 calls, frame
                // 0 gives 3 and frame 1 gives 2. The minimum keeps the unsigned subtraction from
                // wrapping.
                stepDepth = depth - std::min(owner.selectedFrame_, depth);
                return true;
            default:
                if (beginTravel(action)) return true;
                reason = PauseReason::HistoryStart;
                hit = 0;
                change.reset();
                break;
        }
    }
}

// Gives the user a last pause when the run stops by itself, with the counters first set to the
// exact instruction. Only going back from there returns true.
bool DebugEngine::stopped(const Text& reason) {
    if (stopAsked) return false;
    // The call or return the stop came before never ran.
    deferred = false;
    // The machine counts the instructions it was granted when it comes back for more; a stop
    // among them is counted here.
    if (machine.executed == blockAt && machine.pc >= blockPc)
        machine.executed += static_cast<std::uint64_t>(machine.pc - blockPc);
    // A print is counted at its checkpoint, before it runs: this one never wrote.
    const auto at = static_cast<std::size_t>(machine.pc);
    if (at < marks.size() && (marks[at] & kMarkPrint) && outputWrites > 0) --outputWrites;
    const std::uint64_t position = machine.executed;
    // A stop at or past the furthest point ends a replay without another checkpoint, so its work
    // of switching the output back on is done here.
    if (position >= furthest) {
        furthest = position;
        furthestWrites = outputWrites;
        machine.destination = destination;
        replaying = false;
    }
    mode = DebugAction::Continue;
    // Cleared so that after the pause it tells only whether this pause went back.
    moved = false;
    // A copy that stays the same whatever the pause does to the machine; it is put back as the
    // stop reason if the user ends the session here.
    const Text stopReason = reason;
    if (!pauseAndApply(PauseReason::Stopped, 0, std::nullopt, stopReason)) {
        // Ending the session at a stop leaves the run stopped by itself.
        stopAsked = false;
        machine.stopReason = stopReason;
        return false;
    }
    // A forward answer ends the stopped run; going back restored an earlier point.
    if (!moved) task = Task::None;
    return std::exchange(moved, false);
}

// ---- watchpoints ----

std::optional<WatchChange> DebugEngine::watchChanged(bool& outOfScope) {
    // Reports one watch per call. Later ones that changed too keep their old text and are found at
    // the next checkpoint.
    for (std::size_t index = 0; index < watches.size(); ++index) {
        WatchState& watch = watches[index];
        const Watchpoint* point = owner.watchpoint(watch.number);
        if (point == nullptr) continue;
        // A depth of 0 ties the watch to no call. One set at depth 3 is out of scope once the
        // depth is 2. This comes before the enabled test, so it holds for disabled watchpoints
        // too.
        if (watch.depth != 0 && calls.size() < watch.depth) {
            outOfScope = true;
            return WatchChange{watch.number, point->expression, watch.last, {}};
        }
        if (!point->enabled) continue;
        Text now = watchedText(watch);
        if (now == watch.last) continue;
        // Moves the old text out of the watch, which gets the new one right after, so the same
        // change isn't reported twice.
        WatchChange change{watch.number, point->expression, std::move(watch.last), now};
        watch.last = std::move(now);
        if (task == Task::None) ++owner.watchpoint(watch.number)->hits;
        return change;
    }
    return std::nullopt;
}

// Without this, after a jump to another point each difference between the two points would look
// like a change made by the program.
void DebugEngine::refreshWatches() {
    for (WatchState& watch : watches)
        watch.last = watchedText(watch);
}

// ---- history ----

void DebugEngine::enableHistory(bool on) {
    history = on;
    if (!on) {
        snapshots.clear();
        inputs.clear();
        // Keeps the rule that the first logged value has the number inputBase, now with an empty
        // log.
        inputBase = inputIndex;
        bytes = 0;
        nextSnapshot = UINT64_MAX;
        return;
    }
    // From here on: the point the run is at is the oldest it can go back to.
    nextSnapshot = machine.executed;
    // During a replay no snapshot is taken here; checkpoint() schedules it once the furthest point
    // is reached again.
    if (!replaying) takeSnapshot();
}

// Copies the used part of the machine together with the engine's own position, so that restore()
// and a replay behave as the first run did. Anything added here that affects the run needs its
// counterpart in restore().
void DebugEngine::takeSnapshot() {
    // One snapshot per point is enough, and snapshotBefore() relies on their rising order.
    if (!snapshots.empty() && snapshots.back().executed == machine.executed) {
        nextSnapshot = machine.executed + interval;
        return;
    }
    Snapshot& snapshot = snapshots.emplace_back();
    snapshot.executed = machine.executed;
    snapshot.pc = machine.pc;
    snapshot.sp = machine.sp;
    snapshot.dp = machine.dp;
    snapshot.frameIndex = machine.frameIndex;
    snapshot.lastNoop = machine.lastNoop;
    // Bounds the ranges copied below to the storage the machine really has.
    const auto top = static_cast<std::size_t>(std::clamp(
        machine.frames[static_cast<std::size_t>(machine.frameIndex)].top, 0, kStoreSize));
    std::size_t size = 0;
    snapshot.stack.assign(machine.stack, machine.stack + std::min(machine.sp + 1, kStackSlots));
    for (const Value& value : snapshot.stack)
        size += valueBytes(value);
    snapshot.records.assign(machine.records->begin(), machine.records->begin() + top);
    for (const Value& value : snapshot.records)
        size += valueBytes(value);
    snapshot.store.assign(machine.store.begin(), machine.store.begin() + top);
    snapshot.owned.assign(machine.owned.begin(), machine.owned.begin() + top);
    snapshot.frames.assign(machine.frames.begin(), machine.frames.begin() + machine.frameIndex + 1);
    snapshot.objects = machine.objects;
    snapshot.startTimes = machine.startTimes;
    snapshot.dateArguments = machine.dateArguments;
    snapshot.evalResult = machine.evalResult;
    snapshot.memoryHeld = machine.memoryHeld;
    if (machine.runRandom)
        snapshot.runRandom = std::make_unique<std::mt19937_64>(*machine.runRandom);
    if (usesRandom && machine.environment.random != nullptr)
        snapshot.random = std::make_unique<std::mt19937_64>(*machine.environment.random);
    if (usesCalculator && machine.environment.calculator != nullptr)
        snapshot.calculator = std::make_unique<Calculator>(*machine.environment.calculator);
    // The engine's view of the run belongs to the point as well: without the call list and
    // inputIndex, a replay would have wrong depths and read the wrong clock values.
    snapshot.calls = calls;
    snapshot.lastLine = lastLine;
    snapshot.deferred = deferred;
    snapshot.deferredPc = deferredPc;
    snapshot.deferredAt = deferredAt;
    snapshot.inputIndex = inputIndex;
    snapshot.outputWrites = outputWrites;
    size += top * 2 * sizeof(Value*) + snapshot.frames.size() * sizeof(Frame) +
            machine.objects.slotCount() * 256 + snapshot.startTimes.size() * 8 +
            (snapshot.random ? sizeof(std::mt19937_64) : 0) +
            (snapshot.runRandom ? sizeof(std::mt19937_64) : 0) +
            (snapshot.calculator ? CalcVariables::kCapacity * 48 : 0) +
            snapshot.calls.size() * sizeof(Call) + sizeof(Snapshot);
    // Stored with the snapshot so that dropping it takes off exactly what was added, however rough
    // the estimate is.
    snapshot.bytes = size;
    bytes += size;
    // A state of 100000 bytes is next copied after 100000 instructions, one of 1000 bytes after
    // 4096.
    interval = std::max(kMinimumInterval, static_cast<std::uint64_t>(size));
    nextSnapshot = machine.executed + interval;
    // The oldest go first, with the reads only they replayed; the newest always stays.
    while (bytes > budget && snapshots.size() > 1) {
        bytes -= snapshots.front().bytes;
        snapshots.pop_front();
        // If the oldest remaining snapshot was taken at read 12 and the log starts at 5, seven
        // values go, which frees 56 bytes.
        const std::size_t oldest = snapshots.front().inputIndex;
        while (inputBase < oldest && !inputs.empty()) {
            inputs.pop_front();
            ++inputBase;
            bytes -= sizeof(std::int64_t);
        }
    }
}

// Puts the machine and the engine at the snapshot's point. The snapshot stays in the history and
// can be used again.
void DebugEngine::restore(const Snapshot& snapshot) {
    machine.executed = snapshot.executed;
    machine.pc = snapshot.pc;
    machine.sp = snapshot.sp;
    machine.dp = snapshot.dp;
    machine.frameIndex = snapshot.frameIndex;
    machine.lastNoop = snapshot.lastNoop;
    // Copied over the existing storage, which isn't resized; entries beyond the copied range keep
    // what they held.
    std::copy(snapshot.stack.begin(), snapshot.stack.end(), machine.stack);
    std::copy(snapshot.records.begin(), snapshot.records.end(), machine.records->begin());
    std::copy(snapshot.store.begin(), snapshot.store.end(), machine.store.begin());
    std::copy(snapshot.owned.begin(), snapshot.owned.end(), machine.owned.begin());
    std::copy(snapshot.frames.begin(), snapshot.frames.end(), machine.frames.begin());
    machine.objects = snapshot.objects;
    machine.startTimes = snapshot.startTimes;
    machine.dateArguments = snapshot.dateArguments;
    machine.evalResult = snapshot.evalResult;
    machine.memoryHeld = snapshot.memoryHeld;
    if (snapshot.runRandom)
        machine.runRandom = *snapshot.runRandom;
    else
        machine.runRandom.reset();
    // The generator and the calculator belong to the environment, so their contents are
    // overwritten and the pointers left alone.
    if (snapshot.random && machine.environment.random != nullptr)
        *machine.environment.random = *snapshot.random;
    if (snapshot.calculator && machine.environment.calculator != nullptr)
        *machine.environment.calculator = *snapshot.calculator;
    calls = snapshot.calls;
    lastLine = snapshot.lastLine;
    deferred = snapshot.deferred;
    deferredPc = snapshot.deferredPc;
    deferredAt = snapshot.deferredAt;
    inputIndex = snapshot.inputIndex;
    outputWrites = snapshot.outputWrites;
    // A pause that was due next belonged to the point just left.
    pauseNext = false;
    // Tells checkpoint() and stopped() that the machine is now at another point.
    moved = true;
    // Has to come after the machine's state and the call list are back, since the texts are read
    // from them.
    refreshWatches();
    if (machine.executed < furthest) {
        replaying = true;
        machine.destination = nullptr;
        // Stretches being replayed have their snapshots already, so none is due before the
        // furthest point.
        nextSnapshot = furthest;
    }
}

// The newest snapshot at or before the position, or null if all are later. With snapshots at 0,
// 4096 and 8192, position 5000 gives 4096. Stopping at the first later one relies on their rising
// order.
const DebugEngine::Snapshot* DebugEngine::snapshotBefore(std::uint64_t position) const {
    const Snapshot* found = nullptr;
    for (const Snapshot& snapshot : snapshots) {
        if (snapshot.executed > position) break;
        found = &snapshot;
    }
    return found;
}

// Sets up the travel; checkpoint() carries it out as the machine runs, and pauses with the given
// reason on arrival. The history must hold at least one snapshot. A position before the oldest
// becomes the oldest, shown as HistoryStart.
void DebugEngine::seekTo(std::uint64_t position, PauseReason reason, int hit,
                         std::optional<WatchChange> change) {
    const Snapshot* from = snapshotBefore(position);
    if (from == nullptr) {
        from = &snapshots.front();
        position = from->executed;
        reason = PauseReason::HistoryStart;
        hit = 0;
        change.reset();
    }
    // Forward from here unless a snapshot is nearer the target.
    if (position < machine.executed || from->executed > machine.executed) restore(*from);
    task = Task::Seek;
    seekTarget = position;
    seekReason = reason;
    seekHit = hit;
    seekChange = std::move(change);
    updateSlow();
}

// Searches backwards one stretch at a time, by replaying forwards and noting events. With
// snapshots at 0, 4096 and 8192 and the run at 9000, it covers 8192 to 9000 first, then 4096 to
// 8192, then 0 to 4096. The start lies strictly before the end, so each round gets further back
// and the search comes to an end.
void DebugEngine::startScan(std::uint64_t end) {
    const Snapshot* from = nullptr;
    for (const Snapshot& snapshot : snapshots) {
        if (snapshot.executed >= end) break;
        from = &snapshot;
    }
    if (from == nullptr) {
        // Nothing was found back to the oldest snapshot, so the travel ends there.
        seekTo(snapshots.front().executed, PauseReason::HistoryStart, 0, std::nullopt);
        return;
    }
    restore(*from);
    task = Task::Scan;
    // Becomes the end of the next stretch if this one holds nothing suitable.
    scanFrom = from->executed;
    scanEnd = end;
    events.clear();
    updateSlow();
}

// Walks the events from the latest to the earliest, as the nearest one before the starting point
// is wanted.
void DebugEngine::finishScan() {
    const Event* found = nullptr;
    for (auto event = events.rbegin(); event != events.rend() && found == nullptr; ++event) {
        switch (goal) {
            case DebugAction::ReverseStep:
                if (event->newLine) found = &*event;
                break;
            case DebugAction::ReverseNext:
                // Lines in calls made from the starting depth are passed over, the backward
                // counterpart of StepOver.
                if (event->newLine && event->depth <= travelDepth) found = &*event;
                break;
            default:
                if (event->hit != 0) found = &*event;
                break;
        }
    }
    if (found != nullptr) {
        // A copy, because clearing the events would leave the pointer dangling.
        const Event chosen = *found;
        events.clear();
        const PauseReason reason = chosen.hit == 0 || goal != DebugAction::ReverseContinue
                                       ? PauseReason::Step
                                   : chosen.change ? PauseReason::Watchpoint
                                                   : PauseReason::Breakpoint;
        const int hit = goal == DebugAction::ReverseContinue ? chosen.hit : 0;
        seekTo(chosen.at, reason, hit,
               goal == DebugAction::ReverseContinue ? chosen.change : std::nullopt);
        return;
    }
    events.clear();
    startScan(scanFrom);
}

// Returns false when there is nowhere to go, which pauseAndApply() shows as HistoryStart. On true
// the machine has to run on, as the travel takes place in the checkpoints that follow.
bool DebugEngine::beginTravel(DebugAction action) {
    const std::uint64_t at = machine.executed;
    // Kept for finishScan(), which runs after the replay has changed the current depth.
    goal = action;
    travelDepth = calls.size();
    switch (action) {
        case DebugAction::Seek: {
            const std::uint64_t target = owner.seekTarget_;
            if (target == at) return false;
            // Going forward needs no snapshot: the run goes on until its count reaches the target.
            if (target > at) {
                task = Task::Seek;
                seekTarget = target;
                seekReason = PauseReason::Step;
                seekHit = 0;
                seekChange.reset();
                updateSlow();
                return true;
            }
            if (snapshots.empty()) return false;
            seekTo(target, PauseReason::Step, 0, std::nullopt);
            return true;
        }
        case DebugAction::ReverseFinish: {
            const std::size_t frame = owner.selectedFrame_;
            if (frame >= calls.size() || snapshots.empty()) return false;
            // Frame 0 is the innermost call, the last in the list: with 3 calls, frame 0 takes
            // entry 2 and frame 2 takes entry 0. Frames beyond the list have no call to go back to
            // and were turned away above.
            seekTo(calls[calls.size() - 1 - frame].enteredAt, PauseReason::Step, 0, std::nullopt);
            return true;
        }
        case DebugAction::ReverseStep:
        case DebugAction::ReverseNext:
        case DebugAction::ReverseContinue:
            // At the oldest snapshot there is nothing earlier to replay.
            if (snapshots.empty() || at <= snapshots.front().executed) return false;
            startScan(at);
            return true;
        default: return false;
    }
}

// Makes the present point the furthest one, so that what follows runs as new and not as a replay
// of what was recorded.
void DebugEngine::dropFuture() {
    const std::uint64_t at = machine.executed;
    // A snapshot at exactly this point goes too; the next checkpoint takes a fresh one of the
    // state as it is now.
    while (!snapshots.empty() && snapshots.back().executed >= at) {
        bytes -= snapshots.back().bytes;
        snapshots.pop_back();
    }
    // Reads up to this point stay for replays from older snapshots. With inputBase 5, inputIndex 8
    // and six values logged, three stay and three go, which frees 24 bytes. The comparison keeps
    // the unsigned difference from wrapping.
    const std::size_t kept = inputIndex > inputBase ? inputIndex - inputBase : 0;
    if (kept < inputs.size()) {
        bytes -= (inputs.size() - kept) * sizeof(std::int64_t);
        inputs.resize(kept);
    }
    furthest = at;
    furthestWrites = outputWrites;
    replaying = false;
    machine.destination = destination;
    nextSnapshot = history ? at : UINT64_MAX;
}

}  // namespace qz
