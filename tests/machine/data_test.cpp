/*
 * The tests build small machine programs one instruction at a time, run them and compare the lines
 * they print. The calls that make variables and constants return slot numbers, which the
 * instructions then take as operands beside flags that tell what kind of slot is meant. Nothing
 * executes while a program is being emitted, so an expected line reflects the variables as they
 * are when the run reaches that print. FETCH supplies the value that a following STORE, PRTS,
 * REDIM or one-operand POKE takes, so the order of these pairs matters. A program ends at HALT or
 * at a stop whose message the test checks.
 */
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace qz {
namespace {

using Lines = std::vector<std::string>;
using namespace test;

// The index operand is the slot of a variable or constant holding the index, not the index itself:
// with i at 2, passing i's slot reaches a[2].
constexpr std::uint16_t kElementByVariable = kGlobalInteger | kFlagArray | kFlagGlobalB;
// MOV: the source's operand flags, plus 0x100 when the destination is global.
constexpr std::uint16_t moveFlags(std::uint16_t sourceFlags) {
    return sourceFlags | kFlagGlobalB;
}

TEST_F(MachineTest, MoveCopiesPointsOrDereferences) {
    const auto x = global("x", kTypeInteger, 0, "5");
    const auto y = global("y", kTypeInteger);
    const auto copy = global("copy", kTypeFloat);
    const auto p = global("p", kTypePointer);
    const auto q = global("q", kTypePointer);
    emit(NodeKind::MOV, moveFlags(kGlobalInteger), x, copy);  // neither: a whole copy
    emit(NodeKind::MOV, moveFlags(kGlobalInteger), x, p);     // p now points at x
    emit(NodeKind::MOV, moveFlags(kGlobalPointer), p, y);     // y copies what p points at
    emit(NodeKind::MOV, moveFlags(kGlobalPointer), p, q);     // both: q is a copy of p
    // The increment comes after the moves so that the output tells a copy from a pointer: copy and
    // y keep 5, while q still leads to x and prints 6.
    emit(NodeKind::INC, kGlobalInteger, x);
    print(copy, kGlobalFloat);  // the copy took x's Integer bit along with its value
    print(y, kGlobalInteger);
    print(q, kGlobalPointer);
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"5", "5", "6"}));
}

TEST_F(MachineTest, AddressOfGlobalsAndLocals) {
    const auto x = global("x", kTypeInteger, 0, "5");
    const auto s = global("s", kTypeInteger);
    emit(NodeKind::FETCH, kGlobalInteger, x);
    // ADROF replaces the fetched value by the number of the slot it came from, so the line printed
    // is x's slot and not 5.
    emit(NodeKind::ADROF);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::FETCH, kGlobalInteger, x);
    emit(NodeKind::BYREF);
    // The slot number is kept here as a plain integer. s has to stay the last global made, because
    // frameBase below is worked out from it.
    emit(NodeKind::STORE, kGlobalInteger, s);
    print(s, kGlobalInteger);
    const int pushFrame = emit(NodeKind::PUSHSP);
    const int call = emit(NodeKind::CALL);
    // The target of the call is known once this index exists, so the two instructions above are
    // patched afterwards. The HALT also ends the program when RET comes back; the function's body
    // starts at the instruction after it.
    const int entry = emit(NodeKind::HALT);
    at(pushFrame).a = at(call).a = static_cast<std::int16_t>(entry);
    local(entry, 0, "first", kTypeInteger);
    local(entry, 1, "second", kTypeInteger);
    // Without a global flag the operand counts from the frame's base, so 1 is the second local, in
    // slot s + 2.
    emit(NodeKind::FETCH, kFlagInteger, 1);
    emit(NodeKind::ADROF);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::RET);
    ASSERT_EQ(run().status, 0);
    // The first frame starts right above the globals; its second local is one further.
    const int frameBase = s + 1;
    EXPECT_EQ(printed(),
              Lines({std::to_string(x), std::to_string(x), std::to_string(frameBase + 1)}));
}

TEST_F(MachineTest, PokeStoresThroughAPointer) {
    const auto p = global("p", kTypePointer);
    const auto x = global("x", kTypeInteger, 0, "5");
    const auto a = global("a", kTypeInteger, 3);
    const auto b = global("b", kTypeInteger, 3);
    // These hold slots, not numbers: two is the slot of the variable i, whose value is 2.
    const auto two = global("i", kTypeInteger, 0, "2");
    const auto one = global("j", kTypeInteger, 0, "1");
    const auto nine = constant("9", kTypeInteger);
    const auto four = constant("4", kTypeInteger);
    const auto eight = constant("8", kTypeInteger);
    const auto show = [&](std::uint16_t index) {
        emit(NodeKind::FETCH, kElementByVariable, a, index);
        emit(NodeKind::PRTS);
        newLine();
    };
    // One operand: *p = 9 with p pointing at x.
    emit(NodeKind::FETCH, kGlobalInteger, x);
    // Storing into a pointer records where the fetched value came from, so p leads to x and does
    // not hold 5.
    emit(NodeKind::STORE, kGlobalPointer, p);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, nine);
    emit(NodeKind::POKE, kGlobalPointer, p);
    print(x, kGlobalInteger);
    // Two operands: the element written is the pointer's own, a[2].
    emit(NodeKind::FETCH, kElementByVariable, a, two);
    emit(NodeKind::STORE, kGlobalPointer, p);
    // With two operands the value comes from the first one, so no FETCH is needed before it.
    emit(NodeKind::POKE, moveFlags(kLiteralIntegerFlags) | kFlagTwoOperand, four, p);
    show(two);
    // One operand: the element written is the pointer's own too. p points at a[0], the value
    // comes from b[1]: a[0] receives it, a[1] stays.
    emit(NodeKind::FETCH, kLiteralIntegerFlags, eight);
    // b[1] becomes 8, so the value poked below is fetched with index 1 while the pointer has index
    // 0. Using the wrong one would change a[1].
    emit(NodeKind::STORE, kElementByVariable, b, one);
    emit(NodeKind::FETCH, kElementByVariable, a, kZeroSlot);
    emit(NodeKind::STORE, kGlobalPointer, p);
    emit(NodeKind::FETCH, kElementByVariable, b, one);
    emit(NodeKind::POKE, kGlobalPointer, p);
    show(kZeroSlot);
    show(one);
    // A pointer whose element is gone stops the run.
    emit(NodeKind::FETCH, kElementByVariable, a, two);
    // p keeps index 2 while the array shrinks to two elements; the bounds that count are those in
    // force when POKE uses the pointer.
    emit(NodeKind::STORE, kGlobalPointer, p);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, constant("2", kTypeInteger));
    emit(NodeKind::REDIM, kGlobalInteger | kFlagArray, a);
    emit(NodeKind::POKE, moveFlags(kLiteralIntegerFlags) | kFlagTwoOperand, four, p);
    emit(NodeKind::HALT);
    expectStopped(run(), "array index 2 outside 0..1");
    EXPECT_EQ(lines(debug), Lines({"", "9", "4", "8", "0"}));
}

