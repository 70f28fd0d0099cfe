// The text of one instruction, shared by the code listing and the machine's trace.
#pragma once

#include <cstdint>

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

// A float with exactly three decimals, as the trace shows float values.
Text fixedThreeDecimals(double value);

}  // namespace qz
