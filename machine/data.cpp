// Run-time data: whole-record copies, addresses, stores through pointers, array sizes, types.
#include "machine/machine_state.h"

namespace qz {

bool Machine::move(const Instruction& instruction) {
    const int sourceAddress = addressA(instruction);
    Value* source = operandRecord(sourceAddress);
    Value* target = source ? varB(instruction) : nullptr;
    if (target == nullptr) return false;
    const bool sourcePointer = source->has(kFlagPointer);
    const bool targetPointer = target->has(kFlagPointer);
    if (sourcePointer == targetPointer) {
        *target = *source;  // the Constant bit travels too; TYPE right after a MOV allows for it
    } else if (targetPointer) {
        target->integer() = sourceAddress;
        target->index = source->index;
    } else {
        const Value* pointed = pointedRecord(source->integer());
        if (pointed == nullptr) return false;
        *target = *pointed;
    }
    return true;
}

bool Machine::addressOf(const Instruction& instruction) {
    Value& value = top();
    value.integer() = value.source;
    const bool byReference = instruction.kind() == NodeKind::BYREF;
    value.flags |= byReference ? kValueByRef : std::uint16_t{kFlagInteger};
    return true;
}

bool Machine::poke(const Instruction& instruction) {
    if (instruction.flags & kFlagTwoOperand) {
        // var(a) is the source, var(b) the pointer; the pointer's element is written.
        const Value* source = varA(instruction);
        const Value* pointer = source ? varB(instruction) : nullptr;
        Value* target = pointer ? pointedRecord(pointer->integer()) : nullptr;
        if (target == nullptr) return false;
        return writeElement(*target, pointer->index, target->flags, *source);
    }
    // var(a) is the pointer. Like the two-operand form, the element written is the pointer's
    // own: the element the stored value happened to come with would write a literal through a
    // pointer to a(3) into a(0).
    if (!needs(1)) return false;
    const Value* pointer = varA(instruction);
    Value* target = pointer ? pointedRecord(pointer->integer()) : nullptr;
    if (target == nullptr) return false;
    if (!writeElement(*target, pointer->index, target->flags, top())) return false;
    drop();
    return true;
}

bool Machine::redim(const Instruction& instruction) {
    if (!needs(1)) return false;
    Value* variable = varA(instruction);
    if (variable == nullptr) return false;
    const std::int64_t size = top().integer();
    if (!checkArraySize(size)) return false;
    const auto count = static_cast<std::size_t>(size);
    if (!charge(count * sizeof(std::int64_t))) return false;
    variable->size = static_cast<std::int16_t>(size);
    if (variable->has(kFlagString)) {
        if (variable->texts().size() == 0 && count > 0) variable->textAssigned = false;
        variable->texts().resize(count);
    } else if (variable->has(kFlagFloat)) {
        variable->floats().resize(count);
    } else {
        variable->ints().resize(count);
    }
    drop();
    return true;
}

bool Machine::sizeOf(const Instruction& instruction) {
    const Value* variable = varA(instruction);
    if (variable == nullptr || !push()) return false;
    top().flags = kFlagInteger;
    top().integer() = variable->size;
    return true;
}

bool Machine::typeOf(const Instruction& instruction) {
    const Value* variable = varA(instruction);
    if (variable == nullptr || !push()) return false;
    Value& result = top();
    if (variable->has(kFlagString))
        result.setText(u"String");
    else if (variable->has(kFlagFloat))
        result.setText(u"Float");
    else if (variable->has(kFlagInteger))
        result.setText(u"Integer");
    else if (variable->has(kFlagObject))
        result.setText(u"Object");
    else
        result.setText(u"Unknown");
    // A MOV from a constant hands its Constant bit to an ordinary variable; a TYPE right
    // after such a MOV does not count it.
    const bool afterMove = pc > 0 && code[pc - 1].kind() == NodeKind::MOV;
    if (variable->has(kFlagArray))
        result.appendText(u"Array");
    else if (variable->has(kFlagConstant) && !afterMove)
        result.appendText(u"Constant");
    result.flags = kFlagString;
    return true;
}

}  // namespace qz
