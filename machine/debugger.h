// The debugger's engine, shared by `qz debug`, the window and the editors' debug adapter:
// numbered breakpoints (lines, functions, conditions, hit counts, temporary ones),
// watchpoints, stepping by line in both directions, and read-only views of the globals, the
// calls and each call's locals while the run is paused, with an evaluator of QZLang
// expressions over any of its frames.
//
// A front end derives from Debugger, sets breakpoints and answers pause() with what to do next;
// it hands the debugger to a run through RunEnvironment::debugger. Without a debugger the
// machine runs exactly as before: the hooks sit in the checkpoint, which the dispatch loop
// reaches only when its countdown runs out.
//
// Running backwards: with history on, the engine keeps snapshots of the run at intervals and a
// log of what the run read from outside (clock and calendar); going back restores the nearest
// snapshot before the point and runs forward again to it, silently: the output that the
// restored point has not yet reached counts as not printed (DebugView::outputWrites), and
// nothing is printed twice.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "bytecode/code_image.h"
#include "language/text.h"

namespace qz {

struct Machine;
struct DebugEngine;

// What the run does when pause() returns.
enum class DebugAction {
    Continue,         // on to the next breakpoint
    StepOver,         // the next line in the same call or a caller
    StepInto,         // the next line anywhere
    StepOut,          // back in the caller of the selected frame
    Stop,             // ends the run: "stopped by the user"
    Until,            // the next line after this one in the same call, or back in the caller
    RunTo,            // to the line given by runTo(), or back in the caller
    ReverseStep,      // back to the start of the line run before this point
    ReverseNext,      // the same, passing over calls
    ReverseFinish,    // back to the call of the selected frame
    ReverseContinue,  // back to the last breakpoint or watchpoint hit before this point
    Seek,             // to the instruction count given by seek(), either way
};

// Why the run is paused.
enum class PauseReason {
    Breakpoint,
    Step,
    Stopped,  // a run-time stop: the run ends once pause() returns a forward action
    Watchpoint,
    Interrupted,   // interrupt() was called while it ran
    HistoryStart,  // going back reached the oldest point the history keeps
    OutOfScope,    // a local's watchpoint ended with its call
};

// One variable, element, item or row as the machine holds it, copied out for display.
struct DebugValue {
    Text name;  // the declared name, "[k]" for an element or an item, "row k" for a row
    Text type;  // "integer", "float", "string", "pointer", "list", "record table", ...
    std::int64_t integer = 0;
    double real = 0.0;
    Text text;
    std::uint16_t flags = 0;  // the value's bits (kFlagInteger ... kFlagPointer)
    std::int32_t arraySize = 0;
    bool parameter = false;
    bool byReference = false;          // a parameter bound to the caller's variable (@@)
    bool hasRepresentations = true;    // false for object entries that hold one typed item
    std::vector<DebugValue> children;  // array elements, object items or rows

    // The value in one short text: the representation the type bits choose, "[n]" arrays,
    // "list (n items)" objects. The window and `qz debug` show values this way.
    Text summary() const;
};

// One call on the stack; frame 0 is the innermost call, the last one the global code.
struct DebugFrame {
    Text function;  // the function's name, or "global code"
    std::uint32_t line = 0;
};

struct Breakpoint {
    int number = 0;
    std::uint32_t line = 0;         // the line with code it holds at
    Text function;                  // the function's name when it was set by one
    Text condition;                 // a QZLang expression; empty: always
    std::uint64_t ignoreCount = 0;  // hits passed over before it pauses
    std::uint64_t hits = 0;         // the times it was reached with its condition true
    bool temporary = false;         // deleted when it first pauses
    bool enabled = true;
};

// A variable or an element watched for changes; a local's lasts as long as its call.
struct Watchpoint {
    int number = 0;
    Text expression;  // NAME or NAME(INDEX) as the user wrote it
    Text function;    // the function whose local it is; empty for a global
    std::uint64_t hits = 0;
    bool enabled = true;
};

// What a watchpoint saw change.
struct WatchChange {
    int number = 0;
    Text expression;
    Text before;  // summaries
    Text after;
};

// What an expression gave over a paused run, or why it gave nothing.
struct Evaluation {
    std::optional<DebugValue> value;
    Text error;
};

// How far back the run can go.
struct HistoryReach {
    bool on = false;
    std::uint64_t oldest = 0;  // the earliest instruction count a run can go back to
    std::uint32_t oldestLine = 0;
    std::uint64_t furthest = 0;  // the furthest instruction count the run has reached
    std::size_t snapshots = 0;
    std::size_t bytes = 0;  // what the snapshots and the input log hold, estimated
    std::size_t budget = 0;
};

inline constexpr std::size_t kDefaultHistoryBytes = 256u * 1024u * 1024u;

class Debugger;

// The paused run, valid only during pause().
class DebugView {
  public:
    DebugView(Machine& machine, const Debugger& debugger, PauseReason reason, Text stopReason = {});

    PauseReason reason() const { return reason_; }
    // The run-time stop's reason when reason() is Stopped.
    const Text& stopReason() const { return stopReason_; }
    std::uint32_t line() const;
    std::vector<DebugFrame> frames() const;
    std::vector<DebugValue> globals() const;
    // The parameters and locals of frame (0 the innermost; the global code has none).
    std::vector<DebugValue> locals(std::size_t frame) const;
    // A local of frame by its declared name, else a global; names match without regard to
    // case when no name matches exactly.
    std::optional<DebugValue> find(TextView name, std::size_t frame) const;

