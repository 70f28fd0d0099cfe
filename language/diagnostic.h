// The compile's one error record: its code, its message in one of three forms, and its place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "language/source_place.h"
#include "language/text.h"

namespace qz {

// Every code a compile or a load records. Some numbers name several errors; each error has its
// own name here, and the number stays the one programs and tests have always seen.
enum DiagnosticCode : int {
    kNoError = 0,
    // Loading a file.
    kInvalidFile = -2,     // missing, empty or a folder
    kCannotOpenFile = -3,  // unreadable, or larger than a source may be
    // The lexer, the macros and word classification.
    kEofInComment = 1,               // a comment runs past the end of the text
    kEmptyCharacterLiteral = 2,      // '' or an escape with nothing escaped
    kInvalidEscape = 3,              // a backslash escape other than n, r, " and backslash
    kMultiCharacterLiteral = 4,      // a character literal not closed after one character
    kUnrecognizedCharacter = 5,      // a single & or |
    kUnfinishedText = 6,             // a string or macro that reaches the end, macro limits
    kEndOfLineInString = 7,          // a carriage return inside a string literal
    kByRefOutsideDeclaration = 7,    // @@ not directly after a declare word
    kInvalidWord = 8,                // a second backslash in a word, or a word past the end
    kUnknownSequence = 9,            // a character that starts nothing
    kInvalidFloat = 10,              // a number with more than one full stop
    kInvalidStringName = 11,         // the word "$"
    kUndefinedBeforeLiteral = 11,    // a number assigned to a variable that does not exist
    kUndefinedBeforeCall = 12,       // a built-in called after a variable that does not exist
    kNotYetDefined = 13,             // a pointer or object used before its declaration
    kInvalidDimParameter = 13,       // dim without a literal count of at least 1
    kMismatchedBraces = 16,          // more "}" than "{"
    kFunctionAlreadyDeclared = 16,   // a second declare of one function
    kInvalidDeclaredParameter = 17,  // a declare whose parameter count is not a number
    // The parser and the postfix pass.
    kExpectingToken = 11,           // a required token is missing
    kExpectingPrimary = 12,         // an expression starts with a token that starts none
    kAddressOfNonIdentifier = 12,   // @ before neither a variable nor a call
    kExpectingParenthesis = 14,     // a parenthesised expression without its ")"
    kExpectingStatement = 14,       // a statement starts with a token that starts none
    kTooManyStatements = 15,        // more than 100 statements begun in one statement
    kExpectingVariable = 16,        // a declaration or dim without its variable
    kExpressionInDeclaration = 16,  // an initial value that is not a single literal
    kReturnOutsideFunction = 18,    // return in the global section
    kFunctionNotDeclared = 24,      // a definition of a function never declared
    kPostfixTwice = 55,             // ++/-- both before and after one variable
    // The code generator and the build.
    kGeneratorError = 21,      // a node kind the generator does not handle
    kVariableNotDefined = 22,  // a name in neither its bare nor its scoped form
    // Added by this project.
    kUndefinedFunction = 23,  // a call of a declared but never defined function
    kOutsideLoop = 25,        // break/continue with no enclosing loop
    kNestedTooDeeply = 26,    // expression nesting beyond kMaxExpressionDepth
    kProgramTooLarge = 27,    // a value that does not fit its 16-bit field
    kParameterIsArray = 28,   // a parameter named like a global array
    kOutOfMemory = 29,        // the allocator refused the build
    // Warnings: the build goes on and the program runs.
    kCapturedByGlobal = 101,    // a global takes the place of a function's parameter or local
    kImplicitElement = 102,     // name(...) of no function and no array: an element read
    kLiteralByReference = 103,  // a literal passed to a @@ parameter
    kWholeArrayArgument = 104,  // an array passed whole to a parameter that takes a copy
    kFloatCondition = 105,      // a float variable as the whole condition
};

// An error stops the build; a warning is kept beside it and the build goes on.
enum class Severity : std::uint8_t { Error, Warning };

struct Diagnostic {
    int code = kNoError;
    Text message;  // exactly as the user reads it, position tail included
    Text text;     // the message without its position tail
    // The place the message names, as it names it; 0 when it names none.
    std::int64_t line = 0;
    std::int64_t column = 0;
    // The true place, for editors: the line and the 1-based column of the first character of
    // the token the message is about, a tab counting one; no place when it names none.
    SourcePlace place;
    Severity severity = Severity::Error;
};

// A warning in the token form, text + " on line " + line + ", col = " + column.
Diagnostic warningAtToken(int code, TextView text, std::int64_t line, std::int64_t column,
                          SourcePlace place = {});
// The warning's line in the Output list: "Warning: " + its message.
Text warningLine(const Diagnostic& warning);

// Each replaces the recorded diagnostic and returns its code, so callers can write
// `return report(context.diagnostic, ...);`.
// Bare form: the text alone; the place, when known, is kept but not written.
int report(Diagnostic& diagnostic, int code, TextView text, std::int64_t line = 0,
           std::int64_t column = 0, SourcePlace place = {});
// Token form: text + " on line " + line + ", col = " + column.
int reportAtToken(Diagnostic& diagnostic, int code, TextView text, std::int64_t line,
                  std::int64_t column, SourcePlace place = {});
// Lexer form: the token form + " , memsize = " + memsize.
int reportAtLexer(Diagnostic& diagnostic, int code, TextView text, std::int64_t line,
                  std::int64_t column, std::int64_t memsize, SourcePlace place = {});

// The two message forms on their own.
Text lexerMessage(TextView text, std::int64_t line, std::int64_t column, std::int64_t memsize);
Text tokenMessage(TextView text, std::int64_t line, std::int64_t column);

// A build keeps at most this many warnings: a source with a trap on every line would otherwise
// fill the Output list and the memory with messages nobody reads.
inline constexpr std::size_t kMaxWarnings = 1000;

// More nested parentheses, prefix operators or call arguments than this in one statement
// are refused, so that no source text can exhaust the native stack.
inline constexpr int kMaxExpressionDepth = 500;

}  // namespace qz
