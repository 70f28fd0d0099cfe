// Any bytes as a source file, built, and run when the build succeeds with a budget of steps,
// in batches and one instruction at a time, which must agree.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "compiler/codegen/generator.h"
#include "compiler/frontend/source_stream.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto context = std::make_unique<qz::CompileContext>();
    if (qz::loadBytes(*context, bytes) != 0 || qz::build(*context, nullptr) != 0) return 0;
    qz::fuzz::runBothWays(*context);
    return 0;
}
