// Start-up, the end-of-run report and the helpers shared by the opcode modules.
#include "machine/machine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "bytecode/format.h"
#include "language/memory.h"
#include "language/output.h"
#include "machine/conversions.h"
#include "machine/debug_engine.h"
#include "machine/debugger.h"
#include "machine/machine_state.h"
#include "machine/program_output.h"

namespace qz {
namespace {

// Gives a scalar all three forms at once, whatever its declared type: an initial text of 12 also
// reads as the integer 12 and the float 12.0.
void fillFromText(Value& record, TextView text) {
    record.integer() = textToInteger(text);
    record.real() = textToFloat(text);
    record.setText(text);
}

// A non-zero size makes the slot an array, which gets default elements in the one vector its type
// selects; an initial text is used only for scalars.
void fillRecord(Value& record, const SlotLayout& slot) {
    // The narrowing is lossless because placeSlot has already held arraySize to 0..32767.
    record.size = static_cast<std::int16_t>(slot.arraySize);
    record.flags = slot.flags;
    if (record.size != 0) {
        const auto count = static_cast<std::size_t>(record.size);
        if (slot.type == kTypeString)
            record.texts().resize(count);
        else if (slot.type == kTypeFloat)
            record.floats().resize(count);
        else
            record.ints().resize(count);
    } else if (slot.hasInitialText) {
        fillFromText(record, slot.initialText);
    }
}

// The machine's store seen by the instruction formatter, for the trace's value part.
class LiveStore : public StoreView {
  public:
    explicit LiveStore(const Machine& machine) : machine_(machine) {}
    bool read(int address, OperandValue& value) const override {
        // Peeks instead of using operandRecord, so that tracing an instruction with a bad address
        // cannot itself stop the run.
        const Value* record = machine_.peekRecord(address);
        if (record == nullptr) return false;
        value = OperandValue{record->integer(), record->real(), record->text()};
        return true;
    }

