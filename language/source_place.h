// A place in the source: the line and column a token, a node or an instruction came from.
#pragma once

#include <cstdint>

namespace qz {

// Counted as the lexer counts (line 1 first; 0 for no place), in 32 bits like token positions.
struct SourcePlace {
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    bool known() const { return line != 0; }
    friend bool operator==(const SourcePlace&, const SourcePlace&) = default;
};

}  // namespace qz
