// The lexer: characters to tokens, one dispatch per character.
#include "compiler/frontend/lexer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "compiler/compile_context.h"
#include "compiler/frontend/lexer_internal.h"
#include "compiler/frontend/source_stream.h"

namespace qz {

// ---- Character reader -------------------------------------------------------------------

namespace {

// A stream character; reading beyond everything read before counts as progress for the guard
// against self-feeding macros.
void readSourceCharacter(CompileContext& context, LexChar& character) {
    character.count = static_cast<std::uint8_t>(readUnitsInline(context.source, character.units));
    const SourceStream* stream = context.source.stream;
    const std::int64_t position = stream == nullptr ? 0 : stream->position;
    if (position > context.lexer.furthestPosition) {
        context.lexer.furthestPosition = position;
        context.lexer.macroWork = 0;
    }
}

}  // namespace

const LexChar& getCharSlow(CompileContext& context) {
    LexerState& lexer = context.lexer;
    if (!lexer.macroText.empty()) {
        if (lexer.macroPosition >= 1 && lexer.macroPosition <= lexer.macroText.size()) {
            lexer.character.units[0] = lexer.macroText[lexer.macroPosition - 1];
            lexer.character.count = 1;
            ++lexer.macroPosition;
            return lexer.character;
        }
        lexer.macroText.clear();
        lexer.macroPosition = 0;
    }
    readSourceCharacter(context, lexer.character);
    ++lexer.column;
    while (is(lexer.character, u'\n')) {
        lexer.column = 1;
        ++lexer.line;
        readSourceCharacter(context, lexer.character);
    }
    return lexer.character;
}

// ---- Diagnostics and tokens -------------------------------------------------------------

// Errors of the lexer's own forms are about the token being read.
int lexerError(CompileContext& context, int code, TextView text) {
    const LexerState& lexer = context.lexer;
    return reportAtLexer(context.diagnostic, code, text, lexer.line, lexer.column,
                         context.source.memsize, editorPlace(lexer.tokenLine, lexer.tokenColumn));
}

int tokenError(CompileContext& context, int code, TextView text) {
    const TokenRef last = context.tokens.last();
    if (last == kNoToken) return reportAtToken(context.diagnostic, code, text, 0, 0);
    const Token& token = context.tokens[last];
    return reportAtToken(context.diagnostic, code, text, token.line, token.column,
                         editorPlace(token.line, context.tokens.startColumn(token)));
}

int bareError(CompileContext& context, int code, TextView text) {
    const LexerState& lexer = context.lexer;
    return report(context.diagnostic, code, text, lexer.line, lexer.column,
                  editorPlace(lexer.tokenLine, lexer.tokenColumn));
}

namespace {

NodeKind lastKind(const CompileContext& context) {
    const TokenRef last = context.tokens.last();
    return last == kNoToken ? NodeKind::CodeStart : context.tokens[last].kind;
}

// ---- Punctuation and operators ----------------------------------------------------------

// second: the character that makes the pair; single: the kind of the lone first character,
// none when it stands for nothing alone.
int pair(CompileContext& context, char16_t second, NodeKind pairKind,
         std::optional<NodeKind> singleKind) {
    if (is(getChar(context), second)) {
        appendToken(context, pairKind);
        if (pairKind == NodeKind::AddOne || pairKind == NodeKind::SubtractOne)
            ++context.lexer.increments;
        return 0;
    }
    if (!singleKind)
        return lexerError(context, kUnrecognizedCharacter, u"follow unrecognized character");
    // Appended before stepping back, so the token carries the next character's position.
    appendToken(context, *singleKind);
    ungetChar(context);
    return 0;
}

int openBrace(CompileContext& context) {
    appendToken(context, NodeKind::LeftBrace);
    ++context.lexer.braceDepth;
    context.lexer.pendingSign.clear();
    return 0;
}

int closeBrace(CompileContext& context) {
    appendToken(context, NodeKind::RightBrace);
    context.lexer.pendingSign.clear();
    if (--context.lexer.braceDepth < 0)
        return tokenError(context, kMismatchedBraces, u"Mismatched braces");
    // Leaving the outermost brace of a function body returns to the global section.
    if (context.lexer.braceDepth == 0) context.functions.find(kGlobalSection);
    return 0;
}

int parenthesis(CompileContext& context, NodeKind kind) {
    appendToken(context, kind);
    context.lexer.pendingSign.clear();
    return 0;
}

int semicolon(CompileContext& context) {
    appendToken(context, NodeKind::SemiColon);
    context.lexer.inDeclaration = 0;
    context.lexer.lastVariable = {};
    context.lexer.pendingSign.clear();
    return 0;
}

int minus(CompileContext& context) {
    // In a declaration the sign becomes part of the literal (or name) that follows.
    if (context.lexer.inDeclaration == 1) {
        context.lexer.pendingSign.assign(1, u'-');
        return 0;
    }
    return pair(context, u'-', NodeKind::SubtractOne, NodeKind::SUB);
}

int byReference(CompileContext& context) {
    if (int result = pair(context, u'@', NodeKind::BYREF, NodeKind::ADROF)) return result;
    if (lastKind(context) == NodeKind::BYREF && context.lexer.previousKind != NodeKind::Declare)
        return lexerError(context, kByRefOutsideDeclaration,
                          u"ByRef is only allowed for function defintion");
    return 0;
}

int simple(CompileContext& context, NodeKind kind) {
    appendToken(context, kind);
    return 0;
}

// ---- Comments ---------------------------------------------------------------------------

// "//" comment: runs to the next carriage return; a line feed alone does not end it.
int lineComment(CompileContext& context) {
    const std::int64_t memsize = context.source.memsize;
    for (;;) {
        const bool endOfLine = is(getChar(context), u'\r');
        if (endOfLine || readingPosition(context) > memsize) break;
    }
    if (readingPosition(context) > memsize)
        return lexerError(context, kEofInComment, u"EOF in comment");
    return 0;
}

// "/*" comment: the character after "/*" and the one after each "*" are consumed unexamined,
// so "/**/" and "**/" do not close it.
int blockComment(CompileContext& context) {
    const std::int64_t memsize = context.source.memsize;
    getChar(context);
    for (;;) {
        if (is(getChar(context), u'*') && is(getChar(context), u'/')) break;
        if (readingPosition(context) > memsize) break;
    }
    if (readingPosition(context) > memsize)
        return lexerError(context, kEofInComment, u"EOF in comment");
    return 0;
}

int slash(CompileContext& context) {
    const LexChar& next = getChar(context);
    if (is(next, u'/')) return lineComment(context);
    if (is(next, u'*')) return blockComment(context);
    appendToken(context, NodeKind::DIV);
    ungetChar(context);
    return 0;
}

// ---- Literals ---------------------------------------------------------------------------

char32_t codePointOf(const LexChar& character) {
    if (character.empty()) return 0;
    if (character.size() == 2)  // a surrogate pair read whole from UTF-8
        return 0x10000 + ((character[0] - 0xD800) << 10) + (character[1] - 0xDC00);
    return character[0];
}

// The code the escape after a backslash stands for. 0, or the diagnostic code.
int escapeValue(CompileContext& context, std::int64_t& value) {
    const LexChar& escaped = getChar(context);
    if (is(escaped, u'\''))
        return lexerError(context, kEmptyCharacterLiteral, u"Empty escape character literal");
    if (is(escaped, u'n'))
        value = 10;
    else if (is(escaped, u'r'))
        value = 13;
    else if (is(escaped, u'"'))
        value = 34;
    else if (is(escaped, u'\\'))
        value = 92;
    else
        return lexerError(context, kInvalidEscape, u"Invalid escape character");
    return 0;
}

// 'c' or '\e': an Integer token holding the character's code.
int characterLiteral(CompileContext& context) {
    const LexChar& first = getChar(context);
    if (is(first, u'\''))
        return lexerError(context, kEmptyCharacterLiteral, u"Empty character literal");
    std::int64_t value = codePointOf(first);
    if (is(first, u'\\')) {
        if (int result = escapeValue(context, value)) return result;
    }
    if (!is(getChar(context), u'\''))
        return lexerError(context, kMultiCharacterLiteral, u"Multi-Character literal");
    appendToken(context, NodeKind::Integer, decimal(value));
    return 0;
}

// "text": no escapes are interpreted here, the code generator reads them.
int stringLiteral(CompileContext& context) {
    const std::int64_t memsize = context.source.memsize;
    Text collected;
    do {
        const LexChar& character = getChar(context);
        if (is(character, u'"')) {
            const TokenRef token = appendToken(context, NodeKind::String, collected);
            if (int result = registerConstant(context, collected, token, true)) return result;
            break;
        }
        if (is(character, u'\r')) return lexerError(context, kEndOfLineInString, u"EOL in string");
        collected += character.view();
    } while (readingPosition(context) < memsize);
    // Also after a closing quote that was the text's last character.
    if (readingPosition(context) >= memsize)
        return lexerError(context, kUnfinishedText, u"EOF in string");
    return 0;
}

// ---- Words ------------------------------------------------------------------------------

bool isWordCharacter(const LexChar& character) {
    if (character.size() != 1) return false;
    const char16_t unit = character[0];
    return isAsciiLetter(unit) || isAsciiDigit(unit) || unit == u'_' || unit == u'.' ||
           unit == u'$' || unit == u'\\';
}

// A word's characters as they are collected: nearly every word fits the fixed buffer, so
// collecting costs no text; a longer one moves on into a text.
class WordCollector {
  public:
    void add(char16_t unit) {
        if (size_ < kFixed) {
            fixed_[size_++] = unit;
            return;
        }
        if (size_ == kFixed) spilled_.assign(fixed_, kFixed);
        spilled_ += unit;
        ++size_;
    }
    TextView view() const { return size_ <= kFixed ? TextView(fixed_, size_) : spilled_; }

