// The language server's answers: completion, hover, signatures, definitions, references, rename
// and the outline, from the compiler's names and tokens and the document's text.
#include "lsp/features.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "language/vocabulary.h"

namespace qz::lsp {
namespace {

// The protocol's kinds of completion items and symbols.
enum CompletionKind : int {
    // The protocol fixes these numbers and they are sent as they stand, so they must not be
    // renumbered.
    kMethodItem = 2,
    kFunctionItem = 3,
    kVariableItem = 6,
    kKeywordItem = 14,
    kConstantItem = 21
};
// Also numbers of the protocol, but from its separate list for symbols: a function is 3 as a
// completion item and 12 as a symbol.
enum SymbolKind : int { kFunctionSymbol = 12, kVariableSymbol = 13, kConstantSymbol = 14 };

// How far back signature help looks for the open parenthesis of a call.
constexpr int kSignatureLines = 30;

std::string utf8(TextView text) {
    return toUtf8(text);
}

// Equal positions count as before, so a token that starts exactly at the cursor is already taken
// into account by functionAt.
bool before(Position a, Position b) {
    return a.line < b.line || (a.line == b.line && a.character <= b.character);
}

// A type that is not a value type has no name to show and reads "untyped".
std::string typeName(std::uint16_t type) {
    return isValueType(type) ? utf8(kindText(type)) : std::string("untyped");
}

// Names are resolved within one document, so every location carries that document's own uri.
Json location(const Document& document, const Range& range) {
    return Json{{"uri", document.uri}, {"range", toJson(range)}};
}

// What a name at the cursor stands for.
struct Target {
    // kind says which pointer below may be read. None and Keyword have no pointer to go with them.
    enum class Kind { None, Variable, Function, Macro, Builtin, Keyword };
    Kind kind = Kind::None;
    // These three point into the document's outline and hold only as long as that analysis does;
    // builtin points into the constant table kBuiltins.
    const ProgramVariable* variable = nullptr;
    const ProgramFunction* function = nullptr;
    const ProgramMacro* macro = nullptr;
    const BuiltinEntry* builtin = nullptr;
};

const ProgramFunction* functionNumbered(const ProgramOutline& outline, int number) {
    for (const ProgramFunction& function : outline.functions)
        if (function.number == number) return &function;
    return nullptr;
}

// The function whose body holds position: the scope of the last token that starts before it.
Text functionAt(const Document& document, Position position) {
    // Scope 0 stands until a token with a known place starts at or before the position.
    std::uint16_t scope = 0;
    for (const ProgramToken& token : document.analysis.outline.tokens) {
        if (!token.place.known()) continue;
        // The search relies on tokens in source order: the first one that starts after the
        // position ends it. A name length of 0 is enough because only the start is compared.
        if (!before(document.source.nameRange(token.place, 0).start, position)) break;
        scope = token.scope;
    }
    // A scope with no function of that number gives the empty name, which findVariable and
    // nameItems treat as code outside functions.
    const ProgramFunction* function = functionNumbered(document.analysis.outline, scope);
    return function == nullptr ? Text() : function->name;
}

// A global hides a local of the same name.
const ProgramVariable* findVariable(const ProgramOutline& outline, TextView name,
                                    TextView function) {
    const Text key = toLower(name);
    const ProgramVariable* local = nullptr;
    for (const ProgramVariable& variable : outline.variables) {
        if (toLower(variable.name) != key) continue;
        // A global ends the search at once, even when a matching local was met earlier; that is
        // how it hides the local.
        if (variable.function.empty()) return &variable;
        // Only remembered, since a global may still follow. Outside functions the name is empty
        // and no local can match, because this variable's function is not empty.
        if (toLower(variable.function) == toLower(function)) local = &variable;
    }
    return local;
}

const ProgramFunction* findFunction(const ProgramOutline& outline, TextView name) {
    // Only the name asked for is lowered; the outline's names are compared as they are, so they
    // have to be in lower case to be found.
    const Text key = toLower(name);
    for (const ProgramFunction& function : outline.functions)
        if (function.name == key) return &function;
    return nullptr;
}

const ProgramMacro* findMacro(const ProgramOutline& outline, TextView name) {
    // The key keeps its leading "#", so macro names in the outline must carry it too.
    const Text key = toLower(name);
    for (const ProgramMacro& macro : outline.macros)
        if (macro.name == key) return &macro;
    return nullptr;
}

const BuiltinEntry* findBuiltin(TextView name) {
    // The result points into kBuiltins and stays valid for the whole run. The table's names must
    // be in lower case for this comparison.
    const Text key = toLower(name);
    for (const BuiltinEntry& builtin : kBuiltins)
        if (builtin.name == key) return &builtin;
    return nullptr;
}

bool isKeyword(TextView name) {
    const Text key = toLower(name);
    return std::any_of(kKeywords.begin(), kKeywords.end(),
                       [&](const KeywordEntry& keyword) { return keyword.text == key; });
}

// A word may carry a method or a type suffix after the name: "names.add", "total.f".
std::vector<Text> nameCandidates(TextView word) {
    // The longest form comes first so that a name that itself holds a full stop wins over its
    // beginning. "a.b.c" gives "a.b.c", "a.b" and "a".
    std::vector<Text> candidates{Text(word)};
    const std::size_t last = word.rfind(u'.');
    if (last != TextView::npos && last > 0) candidates.emplace_back(word.substr(0, last));
    const std::size_t first = word.find(u'.');
    // With a single full stop both searches find the same place, and the test keeps the same
    // candidate from being added twice. A word that starts with a full stop gives no empty name.
    if (first != TextView::npos && first > 0 && first != last)
        candidates.emplace_back(word.substr(0, first));
    return candidates;
}

Target resolve(const Document& document, const Word& word) {
    const ProgramOutline& outline = document.analysis.outline;
    Target target;
    if (word.text.empty()) return target;
    // A word with "#" can only be a macro. If no macro has that name the answer is None, without
    // trying the other kinds.
    if (word.text.front() == u'#') {
        target.macro = findMacro(outline, word.text);
        if (target.macro != nullptr) target.kind = Target::Kind::Macro;
        return target;
    }
    // Taken at the start of the word, so the answer is the same wherever in the word the cursor
    // stands.
    const Text function = functionAt(document, word.range.start);
    for (const Text& candidate : nameCandidates(word.text)) {
        // Each candidate goes through all four lookups before a shorter one is tried. The order
        // decides when a name has several meanings: built-in, function, variable, keyword. A
        // lookup that fails stores a null pointer, so on a match only the pointer that belongs to
        // kind is set.
        if ((target.builtin = findBuiltin(candidate))) {
            target.kind = Target::Kind::Builtin;
        } else if ((target.function = findFunction(outline, candidate))) {
            target.kind = Target::Kind::Function;
        } else if ((target.variable = findVariable(outline, candidate, function))) {
            target.kind = Target::Kind::Variable;
        } else if (isKeyword(candidate)) {
            target.kind = Target::Kind::Keyword;
        }
        if (target.kind != Target::Kind::None) break;
    }
    return target;
}

Text suffixOf(TextView name) {
    // The suffix is part of the name's spelling: "name$" gives "$", "total.f" gives ".f", and a
    // full stop at the very end gives nothing.
    if (!name.empty() && name.back() == u'$') return u"$";
    const std::size_t dot = name.rfind(u'.');
    if (dot != TextView::npos && dot + 1 < name.size()) return Text(name.substr(dot));
    return {};
}

std::string parameterList(const ProgramFunction& function) {
    std::string list = "(";
    // parameterCount decides the length, not the list of names, which may be shorter. With a count
    // of 2 and the single name "a" the text is "(a, arg2)".
    for (int index = 0; index < function.parameterCount; ++index) {
        if (index > 0) list += ", ";
        const std::size_t at = static_cast<std::size_t>(index);
        list += at < function.parameters.size() ? utf8(function.parameters[at])
                                                : "arg" + std::to_string(index + 1);
    }
    return list + ")";
}

std::string functionLabel(const ProgramFunction& function) {
    return utf8(function.name) + parameterList(function);
}

std::string builtinLabel(const BuiltinEntry& builtin) {
    // The table's parameter text already holds its parentheses, so nothing is put between the two
    // parts.
    return utf8(builtin.name) + utf8(builtin.parameters);
}

// Where the token that declares or first writes a variable stands in the token list.
const ProgramToken* declaringToken(const ProgramOutline& outline, const ProgramVariable& variable,
                                   const ProgramToken** previous) {
    *previous = nullptr;
    // Both place and text must agree, since several tokens can share one place. On a match,
    // *previous is the token just before it, or null when the match is the first token.
    for (const ProgramToken& token : outline.tokens) {
        if (token.place == variable.place && toLower(token.text) == toLower(variable.name))
            return &token;
        *previous = &token;
    }
    return nullptr;
}

std::string variableHover(const Document& document, const ProgramVariable& variable) {
    std::string text = "```qz\n" + utf8(variable.name) + "\n```\n" + typeName(variable.type);
    // A size of 0 means a plain variable, and the hover says nothing about arrays.
    if (variable.arraySize > 0) text += ", an array of " + std::to_string(variable.arraySize);
    if (const Text suffix = suffixOf(variable.name); !suffix.empty())
        text += ", suffix `" + utf8(suffix) + "`";
    text += variable.function.empty() ? ", global" : ", local of `" + utf8(variable.function) + "`";
    if (variable.place.known()) {
        const ProgramToken* previous = nullptr;
        declaringToken(document.analysis.outline, variable, &previous);
        // The token in front of the name tells a declaration from a first assignment: after one of
        // these three kinds the hover says "declared on line", otherwise "first written on line".
        const bool declared = previous != nullptr && (previous->kind == NodeKind::Initialize_VAR ||
                                                      previous->kind == NodeKind::Array ||
                                                      previous->kind == NodeKind::AnyObject);
        text += declared ? "; declared on line " : "; first written on line ";
        // The line is shown as the lexer counts it, from 1, and not as the zero-based line of a
        // protocol range.
        text += std::to_string(variable.place.line);
    }
    return text;
}

std::string functionHover(const ProgramFunction& function) {
    std::string text = "```qz\nfunc " + functionLabel(function) + "\n```\n";
    text += function.byReference ? "Parameters by reference (`@@`)" : "Parameters are copies";
    text += "; gives " + typeName(function.resultType);
    // A function can be known from its declaration alone; its definition then has no place.
    if (!function.definition.known()) text += "; declared, not defined";
    return text;
}

std::string macroHover(const ProgramMacro& macro) {
    // Shown in the form of a definition, with a closing "#" after the body. The parentheses appear
    // only when there are parameters.
    std::string text = "```qz\n" + utf8(macro.name);
    if (!macro.parameters.empty()) text += "(" + utf8(macro.parameters) + ")";
    text += " " + utf8(macro.body) + "#\n```";
    if (macro.predefined) text += "\nPredefined";
    return text;
}

// Every place "#name" stands in the text, as a whole name.
std::vector<Range> macroUses(const Document& document, TextView name) {
    std::vector<Range> uses;
    const Text key = toLower(name);
    for (std::size_t index = 0; index < document.source.lineCount(); ++index) {
        // Lowering works unit by unit and keeps the length, so offsets found in the lowered line
        // are also right for the document's line.
        const Text line = toLower(document.source.line(index));
        for (std::size_t at = line.find(key); at != Text::npos; at = line.find(key, at + 1)) {
            const std::size_t end = at + key.size();
            // Only the end needs a test, since the name begins with its own "#". "#max" is not a
            // use inside "#maximum", because the "i" after it continues the name.
            if (end < line.size() && isNameUnit(line[end])) continue;
            const int lineIndex = static_cast<int>(index);
            uses.push_back({{lineIndex, static_cast<int>(at)}, {lineIndex, static_cast<int>(end)}});
        }
    }
    return uses;
}

bool isMethodKind(NodeKind kind) {
    return std::any_of(kMethods.begin(), kMethods.end(),
                       [&](const MethodEntry& method) { return method.kind == kind; });
}

// The ranges of a name's tokens whose text in the document is the name itself: tokens a macro
// made stand at the macro's place and are left out.
std::vector<Range> tokenRanges(const Document& document, TextView name,
                               const std::function<bool(const ProgramToken&)>& matches) {
    std::vector<Range> ranges;
    const Text key = toLower(name);
    for (const ProgramToken& token : document.analysis.outline.tokens) {
        if (!token.place.known() || !matches(token)) continue;
        // The range is as long as the name, not the token: for "names.add" and the name "names" it
        // covers five units, so a rename leaves the method in place.
        const Range range = document.source.nameRange(token.place, name.size());
        const TextView line = document.source.line(static_cast<std::size_t>(range.start.line));
        const auto start = static_cast<std::size_t>(range.start.character);
        // The length test must come before substr: a place near the end of a line may have too few
        // units left. Comparing the document's own text then drops tokens whose place holds
        // something else, such as a macro use.
        if (start + name.size() > line.size() || toLower(line.substr(start, name.size())) != key)
            continue;
        // Several tokens can stand at one place; without this test a rename would send the same
        // edit twice.
        if (std::find(ranges.begin(), ranges.end(), range) == ranges.end()) ranges.push_back(range);
    }
    return ranges;
}

std::vector<Range> variableRanges(const Document& document, const ProgramVariable& variable) {
    const Text key = toLower(variable.name);
    const ProgramFunction* function = findFunction(document.analysis.outline, variable.function);
    // No token can have scope -1, so a local whose function is not found matches nothing. For a
    // global the scope is not looked at.
    const int scope = function == nullptr ? -1 : function->number;
    return tokenRanges(document, variable.name, [&](const ProgramToken& token) {
        // A method token counts as a use of its object when its text is the object's name, so
        // calls such as "names.add" are found along with plain uses.
        if (token.kind != NodeKind::Variable && !isMethodKind(token.kind)) return false;
        if (toLower(token.text) != key) return false;
        // A global is matched in every scope, a local only in tokens of its own function.
        return variable.function.empty() || token.scope == scope;
    });
}

std::vector<Range> functionRanges(const Document& document, const ProgramFunction& function) {
    // A call token's text has "^" before the function's name, while the token of a declaration or
    // definition has the bare name. The "^" is not in the document, so tokenRanges gets the plain
    // name to check against the text.
    const Text called = u"^" + function.name;
    return tokenRanges(document, function.name, [&](const ProgramToken& token) {
        return (token.kind == NodeKind::CALL && token.text == called) ||
               (token.kind == NodeKind::Function && token.text == function.name);
    });
}

std::optional<Range> functionPlace(const Document& document, const ProgramFunction& function) {
    // The definition comes first; failing that, the first token that declares or calls the
    // function. A function with neither has no place.
    if (function.definition.known())
        return document.source.nameRange(function.definition, function.name.size());
    const std::vector<Range> ranges = functionRanges(document, function);
    if (ranges.empty()) return std::nullopt;
    return ranges.front();
}

std::vector<Range> targetRanges(const Document& document, const Target& target) {
    // Built-ins and keywords have no ranges, which makes references answer with an empty list and
    // rename refuse.
    switch (target.kind) {
        case Target::Kind::Variable: return variableRanges(document, *target.variable);
        case Target::Kind::Function: return functionRanges(document, *target.function);
        case Target::Kind::Macro: return macroUses(document, target.macro->name);
        case Target::Kind::None:
        case Target::Kind::Builtin:
        case Target::Kind::Keyword: break;
    }
    return {};
}

std::optional<Range> declarationRange(const Document& document, const Target& target) {
    switch (target.kind) {
        case Target::Kind::Variable:
            // A variable without a known place has nothing to jump to.
            if (!target.variable->place.known()) return std::nullopt;
            return document.source.nameRange(target.variable->place, target.variable->name.size());
        case Target::Kind::Function: return functionPlace(document, *target.function);
        case Target::Kind::Macro: {
            // The first use in the text counts as the macro's definition. A predefined macro has
            // none in the document, even when the document uses it.
            const std::vector<Range> uses = macroUses(document, target.macro->name);
            if (target.macro->predefined || uses.empty()) return std::nullopt;
            return uses.front();
        }
        case Target::Kind::None:
        case Target::Kind::Builtin:
        case Target::Kind::Keyword: break;
    }
    return std::nullopt;
}

Json completionItem(std::string label, int kind, std::string detail = {}) {
    // The detail is left out of the item when empty, rather than sent as an empty string.
    Json item{{"label", std::move(label)}, {"kind", kind}};
    if (!detail.empty()) item["detail"] = std::move(detail);
    return item;
}

bool startsWithoutCase(TextView text, TextView prefix) {
    // An empty prefix fits every text, so completion on an empty word offers everything. The size
    // test keeps a text shorter than the prefix from matching.
    return text.size() >= prefix.size() &&
           toLower(text.substr(0, prefix.size())) == toLower(prefix);
}

Json methodItems(Position position, std::size_t prefixStart, TextView prefix) {
    Json items = Json::array();
    // Only what stands between the full stop and the cursor is replaced. With "names.ad" starting
    // at character 4, prefixStart is 10 and the cursor 12, so the object and its full stop stay as
    // typed.
    const Range replaced{{position.line, static_cast<int>(prefixStart)}, position};
    for (const MethodEntry& method : kMethods) {
        // The table's text starts with the full stop, which is already in the document.
        const TextView name = method.text.substr(1);
        if (!startsWithoutCase(name, prefix)) continue;
        Json item = completionItem(utf8(name), kMethodItem, "object method");
        item["textEdit"] = {{"range", toJson(replaced)}, {"newText", utf8(name)}};
        items.push_back(std::move(item));
    }
    return items;
}

Json nameItems(const Document& document, Position position, TextView prefix) {
    const ProgramOutline& outline = document.analysis.outline;
    Json items = Json::array();
    const auto add = [&](TextView label, int kind, std::string detail) {
        if (startsWithoutCase(label, prefix))
            items.push_back(completionItem(utf8(label), kind, detail));
    };
    // After a typed "#" only macros can follow, so the list ends with them. With an empty prefix
    // macros are offered together with all other names.
    const bool macrosOnly = !prefix.empty() && prefix.front() == u'#';
    for (const ProgramMacro& macro : outline.macros)
        add(macro.name, kConstantItem, "macro " + utf8(macro.body));
    if (macrosOnly) return items;
    for (const KeywordEntry& keyword : kKeywords)
        add(keyword.text, kKeywordItem, "keyword");
    for (const BuiltinEntry& builtin : kBuiltins)
        add(builtin.name, kFunctionItem,
            builtinLabel(builtin) + ": " + typeName(builtin.resultType));
    for (const ProgramFunction& function : outline.functions)
        add(function.name, kFunctionItem, "func " + functionLabel(function));
    // Globals are offered everywhere, locals only inside their own function, judged by where the
    // cursor stands.
    const Text function = toLower(functionAt(document, position));
    for (const ProgramVariable& variable : outline.variables) {
        if (!variable.function.empty() && toLower(variable.function) != function) continue;
        add(variable.name, kVariableItem, typeName(variable.type));
    }
    return items;
}

// The open parenthesis of the call that holds position, and the commas before position.
struct OpenCall {
    // The name as written in the document, not lowered; the lookups in signatureHelp ignore case.
    // activeParameter counts from 0.
    Text name;
    int activeParameter = 0;
};

std::optional<OpenCall> openCallAt(const Document& document, Position position) {
    // The search runs backwards from the cursor. depth counts closed calls being stepped over, and
    // commas count only at depth 0. In "f(a, g(1, 2), " two commas are counted, the one inside g
    // is passed over, and the result is f with activeParameter 2.
    int depth = 0;
    int commas = 0;
    for (int lineIndex = position.line;
         lineIndex >= 0 && lineIndex > position.line - kSignatureLines; --lineIndex) {
        const TextView line = document.source.line(static_cast<std::size_t>(lineIndex));
        // On the cursor's line the search starts at the cursor, held to the line's length in case
        // the position lies beyond it; earlier lines are read from their end.
        std::size_t at =
            lineIndex == position.line
                ? std::min<std::size_t>(static_cast<std::size_t>(position.character), line.size())
                : line.size();
        while (at > 0) {
            const char16_t unit = line[--at];
            if (unit == u'"') {
                // Jumping to the opening quote keeps commas and parentheses inside a string out of
                // the count. The test for 0 prevents at - 1 from wrapping round. With no opening
                // quote the rest of this line is given up and the search goes on in the line
                // above.
                const std::size_t open = at == 0 ? TextView::npos : line.rfind(u'"', at - 1);
                if (open == TextView::npos) break;
                at = open;
            } else if (unit == u')') {
                ++depth;
            } else if (unit == u'(' && depth > 0) {
                --depth;
            } else if (unit == u',' && depth == 0) {
                ++commas;
            } else if ((unit == u';' || unit == u'{' || unit == u'}') && depth == 0) {
                // A statement or block boundary outside closed parentheses means that the cursor
                // is in no call.
                return std::nullopt;
            } else if (unit == u'(') {
                // Blanks between the name and its parenthesis are allowed, so "max (" is found
                // like "max(".
                std::size_t end = at;
                while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
                    --end;
                std::size_t start = end;
                while (start > 0 && isNameUnit(line[start - 1]))
                    --start;
                // A parenthesis with no name before it only groups an expression; the search stops
                // there without a call.
                if (start == end) return std::nullopt;
                return OpenCall{Text(line.substr(start, end - start)), commas};
            }
        }
    }
    return std::nullopt;
}

// A built-in's parameter list "(max [, min])" as the names it holds: "max", "min".
std::vector<std::string> builtinParameters(TextView list) {
    std::vector<std::string> names;
    std::string current;
    for (const char16_t unit : list) {
        // A comma or the closing parenthesis ends a name; brackets and blanks are dropped. In
        // "(max [, min])" the comma stores "max" and the parenthesis "min". The test for an empty
        // name makes "()" give no parameters.
        if (unit == u',' || unit == u')') {
            if (!current.empty()) names.push_back(current);
            current.clear();
        } else if (unit != u'(' && unit != u'[' && unit != u']' && unit != u' ') {
            current += utf8(TextView(&unit, 1));
        }
    }
    return names;
}

// The semantic token types, in the legend's order.
enum SemanticType : int {
    // These values are sent as indexes into tokenTypes of semanticTokensLegend, so a new type must
    // be added at the same position in both.
    kKeywordToken,
    kFunctionToken,
    kVariableToken,
    kStringToken,
    kNumberToken,
    kMethodToken,
    kMacroToken,
};
// Modifiers are bits, not indexes: bit 0 is the legend's first modifier, "declaration", and bit 1
// its second, "defaultLibrary".
constexpr int kDeclarationModifier = 1;
constexpr int kDefaultLibraryModifier = 2;

struct Classified {
    Range range;
    int type = 0;
    int modifiers = 0;
};

bool isKeywordKind(NodeKind kind) {
    // Kinds are compared, not the text, so the spelling in the document plays no part.
    return std::any_of(kKeywords.begin(), kKeywords.end(),
                       [&](const KeywordEntry& keyword) { return keyword.kind == kind; });
}

bool isBuiltinKind(NodeKind kind) {
    return std::any_of(kBuiltins.begin(), kBuiltins.end(),
                       [&](const BuiltinEntry& builtin) { return builtin.tokenKind == kind; });
}

// What a token is to an editor's colours; the pieces a method call holds, object and method.
void classify(const Document& document, const ProgramToken& token, std::vector<Classified>& out) {
    const SourceText& source = document.source;
    const Range range = source.tokenRange(token.place);
    const TextView line = source.line(static_cast<std::size_t>(range.start.line));
    const auto start = static_cast<std::size_t>(range.start.character);
    // Macro uses are found in the text: the tokens a macro makes stand elsewhere.
    if (start < line.size() && line[start] == u'#') return;
    switch (token.kind) {
        case NodeKind::String:
            // The token is coloured only if a quote really stands at its place; a string token
            // that came from something else in the text gets no colour.
            if (start < line.size() && line[start] == u'"') out.push_back({range, kStringToken, 0});
            return;
        case NodeKind::Integer:
        case NodeKind::Float:
            // The same check for numbers: the document must show a digit where the token says it
            // stands.
            if (start < line.size() && isAsciiDigit(line[start]))
                out.push_back({range, kNumberToken, 0});
            return;
        case NodeKind::Variable: out.push_back({range, kVariableToken, 0}); return;
        case NodeKind::CALL: out.push_back({range, kFunctionToken, 0}); return;
        default: break;
    }
    const TextView word = line.substr(start, static_cast<std::size_t>(range.end.character) - start);
    const std::size_t dot = word.find(u'.');
    // "names.add" at character 0 becomes a variable at 0 to 5 and a method at 6 to 9; the full
    // stop between them gets no colour.
    if (isMethodKind(token.kind) && dot != TextView::npos && dot > 0) {
        Range object = range;
        object.end.character = range.start.character + static_cast<int>(dot);
        Range method = range;
        method.start.character = object.end.character + 1;
        out.push_back({object, kVariableToken, 0});
        out.push_back({method, kMethodToken, 0});
    } else if (token.kind == NodeKind::Function && !token.text.empty()) {
        out.push_back({range, kFunctionToken, kDeclarationModifier});
    } else if (isKeywordKind(token.kind) || token.kind == NodeKind::Function) {
        out.push_back({range, kKeywordToken, 0});
    } else if (isBuiltinKind(token.kind)) {
        out.push_back({range, kFunctionToken, kDefaultLibraryModifier});
    }
}

}  // namespace

Json semanticTokensLegend() {
    // The order of both lists is a contract: semantic tokens refer to types by index and to
    // modifiers by bit.
    return Json{
        {"tokenTypes", {"keyword", "function", "variable", "string", "number", "method", "macro"}},
        {"tokenModifiers", {"declaration", "defaultLibrary"}}};
}

Json semanticTokens(const Document& document) {
    std::vector<Classified> found;
    for (const ProgramToken& token : document.analysis.outline.tokens)
        if (token.place.known()) classify(document, token, found);
    // Macro uses are added after all the tokens, so the list is out of order until the sort.
    for (const ProgramMacro& macro : document.analysis.outline.macros)
        for (const Range& use : macroUses(document, macro.name))
            found.push_back({use, kMacroToken, 0});
    // The protocol gives each token relative to the one before it, which needs document order. The
    // sort is stable, so of two entries with the same start the one added first stays first and
    // survives the overlap test.
    std::stable_sort(found.begin(), found.end(), [](const Classified& a, const Classified& b) {
        return std::pair(a.range.start.line, a.range.start.character) <
               std::pair(b.range.start.line, b.range.start.character);
    });
    // Tokens a macro made share its place, and a token never overlaps the one before it.
    Json data = Json::array();
    Position last;
    // Line -1 matches no real line, so the first token is never taken for an overlap.
    Position lastEnd{-1, 0};
    for (const Classified& token : found) {
        const Range& range = token.range;
        // An empty range has nothing to colour, and it must not move the point the next deltas
        // count from.
        if (range.end.character <= range.start.character) continue;
        if (range.start.line == lastEnd.line && range.start.character < lastEnd.character) continue;
        // The start is relative only within a line. Tokens at (2, 4), (2, 10) and (3, 2) give the
        // later two the deltas 0, 6 and 1, 2.
        const int deltaLine = range.start.line - last.line;
        const int deltaStart =
            deltaLine == 0 ? range.start.character - last.character : range.start.character;
        // Five numbers per token in the protocol's fixed order: line delta, start delta, length,
        // type, modifiers.
        for (const int value : {deltaLine, deltaStart, range.end.character - range.start.character,
                                token.type, token.modifiers})
            data.push_back(value);
        // Updated only for tokens that are sent; the client adds up the deltas of just those.
        last = range.start;
        lastEnd = range.end;
    }
    return Json{{"data", data}};
}

Json toJson(const Range& range) {
    return Json{{"start", {{"line", range.start.line}, {"character", range.start.character}}},
                {"end", {{"line", range.end.line}, {"character", range.end.character}}}};
}

Json diagnostics(const Document& document) {
    // With no problems the list is still sent, empty: that is how the protocol clears the ones
    // shown earlier.
    Json list = Json::array();
    for (const Problem& problem : document.analysis.problems)
        list.push_back({{"range", toJson(problem.range)},
                        {"severity", problem.severity},
                        {"code", problem.code},
                        {"source", "qz"},
                        {"message", utf8(problem.message)}});
    return Json{{"uri", document.uri}, {"version", document.version}, {"diagnostics", list}};
}

Json completion(const Document& document, Position position) {
    const Word word = document.source.wordAt(position);
    const auto start = static_cast<std::size_t>(word.range.start.character);
    // The cursor is never taken to be left of the word, since cursor - start is unsigned and would
    // wrap to a huge length.
    const auto cursor =
        static_cast<std::size_t>(std::max(position.character, word.range.start.character));
    // Only the part left of the cursor filters the items: with the cursor after "tot" in "total"
    // the prefix is "tot".
    const Text prefix = word.text.substr(0, std::min(word.text.size(), cursor - start));
    const std::size_t dot = prefix.rfind(u'.');
    Json items;
    // A full stop after at least one unit asks for methods of the object before it. A "#" word
    // stays with the names, where only macros are offered.
    if (dot != Text::npos && dot > 0 && prefix.front() != u'#')
        items = methodItems(position, start + dot + 1, TextView(prefix).substr(dot + 1));
    else
        items = nameItems(document, position, prefix);
    return Json{{"isIncomplete", false}, {"items", items}};
}

Json hover(const Document& document, Position position) {
    const Word word = document.source.wordAt(position);
    const Target target = resolve(document, word);
    std::string text;
    switch (target.kind) {
        case Target::Kind::Builtin:
            text = "```qz\n" + builtinLabel(*target.builtin) + "\n```\nBuilt-in; gives " +
                   typeName(target.builtin->resultType);
            break;
        case Target::Kind::Function: text = functionHover(*target.function); break;
        case Target::Kind::Variable: text = variableHover(document, *target.variable); break;
        case Target::Kind::Macro: text = macroHover(*target.macro); break;
        case Target::Kind::Keyword:
        // A null answer is the protocol's way to say that there is nothing to show.
        case Target::Kind::None: return nullptr;
    }
    return Json{{"contents", {{"kind", "markdown"}, {"value", text}}},
                {"range", toJson(word.range)}};
}

Json signatureHelp(const Document& document, Position position) {
    const std::optional<OpenCall> call = openCallAt(document, position);
    if (!call) return nullptr;
    std::string label;
    std::vector<std::string> parameters;
    // Built-ins come before the program's functions, the same precedence as in resolve.
    if (const BuiltinEntry* builtin = findBuiltin(call->name)) {
        label = builtinLabel(*builtin);
        parameters = builtinParameters(builtin->parameters);
    } else if (const ProgramFunction* function =
                   findFunction(document.analysis.outline, call->name)) {
        label = functionLabel(*function);
        // The names must be made just as parameterList makes them, "arg2" included: the client
        // finds the active parameter by looking for its label inside the signature's label.
        for (int index = 0; index < function->parameterCount; ++index) {
            const std::size_t at = static_cast<std::size_t>(index);
            parameters.push_back(at < function->parameters.size()
                                     ? utf8(function->parameters[at])
                                     : "arg" + std::to_string(index + 1));
        }
    } else {
        return nullptr;
    }
    Json parameterList = Json::array();
    for (const std::string& parameter : parameters)
        parameterList.push_back({{"label", parameter}});
    return Json{{"signatures", {{{"label", label}, {"parameters", parameterList}}}},
                {"activeSignature", 0},
                {"activeParameter", call->activeParameter}};
}

Json definition(const Document& document, Position position) {
    const Target target = resolve(document, document.source.wordAt(position));
    // Built-ins, keywords, predefined macros and variables without a place have no declaration,
    // and the answer is null.
    const std::optional<Range> range = declarationRange(document, target);
    if (!range) return nullptr;
    return location(document, *range);
}

Json references(const Document& document, Position position, bool includeDeclaration) {
    const Target target = resolve(document, document.source.wordAt(position));
    const std::optional<Range> declaration = declarationRange(document, target);
    Json list = Json::array();
    for (const Range& range : targetRanges(document, target)) {
        // The declaration is recognised by its range alone. If the target has none, every range is
        // listed whatever the caller asked for.
        if (!includeDeclaration && declaration && range == *declaration) continue;
        list.push_back(location(document, range));
    }
    return list;
}

Json rename(const Document& document, Position position, const std::string& newName) {
    const Target target = resolve(document, document.source.wordAt(position));
    Text name = fromUtf8(newName);
    // A macro's ranges include the "#", so the new name needs one as well: "size" is turned into
    // "#size" rather than losing the sign in every use.
    if (target.kind == Target::Kind::Macro && (name.empty() || name.front() != u'#'))
        name.insert(name.begin(), u'#');
    // Refused as a whole before any edit is built: an empty name, or one with a unit that cannot
    // stand in a name, would change how the program reads.
    if (name.empty() || !std::all_of(name.begin(), name.end(), isNameUnit)) return nullptr;
    const std::vector<Range> ranges = targetRanges(document, target);
    if (ranges.empty()) return nullptr;
    // All edits refer to the text as it is now, as the protocol expects, so no range is shifted
    // for the edits before it.
    Json edits = Json::array();
    for (const Range& range : ranges)
        edits.push_back({{"range", toJson(range)}, {"newText", utf8(name)}});
    return Json{{"changes", {{document.uri, edits}}}};
}

Json documentSymbols(const Document& document) {
    const ProgramOutline& outline = document.analysis.outline;
    // Both ranges are the name alone, which meets the protocol's rule that selectionRange lies
    // within range.
    const auto symbol = [](TextView name, int kind, std::string detail, const Range& range) {
        return Json{{"name", utf8(name)},
                    {"kind", kind},
                    {"detail", std::move(detail)},
                    {"range", toJson(range)},
                    {"selectionRange", toJson(range)}};
    };
    Json list = Json::array();
    for (const ProgramFunction& function : outline.functions) {
        const std::optional<Range> range = functionPlace(document, function);
        // Without a place the function is left out, and its locals with it, since they appear only
        // as its children.
        if (!range) continue;
        Json entry = symbol(function.name, kFunctionSymbol, parameterList(function), *range);
        Json children = Json::array();
        // Locals are nested under their function; the function's name is compared exactly here,
        // without lowering.
        for (const ProgramVariable& variable : outline.variables)
            if (variable.function == function.name && variable.place.known())
                children.push_back(
                    symbol(variable.name, kVariableSymbol, typeName(variable.type),
                           document.source.nameRange(variable.place, variable.name.size())));
        entry["children"] = std::move(children);
        list.push_back(std::move(entry));
    }
    // Globals stand at the top level beside the functions; those without a known place are passed
    // over.
    for (const ProgramVariable& variable : outline.variables)
        if (variable.function.empty() && variable.place.known())
            list.push_back(symbol(variable.name, kVariableSymbol, typeName(variable.type),
                                  document.source.nameRange(variable.place, variable.name.size())));
    for (const ProgramMacro& macro : outline.macros) {
        if (macro.predefined) continue;
        // As in declarationRange, the first use in the text serves as the macro's place.
        const std::vector<Range> uses = macroUses(document, macro.name);
        if (!uses.empty())
            list.push_back(symbol(macro.name, kConstantSymbol, utf8(macro.body), uses.front()));
    }
    return list;
}

}  // namespace qz::lsp
