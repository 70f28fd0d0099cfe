// Freezes what the compiler and the machine make of every program the project has (the
// listings, the diagnostic of a failed build, the lines and the result of a run) against the
// files in tests/golden_output. After a deliberate change of behaviour rewrite those files with
//   QZ_GOLDEN_UPDATE=1 build/tests/qz_tests_golden
// and review their diff; without the variable the test only reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/program_generator.h"
#include "golden/golden_file.h"
#include "golden/golden_record.h"

namespace qz::golden {
namespace {

namespace fs = std::filesystem;

const fs::path kRecordedFolder = "tests/golden_output";
constexpr const char* kGuidePath = "docs/language.md";
// A broken machine changes most programs; the first few say enough.
constexpr std::size_t kReportedPrograms = 10;

bool updating() {
    const char* value = std::getenv("QZ_GOLDEN_UPDATE");
    return value != nullptr && std::string(value) == "1";
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The regular files of folder, with the extension when one is given, in name order.
std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension = "") {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A program named by its file, located by its name alone.
Program named(const fs::path& path, Loader loader, std::string source) {
    return {path.filename().string(), loader, std::move(source), "", false};
}

std::vector<Program> sourceFiles(const fs::path& folder) {
    std::vector<Program> programs;
    for (const fs::path& path : filesIn(folder, ".qz"))
        programs.push_back(named(path, Loader::File, path.string()));
    return programs;
}

// Each file's bytes as a source file, as fuzz_build and fuzz_run read their corpus.
std::vector<Program> corpusFiles(const fs::path& folder) {
    std::vector<Program> programs;
    for (const fs::path& path : filesIn(folder))
        programs.push_back(named(path, Loader::Bytes, readFile(path)));
    return programs;
}

// Each file's bytes as the choices of the program generator, as fuzz_programs reads them.
std::vector<Program> generatedPrograms(const fs::path& folder) {
    std::vector<Program> programs;
    for (const fs::path& path : filesIn(folder)) {
        const std::string bytes = readFile(path);
        fuzz::Choices choices(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // The mark makes the loader read UTF-8, for the literals beyond ASCII.
        const std::string source = "\xEF\xBB\xBF" + fuzz::ProgramGenerator(choices).program();
        programs.push_back(named(path, Loader::Bytes, source));
    }
    return programs;
}

// The ```qz blocks of the guide, read as the guide's own test reads them. A program is named
// by a hash of its text, so that editing the guide elsewhere leaves its record in place.
std::vector<Program> guidePrograms() {
    std::vector<Program> programs;
    std::set<std::string> names;
    std::ifstream in(kGuidePath, std::ios::binary);
    int number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text != "```qz") continue;
        const int start = number;
        std::string source;
        while (std::getline(in, text)) {
            ++number;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text == "```") break;
            source += text + "\n";
        }
        const std::string name = "guide-" + hexHash(source);
        if (!names.insert(name).second) continue;  // the same text gives the same record
        programs.push_back({name, Loader::EditorText, source,
                            std::string(kGuidePath) + ":" + std::to_string(start), true});
    }
    return programs;
}

void checkCorpus(const std::string& fileName, Form form, const std::vector<Program>& programs) {
    ASSERT_FALSE(programs.empty()) << "no programs found for " << fileName;
    std::vector<Record> records;
    for (const Program& program : programs)
        records.push_back(recordProgram(program));
    const fs::path path = kRecordedFolder / fileName;
    if (updating()) {
        std::ofstream(path, std::ios::binary) << renderFile(records, form);
        std::cout << "rewrote " << path.string() << " (" << records.size() << " programs)\n";
        return;
    }
    ASSERT_TRUE(fs::is_regular_file(path))
        << path << " is missing; record it with QZ_GOLDEN_UPDATE=1";
    const std::vector<std::string> messages = compareWithFile(readFile(path), records, form);
    for (std::size_t i = 0; i < messages.size() && i < kReportedPrograms; ++i)
        ADD_FAILURE() << path.string() << ": " << messages[i];
    if (messages.size() > kReportedPrograms)
        ADD_FAILURE() << path.string() << ": and " << messages.size() - kReportedPrograms
                      << " more programs differ";
    if (!messages.empty())
        std::cout << "If the change is deliberate, rewrite the records with QZ_GOLDEN_UPDATE=1 "
                     "and review their diff.\n";
}

TEST(GoldenOutput, Examples) {
    checkCorpus("examples.txt", Form::FullText, sourceFiles("QZ Examples"));
}

TEST(GoldenOutput, CodegenGoldenSources) {
    checkCorpus("codegen_golden.txt", Form::FullText, sourceFiles("tests/codegen/golden"));
}

TEST(GoldenOutput, GuidePrograms) {
    checkCorpus("guide.txt", Form::FullText, guidePrograms());
}

TEST(GoldenOutput, BenchPrograms) {
    checkCorpus("bench_programs.txt", Form::FullText, sourceFiles("bench/programs"));
}

// The shape of the compile benchmark (bench/generate_straight.py), long enough that tables and
// lists grow several times over.
TEST(GoldenOutput, StraightLineProgram) {
    checkCorpus("straight.txt", Form::Compact, sourceFiles("tests/golden/straight"));
}

TEST(GoldenOutput, FuzzBuildCorpus) {
    checkCorpus("fuzz_build.txt", Form::Compact, corpusFiles("fuzz/corpus/fuzz_build"));
}

TEST(GoldenOutput, FuzzRunCorpus) {
    checkCorpus("fuzz_run.txt", Form::Compact, corpusFiles("fuzz/corpus/fuzz_run"));
}

TEST(GoldenOutput, FuzzProgramsCorpus) {
    checkCorpus("fuzz_programs.txt", Form::Compact, generatedPrograms("fuzz/corpus/fuzz_programs"));
}

}  // namespace
}  // namespace qz::golden
