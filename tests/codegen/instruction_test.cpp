/*
 * Checks the list that the code generator emits into: a reference returned by emit has to stay
 * usable while the instructions around it, or the one it names, are removed. The tests build small
 * lists, remove or rewrite entries, and compare walks, positions and the exported array with what
 * remains. The order of calls matters: last() follows removals, and freezePositions comes after
 * them.
 */
#include <gtest/gtest.h>

#include "compiler/codegen/instruction_list.h"

namespace qz {
namespace {

TEST(InstructionList, ReferencesSurviveRemovals) {
    InstructionList list;
    const InstructionRef a = list.emit(NodeKind::FETCH, 0x81, 1);
    const InstructionRef b = list.emit(NodeKind::STRFIELD);
    const InstructionRef c = list.emit(NodeKind::FETCH, 0x81, 2);
    const InstructionRef d = list.emit(NodeKind::STORE, 0x81, 3);
    const InstructionRef e = list.emit(NodeKind::HALT);
    EXPECT_EQ(list.last(), e);
    EXPECT_EQ(list.position(d), 3);

    list.remove(c);
    EXPECT_EQ(list.last(), b);  // the instruction before a removed one becomes current
    list.remove(d);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(list.isRemoved(d));
    // A removed instruction's reference moves to the nearest remaining one before it.
    EXPECT_EQ(list.resolve(d), b);
    // With c and d gone the list is a, b, e, so d counts as b at index 1 and e moves from 4 to 2.
    EXPECT_EQ(list.position(d), 1);
    EXPECT_EQ(list.position(e), 2);
    EXPECT_EQ(list[e].kind(), NodeKind::HALT);
    // Walks step over a run of removed instructions both ways.
    EXPECT_EQ(list.next(b), e);
    EXPECT_EQ(list.previous(e), b);

    list.remove(a);
    EXPECT_EQ(list.first(), b);
    // No instruction remains before a, so its reference has nothing to fall back on and its
    // position is -1.
    EXPECT_EQ(list.position(a), -1);

    list.freezePositions();
    EXPECT_EQ(list.position(e), 1);
    EXPECT_EQ(list.position(c), 0);

    const auto array = list.toArray();
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0].kind(), NodeKind::STRFIELD);
    EXPECT_EQ(array[1].spare[0], 0);
    EXPECT_EQ(array[1].spare[1], 0);
}

TEST(InstructionList, RemovingTheTailThenEmittingKeepsTheOrder) {
    InstructionList list;
    const InstructionRef a = list.emit(NodeKind::FETCH, 0x81, 1);
    const InstructionRef b = list.emit(NodeKind::RET);
    list.remove(b);
    EXPECT_EQ(list.tail(), a);
    EXPECT_EQ(list.next(a), kNoInstruction);
    // The new HALT must be linked behind a, not behind the removed b, or a walk from a would end
    // early.
    const InstructionRef c = list.emit(NodeKind::HALT);
    EXPECT_EQ(list.tail(), c);
    EXPECT_EQ(list.next(a), c);
    EXPECT_EQ(list.previous(c), a);
    list.remove(a);
    EXPECT_EQ(list.first(), c);
    EXPECT_EQ(list.previous(c), kNoInstruction);
    std::vector<Instruction> code;
    std::vector<SourcePlace> places;
    list.moveOut(code, places);
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].kind(), NodeKind::HALT);
    EXPECT_TRUE(list.empty());
}

TEST(InstructionList, RewriteInPlace) {
    InstructionList list;
    list.emit(NodeKind::FETCH, 0x81, 5);
    // Writing through this reference changes the stored entry itself, so toArray sees the new kind
    // and operand.
    Instruction& last = list[list.last()];
    last.op = static_cast<std::uint8_t>(NodeKind::MOV);
    last.b = 9;
    const Instruction rewritten = list.toArray()[0];
    const std::uint16_t b = rewritten.b;  // copied: a packed field cannot bind to a reference
    EXPECT_EQ(rewritten.kind(), NodeKind::MOV);
    EXPECT_EQ(b, 9);
}

}  // namespace
}  // namespace qz
