// The editable instruction list: stable references across removals, positions once frozen.
#include "compiler/codegen/instruction_list.h"

#include <algorithm>

#include "language/memory.h"

namespace qz {

InstructionRef InstructionList::nextPresent(InstructionRef ref) const {
    const auto end = static_cast<InstructionRef>(nodes_.size());
    for (++ref; ref < end; ++ref)
        if (!nodes_[ref].removed) return ref;
    return kNoInstruction;
}

InstructionRef InstructionList::previousPresent(InstructionRef ref) const {
    ref = std::min<InstructionRef>(ref, static_cast<InstructionRef>(nodes_.size()));
    while (ref-- > 0)
        if (!nodes_[ref].removed) return ref;
    return kNoInstruction;
}

void InstructionList::remove(InstructionRef ref) {
    Node& node = nodes_[ref];
    if (node.removed) return;
    node.removed = true;
    const InstructionRef before = previous(ref);
    if (ref == first_) first_ = next(ref);
    if (ref == tail_) tail_ = before;
    current_ = before;
    --count_;
}

InstructionRef InstructionList::resolve(InstructionRef ref) const {
    if (ref == kNoInstruction || !nodes_[ref].removed) return ref;
    return previous(ref);
}

int InstructionList::position(InstructionRef ref) const {
    ref = resolve(ref);
    if (ref == kNoInstruction) return -1;
    if (frozen_) return nodes_[ref].position;
    int position = 0;
    for (InstructionRef walk = first_; walk != ref; walk = next(walk))
        ++position;
    return position;
}

void InstructionList::freezePositions() {
    int position = 0;
    for (InstructionRef walk = first_; walk != kNoInstruction; walk = next(walk))
        nodes_[walk].position = position++;
    frozen_ = true;
}

// References restart at 0 afterwards, so none may be kept across this call.
void InstructionList::clear() {
    nodes_.clear();
    first_ = tail_ = current_ = kNoInstruction;
    count_ = 0;
    place = SourcePlace{};
    frozen_ = false;
}

std::vector<Instruction> InstructionList::toArray() const {
    std::vector<Instruction> code;
    code.reserve(count_);
    for (InstructionRef walk = first_; walk != kNoInstruction; walk = next(walk))
        code.push_back(nodes_[walk].instruction);
    return code;
}

void InstructionList::copyOut(std::vector<Instruction>& code,
                              std::vector<SourcePlace>& places) const {
    // One walk fills both, into arrays sized once.
    code.resize(count_);
    places.resize(count_);
    std::size_t at = 0;
    for (InstructionRef walk = first_; walk != kNoInstruction; walk = next(walk), ++at) {
        const Node& node = nodes_[walk];
        code[at] = node.instruction;
        places[at] = node.place;
    }
}

namespace {

// Blocks freed between returns of their memory: a few megabytes.
constexpr InstructionRef kReturnEvery = 16;

}  // namespace

void InstructionList::moveOut(std::vector<Instruction>& code, std::vector<SourcePlace>& places) {
    // Reserved, not sized: the arrays' pages are touched only as they fill, while the list's
    // blocks go behind the walk, so that the two are never resident whole at once.
    code.clear();
    places.clear();
    code.reserve(count_);
    places.reserve(count_);
    // The list runs in the order of its references, so every block behind the walk is done
    // with.
    for (InstructionRef walk = first_; walk != kNoInstruction; walk = next(walk)) {
        const Node& node = nodes_[walk];
        code.push_back(node.instruction);
        places.push_back(node.place);
        if ((walk & (decltype(nodes_)::kBlockSize - 1)) == 0) {
            nodes_.releaseBefore(walk);
            // The arrays grow into new pages: the freed blocks' pages go back as they do.
            if ((walk & (kReturnEvery * decltype(nodes_)::kBlockSize - 1)) == 0)
                returnFreedMemory();
        }
    }
    clear();
}

}  // namespace qz
