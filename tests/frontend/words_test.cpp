// Word classification and the symbol tables the lexer fills while it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "frontend/lex_fixture.h"

namespace qz::test {
namespace {

// Lexes small programs and checks how each word is classified: the kind, type, flags and link of
// its token, and the row it gets in the variable, name or function table. Most tests require code
// 0 first and then look into the context; the error cases compare the code and the exact message.
// Expected slot numbers follow the order of the words in the source, so adding a word to a program
// shifts the numbers after it. The tests near the end fill a table to its last allowed entry and
// then add one more.
const VariableEntry* variable(CompileContext& context, std::string_view key) {
    return context.variables.peek(T(key));
}
// The class has to be named because one text can be in the table as a variable, a number and a
// string at once.
const VariableEntry* numberConstant(CompileContext& context, std::string_view text) {
    return context.variables.peek(T(text), SymbolClass::NumberConstant);
}
const VariableEntry* stringConstant(CompileContext& context, std::string_view text) {
    return context.variables.peek(T(text), SymbolClass::StringConstant);
}

std::vector<std::string> variableKeys(const CompileContext& context) {
    std::vector<std::string> keys;
    context.variables.forEach(
        [&](const Text& key, const VariableEntry&) { keys.push_back(S(key)); });
    // Sorted so that the expected lists do not depend on the order in which forEach visits the
    // table.
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(Words, DeclaredFunctionAndItsDefinition) {
    Lexed lexed =
        lexSource("declare.s greet(1);\r\nfunc greet(name) {\r\nprint name;\r\n}\r\nx;\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // An entry reads kind, text, type, flags, line:column and section. The (1) of the declaration
    // gives no tokens, since the count is read straight from the characters. Section 1 runs from
    // the parenthesis after the defined name to the closing brace; the name itself is still in
    // section 0.
    EXPECT_EQ(
        describeTokens(*lexed),
        (std::vector<std::string>{"Code Start '' t117 f0 0:1 s0", "Declare '' t117 f4 1:10 s0",
                                  "Function 'greet' t0 f0 1:16 s0", "SemiColon '' t0 f0 1:20 s0",
                                  "Function '' t0 f0 2:4 s0", "CALL '^greet' t0 f0 2:10 s0",
                                  "LeftParent '' t0 f0 2:11 s1", "Variable 'name' t115 f0 2:15 s1",
                                  "RightParent '' t0 f0 2:16 s1", "LeftBrace '' t0 f0 2:18 s1",
                                  "PRINT '' t0 f0 3:5 s1", "Variable 'name' t115 f0 3:10 s1",
                                  "SemiColon '' t0 f0 3:11 s1", "RightBrace '' t0 f0 4:1 s1",
                                  "Variable 'x' t115 f0 5:1 s0", "SemiColon '' t0 f0 5:2 s0",
                                  "End of file '' t0 f0 6:1 s0"}));

    // This row comes from the declare line; its kind CALL is what makes the later use of greet a
    // call.
    const NameEntry* name = lexed->names.peek(u"greet");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->resultType, kTypeString);
    EXPECT_EQ(name->tokenKind, code(NodeKind::CALL));
    EXPECT_EQ(name->paramCount, 1);
    EXPECT_EQ(name->passCount, 0);

    // This row comes from the definition. The func line names no type, so the string result can
    // only stem from the declaration.
    const FunctionEntry* function = lexed->functions.peek(u"greet");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->number, 1);
    EXPECT_EQ(function->paramCount, 1);
    EXPECT_EQ(function->returnType, kTypeString);
    EXPECT_EQ(function->codeAddress, kNoInstruction);
    EXPECT_EQ(lexed->functionNames[1], u"greet");
    EXPECT_EQ(lexed->nextFunctionNumber, 2);

    // Locals are keyed by function and name and numbered from 0 within their function, so the
    // parameter uses up no global slot.
    const VariableEntry* parameter = variable(*lexed, "greet-name");
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->number, 0);
    EXPECT_EQ(parameter->scope, 1);
    EXPECT_EQ(parameter->type, kTypeInteger);
    EXPECT_EQ(parameter->declaredName, u"name");
    EXPECT_EQ(lexed->functions.peek(u"greet")->nextLocal, 1);
    // Back in the global section after the body's closing brace.
    EXPECT_EQ(variable(*lexed, "x")->scope, 0);
    // Slots 0 to 2 hold the predefined constants, so the first global of a program gets 3.
    EXPECT_EQ(variable(*lexed, "x")->number, 3);
}

TEST(Words, ByReferenceDeclarationSetsPassCount) {
    Lexed lexed = lexSource("declare.f @@swap(2);\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // The name is entered without its @@ prefix, which shows only in passCount; the 2 in
    // parentheses still sets paramCount.
    const NameEntry* name = lexed->names.peek(u"swap");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->resultType, kTypeFloat);
    EXPECT_EQ(name->paramCount, 2);
    EXPECT_EQ(name->passCount, 1);
}

TEST(Words, DeclaringABuiltInNameReplacesItsRow) {
    Lexed lexed = lexSource("declare len(1);\r\nx = len(y);\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // The declaration overwrites the built-in row for len, so the use in the second line becomes a
    // CALL token and not the LEN token it gives otherwise.
    EXPECT_EQ(lexed->names.peek(u"len")->tokenKind, code(NodeKind::CALL));
    EXPECT_EQ(kindsAndTexts(*lexed)[5], "CALL ^len");
}

TEST(Words, BuiltInCallEmptiesLastVariable) {
    // After the built-in name, 5 has no variable to link to.
    Lexed lexed = lexSource("x.f = len(5);\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    EXPECT_EQ(kindsAndTexts(*lexed),
              (std::vector<std::string>{"Variable x", "Assign", "LEN ^len", "LeftParent",
                                        "Integer 5", "RightParent", "SemiColon", "End of file"}));
    // inOrder counts Code Start, which kindsAndTexts leaves out, so index 5 is the literal. Had it
    // linked to the float x, it would also have become a Float token.
    EXPECT_EQ(lexed->tokens.linkOf(lexed->tokens.inOrder()[5]), kNoToken);
}

TEST(Words, FunctionDefinedButNeverDeclaredIsAVariable) {
    Lexed lexed = lexSource("func foo() { }\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // The definition alone does not make foo callable: its name comes out as a plain variable. The
    // single function row is one that exists without any function, as a program with one declared
    // and defined function has two.
    EXPECT_EQ(kindsAndTexts(*lexed)[1], "Variable foo");
    EXPECT_EQ(lexed->functions.size(), 1u);
}

TEST(Words, LocalsAreNumberedPerFunctionAndGlobalsHideThem) {
    Lexed lexed =
        lexSource("a = 1;\r\ndeclare f(2);\r\nfunc f(a, b) {\r\nc = a;\r\n}\r\nd = 2;\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // There is no "f-a": the parameter a finds the global a, which was there first, and makes no
    // local. So b gets local slot 0 and c gets 1. Globals and numbers share one count: a 3, 1 4, d
    // 5, 2 6, which leaves 7 as the next.
    EXPECT_EQ(variableKeys(*lexed),
              (std::vector<std::string>{"", "0", "1", "2", "\\n", "a", "d", "f-b", "f-c"}));
    EXPECT_EQ(variable(*lexed, "f-b")->number, 0);
    EXPECT_EQ(variable(*lexed, "f-c")->number, 1);
    EXPECT_EQ(variable(*lexed, "a")->number, 3);
    EXPECT_EQ(numberConstant(*lexed, "1")->number, 4);
    EXPECT_EQ(variable(*lexed, "d")->number, 5);
    EXPECT_EQ(numberConstant(*lexed, "2")->number, 6);
    EXPECT_EQ(lexed->nextGlobal, 7);
}

TEST(Words, DeclarationKeepsCaseButUsesAreLowerCase) {
    Lexed lexed = lexSource("int Count;\r\nCount = 1;\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    ASSERT_NE(variable(*lexed, "Count"), nullptr);
    ASSERT_NE(variable(*lexed, "count"), nullptr);
    // The declaration enters "Count" as written, but the second line looks for "count", does not
    // find it and makes a new variable. One source name thus owns two slots, 3 and 4.
    EXPECT_EQ(variable(*lexed, "Count")->number, 3);
    EXPECT_EQ(variable(*lexed, "count")->number, 4);
    EXPECT_EQ(variable(*lexed, "Count")->declaredName, u"Count");
}

TEST(Words, SuffixesTypeTokensButNotNames) {
    Lexed lexed = lexSource("x.s = \"a\";\r\nx = 1;\r\nx$ = 2;\r\nq.o; r.p; t.d; u.z;\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    std::vector<std::string> variables;
    for (TokenRef ref : lexed->tokens.inOrder()) {
        const Token& token = lexed->tokens[ref];
        if (token.kind == NodeKind::Variable)
            variables.push_back(S(token.text) + " t" + std::to_string(token.type));
    }
    // A token takes its type from the suffix at that place, so x is 117 in the first line and 115
    // in the second. The unknown suffix .z falls back to integer, 115.
    EXPECT_EQ(variables, (std::vector<std::string>{"x t117", "x t115", "x$ t117", "q t118",
                                                   "r t119", "t t116", "u t115"}));
    // x.s declared x as a string; x only found it; x$ is a variable of its own.
    EXPECT_EQ(variable(*lexed, "x")->type, kTypeString);
    EXPECT_EQ(variable(*lexed, "x$")->type, kTypeString);
}

TEST(Words, DeclarationStatementDeclaresEveryWordNotAfterAssign) {
    Lexed lexed = lexSource("string a, b = 5, 7;\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // The Assign makes the 5 a literal, but the comma ends that effect, so 7 is declared like a
    // and b and becomes a variable named "7", not a constant.
    EXPECT_EQ(
        kindsAndTexts(*lexed),
        (std::vector<std::string>{"Initialize_VAR", "Variable a", "Comma", "Variable b", "Assign",
                                  "Integer 5", "Comma", "Variable 7", "SemiColon", "End of file"}));
    EXPECT_EQ(variable(*lexed, "a")->type, kTypeString);
    EXPECT_EQ(variable(*lexed, "7")->isConstant, 0);
    // In a declaration the literal is not linked.
    EXPECT_EQ(lexed->tokens.linkOf(lexed->tokens.inOrder()[6]), kNoToken);
}

TEST(Words, NumbersAreEnteredEveryTimeStringsOnce) {
    Lexed lexed = lexSource("a = 5;\r\nb = 5;\r\nc = \"s\";\r\nd = \"s\";\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    const VariableEntry* five = numberConstant(*lexed, "5");
    ASSERT_NE(five, nullptr);
    // Slots in source order: a 3, 5 4, b 5, 5 again 6, c 7, "s" 8, d 9. The second "s" finds its
    // entry and takes no slot, so the next free one is 10.
    EXPECT_EQ(five->number, 6);  // the second 5 replaced the entry of the first (number 4)
    EXPECT_EQ(five->isConstant, 1);
    EXPECT_EQ(five->linkText, u"5");
    EXPECT_EQ(five->declaredName, u"5");
    EXPECT_EQ(five->type, kTypeInteger);
    const VariableEntry* text = stringConstant(*lexed, "s");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->number, 8);
    EXPECT_EQ(text->type, kTypeString);
    EXPECT_EQ(lexed->nextGlobal, 10);
}

// A string literal names only the constant of its text: a variable of that name, declared
// before or after it, global or local, and a number written alike are entries of their own.
TEST(Words, StringLiteralsVariablesAndNumbersNeverFindOneAnother) {
    Lexed lexed = lexSource(
        "abc = 1;\r\nx = \"abc\";\r\ns$ = \"n\";\r\nn = 5;\r\nt$ = \"5\";\r\n"
        "declare f(0);\r\nfunc f() {\r\nu$ = \"loc\";\r\nloc = 2;\r\n}\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    struct Case {
        const char* key;
        SymbolClass symbolClass;
        std::uint16_t number;
        std::uint16_t type;
        std::uint16_t isConstant;
    };
    // Globals and constants share one count: abc 3, 1 4, x 5, "abc" 6, s$ 7, "n" 8, n 9, 5 10, t$
    // 11, "5" 12. Inside f, the constants "loc" and 2 still take global slots 13 and 14, while u$
    // and loc are locals 0 and 1. That leaves 15 as the next global.
    const Case cases[] = {
        {"abc", SymbolClass::Variable, 3, kTypeInteger, 0},
        {"abc", SymbolClass::StringConstant, 6, kTypeString, 1},
        {"n", SymbolClass::StringConstant, 8, kTypeString, 1},
        {"n", SymbolClass::Variable, 9, kTypeInteger, 0},
        {"5", SymbolClass::NumberConstant, 10, kTypeInteger, 1},
        {"5", SymbolClass::StringConstant, 12, kTypeString, 1},
        {"loc", SymbolClass::StringConstant, 13, kTypeString, 1},
        {"f-loc", SymbolClass::Variable, 1, kTypeInteger, 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.key);
        const VariableEntry* entry = lexed->variables.peek(T(item.key), item.symbolClass);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->number, item.number);
        EXPECT_EQ(entry->type, item.type);
        EXPECT_EQ(entry->isConstant, item.isConstant);
    }
    EXPECT_EQ(variable(*lexed, "5"), nullptr);
    EXPECT_EQ(numberConstant(*lexed, "n"), nullptr);
    EXPECT_EQ(lexed->nextGlobal, 15);
}

TEST(Words, LiteralTakesTheTypeOfItsVariable) {
    // f.d is a float, so both literals become Float and f's token links to the last one.
    Lexed lexed = lexSource("f.d = 0;\r\nf.d = 2;\r\ni = 2.5;\r\ns$ = 3;\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // The number after -> is the index of the linked token, with Code Start as 0. Only the kind
    // follows the variable; the type still tells how the literal was written. So 0 becomes a Float
    // of type 115, while 2.5 assigned to the integer i is an Integer of type 116. A string
    // variable leaves the 3 an Integer.
    EXPECT_EQ(
        describeTokens(*lexed),
        (std::vector<std::string>{"Code Start '' t117 f0 0:1 s0", "Variable 'f' t116 f0 1:4 s0 ->7",
                                  "Assign '' t0 f0 1:7 s0", "Float '0' t115 f0 1:8 s0 ->1",
                                  "SemiColon '' t0 f0 1:9 s0", "Variable 'f' t116 f0 2:3 s0",
                                  "Assign '' t0 f0 2:6 s0", "Float '2' t115 f0 2:7 s0 ->1",
                                  "SemiColon '' t0 f0 2:8 s0", "Variable 'i' t115 f0 3:1 s0 ->11",
                                  "Assign '' t0 f0 3:4 s0", "Integer '2.5' t116 f0 3:7 s0 ->9",
                                  "SemiColon '' t0 f0 3:8 s0", "Variable 's$' t117 f0 4:2 s0 ->15",
                                  "Assign '' t0 f0 4:5 s0", "Integer '3' t115 f0 4:6 s0 ->13",
                                  "SemiColon '' t0 f0 4:7 s0", "End of file '' t0 f0 5:1 s0"}));
}

TEST(Words, IndexesAndArrayValuesStayIntegers) {
    Lexed lexed = lexSource("f.d = (5);\r\ndim a.f(3);\r\na.f = 2;\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // Both targets are floats, yet the 5 behind a parenthesis and the 2 stored into an array stay
    // Integer, unlike a literal assigned directly to a float variable.
    EXPECT_EQ(
        kindsAndTexts(*lexed),
        (std::vector<std::string>{"Variable f", "Assign", "LeftParent", "Integer 5", "RightParent",
                                  "SemiColon", "DIM", "Variable a", "SemiColon", "Variable a",
                                  "Assign", "Integer 2", "SemiColon", "End of file"}));
}

TEST(Words, DimReadsItsCountFromTheCharacters) {
    Lexed lexed = lexSource("dim a(10);\r\ndim b( 1 2 );\r\ndim c(99999999999999999999);\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    EXPECT_EQ(
        kindsAndTexts(*lexed),
        (std::vector<std::string>{"DIM", "Variable a", "SemiColon", "DIM", "Variable b",
                                  "SemiColon", "DIM", "Variable c", "SemiColon", "End of file"}));
    EXPECT_EQ(variable(*lexed, "a")->isArray, 10);
    // Leading blanks are skipped and the first number counts; the 2 after it is ignored without an
    // error.
    EXPECT_EQ(variable(*lexed, "b")->isArray, 1);
    // Saturates; the machine refuses the size at run time.
    EXPECT_EQ(variable(*lexed, "c")->isArray, std::numeric_limits<std::int32_t>::max());
}

TEST(Words, DeclareAndArraySuffixes) {
    struct Case {
        const char* source;
        std::uint16_t type;
        std::uint16_t flags;
    };
    const Case cases[] = {
        {"declare f(0);\r\n", kTypeInteger, 1},      {"declare.i f(0);\r\n", kTypeInteger, 1},
        {"declare$ f(0);\r\n", kTypeString, 4},      {"declare.s f(0);\r\n", kTypeString, 4},
        {"declare.d f(0);\r\n", kTypeFloat, 2},      {"declare.f f(0);\r\n", kTypeFloat, 2},
        {"declare.p f(0);\r\n", kTypePointer, 8193}, {"array$ a;\r\n", kTypeString, 4},
        {"ARRAY.F a;\r\n", kTypeFloat, 2},           {"array.i a;\r\n", kTypeInteger, 1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.source);
        Lexed lexed = lexSource(item.source);
        ASSERT_EQ(lexed.code, 0) << lexed.message();
        // Index 1 is the keyword, right after Code Start. Each case lexes in a fresh context, so
        // declareType cannot be left over from the case before.
        const Token& keyword = lexed->tokens[lexed->tokens.inOrder()[1]];
        EXPECT_EQ(keyword.type, item.type);
        EXPECT_EQ(keyword.flags, item.flags);
        EXPECT_EQ(lexed->lexer.declareType, item.type);
    }
}

TEST(Words, PointerAccess) {
    struct Case {
        const char* access;
        std::uint16_t flags;
    };
    const Case cases[] = {{"p\\d", 2}, {"p\\f", 2}, {"P\\S", 4}, {"p\\o", 64}, {"p\\i", 1}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.access);
        // The first line makes p a pointer, as access through an unknown name is an error. One
        // access then gives two tokens: POKE, whose flags carry the letter after the backslash,
        // and the pointer variable itself. The literal is therefore at index 8.
        Lexed lexed = lexSource(std::string("p.p = 0;\r\n") + item.access + " = 1.5;\r\n");
        ASSERT_EQ(lexed.code, 0) << lexed.message();
        const auto tokens = lexed->tokens.inOrder();
        const Token& poke = lexed->tokens[tokens[5]];
        const Token& pointer = lexed->tokens[tokens[6]];
        EXPECT_EQ(poke.kind, NodeKind::POKE);
        EXPECT_EQ(poke.text, u"p");
        EXPECT_EQ(poke.flags, item.flags);
        EXPECT_EQ(pointer.kind, NodeKind::Variable);
        EXPECT_EQ(pointer.type, kTypePointer);
        // The variable is a pointer, so the literal is not linked and keeps its kind.
        EXPECT_EQ(lexed->tokens[tokens[8]].kind, NodeKind::Float);
        EXPECT_EQ(lexed->tokens.linkOf(tokens[8]), kNoToken);
    }
}

TEST(Words, ObjectMethods) {
    Lexed lexed = lexSource(
        "mylist = 0;\r\nmylist.add(5);\r\nmylist.address(5);\r\nmylist.INDEX(1);\r\n"
        "mylist.position;\r\nmylist.newrec; mylist.get;\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    std::vector<std::string> methods;
    const auto tokens = lexed->tokens.inOrder();
    for (TokenRef ref : tokens) {
        // Object and method merge into one token whose kind is the method and whose text is the
        // object. Both add and address give ADDOBJ, and INDEX matches despite its capitals.
        const Token& token = lexed->tokens[ref];
        // The literal 0 links to mylist's declaring token too.
        if (lexed->tokens.linkOf(ref) == tokens[1] && token.kind != NodeKind::Integer)
            methods.push_back(std::string(kindName(token.kind)) + " " + S(token.text));
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"ADDOBJ mylist", "ADDOBJ mylist", "NDXOBJ mylist",
                                                 "OBJPOS mylist", "NEWREC mylist", "GET mylist"}));
}

TEST(Words, ReadCountSkipsUpToTheParenthesis) {
    Lexed lexed = lexSource("declare f x y (3);\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // The words x and y are passed over on the way to the parenthesis: they change neither the
    // count nor the token list.
    EXPECT_EQ(lexed->names.peek(u"f")->paramCount, 3);
    EXPECT_EQ(kindsAndTexts(*lexed),
              (std::vector<std::string>{"Declare", "Function f", "SemiColon", "End of file"}));
}

struct WordErrorCase {
    const char* source;
    int code;
    const char* message;
};

class WordDiagnostic : public ::testing::TestWithParam<WordErrorCase> {};

TEST_P(WordDiagnostic, ExactText) {
    Lexed lexed = lexSource(GetParam().source);
    EXPECT_EQ(lexed.code, GetParam().code);
    EXPECT_EQ(lexed.message(), GetParam().message);
}

// Each source runs into one error, and the message must match to the character, including the
// places where a word and its text have no space between them. The Dim cases show that a missing
// count, a missing parenthesis and a tab before the digit are all refused with the same message.
INSTANTIATE_TEST_SUITE_P(
    Words, WordDiagnostic,
    ::testing::Values(
        WordErrorCase{"int X.s;\r\n", 10, "In type initializing, not allowed to set type 'X.s'"},
        WordErrorCase{"x = 1.2.3;\r\n", 10, "Invalid float found '1.2.3'"},
        // x was a local of f; after the body the literal looks for it in the global section.
        WordErrorCase{"declare f(0);\r\nfunc f() { x }\r\n5;\r\n", 11,
                      "variable undefined 'x' on line 3, col = 1"},
        WordErrorCase{"declare f(0);\r\nfunc f() { x }\r\nlen;\r\n", 12,
                      "variable undefined 'x' on line 2, col = 14"},
        WordErrorCase{"x;\r\nq\\d = 1;\r\n", 13, "Pointerq not yet defined. on line 1, col = 3"},
        WordErrorCase{"x;\r\nm.add(5);\r\n", 13, "Object m not yet defined. on line 1, col = 3"},
        WordErrorCase{"dim a();\r\n", 13, "Invalid Dim parameter on line 1, col = 6"},
        WordErrorCase{"dim a;\r\n", 13, "Invalid Dim parameter on line 1, col = 6"},
        WordErrorCase{"dim a(\t1);\r\n", 13, "Invalid Dim parameter on line 1, col = 6"},
        WordErrorCase{"declare f(0);\r\nfunc f() { }\r\nfunc f() { }\r\n", 16,
                      "Function already declared on line 3, col = 6"},
        WordErrorCase{"declare f;\r\n", 17,
                      "Invalid parameter for declared function on line 1, col = 10"},
        WordErrorCase{"declare f(66);\r\n", 27,
                      "Program too large: more than 65 parameters on line 1, col = 10"}));

TEST(Words, SixtyFiveParametersAreAllowed) {
    Lexed lexed = lexSource("declare f(65);\r\n");
    ASSERT_EQ(lexed.code, 0) << lexed.message();
    // The largest accepted count; 66 is refused with code 27 in the table above.
    EXPECT_EQ(lexed->names.peek(u"f")->paramCount, 65);
}

// Globals and constants share slots 0..65534; the slot after them is refused.
TEST(Words, TooManyGlobalSlots) {
    std::string source;
    // Three slots are the predefined constants; each number literal takes a new one.
    for (int literal = 0; literal < 65532; ++literal)
        source += "1 ";
    // Equal numbers do not share an entry, so 65532 times the same literal fills slots 3 to 65534.
    // The next slot would be 65535, and the x added below is refused for needing it.
    Lexed fits = lexSource(source + "\r\n");
    ASSERT_EQ(fits.code, 0) << fits.message();
    EXPECT_EQ(fits->nextGlobal, 65535);
    Lexed refused = lexSource(source + "x\r\n");
    EXPECT_EQ(refused.code, 27);
    EXPECT_EQ(refused.message(),
              "Program too large: more than 65535 variables and constants on line 1, col = 131066");
}

TEST(Words, TooManyLocalSlots) {
    std::string body;
    for (int local = 0; local < 65535; ++local)
        body += "v" + std::to_string(local) + " ";
    Lexed fits = lexSource("declare f(0);\r\nfunc f() {\r\n" + body + "}\r\n");
    ASSERT_EQ(fits.code, 0) << fits.message();
    // Names v0 to v65534 fill local slots 0 to 65534. They count apart from the globals, so the
    // global table stays almost empty, but one local more gives the same message.
    EXPECT_EQ(fits->functions.peek(u"f")->nextLocal, 65535);
    Lexed refused = lexSource("declare f(0);\r\nfunc f() {\r\n" + body + "extra }\r\n");
    EXPECT_EQ(refused.code, 27);
    // The column is that of the last letter of "extra", five characters after the end of the body.
    EXPECT_EQ(refused.message(),
              "Program too large: more than 65535 variables and constants on line 3, col = " +
                  std::to_string(body.size() + 5));
}

TEST(Words, TooManyFunctions) {
    std::string source;
    for (int function = 1; function <= 8193; ++function) {
        const std::string name = "f" + std::to_string(function);
        source += "declare " + name + "(0);\r\nfunc " + name + "() { }\r\n";
    }
    Lexed fits = lexSource(source);
    ASSERT_EQ(fits.code, 0) << fits.message();
    EXPECT_EQ(fits->functionNames[8193], u"f8193");
    Lexed refused = lexSource(source + "declare g(0);\r\nfunc g() { }\r\n");
    EXPECT_EQ(refused.code, 27);
    EXPECT_EQ(refused.message(),
              "Program too large: more than 8193 functions on line 16388, col = 6");
}

TEST(Words, TwoCompilesOfOneSourceGiveTheSameTables) {
    const char* source = "declare f(1);\r\nfunc f(a) { b = a; }\r\nc = \"t\"; d = 1.5;\r\n";
    Lexed first = lexSource(source);
    ASSERT_EQ(first.code, 0);
    // The same context, loaded again: nothing of the first compile survives.
    loadText(*first, T(source));
    ASSERT_EQ(lex(*first), 0);
    Lexed second = lexSource(source);
    EXPECT_EQ(describeTokens(*first), describeTokens(*second));
    EXPECT_EQ(variableKeys(*first), variableKeys(*second));
    EXPECT_EQ(first->nextGlobal, second->nextGlobal);
    EXPECT_EQ(first->functions.size(), 2u);
}

}  // namespace
}  // namespace qz::test