  private:
    const Machine& machine_;
};

}  // namespace

RunResult runMachine(const CodeImage& image, OutputTarget* destination,
                     RunEnvironment& environment) {
    RunResult result;
    {
        Machine machine(image, destination, environment);
        result = machine.run();
    }
    // The next run, or the window around this one, gets back what a runaway took.
    if (result.stopReason == kOutOfMemoryStop) returnFreedMemory();
    return result;
}

Machine::Machine(const CodeImage& codeImage, OutputTarget* output, RunEnvironment& env)
    : image(codeImage), destination(output), environment(env) {}

RunResult Machine::run() {
    bool started = false;
    try {
        runProgram(started);
    } catch (const std::bad_alloc&) {
        // The allocator gave out before the budget (a smaller machine, an address-space limit):
        // the same stop, with the program's memory released before the report is written.
        releaseEverything();
        stop(kOutOfMemoryStop);
    }
    if (!stopped()) return RunResult{};
    const SourcePlace place = started ? image.placeOf(static_cast<std::size_t>(pc)) : SourcePlace{};
    endProgramLine(destination);
    Text message = u"Run stopped: " + stopReason;
    if (place.known()) message += u" (line " + decimal(place.line) + u")";
    writeOutputLine(destination, message);
    const int status = stopReason == u"stack overflow" ? kRunStackOverflow : kRunStopped;
    return RunResult{status, stopReason, place.line, place.column,
                     started ? callChain() : std::vector<CallFrame>{}};
}

// A frame whose CALL has not run yet (its arguments were being evaluated) is no call: the
// code still runs in its caller.
std::vector<CallFrame> Machine::callChain() const {
    std::vector<CallFrame> chain;
    int at = pc;
    for (int index = frameIndex; index > 0; --index) {
        const Frame& frame = frames[static_cast<std::size_t>(index)];
        if (frame.returnPc < 0) continue;
        const auto entry = static_cast<std::uint16_t>(image.code[frame.returnPc].a);
        const FunctionLayout* function = image.function(entry);
        chain.push_back({function != nullptr ? function->name : Text(u"?"),
                         image.placeOf(static_cast<std::size_t>(at)).line});
        at = frame.returnPc;
    }
    chain.push_back({Text(kGlobalCodeName), image.placeOf(static_cast<std::size_t>(at)).line});
    return chain;
}

void Machine::runProgram(bool& started) {
    if (!image.valid()) {
        stop(u"no compiled program");
    } else if ((started = start())) {
        Debugger* const debugger = environment.debugger;
        if (debugger != nullptr) startDebugging(*this, *debugger);
        bool ended = false;
        for (;;) {
            if ((ended = dispatch())) break;
            // A stop is shown before it is gone; going back from it runs on from an earlier
            // point.
            if (debugger == nullptr || !debugStopped(*this, *debugger, stopReason)) break;
            hasStopped = false;
            stopReason.clear();
            countdown = granted = 0;
        }
        if (debugger != nullptr) endDebugging(*this, *debugger);
        if (ended) finish();
    }
}

void Machine::releaseEverything() {
    objects = ObjectTable();
    stackSlots.reset();
    stack = nullptr;
    records.reset();
    store.fill(nullptr);
    owned.fill(nullptr);
    templateByFunction.clear();
    templateCount = 0;
    templates.clear();
    pinnedTexts.clear();
    sp = 0;
}

bool Machine::start() {
    if (environment.maxMemory != 0) memoryBudget = environment.maxMemory;
    startTime = now();
    stackSlots = std::make_unique<std::array<Value, kStackSlots>>();
    stack = stackSlots->data();
    records = std::make_unique<std::array<Value, kStoreSize>>();
    code = LargeArray<Instruction>(image.code.size() + 1);
    if (!image.code.empty())
        std::memcpy(code.data(), image.code.data(), image.code.size() * sizeof(Instruction));
    endOfCode = static_cast<int>(code.size()) - 1;
    if (!initialiseStore()) return false;
    // The globals' arrays and the constants' texts are the first charge.
    if (!recount(0)) return false;
    startTimes.push_back(now());
    lastCheckpoint = lastPoll = std::chrono::steady_clock::now();
    pc = sp = dp = frameIndex = 0;
    return true;
}

bool Machine::initialiseStore() {
    int highestGlobal = -1;
    for (const SlotLayout& slot : image.slots)
        if (!placeSlot(slot, highestGlobal)) return false;
    // Globals at 0, 1 and 5 give a count of 6, gaps included; with no globals the count is still
    // 1. Frame 0 ends there, so call frames start above it.
    globalCount = std::max(highestGlobal + 1, 1);
    frames[0].top = globalCount;
    return true;
}

// Turns one slot into either a live global record or a prototype that calls copy. Slots may come
// in any order.
bool Machine::placeSlot(const SlotLayout& slot, int& highestGlobal) {
    if (!checkArraySize(slot.arraySize)) return false;
    Value* record = nullptr;
    if (slot.global()) {
        const int address = slot.number;
        // This bound covers store, owned and records alike, which all have kStoreSize entries.
        if (address >= kStoreSize) return stop(u"store full");
        record = store[address] = owned[address] = &(*records)[address];
        *record = Value{};
        highestGlobal = std::max(highestGlobal, address);
    } else {
        LocalTemplate& localTemplate = templateOf(slot.function);
        // If local 3 comes first the count becomes 4, and locals 0 to 2 stay default values until
        // their own slots arrive.
        if (slot.number >= localTemplate.count()) {
            localTemplate.prototypes.resize(slot.number + 1);
            localTemplate.localCount = slot.number + 1;
        }
        // Taken only after the resize, which may move the prototypes.
        record = &localTemplate.prototypes[slot.number];
        *record = Value{};
    }
    fillRecord(*record, slot);
    if (!record->sharedText().empty()) {
        // The counted holder must exist before the record's copy is pinned, since a pinned copy
        // does not keep the text alive.
        pinnedTexts.push_back(record->sharedText());
        record->pinText();
    }
    return true;
}

LocalTemplate& Machine::templateOf(std::uint16_t function) {
    if (function >= templateByFunction.size()) {
        templateByFunction.resize(function + 1u, nullptr);
        templateCount = templateByFunction.size();
    }
    if (templateByFunction[function] == nullptr) {
        // A function's template starts with one local and grows to its highest local number.
        LocalTemplate& created = templates.emplace_back();
        created.prototypes.resize(1);
        created.localCount = 1;
        // The pointer stays valid as more templates are made, because adding at the end of a deque
        // does not move its elements.
        templateByFunction[function] = &created;
    }
    return *templateByFunction[function];
}

void Machine::finish() {
    writeOutputLine(destination, u"VM Ended.");
    writeRunReport(destination, runtimeLine(now() - startTime, sp));
    releaseGlobals();
}

void Machine::releaseGlobals() {
    // Addresses without a slot are null here. Two globals may carry the same handle: the first
    // release makes the second one stale, and release() ignores it.
    for (int address = 0; address < globalCount; ++address)
        if (owned[address] != nullptr) objects.release(owned[address]->object);
}

// Only differences between two results mean anything, as the steady clock's epoch is arbitrary.
std::int64_t Machine::now() const {
    if (environment.clock) return environment.clock();
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

bool Machine::findName(TextView key, NameMapEntry& found) const {
    const SlotLayout* slot = image.find(key);
    if (slot == nullptr) return false;
    // EVAL reads pointers as no type: they are neither substituted nor assigned as numbers.
    const std::uint16_t type =
        slot->has(kFlagPointer) ? 0 : slot->flags & (kFlagInteger | kFlagFloat | kFlagString);
    found.flags = static_cast<std::uint16_t>((slot->global() ? kValueGlobal : 0) | type);
    // For a global this is the store address, for a local its index within the function.
    found.address = slot->number;
    return true;
}

// ---- checkpoints: trace, step limit and poll ----

bool Machine::checkpoint() {
    executed += granted;
    sincePoll += granted;
    // HALT is neither traced nor counted: it only ends the loop.
    if (code[pc].kind() == NodeKind::HALT) {
        granted = countdown = 1;
        return true;
    }
    if (environment.maxSteps != 0 && executed >= environment.maxSteps)
        return stop(u"step limit reached");
    if (environment.debugger != nullptr) return debugStep();
    const auto moment = std::chrono::steady_clock::now();
    adjustBatch(moment);
    if (sincePoll >= kPollInterval || moment - lastPoll >= kPollPeriod) {
        sincePoll = 0;
        lastPoll = moment;
        if (environment.poll) {
            if (std::optional<Text> reason = environment.poll()) return stop(std::move(*reason));
        }
    }
    const bool tracing = destination != nullptr && destination->options[Options::kTrace] != 0;
    if (tracing) {
        writeTraceLine();
        granted = 1;
    } else {
        granted = std::min(kPollInterval - sincePoll, batchLimit);
        if (environment.maxSteps != 0) granted = std::min(granted, environment.maxSteps - executed);
    }
    countdown = granted;
    return true;
}

// The debugger sees the first instruction of each line and each call, return and print, to
// pause before it; the clock and the poll wait for kDebugPollEvery instructions.
bool Machine::debugStep() {
    debugSincePoll += granted;
    if (debugSincePoll >= kDebugPollEvery) {
        debugSincePoll = 0;
        const auto moment = std::chrono::steady_clock::now();
        if (sincePoll >= kPollInterval || moment - lastPoll >= kPollPeriod) {
            sincePoll = 0;
            lastPoll = moment;
            if (environment.poll) {
                if (std::optional<Text> reason = environment.poll())
                    return stop(std::move(*reason));
            }
        }
    }
    const std::uint64_t allowed = debugEngine->fastCheckpoint();
    if (allowed == 0) return false;
    granted = allowed;
    if (destination != nullptr && destination->options[Options::kTrace] != 0) {
        writeTraceLine();
        granted = 1;
    }
    if (environment.maxSteps != 0) granted = std::min(granted, environment.maxSteps - executed);
    countdown = granted;
    return true;
}

// A batch of 50 ms or more cuts the limit to a sixteenth, 8192 to 512 but never below 1; one under
// 12 ms (50 / 4 in whole milliseconds) doubles it up to kPollInterval. Anything between leaves it
// alone.
void Machine::adjustBatch(std::chrono::steady_clock::time_point moment) {
    const auto took = moment - lastCheckpoint;
    lastCheckpoint = moment;
    if (took >= kPollPeriod)
        batchLimit = std::max<std::uint64_t>(1, batchLimit / 16);
    else if (took < kPollPeriod / 4)
        batchLimit = std::min(kPollInterval, batchLimit * 2);
}

void Machine::writeTraceLine() {
    const LiveStore view(*this);
    // Written before the instruction runs, so the operand values shown are those it is about to
    // read.
    writeOutputLine(destination,
                    padRight(integerToText(pc), 6) + formatInstruction(code[pc], &view, dp, true));
}

// ---- shared helpers ----

bool Machine::stop(Text reason) {
    hasStopped = true;
    stopReason = std::move(reason);
    return false;
}

Value* Machine::missingRecord(int address) {
    // An address of 4098 or more means the frames outgrew the store; a lower one has no record
    // yet.
    stop(address >= kStoreSize ? u"store full" : u"invalid pointer");
    return nullptr;
}

Value* Machine::pointedRecord(std::int64_t address) {
    Value* record = peekRecord(address);
    if (record == nullptr) return stop(u"invalid pointer"), nullptr;
    return record;
}

bool Machine::checkIndex(std::int64_t index, std::size_t length) {
    // With length 10, index 9 passes and 10 stops the run; an empty array refuses every index.
    if (index >= 0 && static_cast<std::uint64_t>(index) < length) return true;
    return stop(u"array index " + integerToText(index) + u" outside 0.." +
                integerToText(static_cast<std::int64_t>(length) - 1));
}

bool Machine::checkArraySize(std::int64_t size) {
    // Zero is accepted: in a slot layout it marks a scalar.
    if (size >= 0 && size <= kMaxArraySize) return true;
    return stop(u"array size " + integerToText(size) + u" out of range");
}

}  // namespace qz
