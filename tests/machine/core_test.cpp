#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "calculator/calculator.h"
#include "machine/machine_state.h"
#include "machine/operators.h"
#include "machine/program_output.h"
#include "machine_fixture.h"
#include "support/compile_support.h"

namespace qz {
namespace {

using test::S;
using test::T;
using Lines = std::vector<std::string>;
using namespace test;

// The trace shows a record by its number, so expected trace lines are built from the numbers that
// constant() and global() returned rather than from fixed ones that would break when the records
// are laid out differently.
std::string slotText(int slot) {
    return std::to_string(slot);
}

// Even a program that prints nothing leaves two debug lines, an empty one and the timing report,
// while the closing message goes to the output list.
TEST_F(MachineTest, HaltAloneEndsWithTheReport) {
    emit(NodeKind::HALT);
    const RunResult result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(S(result.stopReason), "");
    EXPECT_EQ(lines(output), Lines({"VM Ended."}));
    EXPECT_EQ(lines(debug), Lines({"", "Runtime: 0.00 seconds. SP = 0"}));
}

TEST_F(MachineTest, TimingLineUsesTheClockAndReportsSp) {
    int reads = 0;
    // The first read gives 1000 and later reads give 1235567, so the run appears to take 1,234,567
    // milliseconds, which the report rounds to 1,234.57 seconds.
    environment.clock = [&reads] { return reads++ == 0 ? 1000 : 1000 + 1234567; };
    emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);  // a value nothing consumes
    emit(NodeKind::HALT);
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(lines(debug).back(), "Runtime: 1,234.57 seconds. SP = 1");
}

TEST(ProgramOutput, SecondsHaveTwoDecimalsAndGroupedDigits) {
    struct Case {
        std::int64_t milliseconds;
        const char* text;
    };
    // Milliseconds are rounded to hundredths of a second, which can carry into the whole part: 999
    // gives "1.00" and 123456 gives "123.46". Grouping starts at a thousand seconds, and the minus
    // sign stands outside the groups.
    const Case cases[] = {
        {0, "0.00"},
        {50, "0.05"},
        {999, "1.00"},
        {123456, "123.46"},
        {100000, "100.00"},
        {1234567, "1,234.57"},
        {1000000000, "1,000,000.00"},
        {-1500, "-1.50"},
        {-1234567, "-1,234.57"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(formatSeconds(c.milliseconds)), c.text);
    // The expected text ends in a backslash and the letter n, two characters, not in a line feed.
    // The debug lists compared elsewhere show the report without them.
    EXPECT_EQ(S(runtimeLine(50, 3)), "Runtime: 0.05 seconds. SP = 3\\n");
}

TEST_F(MachineTest, LineBufferedOutputCollectsWholeLines) {
    const auto abc = constant("abc", kTypeString);
    const auto withFeed = constant("a\nb", kTypeString);
    const auto letter = constant("65", kTypeInteger);
    const auto carriageReturn = constant("13", kTypeInteger);
    const auto lineFeed = constant("10", kTypeInteger);
    print(abc, kLiteralStringFlags);
    emit(NodeKind::FETCH, kLiteralStringFlags, withFeed);  // a line feed inside ends no line
    emit(NodeKind::PRTS);
    // A carriage return or line feed written as a character by PRTC ends the line and stays at its
    // end. The first pass therefore completes "a\nb" plus "A" as "a\nbA\r", and the second makes
    // the line "A\n".
    for (const auto end : {carriageReturn, lineFeed}) {
        emit(NodeKind::FETCH, kLiteralIntegerFlags, letter);
        emit(NodeKind::PRTC);
        emit(NodeKind::FETCH, kLiteralIntegerFlags, end);
        emit(NodeKind::PRTC);
    }
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    const Lines once = {"", "abc", "a\nbA\r", "A\n", "Runtime: 0.00 seconds. SP = 0"};
    EXPECT_EQ(lines(debug), once);
    // The current line is the last of the five, the timing report, and nothing is left waiting in
    // the pending line.
    EXPECT_EQ(debug.current(), 4);
    EXPECT_TRUE(target.pendingLine.empty());

    // The empty line comes once per process, not once per run.
    ASSERT_EQ(run().status, 0);
    Lines twice = once;
    // Skipping the first element of the expected lines leaves out the empty opening line, so the
    // second run adds four lines to the five already there.
    twice.insert(twice.end(), once.begin() + 1, once.end());
    EXPECT_EQ(lines(debug), twice);
}

// A stop ends the unfinished line: it stays in the Debug list, and the next run starts a line
// of its own, in both output modes.
TEST_F(MachineTest, AStopEndsTheUnfinishedLine) {
    for (const int buffered : {1, 0}) {
        SCOPED_TRACE(buffered != 0 ? "line-buffered" : "in place");
        // A fresh harness for each mode keeps the lists, the options and the mark that output has
        // started from carrying over from one mode to the other.
        Harness program;
        program.options.set(Options::kLineBuffered, buffered);
        const auto partial = program.constant("partial", kTypeString);
        program.emit(NodeKind::FETCH, kLiteralStringFlags, partial);
        program.emit(NodeKind::PRTS);
        program.emit(NodeKind::ADD);  // one operand: the run stops
        program.emit(NodeKind::HALT);
        program.expectStopped(program.run(), "stack underflow");
        EXPECT_TRUE(program.target.pendingLine.empty());
        const Lines afterStop = lines(program.debug);
        ASSERT_FALSE(afterStop.empty());
        // With line buffering the unfinished text is the last debug line. In the in-place mode an
        // empty line already follows it, so the text is the last but one.
        EXPECT_EQ(buffered != 0 ? afterStop.back() : afterStop[afterStop.size() - 2], "partial");

        // The next run's output is a line of its own: two lines "partial", never one
        // "partialpartial".
        program.run();
        Lines written = lines(program.debug);
        // The two modes put empty lines in different places, so they are removed before the
        // comparison; what counts is that the two texts stand on separate lines.
        written.erase(std::remove(written.begin(), written.end(), ""), written.end());
        EXPECT_EQ(written, Lines({"partial", "partial"}));
    }
}

// Without buffering, text is appended to the line that is there, so two prints make "abcabc" until
// newLine() moves on. This mode adds no empty opening line and leaves programOutputStarted false,
// but an empty line follows the timing report.
TEST_F(MachineTest, UnbufferedOutputWritesOntoTheLastLine) {
    options.set(Options::kLineBuffered, 0);
    const auto abc = constant("abc", kTypeString);
    emit(NodeKind::FETCH, kLiteralStringFlags, abc);
    emit(NodeKind::PRTS);
    emit(NodeKind::FETCH, kLiteralStringFlags, abc);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(lines(debug), Lines({"abcabc", "Runtime: 0.00 seconds. SP = 0", ""}));
    EXPECT_EQ(debug.current(), 1);
    EXPECT_FALSE(target.programOutputStarted);
}

TEST_F(MachineTest, NoDestinationWritesNothing) {
    const auto abc = constant("abc", kTypeString);
    print(abc, kLiteralStringFlags);
    emit(NodeKind::HALT);
    const CodeImage image = codeImage(*context);
    // A run without an output target is allowed: the print instructions still execute and the
    // status is 0. Later tests rely on this to run machines without a trace.
    EXPECT_EQ(runMachine(image, nullptr, environment).status, 0);
}

TEST_F(MachineTest, TraceListsEachInstructionWithLiveValues) {
    options.set(Options::kTrace, 1);
    const auto x = global("x", kTypeInteger);
    const auto five = constant("5", kTypeInteger);
    const auto f = global("f", kTypeFloat, 0, "2.5");
    emit(NodeKind::FETCH, kLiteralIntegerFlags, five);
    emit(NodeKind::STORE, kGlobalInteger, x);
    emit(NodeKind::INC, kGlobalInteger, x);
    emit(NodeKind::FETCH, kGlobalFloat, f);
    // Jump distances count from the jump's own position, so 1 leads to the next instruction. The
    // listing goes on at 5 whether or not the jump is taken.
    emit(NodeKind::JZ, 0, 1);
    emit(NodeKind::FETCH, kLiteralStringFlags, kNullSlot);
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    // Constants appear in angle brackets and variables in braces, floats with three decimals. The
    // value is the one before the instruction runs: INC shows 5, not 6. STORE lists its target
    // without a value, and HALT adds no line of its own.
    EXPECT_EQ(lines(output), Lines({
                                 "0     FETCH       [" + slotText(five) + "]<5>",
                                 "1     STORE       [" + slotText(x) + "]",
                                 "2     INC         [" + slotText(x) + "]{5}",
                                 "3     FETCH       [" + slotText(f) + "]{2.500}",
                                 "4     JZ          (1)",
                                 "5     FETCH       [0]<NULL>",
                                 "VM Ended.",
                             }));
}

// A value carries an integer, a float and a text side by side. STORE copies the one that its
// target's type names, whatever type the value had, and printing a variable picks the
// representation by the same kind of flag.
TEST_F(MachineTest, FetchAndStoreScalarsCopyOneRepresentation) {
    const auto x = global("x", kTypeInteger);
    const auto s = global("s", kTypeString);
    const auto f = global("f", kTypeFloat);
    const auto five = constant("5", kTypeInteger);
    const auto hi = constant("hi", kTypeString);
    const auto twoAndAHalf = constant("2.5", kTypeFloat);
    const auto one = constant("1.0", kTypeFloat);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, five);
    emit(NodeKind::STORE, kGlobalInteger, x);
    emit(NodeKind::FETCH, kLiteralStringFlags, hi);
    emit(NodeKind::STORE, kGlobalString, s);
    emit(NodeKind::FETCH, kLiteralFloatFlags, twoAndAHalf);
    emit(NodeKind::STORE, kGlobalFloat, f);
    print(x, kGlobalInteger);
    print(s, kGlobalString);
    print(f, kGlobalFloat);
    // 2.5 + 1.0 leaves the float 3.5 beside the integer 2 read from the text "2.5": an
    // integer variable takes that integer, unconverted.
    emit(NodeKind::FETCH, kLiteralFloatFlags, twoAndAHalf);
    emit(NodeKind::FETCH, kLiteralFloatFlags, one);
    emit(NodeKind::ADD);
    emit(NodeKind::STORE, kGlobalInteger, x);
    print(x, kGlobalInteger);
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"5", "hi", "2.5", "2"}));
}

