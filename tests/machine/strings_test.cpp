// The string built-ins, mostly run end to end: QZLang source in, Debug lines out.
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "support/compile_support.h"

namespace qz {
namespace {

using test::S;
using Lines = std::vector<std::string>;

// What one program run leaves for the tests to check. A run that ends normally and one that stops
// are read from different lists, so check the status before trusting what lastDebugLine means.
struct Outcome {
    RunResult result;
    Lines printed;  // the Debug lines between the starting empty line and the timing line
    // Holds the last Debug line, timing line included, when the status is kRunEnded. For any other
    // status it is replaced by the last Output line, which carries the stop message.
    std::string lastDebugLine;
};

Outcome runSource(std::string_view source, bool plainLoop = false,
                  std::size_t maxMemory = kDefaultMemoryBudget, std::uint64_t maxSteps = 0) {
    const auto compilation = test::compile(source);
    EXPECT_EQ(compilation->code, 0) << compilation->message();
    RunEnvironment environment;
    environment.clock = [] { return std::int64_t{0}; };
    environment.plainLoop = plainLoop;
    environment.maxMemory = maxMemory;
    environment.maxSteps = maxSteps;
    const CodeImage image = codeImage(*compilation->context);
    Outcome outcome;
    outcome.result = runMachine(image, &compilation->target, environment);
    Lines all = test::Harness::lines(compilation->debug);
    if (!all.empty()) outcome.lastDebugLine = all.back();
    const bool timed = !all.empty() && all.back().starts_with("Runtime: ");
    if (timed) all.pop_back();
    if (!all.empty() && all.front().empty()) all.erase(all.begin());
    outcome.printed = all;
    if (outcome.result.status != kRunEnded) {
        const Lines output = test::Harness::lines(compilation->output);
        EXPECT_FALSE(output.empty());
        if (!output.empty()) outcome.lastDebugLine = output.back();
    }
    return outcome;
}

// Prints one expression between brackets, so that blanks at its ends show.
std::string bracketed(const std::string& prelude, const std::string& expression) {
    // The prelude must end its own lines, as the print statement is simply appended. For len("")
    // the program is print("[", len(""), "]"); which prints [0], and the caller gets 0.
    const Outcome outcome = runSource(prelude + "print(\"[\", " + expression + ", \"]\");\n");
    EXPECT_EQ(outcome.result.status, kRunEnded) << S(outcome.result.stopReason);
    // A wrong number of lines comes back as a marker such as "<0 lines>", so the caller's
    // comparison fails with a readable text and front() is not reached on an empty vector.
    if (outcome.printed.size() != 1)
        return "<" + std::to_string(outcome.printed.size()) + " lines>";
    const std::string& line = outcome.printed.front();
    // The length test comes first because front() and back() need a non-empty line, and because
    // size() - 2 below would wrap for a shorter one.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return "<" + line + ">";
    return line.substr(1, line.size() - 2);
}

// One table row: an expression in QZLang source and the text it must print, brackets removed. The
// default prelude lets a row give just the first two values.
struct ExpressionCase {
    const char* expression;
    const char* expected;
    const char* prelude = "";
};

// Each row is compiled and run as a program of its own, so variables set in one prelude cannot
// reach the next row. A failing row is named by its source and the rest still run.
void expectAll(const std::vector<ExpressionCase>& cases) {
    for (const ExpressionCase& c : cases)
        EXPECT_EQ(bracketed(c.prelude, c.expression), c.expected) << c.prelude << c.expression;
}

// Rounding is to nearest with ties to even: 2.5 gives 2 but 3.5 gives 4. In the mixed text, five
// units for h, é, l, l and o plus two for the emoji make 7.
TEST(StringBuiltins, NearestIntegerAndLength) {
    expectAll({
        {"intf(2.5)", "2"},
        {"intf(3.5)", "4"},
        {"intf(-2.7)", "-3"},
        {"intf(x)", "8", "float x = 7.6;\n"},
        {"len(\"abcdef\")", "6"},
        {"len(\"\")", "0"},
        {"len(s$)", "3", "s$ = \"abc\";\n"},
        // Code units, not characters: é is one unit, the emoji two.
        {"len(\"h\xC3\xA9llo\xF0\x9F\x98\x80\")", "7"},
        {"len(s$ + \"de\")", "5", "s$ = \"abc\";\n"},
        // intf changes only the integer and the type: the text and the float stay behind.
        {"len(intf(2.5))", "3"},
        {"format(intf(2.7), 1)", "2.7"},
    });
}

// Positions count from 1. A start below 1 is raised to 1 without shortening the count, so (0, 2)
// still gives two units, "ab". A count of -1 acts like a missing one, and a count past the end is
// cut to what is left.
TEST(StringBuiltins, Mid) {
    expectAll({
        {"mid(\"abcdef\", 3, 2)", "cd"},
        {"mid(\"abcdef\", 3)", "cdef"},
        {"mid(\"abcdef\", 3, -1)", "cdef"},
        {"mid(\"abcdef\", 10)", ""},
        {"mid(\"abcdef\", 7, 1)", ""},
        {"mid(\"abcdef\", 0, 2)", "ab"},
        {"mid(\"abcdef\", -5, 1)", "a"},
        {"mid(\"abcdef\", 5, 99)", "ef"},
        {"mid(\"abcdef\", 2, 0)", ""},
    });
}

// The arguments are number, decimals, decimal sign and group separator; both signs may be longer
// than one unit or empty. Rounding comes before grouping: -999999.5 becomes -1000000 first and so
// gets two separators.
TEST(StringBuiltins, Format) {
    expectAll({
        {"format(1234567.891, 2)", "1,234,567.89"},
        {"format(1234567.891, 2, \".\", \",\")", "1,234,567.89"},
        {"format(-1234.5, 1, \",\", \".\")", "-1.234,5"},
        {"format(1234.56, 0)", "1,235"},
        {"format(0.125, 0)", "0"},
        {"format(2.5, 0)", "2"},  // the last digit to nearest, a tie to even as printf does
        {"format(0.125, 2)", "0.12"},
        {"format(-123, 0)", "-123"},  // never a separator in front of the minus sign
        {"format(-123456, 0)", "-123,456"},
        {"format(-999999.5, 0)", "-1,000,000"},
        {"format(12, 3, \" dot \", \"\")", "12 dot 000"},
        {"format(1234567, 0, \".\", \"''\")", "1''234''567"},
        {"format(2.25, -3)", "2"},                              // negative decimals count as none
        {"format(z, 2)", "0.00", "float z = 0.0;\nz = -z;\n"},  // negative zero
        {"format(x, 2)", "+Infinity", "float x = 1.0;\nx = x / 0.0;\n"},
        {"format(x, 2)", "-Infinity", "float x = -1.0;\nx = x / 0.0;\n"},
        {"format(x, 2)", "NaN", "float x = 0.0;\nx = x / 0.0;\n"},
    });
}

TEST(StringBuiltins, FormatCapsDecimalsAt512) {
    // "0.5" already supplies the first decimal, so 511 zeros bring the total to 512.
    std::string half = "0.5" + std::string(511, '0');
    // The requested count does not fit in 32 bits, so this also covers a cap applied before any
    // narrowing to int: the result must equal the one for 512.
    EXPECT_EQ(bracketed("", "format(0.5, 100000000000)"), half);
    EXPECT_EQ(bracketed("", "format(0.5, 512)"), half);
    // 0.1 is not exact in binary: printf shows its exact expansion, then zeros.
    const std::string tenth = bracketed("", "format(0.1, 60)");
    // The double nearest to 0.1 has exactly 55 decimals, so asking for 60 adds five zeros at the
    // end.
    EXPECT_EQ(tenth, "0.100000000000000005551115123125782702118158340454101562500000");
    // The expected length is 823: the minus sign, 309 digits before the decimal sign, the sign
    // itself and 512 decimals. The empty separator keeps grouping out of the sum.
    EXPECT_EQ(bracketed("", "len(format(-1e308, 512, \".\", \"\"))"),
              std::to_string(1 + 309 + 1 + 512));
}

TEST(StringBuiltins, Trim) {
    expectAll({
        {"trim(\"xxabcxx\", \"x\")", "abc"},
        {"trim(\"  abc  \")", "abc"},
        {"trim(\"xyabcyx\", \"xy\")", "yabcy"},  // only the first unit of the character text
        {"trim(\"xxxx\", \"x\")", ""},
        {"trim(\"  a  \", \"\")", "  a  "},            // an assigned empty text removes nothing
        {"trim(\"  a  \", c$)", "a", "string c$;\n"},  // never assigned: a blank
        {"trim(\"  a  \", c$)", "  a  ", "c$ = \"\";\n"},
    });
    // The value keeps its type bits: trimming an integer constant's text prints the integer.
    EXPECT_EQ(bracketed("", "trim(123, \"1\")"), "123");
    // The counterpart with a string constant: here the trimmed text is what prints, so the leading
    // 1 is gone.
    EXPECT_EQ(bracketed("", "trim(\"123\", \"1\")"), "23");
}

// lset pads on the right and rset on the left, but both cut a long text at its right end:
// rset("abcdef", 3) gives "abc", not "def". A width of zero or less gives an empty text.
TEST(StringBuiltins, Alignment) {
    expectAll({
        {"lset(\"abc\", 5)", "abc  "},
        {"lset(\"abcdef\", 3)", "abc"},
        {"lset(\"abc\", 0)", ""},
        {"lset(\"abc\", -4)", ""},
        {"lset(42, 4)", "42  "},
        {"lset(1.5, 4)", "1.5 "},
        {"lset(\"abc\", \"4\")", "abc "},  // a width given as text is read as a number
        {"rset(\"abcdef\", 3)", "abc"},
        {"rset(\"ab\", 4)", "  ab"},
        {"rset(\"ab\", -1)", ""},
        {"rset(7, 3)", "  7"},
    });
}

// Mode 0 or none gives upper case, 1 lower case, 2 a capital after a blank and lower case
// elsewhere. The ÿ row maps to a character outside Latin-1. The ß literals are split because a hex
// escape would otherwise swallow the following e or E as another digit.
TEST(StringBuiltins, Capitalize) {
    expectAll({
        {"capitalize(\"hELLO wORLD\", 2)", "Hello World"},
        {"capitalize(\"hELLO wORLD\", 0)", "HELLO WORLD"},
        {"capitalize(\"hELLO wORLD\")", "HELLO WORLD"},
        {"capitalize(\"hELLO wORLD\", 1)", "hello world"},
        {"capitalize(\"one  two\", 2)", "One  two"},  // the second blank takes the upper case
        {"capitalize(\" lead\", 7)", " lead"},
        {"capitalize(\"\xC3\xA9t\xC3\xA9 \xC3\xBF\", 0)", "\xC3\x89T\xC3\x89 \xC5\xB8"},
        {"capitalize(\"stra\xC3\x9F"
         "e\", 0)",
         "STRA\xC3\x9F"
         "E"},  // no single-unit upper case
        {"capitalize(12, 0)", "12"},
    });
}

// The result is a position from 1 in the whole text, even with a later start: "abcb" searched from
// 3 gives 4. Zero means not found. The "abababc" row needs a search that, after matching "abab" at
// 1 and failing, still finds the match beginning inside it at 3.
TEST(StringBuiltins, FindString) {
    expectAll({
        {"findstr(\"abcb\", \"b\", 3)", "4"},
        {"findstr(\"abcb\", \"b\")", "2"},
        {"findstr(\"abcb\", \"b\", 0)", "2"},
        {"findstr(\"abcb\", \"B\", 1, 1)", "2"},
        {"findstr(\"abcb\", \"B\", 1, 0)", "0"},
        {"findstr(\"abcb\", \"B\", 1, #casesensitive)", "2"},  // 1 means: ignore case
        {"findstr(\"abcb\", \"B\", 1, #nocase)", "0"},
        {"findstr(\"abcb\", \"\")", "0"},
        {"findstr(\"\", \"a\")", "0"},
        {"findstr(\"abc\", \"c\", 9)", "0"},
        {"findstr(\"aab\", \"ab\")", "2"},
        {"findstr(\"abababc\", \"ababc\")", "3"},
        {"findstr(\"x\xC3\x89y\", \"\xC3\xA9\", 1, 1)", "2"},
    });
}

// Counting skips past each match, so "aaaa" holds "aa" twice, not three times. Repeating an empty
// text a huge number of times is no error, as the result length is still zero. Numbers are taken
// as their text: 1212 contains 12 twice.
TEST(StringBuiltins, RepeatReverseCount) {
    expectAll({
        {"strrep(\"ab\", 3)", "ababab"},
        {"strrep(\"ab\", 1)", "ab"},
        {"strrep(\"ab\", 0)", ""},
        {"strrep(\"ab\", -2)", "ab"},  // a negative count leaves the text as it is
        {"strrep(7, 2)", "77"},
        {"strrep(\"\", 1000000000000)", ""},
        {"revstring(\"abc\")", "cba"},
        {"revstring(\"\")", ""},
        {"revstring(120)", "021"},
        {"revstring(1.5)", "5.1"},
        {"countstring(\"aaaa\", \"aa\")", "2"},
        {"countstring(\"banana\", \"an\")", "2"},
        {"countstring(\"aAa\", \"a\")", "2"},
        {"countstring(\"abc\", \"\")", "0"},
        {"countstring(\"\", \"a\")", "0"},
        {"countstring(1212, 12)", "2"},
        {"countstring(2.5, \".\")", "1"},
        {"countstring(\"1.5 and 1.5\", x)", "2", "float x = 1.5;\n"},
    });
}

// Negative numbers print as 64-bit two's complement, hence sixteen digits for -1. Fractions are
// rounded first, with 2.5 going to the even 2, and text is read as a number, including the $ form
// for hexadecimal.
TEST(StringBuiltins, Hexadecimal) {
    expectAll({
        {"hex(255)", "FF"},
        {"hex(0)", "0"},
        {"hex(-1)", "FFFFFFFFFFFFFFFF"},
        {"hex(4096)", "1000"},
        {"hex(2.5)", "2"},
        {"hex(2.6)", "3"},
        {"hex(\"$1f\")", "1F"},
        {"hex(\"-2\")", "FFFFFFFFFFFFFFFE"},
    });
}

// After the replacement come the ignore-case flag and the start position. Starting at 3 leaves the
// "a" at 2 alone and changes those at 4 and 6, giving "banono"; 3.4 rounds to the same start.
// Inserted text is not searched again, so replacing "b" by "bb" ends.
TEST(StringBuiltins, ReplaceString) {
    expectAll({
        {"repstring(\"banana\", \"a\", \"o\")", "bonono"},
        {"replacestring(\"banana\", \"an\", \"\")", "ba"},
        {"repstring(\"aaa\", \"aa\", \"b\")", "ba"},  // no overlap, from the left
        {"repstring(\"bAnAna\", \"a\", \"o\")", "bAnAno"},
        {"repstring(\"bAnAna\", \"a\", \"o\", 1)", "bonono"},
        {"repstring(\"bAnAna\", \"a\", \"o\", 2)", "bAnAno"},  // in place: treated as absent
        {"repstring(\"banana\", \"a\", \"o\", 0, 3)", "banono"},
        {"repstring(\"banana\", \"a\", \"o\", 0, 0)", "bonono"},
        {"repstring(\"banana\", \"a\", \"o\", 0, 99)", "banana"},
        {"repstring(\"banana\", \"\", \"o\")", "banana"},
        {"repstring(\"banana\", \"\", \"o\", 1)", "banana"},
        {"repstring(\"ab\", \"b\", \"bb\")", "abb"},
        {"repstring(1000, 0, 9)", "1999"},
        {"repstring(1.25, \".\", \",\")", "1,25"},
        {"repstring(\"banana\", \"a\", \"o\", 0, 3.4)", "banono"},
    });
}

// The last three arguments are the ignore-case flag, the start position and how many matches to
// remove. A count of -1 or none removes every match from the start on, while 0 and -7 behave like
// 1.
TEST(StringBuiltins, RemoveString) {
    expectAll({
        {"removestring(\"banana\", \"a\", 0, 1, -1)", "bnn"},
        {"removestring(\"banana\", \"a\")", "bnn"},
        {"removestring(\"banana\", \"a\", 0, 1, 1)", "bnana"},
        {"removestring(\"banana\", \"a\", 0, 1, 0)", "bnana"},
        {"removestring(\"banana\", \"a\", 0, 1, -7)", "bnana"},
        {"removestring(\"banana\", \"a\", 0, 1, 2)", "bnna"},
        {"removestring(\"banana\", \"a\", 0, 4)", "bann"},
        {"removestring(\"banana\", \"a\", 0, 99)", "banana"},
        {"removestring(\"bAnAna\", \"a\", 1)", "bnn"},
        {"removestring(\"bAnAna\", \"a\", 0)", "bAnAn"},
        {"removestring(\"banana\", \"\")", "banana"},
        {"removestring(\"\", \"a\")", ""},
        {"removestring(10101, 1)", "00"},
    });
}

// The new text goes in front of the given position, counted from 1. Zero or no position means the
// front, and anything past the end appends, so 4 and 9 give the same result for "abc".
TEST(StringBuiltins, InsertString) {
    expectAll({
        {"insstring(\"abc\", \"X\", 2)", "aXbc"},
        {"insstring(\"abc\", \"X\", 0)", "Xabc"},
        {"insstring(\"abc\", \"X\")", "Xabc"},
        {"insstring(\"abc\", \"X\", 4)", "abcX"},
        {"insertstring(\"abc\", \"X\", 9)", "abcX"},
        {"insstring(\"\", \"X\", 3)", "X"},
        {"insstring(12, 3, 2)", "132"},
    });
}

TEST(StringBuiltins, ResultsFeedFurtherExpressions) {
    // The trimmed text has 12 units with its comma at 6, so mid takes 5 units for "Hello" and
    // starts at 8 for "World". The repeated text has 16 units, which hex turns into 10.
    const Outcome outcome = runSource(
        "s$ = \"  Hello, World  \";\n"
        "t$ = trim(s$);\n"
        "n = findstr(t$, \",\");\n"
        "print(mid(t$, 1, n - 1), \"|\", len(t$), \"|\", capitalize(mid(t$, n + 2), 1));\n"
        "print(hex(len(strrep(\"ab\", 8))) + \"h\");\n");
    EXPECT_EQ(outcome.result.status, kRunEnded);
    EXPECT_EQ(outcome.printed, Lines({"Hello|12|world", "10h"}));
    // SP = 0 shows that the nested built-ins left nothing behind on the stack.
    EXPECT_EQ(outcome.lastDebugLine, "Runtime: 0.00 seconds. SP = 0");
}

// ---- splitstring ----

TEST(SplitString, FillsTheArrayWithTrimmedFieldsUpToTheFirstEmptyOne) {
    // The empty third field ends the filling, so "c" is not stored and sizeof reports 2, although
    // the array was declared larger.
    const Outcome outcome = runSource(
        "dim parts$(6);\n"
        "parts$() = splitstring(\"a, b,,c\", \",\");\n"
        "print(sizeof(parts$), \":\", parts$(0), \":\", parts$(1), \":\");\n");
    EXPECT_EQ(outcome.result.status, kRunEnded);
    EXPECT_EQ(outcome.printed, Lines({"2:a:b:"}));
    EXPECT_EQ(outcome.lastDebugLine, "Runtime: 0.00 seconds. SP = 0");
}

TEST(SplitString, Separators) {
    struct Case {
        const char* text;
        const char* separator;
        const char* expected;  // the size, then the elements up to it
    };
    const Case cases[] = {
        {"one::two::three", "::", "3|one|two|three"},
        {"one:two", "::", "1|one:two"},
        {"a b c", "", "1|a b c"},      // an empty separator: one field
        {"  x  ;  y ", ";", "2|x|y"},  // blanks trimmed on both sides
        {"x; ;y", ";", "3|x||y"},      // a blank field is not an empty one
        {"a,b,", ",", "2|a|b"},        // the field after the last separator
        {",a", ",", "1|old"},          // an empty first field: nothing changes
        {"", ",", "1|old"},            // element 0 keeps its value
        {"x\xC3\xA9y\xC3\xA9z", "\xC3\xA9", "3|x|y|z"},
    };
    for (const Case& c : cases) {
        // The marker in element 0 shows whether the split wrote there: rows whose first field is
        // empty must still print "old".
        std::string program = "dim f$(4);\nf$(0) = \"old\";\n";
        program +=
            std::string("f$() = splitstring(\"") + c.text + "\", \"" + c.separator + "\");\n";
        // prts does not end the line, so the size and the elements gather in one line that the
        // closing print ends. The loop stops at the reported size, so no element beyond it is
        // read.
        program += "n = sizeof(f$);\nprts(n);\ni = 0;\n";
        program += "while (i < n) {\nprts(\"|\", f$(i));\ni++;\n}\nprint(\"\");\n";
        const Outcome outcome = runSource(program);
        EXPECT_EQ(outcome.result.status, kRunEnded) << c.text;
        EXPECT_EQ(outcome.printed, Lines({c.expected})) << c.text;
    }
}

TEST(SplitString, IntoAGlobalArrayFromInsideAFunction) {
    // The receiver is global in one call and local in the other, and both must end up with the
    // right size and contents. words$ takes indexes 0 to 2; mine$ gets two fields, so its size and
    // element 1 print as "2q".
    const Outcome outcome = runSource(
        "dim words$(2);\n"
        "declare fill(1);\n"
        "func fill(text$) {\n"
        "  dim mine$(1);\n"
        "  words$() = splitstring(text$, \" \");\n"
        "  mine$() = splitstring(\"p q\", \" \");\n"
        "  print(sizeof(mine$), mine$(1));\n"
        "}\n"
        "x = fill(\"red green blue\");\n"
        "print(sizeof(words$), \":\", words$(0), \",\", words$(1), \",\", words$(2));\n");
    EXPECT_EQ(outcome.result.status, kRunEnded) << S(outcome.result.stopReason);
    EXPECT_EQ(outcome.printed, Lines({"2q", "3:red,green,blue"}));
}

TEST(SplitString, MoreFieldsThanAnArrayHoldsStopTheRun) {
    const Outcome outcome = runSource(
        "dim f$(1);\n"
        "f$() = splitstring(strrep(\"a,\", 40000), \",\");\n"
        "print(\"not reached\");\n");
    // The message names 32768, not 40000: the run stops at the first size that is too large.
    EXPECT_EQ(S(outcome.result.stopReason), "array size 32768 out of range");
    EXPECT_TRUE(outcome.printed.empty());
    // The largest array that fits still works.
    const Outcome fits = runSource(
        "dim f$(1);\n"
        "f$() = splitstring(strrep(\"a,\", 32767), \",\");\n"
        "print(sizeof(f$));\n");
    // The text ends in a separator, so an empty field follows the 32767 filled ones; it is not
    // counted and does not push the array over the limit.
    EXPECT_EQ(fits.printed, Lines({"32767"}));
}

// A separate suite name is needed because gtest does not allow TEST and TEST_F in the same suite,
// and SplitString already uses TEST.
class SplitStringMachineTest : public test::MachineTest {};

// A receiver that is not a string array is left alone, and so are both arguments.
TEST_F(SplitStringMachineTest, AnythingButAStringArrayIsLeftAlone) {
    const auto numbers = global("numbers", kTypeInteger, 3);
    const auto text = constant("a,b", kTypeString);
    const auto comma = constant(",", kTypeString);
    // The nodes are emitted by hand to pair the opcode with an integer array. The text is pushed
    // before the separator, in the order of the source-level arguments.
    emit(NodeKind::FETCH, kLiteralStringFlags, static_cast<std::int16_t>(text));
    emit(NodeKind::FETCH, kLiteralStringFlags, static_cast<std::int16_t>(comma));
    emit(NodeKind::STRFIELD, kFlagGlobalA, static_cast<std::int16_t>(numbers));
    // Reading the size after the split shows that the array still has its three elements.
    emit(NodeKind::SIZE, kFlagGlobalA, static_cast<std::int16_t>(numbers));
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::HALT);
    EXPECT_EQ(run().status, kRunEnded);
    EXPECT_EQ(printed(), Lines({"3"}));
    // The two arguments are still on the stack, hence SP = 2 where a completed split ends with 0.
    EXPECT_EQ(lines(debug).back(), "Runtime: 0.00 seconds. SP = 2");
}

// ---- stops and bad code ----

TEST(StringBuiltins, TextsBeyondTheLimitStopTheRun) {
    // The limit is 67108864 units, and the rows pass it in different ways. Three times
    // 9223372036854775807 would overflow a signed 64-bit product; 65 times 1048576 is 68157440;
    // 1e300 has 301 digits and so 100 separators of a million units; a million replacements of 100
    // units make 100 million.
    const char* const programs[] = {
        "s$ = strrep(\"abc\", 1000000000);\n",
        "s$ = strrep(\"abc\", 9223372036854775807);\n",
        "s$ = strrep(strrep(\"x\", 1048576), 65);\n",
        "s$ = lset(\"a\", 1000000000000);\n",
        "s$ = rset(\"a\", 67108865);\n",
        "s$ = format(1e300, 0, \".\", strrep(\"x\", 1000000));\n",
        "s$ = repstring(strrep(\"a\", 1000000), \"a\", strrep(\"b\", 100));\n",
    };
    for (const char* program : programs) {
        const Outcome outcome = runSource(std::string(program) + "print(\"not reached\");\n");
        EXPECT_EQ(S(outcome.result.stopReason), "text too long") << program;
        EXPECT_EQ(outcome.lastDebugLine, "Run stopped: text too long (line 1)") << program;
        EXPECT_TRUE(outcome.printed.empty()) << program;
    }
    // Exactly at the limit is still allowed.
    EXPECT_EQ(bracketed("", "len(lset(\"a\", 67108864))"), "67108864");
}

// `s$ = s$ + E` appends into the variable's own text while nothing else holds it. Through the
// threaded loop, which does that, and through the plain loop, which copies, every text, every
// copy taken meanwhile and the variable's other representations end the same.
TEST(AppendInPlace, EndsAsAddAndStoreLeaveIt) {
    struct Case {
        const char* program;
        const char* expected;
    };
    const Case cases[] = {
        // texts, integers and floats appended, the text growing past its first room
        {"s$ = \"\";\ni = 0;\nwhile (i < 40) {\n  s$ = s$ + \"ab\";\n  s$ = s$ + i % 3;\n"
         "  s$ = s$ + 0.5;\n  i++;\n}\nprint(len(s$), \" \", mid(s$, 1, 16), \" \", "
         "mid(s$, 231));\n",
         "240 ab00.5ab10.5ab20 20.5ab00.5"},
        // copies taken meanwhile, into a variable and an array element, keep their texts
        {"dim a$(2);\ns$ = \"\";\ni = 0;\nwhile (i < 6) {\n  s$ = s$ + i;\n"
         "  if (i == 1) t$ = s$;\n  if (i == 3) a$(1) = s$;\n  i++;\n}\n"
         "print(s$, \" \", t$, \" \", a$(1));\n",
         "012345 01 0123"},
        // the variable on the right as well, in a function's local
        {"declare build(1);\nfunc build(n) {\n  s$ = \"x\";\n  i = 0;\n  while (i < n) {\n"
         "    s$ = s$ + s$;\n    s$ = s$ + \"-\";\n    i++;\n  }\n  print(s$);\n"
         "  return len(s$);\n}\nprint(build(3));\n",
         "xx-xx--xx-xx---\n15"},
        // the caller's variable through a by-reference parameter
        {"declare @@ grow(1);\nfunc grow(t$) {\n  t$ = t$ + \"x\";\n}\ns$ = \"\";\ni = 0;\n"
         "while (i < 5) {\n  r = grow(s$);\n  s$ = s$ + i;\n  i++;\n}\nprint(s$);\n",
         "x0x1x2x3x4"},
        // chains of pieces appended in one statement, a copy taken meanwhile, and the variable
        // itself as a piece
        {"s$ = \"\";\ni = 0;\nwhile (i < 30) {\n  s$ = s$ + \"a\" + i + 0.5 + \",\";\n"
         "  if (i == 3) t$ = s$;\n  i++;\n}\nprint(len(s$), \" \", mid(s$, 1, 30), \" \", t$);\n"
         "u$ = \"x\";\nk = 0;\nwhile (k < 3) {\n  u$ = u$ + \"-\" + u$;\n  k++;\n}\nprint(u$);\n",
         "200 a00.5,a10.5,a20.5,a30.5,a40.5, a00.5,a10.5,a20.5,a30.5,\nx-x-x-x-x-x-x-x"},
        // the variable read as an integer, a float and a number after the appends
        {"s$ = \"12\";\ni = 0;\nwhile (i < 3) {\n  s$ = s$ + \"3\";\n  i++;\n}\n"
         "n = s$;\nf.f = s$;\nprint(s$, \" \", n, \" \", f, \" \", s$ + 0);\n",
         "12333 12333 12333 123330"},
    };
    for (const Case& c : cases) {
        for (const bool plain : {false, true}) {
            SCOPED_TRACE(std::string(plain ? "plain loop: " : "threaded loop: ") + c.program);
            const Outcome outcome = runSource(c.program, plain);
            EXPECT_EQ(outcome.result.status, kRunEnded) << S(outcome.result.stopReason);
            Lines expected;
            std::string line;
            for (const char* at = c.expected;; ++at) {
                if (*at == '\n' || *at == '\0') {
                    expected.push_back(line);
                    line.clear();
                    if (*at == '\0') break;
                } else {
                    line += *at;
                }
            }
            EXPECT_EQ(outcome.printed, expected);
        }
    }
}

// A step limit that falls inside an append, or inside a chain of pieces appended in one
// statement, stops both loops at the same instruction with the same text.
TEST(AppendInPlace, AStepLimitStopsBothLoopsAlike) {
    const char* const program =
        "s$ = \"\";\na$ = \"ab\";\ni = 0;\nwhile (i < 4) {\n  s$ = s$ + a$ + i + \",\";\n"
        "  s$ = s$ + \"x\";\n  prts(len(s$), \" \");\n  i++;\n}\nprint(s$);\n";
    for (std::uint64_t limit = 1; limit <= 110; ++limit) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const Outcome threaded = runSource(program, false, kDefaultMemoryBudget, limit);
        const Outcome plain = runSource(program, true, kDefaultMemoryBudget, limit);
        EXPECT_EQ(S(threaded.result.stopReason), S(plain.result.stopReason));
        EXPECT_EQ(threaded.result.line, plain.result.line);
        EXPECT_EQ(threaded.printed, plain.printed);
    }
    // The whole run, far below any limit.
    EXPECT_EQ(runSource(program).printed, Lines({"5 10 15 20 ab0,xab1,xab2,xab3,x"}));
}

