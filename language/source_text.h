// The one decoder of source bytes: the loader, the window and the terminal debugger read a
// file's characters through it, so that all three see the text the lexer sees.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "language/text.h"

namespace qz {

// How characters are stored: two bytes little-endian, UTF-8, or one byte of the 8-bit code
// page (windows-1252). A value outside the three is read as Utf16.
enum class TextEncoding { Utf16, Utf8, Ansi };

struct SourceEncoding {
    TextEncoding encoding = TextEncoding::Ansi;
    std::size_t markBytes = 0;  // the byte-order mark's, stepped over before the text
};

// By the byte-order mark: UTF-8's gives Utf8, every other (UTF-16 in either order, UTF-32)
// Utf16. Without one, Utf8 when the bytes read as UTF-8 (readsAsUtf8; cutEnd for the start of
// a longer file), else Ansi.
SourceEncoding detectEncoding(std::string_view bytes, bool cutEnd = false);

// windows-1252 to UTF-16, one entry per byte; every byte has a code unit.
const std::array<char16_t, 256>& codePageTable();

struct DecodedCharacter {
    char32_t codePoint = 0;
    std::int64_t bytes = 1;
};

// The character at `at` in the encoding; never reads at or past end. Malformed UTF-8 is U+FFFD
// of one byte, and a lone last byte of UTF-16 a character of its own, so reading always moves
// on. Inline: the lexer reads every character that is not plain ASCII through it.
inline DecodedCharacter decodeCharacter(const std::uint8_t* bytes, std::int64_t at,
                                        std::int64_t end, TextEncoding encoding) {
    constexpr char32_t kReplacement = 0xFFFD;
    const std::uint8_t lead = bytes[at];
    if (encoding == TextEncoding::Ansi)
        return {lead < 0x80 ? char32_t{lead} : codePageTable()[lead], 1};
    if (encoding != TextEncoding::Utf8) {
        if (end - at < 2) return {lead, 1};
        return {static_cast<char32_t>(lead | (bytes[at + 1] << 8)), 2};
    }
    if (lead < 0x80) return {lead, 1};
    // The followers a lead byte announces and the smallest code point that needs them.
    int followers = -1;
    char32_t codePoint = 0, smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) followers = 1, codePoint = lead & 0x1Fu, smallest = 0x80;
    if (lead >= 0xE0 && lead <= 0xEF) followers = 2, codePoint = lead & 0x0Fu, smallest = 0x800;
    if (lead >= 0xF0 && lead <= 0xF4) followers = 3, codePoint = lead & 0x07u, smallest = 0x10000;
    if (followers < 0 || end - at <= followers) return {kReplacement, 1};
    for (int index = 1; index <= followers; ++index) {
        const std::uint8_t follower = bytes[at + index];
        if ((follower & 0xC0) != 0x80) return {kReplacement, 1};
        codePoint = (codePoint << 6) | (follower & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < smallest || codePoint > 0x10FFFF || surrogate) return {kReplacement, 1};
    return {codePoint, 1 + followers};
}

// A source's whole text as the lexer reads it: the mark stepped over, each character decoded
// in turn, zero characters kept. With cutEnd (the start of a longer file) a UTF-8 character
// cut off by the end is left out rather than read as malformed.
Text decodeSource(std::string_view bytes, bool cutEnd = false);

}  // namespace qz
