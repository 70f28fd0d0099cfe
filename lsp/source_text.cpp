// Lines and token ranges of a document.
#include "lsp/source_text.h"

#include <algorithm>

namespace qz::lsp {
namespace {

bool isOperatorUnit(char16_t unit) {
    return TextView(u"+-*/%<>=!&|^@").find(unit) != TextView::npos;
}

// Caps at the largest 32-bit int, so a huge size cannot turn negative in a Position.
int clampedInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, 0x7FFFFFFF));
}

}  // namespace

// Dots and # count, so "a.b" is one name. Units from 0x80 up include both halves of a surrogate
// pair, which therefore stay together.
bool isNameUnit(char16_t unit) {
    return isAsciiLetter(unit) || isAsciiDigit(unit) || unit == u'_' || unit == u'$' ||
           unit == u'.' || unit == u'#' || unit >= 0x80;
}

// Yields at least one line, even for empty text: "a\r\nb\n" becomes "a", "b" and "".
SourceText::SourceText(TextView text) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(u'\n', start);
        TextView line = text.substr(start, end == TextView::npos ? TextView::npos : end - start);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        if (end == TextView::npos) break;
        start = end + 1;
    }
}

TextView SourceText::line(std::size_t index) const {
    return index < lines_.size() ? TextView(lines_[index]) : TextView();
}

// Joins the lines with "\r\n" whatever the document used, so "a\nb" becomes "a\r\nb".
Text SourceText::compilerText() const {
    Text text;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        text += lines_[index];
        // The last line has no line end unless the document's text ended with one.
        if (index + 1 < lines_.size()) text += u"\r\n";
    }
    return text;
}

Range SourceText::messageTokenRange(SourcePlace place) const {
    if (lines_.empty()) return {};
    const std::size_t lineIndex =
        std::min<std::size_t>(place.line == 0 ? 0 : place.line - 1, lines_.size() - 1);
    const TextView text = line(lineIndex);
    const int lineNumber = static_cast<int>(lineIndex);
    std::size_t column = place.column;
    if (place.line == 1 && column > 0) --column;
    // end is one past the token's last character.
    std::size_t end = std::min(column, text.size());
    // Nothing lies before the column, so the line's first unit is marked, or an empty range on an
    // empty line. Past this point end is at least 1 and end - 1 cannot wrap.
    if (end == 0) return {{lineNumber, 0}, {lineNumber, std::min(1, clampedInt(text.size()))}};
    // Steps back over one blank after an operator: column 4 of "a = b" marks the "=" at 2 to 3.
    if (end >= 2 && (text[end - 1] == u' ' || text[end - 1] == u'\t') &&
        isOperatorUnit(text[end - 2]))
        --end;
    std::size_t start = end - 1;
    const char16_t last = text[start];
    if (isNameUnit(last)) {
        while (start > 0 && isNameUnit(text[start - 1]))
            --start;
    } else if (last == u'"' && start > 0) {
        // A closing quote takes the range back to the quote before it; without one, only the quote
        // is marked.
        const std::size_t open = text.rfind(u'"', start - 1);
        if (open != TextView::npos) start = open;
    } else if (start > 0 && isOperatorUnit(last) && isOperatorUnit(text[start - 1])) {
        --start;
    }
    return {{lineNumber, clampedInt(start)}, {lineNumber, clampedInt(end)}};
}

Position SourceText::positionOf(SourcePlace place) const {
    if (lines_.empty()) return {};
    const std::size_t lineIndex =
        std::min<std::size_t>(place.line == 0 ? 0 : place.line - 1, lines_.size() - 1);
    const std::size_t column = place.column == 0 ? 0 : place.column - 1;
    return {static_cast<int>(lineIndex), clampedInt(std::min(column, line(lineIndex).size()))};
}

// The forward counterpart of messageTokenRange: place is the token's first character. At the
// line's end the range is empty.
Range SourceText::tokenRange(SourcePlace place) const {
    const Position start = positionOf(place);
    const TextView text = line(static_cast<std::size_t>(start.line));
    const auto first = static_cast<std::size_t>(start.character);
    std::size_t end = first;
    if (end < text.size()) {
        const char16_t unit = text[end++];
        if (isNameUnit(unit)) {
            while (end < text.size() && isNameUnit(text[end]))
                ++end;
        } else if (unit == u'"') {
            // An unclosed string runs to the end of the line.
            const std::size_t close = text.find(u'"', end);
            end = close == TextView::npos ? text.size() : close + 1;
        } else if (isOperatorUnit(unit) && end < text.size() && isOperatorUnit(text[end])) {
            ++end;
        }
    }
    return {start, {start.line, clampedInt(end)}};
}

// The end is not checked against the line, so length must be that of a name lying there.
Range SourceText::nameRange(SourcePlace place, std::size_t length) const {
    const Position start = positionOf(place);
    return {start, {start.line, start.character + clampedInt(length)}};
}

// Grows both ways from the position, so a cursor just behind a name still finds it: character 3 of
// "foo(" gives "foo". Away from names the word is empty, and a line outside the document gives a
// default Word.
Word SourceText::wordAt(Position position) const {
    if (position.line < 0 || static_cast<std::size_t>(position.line) >= lines_.size()) return {};
    const TextView text = line(static_cast<std::size_t>(position.line));
    std::size_t at = std::min<std::size_t>(std::max(position.character, 0), text.size());
    std::size_t start = at;
    while (start > 0 && isNameUnit(text[start - 1]))
        --start;
    std::size_t end = at;
    while (end < text.size() && isNameUnit(text[end]))
        ++end;
    Word word;
    word.text = Text(text.substr(start, end - start));
    word.range = {{position.line, clampedInt(start)}, {position.line, clampedInt(end)}};
    return word;
}

}  // namespace qz::lsp
