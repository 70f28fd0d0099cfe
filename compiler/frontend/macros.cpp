// Text macros: "#name(params) body#" defines, "#name(args)" expands.
#include <algorithm>
#include <optional>
#include <utility>

#include "compiler/compile_context.h"
#include "compiler/frontend/lexer_internal.h"

namespace qz {
namespace {

// Letters, digits, "_", and one full stop while no full stop was accepted in the current word.
bool isMacroNameCharacter(LexerState& lexer) {
    const LexChar& character = lexer.character;
    if (isLetter(character) || isDigit(character) || is(character, u'_')) return true;
    if (!is(character, u'.') || lexer.dotSeen != 0) return false;
    lexer.dotSeen = 1;
    return true;
}

// Collects characters up to a single "#" (or, when stopAtParenthesis, up to ")"), turning
// "##" into "#". Leaves the loop at memsize; the caller tests for that.
Text collectUntilHash(CompileContext& context, bool stopAtParenthesis) {
    const std::int64_t memsize = context.source.memsize;
    LexerState& lexer = context.lexer;
    Text collected;
    while (readingPosition(context) < memsize &&
           !(stopAtParenthesis && is(lexer.character, u')'))) {
        if (is(lexer.character, u'#') && !is(getChar(context), u'#')) {
            ungetChar(context);
            break;
        }
        collected += lexer.character.view();
        getChar(context);
    }
    return collected;
}

// "(" params ")": the text between the parentheses exactly as written.
int readParameterText(CompileContext& context, Text& parameters) {
    getChar(context);
    parameters = collectUntilHash(context, true);
    if (readingPosition(context) >= context.source.memsize)
        return lexerError(context, kUnfinishedText, u"EOF in macro");
    if (!is(context.lexer.character, u')'))
        return lexerError(context, kUnfinishedText, u"No closing bracket in macro parameters");
    getChar(context);
    return 0;
}

// The index-th comma-separated field of text; empty past the last one.
TextView field(TextView text, std::size_t index) {
    std::size_t start = 0;
    for (; index > 0; --index) {
        const std::size_t comma = text.find(u',', start);
        if (comma == TextView::npos) return {};
        start = comma + 1;
    }
    const std::size_t end = text.find(u',', start);
    return text.substr(start, end == TextView::npos ? TextView::npos : end - start);
}

// Every occurrence of formal, left to right, becomes actual. Empty when the result would
// exceed limit code units.
std::optional<Text> replaceAll(const Text& text, TextView formal, TextView actual,
                               std::size_t limit) {
    Text result;
    std::size_t from = 0;
    for (std::size_t at = text.find(formal); at != Text::npos; at = text.find(formal, from)) {
        if (result.size() + (at - from) + actual.size() > limit) return std::nullopt;
        result.append(text, from, at - from);
        result += actual;
        from = at + formal.size();
    }
    if (result.size() + (text.size() - from) > limit) return std::nullopt;
    result.append(text, from, Text::npos);
    return result;
}

// The body with the i-th formal parameter replaced by the i-th argument, argument after
// argument, until the first empty argument.
std::optional<Text> expansionOf(const MacroEntry& macro, TextView arguments, std::size_t limit) {
    std::optional<Text> text = macro.body;
    if (text->size() > limit) return std::nullopt;
    for (std::size_t index = 0;; ++index) {
        const TextView actual = field(arguments, index);
        if (actual.empty()) return text;
        const TextView formal = field(macro.params, index);
        if (formal.empty()) continue;
        text = replaceAll(*text, formal, actual, limit);
        if (!text) return std::nullopt;
    }
}

// The lexer reads the expansion next, then the character after the use again. A use inside
// pending macro text replaces what is left of it.
int expand(CompileContext& context, const MacroEntry& macro, TextView arguments) {
    LexerState& lexer = context.lexer;
    ungetChar(context);
    const std::size_t budget = kMaxMacroWork - std::min(lexer.macroWork, kMaxMacroWork);
    const std::size_t totalBudget = kMaxMacroTotal - std::min(lexer.macroTotal, kMaxMacroTotal);
    std::optional<Text> expansion = expansionOf(macro, arguments, std::min(budget, totalBudget));
    if (!expansion && totalBudget < budget)
        return lexerError(context, kUnfinishedText, u"Macro expansion too large");
    // Each use costs at least one unit, so a chain of empty-handed uses also runs out.
    if (!expansion || expansion->size() + 1 > budget)
        return lexerError(context, kUnfinishedText, u"Macro expansion does not end");
    lexer.macroWork += expansion->size() + 1;
    lexer.macroTotal += expansion->size();
    lexer.macroText = std::move(*expansion);
    lexer.macroPosition = 1;
    return 0;
}

// The character after the name (or the ")") is skipped: it is meant to be a blank.
int define(CompileContext& context, const Text& name, Text parameters) {
    getChar(context);
    Text body = collectUntilHash(context, false);
    if (readingPosition(context) >= context.source.memsize)
        return lexerError(context, kUnfinishedText, u"EOF in macro");
    // A known name never gets here, so a macro cannot be redefined.
    if (!context.macros.contains(name))
        context.macros.add(name, MacroEntry{std::move(body), std::move(parameters)});
    return 0;
}

}  // namespace

// "#" name ["(" params ")"] (body "#" | nothing when name is known)
int handleMacro(CompileContext& context) {
    LexerState& lexer = context.lexer;
    Text name = u"#";
    getChar(context);
    while (readingPosition(context) < context.source.memsize && isMacroNameCharacter(lexer)) {
        name += lexer.character.view();
        getChar(context);
    }
    name = toLower(name);
    Text parameters;
    // No blank may stand between the name and "(": "#m (3)" is a use without arguments.
    if (is(lexer.character, u'(')) {
        if (int result = readParameterText(context, parameters)) return result;
    }
    if (const MacroEntry* macro = context.macros.find(name))
        return expand(context, *macro, parameters);
    return define(context, name, std::move(parameters));
}

}  // namespace qz
