// The dispatch loop and the opcodes of control flow, calls, fetch and store, and printing.
#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "machine/conversions.h"
#include "machine/library.h"
#include "machine/machine_state.h"
#include "machine/objects.h"
#include "machine/operators.h"
#include "machine/program_output.h"
#include "machine/strings.h"

namespace qz {

// ---- fast paths ----
// The loop runs the common forms of its busiest instructions inline; whenever a check would
// fail or a form is unusual, the full handler runs the instruction from the start, so every
// stop and every rare path stays in one place.

namespace {

// Copies one representation of value into a scalar variable, by its bits Integer, String,
// Float, unconverted.
[[gnu::always_inline]] inline void storeScalar(Value& variable, const Value& value) {
    if (variable.has(kFlagInteger))
        variable.integer() = value.integer();
    else if (variable.has(kFlagString))
        variable.copyTextFrom(value);
    else if (variable.has(kFlagFloat))
        variable.real() = value.real();
}

// The operators read only a value's type bits: Constant, Array and the rest change nothing.
constexpr std::uint16_t kTypeBits = kFlagInteger | kFlagFloat | kFlagString;

// Element `element` of variable, by its bits Integer, String, Float, onto slot as a fetch
// leaves it (the slot keeps everything else it held); false, with nothing changed, when the
// element is outside the array read or the variable has no type bit.
[[gnu::always_inline]] inline bool fetchElement(Value& slot, const Value& variable,
                                                std::int64_t element, int address) {
    // A negative element turns into a huge one: outside every array.
    const auto at = static_cast<std::uint64_t>(element);
    const std::uint16_t flags = variable.flags;
    if (flags & kFlagInteger) {
        if (at >= variable.intCount) return false;
        slot.integer() = at == 0 ? variable.firstInt : variable.restArrays().ints[at - 1];
    } else if (flags & kFlagString) {
        if (at >= variable.textCount) return false;
        slot.setText(variable.texts()[at]);
        if (at == 0) slot.textAssigned = variable.textAssigned;
    } else if (flags & kFlagFloat) {
        if (at >= variable.floatCount) return false;
        slot.real() = at == 0 ? variable.firstFloat : variable.restArrays().floats[at - 1];
    } else {
        return false;
    }
    slot.index = static_cast<std::uint16_t>(element);
    slot.flags = flags;
    slot.source = static_cast<std::uint16_t>(address);
    return true;
}

// Writes element 0 of value into element `element` of target's typed array, the array chosen
// by typeBits in the order Integer, String, Float; false, with nothing changed, when the
// element is outside that array or typeBits has no type bit.
[[gnu::always_inline]] inline bool storeIntoElement(Value& target, std::int64_t element,
                                                    std::uint16_t typeBits, const Value& value) {
    const auto at = static_cast<std::uint64_t>(element);
    if (typeBits & kFlagInteger) {
        if (at >= target.intCount) return false;
        (at == 0 ? target.firstInt : target.restArrays().ints[at - 1]) = value.integer();
    } else if (typeBits & kFlagString) {
        if (at >= target.textCount) return false;
        if (at == 0)
            target.copyTextFrom(value);
        else
            target.restArrays().texts[at - 1] = value.texts().first();
    } else if (typeBits & kFlagFloat) {
        if (at >= target.floatCount) return false;
        (at == 0 ? target.firstFloat : target.restArrays().floats[at - 1]) = value.real();
    } else {
        return false;
    }
    return true;
}

// Whether a store into an element keeps a counted text, which the memory budget must see: the
// fast forms leave such stores to writeElement.
[[gnu::always_inline]] inline bool keepsCountedText(std::uint16_t typeBits, const Value& value) {
    return (typeBits & (kFlagInteger | kFlagString)) == kFlagString && value.sharedText().counted();
}

// The length of the array an element access reads, by the bits Integer, String, Float.
[[gnu::always_inline]] inline std::size_t accessedLength(const Value& variable,
                                                         std::uint16_t typeBits) {
    if (typeBits & kFlagInteger) return variable.ints().size();
    if (typeBits & kFlagString) return variable.texts().size();
    if (typeBits & kFlagFloat) return variable.floats().size();
    return 0;
}

}  // namespace

// The scalar forms alone, for the fused steps: small enough to inline many times over. The
// record a FETCH copies when it is a plain scalar, else nullptr.
[[gnu::always_inline]] inline const Value* Machine::scalarRecord(const Instruction& instruction,
                                                                 int& address) const {
    address = addressA(instruction);
    const Value* variable = peekRecord(address);
    if (variable == nullptr || !variable->plainScalar()) return nullptr;
    return variable;
}

// The same for the instruction at index `at`, through the global's record found at start.
[[gnu::always_inline]] inline const Value* Machine::scalarRecordAt(int at,
                                                                   const Instruction& instruction,
                                                                   int& address) const {
    const Value* variable = globalRecords[static_cast<std::size_t>(at)];
    if (variable == nullptr) return scalarRecord(instruction, address);
    address = static_cast<std::uint16_t>(instruction.a);
    return variable->plainScalar() ? variable : nullptr;
}

[[gnu::always_inline]] inline bool Machine::storeScalarTop(const Instruction& instruction) {
    Value* variable = peekRecord(addressA(instruction));
    if (variable == nullptr || variable->has(kFlagPointer) || variable->has(kFlagArray) ||
        frames[frameIndex].pendingBinds != 0)
        return false;
    storeScalar(*variable, top());
    --sp;
    return true;
}

[[gnu::always_inline]] inline bool Machine::fetchAbove(const Instruction& instruction,
                                                       const Value** fetched) {
    if (sp >= kMaxStackPointer) return false;
    const int address = addressA(instruction);
    const Value* variable = peekRecord(address);
    if (variable == nullptr || variable->has(kFlagPointer)) return false;
    Value& slot = stack[sp + 1];
    if (fetched != nullptr) *fetched = &slot;
    if (variable->size == 0) {
        slot = *variable;
        slot.source = static_cast<std::uint16_t>(address);
        if (fetched != nullptr) *fetched = variable;
    } else {
        if (instruction.flags & (kFlagPointer | kFlagIndexOnStack)) return false;
        const Value* indexVariable = peekRecord(addressB(instruction));
        if (indexVariable == nullptr ||
            !fetchElement(slot, *variable, indexVariable->integer(), address))
            return false;
    }
    ++sp;
    return true;
}

[[gnu::always_inline]] inline bool Machine::fetchFast(const Instruction& instruction) {
    if (fetchAbove(instruction)) return true;
    // An element whose index is on the stack: the element replaces its index.
    if ((instruction.flags & (kFlagIndexOnStack | kFlagPointer)) == kFlagIndexOnStack && sp >= 1) {
        const int address = addressA(instruction);
        const Value* variable = peekRecord(address);
        if (variable != nullptr && !variable->has(kFlagPointer) && variable->size != 0) {
            Value& slot = stack[sp];
            if (fetchElement(slot, *variable, slot.integer(), address)) return true;
        }
    }
    return fetch(instruction);
}

[[gnu::always_inline]] inline bool Machine::storeTop(const Instruction& instruction,
                                                     const Value* topValue) {
    if (sp < 1 || frames[frameIndex].pendingBinds != 0) return false;
    Value* variable = peekRecord(addressA(instruction));
    if (variable == nullptr || variable->has(kFlagPointer)) return false;
    const Value& value = topValue != nullptr ? *topValue : top();
    if (!variable->has(kFlagArray)) {
        storeScalar(*variable, value);
    } else {
        if ((instruction.flags & kFlagIndexOnStack) || keepsCountedText(instruction.flags, value))
            return false;
        const Value* indexVariable = peekRecord(addressB(instruction));
        if (indexVariable == nullptr ||
            !storeIntoElement(*variable, indexVariable->integer(), instruction.flags, value))
            return false;
    }
    --sp;
    return true;
}

[[gnu::always_inline]] inline bool Machine::storeFast(const Instruction& instruction) {
    if (storeTop(instruction)) return true;
    // An element whose index is on the stack above the value.
    if ((instruction.flags & kFlagIndexOnStack) && sp >= 2 &&
        frames[frameIndex].pendingBinds == 0) {
        Value* variable = peekRecord(addressA(instruction));
        if (variable != nullptr && !variable->has(kFlagPointer) && variable->has(kFlagArray) &&
            !keepsCountedText(instruction.flags, stack[sp - 1]) &&
            storeIntoElement(*variable, stack[sp].integer(), instruction.flags, stack[sp - 1])) {
            sp -= 2;
            return true;
        }
    }
    return storeValue(instruction);
}

namespace {

constexpr bool isComparison(NodeKind kind) {
    return kind == NodeKind::LT || kind == NodeKind::LE || kind == NodeKind::GT ||
           kind == NodeKind::GE || kind == NodeKind::EQ || kind == NodeKind::NE;
}
template <NodeKind Op>
constexpr bool kComparison = isComparison(Op);

// The operator on two integers, or a float and a float or an integer, into result, which holds
// left or a copy of it; false, with nothing changed, for any other form and for a division by
// zero (the full operator stops). Reading the operands from where they were fetched spares the
// wait for the copies just written.
template <NodeKind Op>
[[gnu::always_inline]] inline bool operateInto(Value& result, const Value& left,
                                               const Value& right) {
    const std::uint16_t leftType = left.flags & kTypeBits;
    const std::uint16_t rightType = right.flags & kTypeBits;
    if (leftType == kFlagInteger && rightType == kFlagInteger) {
        std::int64_t l = left.integer();
        const std::int64_t r = right.integer();
        if constexpr (Op == NodeKind::ADD) l = wrappingAdd(l, r);
        if constexpr (Op == NodeKind::SUB) l = wrappingSub(l, r);
        if constexpr (Op == NodeKind::MUL) l = wrappingMul(l, r);
        if constexpr (Op == NodeKind::DIV || Op == NodeKind::MOD) {
            if (r == 0) return false;
            l = Op == NodeKind::DIV ? wrappingDiv(l, r) : wrappingRem(l, r);
        }
        if constexpr (Op == NodeKind::LT) l = l < r;
        if constexpr (Op == NodeKind::LE) l = l <= r;
        if constexpr (Op == NodeKind::GT) l = l > r;
        if constexpr (Op == NodeKind::GE) l = l >= r;
        if constexpr (Op == NodeKind::EQ) l = l == r;
        if constexpr (Op == NodeKind::NE) l = l != r;
        // truth values, not bit patterns
        if constexpr (Op == NodeKind::AND) l = (l & r) != 0;
        if constexpr (Op == NodeKind::OR) l = (l | r) != 0;
        if constexpr (Op == NodeKind::XOR) l = l != r;
        result.integer() = l;
        // a comparison's or a logic operator's result is a plain Integer
        if constexpr (kComparison<Op> || Op == NodeKind::AND || Op == NodeKind::OR ||
                      Op == NodeKind::XOR)
            result.flags = kFlagInteger;
        return true;
    }
    // A float meets a float or an integer read as a float.
    constexpr bool kFloatForm = kComparison<Op> || Op == NodeKind::ADD || Op == NodeKind::SUB ||
                                Op == NodeKind::MUL || Op == NodeKind::DIV;
    if (kFloatForm && leftType == kFlagFloat &&
        (rightType == kFlagFloat || rightType == kFlagInteger)) {
        const double l = left.real();
        const double r = rightType == kFlagFloat ? right.real() : integerToFloat(right.integer());
        if constexpr (Op == NodeKind::ADD) result.real() = l + r;
        if constexpr (Op == NodeKind::SUB) result.real() = l - r;
        if constexpr (Op == NodeKind::MUL) result.real() = l * r;
        if constexpr (Op == NodeKind::DIV) result.real() = l / r;
        if constexpr (Op == NodeKind::LT) result.integer() = l < r;
        if constexpr (Op == NodeKind::LE) result.integer() = l <= r;
        if constexpr (Op == NodeKind::GT) result.integer() = l > r;
        if constexpr (Op == NodeKind::GE) result.integer() = l >= r;
        if constexpr (Op == NodeKind::EQ) result.integer() = l == r;
        if constexpr (Op == NodeKind::NE) result.integer() = l != r;
        if constexpr (kComparison<Op>) result.flags = kFlagInteger;
        return true;
    }
    return false;
}

// The same into left itself.
template <NodeKind Op>
[[gnu::always_inline]] inline bool operateFast(Value& left, const Value& right) {
    return operateInto<Op>(left, left, right);
}

// The operator of an ADD, SUB or MUL, the op byte one of these, into left, as operateFast runs
// it; false, with nothing changed, for any other form.
[[gnu::always_inline]] inline bool operateTail(std::uint8_t op, Value& left, const Value& right) {
    if (op == qz::code(NodeKind::ADD)) return operateFast<NodeKind::ADD>(left, right);
    if (op == qz::code(NodeKind::SUB)) return operateFast<NodeKind::SUB>(left, right);
    return operateFast<NodeKind::MUL>(left, right);
}

// The binary operators a fused step runs, numbered from 0; -1 for any other kind.
constexpr NodeKind kFusible[] = {NodeKind::ADD, NodeKind::SUB, NodeKind::MUL, NodeKind::DIV,
                                 NodeKind::MOD, NodeKind::LT,  NodeKind::LE,  NodeKind::GT,
                                 NodeKind::GE,  NodeKind::EQ,  NodeKind::NE,  NodeKind::AND,
                                 NodeKind::OR,  NodeKind::XOR};
constexpr int kFusibleCount = static_cast<int>(std::size(kFusible));
constexpr int fusibleIndex(NodeKind kind) {
    for (int index = 0; index < kFusibleCount; ++index)
        if (kFusible[index] == kind) return index;
    return -1;
}

// Whether an op byte is one operateTail runs.
constexpr bool isTailOperator(std::uint8_t op) {
    return op == qz::code(NodeKind::ADD) || op == qz::code(NodeKind::SUB) ||
           op == qz::code(NodeKind::MUL);
}

}  // namespace

template <NodeKind Op>
[[gnu::always_inline]] inline bool Machine::binaryFast(const Instruction& instruction) {
    if (sp >= 2 && operateFast<Op>(stack[sp - 1], stack[sp])) {
        --sp;
        return true;
    }
    return binaryOperator(instruction);
}

// One FETCH of a scalar, or two, then a binary operator, then the instruction after it as Tail
// says (chosen when the labels are made: a JZ whose target lies in the code after a comparison,
// a STORE, or an ADD, SUB or MUL that takes the result as its right operand), run as one step as
// far as each part takes its fast path (`more`: what the countdown grants beyond the first
// FETCH, at least kFusedMost - 1). Each slot and variable is left as the instructions one by one
// leave them; the result is the instruction after the last one run (returned, not kept in
// `next`: the next dispatch need not wait for a store), or -1, with nothing changed, when not
// even the first FETCH runs here.
template <NodeKind Op, int Fetches, FusedTail Tail>
[[gnu::always_inline]] inline int Machine::fetchOperateFast(const Instruction* at,
                                                            std::uint64_t& more) {
    // Read once: every write through a Value might otherwise be taken to change them.
    const int here = pc;
    const int base = sp;
    Value* const slots = stack;
    int firstAddress = 0;
    const Value* first = scalarRecordAt(here, at[0], firstAddress);
    if (first == nullptr || base + Fetches > kMaxStackPointer) return -1;
    int height = base + 1;  // sp once the operator has run
    if constexpr (Fetches == 2) {
        int secondAddress = 0;
        const Value* second = scalarRecordAt(here + 1, at[1], secondAddress);
        if (second == nullptr) return -1;
        Value& left = slots[base + 1];
        left = *first;
        left.source = static_cast<std::uint16_t>(firstAddress);
        Value& right = slots[base + 2];
        right = *second;
        right.source = static_cast<std::uint16_t>(secondAddress);
        if (!operateInto<Op>(left, *first, *second)) {
            // The two FETCHes ran; the operator runs on its own.
            sp = base + 2;
            more -= 1;
            return here + 2;
        }
    } else {
        if (base < 1 || !operateFast<Op>(slots[base], *first)) return -1;
        Value& right = slots[base + 1];
        right = *first;
        right.source = static_cast<std::uint16_t>(firstAddress);
        height = base;
    }
    more -= Fetches;
    const int after = here + Fetches + 1;
    sp = height;
    const Instruction& tail = at[Fetches + 1];
    if constexpr (Tail == FusedTail::Jump) {
        sp = height - 1;
        --more;
        if (slots[height].integer() == 0) return after + tail.a;
        return after + 1;
    } else if constexpr (Tail == FusedTail::Store) {
        if (storeScalarTop(tail)) {
            --more;
            return after + 1;
        }
    } else if constexpr (Tail == FusedTail::Operator) {
        if (height >= 2 && operateTail(tail.op, slots[height - 1], slots[height])) {
            sp = height - 1;
            --more;
            return after + 1;
        }
    }
    return after;
}

[[gnu::always_inline]] inline bool Machine::jumpIfZeroFast(const Instruction& instruction) {
    if (sp >= 1) {
        const bool zero = stack[sp].integer() == 0;
        --sp;
        const std::int64_t target = zero ? std::int64_t{pc} + instruction.a : pc + 1;
        return jumpTo(target);
    }
    return jumpIfZero(instruction);
}

[[gnu::always_inline]] inline bool Machine::incrementFast(const Instruction& instruction) {
    const int address = addressA(instruction);
    Value* variable = peekRecord(address);
    if (variable == nullptr) return increment(instruction);
    const int step = instruction.kind() == NodeKind::INC ? 1 : -1;
    variable->integer() = wrappingAdd(variable->integer(), step);
    return true;
}

// One line per instruction the machine runs, with its operands and stack effect; every other
// kind an instruction may carry passes without effect.
// Inlined into the dispatch loop: a call per instruction would cost more than most handlers.
[[gnu::always_inline]] inline bool Machine::executeAs(Opcode opcode,
                                                      const Instruction& instruction) {
    using namespace objects;
    using namespace strings;
    using namespace library;
    switch (opcode) {
        // control flow
        case Opcode::NOOP: return noop(instruction);          // marks where DATE counts from
        case Opcode::JMP: return jump(instruction);           // pc += a
        case Opcode::JZ: return jumpIfZeroFast(instruction);  // pops; pc += a when 0
        case Opcode::HALT:
            return halt(instruction);  // ends the run
        // calls
        case Opcode::PUSHSP: return pushFrame(instruction);    // frame of function a, b by ref
        case Opcode::CALL: return call(instruction);           // continues at a + 1
        case Opcode::RET: return returnFromCall(instruction);  // result at savedSp + 1
        case Opcode::FUNCADDR:
            return functionAddress(instruction);  // pushes a + 1
        // variables
        case Opcode::FETCH: return fetchFast(instruction);  // pushes var(a) or an element
        case Opcode::PUSH: return fetchFast(instruction);
        case Opcode::STORE: return storeFast(instruction);    // pops into var(a) or binds
        case Opcode::INC: return incrementFast(instruction);  // var(a).integer += 1
        case Opcode::DEC: return incrementFast(instruction);  // var(a).integer -= 1
        case Opcode::ACCU:
            return accumulate(instruction);  // var(a) += var at address b
        // printing
        case Opcode::PRTS: return printTop(instruction);  // pops and prints as text
        case Opcode::PRTC:
            return printCharacter(instruction);  // pops and prints a character
        // operators: pop the right operand, leave the result in the left one
        case Opcode::ADD: return binaryFast<NodeKind::ADD>(instruction);
        case Opcode::SUB: return binaryFast<NodeKind::SUB>(instruction);
        case Opcode::MUL: return binaryFast<NodeKind::MUL>(instruction);
        case Opcode::DIV: return binaryFast<NodeKind::DIV>(instruction);
        case Opcode::MOD: return binaryFast<NodeKind::MOD>(instruction);
        case Opcode::LT: return binaryFast<NodeKind::LT>(instruction);
        case Opcode::LE: return binaryFast<NodeKind::LE>(instruction);
        case Opcode::GT: return binaryFast<NodeKind::GT>(instruction);
        case Opcode::GE: return binaryFast<NodeKind::GE>(instruction);
        case Opcode::EQ: return binaryFast<NodeKind::EQ>(instruction);
        case Opcode::NE: return binaryFast<NodeKind::NE>(instruction);
        case Opcode::AND: return binaryFast<NodeKind::AND>(instruction);
        case Opcode::OR: return binaryFast<NodeKind::OR>(instruction);
        case Opcode::XOR: return binaryFast<NodeKind::XOR>(instruction);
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

#if defined(__GNUC__)

namespace {

// One function per op byte, each the dispatch switch folded to its one case: the instructions
// the loop does not run inline cost one indirect call, not a switch behind a call.
using Handler = bool (*)(Machine&, const Instruction&);

template <std::size_t... Op>
constexpr std::array<Handler, sizeof...(Op)> makeHandlers(std::index_sequence<Op...>) {
    return {[](Machine& machine, const Instruction& instruction) {
        return machine.executeAs(opcodeOf(static_cast<std::uint8_t>(Op)), instruction);
    }...};
}

constexpr std::array<Handler, 256> kHandlers = makeHandlers(std::make_index_sequence<256>());

}  // namespace

// Direct threading: every instruction's code ends with its own jump to the next one, and the
// busiest instructions run inline, some fused with the ones after them; the rest go through
// the handler table. The countdown lives in a
// register between checkpoints: trace, step limit and poll all wait for it.
bool Machine::dispatch() {
    void* targets[256];
    std::fill(std::begin(targets), std::end(targets), &&other);
    for (const NodeKind kind : {NodeKind::FETCH, NodeKind::PUSH})
        targets[qz::code(kind)] = &&fetchOp;
    targets[qz::code(NodeKind::STORE)] = &&storeOp;
    targets[qz::code(NodeKind::INC)] = &&incrementOp;
    targets[qz::code(NodeKind::DEC)] = &&incrementOp;
    targets[qz::code(NodeKind::JZ)] = &&jumpIfZeroOp;
    targets[qz::code(NodeKind::JMP)] = &&jumpOp;
    targets[qz::code(NodeKind::PUSHSP)] = &&pushFrameOp;
    targets[qz::code(NodeKind::CALL)] = &&callOp;
    targets[qz::code(NodeKind::RET)] = &&returnOp;
    targets[qz::code(NodeKind::ADD)] = &&addOp;
    targets[qz::code(NodeKind::SUB)] = &&subOp;
    targets[qz::code(NodeKind::MUL)] = &&mulOp;
    targets[qz::code(NodeKind::DIV)] = &&divOp;
    targets[qz::code(NodeKind::MOD)] = &&modOp;
    targets[qz::code(NodeKind::LT)] = &&ltOp;
    targets[qz::code(NodeKind::LE)] = &&leOp;
    targets[qz::code(NodeKind::GT)] = &&gtOp;
    targets[qz::code(NodeKind::GE)] = &&geOp;
    targets[qz::code(NodeKind::EQ)] = &&eqOp;
    targets[qz::code(NodeKind::NE)] = &&neOp;
    targets[qz::code(NodeKind::AND)] = &&andOp;
    targets[qz::code(NodeKind::OR)] = &&orOp;
    targets[qz::code(NodeKind::XOR)] = &&xorOp;

    // The label each instruction starts at: its opcode's, or a fused one where one FETCH or
    // PUSH, or two, are followed by a binary operator and maybe a tail for it (whether the
    // fused form applies is decided as it runs). Indexed by fetches - 1, tail, fusibleIndex.
    constexpr int kTails = static_cast<int>(FusedTail::Operator) + 1;
    void* fusedTargets[2][kTails][kFusibleCount] = {};
// Every fused fetch-and-operate step, as F(kind, fetches, tail): its label below and its entry
// here come from this one list.
#define QZ_COMPARISON_STEPS(F, kind) \
    F(kind, 1, None);                \
    F(kind, 1, Jump);                \
    F(kind, 2, None);                \
    F(kind, 2, Jump)
#define QZ_OPERATOR_STEPS(F, kind) \
    F(kind, 1, None);              \
    F(kind, 1, Store);             \
    F(kind, 2, None);              \
    F(kind, 2, Store);             \
    F(kind, 2, Operator)
#define QZ_FUSED_STEPS(F)       \
    QZ_OPERATOR_STEPS(F, ADD);  \
    QZ_OPERATOR_STEPS(F, SUB);  \
    QZ_OPERATOR_STEPS(F, MUL);  \
    QZ_OPERATOR_STEPS(F, DIV);  \
    QZ_OPERATOR_STEPS(F, MOD);  \
    QZ_COMPARISON_STEPS(F, LT); \
    QZ_COMPARISON_STEPS(F, LE); \
    QZ_COMPARISON_STEPS(F, GT); \
    QZ_COMPARISON_STEPS(F, GE); \
    QZ_COMPARISON_STEPS(F, EQ); \
    QZ_COMPARISON_STEPS(F, NE); \
    QZ_OPERATOR_STEPS(F, AND);  \
    QZ_OPERATOR_STEPS(F, OR);   \
    QZ_OPERATOR_STEPS(F, XOR)
#define QZ_FUSED_TARGET(kind, fetches, tail)                                                     \
    fusedTargets[fetches - 1][static_cast<int>(FusedTail::tail)][fusibleIndex(NodeKind::kind)] = \
        &&fused_##kind##_##fetches##_##tail
    QZ_FUSED_STEPS(QZ_FUSED_TARGET);
#undef QZ_FUSED_TARGET
    const auto isFetch = [&](std::size_t at) {
        return at < code.size() && (code[at].op == qz::code(NodeKind::FETCH) ||
                                    code[at].op == qz::code(NodeKind::PUSH));
    };
    const auto fusible = [&](std::size_t at) {
        return at < code.size() && fusibleIndex(code[at].kind()) >= 0;
    };
    // The tail a fused step runs after the operator at index `at`, if any.
    const auto tailAfter = [&](std::size_t at, int fetches) {
        const std::size_t tail = at + 1;
        if (tail >= code.size()) return FusedTail::None;
        const std::uint8_t tailOp = code[tail].op;
        if (isComparison(code[at].kind())) {
            // A JZ out of the code is left to stop on its own.
            const std::int64_t target = static_cast<std::int64_t>(tail) + code[tail].a;
            const bool inside = target >= 0 && target <= endOfCode;
            return tailOp == qz::code(NodeKind::JZ) && inside ? FusedTail::Jump : FusedTail::None;
        }
        if (tailOp == qz::code(NodeKind::STORE)) return FusedTail::Store;
        if (fetches == 2 && isTailOperator(tailOp)) return FusedTail::Operator;
        return FusedTail::None;
    };
    // Held by the machine, not here: a local array with its own release costs the loop below
    // registers on every call (some thirty host instructions a call in fib).
    LargeArray<void*>& threaded = threadedLabels;
    threaded = LargeArray<void*>(code.size());
    for (std::size_t at = 0; at < code.size(); ++at) {
        threaded[at] = targets[code[at].op];
        if (!isFetch(at)) continue;
        const int fetches = isFetch(at + 1) && fusible(at + 2) ? 2 : fusible(at + 1) ? 1 : 0;
        if (fetches == 0) continue;
        const std::size_t op = at + static_cast<std::size_t>(fetches);
        const auto tail = static_cast<int>(tailAfter(op, fetches));
        threaded[at] = fusedTargets[fetches - 1][tail][fusibleIndex(code[op].kind())];
    }
    for (std::size_t at = 0; at + 2 < code.size(); ++at) {
        if (code[at].op == qz::code(NodeKind::PUSHSP) && isFetch(at + 1) &&
            code[at + 2].op == qz::code(NodeKind::CALL))
            threaded[at] = &&callWithArgumentOp;
        else if (isFetch(at) && code[at + 1].op == qz::code(NodeKind::RET))
            threaded[at] = &&fetchReturnOp;
    }
    // The INC or DEC at the end of a loop body and the JMP back.
    for (std::size_t at = 0; at + 1 < code.size(); ++at)
        if (targets[code[at].op] == &&incrementOp && code[at + 1].op == qz::code(NodeKind::JMP))
            threaded[at] = &&incrementJumpOp;
    void* const* const labels = threaded.data();
    globalRecords = LargeArray<Value*>(code.size());
    for (std::size_t at = 0; at < code.size(); ++at) {
        const int slot = static_cast<std::uint16_t>(code[at].a);
        if ((code[at].flags & kFlagGlobalA) && slot < globalCount) globalRecords[at] = store[slot];
    }

    const Instruction* const instructions = code.data();
    const Instruction* instruction = nullptr;
    std::uint64_t left = countdown;

// Near a checkpoint the instructions run one by one, so a fused step never counts its parts.
#define QZ_DISPATCH()                               \
    do {                                            \
        if (left < kFusedMost) goto nearCheckpoint; \
        --left;                                     \
        instruction = &instructions[pc];            \
        goto* labels[pc];                           \
    } while (false)
// An instruction that never jumps goes on with the one after it.
#define QZ_STEP(run)               \
    do {                           \
        if (!(run)) return halted; \
        ++pc;                      \
        QZ_DISPATCH();             \
    } while (false)
// An instruction that may jump goes on where it set `next`.
#define QZ_JUMP(run)               \
    do {                           \
        next = pc + 1;             \
        if (!(run)) return halted; \
        pc = next;                 \
        QZ_DISPATCH();             \
    } while (false)
// A fused FETCH and operator, or the FETCH alone when the fused form does not apply; each at
// its own label.
#define QZ_LABEL(name) \
    name:
#define QZ_FUSED(kind, fetches, tail)                                                      \
    QZ_LABEL(fused_##kind##_##fetches##_##tail)                                            \
    do {                                                                                   \
        const int after =                                                                  \
            fetchOperateFast<NodeKind::kind, fetches, FusedTail::tail>(instruction, left); \
        if (after < 0) goto fetchOp;                                                       \
        pc = after;                                                                        \
        QZ_DISPATCH();                                                                     \
    } while (false)

    QZ_DISPATCH();
nearCheckpoint:
    if (left == 0) {
        if (!checkpoint()) return false;
        left = countdown;
        QZ_DISPATCH();
    }
    --left;
    instruction = &instructions[pc];
    goto other;

other:
    QZ_JUMP(kHandlers[instruction->op](*this, *instruction));
fetchOp:
    QZ_STEP(fetchFast(*instruction));
storeOp:
    QZ_STEP(storeFast(*instruction));
incrementOp:
    QZ_STEP(incrementFast(*instruction));
incrementJumpOp:
    if (!incrementFast(*instruction)) return halted;
    // Dispatch left at least kFusedMost - 1 for the JMP.
    --left;
    ++pc;
    QZ_JUMP(jump(instruction[1]));
jumpIfZeroOp:
    QZ_JUMP(jumpIfZeroFast(*instruction));
jumpOp:
    QZ_JUMP(jump(*instruction));
pushFrameOp:
    QZ_STEP(pushFrameFast(*instruction));
callOp:
    QZ_JUMP(callFast(*instruction));
returnOp:
    QZ_JUMP(returnFromCallFast(*instruction));
addOp:
    QZ_STEP(binaryFast<NodeKind::ADD>(*instruction));
subOp:
    QZ_STEP(binaryFast<NodeKind::SUB>(*instruction));
mulOp:
    QZ_STEP(binaryFast<NodeKind::MUL>(*instruction));
divOp:
    QZ_STEP(binaryFast<NodeKind::DIV>(*instruction));
modOp:
    QZ_STEP(binaryFast<NodeKind::MOD>(*instruction));
ltOp:
    QZ_STEP(binaryFast<NodeKind::LT>(*instruction));
leOp:
    QZ_STEP(binaryFast<NodeKind::LE>(*instruction));
gtOp:
    QZ_STEP(binaryFast<NodeKind::GT>(*instruction));
geOp:
    QZ_STEP(binaryFast<NodeKind::GE>(*instruction));
eqOp:
    QZ_STEP(binaryFast<NodeKind::EQ>(*instruction));
neOp:
    QZ_STEP(binaryFast<NodeKind::NE>(*instruction));
andOp:
    QZ_STEP(binaryFast<NodeKind::AND>(*instruction));
orOp:
    QZ_STEP(binaryFast<NodeKind::OR>(*instruction));
xorOp:
    QZ_STEP(binaryFast<NodeKind::XOR>(*instruction));
callWithArgumentOp : {
    const int after = callWithArgumentFast(instruction, left);
    if (after < 0) goto pushFrameOp;
    pc = after;
    QZ_DISPATCH();
}
fetchReturnOp : {
    const int after = fetchReturnFast(instruction, left);
    if (after < 0) goto fetchOp;
    pc = after;
    QZ_DISPATCH();
}
    QZ_FUSED_STEPS(QZ_FUSED);

#undef QZ_FUSED_STEPS
#undef QZ_OPERATOR_STEPS
#undef QZ_COMPARISON_STEPS
#undef QZ_LABEL
#undef QZ_FUSED
#undef QZ_JUMP
#undef QZ_STEP
#undef QZ_DISPATCH
}

#else

// Without labels as values: one switch, the same fast paths inlined into it.
bool Machine::dispatch() {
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

#endif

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

// ---- calls ----

[[gnu::always_inline]] inline bool Machine::pushFrameFast(const Instruction& instruction) {
    if (frameIndex + 1 >= kFrameCount) return stop(u"too many nested calls");
    const LocalTemplate* locals = templateFor(static_cast<std::uint16_t>(instruction.a));
    if (locals != nullptr && frames[frameIndex].top + locals->count() > kStoreSize) {
        // The frame is entered without locals, as far as the stop leaves it.
        enterFrame(instruction, nullptr);
        frames[frameIndex].localTemplate = locals;
        return stop(u"store full");
    }
    enterFrame(instruction, locals);
    return true;
}

// PUSHSP once its stops are ruled out: the frame above the current one, its locals' records
// copied from their prototypes.
[[gnu::always_inline]] inline void Machine::enterFrame(const Instruction& instruction,
                                                       const LocalTemplate* locals) {
    const int callerDp = dp;
    const int callerTop = frames[frameIndex].top;
    Frame& frame = frames[++frameIndex];
    frame.paramCount = frame.pendingBinds = instruction.b;
    frame.savedSp = sp;
    frame.savedFp = callerDp;
    frame.localTemplate = locals;
    frame.base = callerTop;
    const int count = locals == nullptr ? 0 : locals->count();
    frame.top = callerTop + count;
    frame.localCount = count;
    // By-reference parameters get no record: their STORE binds the caller's.
    if (count == 0) return;
    const Value* prototype = locals->prototypes.data();
    for (int local = frame.paramCount; local < count; ++local) {
        const int address = callerTop + local;
        Value* record = &(*records)[address];
        *record = prototype[local];
        store[address] = record;
    }
}

[[gnu::always_inline]] inline bool Machine::callFast(const Instruction& instruction) {
    Frame& frame = frames[frameIndex];
    frame.returnPc = pc;
    if (!jumpTo(std::int64_t{instruction.a} + 1)) return false;
    dp = frame.base;
    return true;
}

[[gnu::always_inline]] inline bool Machine::returnFromCallFast(const Instruction&) {
    // Frame 0 is the global code, which has no caller to return to.
    if (frameIndex == 0) return stop(u"invalid jump");
    // A stop for the stack leaves the frame with its records already given up.
    releaseFrame();
    if (frames[frameIndex].savedSp + 1 > kMaxStackPointer) return stop(u"stack overflow");
    next = popFrame();
    return true;
}

// RET once its stops are ruled out; the result is the instruction after the CALL.
[[gnu::always_inline]] inline int Machine::leaveFrame() {
    releaseFrame();
    return popFrame();
}

// The first half of RET: the frame's objects released, its store entries cleared.
[[gnu::always_inline]] inline void Machine::releaseFrame() {
    const Frame& frame = frames[frameIndex];
    const int end = frame.base + frame.localCount;
    // The locals from paramCount on have their own records (by-reference parameters have none).
    // With no object alive, a handle a record still holds names nothing and needs no release.
    if (objects.liveCount() != 0) [[unlikely]] {
        for (int address = frame.base + frame.paramCount; address < end; ++address)
            if (!(*records)[address].object.none()) objects.release((*records)[address].object);
    }
    // No reference survives the frame: a pointer into it now names no record. A local's record
    // waits in place for the next call.
    for (int address = frame.base; address < end; ++address)
        store[address] = nullptr;
}

// The second half: back to the caller's frame; the result is the instruction after the CALL.
[[gnu::always_inline]] inline int Machine::popFrame() {
    const Frame& frame = frames[frameIndex];
    sp = frame.savedSp + 1;
    dp = frame.savedFp;
    --frameIndex;
    return frame.returnPc + 1;
}

// PUSHSP, the FETCH or PUSH of the one argument, CALL and the callee's STORE of it, run as one
// step as far as each part takes its fast path (`more`: what the countdown grants beyond
// PUSHSP, at least kFusedMost - 1). Every record, slot and frame field ends as the instructions
// one by one leave them; the result is the instruction after the last one run, or -1, with
// nothing changed, when PUSHSP would stop: the plain handler reports that.
[[gnu::always_inline]] inline int Machine::callWithArgumentFast(const Instruction* at,
                                                                std::uint64_t& more) {
    const LocalTemplate* locals = templateFor(static_cast<std::uint16_t>(at[0].a));
    if (frameIndex + 1 >= kFrameCount ||
        (locals != nullptr && frames[frameIndex].top + locals->count() > kStoreSize))
        return -1;
    enterFrame(at[0], locals);
    const int here = pc;
    // The STORE below reads the argument where it was fetched from, not from the copy just made.
    const Value* argument = nullptr;
    if (!fetchAbove(at[1], &argument)) return here + 1;
    --more;
    const std::int64_t entry = std::int64_t{at[2].a} + 1;
    // A jump out of the code stops at the CALL itself.
    if (entry < 0 || entry > endOfCode) return here + 2;
    --more;
    Frame& frame = frames[frameIndex];
    frame.returnPc = here + 2;
    dp = frame.base;
    const Instruction& first = code[static_cast<std::size_t>(entry)];
    if (first.op == qz::code(NodeKind::STORE) && storeTop(first, argument)) {
        --more;
        return static_cast<int>(entry) + 1;
    }
    return static_cast<int>(entry);
}

// A FETCH or PUSH and the RET after it as one step; the same leave-as-one-by-one rule. The
// result is the instruction after the last one run, or -1, with nothing changed, when the
// FETCH does not run here.
[[gnu::always_inline]] inline int Machine::fetchReturnFast(const Instruction* at,
                                                           std::uint64_t& more) {
    if (!fetchAbove(at[0])) return -1;
    // RET's stops are left to its plain handler.
    if (frameIndex == 0 || frames[frameIndex].savedSp + 1 > kMaxStackPointer) return pc + 1;
    --more;
    return leaveFrame();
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
