#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compile_support.h"

namespace qz {
namespace {

using test::compile;

TEST(Generator, FailuresNameTheNodeAndTheParserPosition) {
    const auto compilation = compile("x = 1;\n");
    ASSERT_EQ(compilation->code, 0);
    CompileContext& context = *compilation->context;

    SyntaxNode halt;
    halt.kind = NodeKind::HALT;
    EXPECT_EQ(generateNode(context, &halt, 0), 21);
    // After a complete parse the current token is the end of file, on line 2, column 1.
    EXPECT_EQ(compilation->message(), "Error in code generator in node HALT on line 2, col = 1");

    SyntaxNode unknown;
    unknown.kind = NodeKind::Variable;
    unknown.setText(context.nodes.keep(u"nowhere"));
    EXPECT_EQ(generateNode(context, &unknown, 0), 22);
    EXPECT_EQ(compilation->message(), "Variable not defined nowhere on line 2, col = 1");

    EXPECT_EQ(generateNode(context, nullptr, 0), 1);
}

// A build that releases the tokens and the trees still places the generator's errors.
TEST(Generator, FailuresAfterTheTokensAreReleased) {
    test::Compilation compilation;
    compilation.context->keepSyntax = false;
    loadText(*compilation.context, test::crlf("x = 1;\ny = x;\n"));
    ASSERT_EQ(build(*compilation.context, &compilation.target), 0);
    CompileContext& context = *compilation.context;
    EXPECT_TRUE(context.tokens.empty());
    EXPECT_EQ(context.tokens.first(), kNoToken);
    EXPECT_EQ(context.nodes.size(), 0u);
    EXPECT_EQ(context.functions.find(kGlobalSection)->tree, nullptr);

    SyntaxNode unknown;
    unknown.kind = NodeKind::Variable;
    unknown.setText(context.nodes.keep(u"nowhere"));
    EXPECT_EQ(generateNode(context, &unknown, 0), 22);
    EXPECT_EQ(compilation.message(), "Variable not defined nowhere on line 3, col = 1");
}

TEST(Generator, CallOfADeclaredButUndefinedFunction) {
    const auto compilation = compile("declare f(0);\nx = f();\n", true);
    EXPECT_EQ(compilation->code, kUndefinedFunction);
    EXPECT_EQ(compilation->message(), "Called function has not been defined: f on line 3, col = 1");
    // The build still completes and lists what it generated.
    const auto lines = compilation->outputLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "--START--");
    EXPECT_EQ(lines.back(), "--END--");
}

TEST(Generator, ListingOptionOffWritesNothing) {
    const auto compilation = compile("x = 1;\n", false);
    EXPECT_EQ(compilation->code, 0);
    EXPECT_TRUE(compilation->output.lines().empty());
    EXPECT_TRUE(compilation->context->codegen.listingText.empty());
}

TEST(Generator, FrontEndFailureGeneratesNothing) {
    const auto compilation = compile("x = ;\n", true);
    EXPECT_EQ(compilation->code, 12);
    EXPECT_TRUE(compilation->output.lines().empty());
    EXPECT_TRUE(compilation->context->codegen.code.empty());
}

// The mended fault: an array read without an index reads element 0 and rewrites nothing before it.
TEST(Generator, ArrayWithoutIndexReadsElementZero) {
    const auto compilation = compile("dim a(3);\nx = 1 + sizeof(a);\nredim(a, 8);\n", true);
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    const auto code = compilation->context->codegen.code.toArray();
    std::vector<std::string> ops;
    for (const Instruction& instruction : code)
        ops.emplace_back(kindName(instruction.kind()));
    EXPECT_EQ(
        ops, (std::vector<std::string>{"FETCH", "SIZE", "ADD", "STORE", "FETCH", "REDIM", "HALT"}));
    // Copies: a packed field binds no reference. Element 0 comes through the constant "0".
    EXPECT_EQ(std::uint16_t{code[1].b}, 1);
    EXPECT_EQ(std::uint16_t{code[5].b}, 1);
}

// The mended fault: len loads its argument.
TEST(Generator, LenLoadsItsArgument) {
    const auto compilation = compile("s$ = \"abc\";\nn = len(s$);\n");
    ASSERT_EQ(compilation->code, 0);
    const auto code = compilation->context->codegen.code.toArray();
    ASSERT_GE(code.size(), 4u);
    EXPECT_EQ(code[1].kind(), NodeKind::FETCH);
    EXPECT_EQ(code[2].kind(), NodeKind::LEN);
}

// The mended fault: a string literal written like a variable's name is its own constant. The
// literal "a" keeps its text and address, and the variable a gets one of its own; before, a was
// the literal's entry, the listing showed no a and the constant's text became "7".
TEST(Generator, StringLiteralAndVariableOfOneNameAreTwoEntries) {
    const auto compilation = compile("s$ = \"a\";\na = 7;\nprint(s$, \" \", a);\n", true);
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    const std::vector<std::string> listing = {"--START--",
                                              ";-- Data Section --",
                                              ";   Constants",
                                              "0 --> \"\"",
                                              "7 --> \" \"",
                                              "1 --> \"0\"",
                                              "6 --> \"7\"",
                                              "4 --> \"a\"",
                                              "2 --> \"\\n\"",
                                              ";   Variables",
                                              "a",
                                              "s$",
                                              ";-- Code Section --",
                                              "0     MOV         [4]->[3]",
                                              "1     MOV         [6]->[5]",
                                              "2     FETCH       [3]",
                                              "3     PRTS        ",
                                              "4     FETCH       [7]",
                                              "5     PRTS        ",
                                              "6     FETCH       [5]",
                                              "7     PRTS        ",
                                              "8     FETCH       [2]",
                                              "9     PRTS        ",
                                              "10    HALT        ",
                                              "--END--"};
    EXPECT_EQ(compilation->outputLines(), listing);
}

TEST(Generator, LargePrograms) {
    // 100,000 statements and an expression of 100,000 terms: deep trees, no deep recursion.
    std::string statements;
    for (int i = 0; i < 100000; ++i)
        statements += "x = y;\n";
    const auto many = compile(statements);
    EXPECT_EQ(many->code, 0) << many->message();
    EXPECT_EQ(many->context->codegen.code.size(), 100001u);

    std::string expression = "x = y";
    for (int i = 0; i < 100000; ++i)
        expression += " + y";
    const auto long_ = compile(expression + ";\n");
    EXPECT_EQ(long_->code, 0) << long_->message();

    // A call whose target lies beyond instruction 32,767 does not fit its operand.
    const auto far = compile("declare f(0);\nfunc f() { }\n" + statements + "z = f();\n");
    EXPECT_EQ(far->code, kProgramTooLarge);
    EXPECT_EQ(far->message().rfind("Program too large: code beyond instruction 32767", 0), 0u);

    // More numbers than 16-bit slots: every number takes a slot of its own.
    std::string numbers;
    for (int i = 0; i < 70000; ++i)
        numbers += "x = 1;\n";
    const auto slots = compile(numbers);
    EXPECT_EQ(slots->code, kProgramTooLarge);
    EXPECT_EQ(
        slots->message().rfind("Program too large: more than 65535 variables and constants", 0),
        0u);
}

// A build that keeps no syntax frees tokens behind the parser and trees behind the code
// generator; it must list the same code as one that keeps them. Each program spans several blocks
// of tokens and of nodes, with something read late that was made early.
TEST(Generator, ReleasingBehindListsTheSameCode) {
    std::string filler;
    for (int i = 0; i < 2000; ++i)
        filler += i % 2 == 0 ? "a = a + b * 2 - c;\n" : "c = c - b + a * 3;\n";
    std::string sum = "w = v";
    for (int i = 0; i < 3000; ++i)
        sum += " + v";
    sum += ";\n";
    const std::string setup = "a = 1;\nb = 2;\nc = 3;\n";
    const std::string function = "func f(v) {\n" + sum + "return w + a;\n}\n";
    struct Case {
        const char* name;
        std::string source;
    };
    const std::vector<Case> cases = {
        {"declarations and their literals read far behind",
         "int total = 7;\nfloat ratio = 2.5;\n" + setup + filler +
             "total = total + a;\nratio = ratio * 2;\nprint(total, ratio);\n"},
        {"a long function body before the global code that calls it",
         setup + "declare f(1);\n" + function + filler + "print(f(2));\n"},
        {"a function between global statements",
         setup + "declare f(1);\n" + filler + function + filler + "print(f(a));\n"},
        {"one global statement over several blocks", setup + filler + sum + filler + "print(w);\n"},
        {"tokens the parser inserts and postfix swaps",
         setup + filler + "d$ = formatdate(\"%yyyy\");\na++;\n" + filler +
             "e$ = formatdate(\"%mm\");\nb--;\nprint(d$, e$, a, b);\n"},
    };
    for (const Case& program : cases) {
        // The syntax listing asks for the global chain, which a releasing build otherwise skips.
        for (const bool syntaxListing : {false, true}) {
            SCOPED_TRACE(std::string(program.name) + (syntaxListing ? ", with the syntax" : ""));
            std::vector<std::string> listings[2];
            for (const bool keep : {true, false}) {
                test::Compilation compilation;
                compilation.options.set(Options::kCodeListing, 1);
                compilation.options.set(Options::kSyntaxListing, syntaxListing ? 1 : 0);
                compilation.context->keepSyntax = keep;
                loadText(*compilation.context, test::crlf(program.source));
                ASSERT_EQ(build(*compilation.context, &compilation.target), 0)
                    << compilation.message();
                listings[keep ? 0 : 1] = compilation.outputLines();
            }
            ASSERT_GT(listings[0].size(), syntaxListing ? 20000u : 4000u);
            EXPECT_EQ(listings[0], listings[1]);
        }
    }
}

TEST(Generator, JumpTooFar) {
    // A block holds at most 99 statements, so one long expression makes the loop long.
    std::string body = "x = y";
    for (int i = 0; i < 20000; ++i)
        body += " + y";
    const auto compilation = compile("while (x) {\n" + body + ";\n}\n");
    EXPECT_EQ(compilation->code, kProgramTooLarge);
    EXPECT_EQ(
        compilation->message().rfind("Program too large: jump farther than 32767 instructions", 0),
        0u);
}

}  // namespace
}  // namespace qz
