// The example programs the demo runner compiles and runs, in order, ending with the marker "-".
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace qz {

inline constexpr std::array<std::string_view, 22> kDemoList = {
    "demo20.qz",  "demo5b.qz", "demo6b.qz", "demo25.qz", "demo17.qz", "demo8.qz",
    "demo9.qz",   "demo10.qz", "demo12.qz", "demo13.qz", "demo14.qz", "demo15.qz",
    "demo16b.qz", "demo16.qz", "demo18.qz", "demo19.qz", "demo21.qz", "demo22.qz",
    "demo23.qz",  "demo24.qz", "demo33.qz", "-",
};
inline constexpr std::string_view kDemoListEnd = "-";

// The examples folder, relative to the working folder; texts show it with a backslash.
inline constexpr std::string_view kExamplesFolder = "QZ Examples";
inline constexpr std::string_view kStartupExample = "demo37.qz";
// Where an installed copy keeps the examples, relative to the folder of its programs.
inline constexpr std::string_view kInstalledExamples = "../share/qz-workbench/QZ Examples";

// The examples folder: in the working folder when it is there, else beside the installed
// program whose folder is given, else the working folder's name (for the messages).
std::filesystem::path findExamplesFolder(const std::filesystem::path& programFolder);
// The folder of the running program; empty when the system does not say.
std::filesystem::path runningProgramFolder();

}  // namespace qz
