// The dispatch loop and the opcodes of control flow, calls, fetch and store, and printing.
#include "machine/conversions.h"
#include "machine/library.h"
#include "machine/machine_state.h"
#include "machine/objects.h"
#include "machine/operators.h"
#include "machine/program_output.h"
#include "machine/strings.h"

namespace qz {

bool Machine::dispatch() {
    for (;;) {
        const Instruction& instruction = code[pc];
        // One test per instruction: trace, step limit and poll all wait for the countdown.
        if (countdown == 0 && !checkpoint()) return false;
        --countdown;
        const NodeKind op = instruction.kind();
        switch (op) {
            // ---- control flow ----
            case NodeKind::NOOP:
                // The spare entry behind the code is reached only by running off its end.
                if (pc == endOfCode) return stop(u"invalid jump");
                lastNoop = pc;
                break;
            case NodeKind::JMP:  // pc += a
                if (!jumpTo(std::int64_t{pc} + instruction.a)) return false;
                continue;
            case NodeKind::JZ: {  // pops the condition; jumps by a when its integer is 0
                if (!needs(1)) return false;
                const bool zero = top().integer() == 0;
                drop();
                if (!jumpTo(zero ? std::int64_t{pc} + instruction.a : pc + 1)) return false;
                continue;
            }
            case NodeKind::HALT: return true;

            // ---- variables ----
            case NodeKind::FETCH:  // pushes var(a), or one element of it
            case NodeKind::PUSH:
                if (!fetch(instruction)) return false;
                break;
            case NodeKind::STORE:  // pops into var(a), an element of it, or binds a parameter
                if (!storeValue(instruction)) return false;
                break;
            case NodeKind::INC:  // var(a).integer += 1
            case NodeKind::DEC: {
                Value* variable = varA(instruction);
                if (variable == nullptr) return false;
                variable->integer() =
                    wrappingAdd(variable->integer(), op == NodeKind::INC ? 1 : -1);
                break;
            }
            case NodeKind::ACCU: {  // var(a).integer += integer at absolute address b
                Value* variable = varA(instruction);
                Value* addend = variable ? operandRecord(instruction.b) : nullptr;
                if (addend == nullptr) return false;
                variable->integer() = wrappingAdd(variable->integer(), addend->integer());
                break;
            }

            // ---- calls ----
            case NodeKind::PUSHSP:  // opens the frame of function a with b by-reference params
                if (!pushFrame(instruction)) return false;
                break;
            case NodeKind::CALL:  // continues at a + 1 in the frame PUSHSP opened
                if (!call(instruction)) return false;
                continue;
            case NodeKind::RET:  // releases the locals; the result is left at savedSp + 1
                if (!returnFromCall()) return false;
                break;
            case NodeKind::FUNCADDR:  // pushes the index of function a's first instruction
                if (!push()) return false;
                top().integer() = std::int64_t{instruction.a} + 1;
                top().flags = kFlagInteger;
                break;

            // ---- printing ----
            case NodeKind::PRTS:  // pops a value and prints it as text
                if (!printTop()) return false;
                break;
            case NodeKind::PRTC:  // pops a character code and prints that character
                if (!printCharacter()) return false;
                break;

            // ---- operators: pop the right operand, leave the result in the left one ----
            case NodeKind::ADD:
            case NodeKind::SUB:
            case NodeKind::MUL:
            case NodeKind::DIV:
            case NodeKind::MOD:
            case NodeKind::LT:
            case NodeKind::LE:
            case NodeKind::GT:
            case NodeKind::GE:
            case NodeKind::EQ:
            case NodeKind::NE:
            case NodeKind::AND:
            case NodeKind::OR:
            case NodeKind::XOR:
                if (!binaryOperator(op)) return false;
                break;
            case NodeKind::NEG:  // top changed in place
            case NodeKind::NOT:
            case NodeKind::BNOT: applyUnary(op, top()); break;

            // ---- run-time data ----
            case NodeKind::MOV:  // copies var(a) to var(b) without the stack
                if (!move(instruction)) return false;
                break;
            case NodeKind::ADROF:  // top.integer = top.source
                if (!addressOf(kFlagInteger)) return false;
                break;
            case NodeKind::BYREF:
                if (!addressOf(kValueByRef)) return false;
                break;
            case NodeKind::POKE:  // stores through a pointer
                if (!poke(instruction)) return false;
                break;
            case NodeKind::REDIM:  // pops the new size of var(a)
                if (!redim(instruction)) return false;
                break;
            case NodeKind::SIZE:  // pushes var(a).size
                if (!sizeOf(instruction)) return false;
                break;
            case NodeKind::TYPE:  // pushes the type name of var(a)
                if (!typeOf(instruction)) return false;
                break;

            // ---- objects: the object variable is var(b) (objects.h) ----
            case NodeKind::NEW:  // makes var(b)'s object, or copies var(a) with its object
                if (!objects::create(*this, instruction)) return false;
                break;
            case NodeKind::INITOBJ:  // starts an iteration
                if (!objects::startIteration(*this, instruction)) return false;
                break;
            case NodeKind::FOREACH:  // enters the body, or jumps out by a
                if (!objects::enterLoop(*this, instruction)) return false;
                continue;
            case NodeKind::LOOPOBJ:  // advances, then jumps back by a
                if (!objects::repeatLoop(*this, instruction)) return false;
                continue;
            case NodeKind::GET:  // pushes the current element
                if (!objects::get(*this, instruction)) return false;
                break;
            case NodeKind::ADDOBJ:  // pops a value and adds it
                if (!objects::add(*this, instruction)) return false;
                break;
            case NodeKind::DELOBJ:  // top: index -> index removed or -1
                if (!objects::remove(*this, instruction)) return false;
                break;
            case NodeKind::OBJPOS:  // pops the column; below: index or row -> position or -1
                if (!objects::position(*this, instruction)) return false;
                break;
            case NodeKind::NEWREC:  // pops the key of a new current row
                if (!objects::newRecord(*this, instruction)) return false;
                break;
            case NodeKind::DELREC:  // top: row -> row removed or -1
                if (!objects::deleteRecord(*this, instruction)) return false;
                break;
            case NodeKind::REPLACE:  // pops index and value and replaces that element
                if (!objects::replace(*this, instruction)) return false;
                break;
            case NodeKind::CONVERT:  // fills var(a) from the list or record table var(b)
                if (!objects::convert(*this, instruction)) return false;
                break;
            case NodeKind::KILLOBJ:  // releases var(b)'s object
                if (!objects::destroy(*this, instruction)) return false;
                break;

            // ---- string built-ins: the result replaces the first argument (strings.h) ----
            case NodeKind::INTF:
                if (!strings::nearestInteger(*this)) return false;
                break;
            case NodeKind::LEN:
                if (!strings::length(*this)) return false;
                break;
            case NodeKind::MID:
                if (!strings::mid(*this)) return false;
                break;
            case NodeKind::FORMAT:
                if (!strings::format(*this)) return false;
                break;
            case NodeKind::TRIM:
                if (!strings::trim(*this)) return false;
                break;
            case NodeKind::LSET:
                if (!strings::leftAlign(*this)) return false;
                break;
            case NodeKind::RSET:
                if (!strings::rightAlign(*this)) return false;
                break;
            case NodeKind::STRCASE:
                if (!strings::changeCase(*this)) return false;
                break;
            case NodeKind::FINDSTR:
                if (!strings::find(*this)) return false;
                break;
            case NodeKind::STRREP:
                if (!strings::repeat(*this)) return false;
                break;
            case NodeKind::STRFIELD:
                if (!strings::split(*this, instruction)) return false;
                break;
            case NodeKind::REVSTR:
                if (!strings::reverse(*this)) return false;
                break;
            case NodeKind::CNTSTR:
                if (!strings::count(*this)) return false;
                break;
            case NodeKind::REPSTR:
                if (!strings::replace(*this)) return false;
                break;
            case NodeKind::HEX:
                if (!strings::hexadecimal(*this)) return false;
                break;
            case NodeKind::REMOVESTR:
                if (!strings::remove(*this)) return false;
                break;
            case NodeKind::INSSTR:
                if (!strings::insert(*this)) return false;
                break;

            // ---- date, random, timer and EVAL (library.h) ----
            case NodeKind::DATE:  // the argument count is the distance from the last NOOP
                if (!library::date(*this)) return false;
                break;
            case NodeKind::FORMDATE:
                if (!library::formatDate(*this)) return false;
                break;
            case NodeKind::PARSEDATE:
                if (!library::parseDate(*this)) return false;
                break;
            case NodeKind::RND:
                if (!library::random(*this)) return false;
                break;
            case NodeKind::RANDARRAY:  // shuffles var(a) in place
                if (!library::shuffle(*this, instruction)) return false;
                break;
            case NodeKind::INITTIMER:
                if (!library::startTimer(*this)) return false;
                break;
            case NodeKind::ENDTIMER:  // pushes the milliseconds of the latest open timer
                if (!library::endTimer(*this)) return false;
                break;
            case NodeKind::EVAL:
                if (!library::evaluate(*this)) return false;
                break;

            // ---- opcodes without effect ----
            case NodeKind::SWAP:
            case NodeKind::NDXOBJ:
            case NodeKind::SORTOBJ:
            case NodeKind::NoMoreObjs:
            case NodeKind::CONCAT:
            case NodeKind::PRINT: break;

            // ---- kinds that name no opcode: no effect either ----
            case NodeKind::Internal:
            case NodeKind::Sequence:
            case NodeKind::LeftBrace:
            case NodeKind::RightBrace:
            case NodeKind::LeftParent:
            case NodeKind::RightParent:
            case NodeKind::LeftSquare:
            case NodeKind::RightSquare:
            case NodeKind::SemiColon:
            case NodeKind::Colon:
            case NodeKind::Comma:
            case NodeKind::EndOfFile:
            case NodeKind::CodeStart:
            case NodeKind::Hole:
            case NodeKind::FUNC:
            case NodeKind::AddOne:
            case NodeKind::SubtractOne:
            case NodeKind::Variable:
            case NodeKind::Initialize_VAR:
            case NodeKind::If:
            case NodeKind::Else:
            case NodeKind::While:
            case NodeKind::Break:
            case NodeKind::Continue:
            case NodeKind::Function:
            case NodeKind::DIM:
            case NodeKind::Declare:
            case NodeKind::List:
            case NodeKind::Record:
            case NodeKind::Array:
            case NodeKind::AnyObject:
            case NodeKind::Assign:
            case NodeKind::Integer:
            case NodeKind::Float:
            case NodeKind::String:
            case NodeKind::Object:
            case NodeKind::Pointer:
            case NodeKind::NoMoreMusic: break;
        }
        ++pc;
    }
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

bool Machine::returnFromCall() {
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
    pc = frame.returnPc;
    dp = frame.savedFp;
    --frameIndex;
    return true;
}

// ---- printing ----

bool Machine::printTop() {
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

bool Machine::printCharacter() {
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

bool Machine::binaryOperator(NodeKind op) {
    if (!needs(1)) return false;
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

}  // namespace qz
