// The debugger's side of a run: breakpoints by source line, stepping by line, and read-only
// views of the globals, the calls and each call's locals while the run is paused.
//
// A front end derives from Debugger, sets breakpoints and answers pause() with what to do next;
// it hands the debugger to a run through RunEnvironment::debugger. Without a debugger the
// machine runs exactly as before: the hooks sit in the checkpoint, which the dispatch loop
// reaches only when its countdown runs out.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "bytecode/code_image.h"
#include "language/text.h"

namespace qz {

struct Machine;

// What the run does when pause() returns.
enum class DebugAction {
    Continue,  // on to the next breakpoint
    StepOver,  // the next line in the same call or a caller
    StepInto,  // the next line anywhere
    StepOut,   // back in the caller
    Stop,      // ends the run: "stopped by the user"
};

// Why the run is paused.
enum class PauseReason {
    Breakpoint,
    Step,
    Stopped,  // a run-time stop: the run ends once pause() returns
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

// The paused run, valid only during pause().
class Debugger;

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

  private:
    Machine& machine_;
    const Debugger& debugger_;
    PauseReason reason_;
    Text stopReason_;
};

class Debugger {
  public:
    virtual ~Debugger() = default;

    void setBreakpoint(std::uint32_t line) { breakpoints_.insert(line); }
    void clearBreakpoint(std::uint32_t line) { breakpoints_.erase(line); }
    void clearBreakpoints() { breakpoints_.clear(); }
    bool hasBreakpoint(std::uint32_t line) const { return breakpoints_.count(line) != 0; }
    const std::set<std::uint32_t>& breakpoints() const { return breakpoints_; }
    // How a run starts: Continue runs to the first breakpoint, StepInto pauses at the first
    // line.
    void setStartAction(DebugAction action) { startAction_ = action; }

    // Called on the run's thread while it is paused; the view is valid until this returns.
    // After a Stopped pause the run ends whatever the answer.
    virtual DebugAction pause(const DebugView& view) = 0;

  private:
    friend void startDebugging(Debugger& debugger);
    friend bool debugCheckpoint(Machine& machine, Debugger& debugger);
    friend void debugStopped(Machine& machine, Debugger& debugger, const Text& reason);
    friend class DebugView;

    // A call the run has entered: its function's entry index and the state to go back to.
    struct Call {
        std::uint16_t function = 0;
        int machineFrame = 0;  // the machine's frame index of the call
        int callPc = 0;
        std::uint32_t callerLine = 0;
        std::uint32_t firstLine = 0;  // the function's first line until a line after it is run
    };

    // Whether the run pauses before an instruction of line; line becomes the last one run.
    std::optional<PauseReason> reasonToPause(std::uint32_t line);
    // A CALL is about to run: the callee's lines are new from its first one.
    void enterCall(Call call);
    // A RET is about to run: back on the caller's line, a step out pauses at once.
    void leaveCall();

    std::set<std::uint32_t> breakpoints_;
    DebugAction startAction_ = DebugAction::Continue;
    // The run being debugged, reset at its start.
    std::vector<Call> calls_;
    std::uint32_t lastLine_ = 0;  // the line last run in the innermost call
    DebugAction mode_ = DebugAction::Continue;
    std::size_t stepDepth_ = 0;
    bool pauseNext_ = false;  // a step out returned: pause before the caller's next instruction
    bool stopAsked_ = false;
};

// The first line at or after line that has an instruction to pause at, or 0 when none has:
// where a breakpoint asked for on a blank or comment line holds.
std::uint32_t firstCodeLine(const CodeImage& image, std::uint32_t line);

// ---- the machine's hooks (machine.cpp); no front end calls these ----

// Resets the debugger's view of the run; called once the store is set up.
void startDebugging(Debugger& debugger);
// Called before every instruction while a debugger is attached; false when the run must stop.
bool debugCheckpoint(Machine& machine, Debugger& debugger);
// A run-time stop: pauses once with the views of the stopped run.
void debugStopped(Machine& machine, Debugger& debugger, const Text& reason);

}  // namespace qz
