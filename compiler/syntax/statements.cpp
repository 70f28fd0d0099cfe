// Statements: declarations, assignments, control flow, functions, output and object statements.
#include "compiler/syntax/parser_internal.h"

namespace qz {

using enum NodeKind;

namespace {
// More statements than this begun within one top-level statement are refused.
constexpr int kMaxStatements = 100;
}  // namespace

// Takes the place before dispatching, because by the time the tree exists the cursor stands past
// the statement. Only the root node is overwritten; its children keep the places they were made
// with. A null result is ordinary: declarations, function definitions and empty statements leave
// no node here, and neither does a refused one, so callers tell failure by the diagnostic and not
// by the pointer.
SyntaxNode* Parser::parseStatement(std::uint16_t ctx, std::uint16_t loopLabel) {
    // A statement's own instructions belong to its first token's line.
    const SourcePlace start = placeOf(current());
    SyntaxNode* statement = parseStatementAt(ctx, loopLabel);
    if (statement != nullptr) statement->place = start;
    return statement;
}

SyntaxNode* Parser::parseStatementAt(std::uint16_t ctx, std::uint16_t loopLabel) {
    // Nested statements come through here too, so a block counts itself and everything inside it.
    // A function with a braced body uses 1 for the function and 2 for the block, which leaves room
    // for 98 statements; the next one is the 101st and is refused. The token is skipped first, so
    // a surrounding block loop still moves on.
    if (++context_.parser.statementCount > kMaxStatements) {
        advance();
        fail(kTooManyStatements, u"Stack overflow");
        return nullptr;
    }
    // Chooses the rule by the first token alone, without consuming it. Each rule steps over its
    // own keyword, which is why those shared by several kinds receive the kind as an argument or
    // read it before they advance.
    switch (currentKind()) {
        case Initialize_VAR: return parseDeclaration();
        case Declare: return parseDeclare();
        case RET: return parseReturn();
        case Function: return parseFunction(ctx);
        case If: return parseIf(loopLabel);
        case While: return parseWhile();
        case FOREACH: return parseForeach();
        case Break:
        case Continue: return parseLoopExit(currentKind(), loopLabel);
        case STORE:
        case INC:
        case DEC: return parseInlineStatement(currentKind(), ctx);
        case ACCU: return parseAccumulate(ctx);
        case AddOne:
        case SubtractOne: return parseIncrementStatement(ctx);
        case INITTIMER: return parseTimer();
        case PRTC: return parseParenStatement(PRTC, u"putc", ctx);
        case RANDARRAY: return parseParenStatement(RANDARRAY, u"RndArray", ctx);
        case PRINT:
        case PRTS: return parsePrint(ctx);
        case REDIM: return parseRedim();
        case KILLOBJ:
        case NEWREC:
        case CONVERT:
        case REPLACE: return parseObjectStatement(ctx);
        case ADDOBJ: return parseAddObject(ctx);
        case Variable:
        case DIM:
        case POKE: return parseAssignment(ctx);
        case LeftBrace: return parseBlock(ctx, loopLabel);
        // An empty statement, and also the ";" that follows "return expression", which parseReturn
        // leaves unread.
        case SemiColon:
            context_.parser.conditionMode = 0;
            advance();
            return nullptr;
        // Not an error at this level: a block cut off by the end of the file is reported when
        // parseBlock expects its closing brace.
        case EndOfFile: return nullptr;
        default: break;
    }
    // The cursor stays on the offending token; parseBlock recognises a refused statement by
    // exactly that.
    fail(kExpectingStatement,
         u"Expecting beginning of a statament, found " + kindText(currentKind()));
    return nullptr;
}

// declaration: type-word name [ "=" literal ] { name [ "=" literal ] } ";"
SyntaxNode* Parser::parseDeclaration() {
    // Produces no code: the literal is stored as text in the variable's table entry. For a type
    // word followed by "a = 5;" the cursor steps to a, finds its entry, steps to "=", then to 5,
    // stores "5" and ends on ";". A continue in a do-while goes to the loop test, so a token that
    // is not a variable is simply stepped over.
    do {
        advance();
        if (!at(Variable)) continue;
        VariableEntry* entry =
            findVariable(context_.variables, context_.functionNames, current().text, scope());
        // -1 means that no variable was found; the number is otherwise the entry's own.
        context_.foundVariable = entry == nullptr ? -1 : entry->number;
        advance();
        if (entry == nullptr) {
            fail(kExpectingVariable,
                 u"Expecting a defined variable, found " + kindText(currentKind()));
            return nullptr;
        }
        if (!at(Assign)) continue;
        advance();
        if (!at(Integer) && !at(Float) && !at(String)) {
            fail(kExpressionInDeclaration,
                 u"Expressions not allowed in init phase " + kindText(currentKind()));
            return nullptr;
        }
        entry->hasInitialValue = 1;
        entry->initialValue = current().text;
        advance();
    } while (!at(SemiColon) && !at(EndOfFile));
    context_.parser.conditionMode = 0;
    advance();
    return nullptr;
}

// declare: "declare" [ "@@" ] function ";" — the lexer has recorded the declaration.
SyntaxNode* Parser::parseDeclare() {
    advance();
    // The tokens are only checked and consumed here, so that parsing resumes after the ";".
    if (at(BYREF)) advance();
    expect(u"Declare", Function);
    expect(u"Declare", SemiColon);
    return nullptr;
}

// return: "return" ";" | "return" expression
SyntaxNode* Parser::parseReturn() {
    FunctionEntry& function = context_.currentFunction();
    // Number 0 is the global section, which has nothing to return from.
    if (function.number == 0) {
        fail(kReturnOutsideFunction, u"[return] not permitted in global section");
        return nullptr;
    }
    const auto number = static_cast<std::uint16_t>(function.number);
    advance();
    SyntaxNode* result;
    // A bare return still yields a value of the function's declared type, held in the RET leaf
    // itself. With an expression, RET is a node instead and the value is its right child. Both
    // forms carry the function's number.
    if (at(SemiColon)) {
        context_.parser.conditionMode = 0;
        advance();
        if (function.returnType == kTypeString)
            result = context_.nodes.makeLeaf(RET, u"", number, kTypeString);
        else if (function.returnType == kTypeFloat)
            result = context_.nodes.makeLeaf(RET, u"0.0", number, kTypeFloat);
        else
            result = context_.nodes.makeLeaf(RET, u"0", number, 0);
    } else {
        SyntaxNode* value = parseExpression(0, 0, 0);
        result = context_.nodes.makeNode(RET, nullptr, value, number);
    }
    return sequence(nullptr, result);
}

// The value a function gives when control runs off its end. The choice matches the one for a bare
// return, but this is a plain value leaf, since parseFunction wraps the whole body in the RET
// node. Any type other than string or float falls to integer 0.
SyntaxNode* Parser::defaultResult(std::uint16_t returnType) {
    if (returnType == kTypeString) return stringLeaf(u"");
    if (returnType == kTypeFloat) return context_.nodes.makeLeaf(Float, u"0.0", scope(), 0);
    return integerLeaf(u"0");
}

// function: "func" name "(" parameters ")" statement
SyntaxNode* Parser::parseFunction(std::uint16_t ctx) {
    advance();
    // The name is the token's text without its first character: "xsum" is looked up as "sum". The
    // test for an empty text keeps substr from starting past its end.
    const Text name(TextView(current().text).substr(current().text.empty() ? 0 : 1));
    FunctionEntry* function = context_.functions.find(name);
    if (function == nullptr) {
        fail(kFunctionNotDeclared, u"Function has not been defined");
        return nullptr;
    }
    expect(u"Function", CALL);
    expect(u"Function", LeftParent);
    SyntaxNode* chain = nullptr;
    // The declared count bounds the loop, and a missing comma ends it early. With a count of 2,
    // "(a, b)" reads a, steps over the comma, reads b and breaks; in "(a, b, c)" the second comma
    // is consumed, the loop ends, and c then meets the check for ")".
    for (int i = 0; i < function->paramCount; ++i) {
        // Taken before the parameter is parsed, so that messages point at its name and not at the
        // token after it.
        const SourcePlace place = placeOf(current());
        SyntaxNode* parameter = parseExpression(0, ctx, 0);
        // A global of the parameter's name takes the parameter's place; an array cannot hold
        // the argument (its binding would store into the array and take the argument for an
        // index).
        if (parameter != nullptr && parameter->kind == Variable) {
            const VariableEntry* entry = peekVariable(parameter->text(), parameter->scope);
            if (entry != nullptr && entry->scope == 0 && entry->isArray > 0 &&
                entry->isConstant == 0) {
                reportAtToken(context_.diagnostic, kParameterIsArray,
                              u"Parameter " + Text(parameter->text()) +
                                  u" has the name of the global array of line " +
                                  decimal(entry->declPlace.line),
                              place.line, place.column, truePlace(place));
                return nullptr;
            }
            checkParameter(*parameter, place);
            context_.parser.parameterNames[function->number].push_back(Text(parameter->text()));
        }
        // Each parameter becomes an Assign without a right side. They are chained in order ahead
        // of the body, so they come before its first statement.
        chain = sequence(chain, node(Assign, parameter, nullptr));
        if (!at(Comma)) break;
        advance();
    }
    expect(u"Function", RightParent);
    // Loop label 0 cuts the body off from any loop around the definition: a break here needs a
    // loop of the function's own.
    chain = sequence(chain, parseStatement(0, 0));
    // The implicit return belongs to the body's last token (its closing brace).
    const TokenRef last = context_.tokens.previous(context_.parser.current);
    if (last != kNoToken) context_.nodes.place = placeOf(context_.tokens[last]);
    SyntaxNode* body = sequence(chain, defaultResult(function->returnType));
    // The finished tree hangs on the function's entry and not in the surrounding statement chain,
    // hence the null result below.
    function->tree =
        context_.nodes.makeNode(RET, nullptr, body, static_cast<std::uint16_t>(function->number));
    ++context_.parser.functionTrees;
    // Undoes the move to the closing brace, so that later nodes take the cursor's place again.
    context_.nodes.place = placeOf(current());
    // The result is dropped on purpose: the lookup makes the global section current again, which
    // is what parseReturn tests.
    context_.functions.find(kGlobalSection);
    return nullptr;
}

// if: "if" "(" condition ")" statement [ "else" statement ]
SyntaxNode* Parser::parseIf(std::uint16_t loopLabel) {
    advance();
    // Must be set before the parenthesis is parsed, since it governs how the condition is read.
    context_.parser.conditionMode = 1;
    SyntaxNode* condition = parseParenExpr(code(If), u"");
    checkCondition(condition);
    // The enclosing loop's label is handed through, so a break inside either branch leaves that
    // loop. A nested if looks for "else" before this one does, so in "if (a) if (b) x; else y;"
    // the else belongs to b.
    SyntaxNode* then = parseStatement(code(If), loopLabel);
    SyntaxNode* otherwise = nullptr;
    if (at(Else)) {
        advance();
        otherwise = parseStatement(code(If), loopLabel);
    }
    // The outer node holds the condition and an inner If holds both branches; its right child is
    // null when there is no else.
    return node(If, condition, node(If, then, otherwise));
}

// Labels start at 1 because 0 means "not in a loop" to parseLoopExit. The counter is wider than a
// label: after 65535 is handed out it stands at 65536, and the next request fails instead of
// wrapping round to 0.
std::uint16_t Parser::takeLoopLabel() {
    // Labels name their loop in 16-bit fields; a program with more loops does not fit.
    if (context_.parser.nextLoopLabel > 0xFFFF) {
        fail(kProgramTooLarge, u"Program too large: more than 65535 loops");
        return 0;
    }
    return static_cast<std::uint16_t>(context_.parser.nextLoopLabel++);
}

// while: "while" "(" condition ")" statement
SyntaxNode* Parser::parseWhile() {
    advance();
    context_.parser.conditionMode = 1;
    // Taken before the body is parsed, so an outer loop has a lower number than the loops inside
    // it. The body receives this label in place of the enclosing one, which ties break and
    // continue to the innermost loop.
    const std::uint16_t label = takeLoopLabel();
    SyntaxNode* condition = parseParenExpr(code(If), u"");
    checkCondition(condition);
    SyntaxNode* body = parseStatement(code(If), label);
    return node(While, condition, body, label);
}

// foreach: "foreach" "(" list ")" statement
SyntaxNode* Parser::parseForeach() {
    advance();
    const std::uint16_t label = takeLoopLabel();
    SyntaxNode* header = parseParenExpr(code(FOREACH), u"");
    SyntaxNode* body = parseStatement(code(FOREACH), label);
    // The header is passed twice, as left child and as extra child. Both point to one tree, so a
    // change made through one shows through the other.
    SyntaxNode* loop =
        context_.nodes.makeNodeWithExtra(FOREACH, header, body, header, scope(), label, 0);
    return loop;
}

// exit: ("break" | "continue") ";" — only inside a loop.
SyntaxNode* Parser::parseLoopExit(NodeKind kind, std::uint16_t loopLabel) {
    const bool isBreak = kind == Break;
    // Refused before the keyword is consumed, which lets parseBlock stop at once.
    if (loopLabel == 0) {
        fail(kOutsideLoop, isBreak ? u"[break] not permitted outside a loop"
                                   : u"[continue] not permitted outside a loop");
        return nullptr;
    }
    advance();
    expect(isBreak ? u"break" : u"continue", SemiColon);
    // The label sits in the same field as in the While node, and that is how the exit finds its
    // loop.
    return node(kind, nullptr, nullptr, loopLabel);
}

// inline statement: ("_store" | "_inc" | "_dec") expression ";"
SyntaxNode* Parser::parseInlineStatement(NodeKind kind, std::uint16_t ctx) {
    advance();
    // Must come before the expression is parsed, while the cursor is still on the name being
    // written.
    noteWrite(current().text);
    SyntaxNode* expression = parseExpression(0, ctx, 0);
    // Operand first, operator after it as a childless node: the operation applies to what the
    // expression just produced.
    SyntaxNode* result = sequence(expression, node(kind, nullptr, nullptr));
    expect(u"inline", SemiColon);
    return result;
}

// accumulate: "_acc" expression "," expression ";"
SyntaxNode* Parser::parseAccumulate(std::uint16_t ctx) {
    advance();
    // Only the first operand is written to; the second is merely read, so it is not noted.
    noteWrite(current().text);
    SyntaxNode* first = parseExpression(0, ctx, 0);
    expect(u"inline", Comma);
    SyntaxNode* second = parseExpression(0, ctx, 0);
    expect(u"inline", SemiColon);
    return node(ACCU, first, second);
}

// increment statement: ("++" | "--") variable ... ";"
SyntaxNode* Parser::parseIncrementStatement(std::uint16_t ctx) {
    const NodeKind kind = at(AddOne) ? INC : DEC;
    advance();
    noteWrite(current().text);
    // Making the leaf does not move the cursor, so the expression below starts at the same
    // variable. "++a + 2;" gives a as the left child and the whole of a + 2 as the right.
    SyntaxNode* variable = variableLeaf(kTypeInteger);
    SyntaxNode* expression = parseExpression(0, ctx, kTypeInteger);
    SyntaxNode* result = node(kind, variable, expression, kTypeInteger, 1);
    expect(u"PlusOne", SemiColon);
    return result;
}

// timer: "inittimer" [ "(" ")" ] ";"
SyntaxNode* Parser::parseTimer() {
    advance();
    // The parentheses may be left out, but once opened they must be closed, with nothing between
    // them.
    if (at(LeftParent)) {
        advance();
        expect(u"Timer", RightParent);
    }
    expect(u"Timer", SemiColon);
    return node(INITTIMER, nullptr, nullptr);
}

// putc / randomizearray: name "(" expression ")" ";"
SyntaxNode* Parser::parseParenStatement(NodeKind kind, std::u16string_view contextWord,
                                        std::uint16_t ctx) {
    advance();
    SyntaxNode* argument = parseParenExpr(ctx, u"");
    SyntaxNode* result = node(kind, argument, nullptr);
    expect(contextWord, SemiColon);
    return result;
}

// print: ("print" | "prts") "(" item { "," item } ")" ";" — print adds a line end.
SyntaxNode* Parser::parsePrint(std::uint16_t ctx) {
    // Gives each item a PRTS node of its own, so no PRINT node is made: print(a, b) becomes PRTS
    // a, PRTS b and a PRTS for the line end, while prts(a, b) has only the first two.
    const bool newLine = at(PRINT);
    advance();
    expect(u"print", LeftParent);
    SyntaxNode* chain = nullptr;
    for (;;) {
        // A string literal is taken as a leaf and not as the start of an expression, so an infix
        // operator after it is not read and the check for ")" meets it.
        SyntaxNode* argument = at(String) ? literalLeaf(0) : parseExpression(0, ctx, 0);
        SyntaxNode* item = node(PRTS, argument, nullptr);
        if (at(LeftParent)) {
            // A suffix after a failed primary is still read, but there is nothing to hang it on.
            SyntaxNode* index = parseParenExpr(ctx, u"0");
            if (argument != nullptr) context_.nodes.setExtra(*argument, index);
        }
        chain = sequence(chain, item);
        if (!at(Comma)) break;
        advance();
        // After a trailing comma at the end of the file there is no item to parse; the checks
        // below report what is missing.
        if (at(EndOfFile)) break;
    }
    // The text is a backslash followed by an n, two characters and not a line feed.
    if (newLine) chain = sequence(chain, node(PRTS, stringLeaf(u"\\n"), nullptr));
    expect(u"Print", RightParent);
    expect(u"Print", SemiColon);
    return chain;
}

// redim: "redim" "(" array "," size ")" ";"
SyntaxNode* Parser::parseRedim() {
    advance();
    expect(u"ReDim", LeftParent);
    SyntaxNode* array = parseExpression(0, 0, 0);
    expect(u"Redim", Comma);
    SyntaxNode* size = parseExpression(0, 0, 0);
    expect(u"ReDim", RightParent);
    expect(u"ReDim", SemiColon);
    // The children are in the reverse of source order: size on the left, array on the right.
    return node(REDIM, size, array);
}

// object statement: object.destroy ";" | object.newrec "(" [key] ")" ";"
//                 | object.convert "(" source ")" ";" | object.replace "(" index "," value ")" ";"
SyntaxNode* Parser::parseObjectStatement(std::uint16_t ctx) {
    // A copy, because the kind and the object's details are still needed after the cursor has
    // moved on.
    const Token object = current();
    advance();
    SyntaxNode* left = nullptr;
    SyntaxNode* right = nullptr;
    switch (object.kind) {
        case KILLOBJ: expect(u"Destroy", SemiColon); break;
        case NEWREC:
            // The "0" is the key used when none is written.
            right = parseParenExpr(ctx, u"0");
            expect(u"NewRecord", SemiColon);
            break;
        case CONVERT:
            right = parseParenExpr(ctx, u"");
            expect(u"Convert", SemiColon);
            break;
        default:  // REPLACE
            expect(u"replace", LeftParent);
            left = parseExpression(0, ctx, 0);
            expect(u"replace", Comma);
            right = parseExpression(0, ctx, 0);
            expect(u"replace", RightParent);
            expect(u"Replace", SemiColon);
            break;
    }
    return context_.nodes.makeObjectNode(object.kind, left, right, scope(), &object);
}

// add: object.add "(" item { "," item } ")" ";"
SyntaxNode* Parser::parseAddObject(std::uint16_t ctx) {
    const Token object = current();
    advance();
    expect(u"addobj", LeftParent);
    SyntaxNode* chain = nullptr;
    for (;;) {
        SyntaxNode* argument = at(String) ? literalLeaf(0) : parseExpression(0, ctx, 0);
        // Each item gets its own ADDOBJ node naming the same object, so add(a, b) is two additions
        // in source order. The Sequence nodes that join them carry the object as well.
        SyntaxNode* item =
            context_.nodes.makeObjectNode(ADDOBJ, argument, nullptr, scope(), &object);
        if (at(LeftParent)) {
            SyntaxNode* index = parseParenExpr(ctx, u"0");
            if (argument != nullptr) context_.nodes.setExtra(*argument, index);
        }
        chain = context_.nodes.makeObjectNode(Sequence, chain, item, scope(), &object);
        if (!at(Comma)) break;
        expect(u"addobj", Comma);
        if (at(EndOfFile)) break;
    }
    expect(u"addobj", RightParent);
    expect(u"addobj", SemiColon);
    return chain;
}

// assignment: variable [ "(" index ")" ] "=" expression ";" | object "new" kind ";"
//           | "dim" array ";" | pointer-access "=" expression ";"
SyntaxNode* Parser::parseAssignment(std::uint16_t ctx) {
    const bool isDim = at(DIM);
    const bool isPoke = at(POKE);
    std::uint16_t pokeFlags = 0;
    if (isDim) {
        advance();
        if (!at(Variable)) {
            fail(kExpectingVariable, u"Expecting variable, found " + kindText(currentKind()));
            return nullptr;
        }
    } else if (isPoke) {
        // The flags belong to the pointer-access token, so they are saved before the cursor leaves
        // it and put on the finished node.
        pokeFlags = current().flags;
        advance();
    }
    context_.foundVariable = -1;
    // A store through a pointer leaves the pointer variable itself unchanged, so it does not count
    // as a write to that name.
    if (!isPoke) noteWrite(current().text);
    VariableEntry* entry =
        findVariable(context_.variables, context_.functionNames, current().text, scope());
    std::uint16_t type = 0;
    // A name without an entry or without a declaration is no error here: type stays 0 and the last
    // branch below treats it as a plain variable.
    if (entry != nullptr) {
        context_.foundVariable = entry->number;
        if (entry->declToken != kNoToken) {
            type = entry->declaredType;
            if (entry->hasLinkedLiteral) entry->linkText = entry->linkedLiteral;
        }
    }
    SyntaxNode* result = nullptr;
    if (isDim) {
        // Nothing is built for "dim"; the name is stepped over and the result stays null.
        advance();
    } else if (type == kTypeObject) {
        SyntaxNode* variable = variableLeaf(kTypeObject);
        advance();
        expect(u"new", NEW);
        if (entry != nullptr) entry->type = kTypeObject;
        std::uint16_t objectKind = 0;
        SyntaxNode* source = nullptr;
        std::uint16_t flags = 0;
        // The assignment binds tighter than the comma, so each case stores the kind first and then
        // advances. For Array the order matters, since the flags are read from the token being
        // left.
        switch (currentKind()) {
            case List: objectKind = kFlagList, advance(); break;
            case Record: objectKind = kFlagRecord, advance(); break;
            case Array: objectKind = current().flags | kFlagArray, advance(); break;
            case AnyObject: objectKind = kFlagAnyObject, advance(); break;
            default:
                // Anything but a kind word is an expression that supplies the object, and the flag
                // marks the node as having that second operand.
                source = parseExpression(0, ctx, 0);
                flags = kFlagTwoOperand;
                break;
        }
        // With a source expression the kind is not known here, so the entry keeps the one it had.
        if (entry != nullptr && flags == 0) entry->objectKind = objectKind;
        result = node(NEW, variable, source, 0, flags);
    } else if (type != 0 && entry != nullptr && entry->isArray != 0) {
        SyntaxNode* variable = variableLeaf(type);
        advance();
        SyntaxNode* index = parseParenExpr(ctx, u"0");
        expect(u"Assign", Assign);
        SyntaxNode* value = parseExpression(0, ctx, type);
        // Variable and value fill the two ordinary children, so the index goes into the extra one.
        result = context_.nodes.makeNodeWithExtra(isPoke ? POKE : Assign, variable, value, index,
                                                  scope(), type, isPoke ? pokeFlags : 0);
    } else {
        // The leaf is made from the token under the cursor, so it must come before the advance.
        SyntaxNode* variable = variableLeaf(type, current().flags);
        advance();
        expect(u"Assign", Assign);
        SyntaxNode* value = parseExpression(0, ctx, 0);
        result = node(isPoke ? POKE : Assign, variable, value, 0, isPoke ? pokeFlags : 0);
    }
    expect(u"Assign", SemiColon);
    return result;
}

// block: "{" { statement } "}"
SyntaxNode* Parser::parseBlock(std::uint16_t ctx, std::uint16_t loopLabel) {
    expect(u"Left Curly", LeftBrace);
    SyntaxNode* chain = nullptr;
    while (!at(RightBrace) && !at(EndOfFile)) {
        // Read before parsing, because the cursor may stand in another scope once the statement is
        // done.
        const std::uint16_t startScope = scope();
        const TokenRef start = context_.parser.current;
        SyntaxNode* statement = parseStatement(ctx, loopLabel);
        // A Sequence node is added even when the statement is null, so a declaration still
        // lengthens the chain. An empty block returns null.
        chain = context_.nodes.makeNode(Sequence, chain, statement, startScope);
        // A statement refused at its first token would be tried again and again until the
        // statement count runs out, and "Stack overflow" would hide the real message.
        if (context_.diagnostic.code != 0 && context_.parser.current == start) return chain;
    }
    expect(u"Left Curly", RightBrace);
    return chain;
}

}  // namespace qz