// The text "0.5" reads as the integer 0, so JZ jumps although the float is not zero. The report's
// SP of 0 shows that JZ also takes its operand off the stack.
TEST_F(MachineTest, JumpIfZeroReadsOnlyTheInteger) {
    const auto half = global("half", kTypeFloat, 0, "0.5");
    const auto no = constant("not taken", kTypeString);
    const auto yes = constant("taken", kTypeString);
    emit(NodeKind::FETCH, kGlobalFloat, half);
    // The target is not known yet, so the jump is emitted without one, and land() fills in the
    // distance once the code to be skipped has been emitted.
    const int jump = emit(NodeKind::JZ);
    print(no, kLiteralStringFlags);
    land(jump, here());
    print(yes, kLiteralStringFlags);
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"taken"}));
    EXPECT_EQ(lines(debug).back(), "Runtime: 0.00 seconds. SP = 0");
}

TEST_F(MachineTest, ArrayElementsByIndexVariableAndFromTheStack) {
    const auto a = global("a", kTypeInteger, 3);
    const auto names = global("names", kTypeString, 2);
    const auto two = global("i", kTypeInteger, 0, "2");
    const auto seven = constant("7", kTypeInteger);
    const auto nine = constant("9", kTypeInteger);
    const auto one = constant("1", kTypeInteger);
    const auto hi = constant("hi", kTypeString);
    // An element's index comes either from a record named by the second operand, here flagged as a
    // global, or from the top of the stack. The array flag goes with both ways, and the type bits
    // still choose which representation moves.
    const std::uint16_t byVariable = kGlobalInteger | kFlagArray | kFlagGlobalB;
    const std::uint16_t fromStack = kGlobalInteger | kFlagArray | kFlagIndexOnStack;
    const std::uint16_t textElement = kGlobalString | kFlagArray | kFlagIndexOnStack;
    emit(NodeKind::FETCH, kLiteralIntegerFlags, seven);  // a[i] = 7
    emit(NodeKind::STORE, byVariable, a, two);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, nine);  // a[1] = 9: value, then index
    emit(NodeKind::FETCH, kLiteralIntegerFlags, one);
    emit(NodeKind::STORE, fromStack, a);
    emit(NodeKind::FETCH, kLiteralStringFlags, hi);  // names[1] = "hi"
    emit(NodeKind::FETCH, kLiteralIntegerFlags, one);
    emit(NodeKind::STORE, textElement, names);
    emit(NodeKind::FETCH, byVariable, a, two);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::FETCH, kLiteralIntegerFlags, one);  // the element replaces its index
    emit(NodeKind::FETCH, fromStack, a);
    emit(NodeKind::PRTS);
    newLine();
    // The shared zero record serves as the index here. Element 0 was not assigned by this program,
    // so it prints its initial 0.
    emit(NodeKind::FETCH, byVariable, a, kZeroSlot);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::FETCH, kLiteralIntegerFlags, one);
    emit(NodeKind::FETCH, textElement, names);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"7", "9", "0", "hi"}));
    // SP is back at 0, which shows that a STORE with its index on the stack takes off both the
    // index and the value below it.
    EXPECT_EQ(lines(debug).back(), "Runtime: 0.00 seconds. SP = 0");
}

// STORE into a pointer keeps where the value came from rather than the value itself. Fetching x
// and storing into p makes p stand for x and print 5; after the same with a[2], p prints the
// element's 7.
TEST_F(MachineTest, PointersFollowTheVariableOrElementTheyWereStoredFrom) {
    const auto p = global("p", kTypePointer);
    const auto x = global("x", kTypeInteger, 0, "5");
    const auto a = global("a", kTypeInteger, 3);
    const auto two = global("i", kTypeInteger, 0, "2");
    const auto seven = constant("7", kTypeInteger);
    const std::uint16_t element = kGlobalInteger | kFlagArray | kFlagGlobalB;
    emit(NodeKind::FETCH, kGlobalInteger, x);  // p points at x
    emit(NodeKind::STORE, kGlobalPointer, p);
    print(p, kGlobalPointer);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, seven);  // a[2] = 7
    emit(NodeKind::STORE, element, a, two);
    emit(NodeKind::FETCH, element, a, two);  // p points at a[2]
    emit(NodeKind::STORE, kGlobalPointer, p);
    print(p, kGlobalPointer);
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"5", "7"}));
}

// The numbers run as follows: x goes from 5 to 6 by INC and to 36 when ACCU adds y. DEC takes the
// integer beside f from 2 to 1, while its float still prints 2.5. Storing f into the integer x
// then brings out that 1.
TEST_F(MachineTest, IncDecAndAccumulateChangeOnlyTheInteger) {
    const auto x = global("x", kTypeInteger, 0, "5");
    const auto y = global("y", kTypeInteger, 0, "30");
    const auto f = global("f", kTypeFloat, 0, "2.5");  // integer 2 from its text
    emit(NodeKind::INC, kGlobalInteger, x);
    emit(NodeKind::ACCU, kGlobalInteger, x, y);
    emit(NodeKind::DEC, kGlobalFloat, f);
    print(x, kGlobalInteger);
    print(f, kGlobalFloat);
    emit(NodeKind::FETCH, kGlobalFloat, f);
    emit(NodeKind::STORE, kGlobalInteger, x);
    print(x, kGlobalInteger);
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"36", "2.5", "1"}));
}

