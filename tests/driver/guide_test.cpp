// Every program in the language guide (docs/language.md) is run here, so that the guide cannot
// drift from what the compiler and the machine do. A ```qz block is followed, with only blank
// lines between, by one or more expectation blocks:
//   ```output   the Debug lines of the run, without the process's first empty line and without
//               the timing line;
//   ```error    one line: the compile message, or the "Run stopped: " line of a stopped run;
//   ```listing  the lines the build writes to the Output list (the code listing);
//   ```trace    the lines the run writes to the Output list with tracing on;
//   ```warnings the build's warning lines in the Output list ("Warning: ..."). A program without
//               this block must build without warnings, so no warning fires on the guide's
//               programs unless one of them shows its trap on purpose.
// The program is handed over as the window hands over its editor text: LF turned into CR LF,
// blanks trimmed at both ends, as UTF-16.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "language/output.h"
#include "session/demo_check.h"
#include "session/session.h"

namespace qz {
namespace {

constexpr const char* kGuidePath = "docs/language.md";
// Every guide program finishes in far fewer steps; the limit only keeps a broken one from
// hanging the suite.
constexpr std::uint64_t kStepLimit = 20'000'000;

struct Fence {
    std::string kind;  // the word after the opening ```
    std::vector<std::string> lines;
    int line = 0;               // 1-based line of the opening fence in the guide
    bool followsBlock = false;  // only blank lines lie between this block and the one before
};

struct Snippet {
    int line = 0;
    std::string source;
    std::vector<Fence> expectations;
};

bool isExpectation(const std::string& kind) {
    return kind == "output" || kind == "error" || kind == "listing" || kind == "trace" ||
           kind == "warnings";
}

std::vector<Fence> readFences(std::istream& in) {
    std::vector<Fence> fences;
    std::string text;
    int number = 0;
    bool onlyBlanksSinceBlock = false;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.rfind("```", 0) != 0) {
            if (text.find_first_not_of(' ') != std::string::npos) onlyBlanksSinceBlock = false;
            continue;
        }
        Fence fence{text.substr(3), {}, number, onlyBlanksSinceBlock};
        while (std::getline(in, text)) {
            ++number;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text == "```") break;
            fence.lines.push_back(text);
        }
        fences.push_back(std::move(fence));
        onlyBlanksSinceBlock = true;
    }
    return fences;
}

// Pairs each ```qz block with the expectation blocks right after it. A program without any
// expectation is kept with none, and the structure test reports it.
std::vector<Snippet> snippetsOf(const std::vector<Fence>& fences) {
    std::vector<Snippet> snippets;
    for (std::size_t i = 0; i < fences.size(); ++i) {
        if (fences[i].kind != "qz") continue;
        Snippet snippet;
        snippet.line = fences[i].line;
        for (const std::string& line : fences[i].lines)
            snippet.source += line + "\n";
        while (i + 1 < fences.size() && fences[i + 1].followsBlock &&
               isExpectation(fences[i + 1].kind))
            snippet.expectations.push_back(fences[++i]);
        snippets.push_back(std::move(snippet));
    }
    return snippets;
}

std::vector<Snippet> guideSnippets() {
    std::ifstream in(kGuidePath, std::ios::binary);
    return snippetsOf(readFences(in));
}

// The editor's text as the window hands it over: CR LF line ends, blanks trimmed.
Text asEditorText(const std::string& source) {
    std::string crlf;
    for (char c : source) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const std::size_t first = crlf.find_first_not_of(' ');
    const std::size_t last = crlf.find_last_not_of(' ');
    return first == std::string::npos ? Text{} : fromUtf8(crlf.substr(first, last - first + 1));
}

std::vector<std::string> linesOf(const MemoryOutputList& list, std::size_t from) {
    std::vector<std::string> lines;
    for (std::size_t i = from; i < list.lines().size(); ++i)
        lines.push_back(toUtf8(list.lines()[i]));
    return lines;
}

