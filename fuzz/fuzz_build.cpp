// Any bytes as a source file: loaded and built with every listing on. The same bytes are then
// built a second time in the same compiler, which must give the same result, since loading
// resets everything the first build left behind; that second build keeps no syntax, as the
// terminal driver builds, so it frees tokens and nodes behind their readers as it goes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "compiler/codegen/generator.h"
#include "compiler/compile_context.h"
#include "compiler/frontend/source_stream.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Result {
    int code = 0;
    qz::Text message;
    std::size_t instructions = 0;
    std::vector<qz::Text> lines;
};

Result buildOnce(qz::CompileContext& context, std::string_view bytes, bool keepSyntax) {
    qz::fuzz::Lists lists(true);
    Result result;
    context.keepSyntax = keepSyntax;
    result.code = qz::loadBytes(context, bytes);
    if (result.code == 0) result.code = qz::build(context, &lists.target);
    result.message = context.diagnostic.message;
    result.instructions = context.codegen.code.size();
    result.lines = lists.output.lines();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto context = std::make_unique<qz::CompileContext>();
    const Result first = buildOnce(*context, bytes, true);
    const Result second = buildOnce(*context, bytes, false);
    qz::fuzz::require(first.code == second.code, "a second build gives the same code");
    qz::fuzz::require(first.message == second.message, "a second build gives the same message");
    qz::fuzz::require(first.instructions == second.instructions,
                      "a second build gives the same instructions");
    qz::fuzz::require(first.lines == second.lines, "a second build gives the same listings");
    qz::fuzz::require(first.code != 0 || first.message.empty(), "success carries no message");
    return 0;
}