// ---- calls ----

// A program calling inc(x) once: inc adds 1 to its parameter and returns it. With
// byReference the parameter is bound to the argument's record, as for a function declared
// with @@; otherwise the parameter is a fresh local that receives a copy.
class CallTest : public MachineTest {
  protected:
    // Lays out the caller first and the function behind the caller's HALT. The caller opens a
    // frame, fetches the argument, calls, prints the returned value and then prints the record
    // given as `shown`, which reveals whether the call changed it. parameterCount goes into
    // PUSHSP: 0 leaves the parameter a copy, 1 binds it to the argument's record.
    void build(std::uint16_t parameterCount, std::uint16_t argument, std::uint16_t argumentFlags,
               std::uint16_t shown, std::uint16_t shownFlags) {
        const auto one = constant("1", kTypeInteger);
        const int pushFrame = emit(NodeKind::PUSHSP, 0, 0, parameterCount);
        emit(NodeKind::FETCH, argumentFlags, argument);
        const int call = emit(NodeKind::CALL);
        emit(NodeKind::PRTS);
        newLine();
        print(shown, shownFlags);
        const int entry = emit(NodeKind::HALT);
        // A function is named by the position just before its first instruction, here that of the
        // HALT. It is known only after the caller has been emitted, so PUSHSP and CALL are patched
        // together and must agree.
        at(pushFrame).a = at(call).a = static_cast<std::int16_t>(entry);
        local(entry, 0, "n", kTypeInteger);
        // The function's first instruction takes the argument from the stack into local 0. Without
        // the global flag, the operand 0 is a number within the frame, not a record number in the
        // store.
        emit(NodeKind::STORE, kFlagInteger, 0);
        emit(NodeKind::FETCH, kFlagInteger, 0);
        emit(NodeKind::FETCH, kLiteralIntegerFlags, one);
        emit(NodeKind::ADD);
        emit(NodeKind::STORE, kFlagInteger, 0);
        emit(NodeKind::FETCH, kFlagInteger, 0);
        emit(NodeKind::RET);
    }
};

TEST_F(CallTest, PlainParametersAreCopies) {
    const auto x = global("x", kTypeInteger, 0, "5");
    build(0, x, kGlobalInteger, x, kGlobalInteger);
    ASSERT_EQ(run().status, 0);
    // The call returns 5 + 1 = 6, and x still holds 5 because the addition went to the parameter's
    // own record.
    EXPECT_EQ(printed(), Lines({"6", "5"}));
    EXPECT_EQ(lines(debug).back(), "Runtime: 0.00 seconds. SP = 0");
}

TEST_F(CallTest, ByReferenceParametersAreTheCallersVariable) {
    const auto x = global("x", kTypeInteger, 0, "5");
    build(1, x, kGlobalInteger, x, kGlobalInteger);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"6", "6"}));
}

// The constant's record is the parameter here, so writing 7 + 1 into the parameter changes the
// constant. The second print fetches the same literal again and shows 8.
TEST_F(CallTest, ALiteralArgumentBindsToTheConstantItself) {
    const auto seven = constant("7", kTypeInteger);
    build(1, seven, kLiteralIntegerFlags, seven, kLiteralIntegerFlags);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"8", "8"}));
}

// r(n): t = n; if n > 0 then r(n - 1); print t; return t. Each level must find its own t.
TEST_F(MachineTest, RecursionKeepsEachLevelsLocals) {
    const auto three = constant("3", kTypeInteger);
    const auto one = constant("1", kTypeInteger);
    const int pushFrame = emit(NodeKind::PUSHSP);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, three);
    const int call = emit(NodeKind::CALL);
    emit(NodeKind::PRTS);
    newLine();
    const int entry = emit(NodeKind::HALT);
    const auto n = local(entry, 0, "n", kTypeInteger);
    const auto t = local(entry, 1, "t", kTypeInteger);
    const auto discard = local(entry, 2, "d", kTypeInteger);
    at(pushFrame).a = at(call).a = static_cast<std::int16_t>(entry);
    emit(NodeKind::STORE, kFlagInteger, n);
    emit(NodeKind::FETCH, kFlagInteger, n);
    emit(NodeKind::STORE, kFlagInteger, t);
    emit(NodeKind::FETCH, kFlagInteger, n);
    // The test n > 0 gives 0 at the innermost level, and JZ then skips the recursive call; without
    // this the calls would not end.
    emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);
    emit(NodeKind::GT);
    const int skip = emit(NodeKind::JZ);
    emit(NodeKind::PUSHSP, 0, static_cast<std::int16_t>(entry));
    emit(NodeKind::FETCH, kFlagInteger, n);
    emit(NodeKind::FETCH, kLiteralIntegerFlags, one);
    emit(NodeKind::SUB);
    emit(NodeKind::CALL, 0, static_cast<std::int16_t>(entry));
    // The inner call's result has to be taken off the stack before t is printed. The store into d
    // does that and so keeps the stack level on each return.
    emit(NodeKind::STORE, kFlagInteger, discard);
    land(skip, here());
    emit(NodeKind::FETCH, kFlagInteger, t);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::FETCH, kFlagInteger, t);
    emit(NodeKind::RET);
    ASSERT_EQ(run().status, 0);
    // Printing happens on the way back: the innermost level prints 0, then 1, 2 and 3 follow. The
    // last 3 is the value returned to the caller. If the levels shared one t, the same number
    // would show throughout.
    EXPECT_EQ(printed(), Lines({"0", "1", "2", "3", "3"}));
    EXPECT_EQ(lines(debug).back(), "Runtime: 0.00 seconds. SP = 0");
}

// Whatever a function leaves above its first result slot is dropped by RET.
TEST_F(MachineTest, ReturnLeavesTheSlotAboveTheSavedSp) {
    const auto first = constant("first", kTypeString);
    const auto second = constant("second", kTypeString);
    emit(NodeKind::FETCH, kLiteralStringFlags, kNullSlot);  // something below the frame
    const int pushFrame = emit(NodeKind::PUSHSP);
    const int call = emit(NodeKind::CALL);
    emit(NodeKind::PRTS);
    newLine();
    const int entry = emit(NodeKind::HALT);
    at(pushFrame).a = at(call).a = static_cast<std::int16_t>(entry);
    // The function leaves three texts. RET keeps the lowest, "first", in the slot above the SP
    // that PUSHSP saved, and drops the two above it.
    emit(NodeKind::FETCH, kLiteralStringFlags, first);
    emit(NodeKind::FETCH, kLiteralStringFlags, second);
    emit(NodeKind::FETCH, kLiteralStringFlags, second);
    emit(NodeKind::RET);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"first"}));
    // The remaining 1 is the value fetched before the frame was opened: RET did not cut below the
    // saved SP, and PRTS consumed the result.
    EXPECT_EQ(lines(debug).back(), "Runtime: 0.00 seconds. SP = 1");
}

// FUNCADDR takes the same number as CALL, one before the function's first instruction, so 41
// becomes 42.
TEST_F(MachineTest, FunctionAddressIsItsFirstInstruction) {
    emit(NodeKind::FUNCADDR, 0, 41);
    emit(NodeKind::PRTS);
    newLine();
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(printed(), Lines({"42"}));
}

