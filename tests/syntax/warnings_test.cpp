// Warnings: where the language's own rules are about to surprise, the build says so and goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compile_support.h"

namespace qz {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

Lines warningMessages(const Compilation& compilation) {
    Lines messages;
    for (const Diagnostic& warning : compilation.context->warnings)
        messages.push_back(S(warning.message));
    return messages;
}

struct WarningCase {
    const char* name;
    const char* source;
    Lines warnings;
};

class Warnings : public testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, AreReportedAndTheBuildGoesOn) {
    const auto compilation = compile(GetParam().source);
    EXPECT_EQ(compilation->code, 0) << compilation->message();
    EXPECT_EQ(warningMessages(*compilation), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Compiler, Warnings,
    testing::Values(
        // A global captures a parameter, declared after the function or before it.
        WarningCase{"ParameterCapturedByALaterGlobal",
                    "declare f(2);\nfunc f(m, n) { return m + n; }\nm = 2;\nr = f(m, 1);\n",
                    {"Global m (line 3) captures parameter m on line 2, col = 8"}},
        WarningCase{"ParameterCapturedByAnEarlierGlobal",
                    "n = 1;\ndeclare f(1);\nfunc f(n) { return n; }\nr = f(3);\n",
                    {"Global n (line 1) captures parameter n on line 3, col = 8"}},
        // A local the function made, and a global of its name further down; the parameter is
        // warned of once, at its place.
        WarningCase{"LocalCapturedByALaterGlobal",
                    "declare f(1);\nfunc f(k) {\n  i = k;\n  k = i;\n  return i;\n}\ni = 100;\n"
                    "k = 2;\nr = f(1);\n",
                    {"Global k (line 8) captures parameter k on line 2, col = 8",
                     "Global i (line 7) captures local i on line 3, col = 3"}},
        // A global the function reads because it was there first is what globals are for.
        WarningCase{
            "AFunctionUsingAnEarlierGlobal",
            "count = 0;\ndeclare bump(0);\nfunc bump() { count = count + 1; }\nr = bump();\n",
            {}},
        // name(...) of no function and no array; arrays, calls and objects stay quiet.
        WarningCase{"MisspeltCall",
                    "declare square(1);\nfunc square(x) { return x * x; }\nr = sqaure(4);\n",
                    {"sqaure is no function and no array: sqaure(...) reads the variable sqaure "
                     "on line 3, col = 10"}},
        WarningCase{"CallBeforeTheDeclare",
                    "r = f(2);\ndeclare f(1);\nfunc f(x) { return x; }\n",
                    {"f is declared as a function only after this use: f(...) reads the variable f "
                     "on line 1, col = 6"}},
        WarningCase{"ArraysAndCallsAreQuiet",
                    "declare square(1);\nfunc square(x) { return x * x; }\ndim v(3);\n"
                    "r = square(v(1));\nd.o new array;\nd.add(1);\nr = d.pos(0);\n",
                    {}},
        // A literal to a @@ parameter that the function writes; read only, it is harmless.
        WarningCase{
            "LiteralToAWrittenReferenceParameter",
            "declare @@ bump(2);\nfunc bump(n, by) { n = n + by; }\nx = 1;\nr = bump(x, 5);\n"
            "r = bump(5, x);\n",
            {"Literal 5 passed to a @@ parameter that its function writes: the write "
             "changes 5 everywhere on line 5, col = 10"}},
        WarningCase{"LiteralWrittenByIncrement",
                    "declare @@ up(1);\nfunc up(n) { n++; }\nr = up(\"t\");\n",
                    {"Literal \"t\" passed to a @@ parameter that its function writes: the write "
                     "changes \"t\" everywhere on line 3, col = 10"}},
        WarningCase{"LiteralsByCopyAreQuiet",
                    "declare add(2);\nfunc add(a, b) { a = a + b; return a; }\nr = add(1, 2);\n",
                    {}},
        // A whole array to a parameter that takes a copy gets element 0 alone.
        WarningCase{"WholeArrayToACopy",
                    "declare first(1);\nfunc first(a) { return a; }\ndim v(3);\nr = first(v);\n"
                    "r = first(v(2));\n",
                    {"Array v passed whole: the parameter receives element 0 alone on line 4, "
                     "col = 11"}},
        // A float variable as the whole condition tests its integer representation.
        WarningCase{"FloatCondition",
                    "h.f = 0.5;\nif (h) print(1);\nwhile (h) h = 0;\nif (h != 0) print(2);\n"
                    "i = 1;\nif (i) print(3);\n",
                    {"Float h as a condition tests its integer representation: 0.5 is false on "
                     "line 2, col = 5",
                     "Float h as a condition tests its integer representation: 0.5 is false on "
                     "line 3, col = 8"}}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

TEST(Warnings, ABuildKeepsTheFirstThousand) {
    std::string source;
    for (int line = 0; line < 1500; ++line)
        source += "r = x(1);\n";
    const auto compilation = compile(source);
    ASSERT_EQ(compilation->code, 0);
    ASSERT_EQ(compilation->context->warnings.size(), kMaxWarnings);
    EXPECT_EQ(compilation->context->warnings.back().line, 1000);
}

TEST(Warnings, CarryTheirSeverityCodeTextAndPlace) {
    const auto compilation = compile("declare f(1);\nfunc f(w) { return w; }\nw = 1;\nr = g(1);\n");
    ASSERT_EQ(compilation->code, 0);
    const std::vector<Diagnostic>& warnings = compilation->context->warnings;
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].severity, Severity::Warning);
    EXPECT_EQ(warnings[0].code, kCapturedByGlobal);
    EXPECT_EQ(S(warnings[0].text), "Global w (line 3) captures parameter w");
    EXPECT_EQ(warnings[0].line, 2);
    EXPECT_EQ(warnings[0].column, 8);
    EXPECT_EQ(warnings[1].code, kImplicitElement);
    EXPECT_EQ(warnings[1].line, 4);
    // The error record stays empty, and a second build starts with no warnings.
    EXPECT_EQ(compilation->context->diagnostic.code, 0);
    loadText(*compilation->context, crlf("x = 1;\n"));
    EXPECT_EQ(build(*compilation->context, &compilation->target), 0);
    EXPECT_TRUE(compilation->context->warnings.empty());
}

}  // namespace
}  // namespace qz
