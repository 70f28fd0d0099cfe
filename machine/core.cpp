// The dispatch loop and the opcodes of control flow, calls, fetch and store, and printing.
#include "machine/conversions.h"
#include "machine/library.h"
#include "machine/machine_state.h"
#include "machine/objects.h"
#include "machine/operators.h"
#include "machine/program_output.h"
#include "machine/strings.h"

namespace qz {

// One line per instruction the machine runs, with its operands and stack effect; every other
// kind an instruction may carry passes without effect.
// Inlined into the dispatch loop: a call per instruction would cost more than most handlers.
[[gnu::always_inline]] inline bool Machine::execute(const Instruction& instruction) {
    using namespace objects;
    using namespace strings;
    using namespace library;
    switch (opcodeOf(instruction.op)) {
        // control flow
        case Opcode::NOOP: return noop(instruction);      // marks where DATE counts from
        case Opcode::JMP: return jump(instruction);       // pc += a
        case Opcode::JZ: return jumpIfZero(instruction);  // pops; pc += a when 0
        case Opcode::HALT:
            return halt(instruction);  // ends the run
        // calls
        case Opcode::PUSHSP: return pushFrame(instruction);    // frame of function a, b by ref
        case Opcode::CALL: return call(instruction);           // continues at a + 1
        case Opcode::RET: return returnFromCall(instruction);  // result at savedSp + 1
        case Opcode::FUNCADDR:
            return functionAddress(instruction);  // pushes a + 1
        // variables
        case Opcode::FETCH: return fetch(instruction);  // pushes var(a) or an element
        case Opcode::PUSH: return fetch(instruction);
        case Opcode::STORE: return storeValue(instruction);  // pops into var(a) or binds
        case Opcode::INC: return increment(instruction);     // var(a).integer += 1
        case Opcode::DEC: return increment(instruction);     // var(a).integer -= 1
        case Opcode::ACCU:
            return accumulate(instruction);  // var(a) += var at address b
        // printing
        case Opcode::PRTS: return printTop(instruction);  // pops and prints as text
        case Opcode::PRTC:
            return printCharacter(instruction);  // pops and prints a character
        // operators: pop the right operand, leave the result in the left one
        case Opcode::ADD: return binaryOperator(instruction);
        case Opcode::SUB: return binaryOperator(instruction);
        case Opcode::MUL: return binaryOperator(instruction);
        case Opcode::DIV: return binaryOperator(instruction);
        case Opcode::MOD: return binaryOperator(instruction);
        case Opcode::LT: return binaryOperator(instruction);
        case Opcode::LE: return binaryOperator(instruction);
        case Opcode::GT: return binaryOperator(instruction);
        case Opcode::GE: return binaryOperator(instruction);
        case Opcode::EQ: return binaryOperator(instruction);
        case Opcode::NE: return binaryOperator(instruction);
        case Opcode::AND: return binaryOperator(instruction);
        case Opcode::OR: return binaryOperator(instruction);
        case Opcode::XOR: return binaryOperator(instruction);
        case Opcode::NEG: return unaryOperator(instruction);  // top changed in place
        case Opcode::NOT: return unaryOperator(instruction);
        case Opcode::BNOT: return unaryOperator(instruction);
        // run-time data
        case Opcode::MOV: return move(instruction);         // var(a) to var(b)
        case Opcode::ADROF: return addressOf(instruction);  // top.integer = top.source
        case Opcode::BYREF: return addressOf(instruction);  // the same, marked by-reference
        case Opcode::POKE: return poke(instruction);        // stores through a pointer
        case Opcode::REDIM: return redim(instruction);      // pops the new size of var(a)
        case Opcode::SIZE: return sizeOf(instruction);      // pushes var(a).size
        case Opcode::TYPE:
            return typeOf(instruction);  // pushes var(a)'s type name
        // objects: the object variable is var(b)
        case Opcode::NEW: return create(*this, instruction);  // new object, or a copy of var(a)
        case Opcode::INITOBJ: return startIteration(*this, instruction);
        case Opcode::FOREACH: return enterLoop(*this, instruction);   // body, or out by a
        case Opcode::LOOPOBJ: return repeatLoop(*this, instruction);  // advances, back by a
        case Opcode::GET: return get(*this, instruction);             // pushes the current element
        case Opcode::ADDOBJ: return add(*this, instruction);          // pops a value and adds it
        case Opcode::DELOBJ: return objects::remove(*this, instruction);
        case Opcode::OBJPOS: return position(*this, instruction);
        case Opcode::NEWREC: return newRecord(*this, instruction);
        case Opcode::DELREC: return deleteRecord(*this, instruction);
        case Opcode::REPLACE: return objects::replace(*this, instruction);
        case Opcode::CONVERT: return convert(*this, instruction);  // var(b)'s items into var(a)
        case Opcode::KILLOBJ: return destroy(*this, instruction);
        // string built-ins: the result replaces the first argument
        case Opcode::INTF: return nearestInteger(*this, instruction);
        case Opcode::LEN: return length(*this, instruction);
        case Opcode::MID: return mid(*this, instruction);
        case Opcode::FORMAT: return format(*this, instruction);
        case Opcode::TRIM: return trim(*this, instruction);
        case Opcode::LSET: return leftAlign(*this, instruction);
        case Opcode::RSET: return rightAlign(*this, instruction);
        case Opcode::STRCASE: return changeCase(*this, instruction);
        case Opcode::FINDSTR: return find(*this, instruction);
        case Opcode::STRREP: return repeat(*this, instruction);
        case Opcode::STRFIELD: return split(*this, instruction);
        case Opcode::REVSTR: return reverse(*this, instruction);
        case Opcode::CNTSTR: return count(*this, instruction);
        case Opcode::REPSTR: return strings::replace(*this, instruction);
        case Opcode::HEX: return hexadecimal(*this, instruction);
        case Opcode::REMOVESTR: return strings::remove(*this, instruction);
        case Opcode::INSSTR: return insert(*this, instruction);
        // date, random, timer and EVAL
        case Opcode::DATE: return date(*this, instruction);  // arguments since the last NOOP
        case Opcode::FORMDATE: return formatDate(*this, instruction);
        case Opcode::PARSEDATE: return parseDate(*this, instruction);
        case Opcode::RND: return random(*this, instruction);
        case Opcode::RANDARRAY: return shuffle(*this, instruction);  // var(a) in place
        case Opcode::INITTIMER: return startTimer(*this, instruction);
        case Opcode::ENDTIMER: return endTimer(*this, instruction);
        case Opcode::EVAL: return evaluate(*this, instruction);
        // listed opcodes without effect, and kinds that are no opcode
        case Opcode::Inert: return true;
    }
    return true;
}

bool Machine::dispatch() {
    for (;;) {
        const Instruction& instruction = code[pc];
        // One test per instruction: trace, step limit and poll all wait for the countdown.
        if (countdown == 0 && !checkpoint()) return false;
        --countdown;
        next = pc + 1;
        if (!execute(instruction)) return halted;
        pc = next;
    }
}

// ---- control flow ----

bool Machine::noop(const Instruction&) {
    // The spare entry behind the code is reached only by running off its end.
    if (pc == endOfCode) return stop(u"invalid jump");
    lastNoop = pc;
    return true;
}

bool Machine::jump(const Instruction& instruction) {
    return jumpTo(std::int64_t{pc} + instruction.a);
}

bool Machine::jumpIfZero(const Instruction& instruction) {
    if (!needs(1)) return false;
    const bool zero = top().integer() == 0;
    drop();
    return jumpTo(zero ? std::int64_t{pc} + instruction.a : pc + 1);
}

bool Machine::halt(const Instruction&) {
    halted = true;
    return false;
}

bool Machine::functionAddress(const Instruction& instruction) {
    if (!push()) return false;
    top().integer() = std::int64_t{instruction.a} + 1;
    top().flags = kFlagInteger;
    return true;
}

// ---- variables: counting ----

bool Machine::increment(const Instruction& instruction) {
    Value* variable = varA(instruction);
    if (variable == nullptr) return false;
    const int step = instruction.kind() == NodeKind::INC ? 1 : -1;
    variable->integer() = wrappingAdd(variable->integer(), step);
    return true;
}

bool Machine::accumulate(const Instruction& instruction) {
    Value* variable = varA(instruction);
    Value* addend = variable ? operandRecord(instruction.b) : nullptr;
    if (addend == nullptr) return false;
    variable->integer() = wrappingAdd(variable->integer(), addend->integer());
    return true;
}

// ---- fetch and store ----

namespace {

// Copies element `element` of variable onto slot, by the variable's bits Integer, String,
// Float; the slot keeps everything else it held.
void copyElement(Value& slot, const Value& variable, std::size_t element) {
    if (variable.has(kFlagInteger)) {
        slot.integer() = variable.ints[element];
    } else if (variable.has(kFlagString)) {
        slot.setText(variable.texts[element]);
        if (element == 0) slot.textAssigned = variable.textAssigned;
    } else if (variable.has(kFlagFloat)) {
        slot.real() = variable.floats[element];
    }
}

// The length of the array an element access reads, by the bits Integer, String, Float.
std::size_t accessedLength(const Value& variable, std::uint16_t typeBits) {
    if (typeBits & kFlagInteger) return variable.ints.size();
    if (typeBits & kFlagString) return variable.texts.size();
    if (typeBits & kFlagFloat) return variable.floats.size();
    return 0;
}

// Copies one representation of value into a scalar variable, by its bits Integer, String,
// Float, unconverted.
void storeScalar(Value& variable, const Value& value) {
    if (variable.has(kFlagInteger))
        variable.integer() = value.integer();
    else if (variable.has(kFlagString))
        variable.copyTextFrom(value);
    else if (variable.has(kFlagFloat))
        variable.real() = value.real();
}

}  // namespace

bool Machine::fetch(const Instruction& instruction) {
    int address = addressA(instruction);
    Value* variable = operandRecord(address);
    if (variable == nullptr) return false;
    std::uint16_t pointerIndex = 0;
    if (variable->has(kFlagPointer)) {
        pointerIndex = variable->index;
        const std::int64_t pointed = variable->integer();
        variable = pointedRecord(pointed);
        if (variable == nullptr) return false;
        address = static_cast<int>(pointed);
    }
    if (variable->size == 0) {
        if (!push()) return false;
        top() = *variable;
    } else {
        std::int64_t element = 0;
        if (instruction.flags & kFlagPointer) {
            if (!push()) return false;
            element = pointerIndex;
        } else if (instruction.flags & kFlagIndexOnStack) {
            element = top().integer();  // the element replaces its index
        } else {
            const Value* indexVariable = varB(instruction);
            if (indexVariable == nullptr || !push()) return false;
            element = indexVariable->integer();
        }
        const std::uint16_t typeBits = variable->flags & (kFlagInteger | kFlagString | kFlagFloat);
        if (typeBits != 0 && !checkIndex(element, accessedLength(*variable, variable->flags)))
            return false;
        Value& slot = top();
        slot.index = static_cast<std::uint16_t>(element);
        slot.flags = variable->flags;
        if (typeBits != 0) copyElement(slot, *variable, static_cast<std::size_t>(element));
    }
    top().source = static_cast<std::uint16_t>(address);
    return true;
}

bool Machine::writeElement(Value& target, std::int64_t element, std::uint16_t typeBits,
                           const Value& value) {
    if ((typeBits & (kFlagInteger | kFlagString | kFlagFloat)) == 0) return true;
    if (!checkIndex(element, accessedLength(target, typeBits))) return false;
    const auto position = static_cast<std::size_t>(element);
    if (typeBits & kFlagInteger) {
        target.ints[position] = value.integer();
    } else if (typeBits & kFlagString) {
        if (position == 0)
            target.copyTextFrom(value);
        else
            target.texts[position] = value.text();
    } else {
        target.floats[position] = value.real();
    }
    return true;
}

bool Machine::storeValue(const Instruction& instruction) {
    if (!needs(1)) return false;
    const int address = addressA(instruction);
    Frame& frame = frames[frameIndex];
    if (frame.pendingBinds != 0) {
        // A parameter of a function declared with @@: the local becomes the caller's record.
        const int parameters = std::min<int>(frame.paramCount, frame.localCount);
        if (address < frame.base || address >= frame.base + parameters)
            return stop(u"invalid pointer");
        Value* argument = pointedRecord(top().source);
        if (argument == nullptr) return false;
        store[address] = argument;
        --frame.pendingBinds;
        drop();
        return true;
    }
    Value* variable = operandRecord(address);
    if (variable == nullptr) return false;
    if (variable->has(kFlagPointer)) {
        variable->integer() = top().source;
        variable->index = top().index;
    } else if (!variable->has(kFlagArray)) {
        storeScalar(*variable, top());
    } else {
        std::int64_t element = 0;
        if (instruction.flags & kFlagIndexOnStack) {
            if (!needs(2)) return false;
            element = top().integer();
            drop();
        } else {
            const Value* indexVariable = varB(instruction);
            if (indexVariable == nullptr) return false;
            element = indexVariable->integer();
        }
        if (!writeElement(*variable, element, instruction.flags, top())) return false;
    }
    drop();
    return true;
}

// ---- calls ----

bool Machine::pushFrame(const Instruction& instruction) {
    if (frameIndex + 1 >= kFrameCount) return stop(u"too many nested calls");
    const int callerDp = dp;
    const int callerTop = frames[frameIndex].top;
    Frame& frame = frames[++frameIndex];
    frame.paramCount = frame.pendingBinds = instruction.b;
    frame.savedSp = sp;
    frame.savedFp = callerDp;
    const auto function = static_cast<std::uint16_t>(instruction.a);
    frame.localTemplate =
        function < templateByFunction.size() ? templateByFunction[function] : nullptr;
    frame.base = callerTop;
    frame.top = callerTop;
    frame.localCount = 0;
    if (frame.localTemplate == nullptr) return true;
    const int count = frame.localTemplate->count();
    if (callerTop + count > kStoreSize) return stop(u"store full");
    frame.top = callerTop + count;
    frame.localCount = count;
    // By-reference parameters get no record: their STORE binds the caller's.
    for (int local = frame.paramCount; local < count; ++local) {
        Value* record = records.acquire();
        *record = frame.localTemplate->prototypes[local];
        store[callerTop + local] = owned[callerTop + local] = record;
    }
    return true;
}

bool Machine::call(const Instruction& instruction) {
    Frame& frame = frames[frameIndex];
    frame.returnPc = pc;
    if (!jumpTo(std::int64_t{instruction.a} + 1)) return false;
    dp = frame.base;
    return true;
}

bool Machine::returnFromCall(const Instruction&) {
    // Frame 0 is the global code, which has no caller to return to.
    if (frameIndex == 0) return stop(u"invalid jump");
    const Frame& frame = frames[frameIndex];
    for (int address = frame.base; address < frame.base + frame.localCount; ++address) {
        if (Value* record = owned[address]) {
            objects.release(record->object);
            records.release(record);
        }
        // No reference survives the frame: a pointer into it now names no record.
        owned[address] = store[address] = nullptr;
    }
    if (frame.savedSp + 1 > kMaxStackPointer) return stop(u"stack overflow");
    sp = frame.savedSp + 1;
    next = frame.returnPc + 1;
    dp = frame.savedFp;
    --frameIndex;
    return true;
}

// ---- printing ----

bool Machine::printTop(const Instruction&) {
    if (!needs(1)) return false;
    const Value& value = top();
    if (destination != nullptr) {
        if (value.has(kFlagFloat))
            writeProgramOutput(destination, floatToText(value.real()));
        else if (value.has(kFlagString))
            writeProgramOutput(destination, value.text());
        else if (value.has(kFlagInteger))
            writeProgramOutput(destination, integerToText(value.integer()));
    }
    drop();
    return true;
}

bool Machine::printCharacter(const Instruction&) {
    if (!needs(1)) return false;
    const auto character = static_cast<char16_t>(static_cast<std::uint16_t>(top().integer()));
    writeProgramOutput(destination, TextView(&character, 1));
    drop();
    return true;
}

// ---- operators ----

namespace {

// Two plain integers: the commonest case of every operator, and the one whose rules agree for
// all of them (the integer representations meet; the result is an Integer).
bool integerShortcut(NodeKind op, Value& left, const Value& right) {
    std::int64_t& l = left.integer();
    const std::int64_t r = right.integer();
    switch (op) {
        case NodeKind::ADD: l = wrappingAdd(l, r); return true;
        case NodeKind::SUB: l = wrappingSub(l, r); return true;
        case NodeKind::MUL: l = wrappingMul(l, r); return true;
        default: break;
    }
    switch (op) {
        case NodeKind::LT: l = l < r; break;
        case NodeKind::LE: l = l <= r; break;
        case NodeKind::GT: l = l > r; break;
        case NodeKind::GE: l = l >= r; break;
        case NodeKind::EQ: l = l == r; break;
        case NodeKind::NE: l = l != r; break;
        default: return false;
    }
    left.flags = kFlagInteger;  // a comparison's result is a plain Integer
    return true;
}

}  // namespace

bool Machine::binaryOperator(const Instruction& instruction) {
    if (!needs(2)) return false;
    const NodeKind op = instruction.kind();
    // The Constant bit, which a move from a literal copies, changes nothing here.
    constexpr std::uint16_t kIgnored = static_cast<std::uint16_t>(~kFlagConstant);
    if ((below().flags & kIgnored) == kFlagInteger && (top().flags & kIgnored) == kFlagInteger &&
        integerShortcut(op, below(), top())) {
        drop();
        return true;
    }
    const OperatorFault fault = applyBinary(op, below(), top());
    drop();
    switch (fault) {
        case OperatorFault::None: return true;
        case OperatorFault::DivisionByZero: return stop(u"division by zero");
        case OperatorFault::TextTooLong: return stop(u"text too long");
    }
    return true;
}

bool Machine::unaryOperator(const Instruction& instruction) {
    if (!needs(1)) return false;
    applyUnary(instruction.kind(), top());
    return true;
}

}  // namespace qz
