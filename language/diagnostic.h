// The compile's one error record and its two message forms.
#pragma once

#include <cstdint>

#include "language/text.h"

namespace qz {

struct Diagnostic {
    int code = 0;  // 0: no error
    Text message;
};

// Replaces the recorded diagnostic and returns its code, so callers can write
// `return report(ctx.diagnostic, 16, ...);`.
int report(Diagnostic& diagnostic, int code, Text message);

// Lexer form: text + " on line " + line + ", col = " + column + " , memsize = " + memsize.
Text lexerMessage(TextView text, std::int64_t line, std::int64_t column, std::int64_t memsize);
// Token form: text + " on line " + line + ", col = " + column.
Text tokenMessage(TextView text, std::int64_t line, std::int64_t column);

// Codes of the diagnostics this project adds to the language's own.
enum DiagnosticCode : int {
    kUndefinedFunction = 23,  // a call of a declared but never defined function
    kOutsideLoop = 25,        // break/continue with no enclosing loop
    kNestedTooDeeply = 26,    // expression nesting beyond kMaxExpressionDepth
    kProgramTooLarge = 27,    // a value that does not fit its 16-bit field
};

// More nested parentheses, prefix operators or call arguments than this in one statement
// are refused, so that no source text can exhaust the native stack.
inline constexpr int kMaxExpressionDepth = 500;

}  // namespace qz
