// The lexer's main loop: punctuation, operators, comments, literals, words and positions.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex_fixture.h"

namespace qz::test {
namespace {

struct ListingCase {
    const char* source;
    std::vector<std::string> tokens;
};

class FullListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(FullListing, GivesEveryField) {
    Lexed lexed = lexSource(GetParam().source);
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    EXPECT_EQ(describeTokens(*lexed), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, FullListing,
    ::testing::Values(
        // Line 1 starts at column 2; a literal assigned to a variable is linked both ways.
        ListingCase{"x = 1;\r\n",
                    {"Code Start '' t117 f0 0:1 s0", "Variable 'x' t115 f0 1:2 s0 ->3",
                     "Assign '' t0 f0 1:5 s0", "Integer '1' t115 f0 1:6 s0 ->1",
                     "SemiColon '' t0 f0 1:7 s0", "End of file '' t0 f0 2:1 s0"}},
        // A pair carries its second character's position; a single operator the position of
        // the character after it. Later lines start at column 1.
        ListingCase{
            "a<=b;\r\na<b;\r\n",
            {"Code Start '' t117 f0 0:1 s0", "Variable 'a' t115 f0 1:2 s0", "LE '' t0 f0 1:4 s0",
             "Variable 'b' t115 f0 1:5 s0", "SemiColon '' t0 f0 1:6 s0",
             "Variable 'a' t115 f0 2:1 s0", "LT '' t0 f0 2:3 s0", "Variable 'b' t115 f0 2:3 s0",
             "SemiColon '' t0 f0 2:4 s0", "End of file '' t0 f0 3:1 s0"}},
        // Literals carry their closing quote's position; a string keeps its backslashes; a
        // word ended by "$" keeps it.
        ListingCase{"c = 'A'; s$ = \"a\\nb\";\r\n",
                    {"Code Start '' t117 f0 0:1 s0", "Variable 'c' t115 f0 1:2 s0",
                     "Assign '' t0 f0 1:5 s0", "Integer '65' t115 f0 1:8 s0",
                     "SemiColon '' t0 f0 1:9 s0", "Variable 's$' t117 f0 1:12 s0",
                     "Assign '' t0 f0 1:15 s0", "String 'a\\nb' t117 f0 1:21 s0",
                     "SemiColon '' t0 f0 1:22 s0", "End of file '' t0 f0 2:1 s0"}},
        // Line feeds alone count as line breaks too, two in a row as two.
        ListingCase{"a;\nb;\n\nc;\n",
                    {"Code Start '' t117 f0 0:1 s0", "Variable 'a' t115 f0 1:2 s0",
                     "SemiColon '' t0 f0 1:3 s0", "Variable 'b' t115 f0 2:1 s0",
                     "SemiColon '' t0 f0 2:2 s0", "Variable 'c' t115 f0 4:1 s0",
                     "SemiColon '' t0 f0 4:2 s0", "End of file '' t0 f0 5:1 s0"}}));

struct KindsCase {
    const char* source;
    std::vector<std::string> tokens;  // kinds and texts after "Code Start"
};

class Kinds : public ::testing::TestWithParam<KindsCase> {};

TEST_P(Kinds, Listing) {
    Lexed lexed = lexSource(GetParam().source);
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    EXPECT_EQ(kindsAndTexts(*lexed), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, Kinds,
    ::testing::Values(
        KindsCase{"", {"End of file"}}, KindsCase{" \t\r\n", {"End of file"}},
        KindsCase{"x++;\r\n", {"Variable x", "AddOne", "SemiColon", "End of file"}},
        KindsCase{"x--;\r\n", {"Variable x", "SubtractOne", "SemiColon", "End of file"}},
        KindsCase{"x = -1;\r\n",
                  {"Variable x", "Assign", "SUB", "Integer 1", "SemiColon", "End of file"}},
        // In a declaration the minus sign becomes part of the literal.
        KindsCase{
            "int x = -1;\r\n",
            {"Initialize_VAR", "Variable x", "Assign", "Integer -1", "SemiColon", "End of file"}},
        KindsCase{
            "int x = -2.5;\r\n",
            {"Initialize_VAR", "Variable x", "Assign", "Float -2.5", "SemiColon", "End of file"}},
        KindsCase{"a && b || !c != d == e;\r\n",
                  {"Variable a", "AND", "Variable b", "OR", "NOT", "Variable c", "NE", "Variable d",
                   "EQ", "Variable e", "SemiColon", "End of file"}},
        KindsCase{"a*b%c/d:e,f>=g>h+i;\r\n",
                  {"Variable a", "MUL", "Variable b", "MOD", "Variable c", "DIV", "Variable d",
                   "Colon", "Variable e", "Comma", "Variable f", "GE", "Variable g", "GT",
                   "Variable h", "ADD", "Variable i", "SemiColon", "End of file"}},
        KindsCase{
            "{ (x) }\r\n",
            {"LeftBrace", "LeftParent", "Variable x", "RightParent", "RightBrace", "End of file"}},
        KindsCase{"p = @x;\r\n",
                  {"Variable p", "Assign", "ADROF", "Variable x", "SemiColon", "End of file"}},
        KindsCase{"c = '\\n' + '\\r' + '\\\"' + '\\\\' + ' ';\r\n",
                  {"Variable c", "Assign", "Integer 10", "ADD", "Integer 13", "ADD", "Integer 34",
                   "ADD", "Integer 92", "ADD", "Integer 32", "SemiColon", "End of file"}},
        // Comments: "//" ends at a carriage return; "/**/" and "**/" do not close "/*".
        KindsCase{"// note\r\nx; /* note */ y;\r\n",
                  {"Variable x", "SemiColon", "Variable y", "SemiColon", "End of file"}},
        KindsCase{"x /**/ y */ z;\r\n", {"Variable x", "Variable z", "SemiColon", "End of file"}},
        KindsCase{"x /* a **/ y */ z;\r\n",
                  {"Variable x", "Variable z", "SemiColon", "End of file"}},
        // With line feeds alone a line comment swallows the next line up to a carriage return.
        KindsCase{"// note\nx = 1;\r\ny;\r\n", {"Variable y", "SemiColon", "End of file"}},
        // A line feed is never delivered, so it does not separate words.
        KindsCase{"ab\ncd;\r\n", {"Variable abcd", "SemiColon", "End of file"}},
        // The end marker ends the program text wherever it stands.
        KindsCase{"x;\xC3\xBF y z\r\n", {"Variable x", "SemiColon", "End of file"}},
        // A word ending in a carriage return and line feed is accepted.
        KindsCase{"abc\r\n", {"Variable abc", "End of file"}}));

struct DiagnosticCase {
    const char* source;
    int code;
    const char* message;
};

class LexerDiagnostic : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(LexerDiagnostic, ExactText) {
    Lexed lexed = lexSource(GetParam().source);
    EXPECT_EQ(lexed.code, GetParam().code);
    EXPECT_EQ(lexed->diagnostic.code, GetParam().code);
    EXPECT_EQ(lexed.message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerDiagnostic,
    ::testing::Values(
        DiagnosticCase{"x; // end", 1, "EOF in comment on line 1, col = 11 , memsize = 18"},
        DiagnosticCase{"/* x", 1, "EOF in comment on line 1, col = 6 , memsize = 8"},
        DiagnosticCase{"x /**/;\r\n", 1, "EOF in comment on line 2, col = 1 , memsize = 18"},
        DiagnosticCase{"c = '';\r\n", 2,
                       "Empty character literal on line 1, col = 7 , memsize = 18"},
        DiagnosticCase{"c = '\\'';\r\n", 2,
                       "Empty escape character literal on line 1, col = 8 , memsize = 22"},
        DiagnosticCase{"c = '\\t';\r\n", 3,
                       "Invalid escape character on line 1, col = 8 , memsize = 22"},
        DiagnosticCase{"c = 'ab';\r\n", 4,
                       "Multi-Character literal on line 1, col = 8 , memsize = 22"},
        DiagnosticCase{"x & y;\r\n", 5,
                       "follow unrecognized character on line 1, col = 5 , memsize = 16"},
        DiagnosticCase{"x | y;\r\n", 5,
                       "follow unrecognized character on line 1, col = 5 , memsize = 16"},
        // Also when the closing quote is the last character of the text.
        DiagnosticCase{"s = \"abc\"", 6, "EOF in string on line 1, col = 10 , memsize = 18"},
        DiagnosticCase{"s = \"abc", 6, "EOF in string on line 1, col = 9 , memsize = 16"},
        DiagnosticCase{"s = \"ab\r\n\";\r\n", 7, "EOL in string on line 1, col = 9 , memsize = 26"},
        DiagnosticCase{"x = @@y;\r\n", 7,
                       "ByRef is only allowed for function defintion on line 1, col = 7 , "
                       "memsize = 20"},
        DiagnosticCase{"a\\b\\c;\r\n", 8, "Invalid use of '\\' on line 1, col = 5 , memsize = 16"},
        // The line feed after the word makes the reader fetch the end marker in its place.
        DiagnosticCase{"abc\n", 8,
                       "EOL in number or variable 'abc' on line 2, col = 1 , memsize = 8"},
        // A text ending in a word: its last character, read again, starts an empty word.
        DiagnosticCase{"x = 10", 9,
                       "Unknown sequence number or variable '' on line 1, col = 7 , memsize = 12"},
        DiagnosticCase{"x = [1];\r\n", 9,
                       "Unknown sequence number or variable '' on line 1, col = 6 , memsize = 20"},
        DiagnosticCase{"x = $;\r\n", 11, "Invalid string variable name '$' on line 1, col = 5"},
        DiagnosticCase{"x;\r\n}\r\n", 16, "Mismatched braces on line 2, col = 1"}));

TEST(Lexer, StopsAtTheFirstErrorAndKeepsTheTokensBeforeIt) {
    Lexed lexed = lexSource("a = 1; b & c;\r\nd;\r\n");
    EXPECT_EQ(lexed.code, 5);
    EXPECT_EQ(kindsAndTexts(*lexed), (std::vector<std::string>{"Variable a", "Assign", "Integer 1",
                                                               "SemiColon", "Variable b"}));
}

TEST(Lexer, ByRefIsAllowedDirectlyAfterDeclare) {
    Lexed lexed = lexSource("declare @@swap(2);\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    EXPECT_EQ(kindsAndTexts(*lexed), (std::vector<std::string>{"Declare", "BYREF", "Function swap",
                                                               "SemiColon", "End of file"}));
}

TEST(Lexer, LineNumbersAreNotLimitedToSixteenBits) {
    std::string source(70000, '\n');
    source += "x;\r\n";
    Lexed lexed = lexSource(source);
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    const auto tokens = lexed->tokens.inOrder();
    EXPECT_EQ(lexed->tokens[tokens[1]].line, 70001u);
    Lexed failed = lexSource(source + "}\r\n");
    EXPECT_EQ(failed.message(), "Mismatched braces on line 70002, col = 1");
}

TEST(Lexer, CodeStartComesFromTheResetAndEndOfFileAppearsOnce) {
    Lexed lexed = lexSource("x;\r\n");
    ASSERT_EQ(lexed.code, 0);
    const auto tokens = lexed->tokens.inOrder();
    EXPECT_EQ(lexed->tokens[tokens.front()].kind, NodeKind::CodeStart);
    int endCount = 0;
    for (TokenRef token : tokens)
        endCount += lexed->tokens[token].kind == NodeKind::EndOfFile;
    EXPECT_EQ(endCount, 1);
    EXPECT_EQ(lastToken(*lexed).kind, NodeKind::EndOfFile);
}

// Bytes (code page, or UTF-8 behind its mark) are read on inline paths that pass blanks and
// line feeds over at once and take ASCII without decoding; text loaded as UTF-16 goes the
// general way. Both must leave the same tokens, positions and diagnostic.
class ReadRoutes : public ::testing::TestWithParam<std::string> {};

TEST_P(ReadRoutes, BytesLexAsText) {
    const std::string& source = GetParam();
    Lexed text = lexSource(source);
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        Lexed bytes;
        loadBytes(*bytes, mark + source);
        bytes.code = lex(*bytes);
        EXPECT_EQ(bytes.code, text.code) << mark.size();
        EXPECT_EQ(describeTokens(*bytes), describeTokens(*text)) << mark.size();
        EXPECT_EQ(S(bytes->diagnostic.text), S(text->diagnostic.text)) << mark.size();
        EXPECT_EQ(bytes->diagnostic.line, text->diagnostic.line) << mark.size();
        EXPECT_EQ(bytes->diagnostic.column, text->diagnostic.column) << mark.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, ReadRoutes,
    ::testing::Values(std::string("d = a + b * e - c;\r\n"),
                      std::string("  \t x\t=\t\t1 ;  \r\n\r\n"), std::string("\n\n  \r\n x;\n\n"),
                      std::string("ab\ncd = 1;\r\n"), std::string("x = 1"),
                      std::string("x = 1;   "), std::string("x;\n"), std::string("x;"),
                      std::string("a\0 b;\r\n", 7), std::string("a++; b--;\r\nc = a-- + ++b;\r\n"),
                      std::string("// note\r\n/* a\r\n b */ s$ = \"a b\";\r\n"),
                      std::string("#m(v) v+1#\r\nx = #m(2) * 3;\r\n"),
                      std::string("x = 1;\r\n  }\r\n"), std::string("x = \"open\r\n"),
                      std::string("x = 1 & 2;\r\n"), std::string("int n = -5;\r\nn = n + 1;\r\n")));

TEST(Lexer, ALexWithoutALoadedSourceMakesNothing) {
    auto context = makeContext();
    EXPECT_EQ(lex(*context), 0);
    EXPECT_TRUE(context->tokens.empty());
}

}  // namespace
}  // namespace qz::test
