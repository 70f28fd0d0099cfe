// The state of one run and the helpers every opcode module shares.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "bytecode/code_image.h"
#include "language/memory.h"
#include "machine/machine.h"
#include "machine/object_table.h"
#include "machine/value.h"

namespace qz {

// Slot 0 never holds a value, so 384 pushes fill slots 1..384; one spare slot sits above.
inline constexpr int kStackSlots = 386;
inline constexpr int kMaxStackPointer = 384;
// Store addresses 0..4097: globals and constants at the bottom, call frames stacked above.
inline constexpr int kStoreSize = 4098;
// Frame 0 is the global code; calls may nest 513 deep.
inline constexpr int kFrameCount = 514;
// The window and the budgets get control at least this often.
inline constexpr std::uint64_t kPollInterval = 65536;
// ... and, by the clock, about this often: one instruction on texts of millions of code units
// can take tens of milliseconds, and Stop must not wait for 65,536 of them.
inline constexpr std::chrono::milliseconds kPollPeriod{50};
// With a debugger attached, the clock is read once per this many instructions (a power of 2).
inline constexpr std::uint64_t kDebugPollEvery = 1024;
// What a fused fetch-and-operate step runs after its operator: nothing, a JZ, a STORE, or an
// ADD, SUB, MUL or DIV. Operator stays last: dispatch counts the tails by it.
enum class FusedTail { None, Jump, Store, Operator };
// The most instructions one fused step of the dispatch loop runs.
inline constexpr std::uint64_t kFusedMost = 6;
// Array sizes are kept in the 16-bit signed size field.
inline constexpr std::int64_t kMaxArraySize = 32767;

// The locals of one function: prototype records indexed by local number.
struct LocalTemplate {
    std::vector<Value> prototypes;
    int localCount = 0;  // prototypes.size(), read on every call
    int count() const { return localCount; }
};

struct DebugEngine;

struct Frame {
    std::int32_t savedSp = 0;
    std::int32_t returnPc = 0;  // index of the CALL instruction
    std::int32_t savedFp = 0;
    std::int32_t top = 0;  // first store address above this frame's locals
    std::int32_t base = 0;
    std::int32_t localCount = 0;
    std::uint16_t paramCount = 0;    // also the first local the frame allocates itself
    std::uint16_t pendingBinds = 0;  // parameters STORE still has to bind by reference
    const LocalTemplate* localTemplate = nullptr;
};

// What EVAL learns about a variable from its table key.
struct NameMapEntry {
    std::uint16_t flags = 0;  // Global for globals, plus the String, Float or Integer bit
    std::uint16_t address = 0;
};

struct Machine;
// Runs one instruction of a fixed opcode through its plain handler.
using Handler = bool (*)(Machine&, const Instruction&);

struct Machine {
    Machine(const CodeImage& image, OutputTarget* destination, RunEnvironment& environment);

    // The whole run: start-up, the dispatch loop, then the report or the stop line.
    RunResult run();
    void runProgram(bool& started);
    // Drops every value and object the program made, when memory ran out mid-instruction.
    void releaseEverything();
    // Allocation, code copy and store initialisation; false when the run must stop.
    bool start();
    bool initialiseStore();
    bool placeSlot(const SlotLayout& slot, int& highestGlobal);
    LocalTemplate& templateOf(std::uint16_t function);
    // Executes until HALT (true) or a stop (false), through the threaded loop or, when the run
    // asks for it or is debugged, the plain one.
    bool dispatch();
    bool dispatchPlain();     // core.cpp: the switch, one plain handler per instruction
    bool dispatchThreaded();  // threaded.cpp: inline forms and fused steps
    // The end-of-run report, then the release of the globals' objects.
    void finish();
    void releaseGlobals();

    // ---- helpers for the opcode modules ----

    // Records the reason the run stops; returns false so handlers can `return stop(...)`.
    bool stop(Text reason);
    // The calls on the stack, innermost first, with the line each stands on.
    std::vector<CallFrame> callChain() const;
    bool stopped() const { return hasStopped; }

