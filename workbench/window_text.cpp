// The window's text conversions: line ends, blanks, file encodings and Save's bytes.
#include "workbench/window_text.h"

#include <algorithm>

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
    // Load reads at most kMaxLoadedBytes, so the bytes may be the start of a longer file.
    bytes = bytes.substr(0, std::min(bytes.size(), kMaxLoadedBytes));
    switch (detectEncoding(bytes, true).encoding) {
        case TextEncoding::Ansi: loaded.encoding = FileEncoding::Ansi; break;
        case TextEncoding::Utf8: loaded.encoding = FileEncoding::Utf8; break;
        case TextEncoding::Utf16: loaded.encoding = FileEncoding::Utf16LittleEndian; break;
    }
    loaded.text = decodeSource(bytes, true);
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