// Listings pad their columns with blanks; the guide does not keep blanks at line ends.
std::vector<std::string> withoutTrailingBlanks(std::vector<std::string> lines) {
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

struct Outcome {
    bool built = false;
    bool ended = false;
    std::string message;  // the compile message, or the "Run stopped: " line
    std::vector<std::string> buildLines, runLines, debugLines;
    std::vector<std::string> warningLines;  // the build's "Warning: " lines, apart from buildLines
};

Outcome runSnippet(const Snippet& snippet, bool trace) {
    MemoryOutputList output, debug;
    Session session(output, debug);
    session.options().set(Options::kWait, 0);
    session.options().set(Options::kTrace, trace ? 1 : 0);
    Outcome outcome;
    session.loadText(asEditorText(snippet.source));
    outcome.built = session.build() == 0;
    for (std::string& line : linesOf(output, 0))
        (line.rfind("Warning: ", 0) == 0 ? outcome.warningLines : outcome.buildLines)
            .push_back(std::move(line));
    if (!outcome.built) {
        outcome.message = toUtf8(session.diagnostic().message);
        return outcome;
    }
    const std::size_t runStart = output.lines().size();
    const RunResult result = session.run({}, kStepLimit);
    outcome.ended = result.status == kRunEnded;
    outcome.runLines = linesOf(output, runStart);
    // The stop's line as the Output list shows it, with the source line it names.
    if (!outcome.ended && !outcome.runLines.empty()) outcome.message = outcome.runLines.back();

    outcome.debugLines =
        programLines(debug, 0, session.target().programOutputStarted, outcome.ended);
    return outcome;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Compares one program's run with the blocks after it; a failure names the guide's line.
void checkSnippet(const Snippet& snippet) {
    bool trace = false, expectsError = false;
    for (const Fence& expectation : snippet.expectations) {
        trace = trace || expectation.kind == "trace";
        expectsError = expectsError || expectation.kind == "error";
    }
    const Outcome outcome = runSnippet(snippet, trace);
    SCOPED_TRACE("docs/language.md:" + std::to_string(snippet.line) + "\n" + snippet.source);
    std::vector<std::string> expectedWarnings;
    for (const Fence& expectation : snippet.expectations)
        if (expectation.kind == "warnings") expectedWarnings = expectation.lines;
    EXPECT_EQ(joined(outcome.warningLines), joined(expectedWarnings));

    if (!expectsError) {
        ASSERT_TRUE(outcome.built) << outcome.message;
        ASSERT_TRUE(outcome.ended) << outcome.message << "\n" << joined(outcome.debugLines);
    }
    for (const Fence& expectation : snippet.expectations) {
        SCOPED_TRACE("expected block at line " + std::to_string(expectation.line));
        if (expectation.kind == "output") {
            EXPECT_EQ(joined(outcome.debugLines), joined(expectation.lines));
        } else if (expectation.kind == "error") {
            ASSERT_EQ(expectation.lines.size(), 1u) << "an error block holds one line";
            EXPECT_FALSE(outcome.built && outcome.ended) << "the program ran to its end";
            EXPECT_EQ(outcome.message, expectation.lines.front());
        } else if (expectation.kind == "listing") {
            EXPECT_EQ(joined(withoutTrailingBlanks(outcome.buildLines)),
                      joined(withoutTrailingBlanks(expectation.lines)));
        } else if (expectation.kind == "trace") {
            EXPECT_EQ(joined(withoutTrailingBlanks(outcome.runLines)),
                      joined(withoutTrailingBlanks(expectation.lines)));
        }
    }
}

// One test over all programs, so that a run always checks the guide as it now stands.
TEST(LanguageGuide, EveryProgramRunsAsTheGuideSays) {
    for (const Snippet& snippet : guideSnippets())
        checkSnippet(snippet);
}

TEST(LanguageGuide, EveryProgramCarriesItsExpectedResult) {
    const std::vector<Snippet> snippets = guideSnippets();
    ASSERT_FALSE(snippets.empty()) << "no ```qz blocks in " << kGuidePath;
    for (const Snippet& snippet : snippets)
        EXPECT_FALSE(snippet.expectations.empty())
            << "docs/language.md:" << snippet.line << ": a program without an expected result";
}

// The fence reader decides which programs are checked; a fault in it would skip programs
// silently, so it is tried on a small text of its own.
TEST(LanguageGuide, SnippetsPairWithTheBlocksRightAfterThem) {
    std::istringstream text(
        "Intro\n"
        "```qz\nprint(1);\n```\n\n```output\n1\n```\n"
        "```error\nignored\n```\n"
        "Prose.\n"
        "```qz\nx = ;\n```\n"
        "Prose between.\n"
        "```error\nnot paired\n```\n"
        "```sh\nqz run a.qz\n```\n"
        "```qz\nprint(2);\n```\n```output\n2\n```\n```trace\nVM Ended.\n```\n");
    const std::vector<Snippet> snippets = snippetsOf(readFences(text));
    ASSERT_EQ(snippets.size(), 3u);
    EXPECT_EQ(snippets[0].line, 2);
    EXPECT_EQ(snippets[0].source, "print(1);\n");
    ASSERT_EQ(snippets[0].expectations.size(), 2u);
    EXPECT_EQ(snippets[0].expectations[0].lines, std::vector<std::string>{"1"});
    EXPECT_EQ(snippets[0].expectations[1].kind, "error");
    EXPECT_TRUE(snippets[1].expectations.empty());
    ASSERT_EQ(snippets[2].expectations.size(), 2u);
    EXPECT_EQ(snippets[2].expectations[1].kind, "trace");
}

}  // namespace
}  // namespace qz
