// What the machine means: the plain handler of each instruction of control flow, calls, fetch
// and store, printing and the operators, the switch that names one for every opcode, and the
// plain loop. The threaded loop (threaded.cpp) runs the same instructions faster and must
// leave exactly what these leave.
#include <algorithm>
#include <array>
#include <utility>

#include "machine/binary_operators.h"
#include "machine/conversions.h"
#include "machine/library.h"
#include "machine/machine_state.h"
#include "machine/objects.h"
#include "machine/operators.h"
#include "machine/program_output.h"
#include "machine/steps.h"
#include "machine/strings.h"

namespace qz {

#define QZ_BINARY_CASE(kind, group) case Opcode::kind:

// What each instruction means: one line per instruction the machine runs, with its operands
// and stack effect, each to its plain handler; every other kind an instruction may carry passes
// without effect. Inlined into the plain loop and into the handler table below.
[[gnu::always_inline]] inline bool Machine::executeAs(Opcode opcode,
                                                      const Instruction& instruction) {
    using namespace objects;
    using namespace strings;
    using namespace library;
    switch (opcode) {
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
        case Opcode::PRTS:
            return printTop(instruction);  // pops and prints as text
        // clang-format off
        case Opcode::PRTC: return printCharacter(instruction);  // pops and prints a character
        // operators: pop the right operand, leave the result in the left one
        QZ_BINARY_OPERATORS(QZ_BINARY_CASE)
            return binaryOperator(instruction);
        // clang-format on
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

[[gnu::always_inline]] inline bool Machine::execute(const Instruction& instruction) {
    return executeAs(opcodeOf(instruction.op), instruction);
}

#undef QZ_BINARY_CASE

namespace {

template <std::size_t... Op>
constexpr std::array<Handler, sizeof...(Op)> makeHandlers(std::index_sequence<Op...>) {
    return {[](Machine& machine, const Instruction& instruction) {
        return machine.executeAs(opcodeOf(static_cast<std::uint8_t>(Op)), instruction);
    }...};
}

}  // namespace

// One function per op byte, each the switch folded to its one case: an instruction the threaded
// loop does not run inline costs one indirect call, not a switch behind a call.
const std::array<Handler, 256> kPlainHandlers = makeHandlers(std::make_index_sequence<256>());

// The threaded loop unless the run asks for the plain one; a debugger's checkpoint grants whole
// lines at a time, which the threaded loop runs fast as well.
bool Machine::dispatch() {
    if (environment.plainLoop) return dispatchPlain();
    return dispatchThreaded();
}

// One instruction at a time through the switch: the reference the threaded loop is held to.
bool Machine::dispatchPlain() {
    const Instruction* const instructions = code.data();
    std::uint64_t left = countdown;
    for (;;) {
        if (left == 0) {
            if (!checkpoint()) return false;
            left = countdown;
        }
        --left;
        const Instruction& instruction = instructions[pc];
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
        Value& slot = top();
        if ((variable->flags & kTypeBits) == 0) {
            // No array to read: the slot takes the element's number and the bits alone.
            slot.index = static_cast<std::uint16_t>(element);
            slot.flags = variable->flags;
        } else if (!fetchElement(slot, *variable, element, address)) {
            // It fails only for an element outside the array, which checkIndex reports.
            return checkIndex(element, accessedLength(*variable, variable->flags));
        }
    }
    top().source = static_cast<std::uint16_t>(address);
    return true;
}

bool Machine::writeElement(Value& target, std::int64_t element, std::uint16_t typeBits,
                           const Value& value) {
    if ((typeBits & kTypeBits) == 0) return true;
    // A text made for this element (it has no other holder yet) is charged as it is kept.
    if (keepsCountedText(typeBits, value) && !charge(value.sharedText().heldShare())) return false;
    // It fails only for an element outside the array, which checkIndex reports.
    return storeIntoElement(target, element, typeBits, value) ||
           checkIndex(element, accessedLength(target, typeBits));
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

bool Machine::pushFrame(const Instruction& instruction) {
    return pushFrameFast(instruction);
}
bool Machine::call(const Instruction& instruction) {
    return callFast(instruction);
}
bool Machine::returnFromCall(const Instruction& instruction) {
    return returnFromCallFast(instruction);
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

bool Machine::binaryOperator(const Instruction& instruction) {
    if (!needs(2)) return false;
    // A concatenation makes a new text, or a longer one in place.
    if (instruction.kind() == NodeKind::ADD && below().has(kFlagString) &&
        !chargeText(below().text().size() + top().text().size()))
        return false;
    const OperatorFault fault = applyBinary(instruction.kind(), below(), top());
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
