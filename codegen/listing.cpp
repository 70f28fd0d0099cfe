/*
 * Renders generated code as text. formatInstruction turns one instruction into a padded kind name
 * followed by the operands its kind uses, and with a store at run time it adds values read from
 * there. writeListing goes through the constants, the other variables and then the instructions,
 * sending readable lines to the output target while it gathers a second text with DATA and CODE
 * parts for context.codegen.listingText. It calls formatInstruction without a store, and formats
 * JMP and JZ itself because their destinations depend on the instruction's position.
 */
#include "codegen/listing.h"

#include <charconv>
#include <cmath>

#include "language/compile_context.h"
#include "workbench/output.h"

namespace qz {

// Text longer than width is cut, so the result is exactly width characters and the columns after
// it stay aligned.
Text padRight(TextView text, std::size_t width) {
    Text result(text.substr(0, width));
    result.resize(width, u' ');
    return result;
}

Text fixedThreeDecimals(double value) {
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value > 0 ? u"+Infinity" : u"-Infinity";
    if (value == 0) value = 0;  // negative zero prints as 0.000
    // The largest double has 309 digits before the point; with a sign, the point and three
    // decimals that is 314 characters, so the buffer cannot run out.
    char digits[400];
    // to_chars ignores the locale, which the window may have set to use a decimal comma.
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    return Text(digits, result.ptr);
}

namespace {

Text name(const Instruction& instruction) {
    return padRight(kindText(instruction.op), 12);
}

// Gives the empty text when the store has nothing readable at address, so callers can append the
// result unconditionally.
Text valuePart(const Instruction& instruction, const StoreView& store, int address,
               bool constantOnly) {
    OperandValue value;
    if (!store.read(address, value)) return {};
    // Tested before the type bits because a literal carries one as well: 0xA1 is constant, global
    // and integer, and would otherwise print in braces like a variable.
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
        // The object kinds are accepted as a range, so this depends on the order of NodeKind.
        default: return inRange(kind, NodeKind::ADDOBJ, NodeKind::NoMoreObjs);
    }
}

}  // namespace

Text formatInstruction(const Instruction& instruction, const StoreView* store, int dp,
                       bool runtime) {
    const NodeKind kind = instruction.kind();
    // An opcode outside NodeKind gives the empty text before its name is looked up.
    if (instruction.op >= kKindCount) return {};
    const bool absolute = instruction.flags & (kFlagGlobalA | kFlagGlobalB);
    // A relative slot is shown as an address by adding the frame base: a = 3 with dp = 100 prints
    // as 100 + 3 = 103. With dp 0 it prints as the bare offset.
    const int index = absolute ? instruction.a : instruction.a + dp;
    const bool live = runtime && store != nullptr;
    Text text = name(instruction);
    switch (kind) {
        case NodeKind::FOREACH:
        case NodeKind::LOOPOBJ:
            // A negative distance brings its own sign, so only a positive one needs the plus: b =
            // 2 and a = 5 print as [2][+5].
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
    // An element's index is either on the stack, shown as (sp), or fixed in b: a = 7 and b = 2
    // print as [7](2).
    if (instruction.flags & (kFlagArray | kFlagObject))
        text += (instruction.flags & kFlagIndexOnStack) ? Text(u"(sp)")
                                                        : u"(" + decimal(instruction.b) + u")";
    const bool showsValue =
        kind == NodeKind::FETCH || kind == NodeKind::INC || kind == NodeKind::DEC;
    if (live && showsValue) text += valuePart(instruction, *store, index, false);
    return text;
}

namespace {

// The type is compared as a whole, not bit by bit, so whatever matches no case is listed as INT;
// objects and pointers are told apart only for variables.
std::u16string_view typePrefix(std::uint16_t type, bool variable) {
    if (type == kTypeFloat) return u"FLT ";
    if (type == kTypeString) return u"STR ";
    if (variable && type == kTypeObject) return u"OBJ ";
    if (variable && type == kTypePointer) return u"PTR ";
    return u"INT ";
}

Text quoted(TextView text) {
    Text result;
    result.reserve(text.size() + 2);
    result += u'"';
    result += text;
    result += u'"';
    return result;
}

}  // namespace

void writeListing(CompileContext& context, OutputTarget* destination) {
    const auto line = [&](TextView text) { writeOutputLine(destination, text); };
    Text listing = u";DATA\r\n";
    line(u";-- Data Section --");
    line(u";   Constants");
    context.variables.forEach([&](const Text&, const VariableEntry& entry) {
        if (entry.isConstant == 0) return;
        // The two outputs differ: string constant 3 holding abc is shown as 3 --> "abc" and
        // gathered as STR 3,"abc".
        line(decimal(entry.number) + u" --> " + quoted(entry.linkText));
        listing += typePrefix(entry.type, false);
        listing += decimal(entry.number) + u"," + quoted(entry.linkText) + u"\r\n";
    });
    line(u";   Variables");
    context.variables.forEach([&](const Text& key, const VariableEntry& entry) {
        if (entry.isConstant != 0) return;
        listing += typePrefix(entry.type, true);
        // Scope 0 has absolute slots; in other scopes the number is an offset from the frame base,
        // hence the dp form.
        if (entry.scope == 0)
            listing += decimal(entry.number) + u",(" + key + u")\r\n";
        else
            listing += u"[dp+" + decimal(entry.number) + u"],(" + key + u")\r\n";
        line(entry.isArray != 0 ? key + u" (Array)" : key);
    });
    line(u";-- Code Section --");
    listing += u";CODE\r\n";
    const InstructionList& code = context.codegen.code;
    int position = 0;
    for (InstructionRef ref = code.first(); ref != kNoInstruction;
         ref = code.next(ref), ++position) {
        const Instruction& instruction = code[ref];
        Text text = padRight(decimal(position), 6);
        // The distance counts from the jump itself: a JMP at position 10 with a = 11 prints (11)
        // 21.
        if (instruction.kind() == NodeKind::JMP || instruction.kind() == NodeKind::JZ) {
            text += padRight(kindText(instruction.op), 12) + u"(" + decimal(instruction.a) + u") " +
                    decimal(position + instruction.a);
        } else {
            text += formatInstruction(instruction, nullptr, 0, false);
        }
        line(text);
        listing += text + u"\r\n";
    }
    context.codegen.listingText = std::move(listing);
}

}  // namespace qz