// ---- stops ----

TEST_F(MachineTest, The384thPushSucceeds) {
    for (int push = 0; push < 384; ++push)
        emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);
    emit(NodeKind::HALT);
    ASSERT_EQ(run().status, 0);
    EXPECT_EQ(lines(debug).back(), "Runtime: 0.00 seconds. SP = 384");
}

// One failing program: the name appears in the test trace, build fills a fresh harness, and reason
// is the exact stop text. The builder is a plain function pointer, so the lambdas in the table
// cannot capture anything and must take all they need from the harness.
struct StopCase {
    const char* name;
    void (*build)(Harness& program);
    const char* reason;
};

// Emits a function that calls itself without any test, so its RET is not reached. The number of
// locals decides which limit ends it: with ten, the records of the open frames fill the store
// first; with none, the limit on nested calls is met.
void recurseForever(Harness& program, int locals) {
    const int pushFrame = program.emit(NodeKind::PUSHSP);
    const int call = program.emit(NodeKind::CALL);
    const int entry = program.emit(NodeKind::HALT);
    program.at(pushFrame).a = program.at(call).a = static_cast<std::int16_t>(entry);
    for (int number = 0; number < locals; ++number)
        program.local(entry, static_cast<std::uint16_t>(number), "v" + std::to_string(number),
                      kTypeInteger);
    program.emit(NodeKind::PUSHSP, 0, static_cast<std::int16_t>(entry));
    program.emit(NodeKind::CALL, 0, static_cast<std::int16_t>(entry));
    program.emit(NodeKind::RET);
}

// The first entry has to stay the 385 pushes of a literal, because a later test picks it by index
// to check its status.
const StopCase kStopCases[] = {
    {"stack overflow",
     [](Harness& p) {
         for (int push = 0; push < 385; ++push)
             p.emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);
         p.emit(NodeKind::HALT);
     },
     "stack overflow"},
    {"stack overflow on a size push",
     [](Harness& p) {
         // SIZE puts its result on the stack by itself, so its push has to respect the same depth
         // of 384 as FETCH does.
         for (int push = 0; push < 385; ++push)
             p.emit(NodeKind::SIZE, kLiteralIntegerFlags, 1);
         p.emit(NodeKind::HALT);
     },
     "stack overflow"},
    {"element index from the stack",
     [](Harness& p) {
         const auto a = p.global("a", kTypeInteger, 3);
         // An array of three has elements 0 to 2, so 3 is the first index beyond it.
         p.emit(NodeKind::FETCH, kLiteralIntegerFlags, p.constant("3", kTypeInteger));
         p.emit(NodeKind::FETCH, kGlobalInteger | kFlagArray | kFlagIndexOnStack, a);
         p.emit(NodeKind::HALT);
     },
     "array index 3 outside 0..2"},
    {"negative element index in a store",
     [](Harness& p) {
         const auto a = p.global("a", kTypeFloat, 2);
         const auto minusOne = p.global("i", kTypeInteger, 0, "-1");
         p.emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);
         // The value is pushed first and the index comes from a variable holding -1. This covers
         // the lower bound, and a write instead of a read.
         p.emit(NodeKind::STORE, kGlobalFloat | kFlagArray | kFlagGlobalB, a, minusOne);
         p.emit(NodeKind::HALT);
     },
     "array index -1 outside 0..1"},
    {"globals beyond the store",
     [](Harness& p) {
         // Moving the counter of globals forward places the next one beyond the store without
         // declaring thousands of them. The declaration itself goes through; the stop comes when
         // the program is run.
         p.context->nextGlobal = 4098;
         p.global("far", kTypeInteger);
         p.emit(NodeKind::HALT);
     },
     "store full"},
    {"locals of deep recursion", [](Harness& p) { recurseForever(p, 10); }, "store full"},
    {"recursion without locals", [](Harness& p) { recurseForever(p, 0); }, "too many nested calls"},
    {"integer division by zero",
     [](Harness& p) {
         p.emit(NodeKind::FETCH, kLiteralIntegerFlags, p.constant("5", kTypeInteger));
         p.emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);
         p.emit(NodeKind::DIV);
         p.emit(NodeKind::HALT);
     },
     "division by zero"},
    {"integer remainder by zero",
     [](Harness& p) {
         p.emit(NodeKind::FETCH, kLiteralIntegerFlags, p.constant("5", kTypeInteger));
         p.emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);
         p.emit(NodeKind::MOD);
         p.emit(NodeKind::HALT);
     },
     "division by zero"},
    {"pointer beyond the store",
     [](Harness& p) {
         // The pointer's initial text gives its address. 5000 lies outside the store, whereas 4000
         // in the next case lies inside it but holds no record; both must stop before anything is
         // read through the pointer.
         p.emit(NodeKind::FETCH, kGlobalPointer, p.global("p", kTypePointer, 0, "5000"));
         p.emit(NodeKind::HALT);
     },
     "invalid pointer"},
    {"pointer to an address without a record",
     [](Harness& p) {
         p.emit(NodeKind::FETCH, kGlobalPointer, p.global("p", kTypePointer, 0, "4000"));
         p.emit(NodeKind::HALT);
     },
     "invalid pointer"},
    {"pointer into a returned frame",
     [](Harness& p) {
         // f stores the address of its local into the global pointer; after RET it names
         // no record.
         const auto pointer = p.global("p", kTypePointer);
         const int pushFrame = p.emit(NodeKind::PUSHSP);
         const int call = p.emit(NodeKind::CALL);
         p.emit(NodeKind::FETCH, kGlobalPointer, pointer);
         const int entry = p.emit(NodeKind::HALT);
         p.at(pushFrame).a = p.at(call).a = static_cast<std::int16_t>(entry);
         p.local(entry, 0, "v", kTypeInteger);
         // Fetching the local leaves its address with the value, and the STORE into the pointer
         // keeps that address. It outlives the frame, so the caller's FETCH through the pointer
         // after the return has to notice that the record is gone.
         p.emit(NodeKind::FETCH, kFlagInteger, 0);
         p.emit(NodeKind::STORE, kGlobalPointer, pointer);
         p.emit(NodeKind::RET);
     },
     "invalid pointer"},
    {"dim below zero",
     [](Harness& p) {
         p.global("a", kTypeInteger, -1);
         p.emit(NodeKind::HALT);
     },
     "array size -1 out of range"},
    {"dim above 32767",
     [](Harness& p) {
         // One above the largest size, 32767. Like the negative size before it, it is reported by
         // the run, not by the declaration.
         p.global("a", kTypeString, 32768);
         p.emit(NodeKind::HALT);
     },
     "array size 32768 out of range"},
    {"redim below zero",
     [](Harness& p) {
         const auto a = p.global("a", kTypeInteger, 2);
         // REDIM takes the new size from the stack, so it can be known only at run time and needs
         // the same range check as a declared size.
         p.emit(NodeKind::FETCH, kLiteralIntegerFlags, p.constant("-5", kTypeInteger));
         p.emit(NodeKind::REDIM, kGlobalInteger | kFlagArray, a);
         p.emit(NodeKind::HALT);
     },
     "array size -5 out of range"},
    {"text doubling",
     [](Harness& p) {
         const auto s = p.global("s", kTypeString, 0, "x");
         // Each turn stores s + s back into s, so the length goes 1, 2, 4, 8 and so on. The limit
         // on text length ends the otherwise endless loop after a few dozen turns at most.
         const int loop = p.emit(NodeKind::FETCH, kGlobalString, s);
         p.emit(NodeKind::FETCH, kGlobalString, s);
         p.emit(NodeKind::ADD);
         p.emit(NodeKind::STORE, kGlobalString, s);
         p.land(p.emit(NodeKind::JMP), loop);
     },
     "text too long"},
    {"jump before the code",
     [](Harness& p) {
         // The distance counts from the jump itself, so -1 at position 0 leads to -1, before the
         // first instruction.
         p.emit(NodeKind::JMP, 0, -1);
         p.emit(NodeKind::HALT);
     },
     "invalid jump"},
    {"call beyond the code",
     [](Harness& p) {
         // The function number 500 lies far behind these three instructions, so the call has no
         // valid place to go on.
         p.emit(NodeKind::PUSHSP, 0, 500);
         p.emit(NodeKind::CALL, 0, 500);
         p.emit(NodeKind::HALT);
     },
     "invalid jump"},
    {"return from the global code",
     [](Harness& p) {
         // No frame is open in the global code, so RET has no place to return to, and this is
         // reported as a jump fault rather than a stack fault.
         p.emit(NodeKind::RET);
         p.emit(NodeKind::HALT);
     },
     "invalid jump"},
    {"running off the end", [](Harness& p) { p.emit(NodeKind::NOOP); }, "invalid jump"},
    {"popping an empty stack",
     [](Harness& p) {
         p.emit(NodeKind::ADD);
         p.emit(NodeKind::HALT);
     },
     "stack underflow"},
    {"a binary operator with one operand",
     [](Harness& p) {
         // One operand is present, so this checks that a binary operator needs two and not merely
         // a stack that is not empty.
         p.emit(NodeKind::FETCH, kLiteralStringFlags, kNullSlot);
         p.emit(NodeKind::MUL);
         p.emit(NodeKind::HALT);
     },
     "stack underflow"},
    {"a unary operator without an operand",
     [](Harness& p) {
         p.emit(NodeKind::NEG);
         p.emit(NodeKind::HALT);
     },
     "stack underflow"},
    {"an endless loop under a step limit",
     [](Harness& p) {
         p.environment.maxSteps = 1000;
         // A distance of 0 leads back to the jump itself, the shortest endless loop; the limit of
         // 1000 steps is what ends it.
         p.emit(NodeKind::JMP, 0, 0);
     },
     "step limit reached"},
    {"an endless loop polled",
     [](Harness& p) {
         // A poll that returns a text ends the run, and that text becomes the stop reason. An
         // empty optional lets the run go on.
         p.environment.poll = [] { return std::optional<Text>(u"stopped by the user"); };
         p.emit(NodeKind::JMP, 0, 0);
     },
     "stopped by the user"},
};

