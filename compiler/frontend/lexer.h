// The lexical analyser: characters to tokens, with macros and word classification.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/frontend/token.h"
#include "language/node_kind.h"
#include "language/source_place.h"
#include "language/text.h"

namespace qz {

struct CompileContext;

// A character as the lexer reads it: one code unit, a surrogate pair read whole from UTF-8, or
// none (the end of the text, a zero character). Held by value so that reading costs no text.
struct LexChar {
    char16_t units[2] = {0, 0};
    std::uint8_t count = 0;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    char16_t operator[](std::size_t index) const { return units[index]; }
    TextView view() const { return TextView(units, count); }
};

// Lexer state. The counters, pendingSign, inDeclaration and the pending macro text are reset
// by the front-end reset; the rest at the start of every lex.
struct LexerState {
    std::uint32_t line = 0;
    std::uint32_t column = 1;
    Text pendingSign;  // "-" while a minus sign in a declaration waits for its literal
    int inDeclaration = 0;
    Text macroText;                 // pending macro text, read before the stream
    std::size_t macroPosition = 0;  // 1-based position of its next character
    // Guards against macros that feed on themselves: the furthest stream position read so
    // far, and the code units of expansion made since the lexer last read beyond it.
    std::int64_t furthestPosition = 0;
    std::size_t macroWork = 0;
    std::size_t macroTotal = 0;  // code units of expansion in the whole lex

    LexChar character;  // the character most recently read; empty for none
    // Where the token being read starts: the line and column of its first character.
    std::uint32_t tokenLine = 0;
    std::uint32_t tokenColumn = 0;
    int braceDepth = 0;
    NodeKind previousKind = NodeKind::CodeStart;
    // The last variable or pointer named in the current statement: a view of its token's text,
    // which the token list keeps for the whole lex.
    TextView lastVariable;
    std::uint16_t declaredType = 0;  // from the last type word ("int" ... "txt")
    std::uint16_t declareType = 0;   // from the suffix of the last Declare or Array word
    std::uint16_t declareFlags = 0;
    int dotSeen = 0;  // a full stop was accepted as a number character in the current word
    // "++" and "--" tokens made: without any, the postfix pass after the lex has nothing to do.
    std::size_t increments = 0;

    void resetCounters() {
        line = 0;
        column = 1;
        pendingSign.clear();
        inDeclaration = 0;
        macroText.clear();
        macroPosition = 0;
        furthestPosition = 0;
        macroWork = 0;
        macroTotal = 0;
    }
};

// The true place of a position the lexer counts, for editors: the lexer counts line 1's
// columns from 2 and every other line's from 1.
inline SourcePlace editorPlace(std::uint32_t line, std::uint32_t column) {
    const std::uint32_t shift = line == 1 ? 1 : 0;
    return SourcePlace{line, column > shift ? column - shift : 1};
}

// Reads the whole loaded source into the token list and fills the symbol tables on the way.
// 0, or the code of the one diagnostic recorded; the tokens made before an error stay.
int lex(CompileContext& context);

}  // namespace qz
