// Stepping by line and the read-only views of a paused run. Every read of the machine's state
// for the debugger happens in this file.
#include "machine/debugger.h"

#include <algorithm>
#include <map>
#include <utility>

#include "machine/conversions.h"
#include "machine/machine_state.h"

namespace qz {
namespace {

// Turns the machine's state into pauses and printable copies. At each checkpoint the line about to
// run is compared with the line last run, the breakpoints and the current step mode; a pause hands
// the front end a view, and its answer becomes the next mode. Only after that is a coming CALL or
// RET recorded in the debugger's own call list, which both the stepping depth and the views rely
// on. The views combine that list with the code image's slot layouts and the store, and return
// plain copies whose summaries can be built without the machine.
const Text kGlobalCode = u"global code";
// Arrays show at most this many elements in their one-line summary.
constexpr std::size_t kSummaryElements = 8;

// Element `index` of a value's text array, as a text of its own.
Text elementText(const Value& value, std::size_t index) {
    return value.texts()[index].get();
}

// The record at a store address, or nullptr.
const Value* recordAt(const Machine& machine, int address) {
    // An address inside the store can still hold a null record, so callers test the result either
    // way.
    if (address < 0 || static_cast<std::size_t>(address) >= machine.store.size()) return nullptr;
    return machine.store[static_cast<std::size_t>(address)];
}

// A result of 0 means no source line; reasonToPause never counts it as a new line.
std::uint32_t lineAt(const Machine& machine, int pc) {
    return machine.image.placeOf(static_cast<std::size_t>(pc)).line;
}

// The order decides when several bits are set: a result of EVAL carries Integer, Float and String
// together and is called "float", the representation scalarSummary picks too.
Text scalarType(std::uint16_t flags) {
    if (flags & kFlagPointer) return u"pointer";
    if (flags & kFlagFloat) return u"float";
    if (flags & kFlagString) return u"string";
    if (flags & kFlagInteger) return u"integer";
    return u"no type";
}

// Object is tested before Array because a dynamic array carries both bits and would otherwise read
// as a plain array.
Text typeText(std::uint16_t flags) {
    if (flags & kFlagObject) {
        if (flags & kFlagArray) return u"dynamic array of " + scalarType(flags);
        if (flags & kValueList) return u"list";
        if (flags & kValueRecord) return u"record table";
        return u"object";
    }
    if (flags & kFlagArray) return u"array of " + scalarType(flags);
    return scalarType(flags);
}

// One element of an array by the value's type bits, Integer, Float, String.
DebugValue element(const Value& array, std::size_t index) {
    DebugValue item;
    item.name = u"[" + integerToText(static_cast<std::int64_t>(index)) + u"]";
    // Only the type bits pass to the element. With the Array bit kept, summary() would take the
    // element for an array without children and print "{}".
    item.flags = array.flags & (kFlagInteger | kFlagFloat | kFlagString | kFlagPointer);
    item.type = scalarType(item.flags);
    item.hasRepresentations = false;
    // The index is checked against the storage itself because the caller counts by the value's
    // size field. An element beyond the storage keeps the defaults, 0 or an empty text.
    if ((array.flags & kFlagInteger) && index < array.ints().size())
        item.integer = array.ints()[index];
    else if ((array.flags & kFlagFloat) && index < array.floats().size())
        item.real = array.floats()[index];
    else if ((array.flags & kFlagString) && index < array.texts().size())
        item.text = elementText(array, index);
    return item;
}

// All three representations are copied, but hasRepresentations is false: the entry's flags tell
// which one counts.
DebugValue objectItem(const ObjectItem& source, Text name) {
    DebugValue item;
    item.name = std::move(name);
    item.flags = source.flags;
    item.type = scalarType(source.flags);
    item.integer = source.integer;
    item.real = source.real;
    item.text = source.text;
    item.hasRepresentations = false;
    return item;
}

std::vector<DebugValue> listItems(const ItemList& list) {
    std::vector<DebugValue> items;
    for (std::size_t index = 0; index < list.entries.size(); ++index)
        items.push_back(objectItem(list.entries[index],
                                   u"[" + integerToText(static_cast<std::int64_t>(index)) + u"]"));
    return items;
}

// The key entry comes first, so a table of 3 rows yields 4 children; summary() subtracts that one
// again when it counts rows.
std::vector<DebugValue> tableRows(const RecordTable& table) {
    std::vector<DebugValue> rows;
    rows.push_back(objectItem(table.key, u"key"));
    for (std::size_t index = 0; index < table.rows.entries.size(); ++index) {
        DebugValue row;
        row.name = u"row " + integerToText(static_cast<std::int64_t>(index));
        row.type = u"row";
        row.hasRepresentations = false;
        row.children = listItems(table.rows.entries[index]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The elements of an array, the items of a list or the rows of a record table.
std::vector<DebugValue> childrenOf(Machine& machine, const Value& value) {
    std::vector<DebugValue> children;
    // The body is looked up only under the Object bit; for other values it stays null and
    // value.object is not used.
    const ObjectBody* body =
        (value.flags & kFlagObject) != 0 ? machine.objects.get(value.object) : nullptr;
    if ((value.flags & kFlagArray) != 0) {
        // A dynamic array keeps one spare element behind its last.
        const bool dynamic = body != nullptr && std::holds_alternative<ArrayCursor>(*body);
        // The count is signed so that a dynamic array of size 0 gives -1 and the loop does not
        // run. With size 5 it shows [0] to [3], while a fixed array of size 5 shows [0] to [4].
        const std::int64_t count = std::int64_t{value.size} - (dynamic ? 1 : 0);
        for (std::int64_t index = 0; index < count; ++index)
            children.push_back(element(value, static_cast<std::size_t>(index)));
    } else if (body != nullptr) {
        // The body holds one alternative at a time, so at most one of these two tests succeeds;
        // any other kind of body leaves the children empty.
        if (const auto* list = std::get_if<ItemList>(body)) children = listItems(*list);
        if (const auto* table = std::get_if<RecordTable>(body)) children = tableRows(*table);
    }
    return children;
}

// Integer, real and text are copied whatever the type bits say, and the children are built at
// once, so the result stays usable after the run moves on.
DebugValue describe(Machine& machine, const Value& value, const Text& name) {
    DebugValue result;
    result.name = name;
    result.type = typeText(value.flags);
    result.integer = value.integer();
    result.real = value.real();
    result.text = value.text();
    result.flags = value.flags;
    result.arraySize = value.size;
    result.children = childrenOf(machine, value);
    return result;
}

const Text& shownName(const SlotLayout& slot) {
    return slot.declaredName.empty() ? slot.key : slot.declaredName;
}

// The locals of a function, in frame order; a later slot at the same number replaces an
// earlier one, as at start-up.
std::vector<const SlotLayout*> localSlots(const CodeImage& image, std::uint16_t function) {
    std::map<std::uint16_t, const SlotLayout*> byNumber;
    for (const SlotLayout& slot : image.slots)
        if (!slot.global() && !slot.constant && slot.function == function)
            byNumber[slot.number] = &slot;
    std::vector<const SlotLayout*> slots;
    for (const auto& [number, slot] : byNumber)
        slots.push_back(slot);
    return slots;
}

// The compiler looks a bare name up before a local's key, so a global of the same name is
// what the function's code uses: its own slot of that name is never read.
bool hiddenByGlobal(const CodeImage& image, const SlotLayout& local) {
    // A local's key is the function's name, one separating unit and the bare name. For a function
    // name of 4 units and a key of 6, the bare name starts at offset 5. The length test before it
    // keeps substr within the key.
    const FunctionLayout* function = image.function(local.function);
    if (function == nullptr || local.key.size() <= function->name.size()) return false;
    const SlotLayout* bare = image.find(TextView(local.key).substr(function->name.size() + 1));
    return bare != nullptr && bare->global();
}

// The result points into values, so that vector must outlive it; the first match wins.
const DebugValue* findByName(const std::vector<DebugValue>& values, TextView name, bool exact) {
    const Text lower = toLower(name);
    for (const DebugValue& value : values)
        if (exact ? value.name == name : toLower(value.name) == lower) return &value;
    return nullptr;
}

}  // namespace

// ---- stepping ----

std::uint32_t firstCodeLine(const CodeImage& image, std::uint32_t line) {
    std::uint32_t found = 0;
    for (const SourcePlace& place : image.places)
        if (place.line >= line && (found == 0 || place.line < found)) found = place.line;
    return found;
}

// Breakpoints and the start action survive from run to run; the rest is reset. With lastLine_ at 0
// the first real line counts as new, which is what lets StepInto pause there.
void startDebugging(Debugger& debugger) {
    debugger.calls_.clear();
    debugger.lastLine_ = 0;
    debugger.mode_ = debugger.startAction_;
    debugger.stepDepth_ = 0;
    debugger.pauseNext_ = false;
    debugger.stopAsked_ = false;
}

bool debugCheckpoint(Machine& machine, Debugger& debugger) {
    // Taken before a CALL at this pc is recorded, so stepping over that line measures from the
    // caller and the callee's lines count as deeper.
    const std::size_t depth = debugger.calls_.size();
    if (const std::optional<PauseReason> reason =
            debugger.reasonToPause(lineAt(machine, machine.pc))) {
        const DebugAction action = debugger.pause(DebugView(machine, debugger, *reason));
        if (action == DebugAction::Stop) {
            // Marks the stop as the user's own, so that debugStopped does not pause a second time
            // for it.
            debugger.stopAsked_ = true;
            return machine.stop(u"stopped by the user");
        }
        // Mode and depth hold until the next pause. Paused with 2 calls open, StepOver accepts new
        // lines at depth 2 or less, and StepOut waits for a RET that leaves 1.
        debugger.mode_ = action;
        debugger.stepDepth_ = depth;
    }
    // The calls as they will be once this instruction has run; a CALL or RET that fails stops
    // the run, so nothing reads the change then.
    const auto at = static_cast<std::size_t>(machine.pc);
    // The spare entry behind the code, where a run off the end lands, is no call.
    if (at >= machine.image.code.size()) return true;
    const Instruction& instruction = machine.image.code[at];
    if (instruction.kind() == NodeKind::CALL) {
        const auto function = static_cast<std::uint16_t>(instruction.a);
        // Parameters are bound on the function's first line: stepping starts below it.
        const FunctionLayout* layout = machine.image.function(function);
        const bool binds = layout != nullptr && layout->parameterCount > 0;
        // Stays 0 for a function without parameters, so its very first line counts as new and can
        // be paused on.
        const std::uint32_t firstLine = binds ? lineAt(machine, instruction.a + 1) : 0;
        // The frame index and pc are those before the CALL runs: locals() finds the call's frame
        // by the first, and frames() takes the caller's line from the second.
        debugger.enterCall(Debugger::Call{function, machine.frameIndex, machine.pc, 0, firstLine});
    } else if (instruction.kind() == NodeKind::RET) {
        debugger.leaveCall();
    }
    return true;
}

std::optional<PauseReason> Debugger::reasonToPause(std::uint32_t line) {
    // A line pauses once, however many instructions it has. A jump back to the same line is not
    // new either, unless another line ran in between.
    const bool newLine = line != 0 && line != lastLine_;
    if (line != 0) lastLine_ = line;
    // Tested before newLine: after a RET lastLine_ is the caller's line again, so the rest of that
    // line would not count as new and the step out would pause too late.
    if (pauseNext_) {
        pauseNext_ = false;
        return PauseReason::Step;
    }
    if (!newLine) return std::nullopt;
    // A breakpoint on a function's first line holds where its parameters are bound.
    std::uint32_t entryLine = 0;
    if (!calls_.empty()) entryLine = std::exchange(calls_.back().firstLine, 0);
    // Breakpoints come before the step modes, so they hold in every mode and name the reason when
    // a step would pause here as well.
    if (hasBreakpoint(line) || (entryLine != 0 && hasBreakpoint(entryLine)))
        return PauseReason::Breakpoint;
    if (mode_ == DebugAction::StepInto) return PauseReason::Step;
    // The comparison includes smaller depths, so stepping over a function's last line goes on to
    // the next new line of a caller.
    if (mode_ == DebugAction::StepOver && calls_.size() <= stepDepth_) return PauseReason::Step;
    return std::nullopt;
}

// The caller's line is saved here for leaveCall to restore. A firstLine of 0 makes the callee's
// first line new even when it equals the caller's, as in recursion on one line.
void Debugger::enterCall(Call call) {
    call.callerLine = lastLine_;
    lastLine_ = call.firstLine;
    calls_.push_back(call);
}

void Debugger::leaveCall() {
    // A RET without a recorded call changes nothing here.
    if (calls_.empty()) return;
    lastLine_ = calls_.back().callerLine;
    calls_.pop_back();
    // Returns from calls made deeper down bring the size back to stepDepth_ but not below it, so
    // they do not end the step. In global code stepDepth_ is 0, and StepOut then runs on like
    // Continue.
    if (mode_ == DebugAction::StepOut && calls_.size() < stepDepth_) pauseNext_ = true;
}

void debugStopped(Machine& machine, Debugger& debugger, const Text& reason) {
    if (debugger.stopAsked_) return;
    // The answer is dropped, since the run is already ending.
    debugger.pause(DebugView(machine, debugger, PauseReason::Stopped, reason));
}

// ---- views ----

DebugView::DebugView(Machine& machine, const Debugger& debugger, PauseReason reason,
                     Text stopReason)
    : machine_(machine), debugger_(debugger), reason_(reason), stopReason_(std::move(stopReason)) {}

std::uint32_t DebugView::line() const {
    return lineAt(machine_, machine_.pc);
}

std::vector<DebugFrame> DebugView::frames() const {
    const std::vector<Debugger::Call>& calls = debugger_.calls_;
    std::vector<DebugFrame> frames;
    // Each call stands where the next inner one left it: the innermost at the machine's pc, its
    // caller at the innermost callPc, and so on out to the global code.
    int pc = machine_.pc;
    for (std::size_t index = calls.size(); index > 0; --index) {
        const Debugger::Call& call = calls[index - 1];
        const FunctionLayout* function = machine_.image.function(call.function);
        frames.push_back(
            DebugFrame{function != nullptr ? function->name : u"?", lineAt(machine_, pc)});
        pc = call.callPc;
    }
    frames.push_back(DebugFrame{kGlobalCode, lineAt(machine_, pc)});
    return frames;
}

std::vector<DebugValue> DebugView::globals() const {
    // By address, which is the order the compiler met them in; one value per address.
    std::map<std::uint16_t, const SlotLayout*> byAddress;
    for (const SlotLayout& slot : machine_.image.slots)
        if (slot.global() && !slot.constant) byAddress[slot.number] = &slot;
    std::vector<DebugValue> values;
    for (const auto& [address, slot] : byAddress)
        if (const Value* value = recordAt(machine_, address))
            values.push_back(describe(machine_, *value, shownName(*slot)));
    return values;
}

std::vector<DebugValue> DebugView::locals(std::size_t frame) const {
    const std::vector<Debugger::Call>& calls = debugger_.calls_;
    // The global code's frame number equals calls.size(), so it gets an empty list here.
    if (frame >= calls.size()) return {};
    // calls_ grows inwards while frames count outwards: with 3 calls, frame 0 is calls[2] and
    // frame 2 is calls[0].
    const Debugger::Call& call = calls[calls.size() - 1 - frame];
    const Frame& machineFrame = machine_.frames[static_cast<std::size_t>(call.machineFrame)];
    const FunctionLayout* function = machine_.image.function(call.function);
    const int parameters = function != nullptr ? function->parameterCount : 0;
    std::vector<DebugValue> values;
    for (const SlotLayout* slot : localSlots(machine_.image, call.function)) {
        // A number at or past localCount lies outside this frame, so base plus number could reach
        // a record of something else.
        if (slot->number >= machineFrame.localCount || hiddenByGlobal(machine_.image, *slot))
            continue;
        const int address = machineFrame.base + slot->number;
        const Value* value = recordAt(machine_, address);
        if (value == nullptr) continue;  // a reference parameter not bound yet
        DebugValue shown = describe(machine_, *value, shownName(*slot));
        // Two counts are used: the layout's for parameters, the frame's for references. With 3 and
        // 1, slot 0 is a reference parameter, slots 1 and 2 are plain parameters and slot 3 is a
        // local.
        shown.parameter = slot->number < parameters;
        shown.byReference = slot->number < machineFrame.paramCount;
        values.push_back(std::move(shown));
    }
    return values;
}

std::optional<DebugValue> DebugView::find(TextView name, std::size_t frame) const {
    const std::vector<DebugValue> local = locals(frame);
    const std::vector<DebugValue> global = globals();
    // Both scopes are searched exactly before case is ignored: asked for "Total", a global "Total"
    // wins over a local "total". The match is returned as a copy because the two lists end with
    // this call.
    for (const bool exact : {true, false}) {
        if (const DebugValue* found = findByName(local, name, exact)) return *found;
        if (const DebugValue* found = findByName(global, name, exact)) return *found;
    }
    return std::nullopt;
}

// ---- display ----

namespace {

Text scalarSummary(std::uint16_t flags, std::int64_t integer, double real, const Text& text) {
    // The representation print would show: Float, then String, then Integer.
    if (flags & kFlagFloat) return floatToText(real);
    if (flags & kFlagString) return u"\"" + text + u"\"";
    // Also the fallback for a value without any type bit.
    return integerToText(integer);
}

Text count(std::size_t number, const Text& singular) {
    return integerToText(static_cast<std::int64_t>(number)) + u" " + singular +
           (number == 1 ? u"" : u"s");
}

}  // namespace

Text DebugValue::summary() const {
    // Array comes before Object, as a dynamic array has both bits and should list its elements.
    if (flags & kFlagArray) {
        Text shown = u"{";
        for (std::size_t index = 0; index < children.size() && index < kSummaryElements; ++index)
            shown += (index == 0 ? u"" : u", ") + children[index].summary();
        // Exactly 8 elements print in full; a ninth adds the ellipsis instead of its value.
        if (children.size() > kSummaryElements) shown += u", ...";
        return shown + u"}";
    }
    if (flags & kFlagObject) {
        // The first child is the key, not a row: 4 children print as "record table (3 rows)".
        if (flags & kValueRecord)
            return u"record table (" + count(children.empty() ? 0 : children.size() - 1, u"row") +
                   u")";
        if (flags & kValueList) return u"list (" + count(children.size(), u"item") + u")";
        return u"object";
    }
    // A row's flags are all 0, so its type text is the only mark; without this test it would print
    // as the integer 0.
    if (type == u"row") {
        Text shown;
        for (const DebugValue& item : children)
            shown += (shown.empty() ? u"" : u", ") + item.summary();
        return shown;
    }
    if (flags & kFlagPointer) return u"address " + integerToText(integer);
    return scalarSummary(flags, integer, real, text);
}

}  // namespace qz
