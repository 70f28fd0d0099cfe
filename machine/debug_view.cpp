// The views of a paused run and the evaluator of expressions over them. Every read of the
// machine's state for the debugger happens in this file.
#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "compiler/compiler.h"
#include "machine/conversions.h"
#include "machine/debug_engine.h"
#include "machine/debugger.h"
#include "machine/machine_state.h"

namespace qz {
namespace {

const Text kGlobalCode = u"global code";
// Arrays show at most this many elements in their one-line summary.
constexpr std::size_t kSummaryElements = 8;
// Element `index` of a value's text array, as a text of its own.
Text elementText(const Value& value, std::size_t index) {
    return value.texts()[index].get();
}

// The record at a store address, or nullptr.
const Value* recordAt(const Machine& machine, int address) {
    if (address < 0 || static_cast<std::size_t>(address) >= machine.store.size()) return nullptr;
    return machine.store[static_cast<std::size_t>(address)];
}

std::uint32_t lineAt(const Machine& machine, int pc) {
    return machine.image.placeOf(static_cast<std::size_t>(pc)).line;
}

Text scalarType(std::uint16_t flags) {
    if (flags & kFlagPointer) return u"pointer";
    if (flags & kFlagFloat) return u"float";
    if (flags & kFlagString) return u"string";
    if (flags & kFlagInteger) return u"integer";
    return u"no type";
}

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
    item.flags = array.flags & (kFlagInteger | kFlagFloat | kFlagString | kFlagPointer);
    item.type = scalarType(item.flags);
    item.hasRepresentations = false;
    if ((array.flags & kFlagInteger) && index < array.ints().size())
        item.integer = array.ints()[index];
    else if ((array.flags & kFlagFloat) && index < array.floats().size())
        item.real = array.floats()[index];
    else if ((array.flags & kFlagString) && index < array.texts().size())
        item.text = elementText(array, index);
    return item;
}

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
    const ObjectBody* body =
        (value.flags & kFlagObject) != 0 ? machine.objects.get(value.object) : nullptr;
    if ((value.flags & kFlagArray) != 0) {
        // A dynamic array keeps one spare element behind its last.
        const bool dynamic = body != nullptr && std::holds_alternative<ArrayCursor>(*body);
        const std::int64_t count = std::int64_t{value.size} - (dynamic ? 1 : 0);
        for (std::int64_t index = 0; index < count; ++index)
            children.push_back(element(value, static_cast<std::size_t>(index)));
    } else if (body != nullptr) {
        if (const auto* list = std::get_if<ItemList>(body)) children = listItems(*list);
        if (const auto* table = std::get_if<RecordTable>(body)) children = tableRows(*table);
    }
    return children;
}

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

// The compiler's own variables (an element bound to a @@ parameter is copied through two) have a
// name no program can write; the views leave them out.
bool compilersOwn(const SlotLayout& slot) {
    return !slot.declaredName.empty() && slot.declaredName.front() == u'~';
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
    const FunctionLayout* function = image.function(local.function);
    if (function == nullptr || local.key.size() <= function->name.size()) return false;
    const SlotLayout* bare = image.find(TextView(local.key).substr(function->name.size() + 1));
    return bare != nullptr && bare->global();
}

const DebugValue* findByName(const std::vector<DebugValue>& values, TextView name, bool exact) {
    const Text lower = toLower(name);
    for (const DebugValue& value : values)
        if (exact ? value.name == name : toLower(value.name) == lower) return &value;
    return nullptr;
}

// A variable as an expression over a frame can name it: its name in the source, its slot and
// its store address in the paused run.
struct Visible {
    Text name;
    const SlotLayout* slot = nullptr;
    int address = 0;
};

