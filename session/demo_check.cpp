// Checking a program's output against its expected lines.
#include "session/demo_check.h"

#include <system_error>

#include "language/files.h"
#include "session/demo_list.h"

namespace qz {

std::filesystem::path findExamplesFolder(const std::filesystem::path& programFolder) {
    const std::filesystem::path here(kExamplesFolder);
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder answer false instead of
    // throwing.
    if (std::filesystem::is_directory(here, error)) return here;
    if (!programFolder.empty()) {
        const std::filesystem::path installed = programFolder / kInstalledExamples;
        // Folds the ".." away by text alone: /usr/bin gives /usr/share/qz-workbench/QZ Examples.
        if (std::filesystem::is_directory(installed, error)) return installed.lexically_normal();
    }
    return here;
}

std::filesystem::path runningProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::vector<std::string> programLines(const OutputList& debug, int first, bool wroteStartLine,
                                      bool ended) {
    std::vector<std::string> lines;
    for (int i = first; i < debug.count(); ++i)
        lines.push_back(toUtf8(debug.line(i)));
    // Removes one line at most, so further empty lines that the program printed itself stay in the
    // comparison.
    if (wroteStartLine && !lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    // rfind from position 0 is a prefix test. For a run that did not end, a last line starting
    // this way is kept as output.
    if (ended && !lines.empty() && lines.back().rfind("Runtime: ", 0) == 0) lines.pop_back();
    return lines;
}

std::optional<std::vector<std::string>> expectedLines(const std::filesystem::path& path) {
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line end adds no empty line, while empty lines inside stay: "a\n\nb\n" and "a\n\nb"
    // both give "a", "", "b". An empty file gives an empty list, not nullopt.
    while (start < bytes->size()) {
        std::size_t end = bytes->find('\n', start);
        if (end == std::string::npos) end = bytes->size();
        std::string line = bytes->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::optional<std::size_t> firstDifference(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& expected) {
    // Once equality is ruled out, the loop must stop at a real difference. If one list is a prefix
    // of the other, that is the shorter one's size: {a, b} against {a} gives 1.
    if (lines == expected) return std::nullopt;
    std::size_t at = 0;
    while (at < lines.size() && at < expected.size() && lines[at] == expected[at])
        ++at;
    return at;
}

std::string compareLines(const std::vector<std::string>& lines,
                         const std::vector<std::string>& expected) {
    const std::optional<std::size_t> difference = firstDifference(lines, expected);
    if (!difference) return "ok";
    const std::size_t at = *difference;
    const std::string end = "<end>";
    return "line " + std::to_string(at + 1) + " differs: expected \"" +
           (at < expected.size() ? expected[at] : end) + "\", got \"" +
           (at < lines.size() ? lines[at] : end) + "\"";
}

}  // namespace qz