TEST_F(MachineTest, RedimKeepsElementsAndSizeReportsIt) {
    const auto a = global("a", kTypeInteger, 3);
    const auto names = global("names", kTypeString, 1);
    const auto x = global("x", kTypeInteger);
    const auto two = global("i", kTypeInteger, 0, "2");
    const auto four = global("j", kTypeInteger, 0, "4");
    const auto seven = constant("7", kTypeInteger);
    const auto five = constant("5", kTypeInteger);
    const auto three = constant("3", kTypeInteger);
    // Emits a size query and its print; the size shown is the one the array has when the run gets
    // there.
    const auto size = [&](std::uint16_t slot) {
        emit(NodeKind::SIZE, kGlobalInteger | kFlagArray, slot);
        emit(NodeKind::PRTS);
        newLine();
    };
    emit(NodeKind::FETCH, kLiteralIntegerFlags, seven);
    emit(NodeKind::STORE, kElementByVariable, a, two);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, five);
    // The new element count is the value fetched just before: 5 here, so the indexes become 0 to
    // 4.
    emit(NodeKind::REDIM, kGlobalInteger | kFlagArray, a);
    size(a);
    emit(NodeKind::FETCH, kElementByVariable, a, two);  // kept
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::FETCH, kElementByVariable, a, four);  // new, zero
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);  // shrinks to nothing
    emit(NodeKind::REDIM, kGlobalInteger | kFlagArray, a);
    size(a);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, three);
    emit(NodeKind::REDIM, kGlobalString | kFlagArray, names);
    size(names);
    // x is a plain integer rather than an array, and its size is reported as 0.
    size(x);
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"5", "7", "0", "0", "3", "0"}));
}

TEST_F(MachineTest, RedimDropsTheTail) {
    const auto a = global("a", kTypeInteger, 3);
    const auto two = global("i", kTypeInteger, 0, "2");
    emit(NodeKind::FETCH, kLiteralIntegerFlags, constant("2", kTypeInteger));
    emit(NodeKind::REDIM, kGlobalInteger | kFlagArray, a);
    // Cutting three elements to two leaves indexes 0 and 1, so this fetch has to stop the run
    // instead of giving an old value or zero.
    emit(NodeKind::FETCH, kElementByVariable, a, two);
    emit(NodeKind::HALT);
    expectStopped(run(), "array index 2 outside 0..1");
}

TEST_F(MachineTest, TypeNamesTheKindOfVariable) {
    struct Case {
        std::uint16_t slot;
        const char* text;
    };
    const Case cases[] = {
        {global("i", kTypeInteger), "Integer"},
        {global("f", kTypeFloat), "Float"},
        {global("s", kTypeString), "String"},
        {global("p", kTypePointer), "Integer"},
        {global("o", kTypeObject), "Unknown"},
        {global("ia", kTypeInteger, 2), "IntegerArray"},
        {global("fa", kTypeFloat, 2), "FloatArray"},
        {global("sa", kTypeString, 2), "StringArray"},
        {kZeroSlot, "IntegerConstant"},
        {kNullSlot, "StringConstant"},
    };
    Lines expected;
    for (const Case& c : cases) {
        // The flags are the same for every case, so the differing names can only come from the
        // slot.
        emit(NodeKind::TYPE, kFlagGlobalA, static_cast<std::int16_t>(c.slot));
        emit(NodeKind::PRTS);
        newLine();
        expected.push_back(c.text);
    }
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), expected);
}

TEST_F(MachineTest, TypeRightAfterAMoveIgnoresTheCopiedConstantBit) {
    const auto f = global("f", kTypeFloat);
    const auto five = constant("5", kTypeInteger);
    emit(NodeKind::MOV, moveFlags(kLiteralIntegerFlags), five, f);
    emit(NodeKind::TYPE, kGlobalFloat, f);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::MOV, moveFlags(kLiteralIntegerFlags), five, f);
    // One instruction between the move and TYPE is enough to change the answer from Integer to
    // IntegerConstant. The move is repeated above so that both queries start from the same state.
    emit(NodeKind::NOOP);
    emit(NodeKind::TYPE, kGlobalFloat, f);
    emit(NodeKind::PRTS);
    newLine();
    print(f, kGlobalFloat);
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"Integer", "IntegerConstant", "5"}));
}

}  // namespace
}  // namespace qz
