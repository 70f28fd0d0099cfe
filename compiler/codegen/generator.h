// The code generator and the build pipeline.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/codegen/instruction_list.h"
#include "language/text.h"

namespace qz {

struct CompileContext;
struct OutputTarget;
class SyntaxNode;

struct JumpFixup {
    enum State : std::int64_t { kForward = 0, kPoint = 1, kResolved = 2, kBack = 3 };
    std::int64_t state = kForward;
    std::int32_t labelNumber = 0;
    InstructionRef target = kNoInstruction;       // kBack: the jump lands after this one
    InstructionRef instruction = kNoInstruction;  // the jump; for kPoint the landing predecessor
    std::uint16_t loopLabel = 0;
    std::uint16_t exitKind = 0;  // Break for a found label point, Continue for a jump back
    std::int32_t position = 0;   // wider than the 16-bit operands, so no landing wraps
    // kBack of a foreach: its continue lands on the jump itself (LOOPOBJ), which moves a dynamic
    // array to its next element; a jump back to the FOREACH would see the same element again.
    bool continueOnJump = false;
};

struct CallFixup {
    std::uint16_t argCount = 0;
    std::int64_t calleeNumber = 0;
    InstructionRef call = kNoInstruction;
    InstructionRef pushFrame = kNoInstruction;  // the PUSHSP of the same call; none for FUNCADDR
};

struct CodegenState {
    InstructionList code;
    std::vector<JumpFixup> jumps;
    std::vector<CallFixup> calls;
    std::int32_t nextLabel = 1;
    Text currentCallee;
    int hiddenVariables = 0;  // variables the generator made, numbered in their names
    Text listingText;         // the listing for the ASM page, CR LF line ends
    // The generator's stack of operator chains, kept here so that code made statement by
    // statement reuses one buffer instead of allocating one per statement.
    std::vector<const SyntaxNode*> spine;
    // Only the window shows listingText; a terminal build clears this and saves building it.
    // Not touched by reset: it is the front end's choice, not a compile's state.
    bool keepListingText = true;

    void reset() {
        code.clear();
        jumps.clear();
        calls.clear();
        nextLabel = 1;
        currentCallee.clear();
        hiddenVariables = 0;
        listingText.clear();
        spine.clear();
    }
};

struct VariableEntry;

// The operand flags of a variable operand, from its entry and the node that names it.
std::uint16_t operandFlags(const VariableEntry& entry, const SyntaxNode& node);

// Generates a node and its subtree. 0 done, 1 for an empty node, 21 or 22 after an error.
int generateNode(CompileContext& context, const SyntaxNode* node, int pushLiteral);

}  // namespace qz
