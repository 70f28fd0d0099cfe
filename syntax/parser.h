// The parser and the front-end driver: token list to syntax trees, with two listings.
#pragma once

#include <cstdint>

#include "frontend/token.h"
#include "syntax/tree.h"

namespace qz {

struct CompileContext;
struct OutputTarget;

struct ParserState {
    TokenRef current = kNoToken;  // the parser's cursor
    int statementCount = 0;       // statements begun in the current top-level statement
    int conditionMode = 0;        // 1 inside an if/while condition until ";" or "}"
    std::uint16_t nextLoopLabel = 1;
    int depth = 0;                // native recursion depth within the current statement

    void reset() { *this = ParserState{}; }
};

// Lexes, rewrites postfix increments, prints the listings the options ask for and parses
// every top-level statement. Returns the recorded diagnostic code, 0 on success.
int runFrontEnd(CompileContext& context, OutputTarget* outputList);

}  // namespace qz
