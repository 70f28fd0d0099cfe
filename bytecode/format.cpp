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

void appendInstruction(Text& text, const Instruction& instruction, const StoreView* store, int dp,
                       bool runtime) {
    const NodeKind kind = instruction.kind();
    if (instruction.op >= kKindCount) return;
    const bool absolute = instruction.flags & (kFlagGlobalA | kFlagGlobalB);
    const int index = absolute ? instruction.a : instruction.a + dp;
    const bool live = runtime && store != nullptr;
    // The name, cut or filled to its column.
    const std::size_t start = text.size();
    text.append(TextView(kindText(instruction.op)).substr(0, 12));
    text.resize(start + 12, u' ');
    const auto bracketed = [&text](std::int64_t value) {
        text += u'[';
        appendDecimal(text, value);
        text += u']';
    };
    switch (kind) {
        case NodeKind::FOREACH:
        case NodeKind::LOOPOBJ:
            bracketed(instruction.b);
            text += instruction.a > 0 ? u"[+" : u"[";
            appendDecimal(text, instruction.a);
            text += u']';
            return;
        case NodeKind::ACCU:
            bracketed(index);
            bracketed(instruction.b);
            if (live) text += valuePart(instruction, *store, index, false);
            return;
        case NodeKind::CALL:
        case NodeKind::PUSHSP:
        case NodeKind::Hole:
            appendDecimal(text, instruction.a);
            text += u" (";
            appendDecimal(text, instruction.b);
            text += u')';
            return;
        case NodeKind::JMP:
        case NodeKind::JZ:
        case NodeKind::FUNCADDR:
            text += u'(';
            appendDecimal(text, instruction.a);
            text += u')';
            return;
        case NodeKind::MOV:
        case NodeKind::POKE:
        case NodeKind::NEW:
            bracketed(index);
            if (live && (instruction.flags & kFlagConstant))
                text += valuePart(instruction, *store, index, true);
            text += u"->";
            bracketed(instruction.b + dp);
            return;
        default: break;
    }
    if (!showsElement(kind)) return;
    bracketed(index);
    if (instruction.flags & (kFlagArray | kFlagObject)) {
        if (instruction.flags & kFlagIndexOnStack) {
            text += u"(sp)";
        } else {
            text += u'(';
            appendDecimal(text, instruction.b);
            text += u')';
        }
    }
    const bool showsValue =
        kind == NodeKind::FETCH || kind == NodeKind::INC || kind == NodeKind::DEC;
    if (live && showsValue) text += valuePart(instruction, *store, index, false);
}

Text formatInstruction(const Instruction& instruction, const StoreView* store, int dp,
                       bool runtime) {
    Text text;
    appendInstruction(text, instruction, store, dp, runtime);
    return text;
}

}  // namespace qz