    // A store address as operand a or b names it: absolute with 0x80 / 0x100, else dp-relative.
    [[gnu::always_inline]] int addressA(const Instruction& instruction) const {
        const int slot = static_cast<std::uint16_t>(instruction.a);
        return (instruction.flags & kFlagGlobalA) ? slot : dp + slot;
    }
    [[gnu::always_inline]] int addressB(const Instruction& instruction) const {
        return (instruction.flags & kFlagGlobalB) ? instruction.b : dp + instruction.b;
    }
    // The record at an address named by an operand; stops the run when there is none.
    Value* operandRecord(int address) {
        Value* record = address < kStoreSize ? store[address] : nullptr;
        return record != nullptr ? record : missingRecord(address);
    }
    Value* missingRecord(int address);
    Value* varA(const Instruction& instruction) { return operandRecord(addressA(instruction)); }
    Value* varB(const Instruction& instruction) { return operandRecord(addressB(instruction)); }
    // The record at an address taken from a value (a pointer, a source); stops when none.
    Value* pointedRecord(std::int64_t address);
    // The record at an address, or nullptr; never stops.
    [[gnu::always_inline]] Value* peekRecord(std::int64_t address) const {
        return address >= 0 && address < kStoreSize ? store[address] : nullptr;
    }

    Value& top() { return stack[sp]; }
    Value& below() { return stack[sp - 1]; }
    // Moves sp up one slot; every push is checked against the stack's limit.
    bool push() {
        if (sp >= kMaxStackPointer) return stop(u"stack overflow");
        ++sp;
        return true;
    }
    // Code that pops more than it pushed would walk off the stack's bottom.
    bool needs(int count) { return sp >= count || stop(u"stack underflow"); }
    void drop(int count = 1) { sp -= count; }
    // An element index of an array of length elements, or a stop.
    bool checkIndex(std::int64_t index, std::size_t length);
    // A new array size from dim or redim, or a stop.
    bool checkArraySize(std::int64_t size);
    // The program is about to take bytes more of memory; stops with "out of memory" when that
    // would pass the budget. Charges only add up: when their sum passes the budget, a count of
    // what the run really holds replaces it, so released memory is found there.
    bool charge(std::size_t bytes) {
        memoryHeld += bytes;
        return memoryHeld <= memoryBudget || recount(bytes);
    }
    // The same for a new text of length code units.
    bool chargeText(std::size_t length) { return charge(SharedText::bytesFor(length)); }
    bool recount(std::size_t pending);
    // The heap the run holds for the program now: records, stack, prototypes and objects.
    std::size_t countHeld() const;
    // Writes element 0 of value into element `element` of target's typed array, the array
    // chosen by typeBits in the order Integer, String, Float; stops on a bad index.
    bool writeElement(Value& target, std::int64_t element, std::uint16_t typeBits,
                      const Value& value);
    // Makes a jump's target the next instruction, refusing anything outside the code. The spare
    // entry at endOfCode is a valid landing place; running it stops the run.
    bool jumpTo(std::int64_t target) {
        if (target < 0 || target > endOfCode) return stop(u"invalid jump");
        next = static_cast<int>(target);
        return true;
    }

    // ---- instruction handlers ----
    // Every handler has one shape: it runs one instruction and returns whether the run goes
    // on. A jump sets `next`; a stop records its reason first (stop()). The members below are
    // the machine's own; objects.h, strings.h and library.h hold the rest, taking the machine.

