/*
 * Guards which program may run. Each load clears the program flag, build sets it only when the
 * compiler returns 0, and run hands the machine an empty code image while it is unset. The calls
 * therefore go load, build, run; the options, calculator and random generator stay with the
 * session across runs.
 */
#include "workbench/session.h"

#include "codegen/code_image.h"
#include "codegen/generator.h"
#include "frontend/source_stream.h"

namespace qz {

Session::Session(OutputList& output, OutputList& debug)
    : target_(output, debug, options_), random_(std::random_device{}()) {}

int Session::loadText(TextView text) {
    hasProgram_ = false;
    return qz::loadText(*compiler_, text);
}

int Session::loadFile(const std::string& path) {
    hasProgram_ = false;
    return qz::loadFile(*compiler_, path);
}

int Session::build() {
    compiler_->codegen.listingText.clear();
    const int result = qz::build(*compiler_, &target_);
    hasProgram_ = result == 0;
    return result;
}

int Session::loadBytes(std::string_view bytes) {
    hasProgram_ = false;
    return qz::loadBytes(*compiler_, bytes);
}

RunResult Session::run(std::function<std::optional<Text>()> poll, std::uint64_t maxSteps) {
    RunEnvironment environment;
    // The machine borrows the calculator and the generator by pointer, so both must outlive the
    // run.
    environment.calculator = &calculator_;
    environment.random = &random_;
    environment.poll = std::move(poll);
    environment.maxSteps = maxSteps;
    const CodeImage image = hasProgram_ ? codeImage(*compiler_) : CodeImage{};
    return runMachine(image, &target_, environment);
}

}  // namespace qz