TEST(MachineStops, EachStopReportsItsReasonInsteadOfTheReport) {
    for (const StopCase& c : kStopCases) {
        SCOPED_TRACE(c.name);
        // A harness per case, since builders change options of the run such as maxSteps and poll,
        // and the store of one program must not reach the next.
        Harness program;
        c.build(program);
        const RunResult result = program.run();
        program.expectStopped(result, c.reason);
    }
}

TEST(MachineStops, StackOverflowKeepsItsHistoricStatus) {
    Harness program;
    // Relies on entry 0 of the table being the stack overflow; this stop has a status constant of
    // its own besides its reason.
    kStopCases[0].build(program);
    EXPECT_EQ(program.run().status, kRunStackOverflow);
}

// A RET whose caller's stack is full stops with the frame still the callee's, its records
// given up as every return gives them up (the debugger shows the frame as the stop left it).
TEST(MachineStops, AReturnOntoAFullStackStopsWithTheFrameItsRecordsGivenUp) {
    Harness harness;
    for (int push = 0; push < 384; ++push)
        harness.emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);
    const int pushFrame = harness.emit(NodeKind::PUSHSP);
    const int call = harness.emit(NodeKind::CALL);
    const int entry = harness.emit(NodeKind::HALT);
    harness.at(pushFrame).a = harness.at(call).a = static_cast<std::int16_t>(entry);
    harness.local(entry, 0, "v", kTypeInteger);
    harness.emit(NodeKind::RET);
    const CodeImage image = codeImage(*harness.context);
    Machine machine(image, nullptr, harness.environment);
    ASSERT_TRUE(machine.start());
    machine.countdown = 1000;
    EXPECT_FALSE(machine.dispatch());
    EXPECT_EQ(S(machine.stopReason), "stack overflow");
    EXPECT_EQ(machine.frameIndex, 1);
    EXPECT_EQ(machine.pc, entry + 1);
    EXPECT_EQ(machine.store[machine.frames[1].base], nullptr);
}

TEST(MachineStops, WithoutACompiledProgram) {
    Harness program;
    // A default-made image holds no code. The run must report that through the target, like the
    // other stops, instead of looking for a first instruction.
    const RunResult result = runMachine(CodeImage{}, &program.target, program.environment);
    program.expectStopped(result, "no compiled program");
}

TEST_F(MachineTest, StepLimitCountsExactlyTheExecutedInstructions) {
    for (int step = 0; step < 5; ++step)
        emit(NodeKind::NOOP);
    emit(NodeKind::HALT);
    // Five NOOPs pass with a limit of 5, so the closing HALT does not count as a step; with 4 the
    // run stops before the fifth.
    environment.maxSteps = 5;
    EXPECT_EQ(run().status, 0);
    output.clear();
    debug.clear();
    environment.maxSteps = 4;
    expectStopped(run(), "step limit reached");
}

TEST_F(MachineTest, PollRunsAtLeastEvery65536Instructions) {
    // 150,000 instructions contain two full intervals of 65,536, so at least two polls are due.
    // The poll returns an empty optional and so lets the run reach its HALT.
    for (int step = 0; step < 150000; ++step)
        emit(NodeKind::NOOP);
    emit(NodeKind::HALT);
    int polls = 0;
    environment.poll = [&polls] {
        ++polls;
        return std::optional<Text>();
    };
    EXPECT_EQ(run().status, 0);
    EXPECT_GE(polls, 2);

    // With the trace on, the poll still runs on the same schedule.
    polls = 0;
    options.set(Options::kTrace, 1);
    EXPECT_EQ(run().status, 0);
    EXPECT_GE(polls, 2);
}

TEST(MachinePoll, SlowInstructionsMeetThePollSoon) {
    // Every pass builds a text of four million code units. Counted in instructions alone, the
    // first poll would come after 65,536 of them, minutes later; by then the step limit ends
    // the run instead.
    const auto compilation = compile("while (1) { s$ = strrep(\"ab\", 2000000); }\n");
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    RunEnvironment environment;
    // Below the 65,536 instructions of the poll interval, so a poll scheduled by instruction count
    // alone would come too late. The stop reason then tells which of the two ended the run.
    environment.maxSteps = 60000;
    environment.poll = [] { return std::optional<Text>(u"stopped by the user"); };
    const RunResult result = runMachine(codeImage(*compilation->context), nullptr, environment);
    EXPECT_EQ(S(result.stopReason), "stopped by the user");
}

// The image holds all a run needs: a second compile and the end of the context change nothing.
TEST(CodeImage, RunsAfterItsCompileIsGone) {
    auto compilation = compile(
        "int n = 4;\n"
        "declare f(1);\n"
        "func f(k) {\n"
        "    int j = 3;\n"
        "    return k * j;\n"
        "}\n"
        "s$ = \"total \";\n"
        "print(s$, f(n), \" \", eval(\"$n$ * 2\"), \"\\n\");\n");
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    const CodeImage image = codeImage(*compilation->context);
    // Compiling another program into the same context and then destroying the compilation shows up
    // any reference the image still holds into either of them.
    loadText(*compilation->context, crlf("m = 1;\n"));
    ASSERT_EQ(build(*compilation->context, &compilation->target), 0);
    compilation.reset();

    MemoryOutputList output, debug;
    Options options;
    options.set(Options::kWait, 0);
    OutputTarget target(output, debug, options);
    RunEnvironment environment;
    Calculator calculator;
    // The environment holds only a pointer, so the calculator must outlive the run. The program
    // needs it for eval().
    environment.calculator = &calculator;
    ASSERT_EQ(runMachine(image, &target, environment).status, kRunEnded);
    ASSERT_GE(debug.lines().size(), 2u);
    EXPECT_EQ(S(debug.lines()[1]), "total 12 8");
}

