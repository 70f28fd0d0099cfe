// The session: one compiler and one run at a time, shared by every front end.
#include "session/session.h"

#include <new>

#include "compiler/compiler.h"
#include "language/memory.h"
#include "language/output.h"

namespace qz {

Session::Session(OutputList& output, OutputList& debug)
    : target_(output, debug, options_), random_(std::random_device{}()) {}

// A load the allocator refuses reports as a refused build does.
template <class Load>
int Session::loadGuarded(Load load) {
    image_.reset();
    try {
        return load();
    } catch (const std::bad_alloc&) {
        return reportOutOfMemory(*compiler_);
    }
}

int Session::loadText(TextView text) {
    return loadGuarded([&] { return qz::loadText(*compiler_, text); });
}

int Session::loadFile(const std::string& path) {
    return loadGuarded([&] { return qz::loadFile(*compiler_, path); });
}

int Session::build() {
    image_.reset();
    const int result = qz::build(*compiler_, &target_);
    for (const Diagnostic& warning : warnings())
        writeOutputLine(&target_, warningLine(warning));
    const bool keepsNothing = !keepsSyntax(*compiler_);
    if (keepsNothing) returnFreedMemory();
    // A session that keeps no syntax reads its build only through the image from here on: the
    // instruction list would otherwise stay beside it for the whole run.
    if (result == 0 && makeImages_) {
        try {
            image_ = std::make_shared<const CodeImage>(keepsNothing ? takeCodeImage(*compiler_)
                                                                    : codeImage(*compiler_));
        } catch (const std::bad_alloc&) {
            return reportOutOfMemory(*compiler_);
        }
    }
    if (keepsNothing) {
        dropInstructions(*compiler_);
        returnFreedMemory();
    }
    return result;
}

int Session::loadBytes(std::string_view bytes) {
    return loadGuarded([&] { return qz::loadBytes(*compiler_, bytes); });
}

RunResult Session::run(std::function<std::optional<Text>()> poll, std::uint64_t maxSteps,
                       Debugger* debugger, std::function<std::int64_t()> clock) {
    RunEnvironment environment;
    environment.calculator = &calculator_;
    environment.random = &random_;
    environment.poll = std::move(poll);
    environment.maxSteps = maxSteps;
    environment.maxMemory = memoryBudget_;
    environment.debugger = debugger;
    environment.clock = std::move(clock);
    const std::shared_ptr<const CodeImage> image = image_;
    if (image == nullptr) return runMachine(CodeImage{}, &target_, environment);
    return runMachine(*image, &target_, environment);
}

}  // namespace qz
