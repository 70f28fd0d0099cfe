// Syntax colouring of the editor by QZLang's own word classes.
#include "workbench/highlighter.h"

#include <QColor>
#include <QFont>

#include "language/vocabulary.h"
#include "workbench/window_output.h"

namespace qz {
namespace {

// Scans a line as the lexer reads it: the characters, then the carriage return of the line end.
class LineScanner {
  public:
    explicit LineScanner(TextView line) : line_(line) {}

    // Characters of the line plus the line end.
    std::size_t size() const { return line_.size() + 1; }
    std::size_t lineLength() const { return line_.size(); }
    // A line separator inside an editor line also reaches the compiler as a line end.
    char16_t at(std::size_t index) const {
        // Every index past the end reads as a carriage return, so callers may look ahead without a
        // bounds check: in the line `/`, at(1) is simply no second slash.
        if (index >= line_.size()) return u'\r';
        return line_[index] == u'\u2028' ? u'\r' : line_[index];
    }

    // Callers may pass an end beyond the line, even npos; it is cut to the line's length, and a
    // span left empty is dropped. An unclosed `"ab` arrives as 0 to 4 and is stored as start 0,
    // length 3.
    void add(std::size_t start, std::size_t end, HighlightKind kind) {
        end = std::min(end, line_.size());
        if (end > start) result_.spans.push_back({start, end - start, kind});
    }
    // Moves the collected spans out, so it has to be the last call on a scanner.
    LineHighlight finish(LineState state) {
        result_.endState = state;
        return std::move(result_);
    }

