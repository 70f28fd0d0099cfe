/*
 * Checks how instructions and variables are turned into listing text. Hand-made instructions go
 * through two formatters, formatInstruction for strings and appendInstruction for a line built in
 * place, and both must give the same characters. TwoValues stands in for a running program's
 * memory, so that the value parts of a trace can be tested without a run. The last test fills a
 * compile context by hand and compares everything writeListing produces from it, both the output
 * lines and the kept text.
 */
#include <gtest/gtest.h>

#include "bytecode/format.h"
#include "compiler/codegen/listing.h"
#include "compiler/compile_context.h"
#include "language/output.h"
#include "support/test_support.h"

namespace qz {
namespace {

using test::S;

// Operands left out are zero, so a table row names only what its form shows.
Instruction make(NodeKind op, std::uint16_t flags = 0, std::int16_t a = 0, std::uint16_t b = 0) {
    Instruction instruction;
    instruction.op = static_cast<std::uint8_t>(op);
    instruction.flags = flags;
    instruction.a = a;
    instruction.b = b;
    return instruction;
}

TEST(FormatInstruction, ListingForms) {
    struct Case {
        Instruction instruction;
        const char16_t* text;
    };
    // The name is filled to 12 characters even when no operand follows. The loop forms print b
    // first and then a as a signed distance: a = 6 and b = 2 read "[2][+6]". Op 122 gives an empty
    // text, without the filling.
    const Case cases[] = {
        {make(NodeKind::FETCH, 0x89, 4, 3), u"FETCH       [4](3)"},
        {make(NodeKind::FETCH, 0x99, 4, 0), u"FETCH       [4](sp)"},
        {make(NodeKind::FETCH, 0xA1, 7, 0), u"FETCH       [7]"},
        {make(NodeKind::MOV, 0xA1, 0, 1), u"MOV         [0]->[1]"},
        {make(NodeKind::FOREACH, 0xC0, 6, 2), u"FOREACH     [2][+6]"},
        {make(NodeKind::LOOPOBJ, 0xC0, -6, 2), u"LOOPOBJ     [2][-6]"},
        {make(NodeKind::CALL, 0, 12, 2), u"CALL        12 (2)"},
        {make(NodeKind::PUSHSP, 0, 12, 0), u"PUSHSP      12 (0)"},
        {make(NodeKind::FUNCADDR, 0, 9), u"FUNCADDR    (9)"},
        {make(NodeKind::ACCU, 0x81, 3, 5), u"ACCU        [3][5]"},
        {make(NodeKind::ADDOBJ, 0x4C0, 0, 2), u"ADDOBJ      [0](2)"},
        {make(NodeKind::ADD), u"ADD         "},
        {make(NodeKind::NoMoreMusic), u"NoMoreMusic "},
        {make(kindOf(122)), u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatInstruction(c.instruction, nullptr, 0, false), c.text);
        // The same row is formatted a second time by the in-place builder, so the expected text
        // holds for both.
        ListingLine line;
        appendInstruction(line, c.instruction);
        EXPECT_EQ(Text(line.view()), c.text);
    }
}

// The listing builds its lines in place, the trace in a string: every op byte with the
// extreme operands must read the same both ways, after a position cut or filled to 6 units.
TEST(FormatInstruction, ListingLinesReadAsTheTraceFormats) {
    // The ends of the 16-bit ranges give the longest operand texts. Together the lists make 256 *
    // 6 * 5 * 2 * 5 = 76,800 comparisons.
    const std::int16_t as[] = {0, 7, -1, 32767, -32768};
    const std::uint16_t bs[] = {0, 65535};
    const std::uint16_t flagForms[] = {0, 0x89, 0x99, 0xA4, 0x4C0, 0xFFFF};
    const std::int64_t positions[] = {0, 42, 999999, 1234567, -5};
    for (int op = 0; op < 256; ++op)
        for (const std::uint16_t flags : flagForms)
            for (const std::int16_t a : as)
                for (const std::uint16_t b : bs) {
                    const Instruction instruction = make(kindOf(op), flags, a, b);
                    for (const std::int64_t position : positions) {
                        Text expected;
                        appendDecimal(expected, position);
                        // Cuts as well as fills: 42 gets four blanks, and 1234567 loses its last
                        // digit and becomes "123456".
                        expected.resize(6, u' ');
                        expected += formatInstruction(instruction, nullptr, 0, false);
                        ListingLine line;
                        line.decimal(position);
                        line.cutOrFill(6);
                        appendInstruction(line, instruction);
                        // Stops at the first difference; one wrong form could otherwise report
                        // thousands of failures.
                        ASSERT_EQ(Text(line.view()), expected)
                            << "op " << op << " flags " << flags << " a " << a << " b " << b;
                    }
                }
}

// A store of two values: 0 is a constant with an empty text, 1 a float 2.5.
class TwoValues : public StoreView {
  public:
    // Returning false for other addresses lets the test below check that an operand without a
    // readable value is printed alone.
    bool read(int address, OperandValue& value) const override {
        if (address == 0)
            value = OperandValue{0, 0.0, u""};
        else if (address == 1)
            value = OperandValue{2, 2.5, u"2.5"};
        else
            return false;
        return true;
    }
};

TEST(FormatInstruction, TraceValueParts) {
    TwoValues store;
    // An empty constant text is shown as <NULL>, so it can be told from an operand with no value
    // part.
    EXPECT_EQ(formatInstruction(make(NodeKind::FETCH, 0xA4, 0), &store, 0, true),
              u"FETCH       [0]<NULL>");
    EXPECT_EQ(formatInstruction(make(NodeKind::FETCH, 0x82, 1), &store, 0, true),
              u"FETCH       [1]{2.500}");
    // The base 1 is added to operand 0, which gives address 1. INC shows the integer side of that
    // value, 2, where the FETCH above shows the float 2.5 with three decimals.
    EXPECT_EQ(formatInstruction(make(NodeKind::INC, 0x01, 0), &store, 1, true),
              u"INC         [1]{2}");
    EXPECT_EQ(formatInstruction(make(NodeKind::FETCH, 0x82, 5), &store, 0, true),
              u"FETCH       [5]");
    // With base 10 the operands 1 and 3 become 11 and 13. The store has neither, so no values
    // follow.
    EXPECT_EQ(formatInstruction(make(NodeKind::MOV, 0x02, 1, 3), &store, 10, true),
              u"MOV         [11]->[13]");
    // Negative zero must lose its sign.
    EXPECT_EQ(fixedThreeDecimals(-0.0), u"0.000");
    EXPECT_EQ(fixedThreeDecimals(1.0 / 0.0), u"+Infinity");
}

// The window keeps the listing text, a terminal build does not: the lines are the same.
TEST(Listing, HandBuiltImage) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        CompileContext context;
        // The reset itself enters the constants "", "0" and "\n" at 0, 1 and 2, which is why the
        // entries added by hand are numbered from 3.
        frontEndReset(context);
        context.codegen.keepListingText = keep;
        VariableEntry five;
        five.type = kTypeInteger;
        five.number = 3;
        five.linkText = u"5";
        five.isConstant = 1;
        context.variables.add(u"5", five);
        VariableEntry global;
        global.type = kTypeFloat;
        global.number = 4;
        context.variables.add(u"x", global);
        VariableEntry local;
        local.type = kTypeString;
        local.number = 0;
        // A local's number counts from its function's frame, not from the start of the store: it
        // appears as [dp+0] in the kept text and does not clash with the constant at 0.
        local.scope = 1;
        local.isArray = 3;
        context.variables.add(u"f-s", local);
        InstructionList& code = context.codegen.code;
        code.emit(NodeKind::MOV, 0xA1, 3, 4);
        // Jump operands are distances from the jump itself. The JZ at 1 with 2 leads to 3, and the
        // JMP at 2 with -2 leads to 0; the listing prints both the distance and the target.
        code.emit(NodeKind::JZ, 0, 2);
        code.emit(NodeKind::JMP, 0, -2);
        code.emit(NodeKind::HALT);

