// The fourteen binary operators, listed once: the plain switch, the threaded loop's labels and
// the fused steps are all made from this list.
#pragma once

#include <iterator>

#include "language/node_kind.h"

namespace qz {

// X(kind, group): group Arithmetic for the operators whose fused steps may end in a STORE or an
// ADD, SUB, MUL or DIV, Comparison for those whose fused steps may end in a JZ.
#define QZ_BINARY_OPERATORS(X) \
    X(ADD, Arithmetic)         \
    X(SUB, Arithmetic)         \
    X(MUL, Arithmetic)         \
    X(DIV, Arithmetic)         \
    X(MOD, Arithmetic)         \
    X(LT, Comparison)          \
    X(LE, Comparison)          \
    X(GT, Comparison)          \
    X(GE, Comparison)          \
    X(EQ, Comparison)          \
    X(NE, Comparison)          \
    X(AND, Arithmetic)         \
    X(OR, Arithmetic)          \
    X(XOR, Arithmetic)

#define QZ_BINARY_KIND(kind, group) NodeKind::kind,
inline constexpr NodeKind kBinaryKinds[] = {QZ_BINARY_OPERATORS(QZ_BINARY_KIND)};
#undef QZ_BINARY_KIND
inline constexpr int kBinaryCount = static_cast<int>(std::size(kBinaryKinds));

// The operator's place in the list, or -1 for any other kind.
constexpr int binaryIndex(NodeKind kind) {
    for (int index = 0; index < kBinaryCount; ++index)
        if (kBinaryKinds[index] == kind) return index;
    return -1;
}

enum class BinaryGroup { Arithmetic, Comparison };
#define QZ_BINARY_GROUP(kind, group) BinaryGroup::group,
inline constexpr BinaryGroup kBinaryGroups[] = {QZ_BINARY_OPERATORS(QZ_BINARY_GROUP)};
#undef QZ_BINARY_GROUP

// LT, LE, GT, GE, EQ and NE: their result is a plain Integer 0 or 1.
constexpr bool isComparison(NodeKind kind) {
    const int index = binaryIndex(kind);
    return index >= 0 && kBinaryGroups[index] == BinaryGroup::Comparison;
}

}  // namespace qz
