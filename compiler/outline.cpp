// The program's names and tokens for an editor, read from the compile state of the last build.
#include <algorithm>

#include "compiler/compile_context.h"
#include "compiler/compiler.h"

namespace qz {
namespace {

// The editor's place of a token: its first character, line 1 counted like the others.
SourcePlace placeOf(const TokenList& tokens, const Token& token) {
    return editorPlace(token.line, tokens.startColumn(token));
}

void addVariables(const CompileContext& context, ProgramOutline& outline) {
    context.variables.forEach([&](const Text& key, const VariableEntry& entry) {
        if (entry.isConstant != 0) return;
        ProgramVariable variable;
        // A local's key is its function's name, "-" and its own name; names hold no "-".
        const std::size_t dash = key.find(u'-');
        // The key "area-w" gives function "area" and name "w". The key "w" has no dash, so
        // function stays empty, which is how a reader of the outline tells a global from a local.
        if (dash != Text::npos) {
            variable.function = key.substr(0, dash);
            variable.name = key.substr(dash + 1);
        } else {
            variable.name = key;
        }
        // Only a global takes its declared name; a local keeps the part of its key after the dash.
        if (!entry.declaredName.empty() && dash == Text::npos) variable.name = entry.declaredName;
        variable.type = entry.type;
        variable.arraySize = entry.isArray;
        // A reference at or past nextRef() is outside the token list and must not be followed; the
        // place then keeps its default.
        if (entry.declToken != kNoToken && entry.declToken < context.tokens.nextRef())
            variable.place = placeOf(context.tokens, context.tokens[entry.declToken]);
        outline.variables.push_back(std::move(variable));
    });
}

// The parameter names and the place of a definition: `func` "^name" "(" names ")".
void addDefinitions(const CompileContext& context, ProgramOutline& outline) {
    const TokenList& tokens = context.tokens;
    for (TokenRef ref = tokens.first(); ref != kNoToken; ref = tokens.next(ref)) {
        // Two kinds of Function token exist. The one declareFunction appends carries the
        // function's name, while the one from the func keyword has no text, so empty text picks
        // out definitions.
        if (tokens[ref].kind != NodeKind::Function || !tokens[ref].text.empty()) continue;
        const TokenRef nameRef = tokens.next(ref);
        if (nameRef == kNoToken || tokens[nameRef].kind != NodeKind::CALL) continue;
        // classifyCallable stored the name with a leading "^", so "^area" becomes "area" and can
        // match the names taken from the table.
        const TextView name = tokens[nameRef].text.view().substr(1);
        const auto function =
            std::find_if(outline.functions.begin(), outline.functions.end(),
                         [&](const ProgramFunction& candidate) { return candidate.name == name; });
        // The first definition found wins: once its place is known, later matches are passed over
        // and cannot append their parameters a second time.
        if (function == outline.functions.end() || function->definition.known()) continue;
        function->definition = placeOf(tokens, tokens[nameRef]);
        // Only Variable tokens count as parameters, so whatever separates them is skipped.
        // Stopping at the left brace as well keeps variables of the body out of the list when no
        // right parenthesis comes first.
        for (TokenRef at = tokens.next(nameRef); at != kNoToken; at = tokens.next(at)) {
            const NodeKind kind = tokens[at].kind;
            if (kind == NodeKind::RightParent || kind == NodeKind::LeftBrace) break;
            if (kind == NodeKind::Variable) function->parameters.emplace_back(tokens[at].text);
        }
    }
}

void addFunctions(const CompileContext& context, ProgramOutline& outline) {
    context.names.forEach([&](const Text& key, const NameEntry& entry) {
        // Built-ins stand in the same table. declareFunction enters its names as CALL, so an entry
        // of another kind is not a declared function.
        if (entry.tokenKind != code(NodeKind::CALL)) return;
        ProgramFunction function;
        function.name = key;
        function.resultType = entry.resultType;
        function.parameterCount = entry.paramCount;
        function.byReference = entry.passCount != 0;
        // A function that is declared but never defined has no FunctionEntry, and its number keeps
        // the default.
        if (const FunctionEntry* defined = context.functions.peek(key))
            function.number = defined->number;
        outline.functions.push_back(std::move(function));
    });
    // This has to follow the loop, because it finds functions by name in outline.functions and
    // only completes entries already there.
    addDefinitions(context, outline);
}

void addMacros(const CompileContext& context, ProgramOutline& outline) {
    context.macros.forEach([&](const Text& key, const MacroEntry& entry) {
        // The flag rests on the name alone; the body is not compared.
        const bool predefined =
            std::any_of(kPredefinedMacros.begin(), kPredefinedMacros.end(),
                        [&](const PredefinedMacro& macro) { return macro.name == key; });
        outline.macros.push_back(ProgramMacro{key, entry.params, entry.body, predefined});
    });
}

void addTokens(const CompileContext& context, ProgramOutline& outline) {
    const TokenList& tokens = context.tokens;
    outline.tokens.reserve(tokens.size());
    for (TokenRef ref = tokens.first(); ref != kNoToken; ref = tokens.next(ref)) {
        const Token& token = tokens[ref];
        outline.tokens.push_back(ProgramToken{Text(token.text.view()), token.kind, token.type,
                                              token.scope, placeOf(tokens, token)});
    }
}

}  // namespace

ProgramOutline programOutline(const CompileContext& context) {
    ProgramOutline outline;
    addVariables(context, outline);
    addFunctions(context, outline);
    addMacros(context, outline);
    // Without keepSyntax the outline's token list stays empty, though addDefinitions has still
    // read parameters and places from the tokens in the context.
    if (context.keepSyntax) addTokens(context, outline);
    return outline;
}

}  // namespace qz
