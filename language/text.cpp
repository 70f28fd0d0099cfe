// Text conversions at the edges, case mapping and number texts.
#include "language/text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>
#include <memory>

namespace qz {

// Bytes in UTF-8 or windows-1252 become UTF-16 texts and back, and texts are mapped in case, built
// from integers or fitted to a column width. The ICU conversions share one pattern: reserve room
// for the longest possible result, convert, then shrink to the length ICU reports; a failure gives
// an empty text. Decimal texts come from decimalEndingAt alone, which appendDecimal calls with a
// local buffer and decimal reaches through appendDecimal.
Text fromUtf8(std::string_view bytes) {
    if (bytes.empty()) return {};
    // One unit per byte is enough: sequences of one to three bytes give one unit, and four bytes
    // give a surrogate pair.
    Text result(bytes.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    // ASCII input fills the buffer exactly, leaving no room for a terminator; ICU reports that as
    // a warning, which U_FAILURE lets pass.
    if (U_FAILURE(status)) return {};
    result.resize(static_cast<size_t>(length));
    return result;
}

std::string toUtf8(TextView text) {
    if (text.empty()) return {};
    // A single unit takes at most three bytes; a surrogate pair takes four, within the six
    // reserved for its two units.
    std::string result(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Lone surrogates become U+FFFD rather than failing the whole conversion.
    u_strToUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    result.resize(static_cast<size_t>(length));
    return result;
}

// Walks from lead byte to lead byte: the lead sets how many followers must come and narrows the
// range of the first one, and the first misfit ends the walk with false.
bool readsAsUtf8(std::string_view bytes, bool cutEnd) {
    bool beyondAscii = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Eight ASCII bytes at a time: sources are nearly all ASCII.
        if (bytes.size() - at >= 8) {
            std::uint64_t eight;
            // Copied rather than read through a cast pointer, since the position need not be
            // aligned for a 64-bit read.
            std::memcpy(&eight, bytes.data() + at, 8);
            // The mask picks the top bit of each byte, so byte order does not matter; one set bit
            // sends the block to the byte-wise path below.
            if ((eight & 0x8080808080808080u) == 0) {
                at += 8;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        beyondAscii = true;
        int followers = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the first follower
        if (lead >= 0xC2 && lead <= 0xDF) {
            followers = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            followers = 2;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            followers = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
        } else {
            // Leads 0x80 to 0xC1 are stray followers or overlong forms, and those from 0xF5 lie
            // beyond Unicode.
            return false;
        }
        for (int i = 1; i <= followers; ++i) {
            // Followers before the cut have already been checked: E2 82 at the end gives cutEnd,
            // while E2 41 is false either way.
            if (at + i >= bytes.size()) return cutEnd;
            const auto follower = static_cast<unsigned char>(bytes[at + i]);
            const unsigned char least = i == 1 ? low : 0x80, most = i == 1 ? high : 0xBF;
            if (follower < least || follower > most) return false;
        }
        at += static_cast<std::size_t>(followers) + 1;
    }
    // Empty and pure ASCII input end here with false.
    return beyondAscii;
}

Text fromCodePage(std::string_view bytes) {
    if (bytes.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    // The unique_ptr closes the converter on every way out, including the early returns.
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-1252", &status),
                                                                 &ucnv_close);
    // The alias lookup reports a harmless ambiguity warning, so test for failure only.
    if (U_FAILURE(status)) return {};
    Text result(bytes.size() * 2, u'\0');
    int32_t length =
        ucnv_toUChars(converter.get(), result.data(), static_cast<int32_t>(result.size()),
                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return {};
    result.resize(static_cast<size_t>(length));
    return result;
}

char16_t toLowerUnit(char16_t unit) {
    if (unit < 0x80)
        return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
    // Half of a surrogate pair maps to itself, so letters beyond U+FFFF keep their case.
    UChar32 mapped = u_tolower(unit);
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

char16_t toUpperUnit(char16_t unit) {
    if (unit < 0x80)
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
    UChar32 mapped = u_toupper(unit);
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

// Mapping unit by unit keeps the length, so positions in the result match those in the original.
Text toLower(TextView text) {
    Text result(text);
    for (char16_t& unit : result)
        unit = toLowerUnit(unit);
    return result;
}

Text toUpper(TextView text) {
    Text result(text);
    for (char16_t& unit : result)
        unit = toUpperUnit(unit);
    return result;
}

char16_t* decimalEndingAt(char16_t* end, std::int64_t value) {
    // Two digits per division: listings write a number or more on every line.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char16_t* cursor = end;
    // Work on the unsigned magnitude so that the most negative value has a text too.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
    // For -1234 the first round writes 34 from index 68 of kPairs and leaves 12; the step after
    // the loop writes 12, and the sign goes in front last.
    while (magnitude >= 100) {
        const std::size_t pair = static_cast<std::size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        *--cursor = static_cast<char16_t>(kPairs[pair + 1]);
        *--cursor = static_cast<char16_t>(kPairs[pair]);
    }
    // One or two digits remain here; zero takes the single-digit branch and so still gets its "0".
    if (magnitude >= 10) {
        const std::size_t pair = static_cast<std::size_t>(magnitude) * 2;
        *--cursor = static_cast<char16_t>(kPairs[pair + 1]);
        *--cursor = static_cast<char16_t>(kPairs[pair]);
    } else {
        *--cursor = static_cast<char16_t>(u'0' + magnitude);
    }
    if (value < 0) *--cursor = u'-';
    return cursor;
}

void appendDecimal(Text& text, std::int64_t value) {
    // The longest text, that of the most negative value, has 19 digits and a sign, 20 units in
    // all.
    char16_t digits[24];
    char16_t* end = digits + 24;
    const char16_t* start = decimalEndingAt(end, value);
    text.append(start, static_cast<std::size_t>(end - start));
}

Text decimal(std::int64_t value) {
    Text text;
    appendDecimal(text, value);
    return text;
}

Text padRight(TextView text, std::size_t width) {
    // substr cuts a long text and resize fills a short one: "abc" becomes "ab" at width 2 and
    // gains two blanks at width 5.
    Text result(text.substr(0, width));
    result.resize(width, u' ');
    return result;
}

Text padLeft(TextView text, std::size_t width) {
    // Must come before the subtraction below, which would wrap to a huge count for a text longer
    // than width.
    if (text.size() >= width) return Text(text.substr(0, width));
    Text result(width - text.size(), u' ');
    result += text;
    return result;
}

}  // namespace qz
