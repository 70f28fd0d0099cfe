// What a successful build hands to the machine: the instructions and the layout of the store.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "bytecode/instruction.h"
#include "language/keyed_table.h"
#include "language/source_place.h"
#include "language/text.h"

namespace qz {

// One variable or constant as start-up places it: a global or constant at its store address,
// or a local in the frame layout of the function that owns it.
struct SlotLayout {
    Text key;                // the compile's table key ("name", "function-name", a constant's text)
    Text declaredName;       // the name as written, for listings and views of the store
    Text initialText;        // a constant's text or a declared initial value, when hasInitialText
    std::uint16_t type = 0;  // kTypeInteger ... kTypePointer
    std::uint16_t flags = 0;     // the value's type bits, kFlagArray, kFlagConstant
    std::uint16_t number = 0;    // a global's store address, or a local's number in its frame
    std::uint16_t function = 0;  // 0 for globals and constants, else the owner's entry index
    std::int32_t arraySize = 0;  // element count from dim, 0 for a scalar
    bool constant = false;       // a literal or predefined constant, not a variable
    bool hasInitialText = false;

    bool global() const { return function == 0; }
    bool has(std::uint16_t bits) const { return (flags & bits) != 0; }
};

// A function as calls name it, for views of the calls of a run.
struct FunctionLayout {
    std::uint16_t entry = 0;           // a CALL's target and its locals' SlotLayout::function
    Text name;                         // lower case, as the compiler keeps it
    std::uint16_t parameterCount = 0;  // locals 0 .. parameterCount - 1 are the parameters
};

// Self-contained: a run needs nothing of the compile that made it, which may be reset or gone.
struct CodeImage {
    std::vector<Instruction> code;
    // The line table: the source place of each instruction, in step with `code` (empty for
    // images built by hand). Nothing at run time reads it until a stop names its line.
    std::vector<SourcePlace> places;
    // In the compile's table order; start-up places them in this order, so when two slots
    // share a place the later one is what the run sees.
    std::vector<SlotLayout> slots;
    // Every defined function, in no particular order.
    std::vector<FunctionLayout> functions;

    // False for the image of a failed or missing build: running it stops at once.
    bool valid() const { return !code.empty(); }
    // The place of instruction index, or no place.
    SourcePlace placeOf(std::size_t index) const {
        return index < places.size() ? places[index] : SourcePlace{};
    }
    // The variable a table key names (EVAL's $name$), or nullptr; constants are not found.
    const SlotLayout* find(TextView key) const;
    // The function whose entry index is entry, or nullptr.
    const FunctionLayout* function(std::uint16_t entry) const;
    // Fills the key index; called once the slots are complete.
    void indexKeys();

  private:
    std::unordered_map<Text, std::uint32_t, TextKeyHash, std::equal_to<>> keys_;
};

}  // namespace qz