// The variables visible from frame, as the language resolves them there: the call's locals
// (a global of the same name hides a local) and the globals.
std::vector<Visible> visibleFrom(const DebugEngine& engine, std::size_t frame) {
    const Machine& machine = engine.machine;
    const CodeImage& image = machine.image;
    std::vector<Visible> visible;
    if (frame < engine.calls.size()) {
        const DebugEngine::Call& call = engine.calls[engine.calls.size() - 1 - frame];
        const Frame& machineFrame = machine.frames[static_cast<std::size_t>(call.machineFrame)];
        const FunctionLayout* function = image.function(call.function);
        for (const SlotLayout* slot : localSlots(image, call.function)) {
            if (function == nullptr || slot->number >= machineFrame.localCount ||
                hiddenByGlobal(image, *slot) || slot->key.size() <= function->name.size())
                continue;
            visible.push_back(Visible{slot->key.substr(function->name.size() + 1), slot,
                                      machineFrame.base + slot->number});
        }
    }
    std::map<std::uint16_t, const SlotLayout*> byAddress;
    for (const SlotLayout& slot : image.slots)
        if (slot.global() && !slot.constant && !compilersOwn(slot)) byAddress[slot.number] = &slot;
    for (const auto& [address, slot] : byAddress)
        visible.push_back(Visible{slot->key, slot, address});
    return visible;
}

const Visible* visibleNamed(const std::vector<Visible>& visible, TextView name) {
    const Text lower = toLower(name);
    for (const Visible& variable : visible)
        if (variable.name == lower) return &variable;
    return nullptr;
}

// The statement that makes name a variable of the slot's type in a program of its own.
Text declarationOf(const Visible& variable) {
    const SlotLayout& slot = *variable.slot;
    const Text& name = variable.name;
    const bool dollar = !name.empty() && name.back() == u'$';
    Text suffixed = name;
    if (slot.type == kTypeFloat) suffixed += u".f";
    if (slot.type == kTypeString && !dollar) suffixed += u".s";
    if (slot.type == kTypeObject) return name + u".o new list;";
    if (slot.type == kTypePointer) return name + u".p = 0;";
    if (slot.arraySize > 0 || slot.has(kFlagArray))
        return u"dim " + suffixed + u"(" + integerToText(std::max(slot.arraySize, 1)) + u");";
    return suffixed + (slot.type == kTypeString ? u" = \"\";" : u" = 0;");
}

// What an expression may run: reading, computing and the built-ins that change nothing.
const char* refusal(NodeKind kind) {
    switch (kind) {
        case NodeKind::PRTS:
        case NodeKind::PRTC: return "print";
        case NodeKind::CALL:
        case NodeKind::PUSHSP:
        case NodeKind::FUNCADDR: return "call a function";
        case NodeKind::HALT: return "stop";
        case NodeKind::NOOP:
        case NodeKind::JZ:
        case NodeKind::JMP:
        case NodeKind::MUL:
        case NodeKind::DIV:
        case NodeKind::MOD:
        case NodeKind::ADD:
        case NodeKind::SUB:
        case NodeKind::NEG:
        case NodeKind::NOT:
        case NodeKind::BNOT:
        case NodeKind::LT:
        case NodeKind::LE:
        case NodeKind::GT:
        case NodeKind::GE:
        case NodeKind::EQ:
        case NodeKind::NE:
        case NodeKind::AND:
        case NodeKind::OR:
        case NodeKind::XOR:
        case NodeKind::PUSH:
        case NodeKind::FETCH:
        case NodeKind::ADROF:
        case NodeKind::GET:
        case NodeKind::INTF:
        case NodeKind::SIZE:
        case NodeKind::LEN:
        case NodeKind::MID:
        case NodeKind::FORMAT:
        case NodeKind::TRIM:
        case NodeKind::LSET:
        case NodeKind::RSET:
        case NodeKind::TYPE:
        case NodeKind::STRCASE:
        case NodeKind::FINDSTR:
        case NodeKind::STRREP:
        case NodeKind::STRFIELD:
        case NodeKind::REVSTR:
        case NodeKind::CNTSTR:
        case NodeKind::REPSTR:
        case NodeKind::DATE:
        case NodeKind::FORMDATE:
        case NodeKind::PARSEDATE:
        case NodeKind::HEX:
        case NodeKind::REMOVESTR:
        case NodeKind::INSSTR:
        case NodeKind::CONCAT: return nullptr;
        default: return "assign";
    }
}

const Text kRefusedCall = u"The expression would call a function: not evaluated";

// Expressions are given this many instructions; a text built up that long is refused.
constexpr std::uint64_t kEvaluationSteps = 1'000'000;

}  // namespace

