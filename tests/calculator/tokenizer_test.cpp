/*
 * Feeds statements to the calculator and compares the token texts, token classes, read position
 * and last error with written-out values. tokensOf drives one calculator through setStatement and
 * then nextToken until the class is None; the two position tests make the same calls by hand to
 * watch readPos. The last test covers checkText, which scans a whole text without a statement
 * being set. Each table row builds its own Calculator, so an error left by one row cannot show up
 * in the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calculator/calculator.h"
#include "support/test_support.h"

namespace qz {
namespace {

using test::S;
using test::T;

// Serves both sides of the comparison: the tables spell out the wanted tokens with it, and
// tokensOf fills it with what was read.
struct ExpectedToken {
    std::string text;
    TokenClass tokenClass;
};

// Reads tokens until the empty one, with a bound so that a tokenizer that stops moving fails
// the test instead of hanging it.
std::vector<ExpectedToken> tokensOf(Calculator& calculator, std::string_view text) {
    calculator.setStatement(T(text));
    std::vector<ExpectedToken> tokens;
    // A stream that never ends yields 100 entries, far more than the seven of the longest row, so
    // the size check in TokenSequences fails.
    for (int guard = 0; guard < 100; ++guard) {
        calculator.nextToken();
        // None marks the end of the text as well as a character that cannot be read, so "1 + : 2"
        // gives two tokens and looks like a statement that ended there.
        if (calculator.tokenClass() == TokenClass::None) break;
        tokens.push_back({S(calculator.token()), calculator.tokenClass()});
    }
    return tokens;
}

TEST(CalculatorTokenizer, TokenSequences) {
    constexpr TokenClass Op = TokenClass::Operator;
    constexpr TokenClass Var = TokenClass::Variable;
    constexpr TokenClass Num = TokenClass::Number;
    constexpr TokenClass Fn = TokenClass::Function;
    struct Case {
        std::string text;
        std::vector<ExpectedToken> tokens;
        std::string error;
    };
    // Minus may be a sign, so "2*-3" splits into "*" and "-", while "2*+3" takes "*+" as one
    // operator and reports it. The error does not end the stream: the 3 after it is still read.
    const Case cases[] = {
        {"  12+3", {{"12", Num}, {"+", Op}, {"3", Num}}, ""},
        {"A--B", {{"A", Var}, {"-", Op}, {"-", Op}, {"B", Var}}, ""},
        {"2*-3", {{"2", Num}, {"*", Op}, {"-", Op}, {"3", Num}}, ""},
        {"2*+3", {{"2", Num}, {"*+", Op}, {"3", Num}}, "SYNTAX ERROR"},
        {"1=<2", {{"1", Num}, {"=<", Op}, {"2", Num}}, "SYNTAX ERROR"},
        {"X<=Y", {{"X", Var}, {"<=", Op}, {"Y", Var}}, ""},
        {"a<>b>=c==d",
         {{"A", Var}, {"<>", Op}, {"B", Var}, {">=", Op}, {"C", Var}, {"==", Op}, {"D", Var}},
         ""},
        {"sin(x)", {{"SIN", Fn}, {"(", Op}, {"X", Var}, {")", Op}}, ""},
        {"LOG10 LOG", {{"LOG10", Fn}, {"LOG", Fn}}, ""},
        {"((", {{"(", Op}, {"(", Op}}, ""},
        {"CLEAR", {{"CLEAR", TokenClass::Clear}}, ""},
        {"CLEARX", {{"CLEARX", Var}}, ""},
        {"A1 X.Y A$", {{"A1", Var}, {"X.Y", Var}, {"A$", Var}}, ""},
        {"12AB 1E5 3.1.4 5$", {{"12AB", Num}, {"1E5", Num}, {"3.1.4", Num}, {"5$", Num}}, ""},
        {"\t7\t", {{"7", Num}}, ""},
        // Only A to Z start a name, but any other sign continues one.
        {"AÉ", {{"AÉ", Var}}, ""},
        {"2$,3", {{"2$,3", Num}}, ""},
        {"$5", {}, ""},
        {"1 + : 2", {{"1", Num}, {"+", Op}}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Calculator calculator;
        std::vector<ExpectedToken> tokens = tokensOf(calculator, c.text);
        // Must stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(tokens.size(), c.tokens.size());
        for (std::size_t index = 0; index < tokens.size(); ++index) {
            EXPECT_EQ(tokens[index].text, c.tokens[index].text) << "token " << index;
            EXPECT_EQ(tokens[index].tokenClass, c.tokens[index].tokenClass) << "token " << index;
        }
        // Read after the last token, so it also shows that later tokens do not clear an error:
        // "=<" in "1=<2" is followed by a good 2.
        EXPECT_EQ(S(calculator.lastError()), c.error);
    }
}

TEST(CalculatorTokenizer, UnreadableCharacterStopsTheStream) {
    Calculator calculator;
    calculator.setStatement(T("1 $2"));
    calculator.nextToken();
    // Positions count from 1: the "1" sat at position 1, and the blank at 2 is the next character
    // to read.
    EXPECT_EQ(calculator.readPos(), 2u);
    for (int repeat = 0; repeat < 3; ++repeat) {
        calculator.nextToken();
        EXPECT_EQ(calculator.token(), u"");
        EXPECT_EQ(calculator.tokenClass(), TokenClass::None);
        // The blank before "$" is skipped, but "$" itself is never passed.
        EXPECT_EQ(calculator.readPos(), 3u);
    }
}

TEST(CalculatorTokenizer, PastTheEndGivesTheEmptyTokenWithoutMoving) {
    Calculator calculator;
    calculator.setStatement(T("AB  "));
    calculator.nextToken();
    EXPECT_EQ(calculator.token(), u"AB");
    EXPECT_EQ(calculator.readPos(), 3u);
    for (int repeat = 0; repeat < 3; ++repeat) {
        calculator.nextToken();
        EXPECT_EQ(calculator.token(), u"");
        EXPECT_EQ(calculator.tokenClass(), TokenClass::None);
        // The text has four characters, so 5 is the place just after the last one; the trailing
        // blanks were skipped on the first call.
        EXPECT_EQ(calculator.readPos(), 5u);
    }
}

TEST(CalculatorTokenizer, CheckText) {
    struct Case {
        std::string text;
        int count;
        std::string error;
    };
    // The result counts unaccepted characters, and they leave the error empty: "(A,B$)" gives 2
    // for the comma and the "$". Unequal parentheses add one in total, not one for each surplus:
    // "1+2))" has two too many and still gives 1.
    const Case cases[] = {
        {"1+2", 0, ""},
        {"(1+2", 1, "UNBALANCED PARENTHESES"},
        {"1+2))", 1, "UNBALANCED PARENTHESES"},
        // Only the counts matter, not the order.
        {")1+2(", 0, ""},
        {"(A,B$)", 2, ""},
        // The pre-scan sees the text as given; evaluate hands it the upper-cased one.
        {"ab", 2, ""},
        {"X\t=\t1.5 % 2", 0, ""},
        {"(É:)", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Calculator calculator;
        EXPECT_EQ(calculator.checkText(T(c.text)), c.count);
        EXPECT_EQ(S(calculator.lastError()), c.error);
    }
}

}  // namespace
}  // namespace qz
