// Text macros: definitions, uses with arguments, predefined names and runaway expansions.
#include <gtest/gtest.h>

#include "frontend/lex_fixture.h"

namespace qz::test {
namespace {

struct MacroCase {
    const char* source;
    std::vector<std::string> tokens;  // kinds and texts after "Code Start"
};

class MacroExpansion : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MacroExpansion, Listing) {
    Lexed lexed = lexSource(GetParam().source);
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    EXPECT_EQ(kindsAndTexts(*lexed), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Macros, MacroExpansion,
    ::testing::Values(
        // A definition makes no tokens.
        MacroCase{"#max 100#\r\nx = #max;\r\n",
                  {"Variable x", "Assign", "Integer 100", "SemiColon", "End of file"}},
        MacroCase{
            "#sq(v) v*v#\r\nx = #sq(3);\r\n",
            {"Variable x", "Assign", "Integer 3", "MUL", "Integer 3", "SemiColon", "End of file"}},
        // Parameters are replaced inside longer words too.
        MacroCase{"#m(v) val+v#\r\nx = #m(ab);\r\n",
                  {"Variable x", "Assign", "Variable abal", "ADD", "Variable ab", "SemiColon",
                   "End of file"}},
        // A blank before "(" makes a use without arguments.
        MacroCase{"#sq(v) v*v#\r\nx = #sq (3);\r\n",
                  {"Variable x", "Assign", "Variable v", "MUL", "Variable v", "LeftParent",
                   "Integer 3", "RightParent", "SemiColon", "End of file"}},
        // The second argument keeps its blank: 1+ 2.
        MacroCase{
            "#add(a,b) a+b#\r\nx = #add(1, 2);\r\n",
            {"Variable x", "Assign", "Integer 1", "ADD", "Integer 2", "SemiColon", "End of file"}},
        // Arguments replace one after the other, so the first one's text is rescanned.
        MacroCase{
            "#add(a,b) a+b#\r\nx = #add(b,2);\r\n",
            {"Variable x", "Assign", "Integer 2", "ADD", "Integer 2", "SemiColon", "End of file"}},
        // The character after the header is skipped even when it is not a blank.
        MacroCase{"#k(x)x+1#\r\ny = #k(5);\r\n",
                  {"Variable y", "Assign", "ADD", "Integer 1", "SemiColon", "End of file"}},
        // An inner use replaces the rest of the outer expansion: " 9" is never read.
        MacroCase{"#in 7#\r\n#out ##in 9#\r\nx = #out;\r\n",
                  {"Variable x", "Assign", "Integer 7", "SemiColon", "End of file"}},
        MacroCase{"#b 2#\r\n#a ##b#\r\nx = #a;\r\n",
                  {"Variable x", "Assign", "Integer 2", "SemiColon", "End of file"}},
        // "#" followed by a blank names the macro "#".
        MacroCase{"# 5#\r\nx = # ;\r\n",
                  {"Variable x", "Assign", "Integer 5", "SemiColon", "End of file"}},
        // Extra arguments are ignored.
        MacroCase{"#one(a) a#\r\nx = #one(1,2);\r\n",
                  {"Variable x", "Assign", "Integer 1", "SemiColon", "End of file"}},
        // Names are matched without regard to case; the predefined ones are plain texts.
        MacroCase{"s$ = #TRUE + #Pi - #currentElement;\r\n",
                  {"Variable s$", "Assign", "Integer 1", "ADD", "Float 3.1415926535897931", "SUB",
                   "SUB", "Integer 1", "SemiColon", "End of file"}},
        // A known name is always a use: "#m 2#" does not redefine #m (its "# 3#" defines "#").
        MacroCase{"#m 1#\r\nx = #m 2# 3#;\r\n",
                  {"Variable x", "Assign", "Integer 1", "Integer 2", "SemiColon", "End of file"}}));

TEST(Macros, DefinitionsAreRecordedWithTheirParameterText) {
    Lexed lexed = lexSource("#h 1##2#\r\n#p(a, b##) a#\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    const MacroEntry* hash = lexed->macros.peek(u"#h");
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(hash->body, u"1#2");
    EXPECT_EQ(hash->params, u"");
    const MacroEntry* parameters = lexed->macros.peek(u"#p");
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->params, u"a, b#");
    EXPECT_EQ(parameters->body, u"a");
}

TEST(Macros, ANewCompileForgetsTheProgramsMacros) {
    Lexed lexed = lexSource("#sq(x) x*x#\r\ny = #true;\r\n");
    ASSERT_TRUE(lexed->macros.contains(u"#sq"));
    loadText(*lexed, u"x;\r\n");
    EXPECT_FALSE(lexed->macros.contains(u"#sq"));
    const MacroEntry* truth = lexed->macros.peek(u"#true");
    ASSERT_NE(truth, nullptr);
    EXPECT_EQ(truth->body, u"1");
    EXPECT_EQ(truth->params, u"");
}

struct MacroErrorCase {
    const char* source;
    const char* message;
};

class MacroDiagnostic : public ::testing::TestWithParam<MacroErrorCase> {};

TEST_P(MacroDiagnostic, ExactText) {
    Lexed lexed = lexSource(GetParam().source);
    EXPECT_EQ(lexed.code, 6);
    EXPECT_EQ(lexed.message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Macros, MacroDiagnostic,
    ::testing::Values(
        MacroErrorCase{"#m 1", "EOF in macro on line 1, col = 5 , memsize = 8"},
        // Also when the closing "#" is the last character of the text.
        MacroErrorCase{"#m 1#", "EOF in macro on line 1, col = 6 , memsize = 10"},
        MacroErrorCase{"#m(a", "EOF in macro on line 1, col = 5 , memsize = 8"},
        MacroErrorCase{"#m(a#b) x#\r\n",
                       "No closing bracket in macro parameters on line 1, col = 6 , memsize = 24"},
        // A macro that uses itself would expand forever without reading the source on.
        MacroErrorCase{"#a ##a#\r\n#a;\r\n",
                       "Macro expansion does not end on line 2, col = 2 , memsize = 28"},
        // Each expansion doubles the argument: stopped long before memory runs out.
        MacroErrorCase{"#f(x) ##f(xx)#\r\n#f(a);\r\n",
                       "Macro expansion does not end on line 2, col = 5 , memsize = 48"},
        MacroErrorCase{"#a ##b#\r\n#b ##a#\r\nx = #a;\r\n",
                       "Macro expansion does not end on line 3, col = 6 , memsize = 54"}));

TEST(Macros, SelfUseThatMakesTokensStopsToo) {
    // (A body with a number would run out of constant slots first, which stops it as well.)
    Lexed lexed = lexSource("#a x ##a#\r\n#a;\r\n");
    EXPECT_EQ(lexed.code, 6);
    EXPECT_EQ(lexed.message(), "Macro expansion does not end on line 2, col = 2 , memsize = 32");
}

// A macro "big" with a body of 60,000 digits, then uses lines that each hold one use.
const std::string kBigBody(60000, '1');
std::string bigMacroSource(int uses, const std::string& useLine) {
    std::string source = "#big " + kBigBody + "#\r\n";
    for (int use = 0; use < uses; ++use)
        source += useLine;
    return source;
}

TEST(Macros, AllExpansionsOfOneCompileTogetherAreLimited) {
    // Each use stays far below the allowance per source character, but 160 uses of a body of
    // 60,000 would make more than eight million code units of text.
    const std::string source = bigMacroSource(160, "#big\r\n");
    Lexed lexed = lexSource(source);
    EXPECT_EQ(lexed.code, 6);
    EXPECT_EQ(lexed.message(), "Macro expansion too large on line 141, col = 4 , memsize = " +
                                   std::to_string(2 * source.size()));
}

TEST(Macros, ReadingNewSourceRenewsTheExpansionAllowance) {
    // Many uses of a large macro, each after new source text, are all expanded.
    Lexed lexed = lexSource(bigMacroSource(40, "x = #big;\r\n"));
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    EXPECT_EQ(kindsAndTexts(*lexed)[2], "Integer " + kBigBody);
}

}  // namespace
}  // namespace qz::test