// Describes an operand as plain data, so that a fresh Value can be made from it for each run;
// applying an operator changes the Value it works on.
struct Operand {
    std::uint16_t flags;
    std::int64_t integer;
    double real;
    const char16_t* text;
};

// Operands in every form the operators meet. Each carries three different representations, so
// a path that touches the wrong one, or drops a bit it should keep, shows.
std::vector<Operand> operandForms() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // The rows target particular slips. The lowest integer meets -1, whose quotient does not fit.
    // The integer 0 stands beside the float 9.0, and -0.0 shows a lost sign bit. Two rows have
    // both number flags or no flag, so that code testing a single type bit is caught. The fourteen
    // forms give 196 pairs per operator.
    return {
        {kFlagInteger, 7, 2.5, u"x"},
        {kFlagInteger, -1, -0.5, u""},
        {kFlagInteger, 0, 9.0, u"0"},
        {kFlagInteger, lowest, 1.0, u"m"},
        {kFlagInteger | kFlagConstant | kFlagGlobalA, 3, 0.25, u"3"},
        {kFlagInteger | kFlagArray, 5, 4.0, u"a"},
        {kFlagFloat, 11, 2.5, u"f"},
        {kFlagFloat, 1, -0.0, u""},
        {kFlagFloat, 2, nan, u"n"},
        {kFlagFloat | kFlagConstant, 4, 1e300, u"big"},
        {kFlagFloat | kFlagArray, 6, 0.0, u"z"},
        {kFlagString, 8, 3.5, u"12"},
        {kFlagInteger | kFlagFloat, 9, 1.5, u"b"},
        {0, 10, 6.5, u"none"},
    };
}

// Both the fast-path test and the fused-step test loop over this list, so a new binary operator is
// covered by them once it is added here.
constexpr NodeKind kBinaryOperators[] = {NodeKind::ADD, NodeKind::SUB, NodeKind::MUL, NodeKind::DIV,
                                         NodeKind::MOD, NodeKind::LT,  NodeKind::LE,  NodeKind::GT,
                                         NodeKind::GE,  NodeKind::EQ,  NodeKind::NE,  NodeKind::AND,
                                         NodeKind::OR,  NodeKind::XOR};

// Sets the representations independently, which is how they can disagree. The source is left as a
// new Value has it; a caller that compares sources must set it.
Value valueOf(const Operand& operand) {
    Value value;
    value.flags = operand.flags;
    value.integer() = operand.integer;
    value.real() = operand.real;
    value.setText(operand.text);
    return value;
}

// Comparing the bytes tells -0.0 from 0.0, which == would treat as equal. Two NaNs count as the
// same even with different bits, since the operators need not agree on those.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Flags and text together identify an operand form: the empty text occurs twice in the table, but
// with different flags.
std::string describe(NodeKind op, const Operand& l, const Operand& r) {
    return std::string(kindName(op)) + " " + std::to_string(l.flags) + "/" + S(Text(l.text)) +
           " with " + std::to_string(r.flags) + "/" + S(Text(r.text));
}

// The dispatch loop runs the common operand forms of the operators inline; whatever form the
// operands take, the slot left behind must be exactly what the full operator makes of it.
TEST(OperatorFastPaths, LeaveWhatTheFullOperatorLeaves) {
    const std::vector<Operand> operands = operandForms();
    for (const NodeKind op : kBinaryOperators) {
        Harness harness;
        const std::uint16_t left = harness.global("l", kTypeInteger);
        const std::uint16_t right = harness.global("r", kTypeInteger);
        harness.emit(NodeKind::FETCH, kGlobalInteger, static_cast<std::int16_t>(left));
        harness.emit(NodeKind::FETCH, kGlobalInteger, static_cast<std::int16_t>(right));
        harness.emit(op);
        harness.emit(NodeKind::HALT);
        const CodeImage image = codeImage(*harness.context);
        for (const Operand& l : operands) {
            for (const Operand& r : operands) {
                SCOPED_TRACE(describe(op, l, r));
                Machine machine(image, nullptr, harness.environment);
                // start() has to come first: the records that the next lines overwrite exist in
                // the store only after it. The program fetches both as integer globals, and the
                // forms put into the records supply the other flags.
                ASSERT_TRUE(machine.start());
                *machine.store[left] = valueOf(l);
                *machine.store[right] = valueOf(r);
                Value expected = valueOf(l);
                // applyBinary works in place on the left operand. In the machine that operand
                // arrives by FETCH, which notes the record it came from, so the expected value
                // needs the same source before the operator runs.
                expected.source = left;
                const OperatorFault fault = applyBinary(op, expected, valueOf(r));
                const bool ended = machine.dispatch();
                // When the full operator reports a fault, as for an integer division by zero, the
                // machine must stop too; there is then no result slot to compare.
                if (fault != OperatorFault::None) {
                    EXPECT_FALSE(ended);
                    EXPECT_TRUE(machine.stopped());
                    continue;
                }
                ASSERT_TRUE(ended) << S(machine.stopReason);
                // Two values were pushed and the operator left one. Slots count from 1, so the
                // result is in stack[1].
                ASSERT_EQ(machine.sp, 1);
                const Value& result = machine.stack[1];
                EXPECT_EQ(result.flags, expected.flags);
                EXPECT_EQ(result.integer(), expected.integer());
                EXPECT_TRUE(sameBits(result.real(), expected.real()))
                    << result.real() << " " << expected.real();
                EXPECT_EQ(S(result.text()), S(expected.text()));
                EXPECT_EQ(result.source, expected.source);
            }
        }
    }
}

enum class Tail {
    None,
    Store,
    StoreIntoFloat,
    JumpIfZero,
    JumpOutOfTheCode,
    Add,  // FETCH m first, then ADD after op: op's result is ADD's right operand
    Subtract,
    Multiply,
    Divide,
    AddWithNothingBelow  // ADD after op with nothing under op's result: a stack underflow
};