// Appending in place meets the same limit: the append that would pass it stops the run, with
// the appends before it done.
TEST(AppendInPlace, StopsAtTheTextLimit) {
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain loop" : "threaded loop");
        const Outcome outcome = runSource(
            "s$ = strrep(\"x\", 67108861);\ni = 0;\nwhile (1) {\n  s$ = s$ + \"x\";\n"
            "  i++;\n  prts(i);\n}\n",
            plain);
        EXPECT_EQ(S(outcome.result.stopReason), "text too long");
        EXPECT_EQ(outcome.lastDebugLine, "Run stopped: text too long (line 4)");
        EXPECT_EQ(outcome.printed, Lines({"123"}));
    }
}

// An append in place is charged to the memory budget as the copy ADD would make is, and the
// count made when the charges pass the budget sees what the run holds: both loops stop with
// "out of memory". The plain loop's copies leave each new text room for twice its length, the
// text appended in place grows its room only when full, so the threaded loop may get further,
// never more than twice as far.
TEST(AppendInPlace, IsChargedToTheMemoryBudget) {
    int reached[2] = {0, 0};
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain loop" : "threaded loop");
        const Outcome outcome = runSource(
            "s$ = \"\";\npiece$ = strrep(\"y\", 1000);\ni = 0;\nwhile (1) {\n"
            "  s$ = s$ + piece$;\n  i++;\n  if (i % 100 == 0) prts(i, \" \");\n}\n",
            plain, std::size_t{4} << 20);
        EXPECT_EQ(S(outcome.result.stopReason), "out of memory");
        ASSERT_EQ(outcome.printed.size(), 1u);
        const std::string& counts = outcome.printed.front();
        const std::size_t last = counts.find_last_not_of(' ');
        ASSERT_NE(last, std::string::npos);
        reached[plain ? 1 : 0] = std::stoi(counts.substr(counts.rfind(' ', last) + 1));
    }
    EXPECT_GE(reached[1], 100);
    EXPECT_GE(reached[0], reached[1]);
    EXPECT_LE(reached[0], 2 * reached[1]);
}

