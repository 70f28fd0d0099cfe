#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calculator/calculator.h"
#include "machine/calendar.h"
#include "machine_fixture.h"
#include "support/compile_support.h"

namespace qz {
namespace {

using test::S;
using test::T;
using Lines = std::vector<std::string>;

// 2024-02-29 00:00:00, counted by hand: 19,782 days from 1970-01-01.
constexpr std::int64_t kLeapDay2024 = 19782LL * 86400;
// 2021-03-05 00:00:00: 18,691 days.
constexpr std::int64_t kMarch5th2021 = 18691LL * 86400;
// 2021-01-01 00:00:00: 18,628 days.
constexpr std::int64_t kNewYear2021 = 18628LL * 86400;

// ---- the calendar on its own ----

TEST(Calendar, DateValuesAtTheEndsOfTheRangeAndOfTheMonths) {
    struct Case {
        calendar::DateTime fields;
        std::int64_t value;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{2038, 1, 19, 3, 14, 7}, 2147483647},
        {{2038, 1, 19, 3, 14, 8}, -1},  // one second past the range
        {{1969, 12, 31, 23, 59, 59}, -1},
        {{2038, 1, 20, 0, 0, 0}, -1},
        {{2024, 2, 29, 0, 0, 0}, kLeapDay2024},
        {{2023, 2, 29, 0, 0, 0}, -1},
        {{2000, 2, 29, 0, 0, 0}, 11016LL * 86400},  // a century divisible by 400 is leap
        {{2021, 3, 5, 0, 0, 0}, kMarch5th2021},
        {{2021, 4, 31, 0, 0, 0}, -1},
        {{2021, 12, 31, 23, 59, 59}, kNewYear2021 + 365 * 86400 - 1},
        {{2021, 0, 1, 0, 0, 0}, -1},
        {{2021, 13, 1, 0, 0, 0}, -1},
        {{2021, 1, 0, 0, 0, 0}, -1},
        {{2021, 1, 1, 24, 0, 0}, -1},
        {{2021, 1, 1, 0, 60, 0}, -1},
        {{2021, 1, 1, 0, 0, 60}, -1},
        {{2021, 1, 1, -1, 0, 0}, -1},
        {{2021, 1, 1, 0, -1, 59}, -1},
        {{max, 1, 1, 0, 0, 0}, -1},
        {{-max, 1, 1, 0, 0, 0}, -1},
        {{2021, max, max, max, max, max}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calendar::dateValue(c.fields), c.value)
            << c.fields.year << "-" << c.fields.month << "-" << c.fields.day << " " << c.fields.hour
            << ":" << c.fields.minute << ":" << c.fields.second;
}

// Every day of the range: the fields read back to the same value, and each day follows the
// one before it in the calendar.
TEST(Calendar, FieldsAndValuesAgreeOnEveryDayOfTheRange) {
    calendar::DateTime previous = calendar::dateFields(0);
    for (std::int64_t day = 1; day * 86400 <= calendar::kLastDate; ++day) {
        const std::int64_t value = day * 86400 + 3723;  // 01:02:03
        const calendar::DateTime fields = calendar::dateFields(value);
        ASSERT_EQ(calendar::dateValue(fields), value) << day;
        ASSERT_EQ(fields.hour * 10000 + fields.minute * 100 + fields.second, 10203);
        const bool nextDay = fields.year == previous.year && fields.month == previous.month &&
                             fields.day == previous.day + 1;
        const bool nextMonth =
            fields.year == previous.year && fields.month == previous.month + 1 && fields.day == 1;
        const bool nextYear = fields.year == previous.year + 1 && fields.month == 1 &&
                              fields.day == 1 && previous.month == 12 && previous.day == 31;
        ASSERT_TRUE(nextDay || nextMonth || nextYear) << day;
        previous = fields;
    }
    EXPECT_EQ(previous.year, 2038);
    EXPECT_EQ(previous.month, 1);
    EXPECT_EQ(previous.day, 19);  // 01:02:03 of the range's last day is inside it
}

TEST(Calendar, FormatReplacesTokensInAnyCase) {
    struct Case {
        const char* mask;
        std::int64_t value;
        const char* text;
    };
    const Case cases[] = {
        {"%yyyy-%mm-%dd", 0, "1970-01-01"},
        {"%hh:%ii:%ss", 0, "00:00:00"},
        {"%YYYY/%MM/%DD %HH:%II:%SS", 2147483647, "2038/01/19 03:14:07"},
        {"%yy.%Mm.%dD", kLeapDay2024 + 3600 * 13 + 61, "24.02.29"},
        {"%hH%iI%Ss", kLeapDay2024 + 3600 * 13 + 61, "130101"},
        {"%yy", kMarch5th2021 - 366LL * 86400 * 21, "00"},
        // A "%" that starts no token is copied, and so is all other text.
        {"100% %x %%yyyy %", 0, "100% %x %1970 %"},
        {"%yyy", 0, "70y"},
        {"date: %dd", 86400 * 9, "date: 10"},
        {"", 0, ""},
        // Values outside the range still have calendar fields.
        {"%yyyy-%mm-%dd %hh:%ii:%ss", -1, "1969-12-31 23:59:59"},
        {"%yyyy", 253402300800, "10000"},
        {"%dd.%mm %hh:%ii:%ss", INT64_MIN, "27.01 08:29:52"},
        {"%dd.%mm %hh:%ii:%ss", INT64_MAX, "04.12 15:30:07"},
    };
    for (const Case& c : cases) {
        const std::optional<Text> text = calendar::format(T(c.mask), c.value, 1000);
        ASSERT_TRUE(text.has_value()) << c.mask;
        EXPECT_EQ(S(*text), c.text) << c.mask;
    }
    EXPECT_FALSE(calendar::format(u"%yyyy", 0, 3).has_value());
    EXPECT_FALSE(calendar::format(u"abcd", 0, 3).has_value());
    EXPECT_TRUE(calendar::format(u"%yyyy", 0, 4).has_value());
}

TEST(Calendar, ParseReadsTheMaskAndTheTextTogether) {
    struct Case {
        const char* mask;
        const char* text;
        std::int64_t value;
    };
    const Case cases[] = {
        {"%dd.%mm.%yyyy", "05.03.2021", kMarch5th2021},
        {"%dd.%mm.%yyyy", "5.3.2021", kMarch5th2021},
        {"%DD.%MM.%YYYY", "05.03.2021", kMarch5th2021},
        {"%dd.%mm.%yyyy", "05.03.2021x", -1},  // the text must end with the mask
        {"%dd.%mm.%yyyy", "05.03.", -1},       // a token needs at least one digit
        {"%dd.%mm.%yyyy", "05-03-2021", -1},   // other mask characters must match exactly
        {"%dd.%mm.%yyyy", "31.04.2021", -1},   // an impossible date
        {"%yyyy", "02021", -1},                // four digits at most, then text is left
        {"%yyyy", "21", -1},                   // the four-digit token takes the year as written
        {"%yy", "21", kNewYear2021},
        {"%yy", "70", 0},
        {"%yy", "69", -1},  // 2069 lies beyond the range
        {"%yy", "5", 1104537600},
        {"%mm/%dd/%yyyy %hh:%ii:%ss", "02/29/2024 13:01:01", kLeapDay2024 + 46861},
        {"%hh:%ii:%ss", "23:59:59", 86399},
        {"%hh", "24", -1},
        {"%dd", "ab", -1},
        // "%" and any other character stand for one character of the text, whatever it is.
        {"%x%yyyy", "Q2021", kNewYear2021},
        {"%%%yyyy", "%2021", kNewYear2021},
        {"%yyyy%", "2021!", kNewYear2021},
        {"%x", "", -1},
        {"%x%x", "a", -1},
        {"", "2021", -1},
        {"%yyyy", "", -1},
        {"abc", "abc", 0},  // no field named: 1970-01-01 00:00:00
        {"abc", "abC", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calendar::parse(T(c.mask), T(c.text)), c.value) << c.mask << " / " << c.text;
}

// ---- whole programs ----

// Compiles a program and runs it with a calculator, a seeded generator, a clock and a local
// time of the test's choosing.
class LibraryProgram : public testing::Test {
  protected:
    LibraryProgram() {
        environment.calculator = &calculator;
        environment.random = &random;
        environment.clock = [this] { return clockValue; };
        environment.localTime = [this] { return localTime; };
    }

    // The Debug lines of the run between the starting empty line and the timing line.
    Lines run(std::string_view source) {
        compilation = test::compile(source);
        EXPECT_EQ(compilation->code, 0) << compilation->message();
        return rerun();
    }
    // Runs the last compiled program again with the same calculator and generator.
    Lines rerun() {
        compilation->debug.clear();
        compilation->output.clear();
        const CodeImage image = codeImage(*compilation->context);
        result = runMachine(image, &compilation->target, environment);
        Lines all = test::Harness::lines(compilation->debug);
        if (!all.empty() && all.back().starts_with("Runtime: ")) all.pop_back();
        if (!all.empty() && all.front().empty()) all.erase(all.begin());
        return all;
    }
    void expectEnded() const { EXPECT_EQ(result.status, kRunEnded) << S(result.stopReason); }

    Calculator calculator;
    std::mt19937_64 random{12345};
    RunEnvironment environment;
    std::int64_t clockValue = 0;
    std::int64_t localTime = kLeapDay2024 + 3600 * 13 + 61;  // 2024-02-29 13:01:01
    std::unique_ptr<test::Compilation> compilation;
    RunResult result;
};

TEST_F(LibraryProgram, DateTakesUpToSixArgumentsAndResetsTheOthers) {
    const Lines printed =
        run("y = 2024;\n"
            "print(date(2024, 2, 29));\n"
            "print(date(y, 2, 29));\n"
            "print(date(2023, 2, 29));\n"
            "print(date(2038, 1, 20));\n"
            "print(date(2038, 1, 19, 3, 14, 7));\n"
            "print(date(2038, 1, 19, 3, 14, 8));\n"
            "print(date(1970));\n"
            "print(date(1969, 12, 31, 23, 59, 59));\n"
            "print(formatdate(\"%yyyy-%mm-%dd %hh:%ii:%ss\", date(2000, 1, 1, 12)));\n"
            "print(formatdate(\"%yyyy-%mm-%dd %hh:%ii:%ss\", date(2000, 1, 1)));\n"
            "print(formatdate(\"%yyyy-%mm-%dd %hh:%ii:%ss\", date(2000, 7)));\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({
                           std::to_string(kLeapDay2024),
                           std::to_string(kLeapDay2024),
                           "-1",
                           "-1",
                           "2147483647",
                           "-1",
                           "0",
                           "-1",
                           "2000-01-01 12:00:00",
                           "2000-01-01 00:00:00",  // the hour does not carry over
                           "2000-07-01 00:00:00",
                       }));
}

TEST_F(LibraryProgram, DateWithoutArgumentsOrWithTooManyIsNow) {
    const Lines printed =
        run("print(date());\n"
            "print(formatdate(\"%dd.%mm.%yyyy %hh:%ii:%ss\"));\n"
            "print(date(2000, 1, 1, 0, 0, 0, 9));\n");
    expectEnded();
    const std::string now = std::to_string(localTime);
    EXPECT_EQ(printed, Lines({now, "29.02.2024 13:01:01", now}));
}

TEST_F(LibraryProgram, DateOfThePlatformIsInTheRange) {
    environment.localTime = nullptr;
    const Lines printed = run("print(date() > 1700000000);\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({"1"}));
}

// The count comes from the code: an argument of several instructions counts each of them.
// Here five instructions stand for three values, and the missing two are refused.
TEST_F(LibraryProgram, DateArgumentOfSeveralInstructionsCountsThemAll) {
    run("x = date(2000 + 24, 2, 29);\n");
    EXPECT_EQ(S(result.stopReason), "stack underflow");
}

TEST_F(LibraryProgram, FormatAndParseDates) {
    const Lines printed =
        run("print(formatdate(\"%yyyy-%mm-%dd\", 0));\n"
            "print(formatdate(\"%YY|%HH:%II:%SS\", 2147483647));\n"
            "d = parsedate(\"%dd.%mm.%yyyy\", \"05.03.2021\");\n"
            "print(d, \" \", d == date(2021, 3, 5), \" \", formatdate(\"%yyyy-%mm-%dd\", d));\n"
            "print(parsedate(\"%dd.%mm.%yyyy\", \"05.03.2021x\"));\n"
            "print(parsedate(\"%yy\", \"21\") == date(2021));\n"
            "print(parsedate(\"%yy\", \"70\"), \" \", parsedate(\"%yy\", \"69\"));\n"
            "s$ = \"12.10.1999\";\n"
            "print(parsedate(\"%dd.%mm.%yyyy\", s$) == date(1999, 10, 12));\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({
                           "1970-01-01",
                           "38|03:14:07",
                           std::to_string(kMarch5th2021) + " 1 2021-03-05",
                           "-1",
                           "1",
                           "0 -1",
                           "1",
                       }));
}

