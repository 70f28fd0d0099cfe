// The window's text conversions: line ends, blanks, file encodings and Save's bytes.
#include "workbench/window_text.h"

#include <algorithm>
#include <array>

namespace qz {
namespace {

// Turns file bytes into text, and editor text into what Compile and Save take. Loading caps the
// bytes, picks an encoding from a mark or from the bytes themselves, decodes, drops zero
// characters and only then caps the characters; line ends stay as they were until toEditorLines.
// On the way out, line breaks become CR LF first, then blanks are trimmed, and sourceToCompile
// adds a last line end if needed.
constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kLineSeparator = u'\u2028';
constexpr char16_t kParagraphSeparator = u'\u2029';

struct ByteOrderMark {
    std::string_view bytes;
    FileEncoding encoding;
};

// Tested in this order; UTF-16 BE and UTF-32 BE are read as UTF-16 LE.
constexpr std::array<ByteOrderMark, 4> kMarks{{
    {std::string_view("\xFF\xFE", 2), FileEncoding::Utf16LittleEndian},
    {std::string_view("\xEF\xBB\xBF", 3), FileEncoding::Utf8},
    {std::string_view("\xFE\xFF", 2), FileEncoding::Utf16LittleEndian},
    {std::string_view("\x00\x00\xFE\xFF", 4), FileEncoding::Utf16LittleEndian},
}};

Text decodeUtf16LittleEndian(std::string_view bytes) {
    Text text;
    text.reserve(bytes.size() / 2);
    // The bound i + 1 leaves out an odd last byte, which has no partner.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Without the unsigned casts, bytes from 0x80 up could sign-extend into the other half; 3D
        // D8 gives 0xD83D.
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    return text;
}

Text decode(std::string_view bytes, FileEncoding encoding) {
    switch (encoding) {
        case FileEncoding::Ansi: return fromCodePage(bytes);
        case FileEncoding::Utf8: return fromUtf8(bytes);
        case FileEncoding::Utf16LittleEndian: return decodeUtf16LittleEndian(bytes);
    }
    return {};
}

// Cuts text to the limit without leaving half of a surrogate pair at the end.
void keepAtMost(Text& text, std::size_t limit) {
    if (text.size() <= limit) return;
    text.resize(limit);
    // A high surrogate in last place has lost its partner to the cut, so the result may be one
    // unit below the limit.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
}

bool isLineBreak(char16_t unit) {
    return unit == kLineFeed || unit == kCarriageReturn || unit == kLineSeparator ||
           unit == kParagraphSeparator;
}

// Replaces every line break (CR LF counts as one) by lineEnd.
Text withLineEnds(TextView text, TextView lineEnd) {
    Text result;
    result.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (!isLineBreak(unit)) {
            result.push_back(unit);
            continue;
        }
        // Steps over the LF of a CR LF pair, so "a\r\nb" gives one line end, while "\n\r" gives
        // two.
        if (unit == kCarriageReturn && i + 1 < text.size() && text[i + 1] == kLineFeed) ++i;
        result.append(lineEnd);
    }
    return result;
}

}  // namespace

LoadedText decodeLoadedFile(std::string_view bytes) {
    LoadedText loaded;
    bytes = bytes.substr(0, std::min(bytes.size(), kMaxLoadedBytes));
    const auto marked = std::find_if(kMarks.begin(), kMarks.end(), [&](const ByteOrderMark& mark) {
        return bytes.starts_with(mark.bytes);
    });
    if (marked != kMarks.end()) {
        loaded.encoding = marked->encoding;
        bytes.remove_prefix(marked->bytes.size());
    } else if (readsAsUtf8(bytes, true)) {
        loaded.encoding = FileEncoding::Utf8;
    }
    loaded.text = decode(bytes, loaded.encoding);
    // Done before the cap, so that zeros use up none of the character limit.
    std::erase(loaded.text, u'\0');
    keepAtMost(loaded.text, kMaxLoadedCharacters);
    return loaded;
}

Text toEditorLines(TextView text) {
    return withLineEnds(text, u"\n");
}

Text toCrLfLines(TextView editorText) {
    return withLineEnds(editorText, u"\r\n");
}

Text trimBlanks(TextView text) {
    const std::size_t first = text.find_first_not_of(u' ');
    // A text of blanks alone, or an empty one, has no first position to cut from.
    if (first == TextView::npos) return {};
    const std::size_t last = text.find_last_not_of(u' ');
    return Text(text.substr(first, last - first + 1));
}

Text sourceFromEditor(TextView editorText) {
    // Only the outer blanks go: "  a \n " becomes "a \r\n", keeping the blank before the line end.
    return trimBlanks(toCrLfLines(editorText));
}

Text sourceToCompile(TextView editorText) {
    Text source = sourceFromEditor(editorText);
    // An empty source stays empty, and an existing final CR LF isn't doubled.
    if (!source.empty() && !source.ends_with(u"\r\n")) source += u"\r\n";
    return source;
}

std::string encodeForSave(TextView text) {
    return toUtf8(text);
}

}  // namespace qz
