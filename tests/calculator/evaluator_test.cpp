/*
 * Exercises the calculator through its public calls: a text goes into evaluate, and the test
 * compares the number that comes back with the error text lastError holds afterwards. Both are
 * checked because evaluation yields a number even when it records an error. The table-driven cases
 * run in a fresh calculator apiece, so no variable or error passes from one to the next. The
 * variable tests instead keep one calculator over several evaluations, and there the order of the
 * calls is part of what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "calculator/calculator.h"
#include "support/test_support.h"

namespace qz {
namespace {

using test::S;
using test::T;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// NaN needs its own branch because it compares unequal to itself, so an expected kNaN would fail
// the ordinary check even when the result is right.
void expectValue(double actual, double expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        // Tolerates a few units in the last place and accepts infinity against infinity. It also
        // takes -0.0 for 0.0, so the sign of a zero has to be tested with std::signbit.
        EXPECT_DOUBLE_EQ(actual, expected);
    }
}

struct Case {
    std::string text;
    double value;
    std::string error;
};

// The trace adds the expression to a failure message, which would otherwise point at the shared
// checks below and not at the failing row. lastError must be read after evaluate, which sets it.
void expectCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Calculator calculator;
        expectValue(calculator.evaluate(T(c.text)), c.value);
        EXPECT_EQ(S(calculator.lastError()), c.error);
    }
}

// Rows whose value depends on grouping: "7%3+1" is 7%(3+1) = 7%4 = 3, not 2. "3>2>1" is (3>2)>1 =
// 1>1 = 0. "SQR 4*4" is (SQR 4)*4 = 8, not 4. In "(1+2 3)*2" the 3 is skipped where the
// parenthesis should close, so the real ")" ends the statement and "*2" is not reached. "2&0.5" is
// 1 because 0.5 is not cut to an integer before the test.
TEST(CalculatorEvaluate, GrammarLevels) {
    expectCases({
        {"2+3*4", 14, ""},
        {"(2+3)*4", 20, ""},
        {"10-4-3", 3, ""},
        {"10/4", 2.5, ""},
        {"2*-3", -6, ""},
        {"2--3", 5, ""},
        {"+5", 5, ""},
        // Only one "^" is taken; the second one ends the statement.
        {"2^3^2", 8, ""},
        {"2^0.5", 1.4142135623730951, ""},
        // The sign belongs to the operand of "^".
        {"-2^2", 4, ""},
        {"2^-1", 0.5, ""},
        // The remainder binds as loosely as "&" and "|".
        {"7%3+1", 3, ""},
        {"-7%3", -1, ""},
        {"1<2&3>2", 1, ""},
        {"0|2", 1, ""},
        {"2&0.5", 1, ""},
        {"1&0", 0, ""},
        {"3>2>1", 0, ""},
        {"1==1", 1, ""},
        {"1<>1", 0, ""},
        {"1<=1", 1, ""},
        {"2>=3", 0, ""},
        {"1+1<3", 1, ""},
        // Whatever follows the statement is not read.
        {"1 2", 1, ""},
        // The token after a parenthesised statement is skipped, whatever it is.
        {"(1+2 3)*2", 3, ""},
        {"((2))", 2, ""},
        // A function takes the one primary after it.
        {"SIN 0", 0, ""},
        {"SIN(0)+1", 1, ""},
        {"SQR 4*4", 8, ""},
        {"-SQR 4", -2, ""},
        {"sqr(9)", 3, ""},
    });
}

// INT drops the fraction towards zero, so -2.5 gives -2 and not -3. The literal 1E39 exceeds a
// 32-bit float and reads as infinity, for which INT gives 0. 1E30 is still finite, so it is
// clamped to the 64-bit integer range, whose upper end becomes 2^63 as a double.
TEST(CalculatorEvaluate, Functions) {
    const double pi = 3.141592653589793;
    expectCases({
        {"ABS(-2.5)", 2.5, ""},
        {"ACOS 1", 0, ""},
        {"ASIN 1", pi / 2, ""},
        {"ATAN 1", pi / 4, ""},
        {"COS 0", 1, ""},
        {"TAN 0", 0, ""},
        {"LOG(1)", 0, ""},
        {"LOG10 1000", 3, ""},
        {"SQR(-1)", kNaN, ""},
        {"RAD 180", pi, ""},
        {"DEG(RAD 180)", 180, ""},
        {"INT(2.5)", 2, ""},
        {"INT(-2.5)", -2, ""},
        {"INT(1E39)", 0, ""},
        {"INT(-1E39)", 0, ""},
        {"INT(0%0)", 0, ""},
        {"INT(1E30)", 9223372036854775808.0, ""},
        {"INT(-1E30)", -9223372036854775808.0, ""},
        // All six hyperbolic names compute the inverse hyperbolic sine.
        {"COSH(0)", 0, ""},
        {"TANH(1)", std::asinh(1.0), ""},
        {"SINH 1", std::asinh(1.0), ""},
        {"ASINH 2", std::asinh(2.0), ""},
        {"ACOSH(-1)", std::asinh(-1.0), ""},
        {"ATANH 3", std::asinh(3.0), ""},
    });
}

// 16777217 is 2^24 + 1, one more than a float's 24-bit significand can hold, so it reads as
// 16777216. "1E-40" is the number "1E" minus 40, hence -39. The last two rows are 1e-40, which
// survives as a subnormal float, and 1e-50, which is too small even for that and becomes 0.
TEST(CalculatorEvaluate, NumbersAreReadThroughA32BitFloat) {
    expectCases({
        {"0.1", 0.10000000149011612, ""},
        {"16777217", 16777216, ""},
        {"1E5", 100000, ""},
        {"1e5", 100000, ""},
        {"12AB", 12, ""},
        {"3.1.4", static_cast<double>(3.1f), ""},
        {".5", 0.5, ""},
        {".", 0, ""},
        {".E5", 0, ""},
        {"1E", 1, ""},
        {"5$", 5, ""},
        {"0X10", 0, ""},
        {"1E39", kInfinity, ""},
        {"1E99999999999999999999", kInfinity, ""},
        // A minus always ends a number token, so an exponent cannot be negative.
        {"1E-40", -39, ""},
        {"0." + std::string(39, '0') + "1", static_cast<double>(1e-40f), ""},
        {"0." + std::string(49, '0') + "1", 0, ""},
    });
}

// With a NaN operand ">", ">=" and "==" hold while "<", "<=" and "<>" do not. Opposite operators
// thus still give opposite answers, but plain C++ comparisons would change the results of ">",
// ">=", "==" and "<>". NaN counts as false for "&" and "|". Unlike "1/0", "5%0" records no error.
TEST(CalculatorEvaluate, ComparisonsAndLogicWithNaN) {
    // 0%0 is NaN.
    expectCases({
        {"5%0", kNaN, ""},
        {"(0%0)<1", 0, ""},
        {"(0%0)>1", 1, ""},
        {"(0%0)<>1", 0, ""},
        {"(0%0)<=1", 0, ""},
        {"(0%0)>=1", 1, ""},
        {"(0%0)==1", 1, ""},
        {"1<(0%0)", 0, ""},
        {"1>(0%0)", 1, ""},
        {"(0%0)&1", 0, ""},
        {"(0%0)|0", 0, ""},
    });
}

// ")1+2(" has one parenthesis of each kind and ends as a syntax error, while "(1+2" is reported as
// unbalanced. A division by zero yields 0, not infinity, so "1/0+5" goes on to 5. A NaN divisor is
// treated the same way.
TEST(CalculatorEvaluate, ErrorsAndWhenTheyChangeTheResult) {
    expectCases({
        {"", 0, "NO EXPRESSION"},
        {"   ", 0, "NO EXPRESSION"},
        {"$5", 0, "NO EXPRESSION"},
        // The pre-scan runs after the first token and its error replaces the earlier one.
        {"$(", 0, "UNBALANCED PARENTHESES"},
        {"(1+2", 0, "UNBALANCED PARENTHESES"},
        {"*+3", 0, "SYNTAX ERROR"},
        // Errors met during the evaluation only record: the failing part counts as 0.
        {"3 + $", 3, "SYNTAX ERROR"},
        {"2*+3", 2, "SYNTAX ERROR"},
        {"1=<2", 1, "SYNTAX ERROR"},
        {"--3", -3, "SYNTAX ERROR"},
        {")1+2(", 0, "SYNTAX ERROR"},
        {"SIN SIN 0", 0, "SYNTAX ERROR"},
        {"<>1", 1, "SYNTAX ERROR"},
        {"1/0", 0, "DIVISION BY ZERO"},
        {"1/0+5", 5, "DIVISION BY ZERO"},
        {"1/(0%0)", 0, "DIVISION BY ZERO"},
        {"0/5", 0, ""},
        // A later error replaces an earlier one.
        {"1/0+$", 0, "SYNTAX ERROR"},
        {"(3+)/0", 0, "DIVISION BY ZERO"},
    });
}

TEST(CalculatorEvaluate, LastErrorIsClearedByTheNextEvaluation) {
    Calculator calculator;
    calculator.evaluate(T("1/0"));
    EXPECT_EQ(calculator.lastError(), u"DIVISION BY ZERO");
    EXPECT_EQ(calculator.evaluate(T("2")), 2);
    EXPECT_EQ(calculator.lastError(), u"");
}

// IEEE arithmetic gives -0.0 for both -0.0 - 0.0 and -0.0 + -0.0, so the operators have to
// normalise their result. An equality check could not notice a lapse, since -0.0 == 0.0.
TEST(CalculatorEvaluate, AddingAndSubtractingNeverGiveNegativeZero) {
    Calculator calculator;
    EXPECT_FALSE(std::signbit(calculator.applyOperator(u"-", -0.0, 0.0)));
    EXPECT_FALSE(std::signbit(calculator.applyOperator(u"+", -0.0, -0.0)));
    EXPECT_FALSE(std::signbit(calculator.evaluate(T("-0+0"))));
    // The sign level and "*" do not add 0.0.
    EXPECT_TRUE(std::signbit(calculator.evaluate(T("-0"))));
    EXPECT_TRUE(std::signbit(calculator.applyOperator(u"*", -0.0, 1)));
}

// Names must arrive in upper case here, although evaluate accepts "sqr(9)". A function uses the
// first operand, and the second is passed as 0.
TEST(CalculatorEvaluate, ApplyOperatorByName) {
    Calculator calculator;
    EXPECT_EQ(calculator.applyOperator(u"^", 2, 10), 1024);
    EXPECT_EQ(calculator.applyOperator(u"INT", -3.9, 0), -3);
    // Unknown names, lower case included, give 0.
    EXPECT_EQ(calculator.applyOperator(u"sin", 1, 0), 0);
    EXPECT_EQ(calculator.applyOperator(u"MOD", 7, 3), 0);
    EXPECT_EQ(calculator.applyOperator(u"", 7, 3), 0);
    // Unknown names leave no error behind. This has to be checked before the division below, which
    // records one.
    EXPECT_EQ(calculator.lastError(), u"");
    EXPECT_EQ(calculator.applyOperator(u"/", 1, 0), 0);
    EXPECT_EQ(calculator.lastError(), u"DIVISION BY ZERO");
}

TEST(CalculatorVariables, AssignmentsPersistAcrossEvaluations) {
    Calculator calculator;
    EXPECT_EQ(calculator.evaluate(T("A=5")), 5);
    EXPECT_EQ(calculator.evaluate(T("a")), 5);
    EXPECT_EQ(calculator.evaluate(T("a*2")), 10);
    EXPECT_EQ(calculator.variables().count(), 1);

    // A name never assigned reads 0 and from then on exists.
    EXPECT_EQ(calculator.evaluate(T("B")), 0);
    // Positions follow the order of first use: A took 0, so B gets 1.
    EXPECT_EQ(calculator.variables().find(u"B"), 1);
    EXPECT_EQ(calculator.variables().count(), 2);

    // An assignment inside parentheses.
    EXPECT_EQ(calculator.evaluate(T("(A=2)*3")), 6);
    EXPECT_EQ(calculator.evaluate(T("A")), 2);

    // The dot is part of the name, and CLEARX is an ordinary variable although it begins with
    // CLEAR. The sum 3 + 4 = 7 below shows that neither assignment disturbed the other.
    EXPECT_EQ(calculator.evaluate(T("X.Y = 1 + 2")), 3);
    EXPECT_EQ(calculator.evaluate(T("CLEARX=4")), 4);
    EXPECT_EQ(calculator.evaluate(T("X.Y+CLEARX")), 7);

    // "==" compares; a missing value assigns 0.
    EXPECT_EQ(calculator.evaluate(T("A==2")), 1);
    // The error does not cancel the assignment: A held 2 and reads 0 afterwards.
    EXPECT_EQ(calculator.evaluate(T("A=")), 0);
    EXPECT_EQ(calculator.lastError(), u"SYNTAX ERROR");
    EXPECT_EQ(calculator.evaluate(T("A")), 0);
}

TEST(CalculatorVariables, NameNotFollowedByAnAssignmentIsReadAgain) {
    Calculator calculator;
    calculator.evaluate(T("A=3"));
    EXPECT_EQ(calculator.evaluate(T("A + 1")), 4);
    // The name after A is never read, so it is not added.
    EXPECT_EQ(calculator.evaluate(T("A B")), 3);
    EXPECT_EQ(calculator.variables().find(u"B"), -1);
    EXPECT_EQ(calculator.evaluate(T("A")), 3);
}

// "CLEAR+1" gives 0 because the word ends the statement, whereas "(CLEAR+1)" reads on and gives 1.
// A and B are set before each row, so a count of 2 means that nothing was cleared.
TEST(CalculatorVariables, Clear) {
    struct ClearCase {
        std::string text;
        double value;
        bool cleared;
        std::string error;
    };
    const ClearCase cases[] = {
        {"CLEAR", 0, true, ""},
        {"clear", 0, true, ""},
        {"CLEAR+1", 0, true, ""},
        {"CLEAR=5", 0, true, ""},
        // Inside parentheses the word gives 0 and reading goes on from the token after it.
        {"(CLEAR)+1", 0, true, ""},
        {"(CLEAR+1)", 1, true, ""},
        {"2*(CLEAR)", 0, true, ""},
        // Where an operand is expected the word is not an atom.
        {"1+CLEAR", 1, false, "SYNTAX ERROR"},
        {"SIN CLEAR", 0, false, "SYNTAX ERROR"},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.text);
        Calculator calculator;
        calculator.evaluate(T("A=7"));
        calculator.evaluate(T("B=8"));
        EXPECT_EQ(calculator.evaluate(T(c.text)), c.value);
        EXPECT_EQ(S(calculator.lastError()), c.error);
        EXPECT_EQ(calculator.variables().count(), c.cleared ? 0 : 2);
        EXPECT_EQ(calculator.variables().find(u"A") < 0, c.cleared);
    }
    Calculator calculator;
    calculator.evaluate(T("A=7"));
    calculator.evaluate(T("CLEAR"));
    // Entry 0 is read although the count is 0, which shows that clearing resets the entries as
    // well. Evaluating A has to come last, since reading an unknown name adds it again.
    EXPECT_EQ(calculator.variables().entry(0).name, u"");
    EXPECT_EQ(calculator.variables().entry(0).value, 0);
    EXPECT_EQ(calculator.evaluate(T("A")), 0);
}

TEST(CalculatorVariables, TableHoldsAtMost1001Names) {
    Calculator calculator;
    for (int index = 0; index < CalcVariables::kCapacity; ++index) {
        // Built by appending: g++ 12 warns falsely on "V" + std::to_string(...).
        std::string number = std::to_string(index);
        std::string assignment = "V";
        assignment.append(number).append("=").append(number);
        ASSERT_EQ(calculator.evaluate(T(assignment)), index);
    }
    // The literal, unlike kCapacity in the loop, makes a change of the capacity fail here.
    ASSERT_EQ(calculator.variables().count(), 1001);
    EXPECT_EQ(calculator.variables().entry(1000).name, u"V1000");

    struct FullCase {
        std::string text;
        double value;
        std::string error;
    };
    // The rows share the full table and run in order: V7 becomes 9 before V1000+V7 gives 1000 + 9.
    // A name that finds no room makes the whole result 0, so "V3+(NEW=2)" is not 3, unlike a
    // division by zero, which lets the rest count.
    const FullCase cases[] = {
        {"NEW=5", 0, "TOO MANY VARIABLES"},
        {"NEW+1", 0, "TOO MANY VARIABLES"},
        {"V3+(NEW=2)", 0, "TOO MANY VARIABLES"},
        // Known names still work.
        {"V7=9", 9, ""},
        {"V1000+V7", 1009, ""},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(calculator.evaluate(T(c.text)), c.value);
        EXPECT_EQ(S(calculator.lastError()), c.error);
        EXPECT_EQ(calculator.variables().count(), 1001);
        EXPECT_EQ(calculator.variables().find(u"NEW"), -1);
    }

    EXPECT_EQ(calculator.evaluate(T("CLEAR")), 0);
    EXPECT_EQ(calculator.evaluate(T("NEW=5")), 5);
    EXPECT_EQ(calculator.variables().find(u"NEW"), 0);
}

// nested(2, "3") gives "((3))". The depth must not be negative, as it is converted to an unsigned
// length.
std::string nested(int depth, std::string_view inner) {
    return std::string(depth, '(') + std::string(inner) + std::string(depth, ')');
}

// 500 levels are accepted and 501 are refused with the result 0. The very deep row checks that the
// limit stops the descent before nesting can use up the native stack.
TEST(CalculatorEvaluate, NestingIsBounded) {
    expectCases({
        {nested(500, "1+1"), 2, ""},
        {"2*" + nested(500, "3"), 6, ""},
        {nested(501, "1"), 0, "SYNTAX ERROR"},
        {nested(100000, "1"), 0, "SYNTAX ERROR"},
    });
}

// Random texts over the calculator's alphabet: every evaluation ends and records only the
// calculator's own error texts. The sanitizer build checks the memory side.
TEST(CalculatorEvaluate, ArbitraryTextsEndWithAKnownError) {
    const std::string alphabet = "0123456789.eEABXY( )-+*/^%&|<>=$,:\tCLEARSINCOSH";
    // The fixed seed repeats the same texts on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 generator(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    const std::u16string known[] = {u"",
                                    u"SYNTAX ERROR",
                                    u"UNBALANCED PARENTHESES",
                                    u"NO EXPRESSION",
                                    u"DIVISION BY ZERO",
                                    u"TOO MANY VARIABLES"};
    // Shared by the rounds, so variables assigned by earlier texts remain until a CLEAR. A failure
    // may therefore depend on more than the text it prints.
    Calculator calculator;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int count = length(generator); count > 0; --count)
            text += alphabet[pick(generator)];
        calculator.evaluate(T(text));
        bool isKnown = std::find(std::begin(known), std::end(known), calculator.lastError()) !=
                       std::end(known);
        ASSERT_TRUE(isKnown) << text << " -> " << S(calculator.lastError());
    }
}

}  // namespace
}  // namespace qz