// An expression or an assignment compiled as a program of its own over the frame's
// variables: line 1 makes them (never run), line 2 is the statement.
struct EvalProgram {
    CodeImage image;
    int start = 0;  // the first instruction of line 2
    Text error;
    // Which of the paused run's variables fill which address of the program's store: a
    // global's address, or a local's number in the frame.
    struct Copy {
        std::uint16_t to = 0;
        bool local = false;
        int from = 0;
    };
    std::vector<Copy> copies;
    bool copied = false;  // the statement is a plain copy: the result is in its variable
    // The machine that runs it, started once and run again for each evaluation: a condition
    // is evaluated at every hit of its breakpoint.
    std::unique_ptr<RunEnvironment> environment;
    std::unique_ptr<Machine> machine;
};

namespace {

std::shared_ptr<EvalProgram> compileFor(DebugEngine& engine, TextView statement, std::size_t frame,
                                        bool assignment) {
    std::uint16_t function = 0;
    if (frame < engine.calls.size())
        function = engine.calls[engine.calls.size() - 1 - frame].function;
    const Text key = integerToText(function) + (assignment ? u"=" : u"?") + Text(statement);
    if (const auto found = engine.programs.find(key); found != engine.programs.end())
        return found->second;
    auto program = std::make_shared<EvalProgram>();
    const std::vector<Visible> visible = visibleFrom(engine, frame);
    Text source;
    for (const Visible& variable : visible)
        source += declarationOf(variable) + u" ";
    source += u"\r\n" + Text(statement) + u";\r\n";
    auto context = makeCompileContext();
    keepListingText(*context, false);
    keepSyntax(*context, false);
    loadText(*context, source);
    if (build(*context, nullptr) != 0) {
        program->error = diagnostic(*context).text;
    } else {
        program->image = takeCodeImage(*context);
        const CodeImage& image = program->image;
        int first = -1, last = -1;
        for (std::size_t at = 0; at < image.code.size(); ++at) {
            // The closing HALT takes the last line's place too.
            if (image.placeOf(at).line != 2 || image.code[at].kind() == NodeKind::HALT) continue;
            if (first < 0) first = static_cast<int>(at);
            last = static_cast<int>(at);
        }
        const NodeKind closing =
            first < 0 ? NodeKind::HALT : image.code[static_cast<std::size_t>(last)].kind();
        if (closing != NodeKind::STORE && closing != NodeKind::MOV) {
            program->error = u"Not an expression";
        } else {
            for (int at = first; at < last && program->error.empty(); ++at)
                if (const char* refused = refusal(image.code[static_cast<std::size_t>(at)].kind()))
                    program->error =
                        u"The expression would " + fromUtf8(refused) + u": not evaluated";
            program->start = first;
            // A computed value is read where the assignment would store one representation of
            // it; a plain copy moves the whole value, which the result variable then holds.
            if (!assignment && closing == NodeKind::STORE)
                program->image.code[static_cast<std::size_t>(last)].op = code(NodeKind::HALT);
            program->copied = closing == NodeKind::MOV;
        }
        for (const Visible& variable : visible)
            if (const SlotLayout* slot = image.find(variable.name);
                slot != nullptr && slot->global()) {
                const bool local = !variable.slot->global();
                program->copies.push_back(EvalProgram::Copy{
                    slot->number, local, local ? variable.slot->number : variable.address});
            }
    }
    engine.programs.emplace(key, program);
    return program;
}

// Runs the program over copies of the frame's variables; returns the machine that ran it, or
// nullptr with error set.
// Runs the program over copies of the frame's variables; returns the machine that ran it, or
// nullptr with error set.
Machine* runProgram(DebugEngine& engine, EvalProgram& program, std::size_t frame, Text& error) {
    if (!program.error.empty()) {
        error = program.error;
        return nullptr;
    }
    Machine& paused = engine.machine;
    if (!program.machine) {
        program.environment = std::make_unique<RunEnvironment>();
        program.environment->maxSteps = kEvaluationSteps;
        program.environment->clock = [] { return std::int64_t{0}; };
        program.environment->plainLoop = true;
        program.machine = std::make_unique<Machine>(program.image, nullptr, *program.environment);
        if (!program.machine->start()) {
            error = program.machine->stopReason;
            program.machine.reset();
            return nullptr;
        }
    }
    Machine& machine = *program.machine;
    machine.pc = program.start;
    machine.sp = machine.dp = machine.frameIndex = 0;
    machine.executed = machine.countdown = machine.granted = machine.sincePoll = 0;
    machine.halted = machine.hasStopped = false;
    machine.stopReason.clear();
    int base = 0;
    if (frame < engine.calls.size())
        base = paused
                   .frames[static_cast<std::size_t>(
                       engine.calls[engine.calls.size() - 1 - frame].machineFrame)]
                   .base;
    bool objects = false;
    std::vector<Value*> pointers;
    for (const EvalProgram::Copy& copy : program.copies) {
        const Value* from = recordAt(paused, copy.local ? base + copy.from : copy.from);
        Value* to = machine.peekRecord(copy.to);
        if (from == nullptr || to == nullptr) continue;
        *to = *from;
        objects = objects || (from->flags & kFlagObject) != 0;
        if (from->flags & kFlagPointer) pointers.push_back(to);
    }
    if (objects) machine.objects = paused.objects;
    // A pointer holds an address of the paused run: it is given the address its variable has
    // here, or one that names no record, so that reading through it stops instead of reading
    // another variable.
    for (Value* pointer : pointers) {
        std::int64_t moved = kStoreSize;
        for (const EvalProgram::Copy& copy : program.copies)
            if ((copy.local ? base + copy.from : copy.from) == pointer->integer()) moved = copy.to;
        pointer->integer() = moved;
    }
    if (!machine.dispatch()) {
        error = machine.stopReason;
        return nullptr;
    }
    return &machine;
}

}  // namespace