TEST_F(LibraryProgram, RandomStaysWithinItsEnds) {
    const Lines printed =
        run("low = 0; high = 0; outside = 0; same = 0; i = 0;\n"
            "while (i < 1000) {\n"
            "  r = random(3, 1);\n"
            "  if (r == 1) low++;\n"
            "  if (r == 3) high++;\n"
            "  if (r < 1 || r > 3) outside++;\n"
            "  if (random(5, 5) != 5 || random(1, 6) != 1) same++;\n"
            "  i++;\n"
            "}\n"
            "print(outside, \" \", same, \" \", low > 0, \" \", high > 0);\n"
            "r = random(4);\n"
            "print(r >= 0 && r <= 4);\n"
            "print(random(10, -5));\n"  // -5 is above 10 as an unsigned number
            "print(random(-3, -3));\n"
            "r = random(-1);\n");  // the whole 64-bit range
    expectEnded();
    EXPECT_EQ(printed, Lines({"0 0 1 1", "1", "10", "-3"}));
}

TEST_F(LibraryProgram, RandomWithoutTheProcessGeneratorUsesOneOfTheRun) {
    environment.random = nullptr;
    const Lines printed = run("r = random(9, 7);\nprint(r >= 7 && r <= 9);\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({"1"}));
}

// The shuffled array holds the same elements in another order.
TEST_F(LibraryProgram, RandomizeArrayKeepsTheElements) {
    const Lines printed =
        run("dim a(40);\n"
            "i = 0;\n"
            "while (i < 40) { a(i) = i; i++; }\n"
            "randomizearray(a);\n"
            "i = 0;\n"
            "while (i < 40) { print(a(i)); i++; }\n");
    expectEnded();
    ASSERT_EQ(printed.size(), 40u);
    std::vector<int> elements;
    for (const std::string& line : printed)
        elements.push_back(std::stoi(line));
    std::vector<int> identity(40);
    for (int i = 0; i < 40; ++i)
        identity[i] = i;
    EXPECT_NE(elements, identity);
    std::sort(elements.begin(), elements.end());
    EXPECT_EQ(elements, identity);
}

TEST_F(LibraryProgram, RandomizeArrayOfTextsAndOfFloatsAndOfAScalar) {
    const Lines printed =
        run("string s;\n"
            "float f;\n"
            "dim s(3);\n"
            "dim f(3);\n"
            "s(0) = \"a\"; s(1) = \"b\"; s(2) = \"c\";\n"
            "f(0) = 0.5; f(1) = 1.5; f(2) = 2.5;\n"
            "x = 7;\n"
            "i = 0;\n"
            "while (i < 20) { randomizearray(s); randomizearray(f); randomizearray(x); i++; }\n"
            "print(s(0), s(1), s(2), \" \", f(0) + f(1) + f(2), \" \", x);\n");
    expectEnded();
    ASSERT_EQ(printed.size(), 1u);
    std::string letters = printed[0].substr(0, 3);
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(letters, "abc") << printed[0];
    EXPECT_EQ(printed[0].substr(3), " 4.5 7");
}

TEST_F(LibraryProgram, TimersNestAndTheFirstEntryStays) {
    // Every reading of the clock advances it by 100 ms: the run's start takes two readings.
    environment.clock = [this] { return clockValue += 100; };
    const Lines printed =
        run("inittimer;\n"
            "inittimer();\n"
            "a = endtimer;\n"
            "b = endtimer();\n"
            "c = endtimer;\n"
            "d = endtimer;\n"
            "print(a, \" \", b, \" \", c, \" \", d);\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({"100 300 500 600"}));
}

TEST_F(LibraryProgram, EvalGivesAllThreeRepresentations) {
    const Lines printed =
        run("int i; float f; string s;\n"
            "i = eval(\"2.5*3\"); f = eval(\"2.5*3\"); s = eval(\"2.5*3\");\n"
            "print(i, \" \", f, \" \", s);\n"
            "i = eval(\"1+2\"); f = eval(\"1+2\"); s = eval(\"1+2\");\n"
            "print(i, \" \", f, \" \", s);\n"
            "i = eval(\"0-2.7\"); s = eval(\"0-2.7\");\n"
            "print(i, \" \", s);\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({"7 7.5 8", "3 3 3", "-2 -3"}));
}

TEST_F(LibraryProgram, EvalPartsAndTheResultRegister) {
    const Lines printed =
        run("print(eval(\"\"));\n"  // the first of a run has no previous result
            "print(eval(\"1+1:10/4\"));\n"
            "print(eval(\"\"));\n"
            "print(eval(\":5\"));\n"
            "print(eval(\"5::6\"));\n"
            "print(eval(\"a=3:a*2\"));\n"
            "print(eval(\"1/0\"));\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({"0", "2.5", "2.5", "2.5", "5", "6", "0"}));
}

// The register starts at 0 in every run; the calculator's variables live on.
TEST_F(LibraryProgram, EvalRegisterIsPerRunAndCalculatorVariablesPerProcess) {
    EXPECT_EQ(run("print(eval(\"\"), \" \", eval(\"q=5\"));\n"), Lines({"0 5"}));
    EXPECT_EQ(rerun(), Lines({"0 5"}));
    EXPECT_EQ(run("print(eval(\"q+1\"));\n"), Lines({"6"}));
}

TEST_F(LibraryProgram, EvalWithoutACalculatorYieldsThePreviousResult) {
    environment.calculator = nullptr;
    EXPECT_EQ(run("print(eval(\"1+2\"), \" \", eval(\"7\"));\n"), Lines({"0 0"}));
    expectEnded();
}

TEST_F(LibraryProgram, EvalReplacesGlobalVariables) {
    const Lines printed =
        run("int n; float f; string e; int x; int y;\n"
            // Computed values: a literal assigned whole would bring its text along.
            "n = 20 + 1; f = 2.5; e = \"3*4\"; x = 5; y = 6 + 1;\n"
            // An element of a string array receives a number's text unconverted.
            "string seen; dim seen(1);\n"
            "seen(0) = n;\n"
            "print(\"[\", seen(0), \"]\");\n"
            "print(eval(\"$n$*2\"));\n"
            "seen(0) = n;\n"
            "print(\"[\", seen(0), \"]\");\n"
            "print(eval(\"$N$+1\"));\n"  // the name in any case
            "print(eval(\"$f$*2\"));\n"
            "print(eval(\"$e$+1\"));\n"
            // After a replacement the field right after the name is skipped.
            "print(eval(\"$x$+$y$\"));\n"
            "seen(0) = y;\n"
            "print(\"[\", seen(0), \"]\");\n"
            "print(eval(\"$x$*$y$*$y$\"));\n"
            "print(eval(\"$unknown$+$n$\"));\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({"[]", "42", "[21]", "22", "5", "13", "5", "[]", "245", "0"}));
}

// A variable whose text is its own reference: the substitution ends all the same.
TEST_F(LibraryProgram, EvalSubstitutionEndsOnSelfReference) {
    const Lines printed =
        run("string s;\n"
            "s = \"$s$\";\n"
            "print(eval(\"$s$\"), \" \", eval(\"1+$s$$s$$s$\"));\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({"0 1"}));
}

// Each replacement here brings in more references than the numbering passes: the text would
// grow for ever, and the run stops instead of hanging.
TEST_F(LibraryProgram, EvalStopsATextThatKeepsGrowing) {
    run("string s;\n"
        "s = \"$s$s$s\";\n"
        "x = eval(\"$s$\");\n");
    EXPECT_EQ(S(result.stopReason), "text too long");
}

TEST_F(LibraryProgram, EvalReplacesLocalsOfTheRunningFunctionByTheirKey) {
    const Lines printed =
        run("declare twice(1);\n"
            "declare depth(1);\n"
            "func twice(v) { int k; k = v; return eval(\"$twice-k$*2\"); }\n"
            "func depth(d) {\n"
            "  int level; level = d;\n"
            "  if (d < 3) x = depth(d + 1);\n"
            "  print(eval(\"$depth-level$*10\"));\n"
            "  return 0;\n"
            "}\n"
            "print(twice(8));\n"
            "y = depth(1);\n"
            // Outside its function a local's key is not replaced.
            "print(eval(\"$twice-k$+1\"));\n");
    expectEnded();
    EXPECT_EQ(printed, Lines({"16", "30", "20", "10", "0"}));
}

// ---- string literals and names ----

// The mended fault: a string literal whose text was a variable's name or a number was that
// variable or number. Now texts, numbers and variables never meet, whichever comes first,
// globally or in a function, and eval's $name$ finds variables only.
TEST_F(LibraryProgram, StringLiteralsNumbersAndVariablesNeverFindOneAnother) {
    struct Case {
        const char* name;
        const char* source;
        Lines printed;
    };
    const Case cases[] = {
        {"the variable first", "n = 5;\nprint(\"n\");\n", {"n"}},
        {"the literal first", "print(\"n\");\nn = 5;\nprint(n);\n", {"n", "5"}},
        {"a list item and a later variable",
         "x.o new list;\nx.add(\"a\", \"b\");\na = 7;\nforeach (x) print(x.get);\n",
         {"a", "b"}},
        {"an object after the literal",
         "s$ = \"a\";\na.o new list;\na.add(3);\nforeach (a) print(s$, a.get);\n",
         {"a3"}},
        {"a text written like a number",
         "x = 12;\ns$ = \"12\" + \"3\";\nprint(s$);\nt$ = \"12\";\nprint(typeof(t$));\n",
         {"123", "String"}},
        {"a number written like a declared variable", "x = 7;\nint 7 = 3;\nprint(x);\n", {"7"}},
        {"a function's local",
         "declare f(0);\nfunc f() {\n  print(\"k\");\n  k = 5;\n  print(k, \" \", \"k\");\n}\n"
         "r = f();\n",
         {"k", "5 k"}},
        {"eval replaces variables only",
         "s$ = \"n\";\nn = 21;\nx = 7;\nprint(eval(\"$n$ * 2\"), \" \", eval(\"$7$ + 1\"));\n",
         {"42 0"}},
    };
    for (const Case& program : cases) {
        SCOPED_TRACE(program.name);
        EXPECT_EQ(run(program.source), program.printed);
        expectEnded();
    }
}

// ---- hand-built code ----

using LibraryCode = test::MachineTest;

// The distance from the last NOOP counts DATE's arguments, whatever else was executed before.
TEST_F(LibraryCode, DateCountsFromTheLastNoop) {
    const auto year = constant("2024", kTypeInteger);
    const auto month = constant("2", kTypeInteger);
    const auto day = constant("29", kTypeInteger);
    emit(NodeKind::NOOP);
    emit(NodeKind::NOOP);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, static_cast<std::int16_t>(year));
    emit(NodeKind::FETCH, kLiteralIntegerFlags, static_cast<std::int16_t>(month));
    emit(NodeKind::FETCH, kLiteralIntegerFlags, static_cast<std::int16_t>(day));
    emit(NodeKind::DATE);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::HALT);
    EXPECT_EQ(run().status, kRunEnded);
    EXPECT_EQ(printed(), std::vector<std::string>({std::to_string(kLeapDay2024)}));
}

TEST_F(LibraryCode, EndTimerChecksTheStack) {
    for (int i = 0; i < 400; ++i)
        emit(NodeKind::ENDTIMER);
    emit(NodeKind::HALT);
    expectStopped(run(), "stack overflow");
}

}  // namespace
}  // namespace qz
