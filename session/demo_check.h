// Checking a program's output against the lines it must print: `qz test`, the window's runner and
// the tests share these steps.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "language/output.h"

namespace qz {

// The Debug lines a run added from line `first` on, as the program printed them (UTF-8): without
// the one empty line that starts line-buffered output when this run was the one that wrote it,
// and, for a run that ended, without the timing line.
std::vector<std::string> programLines(const OutputList& debug, int first, bool wroteStartLine,
                                      bool ended);

// The lines of an expected-output file (NAME.out) without their line ends; nothing when the file
// cannot be read.
std::optional<std::vector<std::string>> expectedLines(const std::filesystem::path& path);

// The index of the first line where lines and expected differ (one may end first), or none.
std::optional<std::size_t> firstDifference(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& expected);

// "ok", or where the lines first differ: `line N differs: expected "...", got "..."`.
std::string compareLines(const std::vector<std::string>& lines,
                         const std::vector<std::string>& expected);

}  // namespace qz
