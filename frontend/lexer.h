// The lexical analyser: characters to tokens, with macros and word classification.
#pragma once

#include <cstdint>

#include "frontend/token.h"
#include "language/node_kind.h"
#include "language/text.h"

namespace qz {

struct CompileContext;

// Lexer state. The counters, pendingSign, inDeclaration and the pending macro text are reset
// by the front-end reset; the rest at the start of every lex.
struct LexerState {
    std::uint32_t line = 0;
    std::uint32_t column = 1;
    Text pendingSign;
    int inDeclaration = 0;
    Text macroText;             // pending macro text, read before the stream
    std::size_t macroPosition = 0;  // 1-based position of its next character

    Text character;  // the character most recently read; empty for none
    int braceDepth = 0;
    NodeKind previousKind = NodeKind::CodeStart;
    Text lastVariable;
    std::uint16_t declaredType = 0;
    std::uint16_t declareType = 0;
    std::uint16_t declareFlags = 0;
    int dotSeen = 0;

    void resetCounters() {
        line = 0;
        column = 1;
        pendingSign.clear();
        inDeclaration = 0;
        macroText.clear();
        macroPosition = 0;
    }
};

// Reads the whole loaded source into the token list. 0, or the diagnostic code.
int lex(CompileContext& context);

// Appends a token with the current line, column and scope; type = kind for the value types.
TokenRef appendToken(CompileContext& context, NodeKind kind, TextView text = {});

}  // namespace qz