    // The breakpoint that paused the run (0 for none), and what a watchpoint saw change.
    int breakpointNumber() const;
    std::optional<WatchChange> watchChange() const;
    // Instructions run so far: the point the run is at.
    std::uint64_t position() const;
    // Whether the run is at a point before the furthest it reached (after going back).
    bool inPast() const;
    // The program's writes to its output (each print or character) done at this point, and at
    // the furthest point reached: the ones between are "not yet printed".
    std::uint64_t outputWrites() const;
    std::uint64_t furthestOutputWrites() const;

    // A QZLang expression over frame, compiled against its variables and run on a copy of
    // them: the run's state never changes. Printing, assigning, calling and stopping are
    // refused.
    Evaluation evaluate(TextView expression, std::size_t frame) const;
    // `target = expression` as the language assigns it, target a variable or an element
    // visible from frame; an empty text when done, else why not. The one change a paused
    // view makes to the run; going back to before it replays the run as it was.
    Text assign(TextView target, TextView expression, std::size_t frame) const;

  private:
    Machine& machine_;
    const Debugger& debugger_;
    PauseReason reason_;
    Text stopReason_;
};

class Debugger {
  public:
    Debugger();
    virtual ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // ---- breakpoints ----
    // A breakpoint at line (a line with code: firstCodeLine), the number it got.
    int addBreakpoint(std::uint32_t line, Text condition = {}, bool temporary = false);
    // A breakpoint at the first line of a function's code; 0 when the image has no such
    // function.
    int addFunctionBreakpoint(const CodeImage& image, TextView name, Text condition = {},
                              bool temporary = false);
    Breakpoint* breakpoint(int number);
    bool deleteBreakpoint(int number);  // a watchpoint's number deletes it too
    const std::vector<Breakpoint>& breakpointList() const { return breakpoints_; }
    // After a change made through breakpoint(): the engine rereads the list.
    void breakpointsChanged() { linesDirty_ = true; }

    // By line only, for front ends that mark lines: one breakpoint per line.
    void setBreakpoint(std::uint32_t line);
    void clearBreakpoint(std::uint32_t line);
    void clearBreakpoints();
    bool hasBreakpoint(std::uint32_t line) const;
    std::set<std::uint32_t> breakpoints() const;  // the lines with an enabled breakpoint

    // ---- watchpoints (made during a pause: the name is resolved in the paused run) ----
    // The number the watchpoint got, or 0 with error set.
    int addWatchpoint(const DebugView& view, TextView expression, std::size_t frame, Text& error);
    Watchpoint* watchpoint(int number);
    const std::vector<Watchpoint>& watchpointList() const { return watchpoints_; }

    // ---- how the run goes on ----
    // How a run starts: Continue runs to the first breakpoint, StepInto pauses at the first
    // line.
    void setStartAction(DebugAction action) { startAction_ = action; }
    // The frame StepOut and ReverseFinish leave; set to 0 at every pause.
    void selectFrame(std::size_t frame) { selectedFrame_ = frame; }
    std::size_t selectedFrame() const { return selectedFrame_; }
    // The line a RunTo answer runs to.
    void runTo(std::uint32_t line) { runToLine_ = line; }
    // The instruction count a Seek answer goes to.
    void seek(std::uint64_t position) { seekTarget_ = position; }
    // Pauses the running program before its next instruction (reason Interrupted). Safe from
    // another thread and from a signal handler.
    void interrupt() { interrupted_.store(true, std::memory_order_relaxed); }

    // ---- running backwards ----
    // Whether runs keep the history that going back needs, and how much memory it may hold
    // (the oldest snapshots go first). Takes effect at the next run.
    void setHistory(bool on, std::size_t budgetBytes = kDefaultHistoryBytes);
    HistoryReach history() const;

    // Called on the run's thread while it is paused; the view is valid until this returns.
    // After a Stopped pause the run ends unless the answer goes back.
    virtual DebugAction pause(const DebugView& view) = 0;

  private:
    friend struct DebugEngine;
    friend class DebugView;
    friend void startDebugging(Machine& machine, Debugger& debugger);
    friend std::uint64_t debugCheckpoint(Machine& machine, Debugger& debugger);
    friend bool debugStopped(Machine& machine, Debugger& debugger, const Text& reason);
    friend void endDebugging(Machine& machine, Debugger& debugger);

    std::vector<Breakpoint> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
    int nextNumber_ = 1;
    bool linesDirty_ = true;
    DebugAction startAction_ = DebugAction::Continue;
    std::size_t selectedFrame_ = 0;
    std::uint32_t runToLine_ = 0;
    std::uint64_t seekTarget_ = 0;
    bool historyOn_ = false;
    std::size_t historyBudget_ = kDefaultHistoryBytes;
    std::atomic<bool> interrupted_{false};
    std::unique_ptr<DebugEngine> engine_;  // the run being debugged
};

// The first line at or after line that has an instruction to pause at, or 0 when none has:
// where a breakpoint asked for on a blank or comment line holds.
std::uint32_t firstCodeLine(const CodeImage& image, std::uint32_t line);
// The line a breakpoint on a function holds at, or 0 when the image has no such function.
std::uint32_t functionLine(const CodeImage& image, TextView name);

// ---- the machine's hooks (machine.cpp); no front end calls these ----

// Resets the debugger's view of the run; called once the store is set up.
void startDebugging(Machine& machine, Debugger& debugger);
// Called before an instruction while a debugger is attached: how many instructions may run
// before the next call (those up to the end of the line or the next jump, call, return or
// print), or 0 when the run must stop.
std::uint64_t debugCheckpoint(Machine& machine, Debugger& debugger);
// A run-time stop: pauses once with the views of the stopped run. True when the answer went
// back: the state is restored and the dispatch loop runs again.
bool debugStopped(Machine& machine, Debugger& debugger, const Text& reason);
// The run is over; the history goes with it.
void endDebugging(Machine& machine, Debugger& debugger);

}  // namespace qz
