// Conversions between a value's three representations: integer, float and text.
#pragma once

#include <cstdint>

#include "language/text.h"

namespace qz {

// Decimal digits with a leading "-" when negative.
Text integerToText(std::int64_t value);
// Ten decimals, then trailing zeros and a trailing point removed: 2.5, 3, 0.3. Negative zero
// gives "0"; the infinities "+Infinity" and "-Infinity"; a NaN "NaN". Independent of locale.
Text floatToText(double value);
// Skips blanks and tabs, an optional sign, then "$" and hex digits, "%" and binary digits, or
// decimal digits, up to the first character that does not fit. Overflow wraps around.
std::int64_t textToInteger(TextView text);
// Skips blanks and tabs and reads the longest leading decimal number ("." point, optional
// exponent); anything else, "NaN" and the infinities included, gives 0.
double textToFloat(TextView text);
// The nearest integer, halves to the even neighbour; NaN gives 0, beyond the range saturates.
std::int64_t nearestInteger(double value);
inline double integerToFloat(std::int64_t value) {
    return static_cast<double>(value);
}

// Wrapping 64-bit arithmetic: programs may overflow, the machine must not misbehave.
inline std::int64_t wrappingAdd(std::int64_t left, std::int64_t right) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(left) +
                                     static_cast<std::uint64_t>(right));
}
inline std::int64_t wrappingSub(std::int64_t left, std::int64_t right) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(left) -
                                     static_cast<std::uint64_t>(right));
}
inline std::int64_t wrappingMul(std::int64_t left, std::int64_t right) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(left) *
                                     static_cast<std::uint64_t>(right));
}
inline std::int64_t wrappingNeg(std::int64_t value) {
    return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(value));
}
// Truncating division and remainder; the caller has refused a zero divisor. The one overflow,
// the most negative value divided by -1, wraps like the other operators.
inline std::int64_t wrappingDiv(std::int64_t left, std::int64_t right) {
    if (right == -1) return wrappingNeg(left);
    return left / right;
}
inline std::int64_t wrappingRem(std::int64_t left, std::int64_t right) {
    if (right == -1) return 0;
    return left % right;
}

}  // namespace qz
