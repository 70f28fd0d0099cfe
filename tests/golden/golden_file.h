// The recorded files of the golden test: writing records as text, and comparing a recorded
// text with fresh records program by program and part by part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "golden/golden_record.h"

namespace qz::golden {

enum class Form {
    // Every line of every part, for programs a reviewer reads:
    //   === NAME (exit N)
    //   --- PART
    //   | line            ("|" alone for an empty line)
    FullText,
    // One line per program, for corpora too large to read: the name, the exit status and a
    // hash of each part, e.g. "NAME exit=0 tokens=0123456789abcdef ...".
    Compact,
};

// The 64-bit FNV-1a hash of bytes.
std::uint64_t fnv1a(std::string_view bytes);
// That hash as 16 lower-case hexadecimal digits.
std::string hexHash(std::string_view bytes);

// The text of a recorded file holding records in their order.
std::string renderFile(const std::vector<Record>& records, Form form);

// What differs between the recorded text and the fresh records: one message for each program
// that is new, gone or different, naming the first part that differs and showing its new text
// (for full text, the first line that differs).
std::vector<std::string> compareWithFile(std::string_view recorded,
                                         const std::vector<Record>& records, Form form);

}  // namespace qz::golden
