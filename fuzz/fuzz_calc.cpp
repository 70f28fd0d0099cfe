// Any text through the calculator: each line of the input is one statement for the same
// calculator, so variables, CLEAR and a full table carry from one statement to the next as
// they do over a long session.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calculator/calculator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    qz::Calculator calculator;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const qz::Text statement = qz::fromUtf8(line);
        calculator.checkText(statement);
        calculator.evaluate(statement);
    }
    return 0;
}
