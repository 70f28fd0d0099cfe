// The code image of a finished build: its instructions and the store layout from the tables.
#include "compiler/compiler.h"

#include "compiler/compile_context.h"

namespace qz {
namespace {

// An array entry takes neither constant text nor an initial value, because the branches test for
// an array first, then a constant, and only then an initial value.
SlotLayout slotLayout(const Text& key, const VariableEntry& entry) {
    SlotLayout slot;
    slot.key = key;
    slot.declaredName = entry.declaredName;
    slot.type = entry.type;
    slot.number = entry.number;
    // A literal's entry keeps the scope of its first use, yet the slot is shared by every later
    // use of that text, so constants go under function 0.
    slot.function = entry.isConstant != 0 ? 0 : entry.scope;
    slot.arraySize = entry.isArray;
    slot.constant = entry.isConstant != 0;
    slot.flags = typeFlags(entry.type);
    if (entry.isArray != 0) {
        slot.flags |= kFlagArray;
    } else if (entry.isConstant != 0) {
        slot.flags |= kFlagConstant;
        slot.initialText = entry.linkText;
        slot.hasInitialText = true;
    } else if (entry.hasInitialValue != 0) {
        slot.initialText = entry.initialValue;
        slot.hasInitialText = true;
    }
    return slot;
}

// The store layout and the functions' entries; the entries read the list's positions.
void addLayouts(const CompileContext& context, CodeImage& image) {
    image.slots.reserve(context.variables.size());
    context.variables.forEach([&](const Text& key, const VariableEntry& entry) {
        image.slots.push_back(slotLayout(key, entry));
    });
    const InstructionList& code = context.codegen.code;
    context.functions.forEach([&](const Text& key, const FunctionEntry& function) {
        if (function.number <= 0 || function.codeAddress == kNoInstruction) return;
        image.functions.push_back(
            FunctionLayout{static_cast<std::uint16_t>(code.position(function.codeAddress)), key,
                           static_cast<std::uint16_t>(function.paramCount)});
    });
}

}  // namespace

CodeImage codeImage(const CompileContext& context) {
    CodeImage image;
    context.codegen.code.copyOut(image.code, image.places);
    addLayouts(context, image);
    image.indexKeys();
    return image;
}

CodeImage takeCodeImage(CompileContext& context) {
    CodeImage image;
    addLayouts(context, image);
    context.codegen.code.moveOut(image.code, image.places);
    image.indexKeys();
    return image;
}

}  // namespace qz
