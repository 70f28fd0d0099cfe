// What a program does, as the golden test freezes it: the three listings of its build, the
// diagnostic of a failed build, and for a built program the lines and result of one run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::golden {

// How a program's text reaches the compiler, as each kind of program reaches it elsewhere.
enum class Loader {
    File,        // source is a path, loaded as the driver loads a file
    Bytes,       // source is the bytes of a file, loaded as a fuzz target loads them
    EditorText,  // source is UTF-8 text, handed over as the window hands over its editor
};

struct Program {
    std::string name;
    Loader loader = Loader::File;
    std::string source;
    // Where a failure message points the reader when the name does not, e.g. "FILE:LINE".
    std::string location;
    // Shown above the results for programs whose name alone does not say what they are.
    bool recordSource = false;
};

// A named list of lines: one listing, the diagnostic, or one side of the run.
struct Part {
    std::string name;
    std::vector<std::string> lines;
};

struct Record {
    std::string name;
    std::string location;
    // The driver's exit status for the program: 0 ran to its end, 1 the build failed,
    // 2 the file could not be loaded, 3 the run was stopped.
    int exitStatus = 0;
    std::vector<Part> parts;
};

// Every listed program halts or meets this many instructions; loops in the fuzz corpora
// would run for ever without it.
inline constexpr std::uint64_t kStepBudget = 200'000;

// Loads, builds (once per listing, so that each listing stands on its own) and runs program
// with a fixed clock, date and seed and a fresh calculator, so that every call gives the
// same record.
Record recordProgram(const Program& program);

// A line of program text as UTF-8 with control characters and lone surrogates written as
// escapes, so that every recorded line stays one line of the file.
std::string printable(std::u16string_view text);

}  // namespace qz::golden
