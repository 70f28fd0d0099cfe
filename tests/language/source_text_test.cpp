// The one decoder of source bytes, as the loader, the window and qz debug read a file.
#include <gtest/gtest.h>

#include <string>

#include "language/source_text.h"

namespace qz {
namespace {

// Checks detectEncoding and decodeSource against one table of raw bytes. A mark decides the
// encoding first; without one, bytes that are well-formed UTF-8 beyond ASCII count as UTF-8, and
// the rest, plain ASCII included, as Ansi. Both functions get the bytes with the mark still on,
// and the expected text never contains it. The second test passes the extra true argument, which
// forgives a character cut off at the end of the bytes.
TEST(SourceText, DecodesByTheMarkThenByTheBytes) {
    const struct {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        std::size_t markBytes;
        Text text;
    } cases[] = {
        {"UTF-16 with its mark", std::string("\xFF\xFEx\0\xE9\0", 6), TextEncoding::Utf16, 2,
         u"x\u00E9"},
        {"UTF-32 LE mark read as UTF-16", std::string("\xFF\xFE\0\0x\0", 6), TextEncoding::Utf16, 4,
         u"x"},
        {"UTF-16 BE mark read as LE", std::string("\xFE\xFF\0a", 4), TextEncoding::Utf16, 2,
         u"\u6100"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF\xC3\xA9", TextEncoding::Utf8, 3, u"\u00E9"},
        {"UTF-8 without a mark",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xF0\x9F\x98\x80",
         TextEncoding::Utf8, 0, u"Gr\u00FC\u00DFe \U0001F600"},
        {"windows-1252", "caf\xE9 \x80", TextEncoding::Ansi, 0, u"caf\u00E9 \u20AC"},
        {"an overlong form is windows-1252", "\xC0\xAF", TextEncoding::Ansi, 0, u"\u00C0\u00AF"},
        {"malformed after a UTF-8 mark: one replacement a byte",
         "\xEF\xBB\xBF"
         "a\xE2\x82",
         TextEncoding::Utf8, 3, u"a\uFFFD\uFFFD"},
        {"a lone last byte of UTF-16",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         TextEncoding::Utf16, 2, u"ab"},
        {"zero characters kept", std::string("a\0b", 3), TextEncoding::Ansi, 0, Text(u"a\0b", 3)},
        {"ASCII", "x = 1;\r\n", TextEncoding::Ansi, 0, u"x = 1;\r\n"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const SourceEncoding found = detectEncoding(item.bytes);
        EXPECT_EQ(found.encoding, item.encoding);
        EXPECT_EQ(found.markBytes, item.markBytes);
        EXPECT_EQ(decodeSource(item.bytes), item.text);
    }
}

// The start of a longer file: a character cut off by the end is neither malformed nor kept.
TEST(SourceText, TheStartOfALongerFileLeavesOutACutCharacter) {
    EXPECT_EQ(detectEncoding("\xC3\xA9\xE2\x82", true).encoding, TextEncoding::Utf8);
    // The same bytes without the flag: E2 82 is two bytes of a three-byte character, so the whole
    // text fails as UTF-8 and falls back to Ansi.
    EXPECT_EQ(detectEncoding("\xC3\xA9\xE2\x82").encoding, TextEncoding::Ansi);
    EXPECT_EQ(decodeSource("\xC3\xA9\xE2\x82", true), u"\u00E9");
    EXPECT_EQ(decodeSource("\xC3\xA9\xF0\x9F\x98", true), u"\u00E9");
    // The flag takes nothing from a text that ends on a whole character.
    EXPECT_EQ(decodeSource("\xC3\xA9z", true), u"\u00E9z");
}

}  // namespace
}  // namespace qz
