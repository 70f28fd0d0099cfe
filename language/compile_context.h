// Everything one compile owns, from one front-end reset to the next.
#pragma once

#include "codegen/generator.h"
#include "frontend/lexer.h"
#include "frontend/source_stream.h"
#include "frontend/token.h"
#include "language/diagnostic.h"
#include "language/vocabulary.h"
#include "syntax/parser.h"
#include "syntax/symbols.h"
#include "syntax/tree.h"

namespace qz {

// Slots are 16-bit: a program with more globals and constants than this is refused.
inline constexpr int kMaxSlots = 65535;

struct CompileContext {
    Diagnostic diagnostic;

    SourceState source;  // survives resets: stream numbers keep growing
    LexerState lexer;
    TokenList tokens;
    NodeRegistry nodes;

    VariableTable variables;
    FunctionTable functions;
    NameTable names;
    MacroTable macros;
    FunctionNames functionNames;
    int nextFunctionNumber = 0;

    int nextGlobal = 0;      // globals and constants share one run of slot numbers
    int foundVariable = -1;  // the number found by the last variable lookup, -1 when none

    ParserState parser;
    CodegenState codegen;

    // The entry of the function whose body is being read or parsed.
    FunctionEntry& currentFunction() { return *functions.current(); }
    std::uint16_t currentScope() { return static_cast<std::uint16_t>(currentFunction().number); }
};

// Empties every per-compile table and list and fills the fixed vocabulary, the global section,
// the three predefined constants and the "Code Start" token. Returns 0.
int frontEndReset(CompileContext& context);

}  // namespace qz
