// The 9-byte instruction and its operand bits: what the compiler emits and the machine runs.
#pragma once

#include <cstdint>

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

// The type bits of a value of a declared type (kTypeInteger ... from the node kinds); objects
// and unknown types have none.
constexpr std::uint16_t typeFlags(std::uint16_t type) {
    switch (type) {
        case kTypeFloat: return kFlagFloat;
        case kTypeString: return kFlagString;
        case kTypeInteger: return kFlagInteger;
        case kTypePointer: return kFlagPointer | kFlagInteger;
        default: return 0;
    }
}

// Fixed operand flags of literal loads: constant, global, and the type bit.
inline constexpr std::uint16_t kLiteralIntegerFlags = 0xA1;
inline constexpr std::uint16_t kLiteralFloatFlags = 0xA2;
inline constexpr std::uint16_t kLiteralStringFlags = 0xA4;

}  // namespace qz
