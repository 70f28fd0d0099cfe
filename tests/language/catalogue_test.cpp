/*
 * Checks the lookups and text helpers by comparing them with literal expectations: names and
 * operator rows found by kind, the wording of diagnostics, number and case conversion, and the
 * method list. One diagnostic test goes further and compiles short faulty programs, then reads the
 * outcome from the diagnostic in the compile context. The tests share no state, so each can run
 * alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compiler/compile_context.h"
#include "language/diagnostic.h"
#include "language/node_kind.h"
#include "language/vocabulary.h"
#include "support/compile_support.h"
#include "support/test_support.h"

namespace qz {
namespace {

// Codes without a name, here 122, 150, 151 and the negative -1, give an empty string instead of
// failing, so code that prints a name must cope with an empty one.
TEST(Catalogue, DisplayNamesIncludeTheTwoWithBlanksAndEmptyTail) {
    EXPECT_EQ(kindName(94), "End of file");
    EXPECT_EQ(kindName(95), "Code Start");
    EXPECT_EQ(kindName(101), "Initialize_VAR");
    EXPECT_EQ(kindName(0), "NOOP");
    EXPECT_EQ(kindName(121), "NoMoreMusic");
    EXPECT_EQ(kindName(122), "");
    EXPECT_EQ(kindName(150), "");
    EXPECT_EQ(kindName(151), "");
    EXPECT_EQ(kindName(-1), "");
}

TEST(Catalogue, OperatorRows) {
    struct Row {
        NodeKind kind;
        int isInfix, isUnary, precedence, nodeKind;
        std::string_view text;
    };
    // Three sorts of row that are easy to confuse: operators with a precedence and a text; kinds
    // with precedence -1, of which Assign and Pointer still carry a node kind while NOOP has -1
    // there too; and rows that are zero throughout, such as XOR. A larger precedence binds
    // tighter: MUL at 13 goes before SUB at 12.
    const Row rows[] = {
        {NodeKind::MUL, 1, 0, 13, 3, "MUL"},     {NodeKind::SUB, 1, 0, 12, 7, "SUB"},
        {NodeKind::NEG, 0, 1, 14, 8, "NEG"},     {NodeKind::BNOT, 0, 1, 14, 10, "BNOT"},
        {NodeKind::GE, 1, 0, 10, 14, "GE"},      {NodeKind::NE, 1, 0, 9, 16, "NE"},
        {NodeKind::AND, 1, 0, 5, 17, "AND"},     {NodeKind::OR, 1, 0, 4, 18, "OR"},
        {NodeKind::Assign, 0, 0, -1, 114, ""},   {NodeKind::Pointer, 0, 0, -1, 119, ""},
        {NodeKind::NOOP, 0, 0, -1, -1, ""},      {NodeKind::EndOfFile, 0, 0, -1, -1, ""},
        {NodeKind::AnyObject, 0, 0, -1, -1, ""}, {NodeKind::XOR, 0, 0, 0, 0, ""},
        {NodeKind::Colon, 0, 0, 0, 0, ""},       {NodeKind::JZ, 0, 0, 0, 0, ""},
    };
    for (const Row& row : rows) {
        const OperatorInfo& info = operatorInfo(row.kind);
        SCOPED_TRACE(std::string(kindName(row.kind)));
        // Expected to be 0 for each row, which is why the table has no column for it.
        EXPECT_EQ(info.rightAssoc, 0);
        EXPECT_EQ(info.isInfix, row.isInfix);
        EXPECT_EQ(info.isUnary, row.isUnary);
        EXPECT_EQ(info.precedence, row.precedence);
        EXPECT_EQ(info.nodeKind, row.nodeKind);
        EXPECT_EQ(info.text, row.text);
    }
    // The code is given as a bare number here and reads 0, as in the zeroed rows, not the -1 of
    // rows such as NOOP.
    EXPECT_EQ(operatorInfo(140).precedence, 0);
}

TEST(Diagnostic, MessageForms) {
    EXPECT_EQ(lexerMessage(u"EOF in comment", 3, 7, 120),
              u"EOF in comment on line 3, col = 7 , memsize = 120");
    EXPECT_EQ(tokenMessage(u"Expecting a primary, found SemiColon", 12, 9),
              u"Expecting a primary, found SemiColon on line 12, col = 9");
    Diagnostic diagnostic;
    // report hands back the code it was given, so a caller can record an error and return it in
    // one statement. A second report replaces the first, code and message alike.
    EXPECT_EQ(report(diagnostic, 15, u"first"), 15);
    EXPECT_EQ(report(diagnostic, 11, u"second"), 11);
    EXPECT_EQ(diagnostic.code, 11);
    EXPECT_EQ(diagnostic.message, u"second");
}

// Each form keeps its place and its text as fields beside the exact message, so nothing has to
// read them back out of the message.
TEST(Diagnostic, PlaceAndTextAreFieldsOfEveryForm) {
    struct Case {
        const char* source;
        int code;
        const char* text;
        int line;
        int column;
        const char* tail;  // what the message adds to the text
    };
    // Columns count from 1 and show where reading stood, which need not be where the token starts.
    // In the first case the unclosed string fills columns 5 to 9 and the line end is column 10; in
    // the third the semicolon is column 7 but 8 is reported.
    const Case cases[] = {
        {"x = 1;\ny = 2;\ns = \"open\n", kEndOfLineInString, "EOL in string", 3, 10,
         " on line 3, col = 10 , memsize = 54"},
        {"x = 1;\n  }\n", kMismatchedBraces, "Mismatched braces", 2, 3, " on line 2, col = 3"},
        {"x = (1;\n", kExpectingParenthesis, "Expecting ')', found SemiColon", 1, 8,
         " on line 1, col = 8"},
        {"int y;\n++y++;\n", kPostfixTwice, "++/-- twice on same variable not permitted", 2, 5,
         " on line 2, col = 5"},
        // The bare form writes no place, but the lexer's is kept for the window and tools.
        {"x = 1.2.3;\n", kInvalidFloat, "Invalid float found '1.2.3'", 1, 10, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.source);
        const auto compilation = test::compile(row.source);
        // A reference into the compilation's context, so compilation has to stay in scope until
        // the last check.
        const Diagnostic& diagnostic = compilation->context->diagnostic;
        EXPECT_EQ(diagnostic.code, row.code);
        EXPECT_EQ(test::S(diagnostic.text), row.text);
        EXPECT_EQ(diagnostic.line, row.line);
        EXPECT_EQ(diagnostic.column, row.column);
        // Building the expected message from text and tail also proves that the message begins
        // with exactly the text field.
        EXPECT_EQ(test::S(diagnostic.message), std::string(row.text) + row.tail);
    }
}

TEST(Text, DecimalAndCase) {
    EXPECT_EQ(decimal(0), u"0");
    EXPECT_EQ(decimal(-42), u"-42");
    // The smallest value has no positive counterpart in 64 bits, so an implementation that simply
    // negates and then writes digits would overflow here.
    EXPECT_EQ(decimal(INT64_MIN), u"-9223372036854775808");
    Text line = u"at ";  // appended after what is there, the rest kept
    appendDecimal(line, 1207);
    appendDecimal(line, -3);
    EXPECT_EQ(line, u"at 1207-3");
    // Digits go two at a time: the pair boundaries and the odd digit left in front.
    for (const std::int64_t value :
         {std::int64_t{1}, std::int64_t{9}, std::int64_t{10}, std::int64_t{99}, std::int64_t{100},
          std::int64_t{101}, std::int64_t{909}, std::int64_t{1000}, std::int64_t{-10},
          std::int64_t{-100}, std::int64_t{1234567}, INT64_MAX, INT64_MIN + 1}) {
        EXPECT_EQ(test::S(decimal(value)), std::to_string(value)) << value;
    }
    EXPECT_EQ(toLower(u"ABC_x$"), u"abc_x$");
    // The capital of U+00FF lies outside Latin-1, so subtracting 32 would be wrong. U+00DF stays
    // as it is: its usual capital form is two letters, and this function returns a single unit.
    EXPECT_EQ(toUpperUnit(u'\u00FF'), u'\u0178');
    EXPECT_EQ(toUpperUnit(u'\u00DF'), u'\u00DF');
    // Byte 0x80 is the euro sign, as in Windows-1252, while 0x81 has no character there and keeps
    // its own number.
    EXPECT_EQ(fromCodePage("\x80\x81"), u"\u20AC\u0081");
    EXPECT_EQ(toUtf8(fromUtf8("h\xC3\xA9llo")), "h\xC3\xA9llo");
}

// The lexer looks for methods only in words that hold a full stop.
TEST(Catalogue, EveryMethodTextBeginsWithAFullStop) {
    for (const MethodEntry& method : kMethods) {
        // Has to be an ASSERT: it leaves the test on an empty text, before front() is called on
        // it, which would be undefined.
        ASSERT_FALSE(method.text.empty());
        EXPECT_EQ(method.text.front(), u'.') << toUtf8(method.text);
    }
}

}  // namespace
}  // namespace qz
