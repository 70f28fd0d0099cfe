/*
 * Runs the command-line driver inside the test process and compares its exit status, standard
 * output and standard error with exact or partial expected text. The DriverTest cases write small
 * programs into the fixture's folder_ with file(), hand the path to drive() and check the
 * DriverRun it returns. The Session cases bypass the command line and look at a build's
 * diagnostics, warnings, image and output lists directly. Many expected texts hold columns,
 * instruction indexes or call chains, so a change in the lexer's positions, the generated code or
 * the debugger's wording shows up here.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compile_context.h"
#include "driver/driver.h"
#include "language/output.h"
#include "session/session.h"
#include "support/folder_test.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// What one call of the driver left behind: the status it returned and the two streams kept apart,
// so that a test can show that diagnostics did not slip into the program's output.
struct DriverRun {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs the driver with input as its standard input.
DriverRun drive(std::vector<std::string> arguments, const std::string& input = "") {
    // The argument list starts with the program's name, as main's does, so the arguments a test
    // gives begin at index 1. The name goes in before the pointers are taken below: an insertion
    // afterwards could move the strings and leave the pointers dangling.
    arguments.insert(arguments.begin(), "qz");
    // Holds pointers into the strings of arguments, which is passed by value and lives until drive
    // returns. There is no null pointer at the end, so the count passed along is the sole bound.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    std::istringstream in(input);
    std::ostringstream out, err;
    DriverRun result;
    result.status = runDriver(static_cast<int>(argv.size()), argv.data(), in, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A source file in a folder of its own, removed with the fixture.
class DriverTest : public test::FolderTest {};

// The timing line's figures change from run to run; everything before it does not.
std::string withoutTiming(const std::string& err) {
    // Everything from the first "Runtime: " on is dropped, so text behind the timing line would go
    // unseen by a comparison; a test that cares about it has to check the uncut text. Text without
    // that line, as after a failed build, comes back whole.
    const auto at = err.find("Runtime: ");
    return at == std::string::npos ? err : err.substr(0, at);
}

// Standard output carries the program's output alone: no empty line first, no timing line, an
// unfinished last line as it is; the rest goes to standard error, and --quiet leaves nothing
// there after a good run.
TEST_F(DriverTest, RunWritesOnlyTheProgramsOutputOnStdout) {
    // print puts its arguments together without a separator and ends the line, while prts leaves
    // the line open. So 6 * 7 gives "x=42", a line end, and then "no end" without one.
    const std::string path =
        file("hello.qz", "x = 6 * 7;\r\nprint(\"x=\", x);\r\nprts(\"no end\");\r\n");
    const auto run = drive({"run", path});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.out, "x=42\nno end");
    EXPECT_EQ(withoutTiming(run.err), "VM Ended.\n");
    // The digit before the point is fixed at 0, so this small program has to finish in less than a
    // second.
    EXPECT_NE(run.err.find("\nRuntime: 0."), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with(" seconds. SP = 0\n")) << run.err;

    // Listing and trace are asked for as well, to show that quiet wins over both; they would
    // otherwise fill standard error.
    for (const char* quiet : {"-q", "--quiet"}) {
        const auto silent = drive({"run", quiet, "--listing", "--trace", path});
        EXPECT_EQ(silent.status, kExitOk);
        EXPECT_EQ(silent.out, "x=42\nno end");
        EXPECT_EQ(silent.err, "") << quiet;
    }
    // Errors and stops stay when quiet.
    const auto bad = drive({"run", "-q", file("bad.qz", "x = ;\r\n")});
    EXPECT_EQ(bad.status, kExitBuildFailed);
    EXPECT_NE(bad.err.find(":1:5: error: Expecting a primary"), std::string::npos) << bad.err;
    const auto stop = drive({"run", "-q", file("stop.qz", "print(1);\r\nx = 1 / y;\r\n")});
    EXPECT_EQ(stop.status, kExitRunStopped);
    EXPECT_EQ(stop.out, "1\n");
    EXPECT_EQ(stop.err, (folder_ / "stop.qz").string() + ":2: stopped: division by zero\n");
}

TEST_F(DriverTest, UnbufferedOutputAndListings) {
    const std::string path = file("parts.qz", "prts(\"a\");\r\nprts(\"b\");\r\nprint(\"c\");\r\n");
    // However the pieces a, b and c reach the stream, joined they must still read as one line,
    // closed by the line end that print adds.
    const auto run = drive({"run", "--unbuffered", "--listing", path});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.out, "abc\n");
    // rfind with position 0 matches at the start alone, so this asks that the listing opens
    // standard error with nothing before it.
    EXPECT_EQ(run.err.rfind("--START--\n;-- Data Section --\n", 0), 0u) << run.err;

    // qz build writes the listings it makes on standard output.
    const auto build = drive({"build", "--syntax", "--tokens", path});
    EXPECT_EQ(build.status, kExitOk);
    EXPECT_EQ(build.err, "");
    EXPECT_NE(build.out.find("---[ Syntax Analysis ]--------------\n"), std::string::npos);
    EXPECT_NE(build.out.find("--START--\n"), std::string::npos);
    EXPECT_TRUE(build.out.ends_with("--END--\n"));
    // The same listings under run go to standard error, because standard output there belongs to
    // the program.
    const auto runListings = drive({"run", "--syntax", "--tokens", path});
    EXPECT_EQ(runListings.out, "abc\n");
    EXPECT_NE(runListings.err.find("---[ Syntax Analysis ]--------------\n"), std::string::npos);
}

TEST_F(DriverTest, TraceListsEachInstruction) {
    // The traced line shows the instruction's index, its two slots and, in angle brackets, the
    // value moved: 1 goes from slot 4 to slot 3. The HALT that ends the program has no line in the
    // trace.
    const auto run = drive({"run", "--trace", file("t.qz", "x = 1;\r\n")});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(withoutTiming(run.err), "0     MOV         [4]<1>->[3]\nVM Ended.\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(DriverTest, BuildFailureShowsTheDiagnostic) {
    const std::string path = file("bad.qz", "x = ;\r\n");
    const auto run = drive({"run", path});
    EXPECT_EQ(run.status, kExitBuildFailed);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Expecting a primary, found SemiColon on line 1, col = 6\n" + path +
                           ":1:5: error: Expecting a primary, found SemiColon\n");
}

// The line table: each instruction's index, source line and column (where the lexer stood
// after its token), HALT with the last statement's, in place of the code listing.
TEST_F(DriverTest, BuildPrintsTheLineTableWhenAsked) {
    const std::string path = file("lines.qz", "x = 1;\r\n  print(x);\r\n");
    const auto table = drive({"build", "--lines", path});
    EXPECT_EQ(table.status, kExitOk);
    EXPECT_EQ(table.out, "0 1 6\n1 2 9\n2 2 10\n3 2 10\n4 2 10\n5 2 10\n");
    EXPECT_EQ(table.err, "");
    const auto plain = drive({"build", path});
    EXPECT_EQ(plain.status, kExitOk);
    EXPECT_EQ(plain.out.rfind("--START--\n", 0), 0u);
    EXPECT_EQ(plain.err, "");
    // --listing asks for the code listing beside the line table; alone it changes nothing.
    EXPECT_EQ(drive({"build", "--lines", "--listing", path}).out, plain.out + table.out);
    EXPECT_EQ(drive({"build", "--listing", path}).out, plain.out);
}

// A socket in the folder: it exists and is no folder, but even root cannot open it to read.
std::string makeSocket(const fs::path& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the copy stops one byte short of the array, so the path stays
    // null-terminated. The path has to fit: a longer one would be cut, and the socket would appear
    // under another name than the one returned.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(socket);
    // Closing the descriptor leaves the bound name in the file system, so the path still exists
    // when the driver tries to open it.
    return path.string();
}

// Each reason a file cannot be a source has its own message; all exit 2.
TEST_F(DriverTest, FileErrorsSayWhatIsWrong) {
    // Building the list also creates the files: makeSocket and file() run while it is initialized,
    // so the socket and the empty file are in place before the first command starts.
    const struct {
        const char* what;
        std::string path;
        const char* message;  // before the path
    } cases[] = {
        {"a missing file", (folder_ / "missing.qz").string(), "No such file: "},
        {"a folder", folder_.string(), "Is a folder, not a file: "},
        {"an unreadable file", makeSocket(folder_ / "socket.qz"), "Cannot read file: "},
        {"an empty file", file("empty.qz", ""), "Empty file: "},
    };
    for (const auto& item : cases) {
        // The three commands must refuse the same path with the same words and status, so a
        // message changed for one of them alone fails here.
        for (const char* command : {"run", "build", "debug"}) {
            const auto run = drive({command, item.path});
            EXPECT_EQ(run.status, 2) << item.what;
            EXPECT_EQ(run.err, item.message + item.path + "\n") << item.what << ", " << command;
            EXPECT_EQ(run.out, "") << item.what;
        }
    }
    // Standard input has no path, so <stdin> stands in its place in the message, and input without
    // a byte counts as an empty file.
    const auto empty = drive({"run", "-"}, "");
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, "Empty file: <stdin>\n");
}

// A usage error names what was wrong and the help of its command; numbers out of range and
// options a command would ignore are refused.
TEST_F(DriverTest, UsageErrorsNameTheirOptionAndCommand) {
    const std::string path = file("p.qz", "print(1);\r\n");
    // The start of a message shows which command took the arguments. A path given first means run,
    // so an unknown option after it is reported by run. An unknown option given first belongs to
    // no command and leads to the general help.
    const struct {
        std::vector<std::string> arguments;
        const char* first;   // the message's first line starts so
        const char* second;  // the second line
    } cases[] = {
        {{"run", "--frobnicate", path}, "qz run: ", "Run 'qz run --help' for its options."},
        {{path, "--frobnicate"}, "qz run: ", "Run 'qz run --help' for its options."},
        {{"--frobnicate", path},
         "qz: unknown option --frobnicate",
         "Run 'qz --help' for the commands."},
        {{"frobnicate"},
         "qz: frobnicate is neither a command",
         "Run 'qz --help' for the commands."},
        {{"run", "--max-steps", "-5", path}, "qz run: ", "Run 'qz run --help' for its options."},
        {{"run", "--max-steps", "0", path}, "qz run: ", "Run 'qz run --help' for its options."},
        {{"run", "--wait", "-1", path}, "qz run: ", "Run 'qz run --help' for its options."},
        {{"build", "--trace", path}, "qz build: ", "Run 'qz build --help' for its options."},
        {{"build", "--wait", "5", path}, "qz build: ", "Run 'qz build --help' for its options."},
        {{"build", "--unbuffered", path}, "qz build: ", "Run 'qz build --help' for its options."},
        {{"build", "--quiet", path}, "qz build: ", "Run 'qz build --help' for its options."},
        {{"debug", "--trace", path}, "qz debug: ", "Run 'qz debug --help' for its options."},
        {{"run"}, "qz run: ", "Run 'qz run --help' for its options."},
    };
    for (const auto& item : cases) {
        const auto run = drive(item.arguments);
        // The second argument labels a failure, since the first is often just the command's name;
        // a case with a single argument has an empty label.
        const std::string shown = item.arguments.size() > 1 ? item.arguments[1] : "";
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(item.first, 0), 0u) << run.err;
        // What follows the first line end must be the help line and nothing more. Without a line
        // end find gives npos, end + 1 wraps to 0 and the whole text is compared, which cannot
        // match because the expected line ends with one.
        const std::size_t end = run.err.find('\n');
        EXPECT_EQ(run.err.substr(end + 1), std::string(item.second) + "\n") << run.err;
    }
    // The option itself is named, and the number refused.
    EXPECT_NE(drive({"run", "--frobnicate", path}).err.find("--frobnicate"), std::string::npos);
    EXPECT_NE(drive({"build", "--trace", path}).err.find("--trace"), std::string::npos);
    EXPECT_NE(drive({"run", "--max-steps", "-5", path}).err.find("-5"), std::string::npos);

    // Asking for help is no error, neither for the program nor for a command. A call without
    // arguments shows the help too, but exits with 2.
    EXPECT_EQ(drive({"--help"}).status, 0);
    EXPECT_EQ(drive({"run", "--help"}).status, 0);
    const auto version = drive({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qz 0.1.0\n");
}

// The exit statuses are a contract with scripts, so the numbers are written out rather than
// named: a change of kExitUsage's value must fail here.
TEST_F(DriverTest, ExitStatuses) {
    // The recursive cases look alike and reach different limits. fact keeps n waiting for a
    // multiplication in each call and ends in a stack overflow. down returns its inner call's
    // value unchanged, keeps nothing waiting and ends in too many nested calls. With seven locals
    // in each call the same recursion fills the store before that limit is reached. Changing a
    // limit, or what a call takes up, can therefore swap the reasons.
    const struct {
        const char* what;
        std::vector<std::string> arguments;  // "FILE" stands for the program's path
        const char* program;                 // nullptr: no file is written
        int status;
        // Defaulted so that cases with another status than 3 can leave it out; the check below
        // reads it for stopped runs alone.
        const char* stop = "";  // the reason of a stopped run
    } cases[] = {
        {"a good run", {"run", "FILE"}, "print(1);\r\n", 0},
        {"a good run of a file given alone", {"FILE"}, "print(1);\r\n", 0},
        {"a good build", {"build", "--lines", "FILE"}, "print(1);\r\n", 0},
        {"a build error", {"run", "FILE"}, "x = ;\r\n", 1},
        {"a build error in build", {"build", "FILE"}, "x = ;\r\n", 1},
        {"a missing file", {"run", "FILE"}, nullptr, 2},
        {"an empty file", {"run", "FILE"}, "", 2},
        {"no arguments", {}, nullptr, 2},
        {"an unknown command", {"frobnicate"}, nullptr, 2},
        {"an unknown option", {"run", "--frobnicate", "FILE"}, "x = 1;\r\n", 2},
        {"an option build ignores", {"build", "--trace", "FILE"}, "x = 1;\r\n", 2},
        {"no steps", {"run", "--max-steps", "0", "FILE"}, "x = 1;\r\n", 2},
        {"a file and an unknown option", {"FILE", "--frobnicate"}, "x = 1;\r\n", 2},
        {"a run without its file", {"run"}, nullptr, 2},
        {"step limit",
         {"run", "--max-steps", "1000", "FILE"},
         "while (1) { x = x + 1; }\r\n",
         3,
         "step limit reached"},
        {"division by zero", {"run", "FILE"}, "x = 1 / y;\r\n", 3, "division by zero"},
        {"index outside the array",
         {"run", "FILE"},
         "dim a(3);\r\ni = 5;\r\na(i) = 1;\r\n",
         3,
         "array index 5 outside 0..2"},
        {"array size", {"run", "FILE"}, "dim a(40000);\r\n", 3, "array size 40000 out of range"},
        {"text too long",
         {"run", "FILE"},
         "s$ = strrep(\"abc\", 1000000000);\r\n",
         3,
         "text too long"},
        {"stack overflow",
         {"run", "FILE"},
         "declare fact(1);\r\nfunc fact(n) {\r\n  if (n <= 1) return 1;\r\n"
         "  return n * fact(n - 1);\r\n}\r\nx = fact(500);\r\n",
         3,
         "stack overflow"},
        {"too many nested calls",
         {"run", "FILE"},
         "declare down(1);\r\nfunc down(x) { return down(x + 1); }\r\ny = down(1);\r\n",
         3,
         "too many nested calls"},
        {"store full",
         {"run", "FILE"},
         "declare down(1);\r\nfunc down(x) { int a; int b; int c; int d; int e; int f; int g; "
         "return down(x + 1); }\r\ny = down(1);\r\n",
         3,
         "store full"},
        {"out of memory",
         {"run", "--max-memory", "16", "FILE"},
         "l.o new list;\r\nwhile (1) { l.add(\"abcdefghij\"); }\r\n",
         3,
         "out of memory"},
        {"a budget that is no number", {"run", "--max-memory", "lots", "FILE"}, "x = 1;\r\n", 2},
        {"invalid pointer",
         {"run", "FILE"},
         "declare f(0);\r\nfunc f() { int v = 1; g.p = @v; return g; }\r\nh.p = f();\r\n"
         "h\\i = 2;\r\n",
         3,
         "invalid pointer"},
    };
    const std::string path = (folder_ / "program.qz").string();
    for (const auto& item : cases) {
        // The cases share one path. Without the removal, "a missing file" would find the program
        // of the case before it, "x = ;", and exit with 1 instead of 2. Removing a file that is
        // not there is no error for fs::remove.
        fs::remove(path);
        if (item.program != nullptr) file("program.qz", item.program);
        // A copy, since the placeholder is overwritten with the path while the table itself is
        // const.
        std::vector<std::string> arguments = item.arguments;
        for (std::string& argument : arguments)
            if (argument == "FILE") argument = path;
        const auto run = drive(arguments);
        EXPECT_EQ(run.status, item.status) << item.what << "\n" << run.err;
        // The exact stop line, with the line it names when it has one (see StopsNameTheirLine).
        if (item.status == 3) {
            // Just the start is compared, because a stop at a source line goes on with "(line N)"
            // while one at start-up, such as the array size, does not.
            EXPECT_EQ(run.err.rfind("Run stopped: " + std::string(item.stop), 0), 0u)
                << item.what << "\n"
                << run.err;
        }
    }
}

// `qz FILE` is `qz run FILE`, options after the file included; `qz` alone is a usage error
// that shows the help.
TEST_F(DriverTest, AFileGivenAloneIsRun) {
    const std::string path = file("x.qz", "x = 1;\r\nprint(x);\r\n");
    // The option follows the file here and precedes it in the next call; apart from the timing,
    // both must write the same on standard error.
    const auto alone = drive({path, "--trace"});
    const auto run = drive({"run", "--trace", path});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out, "1\n");
    EXPECT_NE(alone.err.find("MOV"), std::string::npos);
    EXPECT_EQ(withoutTiming(alone.err), withoutTiming(run.err));

    // After run the same path is reported as "No such file". Given alone it could as well be a
    // mistyped command, so the message begins by denying that.
    const auto missing = drive({(folder_ / "missing.qz").string()});
    EXPECT_EQ(missing.status, kExitUsage);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("missing.qz is neither a command"), std::string::npos);

    // A folder names something, so it is taken as the file and refused as one.
    const auto folder = drive({folder_.string()});
    EXPECT_EQ(folder.status, kExitUsage);
    EXPECT_EQ(folder.err.rfind("Is a folder, not a file: ", 0), 0u) << folder.err;

    // Without arguments the help goes to standard error and standard output stays empty, so a
    // script that reads the output does not take the help for a result.
    const auto nothing = drive({});
    EXPECT_EQ(nothing.status, kExitUsage);
    EXPECT_EQ(nothing.out, "");
    EXPECT_NE(nothing.err.find("Usage: qz"), std::string::npos);
    EXPECT_NE(nothing.err.find("Examples:\n  qz hello.qz "), std::string::npos);

    // A command wins over a file of the same name in the working folder.
    file("eval", "print(9);\r\n");
    // The working folder belongs to the whole process. It is put back right after the call and
    // before the checks, so that later tests do not start in a folder that the fixture removes.
    const fs::path previous = fs::current_path();
    fs::current_path(folder_);
    const auto eval = drive({"eval", "1+1"});
    fs::current_path(previous);
    // The file named eval would print 9. The output 2 shows that the word was taken as the command
    // and 1+1 as its text.
    EXPECT_EQ(eval.status, kExitOk);
    EXPECT_EQ(eval.out, "2\n");
}

// Turns a string into little-endian UTF-16 bytes: the mark FF FE first, then each character
// followed by a zero byte. It works for codes up to 255, since the high byte is fixed at zero, so
// the byte E9 becomes E9 00, an e with an acute accent, which the debugger's encoding test relies
// on.
std::string utf16(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

// "-" reads the program from standard input as a file's bytes; LF line ends become CR LF.
TEST(Driver, StandardInputIsReadAsAFile) {
    // The expected output is UTF-8 whatever the input was: the single byte E9 of windows-1252
    // comes out as C3 A9. The cases with a line comment and LF line ends would lose their print
    // statement without the conversion, because a comment runs on to a carriage return. The
    // literals are split after \x9F, as the e behind it would otherwise be read as another hex
    // digit.
    const struct {
        const char* what;
        std::string input;
        std::string out;
    } cases[] = {
        {"LF line ends, a line comment included", "// two\nprint(1+1);\n", "2\n"},
        {"CR LF line ends stay as they are", "// three\r\nprint(3);\r\n", "3\n"},
        {"no final line end", "print(4);", "4\n"},
        {"windows-1252", "print(\"caf\xE9\");\n", "caf\xC3\xA9\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFprint(\"\xC3\xA9\");\n", "\xC3\xA9\n"},
        {"UTF-8 without a mark",
         "print(\"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC\");\n",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC\n"},
        {"UTF-16 with its mark", utf16("// five\nprint(5);\n"), "5\n"},
    };
    for (const auto& item : cases) {
        const auto run = drive({"run", "-"}, item.input);
        EXPECT_EQ(run.status, kExitOk) << item.what << "\n" << run.err;
        EXPECT_EQ(run.out, item.out) << item.what;
        EXPECT_EQ(withoutTiming(run.err), "VM Ended.\n") << item.what;
    }

    // The dash alone is treated like a file given alone, so it means run.
    EXPECT_EQ(drive({"-"}, "print(6);\n").out, "6\n");
    const auto build = drive({"build", "-"}, "x = 1;\n");
    EXPECT_EQ(build.status, kExitOk);
    EXPECT_TRUE(build.out.ends_with("--END--\n"));

    // A build error names <stdin>, with no hint about line ends: they were converted.
    const auto bad = drive({"run", "-"}, "x = 1;\ny = ;\n");
    EXPECT_EQ(bad.status, kExitBuildFailed);
    EXPECT_EQ(bad.err,
              "Expecting a primary, found SemiColon on line 2, col = 5\n"
              "<stdin>:2:5: error: Expecting a primary, found SemiColon\n");
}

// Each stage that reports an error: the exact message with the compiler's own column, then the
// form editors jump to, at the true place: the line and the 1-based column of the first
// character of the token the message is about, a tab counting one (the compiler counts line 1's
// columns from 2 and places a token where it stood after it).
TEST_F(DriverTest, BuildErrorsAreWrittenAgainForEditorsAtTheirTruePlace) {
    // Long enough that the literal's width does not fit a single byte. In its case the opening
    // quote is character 7 and the closing one character 7 + 301 = 308: the message names the end
    // and the editor form the start.
    const std::string wide(300, 'a');
    const struct {
        const char* what;
        std::string program;
        std::string message;
        const char* located;  // after "FILE:"
    } cases[] = {
        {"an operator on line 1", "x = (1 + 2;\r\n",
         "Expecting ')', found SemiColon on line 1, col = 12",
         "1:11: error: Expecting ')', found SemiColon"},
        {"an operator on line 1 that starts nothing", "x = * 2;\r\n",
         "Expecting a primary, found MUL on line 1, col = 6",
         "1:5: error: Expecting a primary, found MUL"},
        {"an operator on line 2", "x = 1;\r\n   y = ;\r\n",
         "Expecting a primary, found SemiColon on line 2, col = 8",
         "2:8: error: Expecting a primary, found SemiColon"},
        {"a word on line 1", "abc def;\r\n",
         "Expecting Assign but found Variable for Assign on line 1, col = 8",
         "1:5: error: Expecting Assign but found Variable for Assign"},
        {"a word on line 2", "x = 1;\r\nabc def;\r\n",
         "Expecting Assign but found Variable for Assign on line 2, col = 7",
         "2:5: error: Expecting Assign but found Variable for Assign"},
        {"a word after a tab", "x = 1;\r\n\tabc def;\r\n",
         "Expecting Assign but found Variable for Assign on line 2, col = 8",
         "2:6: error: Expecting Assign but found Variable for Assign"},
        {"a single =", "x = 1;\r\n= 2;\r\n",
         "Expecting beginning of a statament, found Assign on line 2, col = 2",
         "2:1: error: Expecting beginning of a statament, found Assign"},
        {"a string literal", "x = 1;\r\ny = \"abc\" \"d\";\r\n",
         "Expecting SemiColon but found String for Assign on line 2, col = 13",
         "2:11: error: Expecting SemiColon but found String for Assign"},
        {"a string literal wider than 255 columns", "x = 1;\r\ny = 1 \"" + wide + "\";\r\n",
         "Expecting SemiColon but found String for Assign on line 2, col = 308",
         "2:7: error: Expecting SemiColon but found String for Assign"},
        {"the end of the file", "x = 1;\r\nx = ",
         "Expecting SemiColon but found End of file for Assign on line 2, col = 5",
         "2:5: error: Expecting SemiColon but found End of file for Assign"},
        // The lexer's own form names where it stands; the editor form the token being read.
        {"lexer form: a comment to the end", "x = 1;\r\n// no line end",
         "EOF in comment on line 2, col = 15 , memsize = 22", "2:1: error: EOF in comment"},
        {"lexer in token form", "x = 1;\r\n}\r\n", "Mismatched braces on line 2, col = 1",
         "2:1: error: Mismatched braces"},
        {"lexer without a position in its message", "x = 1;\r\ny = 1.2.3;\r\n",
         "Invalid float found '1.2.3'", "2:5: error: Invalid float found '1.2.3'"},
        {"postfix pass", "x = 1;\r\n++x++;\r\n",
         "++/-- twice on same variable not permitted on line 2, col = 5",
         "2:4: error: ++/-- twice on same variable not permitted"},
        {"code generator", "declare f(0);\r\nx = f();\r\n",
         "Called function has not been defined: f on line 3, col = 1",
         "3:1: error: Called function has not been defined: f"},
    };
    for (const auto& item : cases) {
        const std::string path = file("e.qz", item.program);
        const auto run = drive({"run", path});
        EXPECT_EQ(run.status, kExitBuildFailed) << item.what;
        // Comparing the whole of standard error also shows that the failed build reports a single
        // error and that a file with CR LF line ends gets no hint.
        EXPECT_EQ(run.err, item.message + "\n" + path + ":" + item.located + "\n") << item.what;
    }
}

// The session's diagnostic holds the same true place, for the window and the editors' servers.
TEST(Session, TheDiagnosticHoldsTheTruePlace) {
    MemoryOutputList output, debug;
    Session session(output, debug);
    session.options().set(Options::kWait, 0);
    // After the tab at 1 come y at 2, the equals sign at 4, the number at 6 and the literal from 8
    // to 12. The column below keeps the compiler's count at the closing quote, while the place
    // holds the line and the literal's first character.
    ASSERT_EQ(session.loadText(u"x = 1;\r\n\ty = 2 \"abc\";\r\n"), 0);
    ASSERT_NE(session.build(), 0);
    EXPECT_EQ(session.diagnostic().column, 12);
    EXPECT_EQ(session.diagnostic().place, (SourcePlace{2, 8}));
}

TEST_F(DriverTest, StoppedRunsExitWithThree) {
    const auto loop =
        drive({"run", "--max-steps", "1000", file("loop.qz", "while (1) { x = x + 1; }\r\n")});
    EXPECT_EQ(loop.status, kExitRunStopped);
    // A stopped run writes neither "VM Ended." nor the timing line, so the text can be compared
    // whole, without withoutTiming.
    EXPECT_EQ(loop.err, "Run stopped: step limit reached (line 1)\n" +
                            (folder_ / "loop.qz").string() + ":1: stopped: step limit reached\n");
    EXPECT_EQ(loop.out, "");

    const auto division = drive({"run", file("div.qz", "x = 1;\r\ny = 1 / z;\r\n")});
    EXPECT_EQ(division.status, kExitRunStopped);
    EXPECT_EQ(division.err, "Run stopped: division by zero (line 2)\n" +
                                (folder_ / "div.qz").string() + ":2: stopped: division by zero\n");
}

// A stopped run's unfinished line is printed, not lost, before the stop is reported.
TEST_F(DriverTest, AStopPrintsTheUnfinishedLine) {
    const std::string path = file("partial.qz", "print(\"done \", 1);\r\nx = 1 / y;\r\n");
    // The first mode leaves the output buffered and sets a step limit far above what two lines
    // need, so the division is still what stops the run. It also covers the form that joins an
    // option to its value with an equals sign.
    for (const char* mode : {"--max-steps=1000000", "--unbuffered"}) {
        SCOPED_TRACE(mode);
        const auto run = drive({"run", mode, path});
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.out.find("done 1\n"), std::string::npos) << run.out;
    }
}

// A stop names the source line of the instruction that stopped, in global code, in a function
// and in a macro's use; the driver repeats it as FILE:LINE for editors, followed by the chain of
// calls (see AStopPrintsItsChainOfCalls).
TEST_F(DriverTest, StopsNameTheirLine) {
    const struct {
        const char* what;
        const char* program;
        const char* reason;
        int line;                // 0: the stop names no line
        const char* chain = "";  // the lines after the stop's, each after "FILE:"
    } cases[] = {
        {"array index in global code", "dim a(3);\r\ni = 5;\r\n\r\na(i) = 1;\r\n",
         "array index 5 outside 0..2", 4},
        {"division by zero in a function",
         "declare f(1);\r\nfunc f(n) {\r\n    return 10 / n;\r\n}\r\nx = f(0);\r\n",
         "division by zero", 3, "5: f called from global code\n"},
        {"invalid pointer",
         "declare f(0);\r\nfunc f() {\r\n    int v = 1;\r\n    return @v;\r\n}\r\n"
         "p.p = f();\r\np\\i = 3;\r\n",
         "invalid pointer", 7},
        {"text too long", "x = 1;\r\ns$ = strrep(\"ab\", 40000000);\r\n", "text too long", 2},
        {"step limit in a loop body", "i = 0;\r\nwhile (1) {\r\n    i = i + 1;\r\n}\r\n",
         "step limit reached", 3},
        {"division in a macro's use", "#half(v) 10 / v#\r\nz = 0;\r\ny = #half(z);\r\n",
         "division by zero", 3},
        {"array size at start-up", "x = 1;\r\ndim a(40000);\r\n", "array size 40000 out of range",
         0},
    };
    const std::string path = (folder_ / "stop.qz").string();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        file("stop.qz", item.program);
        const auto run = drive({"run", "--max-steps", "100001", path});
        EXPECT_EQ(run.status, 3);
        const std::string line = std::to_string(item.line);
        std::string expected = item.line != 0 ? "Run stopped: " + std::string(item.reason) +
                                                    " (line " + line + ")\n" + path + ":" + line +
                                                    ": stopped: " + item.reason + "\n"
                                              : "Run stopped: " + std::string(item.reason) + "\n" +
                                                    path + ": stopped: " + item.reason + "\n";
        // The path is known at run time alone, so the table leaves it out. It is put in front
        // once, which is enough for a chain of a single call; a longer chain would need it on each
        // line.
        if (*item.chain != '\0') expected += path + ":" + item.chain;
        EXPECT_EQ(run.err, expected);
    }
}

// After the stop, one line per call, innermost first, each at the line of the call: the callee
// called from the caller, ending at the global code. The same call repeated at once (a
// recursion) is one line with its count; a call whose arguments were still being evaluated has
// not begun.
TEST_F(DriverTest, AStopPrintsItsChainOfCalls) {
    const struct {
        const char* what;
        const char* program;
        const char* chain;  // after the stop's line; "FILE" stands for the path
    } cases[] = {
        {"two calls deep",
         "declare f(1);\r\ndeclare g(1);\r\nfunc f(n) {\r\n  return 10 / n;\r\n}\r\n"
         "func g(m) {\r\n  return f(m) + 1;\r\n}\r\nx = 1 + g(0);\r\n",
         "FILE:4: stopped: division by zero\n"
         "FILE:7: f called from g\n"
         "FILE:9: g called from global code\n"},
        {"a recursion",
         "declare down(1);\r\nfunc down(n) {\r\n  if (n == 0) return 1 / n;\r\n"
         "  return down(n - 1);\r\n}\r\nx = down(3);\r\n",
         "FILE:3: stopped: division by zero\n"
         "FILE:4: down called from down (3 times)\n"
         "FILE:6: down called from global code\n"},
        {"in the arguments of a call",
         "declare f(1);\r\nfunc f(n) { return n; }\r\nx = f(1 / x);\r\n",
         "FILE:3: stopped: division by zero\n"},
        {"in the arguments of a call inside a function",
         "declare f(1);\r\ndeclare g(1);\r\nfunc f(n) { return n; }\r\n"
         "func g(m) {\r\n  return f(m / 0);\r\n}\r\nx = g(2);\r\n",
         "FILE:5: stopped: division by zero\n"
         "FILE:7: g called from global code\n"},
    };
    const std::string path = (folder_ / "calls.qz").string();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        file("calls.qz", item.program);
        // With -q the "Run stopped:" line is gone, so the expected text starts at the located
        // line.
        const auto run = drive({"run", "-q", path});
        EXPECT_EQ(run.status, 3);
        std::string expected = item.chain;
        // Each turn searches from the beginning again, so the path put in must not itself contain
        // "FILE", or the loop would not end.
        for (std::size_t at; (at = expected.find("FILE")) != std::string::npos;)
            expected.replace(at, 4, path);
        EXPECT_EQ(run.err, expected);
    }
    // The deepest recursion the machine allows still prints a short chain.
    file("calls.qz",
         "declare r(1);\r\nfunc r(n) {\r\n    return 1 + r(n + 1);\r\n}\r\nx = r(1);\r\n");
    // How deep the recursion gets depends on the size of the machine's stack, so the number of
    // repeated calls is left open: the text is checked up to the opening parenthesis and from "
    // times)" on.
    const auto deep = drive({"run", "-q", path});
    EXPECT_EQ(deep.status, 3);
    EXPECT_EQ(
        deep.err.rfind(path + ":3: stopped: stack overflow\n" + path + ":3: r called from r (", 0),
        0u)
        << deep.err;
    EXPECT_TRUE(deep.err.ends_with(" times)\n" + path + ":5: r called from global code\n"))
        << deep.err;
}

// Line comments end only at a carriage return: a file with LF line ends gets a hint, and
// --crlf converts it before loading.
TEST_F(DriverTest, LineFeedFilesGetAHintAndCrlfConvertsThem) {
    // The file has no carriage return, so the comment on its first line swallows the two
    // statements and the end of the file comes inside it.
    const std::string path = file("lf.qz", "// a comment\nx = 2;\nprint(x);\n");
    const auto plain = drive({"run", path});
    EXPECT_EQ(plain.status, kExitBuildFailed);
    EXPECT_EQ(plain.err.rfind("EOF in comment on line ", 0), 0u) << plain.err;
    EXPECT_NE(plain.err.find("\nhint: "), std::string::npos);
    EXPECT_NE(plain.err.find("--crlf"), std::string::npos);

    const auto converted = drive({"run", "--crlf", path});
    EXPECT_EQ(converted.status, kExitOk) << converted.err;
    EXPECT_EQ(converted.out, "2\n");

    // A UTF-16 file is converted in its own encoding.
    std::string utf16 = "\xFF\xFE";
    // In these bytes a line feed is the pair 0A 00. A single 0D byte put before it would shift the
    // halves of each character after it, so the conversion has to add a carriage return of two
    // bytes.
    for (char c : std::string("x = 3;\nprint(x);\n"))
        utf16 += std::string{c, '\0'};
    const auto wide = drive({"run", "--crlf", file("wide.qz", utf16)});
    EXPECT_EQ(wide.status, kExitOk) << wide.err;
    EXPECT_EQ(wide.out, "3\n");

    // A CR LF file gets no hint when its build fails.
    const auto crlf = drive({"run", file("crlf.qz", "x = ;\r\n")});
    // The build fails here for another reason than its line ends, and a hint about them would
    // mislead.
    EXPECT_EQ(crlf.err.find("hint"), std::string::npos);
}

TEST_F(DriverTest, LongMessagesAreShortenedForTheTerminal) {
    // The refused number is "1.1." followed by these 2,000 letters, so an uncut message would be
    // far above the 600 characters allowed below.
    const std::string name(2000, 'a');
    // A number with two points is refused with the whole word in the message.
    const auto run = drive({"run", file("long.qz", "x = 1.1." + name + ";\r\n")});
    EXPECT_EQ(run.status, kExitBuildFailed);
    // Both the exact message and the FILE:LINE:COLUMN line are cut.
    std::istringstream lines(run.err);
    // Counted so that a loop over no lines cannot pass: the message and its located form must both
    // be there.
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LT(line.size(), 600u);
        EXPECT_TRUE(line.ends_with(" ...")) << line.substr(0, 80);
    }
    EXPECT_EQ(count, 2);
}

TEST_F(DriverTest, TestRunsTheDemoListAndComparesEachOutput) {
    // Two lines of output, so that a difference can sit on the second while the first agrees.
    const std::string program = "print(\"one\");\r\nprint(\"two\");\r\n";
    file("demo20.qz", program);
    file("demo20.out", "one\ntwo\n");
    file("demo5b.qz", program);
    file("demo5b.out", "one\nthree\n");
    // This one has no .out file beside it: its build fails, so there is no output to compare.
    file("demo6b.qz", "x = ;\r\n");
    const auto run = drive({"test", folder_.string()});
    // One passing demo does not make the status 0. A differing output counts as a failure just as
    // a failed build does, and both give the status of a failed build.
    EXPECT_EQ(run.status, kExitBuildFailed);
    EXPECT_EQ(run.out,
              "demo20.qz: ok\n"
              "demo5b.qz: line 2 differs: expected \"three\", got \"two\"\n"
              "demo6b.qz: build failed: Expecting a primary, found SemiColon on line 1, col = 6\n"
              "1 passed, 2 failed\n");
}

// ---- qz debug ----

// Lines 1-15: a loop calling a recursive function, with a comment line.
constexpr const char* kFibonacci =
    "declare fib(1);\r\n"
    "// the sum of a few Fibonacci numbers\r\n"
    "total = 0;\r\n"
    "i = 0;\r\n"
    "while (i < 2) {\r\n"
    "  total = total + fib(i + 2);\r\n"
    "  i = i + 1;\r\n"
    "}\r\n"
    "print(\"total \", total);\r\n"
    "func fib(n) {\r\n"
    "  if (n < 2) {\r\n"
    "    return n;\r\n"
    "  }\r\n"
    "  return fib(n - 1) + fib(n - 2);\r\n"
    "}\r\n";

// The transcript with the timing line's figures taken out.
std::string transcript(const std::string& out) {
    // Rebuilds the text line by line, since the debugger goes on after the timing line: cutting
    // there, as withoutTiming does, would lose the rest of the session. The line is kept as
    // "Runtime: ..." so that its place in the transcript is still compared.
    std::string result;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // Without a further line end the rest of the text is the last line. The break below then
        // leaves the loop before a line end is added that was not there.
        const std::string line =
            out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        result += line.starts_with("Runtime: ") ? "Runtime: ..." : line;
        if (end == std::string::npos) break;
        result += '\n';
        start = end + 1;
    }
    return result;
}

TEST_F(DriverTest, DebugFollowsAScriptOfCommands) {
    const std::string path = file("fib.qz", kFibonacci);
    const auto run = drive({"debug", path},
                           "break 2\n"
                           "break 12\n"
                           "run\n"
                           "next\n"
                           "next\n"
                           "next\n"
                           "next\n"
                           "backtrace\n"
                           "print n\n"
                           "finish\n"
                           "clear 12\n"
                           "finish\n"
                           "next\n"
                           "print total\n"
                           "globals\n"
                           "locals\n"
                           "continue\n"
                           "quit\n");
    EXPECT_EQ(run.status, kExitOk);
    // finish pauses in the caller on the line of the call, 14 or 6, with the rest of that line
    // still to run, hence the extra next before total shows its sum. There total is 0 + fib(2) =
    // 1; the loop's next turn adds fib(3) = 2, which gives the 3 printed at the end.
    EXPECT_EQ(transcript(run.out),
              "(qz) break 2\n"
              "Breakpoint 1 at line 3 (line 2 has no code).\n"
              "(qz) break 12\n"
              "Breakpoint 2 at line 12.\n"
              "(qz) run\n"
              "Paused at line 3 (in global code): breakpoint 1\n"
              "=>    3 * total = 0;\n"
              "(qz) next\n"
              "Paused at line 4 (in global code)\n"
              "=>    4   i = 0;\n"
              "(qz) next\n"
              "Paused at line 5 (in global code)\n"
              "=>    5   while (i < 2) {\n"
              "(qz) next\n"
              "Paused at line 6 (in global code)\n"
              "=>    6     total = total + fib(i + 2);\n"
              // fib(2) calls fib(1), which returns on line 12.
              "(qz) next\n"
              "Paused at line 12 (in fib): breakpoint 2\n"
              "=>   12 *     return n;\n"
              "(qz) backtrace\n"
              "#0 fib at line 12\n"
              "#1 fib at line 14\n"
              "#2 global code at line 6\n"
              "(qz) print n\n"
              "n = 1 (integer, parameter)\n"
              "  integer 1, float 0, text \"\"\n"
              "(qz) finish\n"
              "Paused at line 14 (in fib)\n"
              "=>   14     return fib(n - 1) + fib(n - 2);\n"
              "(qz) clear 12\n"
              "Deleted breakpoint 2 at line 12.\n"
              "(qz) finish\n"
              "Paused at line 6 (in global code)\n"
              "=>    6     total = total + fib(i + 2);\n"
              "(qz) next\n"
              "Paused at line 7 (in global code)\n"
              "=>    7     i = i + 1;\n"
              // The copy of the literal 0 gave total all three representations; the sum
              // stored only the integer.
              "(qz) print total\n"
              "total = 1 (integer)\n"
              "  integer 1, float 0, text \"0\"\n"
              "(qz) globals\n"
              "total = 1 (integer)\n"
              "i = 0 (integer)\n"
              "(qz) locals\n"
              "No locals.\n"
              "(qz) continue\n"
              "\n"
              "total 3\n"
              "Runtime: ...\n"
              "The run ended.\n"
              "(qz) quit\n");
    // The debugger writes the timing line among its own output, so standard error holds just the
    // end message and needs no cutting.
    EXPECT_EQ(run.err, "VM Ended.\n");
}

TEST_F(DriverTest, DebugPausesAtARunTimeStop) {
    // d is assigned in the function without a declaration and is still listed among its locals,
    // after the parameter v. The call passes 8, so the locals at the stop are v = 8 and d = 0.
    const std::string path = file("half.qz",
                                  "declare half(1);\r\n"
                                  "func half(v) {\r\n"
                                  "  d = 0;\r\n"
                                  "  return v / d;\r\n"
                                  "}\r\n"
                                  "r = half(8);\r\n");
    const auto run = drive({"debug", path}, "run\nlocals\nbacktrace\ncontinue\n");
    // The stop holds the program so that it can be looked at, but continue cannot go past it. It
    // ends the run, and the driver returns the status of a stopped run although the debugger
    // itself came to a normal end.
    EXPECT_EQ(run.status, kExitRunStopped);
    // The last prompt is followed by a bare line end because the input ran out there, with no
    // command to repeat.
    EXPECT_EQ(run.out,
              "(qz) run\n"
              "Stopped at line 4 (in half): division by zero\n"
              "=>    4     return v / d;\n"
              "(qz) locals\n"
              "v = 8 (integer, parameter)\n"
              "d = 0 (integer)\n"
              "(qz) backtrace\n"
              "#0 half at line 4\n"
              "#1 global code at line 6\n"
              "(qz) continue\n"
              "The run stopped: division by zero.\n"
              "(qz) \n");
    EXPECT_EQ(run.err, "Run stopped: division by zero (line 4)\n");
}

TEST_F(DriverTest, DebugAnswersMistakesAndQuitsAPausedRun) {
    const std::string path = file("fib.qz", kFibonacci);
    const auto run = drive({"debug", path},
                           "print total\n"
                           "break 99\n"
                           "break x\n"
                           "step\n"
                           "print nothing\n"
                           "fly\n"
                           "run\n"
                           "quit\n"
                           "run\n");
    // Leaving a paused run with quit gives status 0, even though standard error reports that run
    // as stopped by the user.
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.out,
              "(qz) print total\n"
              "The program is not running; run starts it.\n"
              "(qz) break 99\n"
              "No code at or after line 99.\n"
              "(qz) break x\n"
              "No function x and not a line number.\n"
              "(qz) step\n"
              "Paused at line 3 (in global code)\n"
              "=>    3   total = 0;\n"
              "(qz) print nothing\n"
              "No variable nothing here.\n"
              "(qz) fly\n"
              "Unknown command: fly. help lists the commands.\n"
              "(qz) run\n"
              "The program is already running.\n"
              "(qz) quit\n");
    EXPECT_EQ(run.err, "Run stopped: stopped by the user (line 3)\n");

    // Standard input already carries the debugger's commands and cannot be the program as well, so
    // "-" is refused as a usage error.
    const auto fromStandardInput = drive({"debug", "-"}, "run\n");
    EXPECT_EQ(fromStandardInput.status, kExitUsage);
}

TEST_F(DriverTest, DebugListsTheSourceWithItsMarks) {
    const std::string path = file("fib.qz", kFibonacci);
    const auto run = drive({"debug", path}, "break 6\nlist 3\nrun\nlist\nquit\n");
    EXPECT_EQ(run.out,
              "(qz) break 6\n"
              "Breakpoint 1 at line 6.\n"
              "(qz) list 3\n"
              "      1   declare fib(1);\n"
              "      2   // the sum of a few Fibonacci numbers\n"
              "      3   total = 0;\n"
              "      4   i = 0;\n"
              "      5   while (i < 2) {\n"
              "      6 *   total = total + fib(i + 2);\n"
              "      7     i = i + 1;\n"
              "      8   }\n"
              "(qz) run\n"
              "Paused at line 6 (in global code): breakpoint 1\n"
              "=>    6 *   total = total + fib(i + 2);\n"
              "(qz) list\n"
              "      1   declare fib(1);\n"
              "      2   // the sum of a few Fibonacci numbers\n"
              "      3   total = 0;\n"
              "      4   i = 0;\n"
              "      5   while (i < 2) {\n"
              "=>    6 *   total = total + fib(i + 2);\n"
              "      7     i = i + 1;\n"
              "      8   }\n"
              "      9   print(\"total \", total);\n"
              "     10   func fib(n) {\n"
              "     11     if (n < 2) {\n"
              "(qz) quit\n");
}

TEST_F(DriverTest, DebugBreaksAtFunctionsOnConditionsAndWatchesVariables) {
    const std::string path = file("fib.qz", kFibonacci);
    // The condition passes over fib(2) and fib(1) and holds first in fib(0). up selects its caller
    // fib(2), so n * 10 + total is 2 * 10 + 0 = 20. The watchpoint then reports 0 to 1 after the
    // loop's first turn and, with fib(3) = 2 added, 1 to 3 after the second.
    const auto run = drive({"debug", path},
                           "b fib if n == 0\n"
                           "tbreak 7\n"
                           "i b\n"
                           "r\n"
                           "bt\n"
                           "up\n"
                           "p n * 10 + total\n"
                           "fin\n"
                           "display total\n"
                           "watch total\n"
                           "cont\n"
                           "info b\n"
                           "del 1\n"
                           "c\n"
                           "c\n");
    // The last c meets no further change of total, and breakpoint 1 was deleted, so the program
    // runs to its end. The input runs out after that, which is no error once the run has ended.
    EXPECT_EQ(run.status, kExitOk);
    // fin leaves the selected frame 1, fib(2), for the global code; the temporary breakpoint
    // on line 7 goes when the watchpoint's change pauses there.
    EXPECT_EQ(transcript(run.out),
              "(qz) b fib if n == 0\n"
              "Breakpoint 1 at line 11 (fib) if n == 0.\n"
              "(qz) tbreak 7\n"
              "Temporary breakpoint 2 at line 7.\n"
              "(qz) i b\n"
              "Num  Type        Disp  Enb  Where\n"
              "1    breakpoint  keep  y    line 11 (fib)\n"
              "        pauses where n == 0\n"
              "2    breakpoint  del   y    line 7\n"
              "(qz) r\n"
              "Paused at line 11 (in fib): breakpoint 1\n"
              "=>   11 *   if (n < 2) {\n"
              "(qz) bt\n"
              "#0 fib at line 11\n"
              "#1 fib at line 14\n"
              "#2 global code at line 6\n"
              "(qz) up\n"
              "#1 fib at line 14\n"
              "=>   14     return fib(n - 1) + fib(n - 2);\n"
              "(qz) p n * 10 + total\n"
              "n * 10 + total = 20 (integer)\n"
              "  integer 20, float 0, text \"\"\n"
              "(qz) fin\n"
              "Paused at line 6 (in global code)\n"
              "=>    6     total = total + fib(i + 2);\n"
              "(qz) display total\n"
              "1: total = 0\n"
              "(qz) watch total\n"
              "Watchpoint 3: total\n"
              "(qz) cont\n"
              "Paused at line 7 (in global code): watchpoint 3: total\n"
              "Old value = 0\n"
              "New value = 1\n"
              "=>    7     i = i + 1;\n"
              "1: total = 1\n"
              "(qz) info b\n"
              "Num  Type        Disp  Enb  Where\n"
              "1    breakpoint  keep  y    line 11 (fib)\n"
              "        pauses where n == 0\n"
              "        hit 1 time\n"
              "3    watchpoint  keep  y    total\n"
              "        hit 1 time\n"
              "(qz) del 1\n"
              "Deleted breakpoint 1.\n"
              "(qz) c\n"
              "Paused at line 7 (in global code): watchpoint 3: total\n"
              "Old value = 1\n"
              "New value = 3\n"
              "=>    7     i = i + 1;\n"
              "1: total = 3\n"
              "(qz) c\n"
              "\n"
              "total 3\n"
              "Runtime: ...\n"
              "The run ended.\n"
              "(qz) \n");
}

TEST_F(DriverTest, DebugRunsBackwardsAndPrintsNothingTwice) {
    const std::string path = file("fib.qz", kFibonacci);
    const auto run = drive({"debug", path},
                           "break 7\n"
                           "run\n"
                           "p total\n"
                           "c\n"
                           "p total\n"
                           "rc\n"
                           "p total\n"
                           "rs\n"
                           "rs\n"
                           "bt\n"
                           "reverse-finish\n"
                           "info history\n"
                           "cont\n"
                           "\n"
                           "\n");
    // info history names two ends: the oldest point that can be reached, and instruction 117, the
    // farthest the run had got before it went back. That index and the snapshot's size follow from
    // this program's code and state, so a change in the generated code may call for new figures in
    // the transcript.
    EXPECT_EQ(run.status, kExitOk);
    // Line 15 holds the addition after fib(n - 2) returns: going back steps into the call that
    // ran last, fib(0) on line 12.
    EXPECT_EQ(transcript(run.out),
              "(qz) break 7\n"
              "Breakpoint 1 at line 7.\n"
              "(qz) run\n"
              "Paused at line 7 (in global code): breakpoint 1\n"
              "=>    7 *   i = i + 1;\n"
              "(qz) p total\n"
              "total = 1 (integer)\n"
              "  integer 1, float 0, text \"0\"\n"
              "(qz) c\n"
              "Paused at line 7 (in global code): breakpoint 1\n"
              "=>    7 *   i = i + 1;\n"
              "(qz) p total\n"
              "total = 3 (integer)\n"
              "  integer 3, float 0, text \"0\"\n"
              "(qz) rc\n"
              "Paused at line 7 (in global code): breakpoint 1\n"
              "=>    7 *   i = i + 1;\n"
              "(qz) p total\n"
              "total = 1 (integer)\n"
              "  integer 1, float 0, text \"0\"\n"
              "(qz) rs\n"
              "Paused at line 15 (in fib)\n"
              "=>   15   }\n"
              "(qz) rs\n"
              "Paused at line 12 (in fib)\n"
              "=>   12       return n;\n"
              "(qz) bt\n"
              "#0 fib at line 12\n"
              "#1 fib at line 14\n"
              "#2 global code at line 6\n"
              "(qz) reverse-finish\n"
              "Paused at line 14 (in fib)\n"
              "=>   14     return fib(n - 1) + fib(n - 2);\n"
              "(qz) info history\n"
              "The history is on: 1.6 KB of 256.0 MB in 1 snapshot.\n"
              "The run can go back to instruction 0 (line 3); it has reached instruction 117.\n"
              "(qz) cont\n"
              "Paused at line 7 (in global code): breakpoint 1\n"
              "=>    7 *   i = i + 1;\n"
              "(qz) \n"
              "Paused at line 7 (in global code): breakpoint 1\n"
              "=>    7 *   i = i + 1;\n"
              "(qz) \n"
              "\n"
              "total 3\n"
              "Runtime: ...\n"
              "The run ended.\n"
              "(qz) \n");
    // The end message appears a single time, though part of the program was run again after going
    // back.
    EXPECT_EQ(run.err, "VM Ended.\n");
}

TEST_F(DriverTest, DebugTakesPrefixesRepeatsMovesAndAssigns) {
    // The array is longer than the eight values print shows in its summary, so its last two
    // elements are asked for by a range.
    const std::string path = file("squares.qz",
                                  "declare f(1);\r\n"
                                  "func f(n) {\r\n"
                                  "  return n + 1;\r\n"
                                  "}\r\n"
                                  "dim sq(150);\r\n"
                                  "k = 0;\r\n"
                                  "while (k < 150) {\r\n"
                                  "  sq(k) = k * k;\r\n"
                                  "  k = k + 1;\r\n"
                                  "}\r\n"
                                  "x = f(2);\r\n"
                                  "print(x);\r\n");
    const auto run = drive({"debug", path},
                           "help rc\n"
                           "re\n"
                           "wat k\n"
                           "b 9\n"
                           "run\n"
                           "\n"
                           "p sq(148..149)\n"
                           "list 100\n"
                           "list\n"
                           "n\n"
                           "\n"
                           "\n"
                           "set var k = 149\n"
                           "c\n"
                           "c\n"
                           "quit\n");
    EXPECT_EQ(run.status, kExitOk);
    // The assignment made at the prompt fills the integer, float and text of k alike. A sum
    // computed by the program stores the integer alone, which is why the debugger shows the three
    // separately.
    EXPECT_EQ(
        transcript(run.out),
        "(qz) help rc\n"
        "reverse-continue: go back to the last breakpoint or watchpoint hit.\n"
        "Short forms: rc.\n"
        "Without one, goes back to the oldest point the history keeps.\n"
        "(qz) re\n"
        "Ambiguous command re: reverse-step reverse-next reverse-finish reverse-continue record.\n"
        "(qz) wat k\n"
        "The program is not running; run starts it.\n"
        "(qz) b 9\n"
        "Breakpoint 1 at line 9.\n"
        "(qz) run\n"
        "Paused at line 9 (in global code): breakpoint 1\n"
        "=>    9 *   k = k + 1;\n"
        "(qz) \n"
        "(qz) p sq(148..149)\n"
        "sq = {0, 0, 0, 0, 0, 0, 0, 0, ...} (array of integer, 150 elements)\n"
        "  [148] = 0 (integer)\n"
        "  [149] = 0 (integer)\n"
        "(qz) list 100\n"
        "Line 100 is past the end: the program has 12 lines.\n"
        "(qz) list\n"
        "      4   }\n"
        "      5   dim sq(150);\n"
        "      6   k = 0;\n"
        "      7   while (k < 150) {\n"
        "      8     sq(k) = k * k;\n"
        "=>    9 *   k = k + 1;\n"
        "     10   }\n"
        "     11   x = f(2);\n"
        "     12   print(x);\n"
        "(qz) n\n"
        "Paused at line 7 (in global code)\n"
        "=>    7   while (k < 150) {\n"
        "(qz) \n"
        "Paused at line 8 (in global code)\n"
        "=>    8     sq(k) = k * k;\n"
        "(qz) \n"
        "Paused at line 9 (in global code): breakpoint 1\n"
        "=>    9 *   k = k + 1;\n"
        "(qz) set var k = 149\n"
        "k = 149 (integer)\n"
        "  integer 149, float 149, text \"149\"\n"
        "(qz) c\n"
        "\n"
        "3\n"
        "Runtime: ...\n"
        "The run ended.\n"
        "(qz) c\n"
        "The program is not running; run starts it.\n"
        "(qz) quit\n");
}

TEST_F(DriverTest, DebugHelpListsEveryCommandAndLongValuesAreCut) {
    const std::string path = file("big.qz", "dim a(150);\r\nprint(sizeof(a));\r\n");
    const auto run = drive({"debug", path}, "help\nbreak 2\nrun\nprint a\nquit\n");
    // The line end and two spaces in front tie a name to the start of its help line, so that step
    // is not found inside reverse-step. What follows the name is not checked.
    for (const char* command : {"run",
                                "continue",
                                "next",
                                "step",
                                "finish",
                                "until",
                                "advance",
                                "reverse-step",
                                "reverse-next",
                                "reverse-finish",
                                "reverse-continue",
                                "break",
                                "tbreak",
                                "delete",
                                "clear",
                                "disable",
                                "enable",
                                "condition",
                                "ignore",
                                "watch",
                                "display",
                                "undisplay",
                                "print",
                                "set var",
                                "locals",
                                "globals",
                                "info",
                                "backtrace",
                                "frame",
                                "up",
                                "down",
                                "list",
                                "record",
                                "help",
                                "quit"})
        EXPECT_NE(run.out.find("\n  " + std::string(command)), std::string::npos) << command;
    // 100 elements of 150, then what was left out.
    const auto first = run.out.find("a = {0, 0,");
    ASSERT_NE(first, std::string::npos);
    const std::string printed = run.out.substr(first);
    // One summary line, 100 elements, one line for the 50 left out, and the repeated quit command,
    // since the cut text runs on to the end of the transcript.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1 + 100 + 1 + 1);
    // The three bytes are the UTF-8 form of the ellipsis character.
    EXPECT_NE(printed.find("  \xE2\x80\xA6 (50 more)\n"), std::string::npos);
}

TEST_F(DriverTest, DebugAdvancesToALineBeforeARun) {
    const auto run = drive({"debug", file("fib.qz", kFibonacci)}, "advance 12\ninfo b\nquit\n");
    EXPECT_EQ(run.out,
              "(qz) advance 12\n"
              "Paused at line 12 (in fib): breakpoint 1\n"
              "=>   12       return n;\n"
              "(qz) info b\n"
              "No breakpoints or watchpoints.\n"
              "(qz) quit\n");
}

TEST_F(DriverTest, DebugExitsThreeWhenTheInputEndsAtAStop) {
    const std::string path = file("stop.qz", "d = 0;\r\nprint(1 / d);\r\n");
    // The input ends while the program is held at the stop, and that counts as a stopped run. A
    // quit at an ordinary pause exits with 0 instead.
    const auto run = drive({"debug", path}, "run\n");
    EXPECT_EQ(run.status, kExitRunStopped);
    EXPECT_EQ(run.err, "Run stopped: division by zero (line 2)\n");
    // Going back from the stop and mending the cause lets the run end.
    const auto mended = drive({"debug", path}, "run\nrs\nset var d = 4\nc\n");
    EXPECT_EQ(mended.status, kExitOk);
    EXPECT_NE(mended.out.find("The run ended."), std::string::npos);
}

// qz debug lists the source as the compiler read it, whatever its encoding.
TEST_F(DriverTest, DebugListsAFileInEachEncoding) {
    // The four files hold the same two lines in different bytes, so one expected listing serves
    // them all: the accented letter has to come out as C3 A9.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-16", utf16("// caf\xE9\r\nx = 1;\r\n")},
        {"UTF-8 with its mark", "\xEF\xBB\xBF// caf\xC3\xA9\r\nx = 1;\r\n"},
        {"UTF-8", "// caf\xC3\xA9\r\nx = 1;\r\n"},
        {"windows-1252", "// caf\xE9\r\nx = 1;\r\n"},
    };
    for (const auto& item : cases) {
        // No run is needed, since list works before the program starts. The file is written anew
        // under one name for each case.
        const auto run = drive({"debug", file("enc.qz", item.bytes)}, "list 1\nquit\n");
        EXPECT_EQ(run.out,
                  "(qz) list 1\n"
                  "      1   // caf\xC3\xA9\n"
                  "      2   x = 1;\n"
                  "(qz) quit\n")
            << item.what;
    }
}

// A session that keeps no syntax runs from the image alone: the compiler's instruction list is
// gone before the run, and the program still runs; one that keeps syntax keeps the list.
TEST(Session, WithoutSyntaxOnlyTheImageOutlivesTheBuild) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keeping syntax" : "keeping none");
        MemoryOutputList output, debug;
        Session session(output, debug);
        session.options().set(Options::kWait, 0);
        // Chosen before the build, because that is where the syntax is kept or released.
        session.keepSyntax(keep);
        ASSERT_EQ(session.loadText(u"x = 6;\r\ny = x * 7;\r\nprint(y);\r\n"), 0);
        ASSERT_EQ(session.build(), 0);
        ASSERT_NE(session.image(), nullptr);
        EXPECT_EQ(session.compiler().codegen.code.empty(), !keep);
        EXPECT_EQ(session.run({}, 1000).status, kRunEnded);
        // The program's own output arrives in the debug list; the output list receives the build's
        // lines, such as warnings and listings.
        const std::vector<Text>& lines = debug.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), u"42"), lines.end());
    }
}

// A build that keeps no syntax frees the source once lexed; building again without a load
// finds none and makes an empty program instead of reading what the first build left.
TEST(Session, BuildingAgainWithoutASourceMakesAnEmptyProgram) {
    MemoryOutputList output, debug;
    Session session(output, debug);
    session.options().set(Options::kWait, 0);
    session.keepSyntax(false);
    ASSERT_EQ(session.build(), 0);  // nothing loaded yet
    ASSERT_EQ(session.loadText(u"print(42);\r\n"), 0);
    ASSERT_EQ(session.build(), 0);
    // The pointer has to be null once the source is released, as that is how the next build can
    // tell that there is nothing to read.
    EXPECT_EQ(session.compiler().source.stream, nullptr);
    EXPECT_EQ(session.run({}, 1000).status, kRunEnded);
    EXPECT_EQ(std::count(debug.lines().begin(), debug.lines().end(), u"42"), 1);
    // The debug list keeps the lines of the first run, so their number is noted and the second run
    // is judged by the lines behind it.
    const std::size_t printed = debug.lines().size();
    ASSERT_EQ(session.build(), 0);
    EXPECT_EQ(session.run({}, 1000).status, kRunEnded);
    const std::vector<Text>& lines = debug.lines();
    EXPECT_EQ(std::count(lines.begin() + printed, lines.end(), u"42"), 0);
}

// Each argument is one text as the language's eval takes it: its statements cut at ":", the
// last one's value printed; the calculator's variables and the last value carry on from one
// text to the next. A calculator error is printed on stderr and makes the status 1.
TEST(Driver, EvalEvaluatesEachTextAsEvalDoes) {
    // The calculator works in single precision, so 0.1 prints as 0.1000000015. A division by zero
    // is reported and counts as 0, and the text goes on, so 1/0+5 gives 5. In the case that starts
    // with 7, the second text ends at its empty first part and repeats 7, and the third ends after
    // 1 without reaching 5.
    const struct {
        std::vector<std::string> texts;
        const char* out;
        const char* err;
        int status;
    } cases[] = {
        {{"b = 2: b * 10"}, "20\n", "", 0},
        {{"A=5", "A*2", "0.1", "2.5*3"}, "5\n10\n0.1000000015\n7.5\n", "", 0},
        {{"1+1:10/4"}, "2.5\n", "", 0},
        // An empty part ends the text; a text without a part gives the last value again.
        {{"7", "::3", "1::5"}, "7\n7\n1\n", "", 0},
        {{"1/0"}, "0\n", "DIVISION BY ZERO\n", 1},
        {{"1/0+5", "2"}, "5\n2\n", "DIVISION BY ZERO\n", 1},
        {{"(1+2", "1/0:2"}, "0\n2\n", "UNBALANCED PARENTHESES\nDIVISION BY ZERO\n", 1},
    };
    for (const auto& item : cases) {
        std::vector<std::string> arguments{"eval"};
        arguments.insert(arguments.end(), item.texts.begin(), item.texts.end());
        const auto run = drive(arguments);
        // The status stays 1 when a later text succeeds, as with 1/0+5 followed by 2, and standard
        // output still gets one value for each text.
        EXPECT_EQ(run.status, item.status) << item.texts[0];
        EXPECT_EQ(run.out, item.out) << item.texts[0];
        EXPECT_EQ(run.err, item.err) << item.texts[0];
    }
}

// Without an argument eval reads one text per line of standard input: a calculator whose
// variables live for the session. Blank lines are skipped.
TEST(Driver, EvalReadsStatementsFromStandardInput) {
    // x / 0 is reported and leaves 0 in y, so the last line prints y + 1 = 1; the value of sqr(x +
    // 3) before the colon is not printed. The carriage return after x * 7 does not disturb the
    // result 42, and the line of three spaces counts as blank.
    const auto run = drive({"eval"}, "x = 6\n\nx * 7\r\ny = x / 0\n   \nsqr(x + 3): y + 1\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "6\n42\n0\n1\n");
    EXPECT_EQ(run.err, "DIVISION BY ZERO\n");
    const auto clean = drive({"eval"}, "1 + 2\n");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "3\n");
    // No input is no error here, whereas run refuses an empty program read from standard input.
    EXPECT_EQ(drive({"eval"}, "").status, 0);
}

// A build with warnings succeeds and runs; each warning is an Output-list line on stderr and
// again in the form editors read. --no-warnings leaves errors alone.
TEST_F(DriverTest, WarningsGoToStderrAndTheProgramRuns) {
    const std::string path = file("warn.qz",
                                  "declare square(1);\r\nfunc square(x) { return x * x; }\r\n"
                                  "r = sqaure(4);\r\nprint(r);\r\n");
    const auto run = drive({"run", path});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.out, "0\n");
    const std::string text =
        "sqaure is no function and no array: sqaure(...) reads the variable sqaure";
    // The exact message keeps the compiler's column; the editor form is at the word's start.
    EXPECT_EQ(withoutTiming(run.err), "Warning: " + text + " on line 3, col = 10\n" + path +
                                          ":3:5: warning: " + text + "\nVM Ended.\n");
    // --quiet keeps the warning, in the editor form.
    const auto silent = drive({"run", "-q", path});
    EXPECT_EQ(silent.err, path + ":3:5: warning: " + text + "\n");
    // qz build writes the warning on stderr, not into the listing it writes on stdout.
    const auto listing = drive({"build", path});
    EXPECT_EQ(listing.err, path + ":3:5: warning: " + text + "\n");
    // Leaving out the first letter finds both "Warning" and "warning".
    EXPECT_EQ(listing.out.find("arning"), std::string::npos);
    const auto quiet = drive({"run", "--no-warnings", path});
    EXPECT_EQ(quiet.status, kExitOk);
    EXPECT_EQ(withoutTiming(quiet.err), "VM Ended.\n");
    const auto built = drive({"build", "--no-warnings", path});
    EXPECT_EQ(built.status, kExitOk);
    EXPECT_EQ(built.err.find("arning"), std::string::npos);
    const std::string bad =
        file("bad.qz", "declare f(1);\r\nfunc f(w) { return w; }\r\ndim w(2);\r\n");
    const auto refused = drive({"run", "--no-warnings", bad});
    EXPECT_EQ(refused.status, kExitBuildFailed);
    EXPECT_EQ(refused.err,
              "Parameter w has the name of the global array of line 3 on line 2, col = 8\n" + bad +
                  ":2:8: error: Parameter w has the name of the global array of line 3\n");
}

TEST(Session, ListsTheWarningsOfTheLastBuild) {
    MemoryOutputList output, debug;
    Session session(output, debug);
    // With the code listing off, the output list holds the warning alone and can be compared
    // whole.
    session.options().set(Options::kCodeListing, 0);
    const Text source = u"h.f = 0.5;\r\nif (h) print(1);\r\n";
    session.loadText(source);
    ASSERT_EQ(session.build(), 0);
    ASSERT_EQ(session.warnings().size(), 1u);
    const Diagnostic& warning = session.warnings().front();
    EXPECT_EQ(warning.severity, Severity::Warning);
    EXPECT_EQ(warning.code, kFloatCondition);
    EXPECT_EQ(warning.line, 2);
    EXPECT_EQ(warning.column, 5);
    EXPECT_EQ(output.lines(),
              std::vector<Text>{u"Warning: Float h as a condition tests its integer "
                                u"representation: 0.5 is false on line 2, col = 5"});
    // Turned off, a build lists none and writes none.
    session.showWarnings(false);
    session.loadText(source);
    ASSERT_EQ(session.build(), 0);
    EXPECT_TRUE(session.warnings().empty());
    // The one line is that of the first build. The output list is not emptied between builds, so a
    // warning written by the second would make the count 2.
    EXPECT_EQ(output.lines().size(), 1u);
    // Warnings are on again, so the empty list below comes from a source that has none and not
    // from the switch.
    session.showWarnings(true);
    session.loadText(u"x = 1;\r\n");
    ASSERT_EQ(session.build(), 0);
    EXPECT_TRUE(session.warnings().empty());
}

}  // namespace
}  // namespace qz
