// Small helpers shared by the test programs.
#pragma once

#include <ostream>
#include <string>

#include "language/text.h"

namespace qz {
// Lets GoogleTest print texts readably in failure messages.
inline void PrintTo(const Text& text, std::ostream* out) {
    *out << '"' << toUtf8(text) << '"';
}
}  // namespace qz

namespace qz::test {

// UTF-16 text from a UTF-8 literal.
inline Text T(std::string_view utf8) {
    return fromUtf8(utf8);
}
inline std::string S(TextView text) {
    return toUtf8(text);
}

}  // namespace qz::test
