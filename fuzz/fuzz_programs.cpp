// Programs generated from the input bytes (fuzz/program_generator.h), built and run with the
// step budget; the program's output goes to memory lists, so printing is exercised too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/codegen/generator.h"
#include "compiler/frontend/source_stream.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/program_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qz::fuzz::Choices choices(data, size);
    // The mark makes the loader read UTF-8, for the literals beyond ASCII.
    const std::string source = "\xEF\xBB\xBF" + qz::fuzz::ProgramGenerator(choices).program();
    auto context = std::make_unique<qz::CompileContext>();
    // Built as the terminal driver builds before a run: tokens and nodes freed as they are read.
    context->keepSyntax = false;
    qz::fuzz::Lists lists(false);
    if (qz::loadBytes(*context, source) != 0 || qz::build(*context, &lists.target) != 0) return 0;
    qz::fuzz::runBothWays(*context);
    return 0;
}
