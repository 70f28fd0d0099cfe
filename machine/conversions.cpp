// Conversions between the three representations of a value.
#include "machine/conversions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace qz {
namespace {

// Room for the widest fixed-point double: 309 integer digits, the point and ten decimals.
constexpr std::size_t kFloatTextBuffer = 400;
constexpr int kFloatTextDecimals = 10;
// Exponent digits beyond this cannot change whether a number overflows or underflows.
constexpr std::int64_t kExponentClamp = 100000;

bool isBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

int hexDigit(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

std::uint64_t readDigits(TextView text, std::size_t position, unsigned base) {
    std::uint64_t value = 0;
    for (; position < text.size(); ++position) {
        const int digit = hexDigit(text[position]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
        value = value * base + static_cast<unsigned>(digit);
    }
    return value;
}

// The decimal number at the start of text, copied to ASCII for from_chars; the exponent of its
// leading digit is reported so that an out-of-range result can be told infinite or zero.
struct ScannedNumber {
    std::string ascii;
    bool negative = false;
    std::int64_t magnitude = 0;  // decimal exponent of the first non-zero digit, plus one
    bool nonZero = false;
};

void scanExponent(TextView text, std::size_t& position, ScannedNumber& number) {
    std::size_t cursor = position + 1;
    bool negative = false;
    if (cursor < text.size() && (text[cursor] == u'+' || text[cursor] == u'-'))
        negative = text[cursor++] == u'-';
    if (cursor >= text.size() || !isAsciiDigit(text[cursor])) return;  // "1e" reads as 1
    number.ascii += 'e';
    if (negative) number.ascii += '-';
    std::int64_t exponent = 0;
    for (; cursor < text.size() && isAsciiDigit(text[cursor]); ++cursor) {
        number.ascii += static_cast<char>(text[cursor]);
        if (exponent < kExponentClamp) exponent = exponent * 10 + (text[cursor] - u'0');
    }
    number.magnitude += negative ? -exponent : exponent;
    position = cursor;
}

bool scanNumber(TextView text, ScannedNumber& number) {
    std::size_t position = 0;
    while (position < text.size() && isBlank(text[position]))
        ++position;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-'))
        number.negative = text[position++] == u'-';
    bool digits = false;
    bool afterPoint = false;
    std::int64_t leadingDigits = 0;  // integer digits from the first non-zero one
    std::int64_t fractionZeros = 0;  // zeros after the point before the first non-zero digit
    for (; position < text.size(); ++position) {
        const char16_t unit = text[position];
        if (unit == u'.' && !afterPoint) {
            afterPoint = true;
        } else if (isAsciiDigit(unit)) {
            digits = true;
            if (unit != u'0') number.nonZero = true;
            if (!afterPoint && number.nonZero && leadingDigits < kExponentClamp) ++leadingDigits;
            if (afterPoint && !number.nonZero && fractionZeros < kExponentClamp) ++fractionZeros;
        } else {
            break;
        }
        number.ascii += static_cast<char>(unit);
    }
    if (!digits) return false;
    number.magnitude = leadingDigits > 0 ? leadingDigits : -fractionZeros;
    if (position < text.size() && (text[position] == u'e' || text[position] == u'E'))
        scanExponent(text, position, number);
    return true;
}

}  // namespace

Text integerToText(std::int64_t value) {
    return decimal(value);
}

Text floatToText(double value) {
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value > 0 ? u"+Infinity" : u"-Infinity";
    char digits[kFloatTextBuffer];
    // to_chars ignores the locale, which the window may have set to use a decimal comma.
    const auto result = std::to_chars(digits, digits + sizeof digits, value,
                                      std::chars_format::fixed, kFloatTextDecimals);
    char* end = result.ptr;
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.') --end;
    // A negative number too small for ten decimals, like -0.0 itself, reads as zero.
    if (end - digits == 2 && digits[0] == '-' && digits[1] == '0') return u"0";
    return Text(digits, end);
}

std::int64_t textToInteger(TextView text) {
    std::size_t position = 0;
    while (position < text.size() && isBlank(text[position]))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-'))
        negative = text[position++] == u'-';
    std::uint64_t magnitude = 0;
    if (position < text.size() && text[position] == u'$')
        magnitude = readDigits(text, position + 1, 16);
    else if (position < text.size() && text[position] == u'%')
        magnitude = readDigits(text, position + 1, 2);
    else
        magnitude = readDigits(text, position, 10);
    return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

double textToFloat(TextView text) {
    ScannedNumber number;
    if (!scanNumber(text, number)) return 0.0;
    double value = 0.0;
    const char* first = number.ascii.data();
    const auto result =
        std::from_chars(first, first + number.ascii.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value =
            number.nonZero && number.magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        value = 0.0;
    return number.negative ? -value : value;
}

std::int64_t nearestInteger(double value) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(value)) return 0;
    if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double nearest = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) nearest = floor + 1;
    // floor + 1 reaches 2^63 only from values that already saturated above.
    return static_cast<std::int64_t>(nearest);
}

}  // namespace qz
