// A view of text in 12 bytes at 4-byte alignment, for the records a compile keeps per token and
// per syntax node: a TextView takes 16 bytes at 8-byte alignment and pads the records around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "language/text.h"

namespace qz {

// Reads and writes as a TextView. Texts are at most 2^32 - 1 units long: a source is at most
// 64 MiB, and so is every text of its compile.
class CompactText {
  public:
    CompactText() = default;
    CompactText(TextView text) : length_(static_cast<std::uint32_t>(text.size())) {
        const char16_t* start = text.data();
        std::memcpy(start_, &start, sizeof start);
    }
    // For literals, which would take two conversions on their way through TextView.
    CompactText(const char16_t* text) : CompactText(TextView(text)) {}

    operator TextView() const { return view(); }
    // The pointer is kept in bytes so that it asks for no 8-byte alignment; a copy out of them
    // compiles to one load.
    TextView view() const {
        const char16_t* start;
        std::memcpy(&start, start_, sizeof start);
        return TextView(start, length_);
    }
    bool empty() const { return length_ == 0; }
    std::size_t size() const { return length_; }

    friend bool operator==(const CompactText& text, TextView other) { return text.view() == other; }

  private:
    unsigned char start_[sizeof(const char16_t*)] = {};
    std::uint32_t length_ = 0;
};

static_assert(sizeof(CompactText) == 12 && alignof(CompactText) == 4);

}  // namespace qz