    // Runs one instruction through its plain handler (core.cpp: the switch, one line per
    // opcode).
    bool execute(const Instruction& instruction);
    // The same with the opcode given: a constant opcode leaves the one case.
    bool executeAs(Opcode opcode, const Instruction& instruction);
    // threaded.cpp: the common forms of the busiest instructions, run inline by the threaded
    // loop; each hands anything else to its plain handler below.
    bool fetchFast(const Instruction& instruction);
    bool storeFast(const Instruction& instruction);
    template <NodeKind Op>
    bool binaryFast(const Instruction& instruction);
    template <NodeKind Op, int Fetches, FusedTail Tail>
    int fetchOperateFast(const Instruction* at, std::uint64_t& more);
    // FETCH of a scalar or of an element indexed by a variable, and STORE into one: the fast
    // forms only, false with nothing changed for any other.
    // fetchAbove tells where the new top's value can be read without waiting for its copy;
    // storeTop reads the top there when given it.
    bool fetchAbove(const Instruction& instruction, const Value** fetched = nullptr);
    bool storeTop(const Instruction& instruction, const Value* topValue = nullptr);
    const Value* scalarRecord(const Instruction& instruction, int& address) const;
    const Value* scalarRecordAt(int at, const Instruction& instruction, int& address) const;
    bool storeScalarTop(const Instruction& instruction);
    bool jumpIfZeroFast(const Instruction& instruction);
    bool incrementFast(const Instruction& instruction);
    bool moveFast(const Instruction& instruction);
    bool pushFrameFast(const Instruction& instruction);
    void enterFrame(const Instruction& instruction, const LocalTemplate* locals);
    const LocalTemplate* templateFor(std::uint16_t function) const {
        return function < templateCount ? templateByFunction[function] : nullptr;
    }
    bool callFast(const Instruction& instruction);
    bool returnFromCallFast(const Instruction& instruction);
    // Fused steps around calls: PUSHSP, one or two FETCHes, CALL (and the callee's STOREs of
    // them); FETCH, RET; ADD, SUB, MUL or DIV, RET.
    int callWithArgumentFast(const Instruction* at, std::uint64_t& more);
    int callWithTwoArgumentsFast(const Instruction* at, std::uint64_t& more);
    int fetchReturnFast(const Instruction* at, std::uint64_t& more);
    int operateReturnFast(const Instruction& instruction, std::uint64_t& more);
    // FETCH and STORE; two FETCHes; FETCH and a JZ into the code.
    int fetchStoreFast(const Instruction* at, std::uint64_t& more);
    int fetchPairFast(const Instruction* at, std::uint64_t& more);
    int fetchJumpFast(const Instruction* at, std::uint64_t& more);
    // FETCHes with an element among them, an operator and maybe a STORE.
    const Value* fetchOperand(const Instruction& instruction, Value& slot);
    template <int Fetches, bool Store>
    int elementOperateFast(const Instruction* at, std::uint64_t& more);
    // ADD and STORE; the in-place append it runs for a text added to its own variable.
    int addStoreFast(const Instruction* at, std::uint64_t& more);
    bool appendInPlace(const Instruction& store, Value& left, const Value& right);
    // FETCH v, FETCH or PUSH and ADD pairs, STORE v: the pieces appended to v in place.
    int appendChainFast(const Instruction* at, std::uint64_t more);
    int leaveFrame();
    void releaseFrame();
    int popFrame();

    // control flow and calls (core.cpp)
    bool noop(const Instruction& instruction);
    bool jump(const Instruction& instruction);
    bool jumpIfZero(const Instruction& instruction);
    bool halt(const Instruction& instruction);
    bool pushFrame(const Instruction& instruction);
    bool call(const Instruction& instruction);
    bool returnFromCall(const Instruction& instruction);
    bool functionAddress(const Instruction& instruction);
    // variables and printing (core.cpp)
    bool fetch(const Instruction& instruction);
    bool storeValue(const Instruction& instruction);
    bool increment(const Instruction& instruction);
    bool accumulate(const Instruction& instruction);
    bool printTop(const Instruction& instruction);
    bool printCharacter(const Instruction& instruction);
    // operators (core.cpp; operators.cpp works on the values)
    bool binaryOperator(const Instruction& instruction);
    bool unaryOperator(const Instruction& instruction);
    // run-time data (data.cpp)
    bool move(const Instruction& instruction);
    bool addressOf(const Instruction& instruction);
    bool poke(const Instruction& instruction);
    bool redim(const Instruction& instruction);
    bool sizeOf(const Instruction& instruction);
    bool typeOf(const Instruction& instruction);

