// The one instruction formatter: the code listing and the machine's trace both print through it.
#include "bytecode/format.h"

#include <array>
#include <charconv>
#include <cmath>

namespace qz {

// Turns one instruction into text: a name column 12 units wide, then operands in a form chosen by
// the opcode, then live values if the caller asks for them. One template, formatTo, holds these
// rules and writes through a sink, so the trace's growing Text and the listing's fixed line get
// the same layout. The trace passes a store and a frame base, while the listing passes neither and
// shows slots as encoded. Float values among the live ones are printed with three decimals by the
// function here.
Text fixedThreeDecimals(double value) {
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value > 0 ? u"+Infinity" : u"-Infinity";
    if (value == 0) value = 0;  // negative zero prints as 0.000
    // The largest double has 309 digits before the point; with sign, point and three decimals that
    // is 314 characters, so the conversion cannot run out of room.
    char digits[400];
    // to_chars ignores the locale, which the window may have set to use a decimal comma.
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    return Text(digits, result.ptr);
}

namespace {

// Returns an empty text when the store has no value at address or no type bit matches, so callers
// can append the result unchecked.
Text valuePart(const Instruction& instruction, const StoreView& store, int address,
               bool constantOnly) {
    OperandValue value;
    if (!store.read(address, value)) return {};
    // Tested before the type bits, because a literal carries both: an integer literal with flags
    // 0xA1 and text 5 prints as <5>, while a variable holding 5 prints as {5}.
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
        // Relies on the order of the enum: a kind placed between these two is shown with its slot
        // as well.
        default: return inRange(kind, NodeKind::ADDOBJ, NodeKind::NoMoreObjs);
    }
}

}  // namespace

