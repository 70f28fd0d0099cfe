// The text of one instruction, shared by the code listing and the machine's trace.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytecode/instruction.h"
#include "language/text.h"

namespace qz {

// Element 0 of a value in the machine's store, as the trace shows it.
struct OperandValue {
    std::int64_t integer = 0;
    double real = 0.0;
    TextView text;
};

// Read access to the machine's variable store, for the trace's value part.
class StoreView {
  public:
    virtual ~StoreView() = default;
    // False when the store holds no value at address.
    virtual bool read(int address, OperandValue& value) const = 0;
};

// The text of one instruction. With runtime set the operands' live values are added from store.
Text formatInstruction(const Instruction& instruction, const StoreView* store, int dp,
                       bool runtime);
// The same, appended to text: the listing formats every instruction into one reused line.
void appendInstruction(Text& text, const Instruction& instruction, const StoreView* store, int dp,
                       bool runtime);

// One line of the code listing, built in place: a string's appends cost more than the few
// characters each of them writes. A listing line (position, name and at most three numbers)
// stays far below the capacity; anything beyond it would be cut.
class ListingLine {
  public:
    static constexpr std::size_t kCapacity = 128;

    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    TextView view() const { return TextView(units_, size_); }

    void append(TextView units) {
        const std::size_t count = std::min(units.size(), kCapacity - size_);
        std::copy_n(units.data(), count, units_ + size_);
        size_ += count;
    }
    void put(char16_t unit) {
        if (size_ < kCapacity) units_[size_++] = unit;
    }
    // Copies a whole block of kBlock units and keeps count of them: a copy of a known size is a
    // few moves, not a call. The slack behind the capacity takes what lies beyond count.
    static constexpr std::size_t kBlock = 24;
    void appendBlock(const char16_t* block, std::size_t count) {
        if (size_ > kCapacity) return;
        std::memcpy(units_ + size_, block, kBlock * sizeof(char16_t));
        size_ = std::min(size_ + count, kCapacity);
    }
    void decimal(std::int64_t value);
    // Cut to size, or filled up to it with blanks, as a string's resize does.
    void cutOrFill(std::size_t size) {
        size = std::min(size, kCapacity);
        if (size > size_) std::fill(units_ + size_, units_ + size, u' ');
        size_ = size;
    }

  private:
    char16_t units_[kCapacity + kBlock];
    std::size_t size_ = 0;
};

// The listing form of an instruction (no values), appended to line.
void appendInstruction(ListingLine& line, const Instruction& instruction);

// A float with exactly three decimals, as the trace shows float values.
Text fixedThreeDecimals(double value);

}  // namespace qz
