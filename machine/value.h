// The machine's one datum: every variable, constant and stack slot is a Value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "bytecode/instruction.h"
#include "language/text.h"

namespace qz {

// Value flag bits beyond the operand bits they share with instructions (kFlagInteger ...).
inline constexpr std::uint16_t kValueGlobal = 0x0080;  // object variables made at an absolute slot
inline constexpr std::uint16_t kValueList = kFlagList;
inline constexpr std::uint16_t kValueRecord = kFlagRecord;
inline constexpr std::uint16_t kValueByRef = kFlagByRef;

// Texts stay within 64 Mi code units, so a doubling loop stops before it exhausts memory.
inline constexpr std::size_t kMaxTextLength = 64u * 1024u * 1024u;

// A handle into the run's object table. {0, 0} is "no object"; a handle whose object has been
// released reads as no object too, so copies of a value never reach a freed object.
struct ObjectRef {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    bool none() const { return index == 0; }
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// One typed array of a value. Element 0 is the scalar representation and lives inline, so a
// scalar never touches the heap; further elements live in a vector. Copy-assignment reuses the
// destination's storage.
template <class T>
class Elements {
  public:
    Elements() = default;
    Elements(const Elements&) = default;
    Elements(Elements&&) noexcept = default;
    Elements& operator=(Elements&&) noexcept = default;
    // Scalars, the common case on the stack, skip the vector entirely.
    Elements& operator=(const Elements& other) {
        assignFirst(other.first_);
        if (!rest_.empty() || !other.rest_.empty()) rest_ = other.rest_;
        count_ = other.count_;
        return *this;
    }

    std::size_t size() const { return count_; }
    T& operator[](std::size_t index) { return index == 0 ? first_ : rest_[index - 1]; }
    const T& operator[](std::size_t index) const { return index == 0 ? first_ : rest_[index - 1]; }
    T& first() { return first_; }
    const T& first() const { return first_; }

    // Keeps elements below count, starts new ones at T{}, drops the rest.
    void resize(std::size_t count) {
        if (count_ == 0 && count > 0) first_ = T{};
        rest_.resize(count > 0 ? count - 1 : 0);
        count_ = count;
    }

  private:
    void assignFirst(const T& other) {
        // Most scalars on the stack carry no text: copying one empty text over another is
        // the commonest copy of all, and costs nothing this way.
        if constexpr (std::is_same_v<T, Text>) {
            if (first_.empty() && other.empty()) return;
        }
        first_ = other;
    }

    T first_{};
    std::vector<T> rest_;
    std::size_t count_ = 1;
};

struct Value {
    // The variable's declared name; only listings would show it, so it is shared, never copied.
    const Text* name = nullptr;
    ObjectRef object;
    std::uint16_t flags = 0;
    std::int16_t size = 0;     // array size, 0 for a scalar
    std::uint16_t index = 0;   // element carried by a fetched element, or a pointer's element
    std::uint16_t source = 0;  // store address the value was last fetched from
    // A text never assigned reads as empty; only the trimming built-in tells it from "".
    bool textAssigned = false;
    Elements<std::int64_t> ints;
    Elements<double> floats;
    Elements<Text> texts;

    bool has(std::uint16_t bits) const { return (flags & bits) != 0; }

    // Element 0 of each representation: the scalar's integer, float and text.
    std::int64_t& integer() { return ints.first(); }
    std::int64_t integer() const { return ints.first(); }
    double& real() { return floats.first(); }
    double real() const { return floats.first(); }
    const Text& text() const { return texts.first(); }

    void setText(TextView text) {
        texts.first().assign(text);
        textAssigned = true;
    }
    void takeText(Text&& text) {
        texts.first() = std::move(text);
        textAssigned = true;
    }
    void appendText(TextView text) {
        texts.first().append(text);
        textAssigned = true;
    }
    // Takes element 0's text from another value, with its assigned state.
    void copyTextFrom(const Value& other) {
        texts.first() = other.text();
        textAssigned = other.textAssigned;
    }
};

}  // namespace qz
