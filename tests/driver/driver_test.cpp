#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

struct DriverRun {
    int status = 0;
    std::string out;
    std::string err;
};

DriverRun drive(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "qz");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    std::ostringstream out, err;
    DriverRun result;
    result.status = runDriver(static_cast<int>(argv.size()), argv.data(), out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A source file in a folder of its own, removed with the fixture.
class DriverTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() /
            ("qz-driver-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string file(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path folder_;
};

// The timing line's figures change from run to run; everything before it does not.
std::string withoutTiming(const std::string& out) {
    const auto at = out.find("Runtime: ");
    return at == std::string::npos ? out : out.substr(0, at);
}

TEST_F(DriverTest, RunPrintsTheDebugListOnStdoutAndTheOutputListOnStderr) {
    const auto run = drive({"run", file("hello.qz", "x = 6 * 7;\r\nprint(\"x=\", x);\r\n")});
    EXPECT_EQ(run.status, kExitOk);
    // The empty line is the one that starts line-buffered output in a process.
    EXPECT_EQ(withoutTiming(run.out), "\nx=42\n");
    EXPECT_NE(run.out.find("Runtime: 0."), std::string::npos);
    EXPECT_NE(run.out.find(" seconds. SP = 0\n"), std::string::npos);
    EXPECT_EQ(run.err, "VM Ended.\n");
}

TEST_F(DriverTest, UnbufferedOutputAndListings) {
    const std::string path = file("parts.qz", "prts(\"a\");\r\nprts(\"b\");\r\nprint(\"c\");\r\n");
    const auto run = drive({"run", "--unbuffered", "--listing", path});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(withoutTiming(run.out), "abc\n");
    EXPECT_NE(run.err.find("--START--\n;-- Data Section --\n"), std::string::npos);

    const auto build = drive({"build", "--syntax", path});
    EXPECT_EQ(build.status, kExitOk);
    EXPECT_EQ(build.out, "");
    EXPECT_NE(build.err.find("---[ Syntax Analysis ]--------------\n"), std::string::npos);
    EXPECT_NE(build.err.find("--END--\n"), std::string::npos);
}

TEST_F(DriverTest, TraceListsEachInstruction) {
    const auto run = drive({"run", "--trace", file("t.qz", "x = 1;\r\n")});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.err, "0     MOV         [4]<1>->[3]\nVM Ended.\n");
}

TEST_F(DriverTest, BuildFailureShowsTheDiagnostic) {
    const auto run = drive({"run", file("bad.qz", "x = ;\r\n")});
    EXPECT_EQ(run.status, kExitBuildFailed);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Expecting a primary, found SemiColon on line 1, col = 6\n");
}

TEST_F(DriverTest, FileAndUsageErrors) {
    const auto missing = drive({"run", (folder_ / "missing.qz").string()});
    EXPECT_EQ(missing.status, kExitUsage);
    EXPECT_EQ(missing.err.rfind("Invalid file: ", 0), 0u);
    EXPECT_EQ(drive({"run", file("empty.qz", "")}).status, kExitUsage);
    EXPECT_EQ(drive({"frobnicate"}).status, kExitUsage);
    EXPECT_EQ(drive({"run"}).status, kExitUsage);
    EXPECT_EQ(drive({"--help"}).status, kExitOk);
    const auto version = drive({"--version"});
    EXPECT_EQ(version.status, kExitOk);
    EXPECT_EQ(version.out, "qz 0.1.0\n");
}

TEST_F(DriverTest, StoppedRunsExitWithThree) {
    const auto loop =
        drive({"run", "--max-steps", "1000", file("loop.qz", "while (1) { x = x + 1; }\r\n")});
    EXPECT_EQ(loop.status, kExitRunStopped);
    EXPECT_EQ(loop.err, "Run stopped: step limit reached\n");
    EXPECT_EQ(loop.out, "");

    const auto division = drive({"run", file("div.qz", "x = 1 / y;\r\n")});
    EXPECT_EQ(division.status, kExitRunStopped);
    EXPECT_EQ(division.err, "Run stopped: division by zero\n");
}

// Line comments end only at a carriage return: a file with LF line ends gets a hint, and
// --crlf converts it before loading.
TEST_F(DriverTest, LineFeedFilesGetAHintAndCrlfConvertsThem) {
    const std::string path = file("lf.qz", "// a comment\nx = 2;\nprint(x);\n");
    const auto plain = drive({"run", path});
    EXPECT_EQ(plain.status, kExitBuildFailed);
    EXPECT_EQ(plain.err.rfind("EOF in comment on line ", 0), 0u) << plain.err;
    EXPECT_NE(plain.err.find("\nhint: "), std::string::npos);
    EXPECT_NE(plain.err.find("--crlf"), std::string::npos);

    const auto converted = drive({"run", "--crlf", path});
    EXPECT_EQ(converted.status, kExitOk) << converted.err;
    EXPECT_EQ(withoutTiming(converted.out), "\n2\n");

    // A UTF-16 file is converted in its own encoding.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("x = 3;\nprint(x);\n"))
        utf16 += std::string{c, '\0'};
    const auto wide = drive({"run", "--crlf", file("wide.qz", utf16)});
    EXPECT_EQ(wide.status, kExitOk) << wide.err;
    EXPECT_EQ(withoutTiming(wide.out), "\n3\n");

    // A CR LF file gets no hint when its build fails.
    const auto crlf = drive({"run", file("crlf.qz", "x = ;\r\n")});
    EXPECT_EQ(crlf.err.find("hint"), std::string::npos);
}

TEST_F(DriverTest, LongMessagesAreShortenedForTheTerminal) {
    const std::string name(2000, 'a');
    // A number with two points is refused with the whole word in the message.
    const auto run = drive({"run", file("long.qz", "x = 1.1." + name + ";\r\n")});
    EXPECT_EQ(run.status, kExitBuildFailed);
    EXPECT_LT(run.err.size(), 600u);
    EXPECT_NE(run.err.find(" ...\n"), std::string::npos);
}

TEST_F(DriverTest, TestRunsTheDemoListAndComparesEachOutput) {
    const std::string program = "print(\"one\");\r\nprint(\"two\");\r\n";
    file("demo20.qz", program);
    file("demo20.out", "one\ntwo\n");
    file("demo5b.qz", program);
    file("demo5b.out", "one\nthree\n");
    file("demo6b.qz", "x = ;\r\n");
    const auto run = drive({"test", folder_.string()});
    EXPECT_EQ(run.status, kExitBuildFailed);
    EXPECT_EQ(run.out,
              "demo20.qz: ok\n"
              "demo5b.qz: line 2 differs: expected \"three\", got \"two\"\n"
              "demo6b.qz: build failed: Expecting a primary, found SemiColon on line 1, col = 6\n"
              "1 passed, 2 failed\n");
}

TEST(Driver, EvalPrintsEachResultAndErrorsOnStderr) {
    const auto run = drive({"eval", "A=5", "A*2", "1/0", "0.1", "2.5*3"});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.out, "5\n10\n0\n0.1000000015\n7.5\n");
    EXPECT_EQ(run.err, "DIVISION BY ZERO\n");
}

}  // namespace
}  // namespace qz
