// Word classification: what a collected word is, and what it declares on the way.
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "compiler/compile_context.h"
#include "compiler/frontend/lexer_internal.h"
#include "language/vocabulary.h"

namespace qz {
namespace {

struct Word {
    TextView written;
    TextView lower;
    bool isNumber = false;  // began with a digit or a full stop
    int dots = 0;
    int backslashes = 0;
};

struct TypeAndFlags {
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
};

// The bits a Declare or Array suffix gives; 8193 marks a pointer.
constexpr std::uint16_t kPointerDeclareFlags = 8193;
// readCount saturates here instead of overflowing on a long digit string.
constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

std::uint16_t currentScope(CompileContext& context) {
    const FunctionEntry* function = context.functions.current();
    return function == nullptr ? 0 : static_cast<std::uint16_t>(function->number);
}

int tooManySlots(CompileContext& context) {
    return tokenError(context, kProgramTooLarge,
                      u"Program too large: more than 65535 variables and constants");
}

// ---- 1. Keywords ------------------------------------------------------------------------

// The keywords grouped by length, so that a word meets only the keywords as long as it is.
using KeywordsByLength = std::vector<std::vector<const KeywordEntry*>>;

const KeywordsByLength& keywordsByLength() {
    static const KeywordsByLength table = [] {
        KeywordsByLength result;
        for (const KeywordEntry& keyword : kKeywords) {
            if (keyword.text.size() >= result.size()) result.resize(keyword.text.size() + 1);
            result[keyword.text.size()].push_back(&keyword);
        }
        return result;
    }();
    return table;
}

// The first keyword in table order that the word is.
const KeywordEntry* findKeyword(TextView lower) {
    const KeywordsByLength& table = keywordsByLength();
    if (lower.size() >= table.size()) return nullptr;
    for (const KeywordEntry* keyword : table[lower.size()])
        if (keyword->text == lower) return keyword;
    return nullptr;
}

TypeAndFlags declareSuffix(TextView lower) {
    if (lower.ends_with(u"$") || lower.ends_with(u".s")) return {kTypeString, 4};
    if (lower.ends_with(u".d") || lower.ends_with(u".f")) return {kTypeFloat, 2};
    if (lower.ends_with(u".p")) return {kTypePointer, kPointerDeclareFlags};
    return {kTypeInteger, 1};
}

std::uint16_t typeWordType(TextView lower) {
    if (lower == u"float" || lower == u"double" || lower == u"real") return kTypeFloat;
    if (lower == u"str" || lower == u"string" || lower == u"txt") return kTypeString;
    return kTypeInteger;  // int, long, quad
}

int classifyKeyword(CompileContext& context, const KeywordEntry& keyword, TextView lower) {
    LexerState& lexer = context.lexer;
    const TokenRef token = appendToken(context, keyword.kind);
    if (keyword.kind == NodeKind::Declare || keyword.kind == NodeKind::Array) {
        const TypeAndFlags suffix = declareSuffix(lower);
        lexer.declareType = suffix.type;
        lexer.declareFlags = suffix.flags;
        context.tokens[token].type = suffix.type;
        context.tokens[token].flags = suffix.flags;
    } else if (keyword.kind == NodeKind::Initialize_VAR) {
        lexer.inDeclaration = 1;
        lexer.declaredType = typeWordType(lower);
    }
    return 0;
}

// ---- 2. Function declarations -----------------------------------------------------------

// declare[suffix] [@@] name(count)
int declareFunction(CompileContext& context, TextView lower) {
    const bool byReference = context.lexer.previousKind == NodeKind::BYREF;
    NameEntry& entry =
        context.names.add(lower, NameEntry{context.lexer.declareType, code(NodeKind::CALL), 0, 0});
    appendToken(context, NodeKind::Function, lower);
    const std::int32_t count = readCount(context);
    if (count < 0)
        return tokenError(context, kInvalidDeclaredParameter,
                          u"Invalid parameter for declared function");
    if (count > kMaxParameters)
        return tokenError(context, kProgramTooLarge, u"Program too large: more than 65 parameters");
    entry.paramCount = static_cast<std::uint16_t>(count);
    if (byReference) entry.passCount = 1;
    return 0;
}

// ---- 3. Built-ins and declared functions ------------------------------------------------

// func name(...) { ... }: opens the function's entry; the tokens of its parameters and body
// carry its number until the brace that closes the body.
int defineFunction(CompileContext& context, TextView lower, const NameEntry& name) {
    if (context.functions.contains(lower))
        return tokenError(context, kFunctionAlreadyDeclared, u"Function already declared");
    if (context.nextFunctionNumber >= kMaxFunctions)
        return tokenError(context, kProgramTooLarge,
                          u"Program too large: more than 8193 functions");
    FunctionEntry function;
    function.number = context.nextFunctionNumber;
    function.paramCount = name.paramCount;
    function.returnType = name.resultType;
    context.functions.add(lower, std::move(function));
    context.functionNames[context.nextFunctionNumber] = Text(lower);
    ++context.nextFunctionNumber;
    return 0;
}

int classifyCallable(CompileContext& context, const NameEntry& name, TextView lower) {
    LexerState& lexer = context.lexer;
    // An empty name means that no variable came before the callable.
    if (!lexer.lastVariable.empty() && lookUpVariable(context, lexer.lastVariable) == nullptr)
        return tokenError(context, kUndefinedBeforeCall,
                          joined(u"variable undefined '", lexer.lastVariable, u"'"));
    // The parser drops the "^" to get the name back.
    appendToken(context, kindOf(name.tokenKind), joined(u"^", lower));
    lexer.lastVariable = {};
    if (lexer.braceDepth == 0 && lexer.previousKind == NodeKind::Function)
        return defineFunction(context, lower, name);
    return 0;
}

// ---- 4. Variables named in a declaration ------------------------------------------------

int classifyDeclaredVariable(CompileContext& context, const Word& word) {
    if (word.dots > 0)
        return bareError(
            context, 10,
            joined(u"In type initializing, not allowed to set type '", word.written, u"'"));
    // The name keeps the case in which it is written.
    const Text name = joined(context.lexer.pendingSign, word.written);
    const TokenRef token = appendToken(context, NodeKind::Variable, name);
    context.tokens[token].type = context.lexer.declaredType;
    return declareVariable(context, name, token);
}

// ---- 5. Numbers -------------------------------------------------------------------------

// A number assigned to a variable takes the variable's type (unless the variable is a string,
// a pointer or an object), and the variable's declaring token points at the last such literal.
int linkLiteral(CompileContext& context, TokenRef literal) {
    const LexerState& lexer = context.lexer;
    if (lexer.inDeclaration != 0 || lexer.lastVariable.empty()) return 0;
    const VariableEntry* variable = lookUpVariable(context, lexer.lastVariable);
    if (variable == nullptr)
        return tokenError(context, kUndefinedBeforeLiteral,
                          joined(u"variable undefined '", lexer.lastVariable, u"'"));
    const TokenRef declared = variable->declToken;
    if (declared == kNoToken) return 0;
    // A number next to a pointer keeps its kind; so does one next to an object variable, since
    // no expression can start with an object-typed literal.
    const std::uint16_t declaredType = context.tokens[declared].type;
    if (declaredType == kTypePointer || declaredType == kTypeObject) return 0;
    const std::uint16_t type = context.tokens[declared].type;
    if (type != kTypeString) context.tokens[literal].kind = kindOf(type);
    context.tokens.setLink(literal, declared);
    context.tokens.setLink(declared, literal);
    return 0;
}

// An index, an argument in parentheses or a value for an array stays an integer.
bool staysInteger(CompileContext& context) {
    const NodeKind previous = context.lexer.previousKind;
    if (previous == NodeKind::LeftParent || previous == NodeKind::LeftSquare) return true;
    const VariableEntry* current = context.variables.current();
    return current != nullptr && current->isArray != 0;
}

int classifyNumber(CompileContext& context, const Word& word) {
    if (word.dots > 1)
        return bareError(context, kInvalidFloat,
                         joined(u"Invalid float found '", word.written, u"'"));
    const Text text = joined(context.lexer.pendingSign, word.written);
    const NodeKind kind = word.dots == 1 ? NodeKind::Float : NodeKind::Integer;
    const TokenRef token = appendToken(context, kind, text);
    if (int result = registerConstant(context, text, token, false)) return result;
    context.lexer.pendingSign.clear();
    if (int result = linkLiteral(context, token)) return result;
    if (kind == NodeKind::Integer && staysInteger(context))
        context.tokens[token].kind = NodeKind::Integer;
    return 0;
}

// ---- 6. Pointer access ------------------------------------------------------------------

std::uint16_t pointerLetterBit(char16_t letter) {
    if (letter == u'f' || letter == u'd') return 2;
    if (letter == u's') return 4;
    if (letter == u'o') return 64;
    return 1;
}

// name\letter: a store through the pointer variable name, typed by the letter.
int classifyPointerAccess(CompileContext& context, TextView lower) {
    const char16_t letter = lower.back();
    const TextView name = lower.substr(0, lower.size() >= 2 ? lower.size() - 2 : 0);
    if (lookUpVariable(context, name) == nullptr)
        return tokenError(context, kNotYetDefined, joined(u"Pointer", name, u" not yet defined."));
    const TokenRef poke = appendToken(context, NodeKind::POKE, name);
    context.tokens[poke].flags |= pointerLetterBit(letter);
    const TokenRef variable = appendToken(context, NodeKind::Variable, name);
    context.tokens[variable].type = kTypePointer;
    context.lexer.lastVariable = context.tokens[variable].text;
    return 0;
}

// ---- 7. Object methods ------------------------------------------------------------------

struct MethodMatch {
    const MethodEntry* method = nullptr;
    std::size_t at = 0;
};

// The first method in table order whose text occurs anywhere in the word, at its first place.
std::optional<MethodMatch> findMethod(TextView lower) {
    // Every method text begins with a full stop, so a word without one holds none.
    if (lower.find(u'.') == TextView::npos) return std::nullopt;
    for (const MethodEntry& method : kMethods) {
        const std::size_t at = lower.find(method.text);
        if (at != TextView::npos) return MethodMatch{&method, at};
    }
    return std::nullopt;
}

int classifyMethodCall(CompileContext& context, const MethodMatch& match, TextView lower) {
    const TextView object = lower.substr(0, match.at);
    const VariableEntry* variable = lookUpVariable(context, object);
    if (variable == nullptr)
        return tokenError(context, kNotYetDefined,
                          joined(u"Object ", object, u" not yet defined."));
    const TokenRef declared = variable->declToken;
    const TokenRef token = appendToken(context, match.method->kind, object);
    context.tokens.setLink(token, declared);
    return 0;
}

// ---- 8. Plain variables -----------------------------------------------------------------

bool hasDotSuffix(TextView lower) {
    return lower.size() > 2 && lower[lower.size() - 2] == u'.';
}

std::uint16_t variableType(TextView lower) {
    if (lower.ends_with(u"$")) return kTypeString;
    if (!hasDotSuffix(lower)) return kTypeInteger;
    switch (lower.back()) {
        case u's': return kTypeString;
        case u'd':
        case u'f': return kTypeFloat;
        case u'o': return kTypeObject;
        case u'p': return kTypePointer;
        default: return kTypeInteger;
    }
}

// dim name(count): the count makes no tokens.
int readDimension(CompileContext& context) {
    const std::int32_t count = readCount(context);
    if (count < 1) return tokenError(context, kInvalidDimParameter, u"Invalid Dim parameter");
    if (VariableEntry* current = context.variables.current()) current->isArray = count;
    return 0;
}

int classifyVariable(CompileContext& context, const Word& word) {
    const TextView name =
        hasDotSuffix(word.lower) ? word.lower.substr(0, word.lower.size() - 2) : word.lower;
    const TokenRef token = appendToken(context, NodeKind::Variable, name);
    Token& record = context.tokens[token];
    // The token's text, not name: name views the word being read, which does not outlive it.
    context.lexer.lastVariable = record.text;
    record.type = variableType(word.lower);
    // A variable comes into being by its first use.
    if (lookUpVariable(context, name) == nullptr) {
        if (int result = declareVariable(context, name, token)) return result;
    }
    if (context.lexer.previousKind == NodeKind::DIM) return readDimension(context);
    return 0;
}

// ---- readCount --------------------------------------------------------------------------

bool isCountCharacter(LexerState& lexer) {
    const LexChar& character = lexer.character;
    if (isDigit(character) || is(character, u' ')) return true;
    if (!is(character, u'.') || lexer.dotSeen != 0) return false;
    lexer.dotSeen = 1;
    return true;
}

// Leading blanks, then decimal digits up to the first other character; nothing gives 0.
std::int32_t countValue(TextView collected) {
    std::size_t at = 0;
    while (at < collected.size() && collected[at] == u' ')
        ++at;
    std::int64_t value = 0;
    for (; at < collected.size() && isAsciiDigit(collected[at]); ++at)
        value = std::min<std::int64_t>(value * 10 + (collected[at] - u'0'), kMaxCount);
    return static_cast<std::int32_t>(value);
}

}  // namespace

VariableEntry* lookUpVariable(CompileContext& context, TextView name) {
    return findVariable(context.variables, context.functionNames, name, currentScope(context));
}

int declareVariable(CompileContext& context, TextView name, TokenRef token) {
    const std::uint16_t scope = currentScope(context);
    VariableEntry entry;
    entry.declToken = token;
    const Token& declaring = context.tokens[token];
    entry.declPlace = {declaring.line, declaring.column};
    entry.declStart = editorPlace(declaring.line, context.tokens.startColumn(declaring));
    entry.scope = scope;
    entry.declaredName = Text(name);
    entry.type = context.tokens[token].type;
    if (scope == 0) {
        if (context.nextGlobal >= kMaxSlots) return tooManySlots(context);
        entry.number = static_cast<std::uint16_t>(context.nextGlobal++);
        context.variables.add(name, std::move(entry));
        return 0;
    }
    FunctionEntry& function = *context.functions.current();
    if (function.nextLocal >= kMaxSlots) return tooManySlots(context);
    entry.number = function.nextLocal++;
    context.variables.add(localKey(context.functionNames[scope], name), std::move(entry));
    return 0;
}

int registerConstant(CompileContext& context, TextView text, TokenRef token, bool checkFirst) {
    context.lexer.pendingSign.clear();
    // A string literal is entered once per distinct text; a variable of that name is another
    // entry, and so is a number written the same.
    const SymbolClass symbolClass = constantClass(code(context.tokens[token].kind));
    if (checkFirst && context.variables.find(text, symbolClass) != nullptr) return 0;
    if (context.nextGlobal >= kMaxSlots) return tooManySlots(context);
    VariableEntry entry;
    entry.number = static_cast<std::uint16_t>(context.nextGlobal++);
    entry.declToken = token;
    entry.scope = currentScope(context);
    entry.declaredName = Text(text);
    entry.type = context.tokens[token].type;
    entry.linkText = Text(text);
    entry.isConstant = 1;
    context.variables.add(text, symbolClass, std::move(entry));
    return 0;
}

std::int32_t readCount(CompileContext& context) {
    const std::int64_t memsize = context.source.memsize;
    for (;;) {
        const LexChar& character = getChar(context);
        if (is(character, kEndMarker) || is(character, u'\r') || is(character, u';') ||
            readingPosition(context) > memsize)
            return -1;
        if (is(character, u'(')) break;
    }
    Text collected;
    getChar(context);
    for (;;) {
        if (is(context.lexer.character, u')')) return countValue(collected);
        if (readingPosition(context) > memsize || !isCountCharacter(context.lexer)) return -1;
        collected += context.lexer.character.view();
        getChar(context);
    }
}

int classifyWord(CompileContext& context, TextView written, TextView lower, bool isNumber, int dots,
                 int backslashes) {
    const Word word{written, lower, isNumber, dots, backslashes};
    const NodeKind previous = context.lexer.previousKind;
    if (const KeywordEntry* keyword = findKeyword(lower))
        return classifyKeyword(context, *keyword, lower);
    if (previous == NodeKind::Declare || previous == NodeKind::BYREF)
        return declareFunction(context, lower);
    if (const NameEntry* name = context.names.find(lower))
        return classifyCallable(context, *name, lower);
    if (context.lexer.inDeclaration == 1 && previous != NodeKind::Assign)
        return classifyDeclaredVariable(context, word);
    if (word.isNumber) return classifyNumber(context, word);
    if (word.backslashes == 1) return classifyPointerAccess(context, lower);
    if (const std::optional<MethodMatch> match = findMethod(lower))
        return classifyMethodCall(context, *match, lower);
    return classifyVariable(context, word);
}

}  // namespace qz
