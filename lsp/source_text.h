// A document's text by lines, and the places the protocol counts: 0-based lines and UTF-16 code
// units, which are the units of the project's Text.
#pragma once

#include <cstddef>
#include <vector>

#include "language/source_place.h"
#include "language/text.h"

namespace qz::lsp {

struct Position {
    int line = 0;
    int character = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
    Position start;
    Position end;
    friend bool operator==(const Range&, const Range&) = default;
};

// A name as the cursor meets it: letters, digits and the characters names and suffixes hold.
struct Word {
    Text text;
    Range range;
};

bool isNameUnit(char16_t unit);

class SourceText {
  public:
    explicit SourceText(TextView text);

    std::size_t lineCount() const { return lines_.size(); }
    // The line without its line end; empty beyond the last.
    TextView line(std::size_t index) const;
    // The text as the compiler must read it: every line ended by CR LF, since a line comment
    // ends only at a carriage return.
    Text compilerText() const;

    // The range of the token whose first character is at place (line and 1-based column): a
    // name with its suffix, a string literal with its quotes, a one- or two-character operator.
    Range tokenRange(SourcePlace place) const;
    // The range of length units from place.
    Range nameRange(SourcePlace place, std::size_t length) const;
    // The range of a token the message's own column names, for a diagnostic that has no other
    // place: that column is the token's last character (the character after an operator), one
    // more on line 1.
    Range messageTokenRange(SourcePlace place) const;
    // The name at or just before position; empty text when there is none.
    Word wordAt(Position position) const;

  private:
    // The position of a place, within the text.
    Position positionOf(SourcePlace place) const;

    std::vector<Text> lines_;
};

}  // namespace qz::lsp
