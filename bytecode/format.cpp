// The one instruction formatter: the code listing and the machine's trace both print through it.
#include "bytecode/format.h"

#include <charconv>
#include <cmath>

namespace qz {

Text fixedThreeDecimals(double value) {
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value > 0 ? u"+Infinity" : u"-Infinity";
    if (value == 0) value = 0;  // negative zero prints as 0.000
    char digits[400];
    // to_chars ignores the locale, which the window may have set to use a decimal comma.
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    return Text(digits, result.ptr);
}

namespace {

Text name(const Instruction& instruction) {
    return padRight(kindText(instruction.op), 12);
}

Text valuePart(const Instruction& instruction, const StoreView& store, int address,
               bool constantOnly) {
    OperandValue value;
    if (!store.read(address, value)) return {};
    if (instruction.flags & kFlagConstant) {
        if (value.text.empty()) return u"<NULL>";
        return u"<" + Text(value.text) + u">";
    }
    if (constantOnly) return {};
    if (instruction.flags & kFlagFloat) return u"{" + fixedThreeDecimals(value.real) + u"}";
    if (instruction.flags & kFlagInteger) return u"{" + decimal(value.integer) + u"}";
    if (instruction.flags & kFlagString) return u"{" + Text(value.text) + u"}";
    return {};
}

bool showsElement(NodeKind kind) {
    switch (kind) {
        case NodeKind::FETCH:
        case NodeKind::STORE:
        case NodeKind::PUSH:
        case NodeKind::TYPE:
        case NodeKind::SIZE:
        case NodeKind::REDIM:
        case NodeKind::STRFIELD:
        case NodeKind::RANDARRAY:
        case NodeKind::INC:
        case NodeKind::DEC:
        case NodeKind::INITOBJ: return true;
        default: return inRange(kind, NodeKind::ADDOBJ, NodeKind::NoMoreObjs);
    }
}

}  // namespace

Text formatInstruction(const Instruction& instruction, const StoreView* store, int dp,
                       bool runtime) {
    const NodeKind kind = instruction.kind();
    if (instruction.op >= kKindCount) return {};
    const bool absolute = instruction.flags & (kFlagGlobalA | kFlagGlobalB);
    const int index = absolute ? instruction.a : instruction.a + dp;
    const bool live = runtime && store != nullptr;
    Text text = name(instruction);
    switch (kind) {
        case NodeKind::FOREACH:
        case NodeKind::LOOPOBJ:
            text += u"[" + decimal(instruction.b) + u"][" + (instruction.a > 0 ? u"+" : u"") +
                    decimal(instruction.a) + u"]";
            return text;
        case NodeKind::ACCU:
            text += u"[" + decimal(index) + u"][" + decimal(instruction.b) + u"]";
            if (live) text += valuePart(instruction, *store, index, false);
            return text;
        case NodeKind::CALL:
        case NodeKind::PUSHSP:
        case NodeKind::Hole:
            text += decimal(instruction.a) + u" (" + decimal(instruction.b) + u")";
            return text;
        case NodeKind::JMP:
        case NodeKind::JZ:
        case NodeKind::FUNCADDR: text += u"(" + decimal(instruction.a) + u")"; return text;
        case NodeKind::MOV:
        case NodeKind::POKE:
        case NodeKind::NEW:
            text += u"[" + decimal(index) + u"]";
            if (live && (instruction.flags & kFlagConstant))
                text += valuePart(instruction, *store, index, true);
            text += u"->[" + decimal(instruction.b + dp) + u"]";
            return text;
        default: break;
    }
    if (!showsElement(kind)) return text;
    text += u"[" + decimal(index) + u"]";
    if (instruction.flags & (kFlagArray | kFlagObject))
        text += (instruction.flags & kFlagIndexOnStack) ? Text(u"(sp)")
                                                        : u"(" + decimal(instruction.b) + u")";
    const bool showsValue =
        kind == NodeKind::FETCH || kind == NodeKind::INC || kind == NodeKind::DEC;
    if (live && showsValue) text += valuePart(instruction, *store, index, false);
    return text;
}

}  // namespace qz
