// How the machine goes fast: the threaded loop, the inline forms of the busiest instructions
// and the fused steps that run several instructions as one. What each instruction means is said
// once, by its plain handler in core.cpp; everything here is held to one rule for backing out:
//
//   A fast form or fused step runs a prefix of its instructions, each leaving every slot,
//   variable, frame and stop exactly as its plain handler would; at the first part whose fast
//   path does not apply it stops having changed nothing for that part, and the plain handler
//   runs that instruction from the start.
//
// So every stop and every rare path lives in core.cpp alone. A run with
// RunEnvironment::plainLoop set runs the plain loop instead, which the golden corpus is checked
// through as well.
#include <algorithm>
#include <array>
#include <iterator>

#include "machine/binary_operators.h"
#include "machine/conversions.h"
#include "machine/machine_state.h"
#include "machine/operators.h"
#include "machine/steps.h"

namespace qz {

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

// The operator of an ADD, SUB, MUL or DIV, the op byte one of these, into left, as operateFast runs
// it; false, with nothing changed, for any other form.
[[gnu::always_inline]] inline bool operateTail(std::uint8_t op, Value& left, const Value& right) {
    if (op == qz::code(NodeKind::ADD)) return operateFast<NodeKind::ADD>(left, right);
    if (op == qz::code(NodeKind::SUB)) return operateFast<NodeKind::SUB>(left, right);
    if (op == qz::code(NodeKind::DIV)) return operateFast<NodeKind::DIV>(left, right);
    return operateFast<NodeKind::MUL>(left, right);
}

// The most FETCH and ADD pairs one append step runs.
constexpr std::size_t kMostAppendPairs = 6;

// A FETCH or STORE of a scalar text variable, as the shape of an append step needs it.
constexpr bool isAppendTarget(const Instruction& instruction) {
    return (instruction.flags & (kTypeBits | kFlagArray | kFlagPointer | kFlagIndexOnStack)) ==
           kFlagString;
}

// Whether an op byte is one operateTail runs.
constexpr bool isTailOperator(std::uint8_t op) {
    return op == qz::code(NodeKind::ADD) || op == qz::code(NodeKind::SUB) ||
           op == qz::code(NodeKind::MUL) || op == qz::code(NodeKind::DIV);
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
// a STORE, or an ADD, SUB, MUL or DIV that takes the result as its right operand), run as one step
// as far as each part takes its fast path (`more`: what the countdown grants beyond the first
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

// ADD and the STORE after it as one step (`more`: what the countdown grants beyond the ADD, at
// least kFusedMost - 1), for numbers as operateFast adds them and for a text appended to the
// variable it was fetched from; the result is the instruction after the last one run, or -1,
// with nothing changed, when the ADD does not run here (or stopped the run, as its plain
// handler would).
[[gnu::always_inline]] inline int Machine::addStoreFast(const Instruction* at,
                                                        std::uint64_t& more) {
    if (sp < 2) return -1;
    Value& left = stack[sp - 1];
    const Value& right = stack[sp];
    if (operateFast<NodeKind::ADD>(left, right)) {
        --sp;
        if (!storeScalarTop(at[1])) return pc + 1;
        --more;
        return pc + 2;
    }
    if (!appendInPlace(at[1], left, right)) return -1;
    sp -= 2;
    --more;
    return pc + 2;
}

// `s$ = s$ + E`: ADD appends E to the copy of s$ on the stack, and STORE puts that copy back.
// While the variable and its copy alone hold the text, the copy lets go of it, the variable
// appends in place (its room at least doubling when it grows, so a loop of appends stays linear)
// and the copy takes the result back: each ends as ADD and STORE leave it, without copying the
// text. False, with nothing changed, for any other form, a shared text or a text too long.
// FETCH v, then one to kMostAppendPairs FETCH or PUSH and ADD pairs, then STORE v, for a text
// variable v (the labels choose the shape): `s$ = s$ + x + y`. While nothing but v, and maybe
// the stack slot its FETCH is about to overwrite, holds v's text, the pieces are appended to
// v in place; every slot ends as the instructions one by one leave it (the first slot the
// fetched copy with the whole text, the second the last piece fetched) and the memory budget
// is charged as each ADD charges it (`more`: what the countdown grants beyond the FETCH). The
// result is the instruction after the STORE, or -1, with nothing changed, for any other form,
// when the countdown grants fewer instructions, when a piece is v itself, a text would pass the
// limit or the charges need a recount: the plain steps run then. Out of line: texts take long
// enough that a call costs nothing, while inlined its registers cost every other step.
[[gnu::noinline]] int Machine::appendChainFast(const Instruction* at, std::uint64_t more) {
    int pairs = 0;
    while (at[1 + 2 * pairs].op != qz::code(NodeKind::STORE))
        ++pairs;
    const int base = sp;
    // The loop keeps its countdown less kFusedMost.
    if (more + kFusedMost < static_cast<std::uint64_t>(1 + 2 * pairs) ||
        base + 2 > kMaxStackPointer || frames[frameIndex].pendingBinds != 0)
        return -1;
    const int address = addressA(at[0]);
    Value* variable = peekRecord(address);
    if (variable == nullptr || !variable->plainScalar() ||
        (variable->flags & kTypeBits) != kFlagString)
        return -1;
    Value& copy = stack[base + 1];
    const SharedText& text = variable->sharedText();
    // Another holder would see the text change.
    if (text.counted() && !text.heldAlone() && !copy.sharesTextOnlyWith(*variable)) return -1;
    const Value* pieces[kMostAppendPairs];
    int addresses[kMostAppendPairs];
    std::size_t length = variable->text().size();
    std::size_t charges = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        addresses[pair] = addressA(at[1 + 2 * pair]);
        const Value* piece = peekRecord(addresses[pair]);
        if (piece == nullptr || piece == variable || !piece->plainScalar()) return -1;
        Text scratch;
        TextView added;
        if (!textAddedToText(*piece, scratch, added)) return -1;
        charges += SharedText::bytesFor(length + piece->text().size());
        length += added.size();
        if (length > kMaxTextLength) return -1;
        pieces[pair] = piece;
    }
    if (memoryHeld > memoryBudget || charges > memoryBudget - memoryHeld) return -1;
    memoryHeld += charges;
    copy.dropText();
    for (int pair = 0; pair < pairs; ++pair) {
        Text scratch;
        TextView added;
        textAddedToText(*pieces[pair], scratch, added);
        variable->appendText(added);
    }
    copy = *variable;
    copy.source = static_cast<std::uint16_t>(address);
    Value& last = stack[base + 2];
    last = *pieces[pairs - 1];
    last.source = static_cast<std::uint16_t>(addresses[pairs - 1]);
    return pc + 2 + 2 * pairs;
}

[[gnu::always_inline]] inline bool Machine::appendInPlace(const Instruction& store, Value& left,
                                                          const Value& right) {
    if ((left.flags & kTypeBits) != kFlagString) return false;
    Value* variable = peekRecord(addressA(store));
    if (variable == nullptr || !variable->plainScalar() ||
        (variable->flags & kTypeBits) != kFlagString || !left.sharesTextOnlyWith(*variable) ||
        frames[frameIndex].pendingBinds != 0)
        return false;
    Text scratch;
    TextView piece;
    if (!textAddedToText(right, scratch, piece)) return false;
    if (variable->text().size() + piece.size() > kMaxTextLength) return false;
    // The charge the plain ADD makes for a concatenation; when it stops the run, the ADD has
    // stopped it as the plain handler would.
    if (!charge(SharedText::bytesFor(left.text().size() + right.text().size()))) return false;
    left.dropText();
    variable->appendText(piece);
    left.copyTextFrom(*variable);
    return true;
}

// MOV between two records that are no pointers: the whole record copied.
[[gnu::always_inline]] inline bool Machine::moveFast(const Instruction& instruction) {
    const Value* source = peekRecord(addressA(instruction));
    Value* target = peekRecord(addressB(instruction));
    if (source == nullptr || target == nullptr || source->has(kFlagPointer) ||
        target->has(kFlagPointer))
        return move(instruction);
    *target = *source;
    return true;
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

// An ADD, SUB, MUL or DIV of two numbers and the RET after it as one step; the same
// leave-as-one-by-one rule. The result is the instruction after the last one run, or -1, with
// nothing changed, when the operator does not run here.
[[gnu::always_inline]] inline int Machine::operateReturnFast(const Instruction& instruction,
                                                             std::uint64_t& more) {
    if (sp < 2 || !operateTail(instruction.op, stack[sp - 1], stack[sp])) return -1;
    --sp;
    // RET's stops are left to its plain handler.
    if (frameIndex == 0 || frames[frameIndex].savedSp + 1 > kMaxStackPointer) return pc + 1;
    --more;
    return leaveFrame();
}

// The operand a FETCH in an element step reads: a plain scalar's record, copied into slot, or
// an element indexed by a variable, fetched into slot and read there; nullptr, with nothing
// changed, for any other form.
[[gnu::always_inline]] inline const Value* Machine::fetchOperand(const Instruction& instruction,
                                                                 Value& slot) {
    const int address = addressA(instruction);
    const Value* variable = peekRecord(address);
    if (variable == nullptr || variable->has(kFlagPointer)) return nullptr;
    if (variable->size == 0) {
        slot = *variable;
        slot.source = static_cast<std::uint16_t>(address);
        return variable;
    }
    if (instruction.flags & (kFlagPointer | kFlagIndexOnStack)) return nullptr;
    const Value* indexVariable = peekRecord(addressB(instruction));
    if (indexVariable == nullptr ||
        !fetchElement(slot, *variable, indexVariable->integer(), address))
        return nullptr;
    return &slot;
}

// One or two FETCHes, at least one of an element indexed by a variable (`a(i) * x`), an ADD,
// SUB, MUL or DIV, and, when Store says so, the STORE after it: one step as far as each part
// takes its fast path (`more`: what the countdown grants beyond the first FETCH, at least
// kFusedMost - 1); the result is the instruction after the last one run, or -1, with nothing
// changed, when not even the first FETCH runs here.
template <int Fetches, bool Store>
[[gnu::always_inline]] inline int Machine::elementOperateFast(const Instruction* at,
                                                              std::uint64_t& more) {
    const int here = pc;
    const int base = sp;
    Value* const slots = stack;
    if (base + Fetches > kMaxStackPointer || (Fetches == 1 && base < 1)) return -1;
    const Value* first = fetchOperand(at[0], slots[base + 1]);
    if (first == nullptr) return -1;
    Value* left = &slots[base];
    const Value* right = first;
    if constexpr (Fetches == 2) {
        right = fetchOperand(at[1], slots[base + 2]);
        if (right == nullptr) {
            sp = base + 1;
            return here + 1;
        }
        --more;
        // The operator writes its result over the first operand's copy.
        left = &slots[base + 1];
    }
    if (!operateTail(at[Fetches].op, *left, *right)) {
        sp = base + Fetches;
        return here + Fetches;
    }
    --more;
    sp = base + Fetches - 1;
    if constexpr (Store) {
        if (storeTop(at[Fetches + 1])) {
            --more;
            return here + Fetches + 2;
        }
    }
    return here + Fetches + 1;
}

// PUSHSP, the FETCHes or PUSHes of two arguments, CALL and the callee's two STOREs of them, run as
// one step as far as each part takes its fast path (`more`: what the countdown grants beyond
// PUSHSP, at least kFusedMost - 1); otherwise as callWithArgumentFast.
[[gnu::always_inline]] inline int Machine::callWithTwoArgumentsFast(const Instruction* at,
                                                                    std::uint64_t& more) {
    const LocalTemplate* locals = templateFor(static_cast<std::uint16_t>(at[0].a));
    if (frameIndex + 1 >= kFrameCount ||
        (locals != nullptr && frames[frameIndex].top + locals->count() > kStoreSize))
        return -1;
    enterFrame(at[0], locals);
    const int here = pc;
    // The STOREs below read the arguments where they were fetched from.
    const Value* first = nullptr;
    const Value* second = nullptr;
    if (!fetchAbove(at[1], &first)) return here + 1;
    --more;
    if (!fetchAbove(at[2], &second)) return here + 2;
    --more;
    const std::int64_t entry = std::int64_t{at[3].a} + 1;
    // A jump out of the code stops at the CALL itself.
    if (entry < 0 || entry > endOfCode) return here + 3;
    --more;
    Frame& frame = frames[frameIndex];
    frame.returnPc = here + 3;
    dp = frame.base;
    const Instruction* body = &code[static_cast<std::size_t>(entry)];
    if (body[0].op != qz::code(NodeKind::STORE) || !storeTop(body[0], second))
        return static_cast<int>(entry);
    --more;
    if (body[1].op != qz::code(NodeKind::STORE) || !storeTop(body[1], first))
        return static_cast<int>(entry) + 1;
    --more;
    return static_cast<int>(entry) + 2;
}

// Two FETCHes or PUSHes that start no other step, as one (`more`: what the countdown grants
// beyond the first); the same rule. The result is the instruction after the last one run, or
// -1, with nothing changed, when the first does not run here.
[[gnu::always_inline]] inline int Machine::fetchPairFast(const Instruction* at,
                                                         std::uint64_t& more) {
    const int here = pc;
    if (!fetchAbove(at[0])) return -1;
    if (!fetchAbove(at[1])) return here + 1;
    --more;
    return here + 2;
}

// A FETCH or PUSH and the STORE after it as one step (`x = y`, `a(i) = 0`); the same
// leave-as-one-by-one rule. The result is the instruction after the last one run, or -1, with
// nothing changed, when the FETCH does not run here.
[[gnu::always_inline]] inline int Machine::fetchStoreFast(const Instruction* at,
                                                          std::uint64_t& more) {
    const int here = pc;
    // The STORE reads the value where it was fetched from, not from the copy just made.
    const Value* fetched = nullptr;
    if (!fetchAbove(at[0], &fetched)) return -1;
    if (!storeTop(at[1], fetched)) return here + 1;
    --more;
    return here + 2;
}

// A FETCH or PUSH and a JZ after it whose target lies in the code (`if (a(i))`); the same
// rule. The result is the instruction the JZ goes to, or -1, with nothing changed, when the
// FETCH does not run here.
[[gnu::always_inline]] inline int Machine::fetchJumpFast(const Instruction* at,
                                                         std::uint64_t& more) {
    const int here = pc;
    const Value* fetched = nullptr;
    if (!fetchAbove(at[0], &fetched)) return -1;
    --sp;
    --more;
    return fetched->integer() == 0 ? here + 1 + at[1].a : here + 2;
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

#if defined(__GNUC__)

// Direct threading: every instruction's code ends with its own jump to the next one, and the
// busiest instructions run inline, some fused with the ones after them; the rest go through
// the handler table. The countdown lives in a
// register between checkpoints: trace, step limit and poll all wait for it.
bool Machine::dispatchThreaded() {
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
    targets[qz::code(NodeKind::MOV)] = &&moveOp;
#define QZ_BINARY_TARGET(kind, group) targets[qz::code(NodeKind::kind)] = &&binary_##kind;
    QZ_BINARY_OPERATORS(QZ_BINARY_TARGET)
#undef QZ_BINARY_TARGET

    // The label each instruction starts at: its opcode's, or a fused one where one FETCH or
    // PUSH, or two, are followed by a binary operator and maybe a tail for it (whether the
    // fused form applies is decided as it runs). Indexed by fetches - 1, tail, binaryIndex.
    constexpr int kTails = static_cast<int>(FusedTail::Operator) + 1;
    void* fusedTargets[2][kTails][kBinaryCount] = {};
// Every fused fetch-and-operate step, as F(kind, fetches, tail): its label below and its entry
// here come from this one list.
#define QZ_STEPS_Comparison(F, kind) \
    F(kind, 1, None);                \
    F(kind, 1, Jump);                \
    F(kind, 2, None);                \
    F(kind, 2, Jump)
#define QZ_STEPS_Arithmetic(F, kind) \
    F(kind, 1, None);                \
    F(kind, 1, Store);               \
    F(kind, 1, Operator);            \
    F(kind, 2, None);                \
    F(kind, 2, Store);               \
    F(kind, 2, Operator)
#define QZ_FUSED_TARGET(kind, fetches, tail)                                                    \
    fusedTargets[fetches - 1][static_cast<int>(FusedTail::tail)][binaryIndex(NodeKind::kind)] = \
        &&fused_##kind##_##fetches##_##tail
#define QZ_FUSED_TARGETS(kind, group) QZ_STEPS_##group(QZ_FUSED_TARGET, kind);
    QZ_BINARY_OPERATORS(QZ_FUSED_TARGETS)
#undef QZ_FUSED_TARGETS
#undef QZ_FUSED_TARGET
    const auto isFetch = [&](std::size_t at) {
        return at < code.size() && (code[at].op == qz::code(NodeKind::FETCH) ||
                                    code[at].op == qz::code(NodeKind::PUSH));
    };
    const auto fusible = [&](std::size_t at) {
        return at < code.size() && binaryIndex(code[at].kind()) >= 0;
    };
    // Whether the jump at index `at` lands in the code.
    const auto inside = [&](std::size_t at) {
        const std::int64_t target = static_cast<std::int64_t>(at) + code[at].a;
        return target >= 0 && target <= endOfCode;
    };
    // The tail a fused step runs after the operator at index `at`, if any.
    const auto tailAfter = [&](std::size_t at) {
        const std::size_t tail = at + 1;
        if (tail >= code.size()) return FusedTail::None;
        const std::uint8_t tailOp = code[tail].op;
        if (isComparison(code[at].kind())) {
            // A JZ out of the code is left to stop on its own.
            return tailOp == qz::code(NodeKind::JZ) && inside(tail) ? FusedTail::Jump
                                                                    : FusedTail::None;
        }
        if (tailOp == qz::code(NodeKind::STORE)) return FusedTail::Store;
        if (isTailOperator(tailOp)) return FusedTail::Operator;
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
        const auto tail = static_cast<int>(tailAfter(op));
        threaded[at] = fusedTargets[fetches - 1][tail][binaryIndex(code[op].kind())];
    }
    for (std::size_t at = 0; at + 2 < code.size(); ++at) {
        if (code[at].op == qz::code(NodeKind::PUSHSP) && isFetch(at + 1) &&
            code[at + 2].op == qz::code(NodeKind::CALL))
            threaded[at] = &&callWithArgumentOp;
        else if (code[at].op == qz::code(NodeKind::PUSHSP) && isFetch(at + 1) && isFetch(at + 2) &&
                 at + 3 < code.size() && code[at + 3].op == qz::code(NodeKind::CALL))
            threaded[at] = &&callWithTwoArgumentsOp;
        else if (isFetch(at) && code[at + 1].op == qz::code(NodeKind::RET))
            threaded[at] = &&fetchReturnOp;
        else if (isFetch(at) && code[at + 1].op == qz::code(NodeKind::STORE))
            threaded[at] = &&fetchStoreOp;
        else if (isFetch(at) && code[at + 1].op == qz::code(NodeKind::JZ) && inside(at + 1))
            threaded[at] = &&fetchJumpOp;
    }
    // FETCHes of elements indexed by a variable, with an ADD, SUB, MUL or DIV.
    const auto isElementFetch = [&](std::size_t at) {
        return isFetch(at) &&
               (code[at].flags & (kFlagArray | kFlagIndexOnStack | kFlagPointer)) == kFlagArray;
    };
    for (std::size_t at = 0; at + 2 < code.size(); ++at) {
        if (!isFetch(at)) continue;
        const bool two = isFetch(at + 1) && isTailOperator(code[at + 2].op) &&
                         (isElementFetch(at) || isElementFetch(at + 1));
        const bool one = !two && isElementFetch(at) && isTailOperator(code[at + 1].op);
        if (!two && !one) continue;
        const std::size_t tail = at + (two ? 3 : 2);
        const bool store = tail < code.size() && code[tail].op == qz::code(NodeKind::STORE);
        threaded[at] = two ? (store ? &&elementOperate2StoreOp : &&elementOperate2Op)
                           : (store ? &&elementOperate1StoreOp : &&elementOperate1Op);
    }
    // Two FETCHes in a row that start no other step.
    for (std::size_t at = 0; at + 1 < code.size(); ++at)
        if (threaded[at] == &&fetchOp && threaded[at + 1] == &&fetchOp)
            threaded[at] = &&fetchPairOp;
    // A JMP into the code needs no test of its target as it runs.
    for (std::size_t at = 0; at < code.size(); ++at)
        if (code[at].op == qz::code(NodeKind::JMP) && inside(at)) threaded[at] = &&jumpInsideOp;
    // The INC or DEC at the end of a loop body and the JMP back; an ADD and the STORE or RET of
    // its sum.
    for (std::size_t at = 0; at + 1 < code.size(); ++at) {
        if (targets[code[at].op] == &&incrementOp && code[at + 1].op == qz::code(NodeKind::JMP))
            threaded[at] = inside(at + 1) ? &&incrementJumpInsideOp : &&incrementJumpOp;
        if (code[at].op == qz::code(NodeKind::ADD) && code[at + 1].op == qz::code(NodeKind::STORE))
            threaded[at] = &&addStoreOp;
        if (isTailOperator(code[at].op) && code[at + 1].op == qz::code(NodeKind::RET))
            threaded[at] = &&operateReturnOp;
    }
    // s$ = s$ + x + y ...: a FETCH of a text variable, FETCH or PUSH and ADD pairs, and the
    // STORE into the same variable.
    for (std::size_t at = 0; at < code.size(); ++at) {
        const Instruction& fetched = code[at];
        if (fetched.op != qz::code(NodeKind::FETCH) || !isAppendTarget(fetched)) continue;
        std::size_t pairs = 0;
        while (pairs < kMostAppendPairs && isFetch(at + 1 + 2 * pairs) &&
               at + 2 + 2 * pairs < code.size() &&
               code[at + 2 + 2 * pairs].op == qz::code(NodeKind::ADD))
            ++pairs;
        const std::size_t store = at + 1 + 2 * pairs;
        if (pairs > 0 && store < code.size() && code[store].op == qz::code(NodeKind::STORE) &&
            code[store].a == fetched.a && code[store].flags == fetched.flags)
            threaded[at] = &&appendChainOp;
    }
    void* const* const labels = threaded.data();
    globalRecords = LargeArray<Value*>(code.size());
    for (std::size_t at = 0; at < code.size(); ++at) {
        const int slot = static_cast<std::uint16_t>(code[at].a);
        if ((code[at].flags & kFlagGlobalA) && slot < globalCount) globalRecords[at] = store[slot];
    }

    const Instruction* const instructions = code.data();
    const Instruction* instruction = nullptr;
    // What the countdown grants beyond kFusedMost: one decrement both counts an instruction and
    // tells whether a fused step may still run (the value is read as signed).
    std::uint64_t left = countdown - kFusedMost;

// Near a checkpoint the instructions run one by one, so a fused step never counts its parts.
#define QZ_DISPATCH()                                                   \
    do {                                                                \
        if (static_cast<std::int64_t>(--left) < 0) goto nearCheckpoint; \
        instruction = &instructions[pc];                                \
        goto* labels[pc];                                               \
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
// A step that runs several instructions as one at its own label: `run` gives the instruction
// after the last one run, or -1 when not even the first ran, which `fallback` then runs alone.
#define QZ_STEP_OR(label, run, fallback) \
    label : {                            \
        const int after = run;           \
        if (after < 0) goto fallback;    \
        pc = after;                      \
        QZ_DISPATCH();                   \
    }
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
    // The decrement above is taken back; the countdown itself is left + kFusedMost.
    if (++left + kFusedMost == 0) {
        if (!checkpoint()) return false;
        left = countdown - kFusedMost;
        QZ_DISPATCH();
    }
    --left;
    instruction = &instructions[pc];
    // An append copies its whole text when run one by one, and tells itself whether the
    // countdown grants all of it.
    if (labels[pc] == &&appendChainOp) {
        const int after = appendChainFast(instruction, left);
        if (after >= 0) {
            left -= static_cast<std::uint64_t>(after - pc - 1);
            pc = after;
            QZ_DISPATCH();
        }
    }
    goto other;

other:
    QZ_JUMP(kPlainHandlers[instruction->op](*this, *instruction));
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
incrementJumpInsideOp:
    if (!incrementFast(*instruction)) return halted;
    --left;
    pc += 1 + instruction[1].a;
    QZ_DISPATCH();
jumpIfZeroOp:
    QZ_JUMP(jumpIfZeroFast(*instruction));
jumpOp:
    QZ_JUMP(jump(*instruction));
jumpInsideOp:
    pc += instruction->a;
    QZ_DISPATCH();
moveOp:
    QZ_STEP(moveFast(*instruction));
pushFrameOp:
    QZ_STEP(pushFrameFast(*instruction));
callOp:
    QZ_JUMP(callFast(*instruction));
returnOp:
    QZ_JUMP(returnFromCallFast(*instruction));
#define QZ_BINARY_STEP(kind, group) \
    binary_##kind : QZ_STEP(binaryFast<NodeKind::kind>(*instruction));
    QZ_BINARY_OPERATORS(QZ_BINARY_STEP)
#undef QZ_BINARY_STEP
    QZ_STEP_OR(callWithArgumentOp, callWithArgumentFast(instruction, left), pushFrameOp)
addStoreOp : {
    const int after = addStoreFast(instruction, left);
    if (after < 0) {
        if (hasStopped) return halted;
        goto binary_ADD;
    }
    pc = after;
    QZ_DISPATCH();
}
appendChainOp : {
    // The countdown stays in a register: the step gets its value and all or none of it runs.
    const int after = appendChainFast(instruction, left);
    if (after < 0) goto fetchOp;
    left -= static_cast<std::uint64_t>(after - pc - 1);
    pc = after;
    QZ_DISPATCH();
}
operateReturnOp : {
    const int after = operateReturnFast(*instruction, left);
    if (after < 0) goto* targets[instruction->op];
    pc = after;
    QZ_DISPATCH();
}
    QZ_STEP_OR(callWithTwoArgumentsOp, callWithTwoArgumentsFast(instruction, left), pushFrameOp)
    QZ_STEP_OR(elementOperate1Op, (elementOperateFast<1, false>(instruction, left)), fetchOp)
    QZ_STEP_OR(elementOperate1StoreOp, (elementOperateFast<1, true>(instruction, left)), fetchOp)
    QZ_STEP_OR(elementOperate2Op, (elementOperateFast<2, false>(instruction, left)), fetchOp)
    QZ_STEP_OR(elementOperate2StoreOp, (elementOperateFast<2, true>(instruction, left)), fetchOp)
    QZ_STEP_OR(fetchPairOp, fetchPairFast(instruction, left), fetchOp)
    QZ_STEP_OR(fetchStoreOp, fetchStoreFast(instruction, left), fetchOp)
    QZ_STEP_OR(fetchJumpOp, fetchJumpFast(instruction, left), fetchOp)
    QZ_STEP_OR(fetchReturnOp, fetchReturnFast(instruction, left), fetchOp)
#define QZ_FUSED_LABELS(kind, group) QZ_STEPS_##group(QZ_FUSED, kind);
    QZ_BINARY_OPERATORS(QZ_FUSED_LABELS)
#undef QZ_FUSED_LABELS

#undef QZ_STEPS_Arithmetic
#undef QZ_STEPS_Comparison
#undef QZ_LABEL
#undef QZ_STEP_OR
#undef QZ_FUSED
#undef QZ_JUMP
#undef QZ_STEP
#undef QZ_DISPATCH
}

#else

// Without labels as values there is no threaded loop.
bool Machine::dispatchThreaded() {
    return dispatchPlain();
}

#endif

}  // namespace qz
