// Expressions: precedence climbing over the operator rows, primaries and built-in calls.
#include <vector>

#include "compiler/syntax/parser_internal.h"

namespace qz {

using enum NodeKind;

// On the last token next() gives kNoToken and the cursor stays put, so a loop that waits for some
// other token must also test for EndOfFile, as parseParenExpr does.
void Parser::advance() {
    ParserState& parser = context_.parser;
    // The cursor never moves past the last token (the end-of-file token).
    const TokenRef next = context_.tokens.next(parser.current);
    if (next != kNoToken) moveTo(next);
}

// Changes three things that must agree: the cursor, the current_ pointer and the place held by the
// node registry. Setting parser.current alone would leave current_ on the old token.
void Parser::moveTo(TokenRef token) {
    context_.parser.current = token;
    current_ = &context_.tokens[token];
    context_.nodes.place = placeOf(*current_);
}

// The report goes to the current token, so a caller must fail before it moves the cursor; tooDeep
// reports first and jumps to the last token afterwards.
int Parser::fail(int code, TextView text) {
    // Once a statement is refused for its nesting, the rest of it is not parsed: keep that
    // message rather than the ones the unwinding would add.
    if (context_.diagnostic.code == kNestedTooDeeply) return code;
    const Token& token = current();
    return reportAtToken(context_.diagnostic, code, text, token.line, token.column,
                         editorPlace(token.line, context_.tokens.startColumn(token)));
}

void Parser::warn(int code, TextView text, SourcePlace place) {
    // Warnings past the cap are dropped in parse order. finishWarnings then adds its own beyond
    // the cap, sorts by place and cuts the list to kMaxWarnings again.
    if (context_.warnings.size() >= kMaxWarnings) return;
    context_.warnings.push_back(
        warningAtToken(code, text, place.line, place.column, truePlace(place)));
}

// The tokens of the statement being parsed are all held, and the token at a place the parser
// warns of is among them: the search goes back from the cursor to the statement's start, at
// most kSearched tokens. Without the token, the place shifted as line 1 is.
SourcePlace Parser::truePlace(SourcePlace place) const {
    constexpr int kSearched = 4096;
    const TokenList& tokens = context_.tokens;
    TokenRef token = context_.parser.current;
    for (int searched = 0; token != kNoToken && searched < kSearched; ++searched) {
        const Token& candidate = tokens[token];
        if (candidate.line == place.line && candidate.column == place.column)
            return editorPlace(place.line, tokens.startColumn(candidate));
        // Tested after the comparison, so the first token of the statement is itself compared
        // before the walk stops.
        if (token == context_.parser.statementStart) break;
        token = tokens.previous(token);
    }
    return editorPlace(place.line, place.column);
}

// The bare name is tried before the key local to the function, so a global hides a local or
// parameter of the same name. The result is null when neither is found, and the second lookup is
// skipped for scope 0 or a scope without a function name.
const VariableEntry* Parser::peekVariable(TextView name, std::uint16_t scope) const {
    if (const VariableEntry* entry = context_.variables.peek(name)) return entry;
    if (scope == 0 || scope >= context_.functionNames.size()) return nullptr;
    return context_.variables.peek(localKey(context_.functionNames[scope], name));
}

Text capturedText(TextView name, std::uint32_t globalLine, TextView what) {
    return u"Global " + Text(name) + u" (line " + decimal(globalLine) + u") captures " +
           Text(what) + u" " + Text(name);
}

// Accepts null, so the result of a failed lookup can be passed straight in. A constant does not
// count, even at scope 0.
bool isGlobalVariable(const VariableEntry* entry) {
    return entry != nullptr && entry->scope == 0 && entry->isConstant == 0;
}

// parseVariable calls this when a parenthesis follows a name. Arrays and objects pass without a
// warning, and so does a name that has no entry.
void Parser::checkImplicitElement(const SyntaxNode& variable) {
    const VariableEntry* entry = peekVariable(variable.text(), variable.scope);
    if (entry == nullptr || entry->isArray != 0 || entry->type == kTypeObject) return;
    const Text name(variable.text());
    // A function declared below its first call was no function yet where the call stands.
    const TextView what = context_.names.peek(name) != nullptr
                              ? u" is declared as a function only after this use: "
                              : u" is no function and no array: ";
    warn(kImplicitElement, name + Text(what) + name + u"(...) reads the variable " + name,
         variable.place);
}

void Parser::noteWrite(TextView name) {
    // Only a function's writes matter: they are what a @@ parameter passes on.
    if (scope() == 0) return;
    // A write to x in function 3 is stored as 3:x. finishWarnings builds the same key from the
    // callee's number and the parameter's name, so the two forms must stay alike.
    context_.parser.writtenNames.insert(decimal(scope()) + u":" + Text(name));
}

// A literal to a @@ parameter is warned of once the parse shows that the callee writes that
// parameter; a variable passed there may be written by it.
void Parser::checkArgument(const SyntaxNode* argument, bool byReference, TextView callee,
                           std::size_t position) {
    if (argument == nullptr) return;
    const NodeKind kind = argument->kind;
    if (byReference && (kind == Integer || kind == Float || kind == String)) {
        const Text shown =
            kind == String ? u"\"" + Text(argument->text()) + u"\"" : Text(argument->text());
        // Only recorded here, since the callee's body may come later in the source. The true place
        // is worked out now because tokens behind the cursor may be released once the statement is
        // done.
        context_.parser.literalArguments.push_back(
            {Text(callee), position, shown, argument->place, truePlace(argument->place)});
        return;
    }
    // Counts as a write by the calling function, whether or not the callee writes it. If f hands
    // its parameter p on to a @@ parameter, p is marked as written in f, and a literal passed to f
    // for p can be warned of in turn.
    if (byReference && kind == Variable) noteWrite(argument->text());
    // An index is kept as the extra of the variable's node, so a variable with an extra names one
    // element and is no whole array.
    if (byReference || kind != Variable || context_.nodes.extra(*argument) != nullptr) return;
    const VariableEntry* entry = peekVariable(argument->text(), argument->scope);
    if (entry == nullptr || entry->isArray == 0) return;
    warn(kWholeArrayArgument,
         u"Array " + Text(argument->text()) +
             u" passed whole: the parameter receives element 0 alone",
         argument->place);
}

// Applies only when the whole condition is one bare float variable; an operator makes a node of
// another kind. Parentheses leave no node of their own, so (x) is treated like x.
void Parser::checkCondition(const SyntaxNode* condition) {
    if (condition == nullptr || condition->kind != Variable ||
        context_.nodes.extra(*condition) != nullptr)
        return;
    const VariableEntry* entry = peekVariable(condition->text(), condition->scope);
    if (entry == nullptr || entry->isArray != 0 || entry->type != kTypeFloat) return;
    warn(kFloatCondition,
         u"Float " + Text(condition->text()) +
             u" as a condition tests its integer representation: 0.5 is false",
         condition->place);
}

// As peekVariable tries the bare name first, a global found here is what the parameter's name
// reaches. finishWarnings skips a local whose declaration place already carries this warning.
void Parser::checkParameter(const SyntaxNode& parameter, SourcePlace place) {
    const VariableEntry* entry = peekVariable(parameter.text(), parameter.scope);
    if (!isGlobalVariable(entry)) return;
    warn(kCapturedByGlobal, capturedText(parameter.text(), entry->declPlace.line, u"parameter"),
         place);
}

// A depth equal to kMaxExpressionDepth is still accepted. Beyond it the cursor goes to the last
// token, where advance() no longer moves, so the parse calls still open see the end of the input
// and unwind.
bool Parser::tooDeep() {
    if (context_.parser.depth <= kMaxExpressionDepth) return false;
    fail(kNestedTooDeeply, u"Expression nested too deeply");
    moveTo(context_.tokens.last());
    return true;
}

SyntaxNode* Parser::node(NodeKind kind, SyntaxNode* left, SyntaxNode* right, std::uint16_t t,
                         std::uint16_t flags) {
    return context_.nodes.makeNode(kind, left, right, scope(), t, flags);
}

// Chains grow to the left: adding c to the chain of a and b gives ((a, b), c). A null left side
// starts a new chain.
SyntaxNode* Parser::sequence(SyntaxNode* left, SyntaxNode* right) {
    return node(Sequence, left, right);
}

// Makes a leaf for a value that no source token supplies, such as the -1 for a missing object
// method argument. The cursor does not move.
SyntaxNode* Parser::integerLeaf(TextView text) {
    return context_.nodes.makeLeaf(Integer, text, scope(), 0);
}

SyntaxNode* Parser::stringLeaf(TextView text) {
    return context_.nodes.makeLeaf(String, text, scope(), 0);
}

// literal: the current Integer, Float, String or Pointer token as a leaf typed by the caller.
SyntaxNode* Parser::literalLeaf(std::uint16_t typeContext) {
    const Token& token = current();
    const bool pointer = token.kind == Pointer;
    // The scope is the token's own, where integerLeaf and stringLeaf use scope(). Flags are
    // carried over for a Pointer alone.
    SyntaxNode* leaf = context_.nodes.makeLeaf(token.kind, token.text, token.scope, typeContext,
                                               pointer ? token.flags : 0);
    advance();
    return leaf;
}

// The cursor stays on the name. parseVariable steps over it, while parseIncrement and parseInline
// leave it there so that the expression they read next begins with the same variable.
SyntaxNode* Parser::variableLeaf(std::uint16_t type, std::uint16_t flags) {
    return context_.nodes.makeLeaf(Variable, current().text, scope(), type, flags);
}

// A mismatch is reported and the cursor stays on the unexpected token. The expression parsers
// ignore the result and carry on; it is the diagnostic that ends the statement loop in
// parseProgram.
int Parser::expect(std::u16string_view contextWord, NodeKind kind) {
    if (at(kind)) {
        // These two tokens end a condition, and parseIncrement picks the shape of its tree by
        // conditionMode, so the mode must not outlast them.
        if (kind == SemiColon || kind == RightBrace) context_.parser.conditionMode = 0;
        advance();
        return 0;
    }
    Text text = u"Expecting " + kindText(kind) + u" but found " + kindText(currentKind());
    text += u" for ";
    text += contextWord;
    return fail(kExpectingToken, text);
}

// paren_expr: "(" expression ")" | "(" expression { sep expression } ")" in a condition.
SyntaxNode* Parser::parseParenExpr(std::uint16_t listContext, TextView defaultText) {
    expect(u"paren_expr", LeftParent);
    if (!defaultText.empty() && at(RightParent)) {
        // Empty parentheses read as parentheses around the default.
        Token inserted;
        inserted.kind = Integer;
        inserted.text = context_.tokens.keep(defaultText);
        inserted.type = kTypeInteger;
        inserted.scope = context_.currentScope();
        // The place and width of the closing parenthesis are borrowed, so a message about the
        // inserted token points at real source.
        inserted.line = current().line;
        inserted.column = current().column;
        inserted.width = current().width;
        // The cursor moves back onto the inserted token. Once the expression has consumed it, the
        // cursor is on the closing parenthesis again and the usual path below applies.
        moveTo(context_.tokens.insertBefore(context_.parser.current, std::move(inserted)));
    }
    SyntaxNode* expression = parseExpression(0, listContext, 0);
    if (at(RightParent)) {
        advance();
        return expression;
    }
    // With a listContext of 0 a comma is not accepted and ends in the missing parenthesis error
    // below.
    if (listContext != 0 && at(Comma)) {
        do {
            advance();  // any single token separates the items after the first comma
            // The items a, b and c become ((a, b), c). The loop also stops at the end of the file,
            // since advance() would never get past it.
            expression = sequence(expression, parseExpression(0, listContext, 0));
        } while (!at(RightParent) && !at(EndOfFile));
        if (at(RightParent)) {
            advance();
            return expression;
        }
    }
    fail(kExpectingParenthesis, u"Expecting ')', found " + kindText(currentKind()));
    return nullptr;
}

// expression: primary { infix-operator expression }, climbing by precedence.
SyntaxNode* Parser::parseExpression(int minPrecedence, std::uint16_t ctx,
                                    std::uint16_t typeContext) {
    // Depth goes up in the initialiser and down in the destructor, so it is restored on every
    // return, the early one included, and counts the parseExpression calls that are open.
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{++context_.parser.depth};
    if (tooDeep()) return nullptr;

    SyntaxNode* result = parsePrimary(ctx, typeContext);
    for (;;) {
        const OperatorInfo& info = operatorInfo(currentKind());
        // The token that ends the expression is not consumed: the caller checks whether it is the
        // parenthesis, comma or other token it needs.
        if (!info.isInfix || info.precedence < minPrecedence) break;
        const SourcePlace operatorPlace = placeOf(current());
        advance();
        // With a left-associative operator of precedence 5 the right side accepts only 6 and up,
        // so in a - b - c the second operator returns to this loop and gives (a - b) - c. A
        // right-associative one passes 5, and the recursion takes the second operator: a op (b op
        // c).
        const int next = info.precedence + (info.rightAssoc ? 0 : 1);
        // Both contexts are 0 here, so the caller's contexts reach only the first primary of an
        // expression.
        SyntaxNode* right = parseExpression(next, 0, 0);
        result = node(kindOf(info.nodeKind), result, right);
        // The cursor is past the right operand by now, so the place is set back to the operator.
        result->place = operatorPlace;
    }
    return result;
}

// variable: name [ "(" index ")" ] — empty parentheses mean element 0.
SyntaxNode* Parser::parseVariable(std::uint16_t ctx) {
    SyntaxNode* leaf = variableLeaf(current().type);
    advance();
    if (at(LeftParent)) {
        checkImplicitElement(*leaf);
        // A non-zero ctx lets the index be a list of several items. checkArgument and
        // checkCondition take a variable without an extra as one written without an index.
        context_.nodes.setExtra(*leaf, parseParenExpr(ctx, u"0"));
    }
    return leaf;
}

// prefix: ("-" | "+" | "!") operand
SyntaxNode* Parser::parsePrefix(NodeKind kind, std::uint16_t ctx) {
    const SourcePlace operatorPlace = placeOf(current());
    advance();
    SyntaxNode* result = nullptr;
    if (kind == NOT) {
        SyntaxNode* operand = parseExpression(operatorInfo(NOT).precedence, 0, 0);
        // The operand is read with ctx 0, so under a non-zero ctx !!a becomes BNOT over NOT.
        result = node(ctx != 0 ? BNOT : NOT, operand, nullptr);
    } else {
        // Both signs use the precedence of NEG instead of the row of their own token. Operators
        // that bind more weakly than NEG stay outside the operand.
        SyntaxNode* operand = parseExpression(operatorInfo(NEG).precedence, ctx, 0);
        // A unary plus makes no node: the operand is returned as it is, with its own place.
        if (kind != SUB) return operand;
        result = node(NEG, operand, nullptr);
    }
    result->place = operatorPlace;
    return result;
}

// increment: ("++" | "--") variable ...
SyntaxNode* Parser::parseIncrement(std::uint16_t ctx) {
    const NodeKind kind = at(AddOne) ? INC : DEC;
    // rewritePostfix has already moved a postfix operator in front of its variable, so x++ and ++x
    // arrive in the same order and differ only in this mark. It must be read before the cursor
    // leaves the operator.
    const bool postfix = (current().flags & kPostfixMark) != 0;
    advance();
    noteWrite(current().text);
    SyntaxNode* variable = variableLeaf(kTypeInteger);
    // Starts at the variable itself: for ++x + 1 the expression is x + 1, and the leaf made above
    // is a second node for x.
    SyntaxNode* expression = parseExpression(0, ctx, kTypeInteger);
    if (context_.parser.conditionMode == 0) return node(kind, expression, variable, kTypeInteger);
    // In a condition the step is a node without children, and its position in the chain tells the
    // forms apart: ((expression, variable), step) for postfix, ((variable, step), expression) for
    // prefix.
    SyntaxNode* bare = node(kind, nullptr, nullptr, kTypeInteger, postfix ? 1 : 0);
    if (postfix)
        return node(Sequence, node(Sequence, expression, variable, kTypeInteger), bare,
                    kTypeInteger);
    return node(Sequence, node(Sequence, variable, bare, kTypeInteger), expression, kTypeInteger);
}

// inline: ("_store" | "_inc" | "_dec") variable-expression
SyntaxNode* Parser::parseInline(NodeKind kind, std::uint16_t ctx) {
    advance();
    noteWrite(current().text);
    SyntaxNode* variable = variableLeaf(kTypeInteger);
    SyntaxNode* expression = parseExpression(0, ctx, kTypeInteger);
    // Unlike in parseIncrement, conditionMode plays no part, so the tree has the same shape inside
    // and outside a condition.
    return node(kind, expression, variable);
}

// address: "@" variable [ "(" index ")" ] | "@" function "(" ")"
SyntaxNode* Parser::parseAddress(std::uint16_t ctx) {
    advance();
    if (at(Variable)) {
        // Taking an address counts as a write, since the variable may be changed through it. The
        // name must be noted before parseVariable moves on.
        noteWrite(current().text);
        return node(ADROF, parseVariable(ctx), nullptr);
    }
    if (at(CALL)) {
        // The first character of a CALL token's text is not part of the function's name and is cut
        // off, as in parseCall.
        SyntaxNode* leaf =
            context_.nodes.makeLeaf(Internal, TextView(current().text).substr(1), scope(), 0);
        advance();
        expect(u"CallAddress", LeftParent);
        expect(u"CallAddress", RightParent);
        return node(FUNCADDR, leaf, nullptr);
    }
    fail(kAddressOfNonIdentifier, u"Address only allowed for identifiers");
    return nullptr;
}

// call: function "(" arguments ")" — the arguments are chained last first.
SyntaxNode* Parser::parseCall(std::uint16_t ctx) {
    // A view of the token's text in the arena: the Internal leaf below keeps it.
    const TextView name = TextView(current().text).substr(1);
    advance();
    expect(u"Call", LeftParent);
    NameTable& names = context_.names;
    // Saved before find() and restored after the arguments, so that a call, with any calls nested
    // in its arguments, leaves the name table where it was.
    auto* saved = names.position();
    const NameEntry* entry = names.find(name);
    // An unknown function counts as having no parameters, so no argument is read, and one that is
    // written fails the check for the closing parenthesis.
    const int count = entry == nullptr ? 0 : entry->paramCount;
    // One flag for the whole call: if it is set, each argument is treated as passed by reference.
    const bool byReference = entry != nullptr && entry->passCount != 0;
    std::vector<SyntaxNode*> arguments;
    arguments.reserve(count);
    // The parameter count drives the loop, not the commas. With two parameters and f(1), the
    // second round starts at the closing parenthesis and finds no primary there.
    for (int i = 0; i < count; ++i) {
        arguments.push_back(parseExpression(0, ctx, 0));
        checkArgument(arguments.back(), byReference, name, arguments.size() - 1);
        if (at(Comma)) advance();
    }
    SyntaxNode* chain = nullptr;
    // For the arguments a, b and c the chain is ((c, b), a), with a null at its innermost left.
    for (int i = count - 1; i >= 0; --i)
        chain = sequence(chain, arguments[i]);
    SyntaxNode* leaf = context_.nodes.makeLeaf(Internal, name, scope(), 0);
    SyntaxNode* call =
        node(CALL, leaf, chain, 0, byReference ? static_cast<std::uint16_t>(count) : 0);
    names.restore(saved);
    expect(u"Call", RightParent);
    return call;
}

// concat: "concat" "(" argument { "," argument } ")"
SyntaxNode* Parser::parseConcat(std::uint16_t ctx) {
    advance();
    expect(u"Concat", LeftParent);
    SyntaxNode* chain = sequence(nullptr, stringLeaf(u""));
    for (;;) {
        // A string literal is taken as the whole argument, so an operator after it is not read as
        // part of an expression.
        SyntaxNode* argument = at(String) ? literalLeaf(0) : parseExpression(0, ctx, 0);
        SyntaxNode* item = node(ADD, argument, nullptr);
        // The parenthesised part is attached to the ADD node around the argument, not to the
        // argument itself.
        if (at(LeftParent)) context_.nodes.setExtra(*item, parseParenExpr(ctx, u""));
        chain = sequence(chain, item);
        if (!at(Comma)) break;
        expect(u"Concat", Comma);
        // When the input ends after a comma, the missing parenthesis is reported, not a missing
        // primary.
        if (at(EndOfFile)) break;
    }
    expect(u"Concat", RightParent);
    return chain;
}

// date: "date" "(" [ expression { "," expression } ] ")"
SyntaxNode* Parser::parseDate() {
    // Made before advance(), while the registry's place is still that of the date token.
    SyntaxNode* noop = context_.nodes.makeLeaf(NOOP, u"", scope(), 0);
    advance();
    expect(u"Date", LeftParent);
    SyntaxNode* chain = nullptr;
    // An empty list leaves the chain null, which is also the form parseFormatDate gets from the
    // tokens it inserts.
    if (!at(RightParent)) {
        for (;;) {
            chain = sequence(chain, parseExpression(0, 0, 0));
            if (!at(Comma)) break;
            advance();
        }
    }
    expect(u"Date", RightParent);
    return node(DATE, noop, chain);
}

// formatdate: "formatdate" "(" mask [ "," date ] ")" — the date defaults to date().
SyntaxNode* Parser::parseFormatDate(std::uint16_t ctx) {
    advance();
    expect(u"FormatDate", LeftParent);
    SyntaxNode* mask = parseExpression(0, ctx, 0);
    if (at(Comma)) {
        advance();
    } else {
        TokenList& tokens = context_.tokens;
        const TokenRef before = context_.parser.current;
        // Each token goes directly in front of the same one, so they end up in the order written
        // here. The cursor does not move meanwhile, so all three take their place from that token.
        for (NodeKind kind : {DATE, LeftParent, RightParent}) {
            Token token;
            token.kind = kind;
            token.scope = current().scope;
            token.line = current().line;
            token.column = current().column;
            token.width = current().width;
            tokens.insertBefore(before, std::move(token));
        }
        // Three steps back from the old position is the inserted DATE. The expression below then
        // reads an ordinary date call and ends on the token where the cursor stood.
        moveTo(tokens.previous(tokens.previous(tokens.previous(before))));
    }
    SyntaxNode* date = parseExpression(0, ctx, 0);
    expect(u"FormatDate", RightParent);
    return node(FORMDATE, mask, date);
}

// two: name "(" expression "," expression ")"
SyntaxNode* Parser::parseTwoArguments(NodeKind kind, std::u16string_view contextWord,
                                      std::uint16_t ctx) {
    advance();
    expect(contextWord, LeftParent);
    SyntaxNode* first = parseExpression(0, ctx, 0);
    expect(contextWord, Comma);
    SyntaxNode* second = parseExpression(0, ctx, 0);
    expect(contextWord, RightParent);
    return node(kind, first, second);
}

// Each optional argument has a ready leaf in defaults, so the list always ends up with required
// plus defaults.size() entries. At least one is needed, as front() is taken below.
SyntaxNode* Parser::parseArguments(NodeKind kind, std::u16string_view contextWord,
                                   std::uint16_t ctx, int required,
                                   std::span<SyntaxNode* const> defaults) {
    advance();
    expect(contextWord, LeftParent);
    std::vector<SyntaxNode*> arguments;
    for (int i = 0; i < required; ++i) {
        if (i > 0) expect(contextWord, Comma);
        arguments.push_back(parseExpression(0, ctx, 0));
    }
    bool more = true;
    for (SyntaxNode* fallback : defaults) {
        // A comma means that the optional argument is written; the first missing one ends the list.
        if (more && at(Comma)) {
            advance();
            arguments.push_back(parseExpression(0, ctx, 0));
        } else {
            more = false;
            arguments.push_back(fallback);
        }
    }
    expect(contextWord, RightParent);
    // All but the last argument are folded into the left child and the last becomes the right one:
    // a, b, c, d give ((a, b), c) and d. A single argument leaves the right child null.
    SyntaxNode* folded = arguments.front();
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
        folded = sequence(folded, arguments[i]);
    return node(kind, folded, arguments.size() > 1 ? arguments.back() : nullptr);
}

// object method: token "(" [ expression [ "," expression ] ] ")" with -1 for missing ones.
SyntaxNode* Parser::parseObjectArguments(NodeKind kind, std::u16string_view contextWord,
                                         std::uint16_t ctx, int count) {
    // A copy, because the node is made only after the arguments, whose parsing moves the cursor
    // and may insert tokens into the list.
    const Token object = current();
    advance();
    expect(contextWord, LeftParent);
    // There is room for two, so count must not exceed 2.
    SyntaxNode* arguments[2] = {nullptr, nullptr};
    bool more = !at(RightParent);
    for (int i = 0; i < count; ++i) {
        if (more && (i == 0 || at(Comma))) {
            if (i > 0) advance();
            arguments[i] = parseExpression(0, ctx, 0);
        } else {
            // With a count of 2, one written argument 5 gives 5 and -1, and empty parentheses give
            // -1 and -1. Slots beyond count stay null.
            more = false;
            arguments[i] = integerLeaf(u"-1");
        }
    }
    expect(contextWord, RightParent);
    return context_.nodes.makeObjectNode(kind, arguments[0], arguments[1], scope(), &object);
}

// The cursor must be on the built-in's own token, since each form begins by stepping over it.
SyntaxNode* Parser::parseBuiltin(const BuiltinCall& call, std::uint16_t ctx) {
    switch (call.form) {
        case CallForm::Parenthesised:
            advance();
            return node(call.kind, nullptr, parseParenExpr(ctx, u""));
        case CallForm::TwoArguments: return parseTwoArguments(call.kind, call.contextWord, ctx);
        case CallForm::WithDefaults: {
            // The default leaves are made before the arguments are read, in their order.
            std::array<SyntaxNode*, std::tuple_size_v<decltype(call.defaults)>> defaults{};
            for (std::size_t i = 0; i < call.defaultCount; ++i) {
                const ArgumentDefault& fallback = call.defaults[i];
                // Any default that is not a String becomes an Integer leaf.
                defaults[i] = fallback.literal == String ? stringLeaf(fallback.text)
                                                         : integerLeaf(fallback.text);
            }
            return parseArguments(call.kind, call.contextWord, ctx, call.arguments,
                                  std::span(defaults.data(), call.defaultCount));
        }
        case CallForm::ObjectMethod:
            return parseObjectArguments(call.kind, call.contextWord, ctx, call.arguments);
    }
    // Returns null without a message, so a new CallForm needs a case above.
    return nullptr;
}

// typeContext reaches literals and nothing else. ctx is handed on to most forms, but plain
// parentheses and date() read their contents with 0.
SyntaxNode* Parser::parsePrimary(std::uint16_t ctx, std::uint16_t typeContext) {
    switch (currentKind()) {
        case Variable: return parseVariable(ctx);
        case Integer:
        case Float:
        case String:
        case Pointer: return literalLeaf(typeContext);
        // The list context is 0, so plain parentheses hold one expression, whereas the parentheses
        // of an index may hold a list.
        case LeftParent: return parseParenExpr(0, u"");
        case SUB:
        case ADD:
        case NOT: return parsePrefix(currentKind(), ctx);
        case AddOne:
        case SubtractOne: return parseIncrement(ctx);
        case STORE:
        case INC:
        case DEC: return parseInline(currentKind(), ctx);
        case ACCU: {
            advance();
            SyntaxNode* first = parseExpression(0, ctx, 0);
            expect(u"inline", Comma);
            return node(ACCU, first, parseExpression(0, ctx, 0));
        }
        case ADROF: return parseAddress(ctx);
        case CALL: return parseCall(ctx);
        case ENDTIMER:
            advance();
            // The parentheses are optional, but once opened they must be empty.
            if (at(LeftParent)) {
                advance();
                expect(u"Timer", RightParent);
            }
            return node(ENDTIMER, nullptr, nullptr);
        case FORMDATE: return parseFormatDate(ctx);
        case DATE: return parseDate();
        case CONCAT: return parseConcat(ctx);
        case GET: {
            const Token object = current();
            advance();
            return context_.nodes.makeObjectNode(GET, nullptr, nullptr, scope(), &object);
        }
        default:
            // A built-in with a row in this lookup needs no case of its own. The cases above come
            // first, so a row for one of their kinds would not be reached.
            if (const BuiltinCall* call = builtinCall(currentKind()))
                return parseBuiltin(*call, ctx);
            break;
    }
    // The refused token is not consumed. Callers may put the null into their nodes, so code that
    // looks inside an operand must test for it first, as checkArgument and checkCondition do.
    fail(kExpectingPrimary, u"Expecting a primary, found " + kindText(currentKind()));
    return nullptr;
}

}  // namespace qz
