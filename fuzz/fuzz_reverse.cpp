// Bytes as a program and a list of moves: the program, built, runs under the debugger with its
// history, going forward and backward as the moves say; every point it pauses at must show
// what a forward run stopped at the same instruction count shows, and the run must print what
// a run that never went back prints.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/reverse_check.h"

namespace {

// A byte of the moves: its low three bits the action, a Seek for 0xC0 and above (the rest its
// distance, either way), a breakpoint on line 1..64 for 0x80..0xBF.
constexpr qz::DebugAction kActions[] = {
    qz::DebugAction::StepInto,      qz::DebugAction::StepOver,        qz::DebugAction::StepOut,
    qz::DebugAction::Continue,      qz::DebugAction::ReverseStep,     qz::DebugAction::ReverseNext,
    qz::DebugAction::ReverseFinish, qz::DebugAction::ReverseContinue,
};
constexpr std::size_t kMostMoves = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The moves follow the last NUL byte; without one, the program alone, stepped through.
    const std::size_t split = bytes.rfind('\0');
    const std::string_view source =
        split == std::string_view::npos ? bytes : bytes.substr(0, split);
    const std::string_view moveBytes = split == std::string_view::npos
                                           ? std::string_view("\x00\x00\x04\x04\x05", 5)
                                           : bytes.substr(split + 1);
    std::vector<qz::reverse::Move> moves;
    std::vector<std::uint32_t> breakpoints;
    for (const char byte : moveBytes.substr(0, kMostMoves)) {
        const auto value = static_cast<std::uint8_t>(byte);
        if (value >= 0xC0)
            moves.push_back({qz::DebugAction::Seek, (static_cast<int>(value) - 0xE0) * 37});
        else if (value >= 0x80)
            breakpoints.push_back(1u + (value & 0x3Fu));
        else
            moves.push_back({kActions[value & 7u], 0});
    }
    auto context = qz::makeCompileContext();
    qz::keepListingText(*context, false);
    if (qz::loadBytes(*context, source) != 0 || qz::build(*context, nullptr) != 0) return 0;
    const qz::CodeImage image = qz::takeCodeImage(*context);
    const qz::reverse::Outcome outcome =
        qz::reverse::check(image, moves, qz::fuzz::kStepBudget, breakpoints);
    for (const std::string& mismatch : outcome.mismatches)
        std::fprintf(stderr, "%s\n", mismatch.c_str());
    qz::fuzz::require(outcome.mismatches.empty(),
                      "going back shows what going forward showed, and prints nothing twice");
    return 0;
}
