// The comparison decides whether the golden test sees a change at all; a fault in it would
// pass every program silently, so it is tried here on small records of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden/golden_file.h"

namespace qz::golden {
namespace {

// The "debug" part holds one empty line, which exercises the bare "|" of the full text, and the
// two programs have different exit statuses.
std::vector<Record> sample() {
    return {{"first.qz", "", 0, {{"code", {"--START--", "0 HALT", "--END--"}}, {"debug", {""}}}},
            {"second.qz", "", 1, {{"diagnostic", {"code 11 line 2 column 8", "message oops"}}}}};
}

// With a line end after every message, one comparison checks the number, order and wording of them
// all, and "" means that there were none.
std::string joined(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& message : messages)
        text += message + "\n";
    return text;
}

TEST(GoldenFile, ARecordedFileMatchesTheRecordsItWasMadeFrom) {
    for (Form form : {Form::FullText, Form::Compact})
        EXPECT_EQ(joined(compareWithFile(renderFile(sample(), form), sample(), form)), "");
}

TEST(GoldenFile, FullTextNamesProgramPartAndFirstDifferingLine) {
    const std::string recorded = renderFile(sample(), Form::FullText);
    std::vector<Record> changed = sample();
    changed[0].parts[0].lines[1] = "0 NOP";
    EXPECT_EQ(joined(compareWithFile(recorded, changed, Form::FullText)),
              "first.qz: part \"code\" differs at its line 2:\n"
              "  recorded: \"0 HALT\"\n"
              "  now:      \"0 NOP\"\n");
}

TEST(GoldenFile, CompactNamesThePartAndShowsItsNewText) {
    const std::string recorded = renderFile(sample(), Form::Compact);
    std::vector<Record> changed = sample();
    changed[1].parts[0].lines[1] = "message other";
    const std::string messages = joined(compareWithFile(recorded, changed, Form::Compact));
    // Finding the text at position 0 makes this a check of the beginning only, so the test does
    // not depend on the hash values that follow.
    EXPECT_EQ(messages.rfind("second.qz: part \"diagnostic\" differs (recorded hash ", 0), 0u)
        << messages;
    // The new text must come from the record itself, as the recorded file holds nothing but the
    // hash.
    EXPECT_NE(messages.find("\n  | message other\n"), std::string::npos) << messages;
}

TEST(GoldenFile, ALostLineIsADifference) {
    const std::string recorded = renderFile(sample(), Form::FullText);
    std::vector<Record> changed = sample();
    // The two lines left still match, so the difference lies where the shorter list ends.
    changed[0].parts[0].lines.pop_back();
    EXPECT_EQ(joined(compareWithFile(recorded, changed, Form::FullText)),
              "first.qz: part \"code\" differs at its line 3:\n"
              "  recorded: \"--END--\"\n"
              "  now:      (no line)\n");
}

TEST(GoldenFile, ANewPartAndAnExitStatusAreDifferences) {
    for (Form form : {Form::FullText, Form::Compact}) {
        const std::string recorded = renderFile(sample(), form);
        std::vector<Record> changed = sample();
        // The part is added after the recorded ones, so no old part stands in its place and the
        // message has no "where ... was recorded".
        changed[0].parts.push_back({"run", {"status 0"}});
        // The parts of this program stay equal; otherwise the part would be named instead of the
        // status. Both forms must give the same wording.
        changed[1].exitStatus = 2;
        EXPECT_EQ(joined(compareWithFile(recorded, changed, form)),
                  "first.qz: part \"run\" is new; its text:\n  | status 0\n"
                  "second.qz: exit status differs: recorded 1, now 2\n");
    }
}

TEST(GoldenFile, NewAndVanishedProgramsAreNamed) {
    const std::string recorded = renderFile(sample(), Form::Compact);
    std::vector<Record> changed = sample();
    // A renamed program counts as one new and one gone. The new one is reported first, with its
    // location; a recorded entry has none, so the vanished one appears by name alone.
    changed[1].name = "third.qz";
    changed[1].location = "docs/language.md:7";
    EXPECT_EQ(joined(compareWithFile(recorded, changed, Form::Compact)),
              "third.qz (docs/language.md:7): not recorded\n"
              "second.qz: recorded, but no longer among the programs\n");
}

// Program output may look like the file's own markers; it must stay inside its part.
TEST(GoldenFile, LinesThatLookLikeMarkersStayInTheirPart) {
    std::vector<Record> records = sample();
    // These imitate a header, a part marker, a text line and a blank separator. They are written
    // as "| === second.qz (exit 1)", "| --- code", "| | x" and "|", and must read back unchanged.
    records[0].parts[1].lines = {"=== second.qz (exit 1)", "--- code", "| x", ""};
    const std::string recorded = renderFile(records, Form::FullText);
    EXPECT_EQ(joined(compareWithFile(recorded, records, Form::FullText)), "");
    // The same recorded text must still differ from the plain sample, whose "debug" part is a
    // single empty line.
    EXPECT_NE(joined(compareWithFile(recorded, sample(), Form::FullText)), "");
}

TEST(GoldenFile, UnreadableLinesAreReported) {
    // The field "code" has no equals sign, so the whole line is dropped and no vanished program is
    // reported.
    EXPECT_EQ(joined(compareWithFile("first.qz exit=0 code\n", {}, Form::Compact)),
              "recorded file, line 1: unreadable\n");
    // Here only the stray line is dropped; the header above it has already made an entry, which is
    // then reported as gone.
    EXPECT_EQ(joined(compareWithFile("=== first.qz (exit 0)\nstray\n", {}, Form::FullText)),
              "recorded file, line 2: unreadable\n"
              "first.qz: recorded, but no longer among the programs\n");
}

TEST(GoldenFile, PrintableEscapesWhatWouldBreakALine) {
    // The backslash and n already in the text pass through as they are; only the control
    // characters are escaped.
    EXPECT_EQ(printable(u"a\r\n\tb\\n\x7F"), "a\\x0D\\x0A\\x09b\\n\\x7F");
    // One high surrogate without a low one after it, and one low surrogate without a high one
    // before it.
    EXPECT_EQ(printable(u"x\xD800y\xDC00"), "x\\uD800y\\uDC00");
    // A complete surrogate pair is not escaped but becomes one four-byte UTF-8 character.
    EXPECT_EQ(printable(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(GoldenFile, HashIsFnv1a) {
    // Empty input leaves the starting value untouched, while the single byte below goes through
    // one round and so also fixes the order of xor and multiplication.
    EXPECT_EQ(fnv1a(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(hexHash("a"), "af63dc4c8601ec8c");
}

}  // namespace
}  // namespace qz::golden