        MemoryOutputList output, debug;
        Options options;
        options.set(Options::kWait, 0);
        OutputTarget target(output, debug, options);
        writeListing(context, &target);

        std::vector<std::string> lines;
        for (const Text& line : output.lines())
            lines.push_back(S(line));
        // Keys "", "0", "5", "x", "f-s", "\n" fall in buckets 0, 48, 53, 120, 236, 274.
        const std::vector<std::string> expected = {
            ";-- Data Section --",
            ";   Constants",
            "0 --> \"\"",
            "1 --> \"0\"",
            "3 --> \"5\"",
            "2 --> \"\\n\"",
            ";   Variables",
            "x",
            "f-s (Array)",
            ";-- Code Section --",
            "0     MOV         [3]->[4]",
            "1     JZ          (2) 3",
            "2     JMP         (-2) 0",
            "3     HALT        ",
        };
        EXPECT_EQ(lines, expected);
        const std::string text =
            ";DATA\r\nSTR 0,\"\"\r\nINT 1,\"0\"\r\nINT 3,\"5\"\r\nSTR 2,\"\\n\"\r\n"
            "FLT 4,(x)\r\nSTR [dp+0],(f-s)\r\n;CODE\r\n0     MOV         [3]->[4]\r\n"
            "1     JZ          (2) 3\r\n2     JMP         (-2) 0\r\n3     HALT        \r\n";
        // Only the kept text depends on the setting. The lines sent to the output were compared
        // above against one list for both rounds.
        EXPECT_EQ(S(context.codegen.listingText), keep ? text : "");
    }
}

}  // namespace
}  // namespace qz
