/*
 * Compiles each program in the golden folder and checks the result against the program's own text
 * and against a stored listing. goldenNames collects the file stems, and the instantiation at the
 * end runs both tests once for each stem. One test follows the line table from instructions back
 * to source lines; the other compares the printed listing and then the shape of the listing text.
 * A new program joins by adding its .qz and .lst files, with no change here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "support/compile_support.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// Relative, so the tests must start in the folder that holds tests/; otherwise the directory
// iterator in goldenNames throws.
const fs::path kGoldenFolder = "tests/codegen/golden";

std::string readFile(const fs::path& path) {
    // Binary mode keeps the carriage returns. A file that cannot be opened reads as an empty
    // string, so a missing .lst shows up as a listing mismatch.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Splits at line feeds only: a carriage return stays at the end of its line, and a final line feed
// adds no empty line, so "a\nb\n" gives two entries.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> goldenNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kGoldenFolder))
        if (entry.path().extension() == ".qz") names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting gives the tests the same order everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

// Each NAME.qz compiles to the listing in NAME.lst: the data and code sections line by line.
class GoldenListing : public testing::TestWithParam<std::string> {};

// The line table maps every instruction to a place in the program, and every print or
// assignment statement has instructions on its own line.
TEST_P(GoldenListing, EveryInstructionHasALineOfTheProgram) {
    const fs::path source = kGoldenFolder / (GetParam() + ".qz");
    auto compilation = std::make_unique<test::Compilation>();
    ASSERT_EQ(loadFile(*compilation->context, source.string()), 0);
    ASSERT_EQ(build(*compilation->context, &compilation->target), 0) << compilation->message();
    const CodeImage image = codeImage(*compilation->context);
    ASSERT_EQ(image.places.size(), image.code.size());
    const std::vector<std::string> sourceLines = lines(readFile(source));
    // Source lines count from 1, so there is one entry more than lines and entry 0 stays unused.
    std::vector<bool> lineHasCode(sourceLines.size() + 1, false);
    for (std::size_t index = 0; index < image.code.size(); ++index) {
        const SourcePlace place = image.places[index];
        SCOPED_TRACE("instruction " + std::to_string(index));
        // These two bounds must end the test when they fail, since place.line indexes lineHasCode
        // below.
        ASSERT_GE(place.line, 1u);
        ASSERT_LE(place.line, sourceLines.size());
        EXPECT_GE(place.column, 1u);
        lineHasCode[place.line] = true;
    }
    // The "=" must be followed by some other character, so "a = 1" and "s$ = x" count as
    // statements but "a == b" does not. Declarations such as "int a = 1" and element stores such
    // as "a(i) = 1" do not match and are not checked.
    const std::regex statementStart(R"(^\s*(print\(|[A-Za-z_][A-Za-z0-9_]*[$]?\s*=[^=]))");
    for (std::size_t line = 1; line <= sourceLines.size(); ++line) {
        if (!std::regex_search(sourceLines[line - 1], statementStart)) continue;
        EXPECT_TRUE(lineHasCode[line]) << "line " << line << ": " << sourceLines[line - 1];
    }
}

TEST_P(GoldenListing, MatchesLineByLine) {
    const fs::path source = kGoldenFolder / (GetParam() + ".qz");
    auto compilation = std::make_unique<test::Compilation>();
    compilation->options.set(Options::kCodeListing, 1);
    ASSERT_EQ(loadFile(*compilation->context, source.string()), 0);
    ASSERT_EQ(build(*compilation->context, &compilation->target), 0) << compilation->message();
    std::vector<std::string> listing = compilation->outputLines();
    ASSERT_GE(listing.size(), 2u);
    EXPECT_EQ(listing.front(), "--START--");
    EXPECT_EQ(listing.back(), "--END--");
    // The .lst files leave out the two frame lines. The size check above keeps this range valid.
    listing = std::vector<std::string>(listing.begin() + 1, listing.end() - 1);
    EXPECT_EQ(listing, lines(readFile(kGoldenFolder / (GetParam() + ".lst"))));

    // The listing text holds the same code lines with CR LF line ends.
    const std::string text = test::S(compilation->context->codegen.listingText);
    EXPECT_EQ(text.rfind(";DATA\r\n", 0), 0u);
    EXPECT_NE(text.find(";CODE\r\n0     "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// The stem becomes part of the test name, so it should hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codegen, GoldenListing, testing::ValuesIn(goldenNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qz
