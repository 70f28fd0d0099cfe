// The built qz as a program in a pipeline: what another program reading its standard output
// sees, and when it sees it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/folder_test.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A program file in a folder of its own, removed with the fixture.
class PipeTest : public qz::test::FolderTest {};

struct Chunk {
    std::string bytes;
    Clock::time_point when;
};

// The pieces in which a command's standard output arrives through a pipe, as read() gives them.
std::vector<Chunk> chunks(const std::string& command) {
    std::vector<Chunk> result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[256];
    for (ssize_t got; (got = read(fileno(pipe), buffer, sizeof buffer)) > 0;)
        result.push_back({std::string(buffer, static_cast<std::size_t>(got)), Clock::now()});
    pclose(pipe);
    return result;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// With --unbuffered each piece is written when it is printed: the reader has "a" while the
// driver still waits before "b". Line-buffered, both come together once the line ends.
TEST_F(PipeTest, UnbufferedOutputReachesThePipeAsItIsPrinted) {
    const std::string path = file("dots.qz", "prts(\"a\");\r\nprts(\"b\");\r\nprint(\"\");\r\n");
    const std::string command = quoted(QZ_PROGRAM) + " run --wait 150 ";
    const std::vector<Chunk> unbuffered =
        chunks(command + "--unbuffered " + quoted(path) + " 2>/dev/null");
    ASSERT_GE(unbuffered.size(), 2u);
    EXPECT_EQ(unbuffered[0].bytes, "a");
    std::string rest;
    for (std::size_t index = 1; index < unbuffered.size(); ++index)
        rest += unbuffered[index].bytes;
    EXPECT_EQ(rest, "b\n");
    EXPECT_GE(unbuffered[1].when - unbuffered[0].when, std::chrono::milliseconds(100));

    const std::vector<Chunk> buffered = chunks(command + quoted(path) + " 2>/dev/null");
    ASSERT_FALSE(buffered.empty());
    EXPECT_EQ(buffered[0].bytes, "ab\n");
}

// Standard output holds the program's lines alone, so the usual tools read them: the first
// line is the program's first, the last its last, and an example compares with its .out file.
TEST_F(PipeTest, ToolsReadTheProgramsLinesAlone) {
    const std::string path = file("lines.qz", "print(\"one\");\r\nprint(\"two\");\r\n");
    const std::string run = quoted(QZ_PROGRAM) + " run " + quoted(path) + " 2>/dev/null";
    EXPECT_EQ(chunks(run + " | head -1").at(0).bytes, "one\n");
    EXPECT_EQ(chunks(run + " | tail -1").at(0).bytes, "two\n");
    EXPECT_EQ(chunks(run + " | sort -r").at(0).bytes, "two\none\n");
    const std::string example = quoted(QZ_PROGRAM) + " run \"QZ Examples/demo20.qz\" 2>/dev/null";
    EXPECT_TRUE(chunks(example + " | diff - \"QZ Examples/demo20.out\" && echo same")
                    .back()
                    .bytes.ends_with("same\n"));
}

// A file whose first line starts with #! runs as a script; the line still counts, so the
// places named after it are the file's own.
TEST_F(PipeTest, AFileWithAHashBangLineRunsAsAScript) {
    const std::string path = file("hello.qz",
                                  "#!/usr/bin/env qz\n"
                                  "print(\"hello\");\r\n"
                                  "x = 1 / y;\r\n");
    fs::permissions(path, fs::perms::owner_all);
    const std::string folder = fs::path(QZ_PROGRAM).parent_path().string();
    const std::vector<Chunk> script = chunks("PATH=" + quoted(folder) + ":\"$PATH\" " +
                                             quoted(path) + " 2>&1; echo \"status $?\"");
    std::string all;
    for (const Chunk& chunk : script)
        all += chunk.bytes;
    EXPECT_EQ(all, "hello\nRun stopped: division by zero (line 3)\n" + path +
                       ":3: stopped: division by zero\nstatus 3\n");
}

}  // namespace

namespace {

// Everything a command prints.
std::string output(const std::string& command) {
    std::string all;
    for (const Chunk& chunk : chunks(command))
        all += chunk.bytes;
    return all;
}

// The options a command's help names: each word that starts with "-" and a letter.
std::vector<std::string> helpOptions(const std::string& command) {
    const std::string help = output(quoted(QZ_PROGRAM) + " " + command + " --help");
    std::vector<std::string> options;
    for (std::size_t at = 0; (at = help.find('-', at)) != std::string::npos;) {
        const bool starts = at == 0 || help[at - 1] == ' ' || help[at - 1] == ',';
        std::size_t end = at;
        while (end < help.size() &&
               (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        const std::string word = help.substr(at, end - at);
        if (starts && word.size() > 1 && std::isalpha(static_cast<unsigned char>(word.back())))
            options.push_back(word);
        at = end + 1;
    }
    return options;
}

// What the completion script offers for a command line whose last word is being typed (a
// blank inside a word written as a backslash and a blank).
std::string completions(const std::string& line) {
    return output("bash -c " +
                  quoted("source driver/qz.bash; COMP_WORDS=(" + line +
                         "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qz; "
                         "printf \"%s\\n\" \"${COMPREPLY[@]}\"") +
                  " 2>&1");
}

const char* const kCommands[] = {"run", "build", "debug", "eval", "test", "lsp", "dap"};

// man -l shows the page without a warning, and the page and the completion script name every
// option each command's help names.
TEST(ManPage, ShowsAndNamesEveryCommandAndOption) {
    const std::string page = output("MANWIDTH=200 man -l -P cat driver/qz.1 2>&1");
    ASSERT_NE(page.find("qz - compile, run and debug QZLang programs"), std::string::npos)
        << page.substr(0, 400);
    EXPECT_EQ(output("man --warnings -l -P cat driver/qz.1 2>&1 >/dev/null"), "");
    for (const char* section : {"SYNOPSIS", "COMMANDS", "OPTIONS", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        EXPECT_NE(page.find("qz " + std::string(command)), std::string::npos);
        const std::vector<std::string> options = helpOptions(command);
        EXPECT_FALSE(options.empty());
        const std::string offered = completions(std::string("qz ") + command + " -");
        for (const std::string& option : options) {
            EXPECT_NE(page.find(option), std::string::npos) << option;
            EXPECT_NE(offered.find(option + "\n"), std::string::npos) << option << "\n" << offered;
        }
    }
}

TEST(Completion, OffersCommandsOptionsAndSourceFiles) {
    EXPECT_EQ(completions("qz ev"), "eval\n");
    EXPECT_EQ(completions("qz run --un"), "--unbuffered\n");
    EXPECT_EQ(completions("qz build --lin"), "--lines\n");
    EXPECT_EQ(completions("qz run --max-steps \"\""), "\n");
    // Source files and folders where a file goes; other files are left out.
    const std::string files = completions("qz run QZ\\ Examples/demo2");
    EXPECT_NE(files.find("QZ Examples/demo20.qz\n"), std::string::npos) << files;
    EXPECT_NE(completions("qz QZ\\ Ex").find("QZ Examples\n"), std::string::npos);
    EXPECT_EQ(files.find(".out"), std::string::npos) << files;
}

}  // namespace