namespace {

// Where an instruction's text goes: a Text for the trace, whose values may be long, or a
// listing line built in place.
struct TextSink {
    Text& text;
    void append(TextView units) { text.append(units); }
    void put(char16_t unit) { text += unit; }
    void decimal(std::int64_t value) { appendDecimal(text, value); }
    void cutOrFill(std::size_t size) { text.resize(size, u' '); }
    void name(std::uint8_t op) {
        const std::size_t start = text.size();
        // Cutting first and then resizing to start + 12 gives both long and short names the same
        // width, whatever the text already held.
        text.append(TextView(kindText(op)).substr(0, 12));
        text.resize(start + 12, u' ');
    }
};

// Every op's name cut or filled to its 12-unit column, for the listing's lines.
using PaddedName = std::array<char16_t, ListingLine::kBlock>;
// The table is built on the first call and reused afterwards. Rows are 24 units long although
// names use 12, because appendBlock copies a full block.
const std::array<PaddedName, 256>& paddedNames() {
    static const std::array<PaddedName, 256> names = [] {
        std::array<PaddedName, 256> table{};
        for (int op = 0; op < 256; ++op) {
            table[op].fill(u' ');
            // Numbers that are no opcode keep a blank row, and kindText is not asked about them.
            if (op >= kKindCount) continue;
            const TextView name = TextView(kindText(op)).substr(0, 12);
            std::copy(name.begin(), name.end(), table[op].begin());
        }
        return table;
    }();
    return names;
}

struct LineSink {
    ListingLine& line;
    // Copies 24 units but counts 12, so the next append overwrites the rest.
    void name(std::uint8_t op) { line.appendBlock(paddedNames()[op].data(), 12); }
    void append(TextView units) { line.append(units); }
    void put(char16_t unit) { line.put(unit); }
    void decimal(std::int64_t value) { line.decimal(value); }
    void cutOrFill(std::size_t size) { line.cutOrFill(size); }
};

// The sink is passed by value but holds a reference, so the output still reaches the caller's text
// or line.
template <class Sink>
void formatTo(Sink out, const Instruction& instruction, const StoreView* store, int dp,
              bool runtime) {
    const NodeKind kind = instruction.kind();
    // An unknown opcode adds nothing at all, not even a blank name column.
    if (instruction.op >= kKindCount) return;
    const bool absolute = instruction.flags & (kFlagGlobalA | kFlagGlobalB);
    // A frame-relative slot is shown as its store address: a = 3 with dp = 10 prints 13, but with
    // kFlagGlobalA it prints 3.
    const int index = absolute ? instruction.a : instruction.a + dp;
    const bool live = runtime && store != nullptr;
    // The name, cut or filled to its column.
    out.name(instruction.op);
    const auto bracketed = [&out](std::int64_t value) {
        out.put(u'[');
        out.decimal(value);
        out.put(u']');
    };
    switch (kind) {
        case NodeKind::FOREACH:
        case NodeKind::LOOPOBJ:
            bracketed(instruction.b);
            // A positive distance gets a plus and a negative one brings its own minus: b = 2 with
            // a = 5 gives [2][+5], and with a = -3 it gives [2][-3].
            out.append(instruction.a > 0 ? u"[+" : u"[");
            out.decimal(instruction.a);
            out.put(u']');
            return;
        case NodeKind::ACCU:
            bracketed(index);
            bracketed(instruction.b);
            if (live) out.append(valuePart(instruction, *store, index, false));
            return;
        case NodeKind::CALL:
        case NodeKind::PUSHSP:
        case NodeKind::Hole:
            out.decimal(instruction.a);
            out.append(u" (");
            out.decimal(instruction.b);
            out.put(u')');
            return;
        case NodeKind::JMP:
        case NodeKind::JZ:
        case NodeKind::FUNCADDR:
            out.put(u'(');
            out.decimal(instruction.a);
            out.put(u')');
            return;
        case NodeKind::MOV:
        case NodeKind::POKE:
        case NodeKind::NEW:
            bracketed(index);
            // The source's value is shown just for a constant, between the two slots, as in
            // [7]<5>->[12].
            if (live && (instruction.flags & kFlagConstant))
                out.append(valuePart(instruction, *store, index, true));
            out.append(u"->");
            bracketed(instruction.b + dp);
            return;
        default: break;
    }
    // The remaining kinds end after the name column.
    if (!showsElement(kind)) return;
    bracketed(index);
    if (instruction.flags & (kFlagArray | kFlagObject)) {
        // With the index on the stack, b is not the element number, so a marker stands in its
        // place.
        if (instruction.flags & kFlagIndexOnStack) {
            out.append(u"(sp)");
        } else {
            out.put(u'(');
            out.decimal(instruction.b);
            out.put(u')');
        }
    }
    const bool showsValue =
        kind == NodeKind::FETCH || kind == NodeKind::INC || kind == NodeKind::DEC;
    if (live && showsValue) out.append(valuePart(instruction, *store, index, false));
}

}  // namespace

void appendInstruction(Text& text, const Instruction& instruction, const StoreView* store, int dp,
                       bool runtime) {
    formatTo(TextSink{text}, instruction, store, dp, runtime);
}

void appendInstruction(ListingLine& line, const Instruction& instruction) {
    formatTo(LineSink{line}, instruction, nullptr, 0, false);
}

void ListingLine::decimal(std::int64_t value) {
    // At most 20 units, written to the end of a block and moved to its start.
    char16_t digits[2 * kBlock];
    // The number ends at the middle of the 48 units, so a 24-unit copy from its first character
    // stays inside the array: 20 characters start at unit 4, a single digit at unit 23. What is
    // copied after the number is not counted.
    char16_t* end = digits + kBlock;
    const char16_t* first = decimalEndingAt(end, value);
    appendBlock(first, static_cast<std::size_t>(end - first));
}

Text formatInstruction(const Instruction& instruction, const StoreView* store, int dp,
                       bool runtime) {
    Text text;
    appendInstruction(text, instruction, store, dp, runtime);
    return text;
}

}  // namespace qz