  private:
    TextView line_;
    LineHighlight result_;
};

bool isWordCharacter(char16_t c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'.' || c == u'$' || c == u'\\';
}

bool isMacroNameCharacter(char16_t c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'.';
}

// The end of a block comment's body from index on (just past its "*" "/"), or npos when it runs
// past the line. As in the lexer, the character after a "*" is never itself taken as a "*".
std::size_t blockCommentEnd(const LineScanner& scanner, std::size_t index) {
    while (index < scanner.size()) {
        if (scanner.at(index++) != u'*') continue;
        if (index < scanner.size() && scanner.at(index++) == u'/') return index;
    }
    return TextView::npos;
}

// The comparison is exact, so the word must already be in lower case.
bool isKeyword(TextView lower) {
    for (const KeywordEntry& keyword : kKeywords)
        if (keyword.text == lower) return true;
    return false;
}

bool isBuiltin(TextView lower) {
    for (const BuiltinEntry& builtin : kBuiltins)
        if (builtin.name == lower) return true;
    return false;
}

// The word must not be empty, since its first character is read. The first match decides: a
// leading digit or dot makes the whole word a number, so `3abc` is one, then come keywords,
// builtins and methods.
void classifyWord(LineScanner& scanner, std::size_t start, TextView word) {
    if (isAsciiDigit(word.front()) || word.front() == u'.') {
        scanner.add(start, start + word.size(), HighlightKind::Number);
        return;
    }
    const Text lower = toLower(word);
    if (isKeyword(lower)) {
        scanner.add(start, start + word.size(), HighlightKind::Keyword);
        return;
    }
    if (isBuiltin(lower)) {
        scanner.add(start, start + word.size(), HighlightKind::Builtin);
        return;
    }
    // A method may stand anywhere inside the word, and only its own characters are coloured: four
    // characters found at offset 3 of a word starting at 10 give the span 13 to 17. The first
    // table entry that occurs wins, not the leftmost match.
    for (const MethodEntry& method : kMethods) {
        const std::size_t at = lower.find(method.text);
        if (at == Text::npos) continue;
        scanner.add(start + at, start + at + method.text.size(), HighlightKind::Method);
        return;
    }
}

// Each scan step starts at index and returns where the next one starts.
std::size_t scanWord(LineScanner& scanner, std::size_t index, TextView line) {
    // The caller stands on a word character, so at least one is taken and the scan moves on. `a$b`
    // gives `a$` first and `b` in the next step.
    std::size_t end = index;
    while (end < scanner.lineLength() && isWordCharacter(scanner.at(end))) {
        // A "$" is the last character of its word.
        if (scanner.at(end++) == u'$') break;
    }
    classifyWord(scanner, index, line.substr(index, end - index));
    return end;
}

// The span includes both quotes: `"ab"` at 0 runs to 4. A backslash does not keep a quote from
// closing the string, and an unclosed string stops at the line end.
std::size_t scanString(LineScanner& scanner, std::size_t index) {
    std::size_t end = index + 1;
    while (end < scanner.lineLength() && scanner.at(end) != u'"' && scanner.at(end) != u'\r')
        ++end;
    scanner.add(index, end + 1, HighlightKind::String);
    return end + 1;
}

// The length is fixed and the closing quote is not looked for: `'a'` takes 3 characters and `'\n'`
// takes 4.
std::size_t scanCharacter(LineScanner& scanner, std::size_t index) {
    const std::size_t length = scanner.at(index + 1) == u'\\' ? 4 : 3;
    scanner.add(index, index + length, HighlightKind::String);
    return index + length;
}

std::size_t scanMacroName(LineScanner& scanner, std::size_t index) {
    std::size_t end = index + 1;
    while (end < scanner.lineLength() && isMacroNameCharacter(scanner.at(end)))
        ++end;
    scanner.add(index, end, HighlightKind::Macro);
    return end;
}

}  // namespace

// Walks the line once; the character at index picks a scan step, which colours its piece and
// returns a later index. Strings and character literals are passed over whole, so a `//` inside a
// string starts no comment.
LineHighlight highlightLine(TextView line, LineState startState) {
    LineScanner scanner(line);
    std::size_t index = 0;
    // A comment carried over from the line above is finished first. If it does not end here, npos
    // colours the whole line and the state passes on, even through an empty line.
    if (startState == LineState::BlockComment) {
        index = blockCommentEnd(scanner, 0);
        scanner.add(0, index, HighlightKind::Comment);
        if (index == TextView::npos) return scanner.finish(LineState::BlockComment);
    }
    while (index < scanner.lineLength()) {
        const char16_t c = scanner.at(index);
        if (c == u'/' && scanner.at(index + 1) == u'/') {
            scanner.add(index, line.size(), HighlightKind::Comment);
            break;
        }
        if (c == u'/' && scanner.at(index + 1) == u'*') {
            // The character right after the opening "/*" is skipped unread.
            const std::size_t end = blockCommentEnd(scanner, index + 3);
            scanner.add(index, end, HighlightKind::Comment);
            if (end == TextView::npos) return scanner.finish(LineState::BlockComment);
            index = end;
        } else if (c == u'"') {
            index = scanString(scanner, index);
        } else if (c == u'\'') {
            index = scanCharacter(scanner, index);
        } else if (c == u'#') {
            index = scanMacroName(scanner, index);
        } else if (isWordCharacter(c)) {
            index = scanWord(scanner, index, line);
        } else {
            ++index;
        }
    }
    // Only a block comment reaches into the next line; an unclosed string ends with its own.
    return scanner.finish(LineState::Code);
}

namespace {

QTextCharFormat colouredFormat(const QColor& colour, bool bold = false, bool italic = false) {
    QTextCharFormat result;
    result.setForeground(colour);
    if (bold) result.setFontWeight(QFont::Bold);
    result.setFontItalic(italic);
    return result;
}

}  // namespace

QZHighlighter::QZHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    // The explicit reference return type matters: without it the lambda would return a copy and
    // the assignments below would not reach formats_.
    auto at = [this](HighlightKind kind) -> QTextCharFormat& {
        return formats_[static_cast<std::size_t>(kind)];
    };
    at(HighlightKind::Keyword) = colouredFormat(QColor(0x00, 0x33, 0x99), true);
    at(HighlightKind::Builtin) = colouredFormat(QColor(0x00, 0x77, 0x88));
    at(HighlightKind::Method) = colouredFormat(QColor(0x88, 0x22, 0x88));
    at(HighlightKind::Number) = colouredFormat(QColor(0xAA, 0x44, 0x00));
    at(HighlightKind::String) = colouredFormat(QColor(0x22, 0x77, 0x22));
    at(HighlightKind::Comment) = colouredFormat(QColor(0x80, 0x80, 0x80), false, true);
    at(HighlightKind::Macro) = colouredFormat(QColor(0x99, 0x00, 0x55), true);
}

void QZHighlighter::highlightBlock(const QString& text) {
    // Qt gives -1 as the previous state of the first block, which counts as code here.
    const LineState start = previousBlockState() == static_cast<int>(LineState::BlockComment)
                                ? LineState::BlockComment
                                : LineState::Code;
    const LineHighlight result = highlightLine(fromQString(text), start);
    for (const HighlightSpan& span : result.spans)
        setFormat(static_cast<int>(span.start), static_cast<int>(span.length),
                  formats_[static_cast<std::size_t>(span.kind)]);
    setCurrentBlockState(static_cast<int>(result.endState));
}

}  // namespace qz
