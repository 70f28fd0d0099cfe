#include <gtest/gtest.h>

#include "machine/machine_state.h"
#include "machine_fixture.h"

namespace qz {
namespace {

using namespace test;

TEST(ObjectTable, ReleasedHandlesReadAsNoObject) {
    ObjectTable objects;
    const ObjectRef first = objects.create(ItemList{});
    const ObjectRef copy = first;  // a value copied with its object shares the handle
    ASSERT_NE(objects.get(first), nullptr);
    EXPECT_TRUE(std::holds_alternative<ItemList>(*objects.get(copy)));
    EXPECT_EQ(objects.get(ObjectRef{}), nullptr);

    objects.release(first);
    EXPECT_EQ(objects.get(first), nullptr);
    EXPECT_EQ(objects.get(copy), nullptr);
    objects.release(copy);  // a second release of the same object is ignored
    EXPECT_EQ(objects.liveCount(), 0u);

    // The entry is reused, but the stale handle still names nothing.
    const ObjectRef second = objects.create(RecordTable{});
    EXPECT_EQ(second.index, first.index);
    EXPECT_EQ(objects.get(first), nullptr);
    ASSERT_NE(objects.get(second), nullptr);
    EXPECT_TRUE(std::holds_alternative<RecordTable>(*objects.get(second)));
    objects.release(first);  // releasing through the stale handle leaves the new object alone
    EXPECT_NE(objects.get(second), nullptr);
    EXPECT_EQ(objects.liveCount(), 1u);
}

// A function with one local, stopped by the step limit right after its CALL, so that the test
// can give the local an object before the RET runs.
TEST_F(MachineTest, ReturnAndTheEndOfARunReleaseObjects) {
    const auto x = global("x", kTypeInteger);
    const int pushFrame = emit(NodeKind::PUSHSP);
    const int call = emit(NodeKind::CALL);
    const int entry = emit(NodeKind::HALT);
    at(pushFrame).a = at(call).a = static_cast<std::int16_t>(entry);
    local(entry, 0, "list", kTypeObject);
    emit(NodeKind::RET);
    const CodeImage image = codeImage(*context);
    environment.maxSteps = 2;
    Machine machine(image, nullptr, environment);
    ASSERT_TRUE(machine.start());
    ASSERT_FALSE(machine.dispatch());
    ASSERT_EQ(machine.pc, entry + 1);

    const int address = machine.dp;
    Value* local = machine.store[address];
    ASSERT_NE(local, nullptr);
    local->object = machine.objects.create(ItemList{});
    machine.store[x]->object = local->object;  // a global shares the handle
    const Value copy = *local;
    ASSERT_TRUE(machine.returnFromCall());
    EXPECT_EQ(machine.objects.get(copy.object), nullptr);
    EXPECT_EQ(machine.objects.get(machine.store[x]->object), nullptr);
    EXPECT_EQ(machine.store[address], nullptr);
    EXPECT_EQ(machine.objects.liveCount(), 0u);

    machine.store[x]->object = machine.objects.create(ArrayCursor{});
    machine.releaseGlobals();
    EXPECT_EQ(machine.objects.liveCount(), 0u);
}

}  // namespace
}  // namespace qz
