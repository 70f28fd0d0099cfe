// Everything one compile owns, from one front-end reset to the next: the one object the
// compiler's stages share. It sits above them: the stages' headers only forward-declare it.
#pragma once

#include <vector>

#include "compiler/codegen/generator.h"
#include "compiler/compiler.h"
#include "compiler/frontend/lexer.h"
#include "compiler/frontend/source_stream.h"
#include "compiler/frontend/token.h"
#include "compiler/symbols.h"
#include "compiler/syntax/parser.h"
#include "compiler/syntax/tree.h"
#include "language/diagnostic.h"
#include "language/vocabulary.h"

namespace qz {

// Slots are 16-bit: a program with more globals and constants than this is refused.
inline constexpr int kMaxSlots = 65535;

struct CompileContext {
    Diagnostic diagnostic;
    // The build's warnings in source order; they never stop it.
    std::vector<Diagnostic> warnings;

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

    // Tests read the token list and the syntax trees after a build; the terminal driver does
    // not, and clears this so that the token records go once parsed and the trees once code is
    // generated. A setting: resets leave it alone.
    bool keepSyntax = true;

    // The entry of the function whose body is being read or parsed.
    FunctionEntry& currentFunction() { return *functions.current(); }
    std::uint16_t currentScope() { return static_cast<std::uint16_t>(currentFunction().number); }
};

// Empties every per-compile table and list and fills the fixed vocabulary, the global section,
// the three predefined constants and the "Code Start" token. Returns 0.
int frontEndReset(CompileContext& context);

}  // namespace qz
