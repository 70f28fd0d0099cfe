// What a front end (the driver, the window, the editors' servers) drives: one compiler, one machine
// per run, the calculator and the random generator of the process, the options and the two output
// lists.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bytecode/code_image.h"
#include "calculator/calculator.h"
#include "compiler/compiler.h"
#include "language/output.h"
#include "machine/machine.h"

namespace qz {

class Session {
  public:
    Session(OutputList& output, OutputList& debug);

    Options& options() { return options_; }
    OutputTarget& target() { return target_; }
    Calculator& calculator() { return calculator_; }
    const CompileContext& compiler() const { return *compiler_; }

    // Loads a source into the compiler; the previous build's image is gone from then on.
    int loadText(TextView text);
    int loadFile(const std::string& path);
    // Loads bytes as a file holding them would be loaded.
    int loadBytes(std::string_view bytes);
    // Builds what was loaded; 0 on success, warnings or none. The listing text is emptied
    // first. Each warning is written to the Output list as "Warning: " + its message, after
    // the listings, unless warnings are turned off.
    int build();
    const Diagnostic& diagnostic() const { return qz::diagnostic(*compiler_); }
    // The warnings of the last build in source order, each with its severity (Warning), code,
    // text, line and column; empty while warnings are turned off.
    const std::vector<Diagnostic>& warnings() const {
        return showWarnings_ ? qz::warnings(*compiler_) : noWarnings_;
    }
    // Whether builds report warnings; on by default.
    void showWarnings(bool show) { showWarnings_ = show; }
    bool showsWarnings() const { return showWarnings_; }
    const Text& listingText() const { return qz::listingText(*compiler_); }
    // Whether builds keep the listing text (the window's ASM page); on by default.
    void keepListingText(bool keep) { qz::keepListingText(*compiler_, keep); }
    // Whether builds keep the token list and the syntax trees; on by default. A session that
    // keeps neither drops the instruction list too once the image is made.
    void keepSyntax(bool keep) { qz::keepSyntax(*compiler_, keep); }
    // Whether a successful build makes an image to run; on by default. A build that only
    // prints its listings (qz build) spares the copy of the code.
    void makeImages(bool make) { makeImages_ = make; }
    bool hasProgram() const { return image_ != nullptr; }
    // The code image of the last successful build, or nullptr.
    const CodeImage* image() const { return image_.get(); }

    // Bytes a run may hold for the program before it stops with "out of memory"; 0: no limit.
    // Every front end's runs get the same default.
    void setMemoryBudget(std::size_t bytes) { memoryBudget_ = bytes; }
    std::size_t memoryBudget() const { return memoryBudget_; }

    // Runs the last successful build ("no compiled program" when there is none); with a
    // debugger the run stops at its breakpoints and steps; clock (monotonic milliseconds) times
    // the run, the steady clock when empty.
    RunResult run(std::function<std::optional<Text>()> poll = {}, std::uint64_t maxSteps = 0,
                  Debugger* debugger = nullptr, std::function<std::int64_t()> clock = {});

  private:
    template <class Load>
    int loadGuarded(Load load);

    Options options_;
    OutputTarget target_;
    std::unique_ptr<CompileContext, void (*)(CompileContext*)> compiler_ = makeCompileContext();
    Calculator calculator_;
    std::mt19937_64 random_;
    // The last successful build, independent of the compiler's later state; a run holds it
    // even if the window loads another source meanwhile.
    std::shared_ptr<const CodeImage> image_;
    bool makeImages_ = true;
    bool showWarnings_ = true;
    std::vector<Diagnostic> noWarnings_;
    std::size_t memoryBudget_ = kDefaultMemoryBudget;
};

}  // namespace qz