namespace {

bool isName(TextView text) {
    if (text.empty() || !(std::isalpha(text[0] < 0x80 ? text[0] : 0) || text[0] == u'_'))
        return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        const bool word = unit < 0x80 && (std::isalnum(unit) || unit == u'_');
        if (!word && !(unit == u'$' && at + 1 == text.size())) return false;
    }
    return true;
}

TextView trimmed(TextView text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

// The program's functions are not part of an expression's program: a call of one is refused
// by its name.
bool callsAFunction(const CodeImage& image, TextView expression) {
    const Text lower = toLower(expression);
    for (const FunctionLayout& function : image.functions) {
        for (std::size_t at = lower.find(function.name); at != Text::npos;
             at = lower.find(function.name, at + 1)) {
            const bool starts =
                at == 0 ||
                !(std::isalnum(lower[at - 1] < 0x80 ? lower[at - 1] : 0) || lower[at - 1] == u'_');
            std::size_t after = at + function.name.size();
            while (after < lower.size() && lower[after] == u' ')
                ++after;
            if (starts && after < lower.size() && lower[after] == u'(') return true;
        }
    }
    return false;
}

}  // namespace

Evaluation evaluateExpression(DebugEngine& engine, TextView expression, std::size_t frame) {
    Evaluation result;
    expression = trimmed(expression);
    if (isName(expression)) {
        // A variable alone is shown as it is held, not as a copy through the stack.
        const std::vector<Visible> visible = visibleFrom(engine, frame);
        const Visible* variable = visibleNamed(visible, expression);
        const Value* value =
            variable != nullptr ? recordAt(engine.machine, variable->address) : nullptr;
        if (value == nullptr) {
            result.error = u"No variable " + Text(expression) + u" here";
            return result;
        }
        result.value = describe(engine.machine, *value, Text(expression));
        return result;
    }
    if (callsAFunction(engine.machine.image, expression)) {
        result.error = kRefusedCall;
        return result;
    }
    const Text statement = u"qzdebugresult = (" + Text(expression) + u")";
    const std::shared_ptr<EvalProgram> program = compileFor(engine, statement, frame, false);
    Machine* machine = runProgram(engine, *program, frame, result.error);
    if (machine == nullptr) return result;
    const SlotLayout* resultSlot = program->image.find(u"qzdebugresult");
    const Value* held = program->copied && resultSlot != nullptr
                            ? machine->peekRecord(resultSlot->number)
                            : nullptr;
    if (held == nullptr && (program->copied || machine->sp < 1)) {
        result.error = u"Not an expression";
        return result;
    }
    Value shown = held != nullptr ? *held : machine->top();
    // An element read from an array is one value, whatever bits it carries.
    if (shown.size == 0) shown.flags &= static_cast<std::uint16_t>(~kFlagArray);
    result.value = describe(*machine, shown, Text(expression));
    return result;
}

// ---- views ----

DebugView::DebugView(Machine& machine, const Debugger& debugger, PauseReason reason,
                     Text stopReason)
    : machine_(machine), debugger_(debugger), reason_(reason), stopReason_(std::move(stopReason)) {}

