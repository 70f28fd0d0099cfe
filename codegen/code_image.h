// What a successful build hands to the machine.
#pragma once

#include <vector>

#include "codegen/instruction.h"
#include "syntax/symbols.h"

namespace qz {

struct CompileContext;

// The finished instructions and the variable table that describes the store. The table is the
// compile's own and stays valid until the next front-end reset; a run never spans a compile.
struct CodeImage {
    std::vector<Instruction> code;
    const VariableTable* variables = nullptr;

    // False for the image of a failed or missing build: running it stops at once.
    bool valid() const { return variables != nullptr && !code.empty(); }
};

// The image of the last build in context.
CodeImage codeImage(const CompileContext& context);

}  // namespace qz
