// The editable instruction list: stable references across removals, positions once frozen.
#include "compiler/codegen/instruction_list.h"

namespace qz {

void InstructionList::remove(InstructionRef ref) {
    Node& node = nodes_[ref];
    if (node.removed) return;
    node.removed = true;
    if (node.previous == kNoInstruction)
        first_ = node.next;
    else
        nodes_[node.previous].next = node.next;
    if (node.next == kNoInstruction)
        tail_ = node.previous;
    else
        nodes_[node.next].previous = node.previous;
    // The removed node keeps its `previous`, so a reference to it can still find the nearest
    // remaining instruction before it.
    current_ = node.previous;
    --count_;
}

InstructionRef InstructionList::resolve(InstructionRef ref) const {
    while (ref != kNoInstruction && nodes_[ref].removed)
        ref = nodes_[ref].previous;
    return ref;
}

int InstructionList::position(InstructionRef ref) const {
    ref = resolve(ref);
    if (ref == kNoInstruction) return -1;
    if (frozen_) return nodes_[ref].position;
    int position = 0;
    for (InstructionRef walk = first_; walk != ref; walk = nodes_[walk].next)
        ++position;
    return position;
}

void InstructionList::freezePositions() {
    int position = 0;
    for (InstructionRef walk = first_; walk != kNoInstruction; walk = nodes_[walk].next)
        nodes_[walk].position = position++;
    frozen_ = true;
}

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
    for (InstructionRef walk = first_; walk != kNoInstruction; walk = nodes_[walk].next)
        code.push_back(nodes_[walk].instruction);
    return code;
}

void InstructionList::copyOut(std::vector<Instruction>& code,
                              std::vector<SourcePlace>& places) const {
    // One walk fills both, into arrays sized once.
    code.resize(count_);
    places.resize(count_);
    std::size_t at = 0;
    for (InstructionRef walk = first_; walk != kNoInstruction; walk = nodes_[walk].next, ++at) {
        const Node& node = nodes_[walk];
        code[at] = node.instruction;
        places[at] = node.place;
    }
}

void InstructionList::moveOut(std::vector<Instruction>& code, std::vector<SourcePlace>& places) {
    code.resize(count_);
    places.resize(count_);
    std::size_t at = 0;
    // emit only appends, so the list runs in the order of its references and every block
    // behind the walk is done with.
    for (InstructionRef walk = first_; walk != kNoInstruction; walk = nodes_[walk].next, ++at) {
        const Node& node = nodes_[walk];
        code[at] = node.instruction;
        places[at] = node.place;
        if ((walk & (decltype(nodes_)::kBlockSize - 1)) == 0) nodes_.releaseBefore(walk);
    }
    clear();
}

}  // namespace qz
