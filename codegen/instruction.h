// The 9-byte instruction and the editable instruction list the generator builds.
#pragma once

#include <cstdint>
#include <vector>

#include "language/node_kind.h"

namespace qz {

// One instruction, 9 bytes, no gaps:
//
//   byte  0      1   2    3   4    5   6    7      8
//        +----+--------+--------+--------+------+------+
//        | op | flags  |   a    |   b    | 0    | 0    |
//        +----+--------+--------+--------+------+------+
//   op     opcode, a NodeKind 0..121
//   flags  operand mode word (bits below)
//   a      signed: a slot, a relative jump distance, a call target, or (before the post passes)
//          a loop label; slots are read back as unsigned 16-bit numbers
//   b      unsigned: a second slot or an argument count
#pragma pack(push, 1)
struct Instruction {
    std::uint8_t op = 0;
    std::uint16_t flags = 0;
    std::int16_t a = 0;
    std::uint16_t b = 0;
    std::uint8_t spare[2] = {0, 0};

    NodeKind kind() const { return static_cast<NodeKind>(op); }
};
#pragma pack(pop)
static_assert(sizeof(Instruction) == 9, "an instruction is 9 bytes");

// Operand bits of `flags`; the same values are the type bits of the machine's values.
enum OperandBits : std::uint16_t {
    kFlagInteger = 0x0001,
    kFlagFloat = 0x0002,
    kFlagString = 0x0004,
    kFlagArray = 0x0008,  // an element of an array variable
    kFlagIndexOnStack = 0x0010,
    kFlagConstant = 0x0020,
    kFlagObject = 0x0040,
    kFlagGlobalA = 0x0080,  // `a` is an absolute slot, else relative to the frame base
    kFlagGlobalB = 0x0100,  // `b` is an absolute slot
    kFlagAnyObject = 0x0200,
    kFlagList = 0x0400,
    kFlagRecord = 0x0800,
    kFlagTwoOperand = 0x1000,  // POKE and NEW with a source and a destination
    kFlagPointer = 0x2000,
    kFlagByRef = 0x4000,
};

// Fixed operand flags of literal loads: constant, global, and the type bit.
inline constexpr std::uint16_t kLiteralIntegerFlags = 0xA1;
inline constexpr std::uint16_t kLiteralFloatFlags = 0xA2;
inline constexpr std::uint16_t kLiteralStringFlags = 0xA4;

// An instruction is named by a reference that stays valid while others are added or removed.
using InstructionRef = std::uint32_t;
inline constexpr InstructionRef kNoInstruction = 0xFFFFFFFFu;

class InstructionList {
  public:
    // Appends an instruction and makes it the current one (`lastInstruction`).
    InstructionRef emit(NodeKind op, std::uint16_t flags = 0, std::int16_t a = 0,
                        std::uint16_t b = 0);
    // Removes an instruction; the one before it becomes current. Its reference then resolves
    // to the nearest remaining instruction before it (see resolve).
    void remove(InstructionRef ref);

    InstructionRef last() const { return current_; }
    void setCurrent(InstructionRef ref) { current_ = ref; }
    InstructionRef first() const { return first_; }
    InstructionRef tail() const { return tail_; }
    InstructionRef next(InstructionRef ref) const { return nodes_[ref].next; }
    InstructionRef previous(InstructionRef ref) const { return nodes_[ref].previous; }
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

    // The present instructions in order, as the machine copies them.
    std::vector<Instruction> toArray() const;

  private:
    struct Node {
        Instruction instruction;
        InstructionRef previous = kNoInstruction;
        InstructionRef next = kNoInstruction;
        bool removed = false;
        int position = -1;
    };
    std::vector<Node> nodes_;
    InstructionRef first_ = kNoInstruction;
    InstructionRef tail_ = kNoInstruction;
    InstructionRef current_ = kNoInstruction;
    std::size_t count_ = 0;
    bool frozen_ = false;
};

}  // namespace qz
