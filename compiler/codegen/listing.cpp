// The code listing: the data section from the variable table, then every instruction.
#include "compiler/codegen/listing.h"

#include "bytecode/format.h"
#include "compiler/compile_context.h"
#include "language/output.h"

namespace qz {

namespace {

// Walks the variable table twice, constants first and then variables, and follows the instruction
// chain once. Every entry goes to the destination as a readable line. When keepListingText is set,
// a second form with section markers, type prefixes and CRLF line ends is gathered in a local
// text, which moves into the context at the end. Instruction lines are the same in both forms.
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
    const bool keep = context.codegen.keepListingText;
    Text listing;
    if (keep) listing = u";DATA\r\n";
    line(u";-- Data Section --");
    line(u";   Constants");
    context.variables.forEach([&](const Text&, const VariableEntry& entry) {
        // Constants and globals draw on one run of slot numbers, so the numbers within either
        // section can have gaps.
        if (entry.isConstant == 0) return;
        line(decimal(entry.number) + u" --> " + quoted(entry.linkText));
        if (!keep) return;
        // With false, an object or pointer type falls through to INT.
        listing += typePrefix(entry.type, false);
        listing += decimal(entry.number) + u"," + quoted(entry.linkText) + u"\r\n";
    });
    line(u";   Variables");
    context.variables.forEach([&](const Text& key, const VariableEntry& entry) {
        if (entry.isConstant != 0) return;
        if (keep) {
            // Scope 0 entries show their bare number, others an offset from dp: number 3 gives
            // "3,(key)" or "[dp+3],(key)".
            listing += typePrefix(entry.type, true);
            if (entry.scope == 0)
                listing += decimal(entry.number) + u",(" + key + u")\r\n";
            else
                listing += u"[dp+" + decimal(entry.number) + u"],(" + key + u")\r\n";
        }
        line(entry.isArray != 0 ? key + u" (Array)" : key);
    });
    line(u";-- Code Section --");
    if (keep) listing += u";CODE\r\n";
    const InstructionList& code = context.codegen.code;
    int position = 0;
    ListingLine text;
    // position counts instructions in chain order; ref is only the handle for reaching them.
    for (InstructionRef ref = code.first(); ref != kNoInstruction;
         ref = code.next(ref), ++position) {
        const Instruction& instruction = code[ref];
        text.clear();
        text.decimal(position);
        text.cutOrFill(6);  // cut or filled to the column, as padRight does
        appendInstruction(text, instruction);
        // A jump shows where it lands too.
        if (instruction.kind() == NodeKind::JMP || instruction.kind() == NodeKind::JZ) {
            text.put(u' ');
            // The operand is relative to the jump itself: at position 12, an a of -5 shows 7.
            text.decimal(position + instruction.a);
        }
        line(text.view());
        if (!keep) continue;
        listing += text.view();
        listing += u"\r\n";
    }
    // Runs even when keep is off, so an earlier build's text is replaced by an empty one.
    context.codegen.listingText = std::move(listing);
}

}  // namespace qz