    // What EVAL needs: a variable's flags and address by its table key.
    bool findName(TextView key, NameMapEntry& entry) const;

    // ---- state ----
    const CodeImage& image;
    OutputTarget* destination;
    RunEnvironment& environment;

    // The image's instructions plus one zeroed spare entry.
    LargeArray<Instruction> code;
    // The label each instruction starts at, made by dispatch (labels are its own).
    LargeArray<void*> threadedLabels;
    // For each instruction whose operand a is a global's absolute slot, that global's record,
    // else nullptr: globals keep their records from start-up to the end of the run.
    LargeArray<Value*> globalRecords;
    int endOfCode = 0;  // index of the spare entry; reaching it runs off the code
    int pc = 0;
    int next = 0;  // the instruction after the current one: pc + 1 unless it jumps
    int sp = 0;
    int dp = 0;
    int frameIndex = 0;
    int lastNoop = 0;
    int globalCount = 1;
    std::int64_t startTime = 0;

    // Holders of the texts start-up gave records and prototypes; those records hold pinned
    // copies (SharedText::pinned), so fetching a constant costs no count. Declared before every
    // value that may copy them, so that it is destroyed after all of them.
    std::vector<SharedText> pinnedTexts;
    std::unique_ptr<std::array<Value, kStackSlots>> stackSlots;
    Value* stack = nullptr;
    std::array<Value*, kStoreSize> store{};
    // The records start-up gave the globals; the run's end releases exactly these. A frame's
    // own records are those of its locals from paramCount on, whatever a by-reference binding
    // made the store refer to meanwhile.
    std::array<Value*, kStoreSize> owned{};
    std::array<Frame, kFrameCount> frames{};
    std::deque<LocalTemplate> templates;
    std::vector<LocalTemplate*> templateByFunction;  // indexed by entryIndex
    std::size_t templateCount = 0;                   // templateByFunction.size()
    // The record each store address gets when start-up or PUSHSP gives it one: a call enters
    // by copying its locals' prototypes into place, with no allocation.
    std::unique_ptr<std::array<Value, kStoreSize>> records;
    ObjectTable objects;

    // The budget (SIZE_MAX for none) and the held memory charge() keeps.
    std::size_t memoryBudget = SIZE_MAX;
    std::size_t memoryHeld = 0;

    // State of the date, timer and EVAL built-ins.
    std::vector<std::int64_t> startTimes;
    std::array<std::int64_t, 7> dateArguments{};
    double evalResult = 0.0;
    // RND's generator when the environment brings none (hand-built runs); made on first use.
    std::optional<std::mt19937_64> runRandom;

    // Checkpoints: trace, step limit and poll are handled every `granted` instructions.
    std::uint64_t countdown = 0;
    std::uint64_t granted = 0;
    std::uint64_t executed = 0;
    std::uint64_t sincePoll = 0;
    std::uint64_t debugSincePoll = 0;
    // Instructions between checkpoints: starts at 1, doubles while batches are quick and
    // shrinks when one took longer than kPollPeriod, so slow instructions meet the clock soon.
    std::uint64_t batchLimit = 1;
    std::chrono::steady_clock::time_point lastCheckpoint;
    std::chrono::steady_clock::time_point lastPoll;
    bool checkpoint();
    bool debugStep();
    // The attached debugger's engine for this run (machine/debug_engine.h), or nullptr.
    DebugEngine* debugEngine = nullptr;
    void adjustBatch(std::chrono::steady_clock::time_point moment);
    void writeTraceLine();

    std::int64_t now() const;

    bool halted = false;  // HALT ended the run
    bool hasStopped = false;
    Text stopReason;
};

// One plain handler per op byte (core.cpp): the threaded loop's way to every instruction it does
// not run inline.
extern const std::array<Handler, 256> kPlainHandlers;

}  // namespace qz
