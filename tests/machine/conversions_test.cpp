/*
 * Checks the conversions between numbers and text, the rounding to integers and the wrapping
 * 64-bit arithmetic against fixed expected values. The first four tests hold a table of inputs and
 * results and stream the input into the failure message, so a failing row names itself. The rows
 * sit at the edges: signs, empty text, halves, overflow, infinities and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "machine/conversions.h"
#include "support/test_support.h"

namespace qz {
namespace {

using test::S;
using test::T;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(Conversions, FloatToTextTrimsTenDecimals) {
    struct Case {
        double value;
        const char* text;
    };
    // At most ten decimals survive and trailing zeros go: 1.23456789012 loses its eleventh digit,
    // and 0.1 + 0.2, slightly above 0.3, prints as "0.3".
    const Case cases[] = {
        {2.5, "2.5"},
        {3.0, "3"},
        {0.1 + 0.2, "0.3"},
        {-0.0, "0"},
        {-2.25, "-2.25"},
        {1e15, "1000000000000000"},
        {1.23456789012, "1.2345678901"},
        {1e20, "100000000000000000000"},
        {1e-11, "0"},
        {-1e-11, "0"},  // rounds to zero: no "-0"
        {kInfinity, "+Infinity"},
        {-kInfinity, "-Infinity"},
        {std::nan(""), "NaN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(floatToText(c.value)), c.text) << c.value;
}

TEST(Conversions, TextToInteger) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // Overflowing digits wrap modulo 2^64: 99999999999999999999 minus five times 2^64 leaves
    // 7766279631452241919.
    const Case cases[] = {
        {"42", 42},
        {"  -12x", -12},
        {"\t+7", 7},
        {"$ff", 255},
        {"$FF", 255},
        {"-$10", -16},
        {"%101", 5},
        {"%1021", 2},  // reading stops at the first digit that does not fit
        {"12.9", 12},
        {"abc", 0},
        {"", 0},
        {"$", 0},
        {"- 5", 0},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMin},  // wraps around, no overflow check
        {"99999999999999999999", 7766279631452241919},
        {"$ffffffffffffffff", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textToInteger(T(c.text)), c.value) << c.text;
}

TEST(Conversions, TextToFloat) {
    struct Case {
        const char* text;
        double value;
    };
    // An exponent without digits is ignored, so "1e" is 1. The exponent applies before any
    // underflow check: 1e-31 times 1e330 gives 1e299.
    const Case cases[] = {
        {"2.5", 2.5},
        {"  -1.5e2x", -150.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"2E-1", 0.2},
        {"12,5", 12.0},  // "." is the only decimal point, whatever the locale
        {"abc", 0.0},
        {"", 0.0},
        {"-", 0.0},
        {"NaN", 0.0},
        {"+Infinity", 0.0},
        {"-infinity", 0.0},
        {"$ff", 0.0},
        {"1e400", kInfinity},
        {"-1e400", -kInfinity},
        {"1e-400", 0.0},
        {"0.0000000000000000000000000000001e330", 1e299},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textToFloat(T(c.text)), c.value) << c.text;
}

TEST(Conversions, NearestIntegerRoundsHalvesToEven) {
    struct Case {
        double value;
        std::int64_t nearest;
    };
    // Halves go to the even neighbour. Values outside the 64-bit range clamp to its ends, and NaN
    // becomes 0.
    const Case cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.49, 0},
        {2.6, 3},
        {-0.5, 0},
        {1e300, kMax},
        {-1e300, kMin},
        {kInfinity, kMax},
        {-kInfinity, kMin},
        {std::nan(""), 0},
        {-9223372036854775808.0, kMin},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearestInteger(c.value), c.nearest) << c.value;
}

// Plain C++ leaves these overflows undefined. Doubling kMax gives 2^64 - 2, which wraps to -2.
// Division truncates toward zero, so -7 is -3 * 2 - 1.
TEST(Conversions, WrappingArithmetic) {
    EXPECT_EQ(wrappingAdd(kMax, 1), kMin);
    EXPECT_EQ(wrappingSub(kMin, 1), kMax);
    EXPECT_EQ(wrappingMul(kMax, 2), -2);
    EXPECT_EQ(wrappingNeg(kMin), kMin);
    EXPECT_EQ(wrappingDiv(kMin, -1), kMin);
    EXPECT_EQ(wrappingRem(kMin, -1), 0);
    EXPECT_EQ(wrappingDiv(-7, 2), -3);
    EXPECT_EQ(wrappingRem(-7, 2), -1);
}

}  // namespace
}  // namespace qz
