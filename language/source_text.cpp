// The decoder of source bytes: byte-order marks, UTF-8 without a mark, the code page.
#include "language/source_text.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace qz {

// Turns raw source bytes into UTF-16 text. detectEncoding chooses the encoding and the length of
// the mark; decodeSource steps over the mark, drops a character cut off by the end when asked, and
// decodes the rest one character at a time. In the code page, decodeCharacter looks bytes from
// 0x80 up in the table built here, which is filled on first use and only read afterwards.
const std::array<char16_t, 256>& codePageTable() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> result{};
        std::string bytes(256, '\0');
        for (int byte = 0; byte < 256; ++byte)
            bytes[byte] = static_cast<char>(byte);
        const Text units = fromCodePage(bytes);
        // If the conversion does not give exactly one unit per byte, each byte stands for itself,
        // so the table never has an unfilled entry.
        for (int byte = 0; byte < 256; ++byte)
            result[byte] = units.size() == 256 ? units[byte] : static_cast<char16_t>(byte);
        return result;
    }();
    return table;
}

SourceEncoding detectEncoding(std::string_view bytes, bool cutEnd) {
    const auto startsWith = [&](std::initializer_list<unsigned char> mark) {
        // The size test comes first: std::equal walks the whole mark and would read past the end
        // of shorter input.
        return bytes.size() >= mark.size() &&
               std::equal(mark.begin(), mark.end(), bytes.begin(), [](unsigned char a, char b) {
                   return a == static_cast<unsigned char>(b);
               });
    };
    // The four-byte marks first: the UTF-32 little-endian mark begins like the UTF-16 one.
    if (startsWith({0xFF, 0xFE, 0x00, 0x00}) || startsWith({0x00, 0x00, 0xFE, 0xFF}))
        return {TextEncoding::Utf16, 4};
    if (startsWith({0xEF, 0xBB, 0xBF})) return {TextEncoding::Utf8, 3};
    if (startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF})) return {TextEncoding::Utf16, 2};
    // Pure ASCII does not count as UTF-8 here and comes out as Ansi, which decodes it to the same
    // text.
    return {readsAsUtf8(bytes, cutEnd) ? TextEncoding::Utf8 : TextEncoding::Ansi, 0};
}

namespace {

// Where the last UTF-8 character would end past the bytes: the length without it, or the
// whole length when it is complete.
std::size_t withoutCutCharacter(std::string_view bytes) {
    // A cut character has at most three of its four bytes present, so three steps back suffice.
    // For an end of E2 82, the first step meets a follower, the second finds E2, which needs 3
    // bytes but has 2, and both are dropped.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a follower: look further back
        const std::size_t needs = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needs > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

}  // namespace

Text decodeSource(std::string_view bytes, bool cutEnd) {
    const SourceEncoding source = detectEncoding(bytes, cutEnd);
    bytes.remove_prefix(source.markBytes);
    if (cutEnd && source.encoding == TextEncoding::Utf8)
        bytes = bytes.substr(0, withoutCutCharacter(bytes));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto end = static_cast<std::int64_t>(bytes.size());
    Text text;
    // Enough in every encoding: no character gives more units than it has bytes.
    text.reserve(bytes.size());
    for (std::int64_t at = 0; at < end;) {
        const DecodedCharacter character = decodeCharacter(data, at, end, source.encoding);
        at += character.bytes;
        if (character.codePoint <= 0xFFFF) {
            text += static_cast<char16_t>(character.codePoint);
            continue;
        }
        // Beyond U+FFFF a character becomes a surrogate pair. U+1F600 has offset 0xF600: the upper
        // bits 0x3D give 0xD83D, the lower ten bits 0x200 give 0xDE00.
        const char32_t offset = character.codePoint - 0x10000;
        text += static_cast<char16_t>(0xD800 + (offset >> 10));
        text += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    }
    return text;
}

}  // namespace qz