std::uint32_t DebugView::line() const {
    return lineAt(machine_, machine_.pc);
}

std::vector<DebugFrame> DebugView::frames() const {
    const std::vector<DebugEngine::Call>& calls = debugger_.engine_->calls;
    std::vector<DebugFrame> frames;
    int pc = machine_.pc;
    for (std::size_t index = calls.size(); index > 0; --index) {
        const DebugEngine::Call& call = calls[index - 1];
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
        if (slot.global() && !slot.constant && !compilersOwn(slot)) byAddress[slot.number] = &slot;
    std::vector<DebugValue> values;
    for (const auto& [address, slot] : byAddress)
        if (const Value* value = recordAt(machine_, address))
            values.push_back(describe(machine_, *value, shownName(*slot)));
    return values;
}

std::vector<DebugValue> DebugView::locals(std::size_t frame) const {
    const std::vector<DebugEngine::Call>& calls = debugger_.engine_->calls;
    if (frame >= calls.size()) return {};
    const DebugEngine::Call& call = calls[calls.size() - 1 - frame];
    const Frame& machineFrame = machine_.frames[static_cast<std::size_t>(call.machineFrame)];
    const FunctionLayout* function = machine_.image.function(call.function);
    const int parameters = function != nullptr ? function->parameterCount : 0;
    std::vector<DebugValue> values;
    for (const SlotLayout* slot : localSlots(machine_.image, call.function)) {
        if (slot->number >= machineFrame.localCount || hiddenByGlobal(machine_.image, *slot) ||
            compilersOwn(*slot))
            continue;
        const int address = machineFrame.base + slot->number;
        const Value* value = recordAt(machine_, address);
        if (value == nullptr) continue;  // a reference parameter not bound yet
        DebugValue shown = describe(machine_, *value, shownName(*slot));
        shown.parameter = slot->number < parameters;
        shown.byReference = slot->number < machineFrame.paramCount;
        values.push_back(std::move(shown));
    }
    return values;
}

std::optional<DebugValue> DebugView::find(TextView name, std::size_t frame) const {
    const std::vector<DebugValue> local = locals(frame);
    const std::vector<DebugValue> global = globals();
    for (const bool exact : {true, false}) {
        if (const DebugValue* found = findByName(local, name, exact)) return *found;
        if (const DebugValue* found = findByName(global, name, exact)) return *found;
    }
    return std::nullopt;
}

int DebugView::breakpointNumber() const {
    return debugger_.engine_->pausedHit;
}

std::optional<WatchChange> DebugView::watchChange() const {
    return debugger_.engine_->pausedChange;
}

std::uint64_t DebugView::position() const {
    return machine_.executed;
}

bool DebugView::inPast() const {
    return machine_.executed < debugger_.engine_->furthest;
}

std::uint64_t DebugView::outputWrites() const {
    return debugger_.engine_->outputWrites;
}

std::uint64_t DebugView::furthestOutputWrites() const {
    const DebugEngine& engine = *debugger_.engine_;
    return std::max(engine.furthestWrites, engine.outputWrites);
}

Evaluation DebugView::evaluate(TextView expression, std::size_t frame) const {
    return evaluateExpression(*debugger_.engine_, expression, frame);
}

Text DebugView::assign(TextView target, TextView expression, std::size_t frame) const {
    DebugEngine& engine = *debugger_.engine_;
    const Text name = toLower(target.substr(0, target.find(u'(')));
    const std::vector<Visible> visible = visibleFrom(engine, frame);
    const Visible* variable = visibleNamed(visible, name);
    if (variable == nullptr) return u"No variable " + Text(name) + u" here";
    if (variable->slot->type == kTypeObject || variable->slot->type == kTypePointer)
        return u"set var changes numbers, texts and array elements only";
    // What an expression may not do, its assignment may not either.
    if (callsAFunction(engine.machine.image, Text(target) + u" = " + Text(expression)))
        return kRefusedCall;
    const std::shared_ptr<EvalProgram> program =
        compileFor(engine, Text(target) + u" = (" + Text(expression) + u")", frame, true);
    Text error;
    Machine* machine = runProgram(engine, *program, frame, error);
    if (machine == nullptr) return error;
    const SlotLayout* slot = program->image.find(variable->name);
    Value* to = const_cast<Value*>(recordAt(machine_, variable->address));
    const Value* from = slot != nullptr ? machine->peekRecord(slot->number) : nullptr;
    if (to == nullptr || from == nullptr) return u"No variable " + Text(name) + u" here";
    // Where the record was last fetched from stays the paused run's.
    const std::uint16_t source = to->source;
    const std::uint16_t index = to->index;
    *to = *from;
    to->source = source;
    to->index = index;
    // Texts the expression's program pinned go with it: the variable takes its own copies.
    if (!to->sharedText().counted() && !to->sharedText().empty()) to->editText();
    auto texts = to->texts();
    for (std::size_t element = 0; element < texts.size(); ++element) {
        SharedText& text = texts[element];
        if (!text.counted() && !text.empty()) text = Text(text.get());
    }
    // The run from here is another one: what came after this point is gone.
    if (engine.history) engine.dropFuture();
    engine.refreshWatches();
    return {};
}

Text DebugEngine::watchedText(const WatchState& watch) const {
    const Value* value = recordAt(machine, watch.address);
    if (value == nullptr) return u"?";
    if (watch.element < 0) return describe(machine, *value, {}).summary();
    const auto index = static_cast<std::size_t>(watch.element);
    if (index >= static_cast<std::size_t>(std::max<std::int16_t>(value->size, 0))) return u"?";
    return element(*value, index).summary();
}

int Debugger::addWatchpoint(const DebugView& view, TextView expression, std::size_t frame,
                            Text& error) {
    DebugEngine& engine = *engine_;
    const std::size_t open = expression.find(u'(');
    const Text name = toLower(expression.substr(0, open));
    const std::vector<Visible> visible = visibleFrom(engine, frame);
    const Visible* variable = visibleNamed(visible, name);
    if (variable == nullptr) {
        error = u"No variable " + name + u" here";
        return 0;
    }
    DebugEngine::WatchState state;
    state.address = variable->address;
    if (open != TextView::npos) {
        const std::size_t close = expression.rfind(u')');
        if (close == TextView::npos || close < open) {
            error = u"watch takes NAME or NAME(INDEX)";
            return 0;
        }
        const Evaluation index =
            view.evaluate(expression.substr(open + 1, close - open - 1), frame);
        if (!index.value) {
            error = index.error;
            return 0;
        }
        state.element = static_cast<int>(index.value->integer);
        const Value* record = recordAt(engine.machine, variable->address);
        if (record == nullptr || state.element < 0 || state.element >= record->size) {
            error = u"No element " + integerToText(state.element) + u" in " + name;
            return 0;
        }
    }
    const bool local = !variable->slot->global();
    state.depth = local ? engine.calls.size() - std::min(frame, engine.calls.size()) : 0;
    state.number = nextNumber_++;
    state.last = engine.watchedText(state);
    Watchpoint watchpoint;
    watchpoint.number = state.number;
    watchpoint.expression = Text(expression);
    if (local) {
        const FunctionLayout* function =
            engine.machine.image.function(engine.calls[state.depth - 1].function);
        if (function != nullptr) watchpoint.function = function->name;
    }
    watchpoints_.push_back(std::move(watchpoint));
    engine.watches.push_back(std::move(state));
    engine.updateSlow();
    return watchpoints_.back().number;
}

// ---- display ----

namespace {

Text scalarSummary(std::uint16_t flags, std::int64_t integer, double real, const Text& text) {
    // The representation print would show: Float, then String, then Integer.
    if (flags & kFlagFloat) return floatToText(real);
    if (flags & kFlagString) return u"\"" + text + u"\"";
    return integerToText(integer);
}

Text count(std::size_t number, const Text& singular) {
    return integerToText(static_cast<std::int64_t>(number)) + u" " + singular +
           (number == 1 ? u"" : u"s");
}

}  // namespace
Text DebugValue::summary() const {
    if (flags & kFlagArray) {
        Text shown = u"{";
        for (std::size_t index = 0; index < children.size() && index < kSummaryElements; ++index)
            shown += (index == 0 ? u"" : u", ") + children[index].summary();
        if (children.size() > kSummaryElements) shown += u", ...";
        return shown + u"}";
    }
    if (flags & kFlagObject) {
        if (flags & kValueRecord)
            return u"record table (" + count(children.empty() ? 0 : children.size() - 1, u"row") +
                   u")";
        if (flags & kValueList) return u"list (" + count(children.size(), u"item") + u")";
        return u"object";
    }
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
