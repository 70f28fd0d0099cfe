/*
 * Checks the arithmetic, comparison and logic operators on mixed operand types with tables of
 * rows. A row is turned into two Values, applyBinary writes the result over the left one, and
 * expectRows compares its flags, integer, real and text with the row. Comparing all four matters
 * because an operator changes only some of them, and the rest keep what the left operand held.
 * Unary operators and the text limit have tests of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "language/node_kind.h"
#include "machine/operators.h"
#include "support/test_support.h"

namespace qz {
namespace {

using test::S;
using test::T;

// Short names so that a row fits on one line. They can be combined: I | F is a value with both
// number bits, as arithmetic on a text leaves it.
constexpr std::uint16_t I = kFlagInteger;
constexpr std::uint16_t F = kFlagFloat;
constexpr std::uint16_t St = kFlagString;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// All three representations and the type bits of one operand or result.
struct Operand {
    // The flags say which representation counts; the others may be leftovers. Int(3) + Flt(0.5) is
    // expected as {F, 3, 3.5}: the result is 3.5, and the 3 is what the left operand held before.
    std::uint16_t flags = 0;
    std::int64_t integer = 0;
    double real = 0.0;
    const char* text = "";
};

Operand Int(std::int64_t value) {
    return {I, value, 0.0, ""};
}
Operand Flt(double value) {
    return {F, 0, value, ""};
}
Operand Str(const char* text) {
    return {St, 0, 0.0, text};
}

// The flags are taken from the row and not derived from the contents, so a row can also describe
// values with two type bits or with none.
Value make(const Operand& operand) {
    Value value;
    value.flags = operand.flags;
    value.integer() = operand.integer;
    value.real() = operand.real;
    value.setText(T(operand.text));
    return value;
}

// For a row that expects a fault, result is not looked at and is left as {}.
struct Row {
    NodeKind op;
    Operand left;
    Operand right;
    Operand result;
    OperatorFault fault = OperatorFault::None;
};

std::string describe(const Row& row) {
    return std::string(kindName(row.op)) + " left(" + std::to_string(row.left.flags) + ", " +
           std::to_string(row.left.integer) + ", " + std::to_string(row.left.real) + ", \"" +
           row.left.text + "\") right(" + std::to_string(row.right.flags) + ", " +
           std::to_string(row.right.integer) + ", " + std::to_string(row.right.real) + ", \"" +
           row.right.text + "\")";
}

void expectRows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
        Value left = make(row.left);
        const Value right = make(row.right);
        const OperatorFault fault = applyBinary(row.op, left, right);
        // The description is built from the row, because left has already been overwritten by the
        // operator at this point.
        SCOPED_TRACE(describe(row));
        EXPECT_EQ(fault, row.fault);
        if (fault != OperatorFault::None) continue;
        EXPECT_EQ(left.flags, row.result.flags);
        EXPECT_EQ(left.integer(), row.result.integer);
        // NaN is not equal to itself, so the plain comparison below would fail on a correct result
        // such as 0.0 / 0.0.
        if (std::isnan(row.result.real))
            EXPECT_TRUE(std::isnan(left.real()));
        else
            EXPECT_EQ(left.real(), row.result.real);
        EXPECT_EQ(S(left.text()), row.result.text);
    }
}

TEST(Operators, Add) {
    // A text on the left makes it a concatenation: "a" + 1 gives "a1". A number on the left makes
    // it a sum: 1 + "2x" gives 3, as the digits at the start of the text count. An integer plus a
    // float becomes a float. Integer overflow wraps, so the largest value plus 1 is the smallest.
    expectRows({
        {NodeKind::ADD, Flt(1.5), Flt(2.25), {F, 0, 3.75, ""}},
        {NodeKind::ADD, Int(2), Int(3), {I, 5, 0.0, ""}},
        {NodeKind::ADD, Str("ab"), Str("cd"), {St, 0, 0.0, "abcd"}},
        {NodeKind::ADD, Int(3), Flt(0.5), {F, 3, 3.5, ""}},
        {NodeKind::ADD, Int(1), Str("2x"), {I, 3, 0.0, ""}},
        {NodeKind::ADD, Flt(0.5), Int(3), {F, 0, 3.5, ""}},
        {NodeKind::ADD, Flt(0.5), Str("1.25"), {F, 0, 1.75, ""}},
        {NodeKind::ADD, Str("a"), Int(1), {St, 0, 0.0, "a1"}},
        {NodeKind::ADD, Str("a"), Flt(2.5), {St, 0, 0.0, "a2.5"}},
        {NodeKind::ADD, Int(kMax), Int(1), {I, kMin, 0.0, ""}},
        // Both number bits: the float row comes first and the flags stay.
        {NodeKind::ADD, {I | F, 2, 0.5, "k"}, Flt(1.0), {I | F, 2, 1.5, "k"}},
        // Integer and Float from the constant bits count; an untyped operand adds nothing.
        {NodeKind::ADD, {I | kFlagConstant, 4, 0, "4"}, Flt(0.5), {F, 4, 4.5, "4"}},
        {NodeKind::ADD, {0, 7, 0, ""}, Int(1), {0, 7, 0.0, ""}},
        {NodeKind::ADD, Int(7), {0, 1, 0, ""}, {I, 7, 0.0, ""}},
    });
}

TEST(Operators, SubtractAndMultiply) {
    // For a text on the left, the integer follows the real result and is not computed separately:
    // "2.5" * 2.0 gives 5.0 and 5, whereas 2 * 2 would give 4. Overflow wraps here too: twice the
    // largest integer is 2^64 - 2, which reads as -2.
    expectRows({
        {NodeKind::SUB, Int(7), Int(2), {I, 5, 0.0, ""}},
        {NodeKind::SUB, Flt(2.5), Flt(1.0), {F, 0, 1.5, ""}},
        {NodeKind::SUB, Flt(2.5), Int(1), {F, 0, 1.5, ""}},
        {NodeKind::SUB, Flt(2.5), Str("0.5"), {F, 0, 2.0, ""}},
        {NodeKind::SUB, Int(3), Flt(0.5), {F, 3, 2.5, ""}},
        {NodeKind::SUB, Int(10), Str("4"), {I, 6, 0.0, ""}},
        // Texts are taken as numbers: both number bits, the old text untouched.
        {NodeKind::SUB, Str("12"), Int(2), {I | F, 10, 10.0, "12"}},
        {NodeKind::SUB, Str("2.5"), Flt(0.25), {I | F, 2, 2.25, "2.5"}},
        {NodeKind::SUB, Str("2.5"), {0, 0, 0, ""}, {I | F, 2, 2.5, "2.5"}},
        {NodeKind::SUB, Int(kMin), Int(1), {I, kMax, 0.0, ""}},
        {NodeKind::MUL, Int(6), Int(7), {I, 42, 0.0, ""}},
        {NodeKind::MUL, Str("2.5"), Flt(2.0), {I | F, 5, 5.0, "2.5"}},
        {NodeKind::MUL, Str("3"), Str("4"), {I | F, 12, 12.0, "3"}},
        {NodeKind::MUL, Str("1.5"), Str("3"), {I | F, 4, 4.5, "1.5"}},
        {NodeKind::MUL, Int(2), Flt(1.25), {F, 2, 2.5, ""}},
        {NodeKind::MUL, Int(kMax), Int(2), {I, -2, 0.0, ""}},
    });
}

TEST(Operators, Divide) {
    // Integer division cuts toward zero, so -7 / 2 is -3. A zero divisor is a fault for integer
    // division, also when it comes from the text "0", but not for a float on the left. The
    // smallest integer divided by -1 overflows in plain C++; the expected result is the wrapped
    // value.
    expectRows({
        {NodeKind::DIV, Int(7), Int(2), {I, 3, 0.0, ""}},
        {NodeKind::DIV, Int(-7), Int(2), {I, -3, 0.0, ""}},
        {NodeKind::DIV, Flt(7.0), Flt(2.0), {F, 0, 3.5, ""}},
        {NodeKind::DIV, Flt(1.0), Int(0), {F, 0, kInfinity, ""}},  // floats follow IEEE
        {NodeKind::DIV, Flt(0.0), Flt(0.0), {F, 0, std::nan(""), ""}},
        {NodeKind::DIV, Flt(3.0), Str("2"), {F, 0, 1.5, ""}},
        {NodeKind::DIV, Int(7), Flt(2.0), {F, 7, 3.5, ""}},
        {NodeKind::DIV, Int(7), Str("2"), {I, 3, 0.0, ""}},
        // A divided text stays a text: its characters become the quotient.
        {NodeKind::DIV, Str("12"), Int(4), {St | I, 3, 12.0, "3"}},
        {NodeKind::DIV, Str("7"), Flt(2.0), {St | F, 7, 3.5, "3.5"}},
        {NodeKind::DIV, Str("7"), Str("2"), {St, 7, 3.5, "3.5"}},
        {NodeKind::DIV, Int(kMin), Int(-1), {I, kMin, 0.0, ""}},
        {NodeKind::DIV, Int(1), Int(0), {}, OperatorFault::DivisionByZero},
        {NodeKind::DIV, Int(1), Str("0"), {}, OperatorFault::DivisionByZero},
        {NodeKind::DIV, Str("1"), Int(0), {}, OperatorFault::DivisionByZero},
    });
}

TEST(Operators, Remainder) {
    // The result takes the sign of the left operand: -7 by 2 is -1. With an integer on the left, a
    // float divisor is rounded first, so 0.4 becomes 0 and is a fault although it was not zero.
    expectRows({
        {NodeKind::MOD, Int(-7), Int(2), {I, -1, 0.0, ""}},
        {NodeKind::MOD, Flt(7.5), Int(2), {F, 0, 1.5, ""}},
        {NodeKind::MOD, Flt(-7.5), Flt(2.0), {F, 0, -1.5, ""}},
        {NodeKind::MOD, Int(7), Flt(2.5), {I, 1, 0.0, ""}},                 // 2.5 rounds to 2
        {NodeKind::MOD, {I | F, 7, 7.5, ""}, Int(2), {I | F, 7, 1.5, ""}},  // Float tested first
        {NodeKind::MOD, Str("7"), Int(2), {St, 0, 0.0, "7"}},               // texts take no part
        {NodeKind::MOD, Int(7), Str("2"), {I, 7, 0.0, ""}},
        {NodeKind::MOD, Int(kMin), Int(-1), {I, 0, 0.0, ""}},
        {NodeKind::MOD, Flt(1.0), Int(0), {F, 0, std::nan(""), ""}},
        {NodeKind::MOD, Int(1), Int(0), {}, OperatorFault::DivisionByZero},
        {NodeKind::MOD, Int(1), Flt(0.4), {}, OperatorFault::DivisionByZero},
    });
}

TEST(Operators, Comparisons) {
    // The result goes into the integer with the Integer bit alone, while real and text stay as
    // they were. The type of the left operand decides how both are compared, so swapping the sides
    // can change the answer: 2 equals 2.4 because 2.4 is rounded to 2, but 2.4 does not equal 2.
    // Likewise "10" < 9 holds as a comparison of characters, and 5 < "10" as one of numbers.
    expectRows({
        {NodeKind::LT, Str("abc"), Str("abd"), {I, 1, 0.0, "abc"}},
        {NodeKind::LT, Str("B"), Str("a"), {I, 1, 0.0, "B"}},  // ordinal: case matters
        {NodeKind::LT, Str("ab"), Str("abc"), {I, 1, 0.0, "ab"}},
        {NodeKind::LT, Str("10"), Int(9), {I, 1, 0.0, "10"}},  // compared as texts
        {NodeKind::EQ, Str("2.5"), Flt(2.5), {I, 1, 0.0, "2.5"}},
        {NodeKind::EQ, Int(2), Flt(2.4), {I, 1, 0.0, ""}},
        {NodeKind::EQ, Flt(2.4), Int(2), {I, 0, 2.4, ""}},
        {NodeKind::LT, Int(1), Flt(1.4), {I, 0, 0.0, ""}},
        {NodeKind::GT, Flt(1.4), Int(1), {I, 1, 1.4, ""}},
        {NodeKind::LT, Int(5), Str("10"), {I, 1, 0.0, ""}},
        {NodeKind::GE, Flt(1.5), Str("1.5"), {I, 1, 1.5, ""}},
        {NodeKind::LE, Int(3), Int(3), {I, 1, 0.0, ""}},
        {NodeKind::GT, Int(3), Int(3), {I, 0, 0.0, ""}},
        {NodeKind::GE, Int(2), Int(3), {I, 0, 0.0, ""}},
        {NodeKind::NE, Int(2), Int(3), {I, 1, 0.0, ""}},
        {NodeKind::NE, Flt(std::nan("")), Flt(std::nan("")), {I, 1, std::nan(""), ""}},
        {NodeKind::EQ, Flt(std::nan("")), Flt(std::nan("")), {I, 0, std::nan(""), ""}},
        // The left operand's Integer bit wins over its Float bit.
        {NodeKind::EQ, {I | F, 2, 2.5, ""}, Flt(2.5), {I, 1, 2.5, ""}},
        // A left operand without a type bit gets no result.
        {NodeKind::LT, {0, 5, 0, "x"}, Int(9), {0, 5, 0.0, "x"}},
    });
}

TEST(Operators, LogicGivesTruthValues) {
    // The operators work on the bits and then reduce the outcome to 0 or 1: 1 AND 2 have no bit in
    // common and give 0, while 3 AND 2 give 2, reported as 1. A float on the right is rounded, 0.6
    // to 1. For Flt(5.0) on the left the integer is 0, so the result is 0.
    expectRows({
        {NodeKind::AND, Int(1), Int(2), {I, 0, 0.0, ""}},
        {NodeKind::AND, Int(3), Int(2), {I, 1, 0.0, ""}},
        {NodeKind::OR, Int(1), Int(2), {I, 1, 0.0, ""}},
        {NodeKind::OR, Int(0), Int(0), {I, 0, 0.0, ""}},
        {NodeKind::XOR, Int(2), Int(3), {I, 1, 0.0, ""}},
        {NodeKind::XOR, Int(3), Int(3), {I, 0, 0.0, ""}},
        {NodeKind::AND, Int(1), Flt(0.6), {I, 1, 0.0, ""}},
        {NodeKind::AND, Int(4), Str("4"), {I, 1, 0.0, ""}},
        {NodeKind::AND, Flt(5.0), Int(1), {I, 0, 5.0, ""}},  // the left is always its integer
    });
}

TEST(Operators, Unary) {
    struct Case {
        NodeKind op;
        Operand value;
        Operand result;
    };
    // NEG changes integer and real together and leaves the flags. NOT inverts the bits, so 1
    // becomes -2, while BNOT gives a truth value, so 5 becomes 0. BNOT tests the integer alone:
    // the operand with real 0.5 has integer 0 and gives 1.
    const Case cases[] = {
        {NodeKind::NEG, {I | F, 5, 2.5, "x"}, {I | F, -5, -2.5, "x"}},
        {NodeKind::NEG, Int(kMin), {I, kMin, -0.0, ""}},
        {NodeKind::NOT, Int(0), Int(-1)},
        {NodeKind::NOT, Int(1), Int(-2)},
        {NodeKind::BNOT, Int(5), Int(0)},
        {NodeKind::BNOT, Int(0), Int(1)},
        {NodeKind::BNOT, {F, 0, 0.5, ""}, {I, 1, 0.5, ""}},
    };
    for (const Case& c : cases) {
        Value value = make(c.value);
        applyUnary(c.op, value);
        SCOPED_TRACE(std::string(kindName(c.op)) + " " + std::to_string(c.value.integer));
        EXPECT_EQ(value.flags, c.result.flags);
        EXPECT_EQ(value.integer(), c.result.integer);
        EXPECT_EQ(value.real(), c.result.real);
        EXPECT_EQ(S(value.text()), c.result.text);
    }
}

TEST(Operators, ConcatenationRefusesTextsBeyondTheLimit) {
    Value left = make(Str(""));
    // Filled to exactly the limit, which is still allowed. One more character is refused and
    // leaves the length as it was, and adding an empty text succeeds, so the check is on the
    // resulting length.
    left.setText(Text(kMaxTextLength, u'x'));
    EXPECT_EQ(applyBinary(NodeKind::ADD, left, make(Str("y"))), OperatorFault::TextTooLong);
    EXPECT_EQ(left.text().size(), kMaxTextLength);
    EXPECT_EQ(applyBinary(NodeKind::ADD, left, make(Str(""))), OperatorFault::None);
}

}  // namespace
}  // namespace qz