  private:
    static constexpr std::size_t kFixed = 64;
    char16_t fixed_[kFixed];
    std::size_t size_ = 0;
    Text spilled_;
};

int word(CompileContext& context) {
    LexerState& lexer = context.lexer;
    const std::int64_t memsize = context.source.memsize;
    lexer.dotSeen = 0;
    const bool isNumber = isDigit(lexer.character) || is(lexer.character, u'.');
    if (is(lexer.character, u'.')) lexer.dotSeen = 1;
    WordCollector collector;
    int dots = 0;
    int backslashes = 0;
    bool endedByDollar = false;
    bool hasCapital = false;
    while (readingPosition(context) < memsize && isWordCharacter(lexer.character)) {
        const char16_t unit = lexer.character[0];
        hasCapital = hasCapital || (unit >= u'A' && unit <= u'Z');
        if (unit == u'\\' && ++backslashes > 1)
            return lexerError(context, kInvalidWord, u"Invalid use of '\\'");
        if (unit == u'.') {
            ++dots;
            lexer.dotSeen = 1;
        }
        collector.add(unit);
        if (unit == u'$') {
            endedByDollar = true;  // "$" ends a word and belongs to it
            break;
        }
        getChar(context);
    }
    const TextView collected = collector.view();
    if (readingPosition(context) > memsize)
        return lexerError(context, kInvalidWord,
                          joined(u"EOL in number or variable '", collected, u"'"));
    if (collected.empty())
        return lexerError(context, kUnknownSequence,
                          joined(u"Unknown sequence number or variable '", collected, u"'"));
    if (collected.size() == 1 && collected[0] == u'$')
        return tokenError(context, kInvalidStringName,
                          joined(u"Invalid string variable name '", collected, u"'"));
    if (!endedByDollar) ungetChar(context);
    // Word characters are ASCII, so a word without capitals is its own lower case.
    if (!hasCapital)
        return classifyWord(context, collected, collected, isNumber, dots, backslashes);
    const Text lowered = toLower(collected);
    return classifyWord(context, collected, lowered, isNumber, dots, backslashes);
}

int dispatch(CompileContext& context) {
    using enum NodeKind;
    const LexChar& character = context.lexer.character;
    if (character.size() != 1) return word(context);
    switch (character[0]) {
        case u'{': return openBrace(context);
        case u'}': return closeBrace(context);
        case u'(': return parenthesis(context, LeftParent);
        case u')': return parenthesis(context, RightParent);
        case u'*': return simple(context, MUL);
        case u'%': return simple(context, MOD);
        case u';': return semicolon(context);
        case u':': return simple(context, Colon);
        case u',': return simple(context, Comma);
        case u'/': return slash(context);
        case u'\'': return characterLiteral(context);
        case u'+': return pair(context, u'+', AddOne, ADD);
        case u'-': return minus(context);
        case u'<': return pair(context, u'=', LE, LT);
        case u'>': return pair(context, u'=', GE, GT);
        case u'!': return pair(context, u'=', NE, NOT);
        case u'=': return pair(context, u'=', EQ, Assign);
        case u'&': return pair(context, u'&', AND, std::nullopt);
        case u'|': return pair(context, u'|', OR, std::nullopt);
        case u'@': return byReference(context);
        case u'"': return stringLiteral(context);
        case u'#': return handleMacro(context);
        default: return word(context);
    }
}

bool isBlank(const LexChar& character) {
    return character.empty() || is(character, u' ') || is(character, u'\r') || is(character, u'\t');
}

// The lex loop's read: passes at once over the blanks and line feeds ahead and reads the
// character after them, to the state that reading them one by one would leave. Only where
// getChar would read each inline and the loop in lex pass it over (no macro text, within the
// text, not the stream's last byte); getChar reads the rest.
const LexChar& readAfterSpace(CompileContext& context) {
    LexerState& lexer = context.lexer;
    SourceState& source = context.source;
    SourceStream& stream = *source.stream;
    if (!lexer.macroText.empty() || source.encoding == TextEncoding::Utf16) return getChar(context);
    const std::int64_t end = std::min(source.memsize, stream.length - 1);
    const std::uint8_t* bytes = stream.buffer;
    std::int64_t position = stream.position;
    const std::int64_t start = position;
    std::uint32_t column = lexer.column;
    std::uint32_t line = lexer.line;
    for (; position < end; ++position) {
        const std::uint8_t byte = bytes[position];
        if (byte == u' ' || byte == u'\t' || byte == u'\r') {
            ++column;
        } else if (byte == u'\n') {
            // getChar gives the character after a line feed column 1 without counting it.
            column = 0;
            ++line;
        } else {
            break;
        }
    }
    // The loop stopped on neither a blank nor a line feed: ASCII other than zero reads inline.
    const bool readInline = position < end && bytes[position] != 0 && bytes[position] < 0x80;
    if (!readInline && position == start) return getChar(context);
    if (readInline) {
        ++position;
        ++column;
    }
    tookByte(lexer, source, position);
    lexer.column = column;
    lexer.line = line;
    return readInline ? lexer.character : getChar(context);
}

void startLex(LexerState& lexer) {
    lexer.character = LexChar{};
    lexer.braceDepth = 0;
    lexer.previousKind = NodeKind::CodeStart;
    lexer.lastVariable = {};
    lexer.declaredType = 0;
    lexer.declareType = 0;
    lexer.declareFlags = 0;
    lexer.dotSeen = 0;
    lexer.increments = 0;
    lexer.macroWork = 0;
    lexer.macroTotal = 0;
}

}  // namespace

int lex(CompileContext& context) {
    startLex(context.lexer);
    while (context.source.stream != nullptr && context.source.stream->atEnd == 0) {
        const LexChar& character = readAfterSpace(context);
        context.lexer.tokenLine = context.lexer.line;
        context.lexer.tokenColumn = context.lexer.column;
        if (readingPosition(context) > context.source.memsize || is(character, kEndMarker)) {
            appendToken(context, NodeKind::EndOfFile);
            return 0;
        }
        if (isBlank(character)) continue;
        if (int result = dispatch(context)) return result;
        context.lexer.previousKind = lastKind(context);
    }
    return 0;
}

}  // namespace qz
