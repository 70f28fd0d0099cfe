// The parts of instructions that both dispatch loops run: element access and the call
// sequence. Inline, so that the threaded loop can run them in place.
#pragma once

#include <cstdint>

#include "machine/machine_state.h"

namespace qz {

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
inline constexpr std::uint16_t kTypeBits = kFlagInteger | kFlagFloat | kFlagString;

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

// ---- control flow and calls ----

[[gnu::always_inline]] inline bool Machine::jump(const Instruction& instruction) {
    return jumpTo(std::int64_t{pc} + instruction.a);
}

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
    frame.returnPc = -1;  // until its CALL runs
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

}  // namespace qz
