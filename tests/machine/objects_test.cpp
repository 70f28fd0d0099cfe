/*
 * Runs short source programs through the compiler and the machine and compares what they print
 * with expected lines, to pin down how lists, dynamic arrays and record tables behave. The tables
 * of programs go through expectPrograms, which hands each source to runProgram and checks the
 * Outcome that comes back. Two tests drive ObjectTable and ItemList directly, and the MachineTest
 * ones build node code by hand. The state behind nearly all expectations is an object's current
 * position: pos, add, delete, replace and foreach move it and get reads it, so the order of
 * statements inside a program matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine_state.h"
#include "machine_fixture.h"
#include "support/compile_support.h"

namespace qz {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

// What a compiled program did: its printed lines, how it ended and what its object table held.
struct Outcome {
    // Stays at its defaults when the source did not compile, since runProgram then returns before
    // a machine exists.
    RunResult result;
    Lines printed;           // Debug lines without the line-buffering start and the timing line
    std::string timingLine;  // empty when the run stopped
    // A stopped run puts its reason here as the last line, with the source line number.
    Lines output;            // the Output list
    // Entries the table has grown to, released ones included. It shows the peak of objects alive
    // at once, provided released entries are reused.
    std::size_t objectSlots = 0;
    // Objects still alive after the run has cleaned up, so a leak shows here even when the printed
    // lines are right.
    std::size_t liveObjects = 0;
};

// Compiles and runs one source. The order matters: the debug lines are collected after run(),
// because the run itself writes them, and the object counts are read while the machine still
// exists.
Outcome runProgram(std::string_view source) {
    Outcome outcome;
    const auto compilation = compile(source);
    EXPECT_EQ(compilation->code, 0) << compilation->message();
    // EXPECT_EQ records the failure but does not leave the function, so this return is what keeps
    // a failed compilation from being run. The empty Outcome then fails the caller's timing check
    // too.
    if (compilation->code != 0) return outcome;
    const CodeImage image = codeImage(*compilation->context);
    RunEnvironment environment;
    environment.maxSteps = 5'000'000;  // a hanging loop fails the test instead of the suite
    Machine machine(image, &compilation->target, environment);
    outcome.result = machine.run();
    outcome.objectSlots = machine.objects.slotCount();
    outcome.liveObjects = machine.objects.liveCount();
    Lines debug = Harness::lines(compilation->debug);
    // Only one leading empty line is dropped. An empty line the program printed itself stays in
    // the result and has to be listed in the expectation.
    if (!debug.empty() && debug.front().empty()) debug.erase(debug.begin());
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // A line that merely contains the word further on stays among the printed ones. After a
    // stopped run nothing matches and timingLine stays empty.
    if (!debug.empty() && debug.back().rfind("Runtime: ", 0) == 0) {
        outcome.timingLine = debug.back();
        debug.pop_back();
    }
    outcome.printed = debug;
    outcome.output = Harness::lines(compilation->output);
    return outcome;
}

// One program and the lines it must print. The lines are compared as a whole, so a missing, extra
// or reordered line fails the case.
struct ProgramCase {
    const char* name;
    const char* source;
    Lines printed;
};

// Every program must end normally with nothing left on the stack.
void expectPrograms(const std::vector<ProgramCase>& cases) {
    for (const ProgramCase& program : cases) {
        // Names the failing program in the message, since the checks below sit on the same lines
        // for all cases.
        SCOPED_TRACE(program.name);
        const Outcome outcome = runProgram(program.source);
        EXPECT_EQ(outcome.result.status, 0) << S(outcome.result.stopReason);
        EXPECT_EQ(outcome.printed, program.printed);
        // The machine reports its final stack pointer in the timing line, which is how a value
        // left behind by a statement is noticed. A stopped run has no such line, find returns
        // npos, and the check fails as well.
        EXPECT_NE(outcome.timingLine.find(" seconds. SP = 0"), std::string::npos)
            << outcome.timingLine;
        // The programs seldom destroy what they create, so zero here also requires that the end of
        // the run releases the objects held by globals.
        EXPECT_EQ(outcome.liveObjects, 0u) << "objects left after the run";
    }
}

// ---- the object table ----

TEST(ObjectTable, ReleasedHandlesReadAsNoObject) {
    // Follows one table entry through create, release and reuse. A handle is more than an index:
    // after the reuse, first and second have the same index, yet first reads as null and second
    // finds the record table. Without that difference, a stale copy of a handle would reach, or
    // release, an object that belongs to another variable.
    ObjectTable objects;
    const ObjectRef first = objects.create(ItemList{});
    const ObjectRef copy = first;  // a value copied with its object shares the handle
    ASSERT_NE(objects.get(first), nullptr);
    EXPECT_TRUE(std::holds_alternative<ItemList>(*objects.get(copy)));
    EXPECT_EQ(objects.get(ObjectRef{}), nullptr);
    // get looks at no type, while find also compares the kind, so a live handle can still give
    // null here.
    EXPECT_EQ(objects.find<RecordTable>(first), nullptr);  // a handle of another kind

    objects.release(first);
    EXPECT_EQ(objects.get(first), nullptr);
    EXPECT_EQ(objects.get(copy), nullptr);
    objects.release(copy);  // a second release of the same object is ignored
    EXPECT_EQ(objects.liveCount(), 0u);

    // The entry is reused, but the stale handle still names nothing.
    const ObjectRef second = objects.create(RecordTable{});
    EXPECT_EQ(second.index, first.index);
    // Still one entry after two creations, because the released one was taken again before the
    // table grew.
    EXPECT_EQ(objects.slotCount(), 1u);
    EXPECT_EQ(objects.get(first), nullptr);
    ASSERT_NE(objects.find<RecordTable>(second), nullptr);
    objects.release(first);  // releasing through the stale handle leaves the new object alone
    EXPECT_NE(objects.get(second), nullptr);
    EXPECT_EQ(objects.liveCount(), 1u);
}

TEST(PositionedList, AddNextSelectAndDelete) {
    // The position rules that the list programs further down rely on: current is an index from 0
    // to count - 1, or -1 for no current item, and an item is inserted directly after the current
    // one.
    ItemList list;
    EXPECT_FALSE(list.next());  // empty: no first item
    EXPECT_EQ(list.current, -1);
    // Each add makes the new item current, so the position goes 0, 1, 2 and the values stay in the
    // order they were added.
    for (int value : {1, 2, 3})
        list.add(ObjectItem{value, 0.0, {}, kFlagInteger});
    EXPECT_EQ(list.current, 2);
    EXPECT_FALSE(list.next());  // at the end the last item stays current
    EXPECT_EQ(list.current, 2);

    // After reset the position is -1, and inserting after it means index 0. The list becomes 0, 1,
    // 2, 3.
    list.reset();
    list.add(ObjectItem{0, 0.0, {}, kFlagInteger});  // no current item: in front
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.entries.front().integer, 0);
    EXPECT_EQ(list.current, 0);

    // With four items the valid positions are 0 to 3, so the count itself is already outside.
    list.select(4);  // outside: no current item
    EXPECT_FALSE(list.hasCurrent());
    list.deleteCurrent();  // nothing to delete
    EXPECT_EQ(list.count(), 4);

    // Deleting steps back to the item before, here from 0 to -1. The following next() then lands
    // on index 0, which now holds 1, so a loop that deletes as it goes skips nothing.
    list.select(0);
    list.deleteCurrent();  // the first one: none before it
    EXPECT_EQ(list.current, -1);
    EXPECT_TRUE(list.next());
    EXPECT_EQ(list.currentEntry().integer, 1);
}

// A function with one local, stopped by the step limit right after its CALL, so that the test
// can give the local an object before the RET runs.
TEST_F(MachineTest, ReturnAndTheEndOfARunReleaseObjects) {
    const auto x = global("x", kTypeInteger);
    const int pushFrame = emit(NodeKind::PUSHSP);
    const int call = emit(NodeKind::CALL);
    const int entry = emit(NodeKind::HALT);
    // Both nodes name the entry node of the function. The assertion on pc below shows that the
    // call continues one node after it, which is the RET.
    at(pushFrame).a = at(call).a = static_cast<std::int16_t>(entry);
    local(entry, 0, "list", kTypeObject);
    emit(NodeKind::RET);
    const CodeImage image = codeImage(*context);
    // Two steps cover PUSHSP and CALL. The third is refused, so dispatch() returns false with the
    // frame of the function still in place.
    environment.maxSteps = 2;
    Machine machine(image, nullptr, environment);
    ASSERT_TRUE(machine.start());
    ASSERT_FALSE(machine.dispatch());
    ASSERT_EQ(machine.pc, entry + 1);

    // The function's single local has offset 0, so it sits exactly at dp. The address is kept in a
    // variable because the return gives up this frame and the slot is checked afterwards.
    const int address = machine.dp;
    Value* local = machine.store[address];
    ASSERT_NE(local, nullptr);
    local->object = machine.objects.create(ItemList{});
    machine.store[x]->object = local->object;  // a global shares the handle
    // Keeps the handle beyond the life of the slot. After the return the store has no value at
    // this address, so reading through the pointer local would no longer be valid.
    const Value copy = *local;
    // Runs the RET by calling its handler directly, since dispatch() would stop at the step limit
    // again.
    ASSERT_TRUE(machine.returnFromCall(machine.code[machine.pc]));
    EXPECT_EQ(machine.objects.get(copy.object), nullptr);
    // The global's value survives the return, but its handle shared the object of the local and
    // now reads as none. Releasing the local ends the object for all holders; there is no count of
    // references.
    EXPECT_EQ(machine.objects.get(machine.store[x]->object), nullptr);
    EXPECT_EQ(machine.store[address], nullptr);
    EXPECT_EQ(machine.objects.liveCount(), 0u);

    // Globals belong to no frame, so a return leaves them alone and releaseGlobals() has to empty
    // them at the end of a run.
    machine.store[x]->object = machine.objects.create(ArrayCursor{});
    machine.releaseGlobals();
    EXPECT_EQ(machine.objects.liveCount(), 0u);
}

// ---- iteration ----

TEST(Objects, ForeachVisitsEveryKind) {
    // The size of a dynamic array runs one above its elements: three adds give sizeof 4, yet the
    // loop visits three. A record table has one key for all rows, so the second newrec turns the
    // first row from key 1 into key 2. In the nested loops each list keeps its own position, which
    // is why a.get still gives 1 while b is walked from x to y.
    expectPrograms({
        {"list in insertion order",
         "items.o new list;\n"
         "items.add(3, 1.5, \"x\");\n"
         "foreach (items) { print(items.get); }\n",
         {"3", "1.5", "x"}},
        {"dynamic array of three elements",
         "arr.o new array;\n"
         "arr.add(10, 20, 30);\n"
         "print(sizeof(arr));\n"
         "foreach (arr) { print(arr.get); }\n",
         {"4", "10", "20", "30"}},
        {"record table: one row per pass, one key for the table",
         "t.o new record;\n"
         "t.newrec(1); t.add(\"a\");\n"
         "t.newrec(2); t.add(\"b\", 3);\n"
         "foreach (t) { print(t.get); }\n",
         {"2,a", "2,b,3"}},
        {"empty objects: the body never runs",
         "l.o new list; a.o new array.f; t.o new record;\n"
         "foreach (l) { print(\"list\"); }\n"
         "foreach (a) { print(\"array\"); }\n"
         "foreach (t) { print(\"table\"); }\n"
         "print(\"done\");\n",
         {"done"}},
        {"never created: the loop is skipped",
         "ghost.o new object;\n"
         "foreach (ghost) { print(\"body\"); }\n"
         "foreach (nothing.o) { print(\"body\"); }\n"
         "print(\"done\");\n",
         {"done"}},
        {"a second pass starts again from the first element",
         "l.o new list; l.add(1, 2);\n"
         "foreach (l) { print(l.get); }\n"
         "foreach (l) { print(l.get); }\n",
         {"1", "2", "1", "2"}},
        {"nested loops over two lists",
         "a.o new list; a.add(1, 2);\n"
         "b.o new list; b.add(\"x\", \"y\");\n"
         "foreach (a) { foreach (b) { print(a.get, b.get); } }\n",
         {"1x", "1y", "2x", "2y"}},
        {"break leaves the loop",
         "l.o new list; l.add(1, 2, 3);\n"
         "foreach (l) { v = l.get; if (v == 2) { break; } print(v); }\n",
         {"1"}},
        {"a list handed by reference is the caller's list",
         "declare @@ fill(1);\n"
         "declare @@ total(1);\n"
         "func fill(l.o) { l.add(4); l.add(5); }\n"
         "func total(l.o) { sum = 0; foreach (l) { sum = sum + l.get; } return sum; }\n"
         "items.o new list;\n"
         "x = fill(items);\n"
         "print(total(items));\n",
         {"9"}},
    });
}

TEST(Objects, GetJoinsTheKeyAndTheCurrentRow) {
    // get on a table gives one text: the key, then the items of the current row, separated by
    // commas. The key is converted when newrec takes it, so 2.5 is stored as 2 and the text "k"
    // stays a text.
    expectPrograms({
        {"integer key, text and float items",
         "t.o new record;\n"
         "t.newrec(7);\n"
         "t.add(\"a\", 2.5);\n"
         "print(t.get);\n",
         {"7,a,2.5"}},
        {"text key; a float key is rounded to an integer",
         "t.o new record;\n"
         "t.newrec(\"k\"); t.add(1);\n"
         "print(t.get);\n"
         "t.newrec(2.5); t.add(1);\n"
         "print(t.get);\n",
         {"k,1", "2,1"}},
    });
}

// ---- dynamic arrays ----

TEST(Objects, DynamicArraysConvertWhatTheyAdd) {
    // The element type of the array decides, not the type of the added value. Halves go to the
    // even neighbour: 2.5 becomes 2 and prints 3 after the + 1, while 3.5 becomes 4 and prints 5.
    // The text "12" must arrive as a number, otherwise the + 1 would append a character and give
    // 121.
    expectPrograms({
        {"a text added to an integer array is a number",
         "a.o new array;\n"
         "a.add(\"12\", 2.5, 3.5);\n"
         "foreach (a) { v = a.get; print(v + 1); }\n",
         {"13", "3", "5"}},
        {"numbers added to a string array are texts",
         "s.o new array.s;\n"
         "s.add(2.5, 7, \"t\");\n"
         "foreach (s) { print(s.get + \"!\"); }\n",
         {"2.5!", "7!", "t!"}},
        {"a float array",
         "f.o new array.f;\n"
         "f.add(3, \"1.25\", 0.5);\n"
         "foreach (f) { v.f = f.get; print(v.f * 2); }\n",
         {"6", "2.5", "1"}},
    });
}

TEST(Objects, DynamicArrayDeletePositionAndReplace) {
    // Valid indexes are 0 to 2 after three adds, although sizeof says 4, so delete(3) finds
    // nothing. Only -1, which is also the default, means the current element; -2 and -5 are plain
    // misses. A miss gives -1 and leaves the position alone: after pos(3) and pos(-5) it is still
    // 2. delete yields the index it removed, so delete() at position 1 prints 1. Arguments are
    // evaluated from left to right, each seeing the moves of those before it.
    expectPrograms({
        {"delete 0 shifts the rest down",
         "a.o new array;\n"
         "a.add(10, 20, 30);\n"
         "print(a.delete(0), \" \", sizeof(a));\n"
         "foreach (a) { print(a.get); }\n",
         {"0 3", "20", "30"}},
        {"delete beyond the last element finds nothing",
         "a.o new array;\n"
         "a.add(10, 20, 30);\n"
         "print(a.delete(3), \" \", a.delete(-2), \" \", sizeof(a));\n",
         {"-1 -1 4"}},
        {"delete -1 removes the element at pos",
         "a.o new array;\n"
         "a.add(10, 20, 30);\n"
         "print(a.pos(1));\n"
         "print(a.delete());\n"
         "foreach (a) { print(a.get); }\n",
         {"1", "1", "10", "30"}},
        {"pos reads and moves the cursor; outside it finds nothing",
         "a.o new array;\n"
         "a.add(10, 20, 30);\n"
         "print(a.pos(2), \" \", a.pos(), \" \", a.get);\n"
         "print(a.pos(3), \" \", a.pos(-5), \" \", a.pos());\n",
         {"2 2 30", "-1 -1 2"}},
        {"index arguments are converted: float to nearest, text to integer",
         "a.o new array;\n"
         "a.add(10, 20, 30, 40);\n"
         "print(a.pos(1.6), \" \", a.pos(\"3\"), \" \", a.delete(\"0\"));\n",
         {"2 3 0"}},
        {"replace at an index moves pos; -1 replaces at pos",
         "arr.o new array.s;\n"
         "arr.add(\"a\", \"b\", \"c\");\n"
         "arr.replace(1, 2.5);\n"
         "print(arr.get);\n"
         "arr.replace(-1, \"B\");\n"
         "arr.replace(7, \"z\");\n"
         "foreach (arr) { print(arr.get); }\n",
         {"2.5", "a", "B", "c"}},
    });
}

TEST(Objects, DynamicArrayBeyondItsSixteenBitSizeStops) {
    // A signed 16-bit size ends at 32767. As the size is one above the number of elements, add
    // number 32767 asks for 32768 and stops the run, well before the loop reaches 40000.
    const Outcome outcome = runProgram(
        "a.o new array;\n"
        "i = 0;\n"
        "while (i < 40000) { a.add(i); i = i + 1; }\n"
        "print(\"unreachable\");\n");
    EXPECT_EQ(S(outcome.result.stopReason), "array size 32768 out of range");
    ASSERT_FALSE(outcome.output.empty());
    EXPECT_EQ(outcome.output.back(), "Run stopped: array size 32768 out of range (line 3)");
    EXPECT_EQ(outcome.result.line, 3u);
    // A stopped run writes no timing line, and print after the loop is not reached.
    EXPECT_EQ(outcome.timingLine, "");
    EXPECT_EQ(outcome.printed, Lines{});
}

// ---- lists ----

TEST(Objects, ListDeletePositionAndReplace) {
    // Unlike an array, a list answers delete() with the item that is current afterwards: removing
    // "c" at 2 gives 1, and removing the first item gives -1. With an explicit index it answers
    // that index, so delete(0) gives 0. Missed positions differ as well: pos(3) on three items
    // keeps the current one, while pos(-2) leaves the list without one, after which delete() and
    // replace(-1) have nothing to act on. replace with a valid index also makes that item current,
    // which the following replace(-1) uses.
    expectPrograms({
        {"delete -1 removes the current item and yields the one before",
         "l.o new list;\n"
         "l.add(\"a\", \"b\", \"c\");\n"
         "print(l.delete(), \" \", l.get);\n"
         "x = l.pos(0);\n"
         "print(l.delete());\n"
         "foreach (l) { print(l.get); }\n",
         {"1 b", "-1", "b"}},
        {"delete by index; outside the list nothing",
         "l.o new list;\n"
         "l.add(1, 2, 3);\n"
         "print(l.delete(0), \" \", l.delete(2), \" \", l.delete(-3));\n"
         "foreach (l) { print(l.get); }\n",
         {"0 -1 -1", "2", "3"}},
        {"delete and replace -1 with no current item change nothing",
         "l.o new list;\n"
         "l.add(1, 2);\n"
         "x = l.pos(-2);\n"
         "print(l.pos(), \" \", l.delete());\n"
         "l.replace(-1, 9);\n"
         "foreach (l) { print(l.get); }\n",
         {"-1 -1", "1", "2"}},
        {"pos -1 reads without moving; the count itself finds nothing",
         "l.o new list;\n"
         "l.add(5, 6, 7);\n"
         "print(l.pos(), \" \", l.pos(1), \" \", l.get, \" \", l.pos(), \" \", l.pos(3));\n"
         "print(l.get);\n",
         {"2 1 6 1 -1", "6"}},
        {"add inserts after the current item",
         "l.o new list;\n"
         "l.add(1, 3);\n"
         "x = l.pos(0);\n"
         "l.add(2);\n"
         "foreach (l) { print(l.get); }\n",
         {"1", "2", "3"}},
        {"replace by index and at the current item",
         "l.o new list;\n"
         "l.add(1, 2, 3);\n"
         "l.replace(0, \"one\");\n"
         "print(l.get);\n"
         "l.replace(-1, 1.5);\n"
         "l.replace(3, \"none\");\n"
         "foreach (l) { print(l.get); }\n",
         {"one", "1.5", "2", "3"}},
    });
}

// ---- record tables ----

TEST(Objects, RecordRowsAndColumns) {
    // Rows and the items within a row have separate positions. In the second program delete(2)
    // removes "c" and makes "b" at 1 current, so delete() removes "b" and yields 0, leaving 1,A.
    // delrec follows the same pattern for rows: with "b" and "c" left and row 1 selected, it
    // removes "c" and yields 0. In the last program the first -1 from delrec comes from removing
    // the sole row, with none before it, and the second from having no row at all.
    expectPrograms({
        {"pos selects a row and a column; add goes after the current item",
         "t.o new record;\n"
         "t.newrec(1); t.add(\"a\", \"b\");\n"
         "t.newrec(1); t.add(\"c\", \"d\");\n"
         "print(t.pos(0, 0), \" \", t.pos(), \" \", t.pos(5));\n"
         "x = t.pos(0, 0);\n"
         "t.add(\"z\");\n"
         "print(t.get);\n",
         {"0 0 -1", "1,a,z,b"}},
        {"replace and delete work on the current row",
         "t.o new record;\n"
         "t.newrec(1); t.add(\"a\", \"b\", \"c\");\n"
         "t.replace(0, \"A\");\n"
         "print(t.delete(2), \" \", t.delete(), \" \", t.delete(5));\n"
         "print(t.get);\n",
         {"2 0 -1", "1,A"}},
        {"delrec by index and -1; outside nothing",
         "t.o new record;\n"
         "t.newrec(1); t.add(\"a\");\n"
         "t.newrec(1); t.add(\"b\");\n"
         "t.newrec(1); t.add(\"c\");\n"
         "print(t.delrec(0), \" \", t.delrec(5), \" \", t.delrec(-2));\n"
         "x = t.pos(1);\n"
         "print(t.delrec());\n"
         "foreach (t) { print(t.get); }\n",
         {"0 -1 -1", "0", "1,b"}},
        {"without a current row, add, delete and delrec -1 find nothing",
         "t.o new record;\n"
         "t.add(\"lost\");\n"
         "print(t.delete(0), \" \", t.delrec());\n"
         "t.newrec(1);\n"
         "print(t.delrec(), \" \", t.delrec());\n",
         {"-1 -1", "-1 -1"}},
    });
}

// ---- convert, copy and destroy ----

TEST(Objects, ConvertListIntoArrays) {
    // The target is resized to exactly the number of items, whatever its dim said: both 1 and 5
    // become 3, without the extra place of a dynamic array. Items take the element type, so "7",
    // 2.5, 3 arrive as 7, 2, 3 in n, and as 7 + 2.5 + 3 = 12.5 in f. Converting does not move the
    // position in the list, which stays at 2.
    expectPrograms({
        {"into a string array",
         "l.o new list;\n"
         "l.add(1, 2.5, \"x\");\n"
         "dim words$(1);\n"
         "l.convert(words$);\n"
         "print(sizeof(words$), \" \", words$(0), \" \", words$(1), \" \", words$(2));\n"
         "print(l.pos());\n",
         {"3 1 2.5 x", "2"}},
        {"into an integer and a float array",
         "l.o new list;\n"
         "l.add(\"7\", 2.5, 3);\n"
         "dim n(5);\n"
         "dim f.f(1);\n"
         "l.convert(n);\n"
         "l.convert(f.f);\n"
         "print(sizeof(n), \" \", n(0), \" \", n(1), \" \", n(2));\n"
         "print(f.f(0) + f.f(1) + f.f(2));\n",
         {"3 7 2 3", "12.5"}},
        {"an empty list empties the array",
         "l.o new list;\n"
         "dim n(4);\n"
         "l.convert(n);\n"
         "print(sizeof(n));\n",
         {"0"}},
    });
}

TEST(Objects, ConvertRecordRowIntoAList) {
    // The key becomes the first item and keeps its type, followed by the items of the current row.
    // The target needs no object beforehand, and one it already has is replaced. sizeof gives 0
    // for the former array because it does not count the items of a list. Without a current row
    // the target must not be cleared first, or "kept" would be lost.
    expectPrograms({
        {"the key and the current row become a list; the table stays",
         "t.o new record;\n"
         "t.newrec(7); t.add(\"a\", 2.5);\n"
         "t.convert(row.o);\n"
         "print(typeof(row));\n"
         "foreach (row) { print(row.get); }\n"
         "print(t.get);\n",
         {"Object", "7", "a", "2.5", "7,a,2.5"}},
        {"a dynamic array target becomes a list",
         "t.o new record;\n"
         "t.newrec(\"k\"); t.add(1);\n"
         "a.o new array; a.add(5, 6, 7);\n"
         "t.convert(a);\n"
         "print(sizeof(a));\n"
         "foreach (a) { print(a.get); }\n",
         {"0", "k", "1"}},
        {"without a current row nothing happens",
         "t.o new record;\n"
         "l.o new list; l.add(\"kept\");\n"
         "t.convert(l);\n"
         "foreach (l) { print(l.get); }\n",
         {"kept"}},
    });
}

// Two mended faults: the object converted and its target may live in different scopes, and a
// number next to an object variable stays a number.
TEST(Objects, ConvertAcrossScopesAndNumbersNextToObjects) {
    // The local list ends with the call while the table t lives on to the end of the run, so the
    // count of live objects in expectPrograms covers both ways of releasing.
    expectPrograms({
        {"a global table converted into a function's local list",
         "t.o new record;\n"
         "t.newrec(7); t.add(\"a\");\n"
         "declare show(0);\n"
         "func show() { local.o new list; t.convert(local); foreach (local) { print(local.get); } "
         "}\n"
         "x = show();\n",
         {"7", "a"}},
        {"a number after a method call on an object variable",
         "a.o new list;\n"
         "a.add(1, 2);\n"
         "foreach (a) { print(a.get + 1); }\n",
         {"2", "3"}},
    });
}

// The mended fault: convert on a @@ parameter into an array named by its element load took the
// element's index scope for the object's, and reached another slot. Every object statement on
// a @@ parameter acts on the caller's object; without @@ the object arrives empty.
TEST(Objects, StatementsOnAByReferenceParameterReachTheCallersObject) {
    // The caller prints after the call, so a statement that reached a wrong slot shows up there.
    // In the second program only the second list holds a value, and mixing up the parameters would
    // leave dst without 0.5. In the newrec program the key 5 stays after its row is deleted, since
    // the key belongs to the table, so the old row reads 5,q. prts ends no line, hence the closing
    // print of an empty text. The last program adds to a parameter without an object, which must
    // neither stop the run nor touch x.
    expectPrograms({
        {"convert from the parameter into a global array",
         "declare @@ f(1);\n"
         "dim dst.f(4);\n"
         "func f(lq.o) { lq.convert(dst); }\n"
         "src.o new list; src.add(0.5);\n"
         "r = f(src);\n"
         "print(sizeof(dst), \" \", dst(0));\n",
         {"1 0.5"}},
        {"convert from the second of two object parameters",
         "declare @@ f(2);\n"
         "dim dst.f(4);\n"
         "func f(lp.o, lq.o) { lq.convert(dst); }\n"
         "a.o new list;\n"
         "src.o new list; src.add(0.5);\n"
         "r = f(a, src);\n"
         "print(sizeof(dst), \" \", dst(0));\n",
         {"1 0.5"}},
        {"convert from the parameter into a local array",
         "declare @@ f(1);\n"
         "func f(lq.o) { dim dd.f(3); lq.convert(dd); print(sizeof(dd), \" \", dd(0)); }\n"
         "src.o new list; src.add(0.5);\n"
         "r = f(src);\n",
         {"1 0.5"}},
        {"convert a local record row into the parameter",
         "declare @@ f(1);\n"
         "func f(lq.o) { dd.o new record; dd.newrec(9); dd.add(\"x\", 2); dd.convert(lq); }\n"
         "items.o new list; items.add(\"old\");\n"
         "r = f(items);\n"
         "foreach (items) print(items.get);\n",
         {"9", "x", "2"}},
        {"pos, get, replace and delete",
         "declare @@ f(1);\n"
         "func f(lq.o) {\n"
         "  k = lq.pos(1);\n"
         "  print(k, \" \", lq.get);\n"
         "  lq.replace(-1, \"B\");\n"
         "  d = lq.delete(0);\n"
         "  print(d);\n"
         "}\n"
         "x.o new list; x.add(\"a\", \"b\", \"c\");\n"
         "r = f(x);\n"
         "foreach (x) print(x.get);\n",
         {"1 b", "0", "B", "c"}},
        {"newrec, get and delrec",
         "declare @@ f(1);\n"
         "func f(lq.o) {\n"
         "  lq.newrec(5); lq.add(\"r\");\n"
         "  print(lq.get);\n"
         "  d = lq.delrec(-1);\n"
         "  print(d);\n"
         "}\n"
         "t.o new record; t.newrec(1); t.add(\"q\");\n"
         "r = f(t);\n"
         "foreach (t) print(t.get);\n",
         {"5,r", "0", "5,q"}},
        {"sizeof and add on a dynamic array",
         "declare @@ f(1);\n"
         "func f(lq.o) { print(sizeof(lq)); lq.add(40); }\n"
         "v.o new array; v.add(30, 10, 20);\n"
         "r = f(v);\n"
         "print(sizeof(v));\n"
         "foreach (v) prts(\"[\", v.get, \"]\");\n"
         "print(\"\");\n",
         {"4", "5", "[30][10][20][40]"}},
        {"destroy",
         "declare @@ f(1);\n"
         "func f(lq.o) { lq.destroy; }\n"
         "v.o new array; v.add(1, 2);\n"
         "r = f(v);\n"
         "foreach (v) print(\"body\");\n"
         "print(sizeof(v));\n",
         {"0"}},
        {"without @@ the parameter holds no object",
         "declare f(1);\n"
         "func f(lq.o) { n = 0; foreach (lq) n++; print(n); lq.add(5); }\n"
         "x.o new list; x.add(1, 2);\n"
         "r = f(x);\n"
         "foreach (x) print(x.get);\n",
         {"0", "1", "2"}},
    });
}

TEST(Objects, NewFromAnotherObjectCopiesIt) {
    // new with a variable as its source creates a second object instead of sharing the handle.
    // Were it shared, both loops of the first program would print the same items. The position is
    // copied too: dup.add(3) lands after 2 because the copy, like its source, stands at the last
    // item.
    expectPrograms({
        {"a copied list is independent",
         "src.o new list; src.add(1, 2);\n"
         "dup.o new src;\n"
         "dup.add(3);\n"
         "x = src.delete(0);\n"
         "foreach (src) { print(\"a\", src.get); }\n"
         "foreach (dup) { print(\"b\", dup.get); }\n",
         {"a2", "b1", "b2", "b3"}},
        {"a copied dynamic array keeps its elements",
         "a.o new array.s; a.add(\"x\", \"y\");\n"
         "b.o new a;\n"
         "b.add(\"z\");\n"
         "print(sizeof(a), \" \", sizeof(b));\n"
         "foreach (b) { print(b.get); }\n",
         {"3 4", "x", "y", "z"}},
        {"a copied record table keeps rows and key",
         "a.o new record; a.newrec(4); a.add(\"r\");\n"
         "b.o new a;\n"
         "x = b.delrec(0);\n"
         "foreach (a) { print(a.get); }\n"
         "foreach (b) { print(b.get); }\n",
         {"4,r"}},
    });
}

TEST(Objects, DestroyLeavesAnEmptyObjectVariable) {
    // Methods on a variable without an object do nothing and do not stop the run, as the add after
    // destroy shows. The later new starts empty, so only 3 is printed and the old elements do not
    // come back.
    expectPrograms({
        {"after destroy the loop is skipped and typeof still says Object",
         "l.o new list; l.add(1);\n"
         "l.destroy;\n"
         "foreach (l) { print(\"body\"); }\n"
         "l.add(2);\n"
         "print(typeof(l), \" \", sizeof(l));\n",
         {"Object 0"}},
        {"a destroyed array can be made again",
         "a.o new array; a.add(1, 2);\n"
         "a.destroy;\n"
         "print(sizeof(a));\n"
         "a.o new array; a.add(3);\n"
         "foreach (a) { print(a.get); }\n",
         {"0", "3"}},
    });
}

// KILLOBJ keeps only Object and Global; the loop over the variable then jumps out at once.
TEST_F(MachineTest, DestroyKeepsObjectAndGlobalOnly) {
    const auto items = global("items", kTypeObject);
    const auto one = constant("1", kTypeInteger);
    // The bits the object nodes carry here. The variable itself must end up without kFlagList,
    // which is checked after the run.
    const std::uint16_t flags = kFlagObject | kFlagList | kFlagGlobalA;
    emit(NodeKind::NEW, flags | kFlagGlobalB, 0, items);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, static_cast<std::int16_t>(one));
    emit(NodeKind::ADDOBJ, flags, 0, items);
    emit(NodeKind::KILLOBJ, flags, 0, items);
    emit(NodeKind::INITOBJ, flags, static_cast<std::int16_t>(items), items);
    const int loop = emit(NodeKind::FOREACH, flags, 0, items);
    print(one, kGlobalInteger);
    const int back = emit(NodeKind::LOOPOBJ, flags, 0, items);
    const int end = emit(NodeKind::HALT);
    // Jump targets can be set only once both nodes exist: FOREACH leaves to the HALT, and LOOPOBJ
    // goes back to the FOREACH, which decides about the next pass.
    land(loop, end);
    land(back, loop);

    const CodeImage image = codeImage(*context);
    Machine machine(image, &target, environment);
    const RunResult result = machine.run();
    EXPECT_EQ(result.status, 0);
    // An exact comparison, so a leftover list bit fails it even though the handle is already
    // empty.
    EXPECT_EQ(machine.store[items]->flags, kFlagObject | kValueGlobal);
    EXPECT_TRUE(machine.store[items]->object.none());
    EXPECT_EQ(machine.objects.liveCount(), 0u);
    // The two lines are the empty one at the start and the timing line, which this test does not
    // strip. A pass through the body would print the 1 and add to them.
    EXPECT_EQ(lines(debug).size(), 2u) << "the loop body must not run";
}

// The methods index and sort have no effect: the items keep their order and the current one.
TEST_F(MachineTest, IndexAndSortChangeNothing) {
    const auto items = global("items", kTypeObject);
    const std::uint16_t flags = kFlagObject | kFlagList | kFlagGlobalA;
    emit(NodeKind::NEW, flags, 0, items);
    // Added out of order, so a sort that worked would be visible: 1, 2, 3 instead of 3, 1, 2.
    for (const char* text : {"3", "1", "2"}) {
        emit(NodeKind::FETCH, kLiteralIntegerFlags,
             static_cast<std::int16_t>(constant(text, kTypeInteger)));
        emit(NodeKind::ADDOBJ, flags, 0, items);
    }
    emit(NodeKind::NDXOBJ, flags, 0, items);
    emit(NodeKind::SORTOBJ, flags, 0, items);
    emit(NodeKind::GET, flags, 0, items);  // still the last one added
    emit(NodeKind::PRTS);
    // PRTS writes no line end, so each value needs one to become a line of its own.
    newLine();
    // The position is still on the last item, and the loop has to begin at the first one, so it is
    // prepared before FOREACH runs.
    emit(NodeKind::INITOBJ, flags, static_cast<std::int16_t>(items), items);
    const int loop = emit(NodeKind::FOREACH, flags, 0, items);
    emit(NodeKind::GET, flags, 0, items);
    emit(NodeKind::PRTS);
    newLine();
    const int back = emit(NodeKind::LOOPOBJ, flags, 0, items);
    const int end = emit(NodeKind::HALT);
    land(loop, end);
    land(back, loop);
    EXPECT_EQ(run().status, 0);
    // The first 2 comes from the GET before the loop and shows that the position did not move; the
    // other three show the order.
    EXPECT_EQ(printed(), Lines({"2", "3", "1", "2"}));
}

// ---- lifetime ----

// Objects made in loops, copies, and the locals of a recursion are released as they go, so
// the table holds no more entries than were ever alive at once.
TEST(Objects, ReleasedSlotsAreReused) {
    // A pass creates 26 objects: items, copy, t, row and a, then 21 lists as depth runs from n =
    // 20 down to 0. Over 300 passes that is 7800 creations, so even a single object missed per
    // pass would push the slot count far beyond its expected value. Assigning new or convert to a
    // variable that already has an object must therefore release the old one.
    const Outcome outcome = runProgram(
        "declare depth(1);\n"
        "func depth(n) {\n"
        "  mine.o new list;\n"
        "  mine.add(n);\n"
        "  if (n > 0) { x = depth(n - 1); }\n"
        "  return n;\n"
        "}\n"
        "i = 0;\n"
        "while (i < 300) {\n"
        "  items.o new list;\n"
        "  items.add(i);\n"
        "  copy.o new items;\n"
        "  t.o new record; t.newrec(i); t.add(i);\n"
        "  t.convert(row.o);\n"
        "  a.o new array; a.add(i);\n"
        "  a.destroy;\n"
        "  x = depth(20);\n"
        "  i = i + 1;\n"
        "}\n"
        "foreach (items) { print(items.get); }\n");
    EXPECT_EQ(outcome.result.status, 0) << S(outcome.result.stopReason);
    EXPECT_EQ(outcome.printed, Lines{"299"});
    // Alive at once at most: items, copy, t and row, and one list per level of depth (21
    // levels); a is destroyed before the call.
    EXPECT_EQ(outcome.objectSlots, 4u + 21u);
    // The entries remain in the table after their objects are gone, so this count is 0 while the
    // slot count stays at its peak.
    EXPECT_EQ(outcome.liveObjects, 0u);
}

}  // namespace
}  // namespace qz