// Runs FETCH l, FETCH r, op and the tail over every pair of operand forms, once one
// instruction at a time through the plain loop with the trace on and once in one batch, and
// compares what they leave. With `apart`, a NOOP between the FETCHes leaves only the second FETCH
// and op to fuse.
void expectFusedAsStepped(NodeKind op, Tail tail, bool apart) {
    Harness harness;
    const std::uint16_t left = harness.global("l", kTypeInteger);
    const std::uint16_t right = harness.global("r", kTypeInteger);
    const std::uint16_t target = harness.global("t", kTypeInteger);
    const std::uint16_t real = harness.global("f", kTypeFloat);
    const std::uint16_t marker = harness.global("m", kTypeInteger);
    const bool operatorTail = tail == Tail::Add || tail == Tail::Subtract ||
                              tail == Tail::Multiply || tail == Tail::Divide;
    if (operatorTail)
        harness.emit(NodeKind::FETCH, kGlobalInteger, static_cast<std::int16_t>(marker));
    harness.emit(NodeKind::FETCH, kGlobalInteger, static_cast<std::int16_t>(left));
    if (apart) harness.emit(NodeKind::NOOP);
    harness.emit(NodeKind::FETCH, kGlobalInteger, static_cast<std::int16_t>(right));
    harness.emit(op);
    if (tail == Tail::Store)
        harness.emit(NodeKind::STORE, kGlobalInteger, static_cast<std::int16_t>(target));
    if (tail == Tail::StoreIntoFloat)
        harness.emit(NodeKind::STORE, kGlobalFloat, static_cast<std::int16_t>(real));
    if (tail == Tail::JumpIfZero) {
        // Not taken: INC m runs; taken: it is skipped.
        harness.emit(NodeKind::JZ, 0, 2);
        harness.emit(NodeKind::INC, kGlobalInteger, static_cast<std::int16_t>(marker));
    }
    if (tail == Tail::JumpOutOfTheCode) harness.emit(NodeKind::JZ, 0, 100);
    if (tail == Tail::Add || tail == Tail::AddWithNothingBelow) harness.emit(NodeKind::ADD);
    if (tail == Tail::Subtract) harness.emit(NodeKind::SUB);
    if (tail == Tail::Multiply) harness.emit(NodeKind::MUL);
    if (tail == Tail::Divide) harness.emit(NodeKind::DIV);
    harness.emit(NodeKind::HALT);
    const CodeImage image = codeImage(*harness.context);
    harness.options.set(Options::kTrace, 1);
    const std::vector<Operand> operands = operandForms();
    for (const Operand& l : operands) {
        for (const Operand& r : operands) {
            SCOPED_TRACE(describe(op, l, r) + " tail " + std::to_string(static_cast<int>(tail)) +
                         (apart ? " apart" : ""));
            RunEnvironment plain = harness.environment;
            plain.plainLoop = true;
            Machine stepped(image, &harness.target, plain);
            Machine fused(image, nullptr, harness.environment);
            for (Machine* machine : {&stepped, &fused}) {
                ASSERT_TRUE(machine->start());
                *machine->store[left] = valueOf(l);
                *machine->store[right] = valueOf(r);
                machine->store[target]->setText(u"old");
                machine->store[real]->real() = 0.5;
                machine->store[marker]->integer() = 7;
            }
            // The whole program in the first batch.
            fused.countdown = 100;
            const bool steppedEnded = stepped.dispatch();
            EXPECT_EQ(fused.dispatch(), steppedEnded);
            EXPECT_EQ(S(fused.stopReason), S(stepped.stopReason));
            EXPECT_EQ(fused.pc, stepped.pc);
            EXPECT_EQ(fused.sp, stepped.sp);
            for (const int slot : {1, 2, 3}) {
                const Value& a = fused.stack[slot];
                const Value& b = stepped.stack[slot];
                EXPECT_EQ(a.flags, b.flags) << "slot " << slot;
                EXPECT_EQ(a.integer(), b.integer()) << "slot " << slot;
                EXPECT_TRUE(sameBits(a.real(), b.real())) << "slot " << slot;
                EXPECT_EQ(S(a.text()), S(b.text())) << "slot " << slot;
                EXPECT_EQ(a.source, b.source) << "slot " << slot;
            }
            for (const std::uint16_t variable : {target, real, marker}) {
                const Value& a = *fused.store[variable];
                const Value& b = *stepped.store[variable];
                EXPECT_EQ(a.integer(), b.integer()) << "variable " << variable;
                EXPECT_TRUE(sameBits(a.real(), b.real())) << "variable " << variable;
                EXPECT_EQ(S(a.text()), S(b.text())) << "variable " << variable;
            }
        }
    }
}

// FETCHes followed by an operator, and the JZ, STORE, ADD, SUB, MUL or DIV after it, run as one
// step when the countdown grants them all. Run that way, or one instruction at a time, every slot,
// every variable and the place the run goes on must come out the same.
TEST(FusedSteps, LeaveWhatOneInstructionAtATimeLeaves) {
    for (const NodeKind op : kBinaryOperators)
        for (const Tail tail : {Tail::None, Tail::Store, Tail::StoreIntoFloat, Tail::JumpIfZero,
                                Tail::JumpOutOfTheCode, Tail::Add, Tail::Subtract, Tail::Multiply,
                                Tail::Divide, Tail::AddWithNothingBelow})
            for (const bool apart : {false, true})
                expectFusedAsStepped(op, tail, apart);
}

// One program run under the harness's step limit twice: through the plain loop at the trace's
// pace, one instruction a batch, and through the threaded loop in large batches from the start, so
// that the limit meets fused steps everywhere. The two must end alike.
struct SteppedAndFused {
    SteppedAndFused(const CodeImage& image, Harness& harness)
        : plain(plainOf(harness.environment)),
          stepped(image, &harness.target, plain),
          fused(image, nullptr, harness.environment) {
        fused.batchLimit = kPollInterval;
        one = stepped.run();
        all = fused.run();
        EXPECT_EQ(all.status, one.status);
        EXPECT_EQ(S(all.stopReason), S(one.stopReason));
        EXPECT_EQ(fused.pc, stepped.pc);
        EXPECT_EQ(fused.sp, stepped.sp);
        // Only the threaded loop makes labels: each run went through the loop it was meant to.
        EXPECT_EQ(stepped.threadedLabels.size(), 0u);
        EXPECT_NE(fused.threadedLabels.size(), 0u);
    }
    static RunEnvironment plainOf(const RunEnvironment& environment) {
        RunEnvironment copy = environment;
        copy.plainLoop = true;
        return copy;
    }
    // The stepped run goes through the plain loop, the fused one through the threaded loop.
    RunEnvironment plain;
    Machine stepped;
    Machine fused;
    RunResult one;
    RunResult all;
};

// Runs image under a step limit at every step, from one to one past the steps the whole run
// takes (fewer than most), both ways; the two must stop with the same frame, and check compares
// the rest. The result is the steps of the whole run.
template <class Check>
std::uint64_t atEveryStepLimit(const CodeImage& image, Harness& harness, std::uint64_t most,
                               Check check) {
    harness.options.set(Options::kTrace, 1);
    std::uint64_t steps = 0;
    for (std::uint64_t limit = 1; steps == 0 || limit <= steps + 1; ++limit) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        if (limit >= most) {
            ADD_FAILURE() << "the program never ended";
            break;
        }
        harness.environment.maxSteps = limit;
        const SteppedAndFused runs(image, harness);
        if (runs.one.status == 0 && steps == 0) steps = runs.stepped.executed;
        EXPECT_EQ(runs.fused.dp, runs.stepped.dp);
        EXPECT_EQ(runs.fused.frameIndex, runs.stepped.frameIndex);
        check(runs);
    }
    return steps;
}

