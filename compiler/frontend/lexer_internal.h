// Pieces the lexer's files share: the character reader, diagnostics, macros and words.
#pragma once

#include <cstddef>
#include <cstdint>

#include <algorithm>

#include "compiler/compile_context.h"
#include "compiler/frontend/lexer.h"
#include "compiler/frontend/source_stream.h"
#include "language/text.h"

namespace qz {

struct CompileContext;
struct VariableEntry;

// A declaration names at most this many parameters: the parser gathers a call's arguments in
// a buffer of this size.
inline constexpr int kMaxParameters = 65;
// Code units of macro expansion allowed before the lexer reads a new source character. Only a
// macro that uses itself (directly or through others) gets near it: it would otherwise
// expand forever or grow without bound.
inline constexpr std::size_t kMaxMacroWork = std::size_t{1} << 20;
// Code units of macro expansion allowed in one compile. A large body used many times would
// otherwise make the lexer's work and tokens grow with the square of the source's size.
inline constexpr std::size_t kMaxMacroTotal = std::size_t{8} << 20;

// getChar's general route: pending macro text, decoding, the stream's last byte, line feeds.
const LexChar& getCharSlow(CompileContext& context);

// The byte before `position` becomes the character just read, one byte long, and the stream
// stands at position: what getChar leaves after reading an ASCII byte.
inline void tookByte(LexerState& lexer, SourceState& source, std::int64_t position) {
    source.stream->position = position;
    source.lastCharBytes = 1;
    lexer.character.units[0] = source.stream->buffer[position - 1];
    lexer.character.count = 1;
    // Reading beyond everything read before is progress for the macro guard.
    if (position > lexer.furthestPosition) {
        lexer.furthestPosition = position;
        lexer.macroWork = 0;
    }
}

// Reads the next character (pending macro text first) into the lexer's current character and
// returns it. Line feeds are never delivered: they advance the line counter. Inline for the
// case that makes up nearly every source: no macro text, and an ASCII byte other than a line
// feed that is not the stream's last, so that the read needs no decoding and cannot end it.
inline const LexChar& getChar(CompileContext& context) {
    LexerState& lexer = context.lexer;
    SourceState& source = context.source;
    SourceStream* stream = source.stream;
    if (lexer.macroText.empty() && stream != nullptr && source.encoding != TextEncoding::Utf16 &&
        stream->position + 1 < stream->length) {
        const std::uint8_t byte = stream->buffer[stream->position];
        if (byte != 0 && byte < 0x80 && byte != u'\n') {
            tookByte(lexer, source, stream->position + 1);
            ++lexer.column;
            return lexer.character;
        }
    }
    return getCharSlow(context);
}

// Steps back over the character just read (in the macro text when one is pending).
inline void ungetChar(CompileContext& context) {
    LexerState& lexer = context.lexer;
    if (!lexer.macroText.empty()) {
        if (lexer.macroPosition > 1) --lexer.macroPosition;
        return;
    }
    if (lexer.column > 0) --lexer.column;
    unreadChar(context.source);
}

// The reading position measured against memsize. A stream that has run out of bytes (a stale
// memsize after a failed load, or no stream) counts as past memsize, so that every loop that
// waits for the end of the text ends.
inline std::int64_t readingPosition(const CompileContext& context) {
    const std::int64_t memsize = context.source.memsize;
    const SourceStream* stream = context.source.stream;
    if (stream == nullptr) return std::max<std::int64_t>(0, memsize + 1);
    if (stream->atEnd != 0) return std::max(stream->position, memsize + 1);
    return stream->position;
}

inline bool is(const LexChar& character, char16_t unit) {
    return character.count == 1 && character.units[0] == unit;
}
inline bool isDigit(const LexChar& character) {
    return character.count == 1 && isAsciiDigit(character.units[0]);
}
inline bool isLetter(const LexChar& character) {
    return character.count == 1 && isAsciiLetter(character.units[0]);
}

// The texts one after the other, for messages and names.
inline Text joined(TextView first, TextView second, TextView third = {}) {
    Text text(first);
    text += second;
    text += third;
    return text;
}

// Appends a token with the current line, column and scope; type = kind for the value types.
// Inline: the lexer appends one per word and operator.
[[gnu::always_inline]] inline TokenRef appendToken(CompileContext& context, NodeKind kind,
                                                   TextView text = {}) {
    const FunctionEntry* function = context.functions.current();
    const KeptText kept = context.tokens.keep(text);
    Token& token = context.tokens.appendRecord();
    token.text = kept;
    token.kind = kind;
    token.type = isValueType(code(kind)) ? code(kind) : 0;
    token.line = context.lexer.line;
    token.column = context.lexer.column;
    if (token.line == context.lexer.tokenLine)
        context.tokens.setStart(token, context.lexer.tokenColumn);
    token.scope = function == nullptr ? 0 : static_cast<std::uint16_t>(function->number);
    return context.tokens.last();
}

// The three message forms: the lexer form (current line, column and memsize), the token form
// (line and column of the last token) and the bare text. The first two append " on line "
// and the position to text. Each records the diagnostic and returns its code.
int lexerError(CompileContext& context, int code, TextView text);
int tokenError(CompileContext& context, int code, TextView text);
int bareError(CompileContext& context, int code, TextView text);

// The lexer met "#": a macro definition or a use. 0 or a diagnostic code.
int handleMacro(CompileContext& context);

// Decides what a collected word is, appends its tokens and records its declarations.
int classifyWord(CompileContext& context, TextView word, TextView lower, bool isNumber, int dots,
                 int backslashes);
// Enters a variable under the current scope's key. 0, or 27 when the slots run out.
int declareVariable(CompileContext& context, TextView name, TokenRef token);
// Enters a literal constant under its own text. 0, or 27 when the slots run out.
int registerConstant(CompileContext& context, TextView text, TokenRef token, bool checkFirst);
// Reads "(count)" straight from the characters: the count, or -1 when there is none.
std::int32_t readCount(CompileContext& context);
// The variable a name means in the current scope; a hit becomes the table's current entry.
VariableEntry* lookUpVariable(CompileContext& context, TextView name);

}  // namespace qz
