// The editable instruction list the generator builds and the post passes rewrite.
#pragma once

#include <cstdint>
#include <vector>

#include "bytecode/instruction.h"
#include "language/block_array.h"
#include "language/source_place.h"

namespace qz {

// An instruction is named by a reference that stays valid while others are added or removed.
using InstructionRef = std::uint32_t;
inline constexpr InstructionRef kNoInstruction = 0xFFFFFFFFu;

class InstructionList {
  public:
    // The source place new instructions take (the node being generated).
    SourcePlace place;

    // Appends an instruction at `place` and makes it the current one (`lastInstruction`).
    InstructionRef emit(NodeKind op, std::uint16_t flags = 0, std::int16_t a = 0,
                        std::uint16_t b = 0) {
        const auto ref = static_cast<InstructionRef>(nodes_.size());
        Node& node = nodes_.emplace_back();
        node.instruction.op = static_cast<std::uint8_t>(op);
        node.instruction.flags = flags;
        node.instruction.a = a;
        node.instruction.b = b;
        node.place = place;
        if (first_ == kNoInstruction) first_ = ref;
        tail_ = ref;
        current_ = ref;
        ++count_;
        return ref;
    }
    // Removes an instruction; the one before it becomes current. Its reference then resolves
    // to the nearest remaining instruction before it (see resolve).
    void remove(InstructionRef ref);

    InstructionRef last() const { return current_; }
    void setCurrent(InstructionRef ref) { current_ = ref; }
    InstructionRef first() const { return first_; }
    InstructionRef tail() const { return tail_; }
    // The nearest present instruction after (before) ref; removals are rare and scattered, so
    // the walk over removed ones is short. Inline for the passes that walk the whole list.
    InstructionRef next(InstructionRef ref) const {
        const InstructionRef following = ref + 1;
        if (following < nodes_.size() && !nodes_[following].removed) return following;
        return nextPresent(ref);
    }
    InstructionRef previous(InstructionRef ref) const {
        if (ref > 0 && ref <= nodes_.size() && !nodes_[ref - 1].removed) return ref - 1;
        return previousPresent(ref);
    }
    bool isRemoved(InstructionRef ref) const { return nodes_[ref].removed; }
    // The reference itself while present, else the nearest remaining instruction before it.
    InstructionRef resolve(InstructionRef ref) const;

    Instruction& operator[](InstructionRef ref) { return nodes_[ref].instruction; }
    const Instruction& operator[](InstructionRef ref) const { return nodes_[ref].instruction; }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear();

    // Position of a (resolved) reference among the instructions present, counting from 0;
    // -1 when there is no instruction at or before it. Constant time once positions are frozen.
    int position(InstructionRef ref) const;
    // Numbers the present instructions; later removals are not allowed.
    void freezePositions();

    // The present instructions in order, as the machine copies them, and their places.
    std::vector<Instruction> toArray() const;
    // The same with each one's place beside it, as the code image takes them.
    void copyOut(std::vector<Instruction>& code, std::vector<SourcePlace>& places) const;
    // copyOut for a build that keeps no list: frees the list's blocks behind the copy, so that
    // the list and its copy are never held whole at once. The list is empty afterwards.
    void moveOut(std::vector<Instruction>& code, std::vector<SourcePlace>& places);
    SourcePlace placeOf(InstructionRef ref) const { return nodes_[ref].place; }
    void setPlace(InstructionRef ref, SourcePlace newPlace) { nodes_[ref].place = newPlace; }

  private:
    InstructionRef nextPresent(InstructionRef ref) const;
    InstructionRef previousPresent(InstructionRef ref) const;

    // Instructions are only ever appended, so the order of references is the order of the
    // list and no links are needed: a removed instruction is marked and walked over.
    // `removed` sits in the padding after the 9-byte instruction.
    struct Node {
        Instruction instruction;
        bool removed = false;
        SourcePlace place;
        int position = -1;
    };
    // One per instruction, all held until the image is made: a wider node shows at once.
    static_assert(sizeof(Node) == 24);
    BlockArray<Node> nodes_;
    InstructionRef first_ = kNoInstruction;
    InstructionRef tail_ = kNoInstruction;
    InstructionRef current_ = kNoInstruction;
    std::size_t count_ = 0;
    bool frozen_ = false;
};

}  // namespace qz
