// Texts are UTF-16 code units throughout; these helpers convert at the edges and map case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

using Text = std::u16string;
using TextView = std::u16string_view;

// ASCII or UTF-8 source text (literals in the code, file names, terminal input).
Text fromUtf8(std::string_view bytes);
std::string toUtf8(TextView text);
// The 8-bit system code page (windows-1252); every byte maps to one code unit and back.
Text fromCodePage(std::string_view bytes);
// Whether bytes without a byte-order mark read as UTF-8: they hold a byte beyond ASCII and are
// well-formed UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF). A sequence cut
// off by the end counts as well-formed when cutEnd is set (the start of a longer file). Other
// bytes read in the code page; ASCII reads the same either way.
bool readsAsUtf8(std::string_view bytes, bool cutEnd = false);

// Case mapping of single code units (simple mapping: a unit that has no single-unit form stays).
char16_t toLowerUnit(char16_t unit);
char16_t toUpperUnit(char16_t unit);
Text toLower(TextView text);
Text toUpper(TextView text);

// Decimal text of an integer, with a leading "-" when negative.
Text decimal(std::int64_t value);
// The same digits added to the end of text, so that a line built in a reused buffer costs no
// allocation per number.
void appendDecimal(Text& text, std::int64_t value);
// The same digits written backwards so that they end at `end` (room for 20 units); returns
// where they start.
char16_t* decimalEndingAt(char16_t* end, std::int64_t value);

// The text cut to width, or filled up to width with blanks after it (padRight) or before it
// (padLeft): the columns of listings and LSET/RSET.
Text padRight(TextView text, std::size_t width);
Text padLeft(TextView text, std::size_t width);

inline bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
inline bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace qz
