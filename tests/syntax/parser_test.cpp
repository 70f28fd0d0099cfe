/*
 * Feeds short QZLang sources to the front end and checks what it leaves behind: syntax trees, loop
 * labels, initial values, error codes and messages, listings and the reordered token list. Most
 * tests go through frontEnd, which converts line ends to CR LF, runs the passes and returns a
 * Compilation that owns the context, so the nodes looked at stay alive as long as it does. The
 * top-level statements hang as a left-leaning chain under the "^global" function: the right child
 * is the last statement, the left child holds those before it. Trees are compared as the text made
 * by shape or reached step by step with descend.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/compile_support.h"

namespace qz {
namespace {

using test::descend;
using test::frontEnd;
using test::lastStatement;
using test::S;
using test::shape;

// The source may begin with statements that only prepare the last one, such as a dim before an
// array is used; they must parse too, but their trees are not compared.
struct ShapeCase {
    const char* source;
    const char* shape;  // of the last top-level statement
};

class StatementShapes : public testing::TestWithParam<ShapeCase> {};

// The code is asserted before the tree is read, so a source that is refused shows its diagnostic
// instead of a confusing difference in shape.
TEST_P(StatementShapes, ParseTo) {
    const auto compilation = frontEnd(GetParam().source);
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    EXPECT_EQ(lastStatement(*compilation), GetParam().shape);
}

// An If keeps its condition on the left and a second If with both branches on the right, "-"
// standing for no else. Omitted arguments appear as filled-in defaults: trim(s$) gets " " and
// mid(s$, 2) gets -1. A whole condition !y becomes BNOT, but inside && it is NOT. In a condition,
// x++ puts the comparison before INC and ++x puts it after. An index is a third child: on the
// variable when read (a^0), on the Assign when written (^2). An empty statement leaves "-", a null
// right child.
INSTANTIATE_TEST_SUITE_P(
    Parser, StatementShapes,
    testing::Values(
        ShapeCase{"if (a) x = 1; else x = 2;\n", "(If a (If (Assign x 1) (Assign x 2)))"},
        ShapeCase{"if (a) x = 1;\n", "(If a (If (Assign x 1) -))"},
        ShapeCase{"while (i < 3) { i = i + 1; }\n",
                  "(While (LT i 3) (Sequence - (Assign i (ADD i 1))))"},
        ShapeCase{"x = 1 - 2 - 3;\n", "(Assign x (SUB (SUB 1 2) 3))"},
        ShapeCase{"x = a < b == c;\n", "(Assign x (EQ (LT a b) c))"},
        ShapeCase{"x = a || b && c;\n", "(Assign x (OR a (AND b c)))"},
        ShapeCase{"x = 1 + 2 * 3 % 4;\n", "(Assign x (ADD 1 (MOD (MUL 2 3) 4)))"},
        ShapeCase{"x = -y * +z;\n", "(Assign x (MUL (NEG y -) z))"},
        ShapeCase{"x = !y;\n", "(Assign x (NOT y -))"},
        ShapeCase{"if (!y) x = 1;\n", "(If (BNOT y -) (If (Assign x 1) -))"},
        ShapeCase{"if (a && !b) x = 1;\n", "(If (AND a (NOT b -)) (If (Assign x 1) -))"},
        ShapeCase{"s$ = \"abc\";\nx$ = mid(s$, 2);\n", "(Assign x$ (MID (Sequence s$ 2) -1))"},
        ShapeCase{"x$ = mid(s$, 2, 3);\n", "(Assign x$ (MID (Sequence s$ 2) 3))"},
        ShapeCase{"x$ = formatdate(m$);\n", "(Assign x$ (FORMDATE m$ (DATE NOOP -)))"},
        ShapeCase{"y$ = concat(x, \"s\");\n",
                  "(Assign y$ (Sequence (Sequence (Sequence - \"\") (ADD x -)) (ADD \"s\" -)))"},
        ShapeCase{"x = date();\n", "(Assign x (DATE NOOP -))"},
        ShapeCase{"x = date(2024, 2, 29);\n",
                  "(Assign x (DATE NOOP (Sequence (Sequence (Sequence - 2024) 2) 29)))"},
        ShapeCase{"x$ = trim(s$);\n", "(Assign x$ (TRIM s$ \" \"))"},
        ShapeCase{"x = findstr(s$, \"b\");\n",
                  "(Assign x (FINDSTR (Sequence (Sequence s$ \"b\") 1) 0))"},
        ShapeCase{"x$ = format(f.f, 2);\n",
                  "(Assign x$ (FORMAT (Sequence (Sequence f 2) \".\") \",\"))"},
        ShapeCase{"x$ = repstring(s$, \"a\", \"b\");\n",
                  "(Assign x$ (REPSTR (Sequence (Sequence (Sequence s$ \"a\") \"b\") 0) 1))"},
        ShapeCase{"x$ = removestring(s$, \"a\", 1);\n",
                  "(Assign x$ (REMOVESTR (Sequence (Sequence (Sequence s$ \"a\") 1) 1) -1))"},
        ShapeCase{"x = random(6);\n", "(Assign x (RND 6 0))"},
        ShapeCase{"x = len(s$);\n", "(Assign x (LEN - s$))"},
        ShapeCase{"x = endtimer();\n", "(Assign x ENDTIMER)"},
        ShapeCase{"print(x, \"s\");\n",
                  "(Sequence (Sequence (Sequence - (PRTS x -)) (PRTS \"s\" -)) (PRTS \"\\n\" -))"},
        ShapeCase{"prts(x);\n", "(Sequence - (PRTS x -))"},
        ShapeCase{"dim a(5);\nredim(a, 10);\n", "(REDIM 10 a)"},
        ShapeCase{"dim a(5);\nx = a();\n", "(Assign x a^0)"},
        ShapeCase{"dim a(5);\na(2) = 7;\n", "(Assign a 7 ^2)"}, ShapeCase{"x++;\n", "(INC x x)"},
        ShapeCase{"--x;\n", "(DEC x x)"}, ShapeCase{"y = x++;\n", "(Assign y (INC x x))"},
        ShapeCase{"if (x++ < 3) y = 1;\n",
                  "(If (Sequence (Sequence (LT x 3) x) INC) (If (Assign y 1) -))"},
        ShapeCase{"if (++x < 3) y = 1;\n",
                  "(If (Sequence (Sequence x INC) (LT x 3)) (If (Assign y 1) -))"},
        ShapeCase{"_store x;\n", "(Sequence x STORE)"}, ShapeCase{"_acc x, y;\n", "(ACCU x y)"},
        ShapeCase{"inittimer();\n", "INITTIMER"}, ShapeCase{"putc(65);\n", "(PRTC 65 -)"},
        ShapeCase{"x = @y;\n", "(Assign x (ADROF y -))"}, ShapeCase{"{ }\n", "-"},
        ShapeCase{";\n", "-"}));

// Labels are handed out from 1 in the order the loops open, and break and continue carry the label
// of the loop they belong to.
TEST(Parser, LoopLabelsAndBreak) {
    const auto compilation = frontEnd("while (i < 3) { while (j) { break; } continue; }\n");
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    const NodeRegistry& nodes = compilation->context->nodes;
    const SyntaxNode* outer =
        descend(nodes, compilation->context->functions.peek(u"^global")->tree, "r");
    ASSERT_EQ(outer->kind, NodeKind::While);
    EXPECT_EQ(outer->label(), 1);
    // The outer body is (Sequence (Sequence - inner) continue). So "r" enters the body, "l" steps
    // back to the part before the last statement, and "r" takes the inner loop from it.
    const SyntaxNode* inner = descend(nodes, outer, "rlr");  // first statement of the block
    ASSERT_EQ(inner->kind, NodeKind::While);
    EXPECT_EQ(inner->label(), 2);
    EXPECT_EQ(descend(nodes, inner, "rr")->kind, NodeKind::Break);
    EXPECT_EQ(descend(nodes, inner, "rr")->label(), 2);
    EXPECT_EQ(descend(nodes, outer, "rr")->kind, NodeKind::Continue);
    // The continue comes after the inner loop has closed, so it must get label 1 again and not the
    // most recent label, 2.
    EXPECT_EQ(descend(nodes, outer, "rr")->label(), 1);
}

TEST(Parser, FunctionTreesAndCalls) {
    const auto compilation = frontEnd(
        "declare f(3);\n"
        "declare.f half(1);\n"
        "func f(p, q, r) { return p; }\n"
        "func half(v) { return; }\n"
        "x = f(a, b, c);\n");
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    // Arguments are chained in reverse, c innermost and a outermost, while the function tree below
    // assigns its parameters in the order p, q, r.
    EXPECT_EQ(lastStatement(*compilation),
              "(Assign x (CALL Internal:f (Sequence (Sequence (Sequence - c) b) a)))");
    const NodeRegistry& nodes = compilation->context->nodes;
    const FunctionEntry* f = compilation->context->functions.peek(u"f");
    // The whole function is wrapped in a RET whose right child pairs the parameters and body with
    // a closing result, 0 here. Parameters are Assign nodes without a value, and the "-" after the
    // inner RET is the empty statement.
    EXPECT_EQ(shape(nodes, f->tree),
              "(RET - (Sequence (Sequence (Sequence (Sequence (Sequence - (Assign p -)) "
              "(Assign q -)) (Assign r -)) (Sequence (Sequence - (Sequence - (RET - p))) -)) 0))");
    const FunctionEntry* half = compilation->context->functions.peek(u"half");
    // "return p;" leaves its ";" as an empty statement; "return;" takes its own.
    EXPECT_EQ(shape(nodes, half->tree),
              "(RET - (Sequence (Sequence (Sequence - (Assign v -)) (Sequence - (Sequence - "
              "RET:0.0))) 0.0))");
    // From the wrapping RET, "r" reaches the pair with the closing result, "l" the parameters and
    // body, "r" the body, and two more "r" steps the bare return. That node has no children: its
    // value is kept as its own text, which shape prints as RET:0.0.
    const SyntaxNode* bare = descend(nodes, half->tree, "rlrrr");
    ASSERT_EQ(bare->kind, NodeKind::RET);
    EXPECT_EQ(S(bare->text()), "0.0");
    EXPECT_EQ(bare->type, kTypeFloat);
    // The closing result follows the declared type too: "0.0" for half, declared with .f, against
    // "0" for f.
    EXPECT_EQ(shape(nodes, descend(nodes, half->tree, "rr")), "0.0");
}

// Initial values are kept as text, with the minus sign as part of it. In "int a = 5, b" the value
// belongs to a alone, so b must stay marked as having none.
TEST(Parser, DeclarationInitialValues) {
    const auto compilation = frontEnd("int a = 5, b;\nfloat f = -2.5;\n");
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    const VariableTable& variables = compilation->context->variables;
    EXPECT_EQ(variables.peek(u"a")->hasInitialValue, 1);
    EXPECT_EQ(variables.peek(u"a")->initialValue, u"5");
    EXPECT_EQ(variables.peek(u"b")->hasInitialValue, 0);
    EXPECT_EQ(variables.peek(u"f")->initialValue, u"-2.5");
}

TEST(Parser, ObjectStatements) {
    const auto compilation = frontEnd(
        "items.o new list;\n"
        "items.add(1, \"two\");\n"
        "n = items.pos();\n");
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    const NodeRegistry& nodes = compilation->context->nodes;
    const SyntaxNode* tree = compilation->context->functions.peek(u"^global")->tree;
    // Three statements make a chain two levels deep on the left: "r" is the third, "lr" the second
    // and "llr" the first.
    EXPECT_EQ(shape(nodes, descend(nodes, tree, "r")), "(Assign n (OBJPOS -1 -1))");
    // One add call with two arguments becomes two ADDOBJ nodes in a Sequence; the object's name is
    // read from that Sequence, not from the ADDOBJ nodes.
    EXPECT_EQ(shape(nodes, descend(nodes, tree, "lr")),
              "(Sequence (Sequence - (ADDOBJ 1 -)) (ADDOBJ \"two\" -))");
    EXPECT_EQ(S(nodes.objectName(*descend(nodes, tree, "lr"))), "items");
    EXPECT_EQ(S(nodes.objectName(*descend(nodes, tree, "r"))), "");
    EXPECT_EQ(shape(nodes, descend(nodes, tree, "llr")), "(NEW items -)");
    EXPECT_EQ(compilation->context->variables.peek(u"items")->objectKind, 1024);
}

// The message is compared whole, position included, so a change in wording or in how columns are
// counted breaks these cases.
struct DiagnosticCase {
    const char* source;
    int code;
    const char* message;
};

class ParserDiagnostics : public testing::TestWithParam<DiagnosticCase> {};

TEST_P(ParserDiagnostics, Report) {
    const auto compilation = frontEnd(GetParam().source);
    EXPECT_EQ(compilation->code, GetParam().code);
    EXPECT_EQ(compilation->message(), GetParam().message);
}

// The reported column usually lies just past the token: in "x = ;" the semicolon stands in column
// 5 and the message says 6, and "break" filling columns 1 to 5 also gives 6.
INSTANTIATE_TEST_SUITE_P(
    Parser, ParserDiagnostics,
    testing::Values(
        DiagnosticCase{"x = ;\n", 12, "Expecting a primary, found SemiColon on line 1, col = 6"},
        DiagnosticCase{"x = @;\n", 12, "Address only allowed for identifiers on line 1, col = 7"},
        DiagnosticCase{"x = (1;\n", 14, "Expecting ')', found SemiColon on line 1, col = 8"},
        DiagnosticCase{"5;\n", 14,
                       "Expecting beginning of a statament, found Integer on line 1, col = 2"},
        DiagnosticCase{"int a = b;\n", 16,
                       "Expressions not allowed in init phase Variable on line 1, col = 10"},
        DiagnosticCase{"dim 5;\n", 16, "Expecting variable, found Integer on line 1, col = 6"},
        DiagnosticCase{"return 1;\n", 18,
                       "[return] not permitted in global section on line 1, col = 7"},
        DiagnosticCase{"func g() { }\n", 24, "Function has not been defined on line 1, col = 7"},
        DiagnosticCase{"++x++;\n", 55,
                       "++/-- twice on same variable not permitted on line 1, col = 6"},
        // A call is no statement, also inside a block.
        DiagnosticCase{"declare f(0);\nfunc f() { f(); }\n", 14,
                       "Expecting beginning of a statament, found CALL on line 2, col = 12"},
        DiagnosticCase{"break;\n", 25, "[break] not permitted outside a loop on line 1, col = 6"},
        DiagnosticCase{"if (a) continue;\n", 25,
                       "[continue] not permitted outside a loop on line 1, col = 16"},
        // The second error of a statement replaces the first.
        DiagnosticCase{"print(;\n", 11,
                       "Expecting RightParent but found SemiColon for Print on line 1, col = 8"},
        // Only the first statement with an error is reported.
        DiagnosticCase{"x = ;\ny = ;\n", 12,
                       "Expecting a primary, found SemiColon on line 1, col = 6"}));

TEST(Parser, StatementCountPerTopLevelStatement) {
    const auto block = [](int statements) {
        std::string source = "declare f(0);\nfunc f() {\n";
        for (int i = 0; i < statements; ++i)
            source += "x = 1;\n";
        return source + "}\n";
    };
    // 98 statements in the block is the largest count that passes; one more is refused.
    EXPECT_EQ(frontEnd(block(98))->code, 0);
    const auto refused = frontEnd(block(99));
    EXPECT_EQ(refused->code, 15);
    // Every statement begun after the 99th is refused again, one token further on, so the
    // message that remains names the token after the last one of the block, its "}".
    EXPECT_EQ(refused->message(), "Stack overflow on line 102, col = 1");
}

// The openers are left unclosed on purpose: the depth limit has to stop the parser before it
// reaches the end of the input, where a missing operand or ")" would be reported instead.
TEST(Parser, DeepNestingEndsInADiagnostic) {
    // "- " with a blank: two minus signs in a row would read as "--".
    for (const char* opener : {"(", "- ", "!"}) {
        std::string source = "x = ";
        for (int i = 0; i < 10000; ++i)
            source += opener;
        source += "1;\n";
        const auto compilation = frontEnd(source);
        EXPECT_EQ(compilation->code, kNestedTooDeeply) << opener;
        // rfind with position 0 tests for a prefix; the column is left open because it depends on
        // the opener.
        EXPECT_EQ(compilation->message().rfind("Expression nested too deeply on line 1, col = ", 0),
                  0u)
            << compilation->message();
    }
    // The other side of the limit: 400 balanced parentheses must still parse, so the limit cannot
    // be lowered beneath that.
    std::string nested = "x = ";
    for (int i = 0; i < 400; ++i)
        nested += "(";
    nested += "1";
    for (int i = 0; i < 400; ++i)
        nested += ")";
    EXPECT_EQ(frontEnd(nested + ";\n")->code, 0);
}

// Labels start at 1, so 65535 loops use 1 to 65535, the largest 16-bit value. One more loop would
// need 65536, which would wrap to 0, and must be refused.
TEST(Parser, LoopLabelsAreSixteenBit) {
    std::string loops;
    for (int i = 0; i < 65535; ++i)
        loops += "while (x) x = y;\n";
    EXPECT_EQ(frontEnd(loops)->code, 0);
    const auto refused = frontEnd(loops + "while (x) x = y;\n");
    EXPECT_EQ(refused->code, kProgramTooLarge);
    EXPECT_EQ(refused->message().rfind("Program too large: more than 65535 loops", 0), 0u);
}

// Even without statements the global section has a tree, a single Sequence with neither children
// nor text, so code that reads "^global" does not meet a null tree here.
TEST(Parser, EmptySource) {
    const auto compilation = frontEnd("");
    ASSERT_EQ(compilation->code, 0);
    const SyntaxNode* tree = compilation->context->functions.peek(u"^global")->tree;
    EXPECT_EQ(shape(compilation->context->nodes, tree), "Sequence");
}

// Nodes are listed parent first, then left, then right, and a missing child gets no line, as with
// the empty left side of the Sequence. Names are padded to a fixed width, so the trailing blanks
// are part of the expected lines.
TEST(FrontEndListings, SyntaxListing) {
    const auto compilation = frontEnd("x = 1 + y;\n", true);
    ASSERT_EQ(compilation->code, 0);
    EXPECT_EQ(compilation->outputLines(), (std::vector<std::string>{
                                              "---[ Syntax Analysis ]--------------",
                                              ";- ^global",
                                              "Sequence                      ",
                                              "Assign                        ",
                                              "Variable                      x",
                                              "ADD                           ",
                                              "Integer                       1",
                                              "Variable                      y",
                                              "---[ End ]--------------",
                                          }));
}

// A failed parse must still produce a listing with its header and end line. What lies between is
// not fixed, only that there are at least four lines; that check also comes first because front
// and back need a vector that is not empty.
TEST(FrontEndListings, SyntaxListingAfterAFailedParse) {
    const auto compilation = frontEnd("x = 1;\ny = ;\n", true);
    EXPECT_EQ(compilation->code, 12);
    const auto lines = compilation->outputLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "---[ Syntax Analysis ]--------------");
    EXPECT_EQ(lines.back(), "---[ End ]--------------");
}

// The Compilation is built by hand because frontEnd offers a switch for the syntax listing only,
// and the option must be set before the run. Code Start is still in this listing although the
// parse later removes it, so the listing shows the tokens as they were before parsing.
TEST(FrontEndListings, TokenListing) {
    auto compilation = std::make_unique<test::Compilation>();
    compilation->options.set(Options::kTokenListing, 1);
    loadText(*compilation->context, test::crlf("x = 5;\n"));
    ASSERT_EQ(runFrontEnd(*compilation->context, &compilation->target), 0);
    EXPECT_EQ(compilation->outputLines(),
              (std::vector<std::string>{
                  "---[ Parser ]--------------",
                  ";Variables",
                  "5 (Variable)",
                  "x (Integer)",
                  ";Syntax",
                  "   0      1 Code Start          ",
                  "   1      2 Variable            x (5)",
                  "   1      5 Assign              ",  // a single "=" is placed after itself
                  "   1      6 Integer             5 (x)",
                  "   1      7 SemiColon           ",
                  "   2      1 End of file         ",
                  "---[ End ]--------------",
              }));
}

// The helper turns off the syntax listing but never touches the token listing, so this also relies
// on that option being off by default.
TEST(FrontEndListings, NothingWithBothOptionsOff) {
    const auto compilation = frontEnd("x = 1;\n");
    EXPECT_EQ(compilation->code, 0);
    EXPECT_TRUE(compilation->output.lines().empty());
}

// For "x++" the token list ends up as AddOne, Variable, the same order as "++x". The mark in flags
// is what still tells the two apart, which matters in conditions, where they give different trees.
TEST(PostfixPass, MovesTheOperatorInFrontWithItsMark) {
    const auto compilation = frontEnd("x++;\n");
    ASSERT_EQ(compilation->code, 0);
    const TokenList& tokens = compilation->context->tokens;
    const TokenRef first = tokens.first();  // Code Start is gone after the parse
    EXPECT_EQ(tokens[first].kind, NodeKind::AddOne);
    EXPECT_EQ(tokens[first].flags, kPostfixMark);
    EXPECT_EQ(tokens[tokens.next(first)].kind, NodeKind::Variable);
}

}  // namespace
}  // namespace qz