TEST(StringBuiltins, SearchesStayFastOnRepetitiveTexts) {
    // A naive search would compare half a million units at each of a million positions.
    const Outcome outcome = runSource(
        "hay$ = strrep(\"a\", 1000000);\n"
        "needle$ = strrep(\"A\", 500000) + \"b\";\n"
        "print(findstr(hay$, needle$, 1, 1), \" \", countstring(hay$, strrep(\"a\", 400000)));\n"
        "print(len(repstring(hay$, needle$, \"x\", 1)), \" \", len(removestring(hay$, "
        "needle$, 1)));\n");
    // The needle ends in "b", which the text lacks, so the position is 0 and replacing or removing
    // leaves a million units. Two blocks of 400000 fit into the text without overlap, and the
    // 200000 left over are too few for a third.
    EXPECT_EQ(outcome.printed, Lines({"0 2", "1000000 1000000"}));
}

TEST(StringBuiltins, TooFewArgumentsStopTheRun) {
    const NodeKind kinds[] = {
        NodeKind::INTF,    NodeKind::LEN,    NodeKind::MID,      NodeKind::FORMAT,
        NodeKind::TRIM,    NodeKind::LSET,   NodeKind::RSET,     NodeKind::STRCASE,
        NodeKind::FINDSTR, NodeKind::STRREP, NodeKind::STRFIELD, NodeKind::REVSTR,
        NodeKind::CNTSTR,  NodeKind::REPSTR, NodeKind::HEX,      NodeKind::REMOVESTR,
        NodeKind::INSSTR,
    };
    for (NodeKind kind : kinds) {
        SCOPED_TRACE(std::string(kindName(kind)));
        // A fresh harness for each opcode keeps the stack and the emitted code of one stopped run
        // out of the next.
        test::Harness harness;
        // The array is named in the operand rather than pushed, which is how STRFIELD receives its
        // target, so it does not count as a stack argument.
        const auto words = harness.global("words", kTypeString, 2);
        // One argument fewer than the opcode takes: none for those that take one.
        const bool single = kind == NodeKind::INTF || kind == NodeKind::LEN ||
                            kind == NodeKind::REVSTR || kind == NodeKind::HEX;
        // Opcodes that need at least two values get just this one, so the underflow must be
        // noticed on a partly filled stack as well as on an empty one.
        if (!single) harness.emit(NodeKind::FETCH, kLiteralStringFlags, test::kNullSlot);
        harness.emit(kind, kFlagGlobalA, static_cast<std::int16_t>(words));
        harness.emit(NodeKind::HALT);
        harness.expectStopped(harness.run(), "stack underflow");
    }
}

}  // namespace
}  // namespace qz