// A step limit that falls inside a fused step stops exactly where one instruction at a time
// stops: the fused steps run only what the countdown grants.
TEST(FusedSteps, AStepLimitStopsWhereOneInstructionAtATimeStops) {
    Harness harness;
    const std::uint16_t i = harness.global("i", kTypeInteger);
    const std::uint16_t ten = harness.constant("10", kTypeInteger);
    const std::uint16_t one = harness.constant("1", kTypeInteger);
    const std::uint16_t j = harness.global("j", kTypeInteger);
    // while (i < 10) { i = i + 1; j--; }
    const int loop = harness.emit(NodeKind::FETCH, kGlobalInteger, static_cast<std::int16_t>(i));
    harness.emit(NodeKind::FETCH, kGlobalInteger, static_cast<std::int16_t>(ten));
    harness.emit(NodeKind::LT);
    const int exit = harness.emit(NodeKind::JZ);
    harness.emit(NodeKind::FETCH, kGlobalInteger, static_cast<std::int16_t>(i));
    harness.emit(NodeKind::FETCH, kGlobalInteger, static_cast<std::int16_t>(one));
    harness.emit(NodeKind::ADD);
    harness.emit(NodeKind::STORE, kGlobalInteger, static_cast<std::int16_t>(i));
    // DEC and the JMP back run as one step.
    harness.emit(NodeKind::DEC, kGlobalInteger, static_cast<std::int16_t>(j));
    harness.land(harness.emit(NodeKind::JMP), loop);
    harness.land(exit, harness.here());
    harness.emit(NodeKind::HALT);
    const CodeImage image = codeImage(*harness.context);
    harness.options.set(Options::kTrace, 1);
    // Ten turns of ten instructions, the last test and its jump: 104 steps.
    for (std::uint64_t limit = 1; limit <= 106; ++limit) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        harness.environment.maxSteps = limit;
        const SteppedAndFused runs(image, harness);
        EXPECT_EQ(S(runs.one.stopReason), limit < 104 ? "step limit reached" : "");
        EXPECT_EQ(runs.fused.store[i]->integer(), runs.stepped.store[i]->integer());
        EXPECT_EQ(runs.fused.store[j]->integer(), runs.stepped.store[j]->integer());
    }
}

// r(n): m = n - 1; if n > 0 then d = r(m); return d + n (or return n + r(m)); else return n.
// The call and return sequences fuse (PUSHSP, FETCH, CALL with the callee's STORE; FETCH, RET;
// ADD, RET). A step limit at
// every step, with plain or by-reference parameters, must stop where one instruction at a
// time stops, with the same frames and stack.
TEST(FusedSteps, CallsAndReturnsStopWhereOneInstructionAtATimeStops) {
    for (const auto& [byReference, sumAfterCall] :
         {std::pair<std::uint16_t, bool>{0, false}, {1, false}, {0, true}, {1, true}}) {
        SCOPED_TRACE("by reference " + std::to_string(byReference) +
                     (sumAfterCall ? ", return n + r(m)" : ""));
        Harness harness;
        const std::uint16_t four = harness.constant("4", kTypeInteger);
        const std::uint16_t one = harness.constant("1", kTypeInteger);
        const int pushFrame = harness.emit(NodeKind::PUSHSP, 0, 0, byReference);
        harness.emit(NodeKind::FETCH, kLiteralIntegerFlags, static_cast<std::int16_t>(four));
        const int call = harness.emit(NodeKind::CALL);
        harness.emit(NodeKind::PRTS);
        harness.newLine();
        const int entry = harness.emit(NodeKind::HALT);
        const auto n = static_cast<std::int16_t>(harness.local(entry, 0, "n", kTypeInteger));
        const auto m = static_cast<std::int16_t>(harness.local(entry, 1, "m", kTypeInteger));
        const auto d = static_cast<std::int16_t>(harness.local(entry, 2, "d", kTypeInteger));
        const auto function = static_cast<std::int16_t>(entry);
        harness.at(pushFrame).a = harness.at(call).a = function;
        harness.emit(NodeKind::STORE, kFlagInteger, n);
        harness.emit(NodeKind::FETCH, kFlagInteger, n);
        harness.emit(NodeKind::FETCH, kLiteralIntegerFlags, static_cast<std::int16_t>(one));
        harness.emit(NodeKind::SUB);
        harness.emit(NodeKind::STORE, kFlagInteger, m);
        harness.emit(NodeKind::FETCH, kFlagInteger, n);
        harness.emit(NodeKind::FETCH, kLiteralIntegerFlags, kZeroSlot);
        harness.emit(NodeKind::GT);
        const int base = harness.emit(NodeKind::JZ);
        // The sum after the call meets the ADD and RET step; a stored result, the FETCH pair.
        if (sumAfterCall) harness.emit(NodeKind::FETCH, kFlagInteger, n);
        harness.emit(NodeKind::PUSHSP, 0, function, byReference);
        harness.emit(NodeKind::FETCH, kFlagInteger, m);
        harness.emit(NodeKind::CALL, 0, function);
        if (!sumAfterCall) {
            harness.emit(NodeKind::STORE, kFlagInteger, d);
            harness.emit(NodeKind::FETCH, kFlagInteger, d);
            harness.emit(NodeKind::FETCH, kFlagInteger, n);
        }
        harness.emit(NodeKind::ADD);
        harness.emit(NodeKind::RET);
        harness.land(base, harness.here());
        harness.emit(NodeKind::FETCH, kFlagInteger, n);
        harness.emit(NodeKind::RET);

        // 0 + 1 + 2 + 3 + 4, in one batch as far as the poll allows.
        ASSERT_EQ(harness.run().status, 0);
        EXPECT_EQ(harness.printed(), Lines({"10"}));

        const CodeImage image = codeImage(*harness.context);
        atEveryStepLimit(image, harness, 200, [](const SteppedAndFused& runs) {
            EXPECT_EQ(runs.fused.stack[runs.fused.sp].integer(),
                      runs.stepped.stack[runs.stepped.sp].integer());
        });
    }
}

// Compiled loops that meet the other steps the threaded loop runs as one: a FETCH and a STORE
// (into a scalar and an element), a FETCH and a JZ, two FETCHes, a FETCH with two operators,
// element operands with an operator and a STORE, a
// call with two arguments and the callee's two STOREs, an operator and a RET, a JMP and an INC
// with its JMP. A step limit at every step must stop where one
// instruction at a time stops, with the same globals.
TEST(FusedSteps, CompiledLoopsStopWhereOneInstructionAtATimeStops) {
    const auto compilation = test::compile(
        "declare pair(2);\n"
        "func pair(a, b) {\n"
        "  return a * 10 + b;\n"
        "}\n"
        "declare twice(1);\n"
        "func twice(n) {\n"
        "  return pair(n, 1) - pair(1, n);\n"
        "}\n"
        "dim flags(6);\n"
        "x.f = 0.5;\n"
        "i = 0;\n"
        "t = 0;\n"
        "while (i < 6) {\n"
        "  flags(i) = 1;\n"
        "  w = flags(i);\n"
        "  z = z + flags(i) * 3;\n"
        "  if (i % 2) flags(i) = t;\n"
        "  y.f = x;\n"
        "  i++;\n"
        "}\n"
        "i = 0;\n"
        "while (i < 6) {\n"
        "  if (flags(i)) t = t + pair(i, t) + twice(i);\n"
        "  u = u - (i + 1) * flags(i) + w;\n"
        "  i = i + 1;\n"
        "}\n"
        "print(t, y, z, u);\n");
    ASSERT_EQ(compilation->code, 0) << compilation->message();
    const CodeImage image = codeImage(*compilation->context);
    Harness harness;
    const std::uint64_t steps =
        atEveryStepLimit(image, harness, 1000, [](const SteppedAndFused& runs) {
            for (int address = 0; address < runs.stepped.globalCount; ++address) {
                const Value* a = runs.fused.store[static_cast<std::size_t>(address)];
                const Value* b = runs.stepped.store[static_cast<std::size_t>(address)];
                ASSERT_EQ(a == nullptr, b == nullptr) << "address " << address;
                if (a == nullptr) continue;
                EXPECT_EQ(a->ints().size(), b->ints().size()) << "address " << address;
                for (std::size_t element = 0; element < a->ints().size(); ++element)
                    EXPECT_EQ(a->ints()[element], b->ints()[element]) << "address " << address;
                EXPECT_TRUE(sameBits(a->real(), b->real())) << "address " << address;
            }
        });
    EXPECT_GT(steps, 100u);
}

}  // namespace
}  // namespace qz
