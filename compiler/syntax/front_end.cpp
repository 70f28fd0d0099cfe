// The front-end driver: lex, rewrite postfix increments, parse, and the two listings.
#include <algorithm>
#include <vector>

#include "compiler/frontend/lexer.h"
#include "compiler/frontend/source_stream.h"
#include "compiler/syntax/parser.h"
#include "compiler/syntax/parser_internal.h"
#include "language/output.h"

namespace qz {

using enum NodeKind;

namespace {

bool isIncrement(NodeKind kind) {
    return kind == AddOne || kind == SubtractOne;
}

}  // namespace

int rewritePostfix(CompileContext& context) {
    TokenList& tokens = context.tokens;
    for (TokenRef token = tokens.first(); token != kNoToken; token = tokens.next(token)) {
        if (isIncrement(tokens[token].kind)) {
            const TokenRef operand = tokens.next(token);
            if (operand == kNoToken) return 0;
            token = tokens.next(operand);
            if (token == kNoToken) return 0;
            if (isIncrement(tokens[token].kind)) {
                const Token& second = tokens[token];
                return reportAtToken(context.diagnostic, kPostfixTwice,
                                     u"++/-- twice on same variable not permitted", second.line,
                                     second.column,
                                     editorPlace(second.line, tokens.startColumn(second)));
            }
        }
        const TokenRef next = tokens.next(token);
        if (tokens[token].kind == Variable && next != kNoToken && isIncrement(tokens[next].kind)) {
            tokens[next].flags = kPostfixMark;
            tokens.swapWithNext(token);
            token =
                next;  // the operator, now before its variable; the scan goes on with the variable
        }
    }
    return 0;
}

namespace {

void writeTokenListing(CompileContext& context, OutputTarget* target) {
    const auto line = [&](TextView text) { writeOutputLine(target, text); };
    TokenList& tokens = context.tokens;
    line(u"---[ Parser ]--------------");
    line(u";Variables");
    context.variables.forEach([&](const Text& key, const VariableEntry& entry) {
        if (entry.declToken == kNoToken) return;
        const TokenRef link = tokens.linkOf(entry.declToken);
        if (link == kNoToken) return;
        line(key + u" (" + kindText(tokens[link].kind) + u")");
    });
    line(u";Syntax");
    for (TokenRef ref = tokens.first(); ref != kNoToken; ref = tokens.next(ref)) {
        const Token& token = tokens[ref];
        Text text = padLeft(decimal(token.line), 4) + u"   " + padLeft(decimal(token.column), 4);
        text += u' ';
        text += padRight(kindText(token.kind), 20);
        text += token.text;
        if (const TokenRef link = tokens.linkOf(ref);
            link != kNoToken && !tokens[link].text.empty()) {
            text += u" (";
            text += tokens[link].text;
            text += u')';
        }
        line(text);
    }
    line(u"---[ End ]--------------");
}

void writeSyntaxListing(CompileContext& context, OutputTarget* target) {
    writeOutputLine(target, u"---[ Syntax Analysis ]--------------");
    context.functions.forEach([&](const Text&, const FunctionEntry& function) {
        writeOutputLine(target, u";- " + context.functionNames[function.number]);
        printTree(context.nodes, function.tree, target);
    });
    writeOutputLine(target, u"---[ End ]--------------");
}

// Copies what the parser reads from declaring tokens into their entries, so that it may
// release the token records behind it: a declaration may stand anywhere before its uses.
void noteDeclarations(CompileContext& context) {
    const TokenList& tokens = context.tokens;
    context.variables.forEach([&](const Text&, VariableEntry& entry) {
        if (entry.declToken == kNoToken) return;
        entry.declaredType = tokens[entry.declToken].type;
        const TokenRef link = tokens.linkOf(entry.declToken);
        entry.hasLinkedLiteral = link != kNoToken;
        if (entry.hasLinkedLiteral) entry.linkedLiteral = tokens[link].text.view();
    });
}

// syntaxListing: the global chain is printed after the parse, so it must be made even when the
// statements are generated one by one from their own list.
void parseProgram(CompileContext& context, bool syntaxListing) {
    TokenList& tokens = context.tokens;
    noteDeclarations(context);
    // Tokens inserted while parsing take references from here on, past every lexed token.
    const TokenRef lexedEnd = tokens.nextRef();
    const bool releaseBehind = !context.keepSyntax;
    const TokenRef codeStart = tokens.first();
    context.parser.current = tokens.next(codeStart);
    tokens.remove(codeStart);
    if (context.parser.current != kNoToken) {
        const Token& first = tokens[context.parser.current];
        context.nodes.place = SourcePlace{first.line, first.column};
    }
    context.functions.find(kGlobalSection);
    Parser parser(context);
    do {
        context.parser.statementCount = 0;
        context.parser.depth = 0;
        FunctionEntry& function = context.currentFunction();
        const auto number = static_cast<std::uint16_t>(function.number);
        const std::size_t nodesBefore = context.nodes.size();
        const int treesBefore = context.parser.functionTrees;
        context.parser.statementStart = context.parser.current;
        SyntaxNode* statement = parser.parseStatement(0, 0);
        FunctionEntry& owner = context.currentFunction();
        const bool oneByOne = owner.number == 0 && releaseBehind;
        if (!oneByOne || syntaxListing)
            owner.tree = context.nodes.makeNode(Sequence, owner.tree, statement, number);
        if (releaseBehind) {
            if (oneByOne && statement != nullptr)
                context.parser.globalStatements.push_back({statement, context.nodes.size()});
            // A function's body, even one inside a global block, stays until its code is made
            // after the global code.
            if (owner.number != 0 || context.parser.functionTrees != treesBefore)
                context.nodes.keep(nodesBefore, context.nodes.size());
        }
        // Between statements the parser looks back at most a few tokens.
        if (releaseBehind && context.parser.current < lexedEnd)
            tokens.releaseBefore(context.parser.current);
    } while (context.diagnostic.code == 0 && tokens[context.parser.current].kind != EndOfFile);
    if (context.parser.current != kNoToken) {
        const Token& stop = tokens[context.parser.current];
        context.parser.stopPlace = SourcePlace{stop.line, stop.column};
        context.parser.stopStart = editorPlace(stop.line, tokens.startColumn(stop));
    }
}

// The warnings that need the whole parse. A local the lexer made inside a function, whose name
// a global takes further down: every use in the function reaches the global (a parameter has
// had its warning at its place already). A literal passed to a @@ parameter its function
// writes. Then all in source order.
void finishWarnings(CompileContext& context) {
    std::vector<Diagnostic> found;
    context.variables.forEach([&](const Text&, const VariableEntry& entry) {
        if (entry.scope == 0 || entry.isConstant != 0 || entry.declToken == kNoToken) return;
        const VariableEntry* global = context.variables.peek(entry.declaredName);
        if (!isGlobalVariable(global)) return;
        const SourcePlace place = entry.declPlace;
        for (const Diagnostic& warning : context.warnings)
            if (warning.code == kCapturedByGlobal && warning.line == place.line &&
                warning.column == place.column)
                return;
        found.push_back(warningAtToken(
            kCapturedByGlobal, capturedText(entry.declaredName, global->declPlace.line, u"local"),
            place.line, place.column, entry.declStart));
    });
    for (const ParserState::LiteralArgument& literal : context.parser.literalArguments) {
        const FunctionEntry* callee = context.functions.peek(literal.callee);
        if (callee == nullptr) continue;
        const auto names = context.parser.parameterNames.find(callee->number);
        if (names == context.parser.parameterNames.end() ||
            literal.position >= names->second.size())
            continue;
        const Text written = decimal(callee->number) + u":" + names->second[literal.position];
        if (!context.parser.writtenNames.contains(written)) continue;
        found.push_back(warningAtToken(kLiteralByReference,
                                       u"Literal " + literal.shown +
                                           u" passed to a @@ parameter that its function writes: "
                                           u"the write changes " +
                                           literal.shown + u" everywhere",
                                       literal.place.line, literal.place.column, literal.start));
    }
    context.warnings.insert(context.warnings.end(), found.begin(), found.end());
    std::stable_sort(context.warnings.begin(), context.warnings.end(),
                     [](const Diagnostic& a, const Diagnostic& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    if (context.warnings.size() > kMaxWarnings) context.warnings.resize(kMaxWarnings);
}

}  // namespace

void printTree(const NodeRegistry& nodes, const SyntaxNode* root, OutputTarget* target) {
    // Pre-order (node, left, extra, right) with an explicit stack: statement chains are as long
    // as the program, far deeper than the native stack allows.
    std::vector<const SyntaxNode*> pending{root};
    while (!pending.empty()) {
        const SyntaxNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        Text text = padRight(kindText(node->kind), 30);
        const bool leaf = node->kind == Variable || node->kind == Integer || node->kind == Float;
        if (leaf) {
            text += node->text();
            writeOutputLine(target, text);
            continue;
        }
        writeOutputLine(target, text);
        pending.push_back(nodes.right(*node));
        pending.push_back(nodes.extra(*node));
        pending.push_back(nodes.left(*node));
    }
}

int runFrontEnd(CompileContext& context, OutputTarget* outputList) {
    if (lex(context) != 0) return context.diagnostic.code;
    // The source is as large as the program: it goes before the tree, the peak of a build.
    if (!context.keepSyntax) releaseSource(context.source);
    if (context.lexer.increments != 0 && rewritePostfix(context) != 0)
        return context.diagnostic.code;
    if (outputList != nullptr && outputList->options[Options::kTokenListing] != 0)
        writeTokenListing(context, outputList);
    const bool syntaxListing =
        outputList != nullptr && outputList->options[Options::kSyntaxListing] != 0;
    parseProgram(context, syntaxListing);
    if (context.diagnostic.code == 0) finishWarnings(context);
    if (syntaxListing) writeSyntaxListing(context, outputList);
    if (!context.keepSyntax) context.tokens.releaseRecords();
    return context.diagnostic.code;
}

}  // namespace qz
