// Syntax colouring of QZLang in the source editor. The scanner follows the lexer's rules for
// comments, literals and words, so the colours show how the compiler will read the text.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>
#include <vector>

#include "language/text.h"

namespace qz {

enum class HighlightKind { Keyword, Builtin, Method, Number, String, Comment, Macro };
inline constexpr std::size_t kHighlightKinds = 7;

struct HighlightSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    HighlightKind kind = HighlightKind::Keyword;

    bool operator==(const HighlightSpan&) const = default;
};

// What a line leaves open for the next one.
enum class LineState { Code = 0, BlockComment = 1 };

struct LineHighlight {
    std::vector<HighlightSpan> spans;
    LineState endState = LineState::Code;
};

// Scans one editor line that starts in the given state. The compiler sees a carriage return at
// the end of every line, and the scan treats the line end the same way.
LineHighlight highlightLine(TextView line, LineState startState);

class QZHighlighter : public QSyntaxHighlighter {
  public:
    explicit QZHighlighter(QTextDocument* document);

  protected:
    void highlightBlock(const QString& text) override;

  private:
    std::array<QTextCharFormat, kHighlightKinds> formats_;
};

}  // namespace qz
