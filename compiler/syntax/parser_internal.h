// The recursive-descent parser's internals, shared by the statement and expression files.
#pragma once

#include <initializer_list>
#include <span>

#include "compiler/compile_context.h"

namespace qz {

// "Global NAME (line N) captures WHAT NAME": the warning's text.
Text capturedText(TextView name, std::uint32_t globalLine, TextView what);
// A variable of the global code, not a constant.
bool isGlobalVariable(const VariableEntry* entry);

class Parser {
  public:
    explicit Parser(CompileContext& context)
        : context_(context),
          current_(context.parser.current == kNoToken ? nullptr
                                                      : &context.tokens[context.parser.current]) {}

    // statement: one statement, or no node for statements that only inform the tables.
    SyntaxNode* parseStatement(std::uint16_t ctx, std::uint16_t loopLabel);
    // expression: a primary, then infix operators of at least minPrecedence.
    SyntaxNode* parseExpression(int minPrecedence, std::uint16_t ctx, std::uint16_t typeContext);
    // paren_expr: "(" expression ")", or "(" list ")" in a condition context.
    SyntaxNode* parseParenExpr(std::uint16_t listContext, TextView defaultText);
    int expect(std::u16string_view contextWord, NodeKind kind);

  private:
    // Cursor and reporting.
    Token& current() { return *current_; }
    NodeKind currentKind() { return current().kind; }
    bool at(NodeKind kind) { return currentKind() == kind; }
    void advance();
    std::uint16_t scope() { return current().scope; }
    int fail(int code, TextView text);
    // Records a warning at place; the parse goes on.
    void warn(int code, TextView text, SourcePlace place);
    // The true place of the token at place, for editors.
    SourcePlace truePlace(SourcePlace place) const;
    // The variable a name in scope finds, as the code generator will find it; nothing changes.
    const VariableEntry* peekVariable(TextView name, std::uint16_t scope) const;
    // The warnings about one node, where the rules that surprise newcomers show.
    void checkParameter(const SyntaxNode& parameter, SourcePlace place);
    void checkImplicitElement(const SyntaxNode& variable);
    void checkArgument(const SyntaxNode* argument, bool byReference, TextView callee,
                       std::size_t position);
    // Notes that the current function writes the variable name (or may, through @ or @@).
    void noteWrite(TextView name);
    void checkCondition(const SyntaxNode* condition);
    bool tooDeep();
    // Moves the cursor; new nodes take the place of the token there.
    void moveTo(TokenRef token);
    SourcePlace placeOf(const Token& token) const { return {token.line, token.column}; }
    std::uint16_t takeLoopLabel();

    // Node helpers.
    SyntaxNode* node(NodeKind kind, SyntaxNode* left, SyntaxNode* right, std::uint16_t t = 0,
                     std::uint16_t flags = 0);
    SyntaxNode* sequence(SyntaxNode* left, SyntaxNode* right);
    SyntaxNode* integerLeaf(TextView text);
    SyntaxNode* stringLeaf(TextView text);
    SyntaxNode* literalLeaf(std::uint16_t typeContext);
    SyntaxNode* variableLeaf(std::uint16_t type, std::uint16_t flags = 0);
    SyntaxNode* defaultResult(std::uint16_t returnType);

    // Expressions.
    SyntaxNode* parsePrimary(std::uint16_t ctx, std::uint16_t typeContext);
    SyntaxNode* parseVariable(std::uint16_t ctx);
    SyntaxNode* parsePrefix(NodeKind kind, std::uint16_t ctx);
    SyntaxNode* parseIncrement(std::uint16_t ctx);
    SyntaxNode* parseInline(NodeKind kind, std::uint16_t ctx);
    SyntaxNode* parseAddress(std::uint16_t ctx);
    SyntaxNode* parseCall(std::uint16_t ctx);
    SyntaxNode* parseConcat(std::uint16_t ctx);
    SyntaxNode* parseDate();
    SyntaxNode* parseFormatDate(std::uint16_t ctx);
    SyntaxNode* parseTwoArguments(NodeKind kind, std::u16string_view contextWord,
                                  std::uint16_t ctx);
    // name "(" E1 ... ")" with `required` arguments and defaults for the optional ones; the
    // arguments are folded as Seq(Seq(E1, E2), E3) ... with the last one on the right.
    SyntaxNode* parseArguments(NodeKind kind, std::u16string_view contextWord, std::uint16_t ctx,
                               int required, std::span<SyntaxNode* const> defaults);
    // A built-in call of one of the common forms of kBuiltinCalls.
    SyntaxNode* parseBuiltin(const BuiltinCall& call, std::uint16_t ctx);
    SyntaxNode* parseObjectArguments(NodeKind kind, std::u16string_view contextWord,
                                     std::uint16_t ctx, int count);

    // Statements.
    SyntaxNode* parseStatementAt(std::uint16_t ctx, std::uint16_t loopLabel);
    SyntaxNode* parseDeclaration();
    SyntaxNode* parseDeclare();
    SyntaxNode* parseReturn();
    SyntaxNode* parseFunction(std::uint16_t ctx);
    SyntaxNode* parseIf(std::uint16_t loopLabel);
    SyntaxNode* parseWhile();
    SyntaxNode* parseForeach();
    SyntaxNode* parseLoopExit(NodeKind kind, std::uint16_t loopLabel);
    SyntaxNode* parseInlineStatement(NodeKind kind, std::uint16_t ctx);
    SyntaxNode* parseAccumulate(std::uint16_t ctx);
    SyntaxNode* parseIncrementStatement(std::uint16_t ctx);
    SyntaxNode* parseTimer();
    SyntaxNode* parseParenStatement(NodeKind kind, std::u16string_view contextWord,
                                    std::uint16_t ctx);
    SyntaxNode* parsePrint(std::uint16_t ctx);
    SyntaxNode* parseRedim();
    SyntaxNode* parseObjectStatement(std::uint16_t ctx);
    SyntaxNode* parseAddObject(std::uint16_t ctx);
    SyntaxNode* parseAssignment(std::uint16_t ctx);
    SyntaxNode* parseBlock(std::uint16_t ctx, std::uint16_t loopLabel);

    CompileContext& context_;
    // The token under the cursor, kept by moveTo: tokens never move within their list, so the
    // parser need not look its cursor up at every glance.
    Token* current_;
};

}  // namespace qz
