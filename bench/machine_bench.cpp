// Dispatch speed of the machine on hand-built code: a counting loop and a recursive call.
#include <benchmark/benchmark.h>

#include <memory>

#include "bytecode/code_image.h"
#include "compiler/compile_context.h"
#include "machine/machine.h"

namespace qz {
namespace {

// Builds two small programs instruction by instruction, with no source text, and measures how many
// instructions a second the machine runs. A builder adds its variables and constants to a Program,
// emits code into the compile context and patches jump and call operands once their targets are
// known. runImage turns that context into an image, checks the predicted instruction count with
// two step-limited runs and then times full runs. A change to a builder's code therefore has to be
// matched in the count passed to runImage.
constexpr std::uint16_t kGlobalInteger = kFlagGlobalA | kFlagInteger;

struct Program {
    // The default initializer of context has run before this body, so the reset has an object to
    // work on.
    Program() { frontEndReset(*context); }

    // A scope of 0 makes a global, which takes the next store address and ignores number. With any
    // other scope, number is the local's place in the frame of the function with that entry.
    std::uint16_t variable(TextView name, std::uint16_t type, std::uint16_t scope = 0,
                           std::uint16_t number = 0, TextView initial = {}) {
        VariableEntry entry;
        entry.type = type;
        entry.scope = scope;
        entry.number = scope == 0 ? static_cast<std::uint16_t>(context->nextGlobal++) : number;
        entry.declaredName = Text(name);
        entry.hasInitialValue = initial.empty() ? 0 : 1;
        entry.initialValue = Text(initial);
        context->variables.add(name, entry);
        return entry.number;
    }
    // Constants draw their slots from the same counter as globals, and each call takes a new one.
    std::uint16_t constant(TextView text) {
        VariableEntry entry;
        entry.type = kTypeInteger;
        entry.number = static_cast<std::uint16_t>(context->nextGlobal++);
        entry.isConstant = 1;
        entry.linkText = Text(text);
        context->variables.add(text, SymbolClass::NumberConstant, entry);
        return entry.number;
    }
    // Returns the new instruction's position, so a forward jump can be emitted with a = 0 and
    // patched through at() later.
    int emit(NodeKind op, std::uint16_t flags = 0, int a = 0, std::uint16_t b = 0) {
        return static_cast<int>(
            context->codegen.code.emit(op, flags, static_cast<std::int16_t>(a), b));
    }
    Instruction& at(int position) { return context->codegen.code[position]; }

    std::unique_ptr<CompileContext> context = std::make_unique<CompileContext>();
};

// Must equal the limit text in countingLoop, or the count check in runImage fails.
constexpr int kLoopCount = 1000000;
// FETCH i, FETCH n, LT, JZ, FETCH i, FETCH 1, ADD, STORE i, JMP per turn.
constexpr int kInstructionsPerTurn = 9;

// i = 0; while (i < 1000000) i = i + 1;
void countingLoop(Program& program) {
    const auto i = program.variable(u"i", kTypeInteger);
    const auto limit = program.constant(u"1000000");
    const auto one = program.constant(u"1");
    const int loop = program.emit(NodeKind::FETCH, kGlobalInteger, i);
    program.emit(NodeKind::FETCH, kLiteralIntegerFlags, limit);
    program.emit(NodeKind::LT);
    const int exit = program.emit(NodeKind::JZ);
    program.emit(NodeKind::FETCH, kGlobalInteger, i);
    program.emit(NodeKind::FETCH, kLiteralIntegerFlags, one);
    program.emit(NodeKind::ADD);
    program.emit(NodeKind::STORE, kGlobalInteger, i);
    const int back = program.emit(NodeKind::JMP);
    // Jumps are relative to the jump itself: JMP is 8 instructions after the loop start, so a
    // becomes -8.
    program.at(back).a = static_cast<std::int16_t>(loop - back);
    const int halt = program.emit(NodeKind::HALT);
    // JZ is the 4th instruction and HALT the 10th, so a becomes 6.
    program.at(exit).a = static_cast<std::int16_t>(halt - exit);
}

// Must equal the argument text in fibonacci, since the expected count is computed from this
// number.
constexpr int kFibonacciArgument = 22;

// r = fib(22) with fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), parameters copied.
void fibonacci(Program& program) {
    const auto result = program.variable(u"r", kTypeInteger);
    const auto argument = program.constant(u"22");
    const auto one = program.constant(u"1");
    const auto two = program.constant(u"2");
    const int pushFrame = program.emit(NodeKind::PUSHSP);
    program.emit(NodeKind::FETCH, kLiteralIntegerFlags, argument);
    const int call = program.emit(NodeKind::CALL);
    program.emit(NodeKind::STORE, kGlobalInteger, result);
    const int entry = program.emit(NodeKind::HALT);
    // PUSHSP and CALL hold an absolute position, unlike the jumps. It is that of the HALT, one
    // before the first instruction of the function body.
    program.at(pushFrame).a = program.at(call).a = static_cast<std::int16_t>(entry);
    // The entry also serves as the local's scope, so it must not be 0; the four instructions
    // before the HALT ensure that.
    const auto n = program.variable(u"fib-n", kTypeInteger, static_cast<std::uint16_t>(entry), 0);
    // Moves the argument from the stack into local 0. Without kFlagGlobalA the slot is relative to
    // the frame base, so recursive calls keep separate values of n.
    program.emit(NodeKind::STORE, kFlagInteger, n);
    program.emit(NodeKind::FETCH, kFlagInteger, n);
    program.emit(NodeKind::FETCH, kLiteralIntegerFlags, two);
    program.emit(NodeKind::LT);
    const int recurse = program.emit(NodeKind::JZ);
    program.emit(NodeKind::FETCH, kFlagInteger, n);
    program.emit(NodeKind::RET);
    // The right side of an assignment is evaluated first, so the emit is done before at() yields
    // its reference. The PUSHSP is both the jump target, 3 instructions after JZ, and the start of
    // the first recursive call.
    program.at(recurse).a =
        static_cast<std::int16_t>(program.emit(NodeKind::PUSHSP, 0, entry) - recurse);
    // The PUSHSP for n - 1 is already emitted above, so the loop adds one for n - 2 alone.
    for (const auto step : {one, two}) {
        if (step == two) program.emit(NodeKind::PUSHSP, 0, entry);
        program.emit(NodeKind::FETCH, kFlagInteger, n);
        program.emit(NodeKind::FETCH, kLiteralIntegerFlags, step);
        program.emit(NodeKind::SUB);
        program.emit(NodeKind::CALL, 0, entry);
    }
    program.emit(NodeKind::ADD);
    program.emit(NodeKind::RET);
}

// Instructions one fib(n) call executes, its caller's PUSHSP, argument and CALL excluded.
std::int64_t fibonacciInstructions(int n) {
    // STORE, two FETCH, LT, JZ, FETCH and RET make 7. The recursive path has 5 up to JZ, 5 for
    // each of the two calls, then ADD and RET, which gives 17; fib(2) takes 17 + 7 + 7 = 31.
    if (n < 2) return 7;
    return 17 + fibonacciInstructions(n - 1) + fibonacciInstructions(n - 2);
}

void runImage(benchmark::State& state, void (*build)(Program&), std::int64_t instructions) {
    Program program;
    build(program);
    const CodeImage image = codeImage(*program.context);
    RunEnvironment environment;
    // The step limit confirms the instruction count the throughput figure is based on.
    environment.maxSteps = static_cast<std::uint64_t>(instructions);
    const bool fits = runMachine(image, nullptr, environment).status == 0;
    environment.maxSteps -= 1;
    // One step less must stop the run; together with the run above this pins the count from both
    // sides.
    const bool exact = runMachine(image, nullptr, environment).status != 0;
    environment.maxSteps = 0;
    if (!fits || !exact) state.SkipWithError("the instruction count is off");
    for (auto _ : state) {
        const RunResult result = runMachine(image, nullptr, environment);
        if (result.status != 0) state.SkipWithError("the run stopped");
    }
    // Items are instructions, so the reported rate is instructions per second.
    state.SetItemsProcessed(state.iterations() * instructions);
}

void BM_CountingLoop(benchmark::State& state) {
    // The 4 are the last test of the condition, FETCH, FETCH, LT and JZ; the HALT is not counted.
    runImage(state, countingLoop, std::int64_t{kLoopCount} * kInstructionsPerTurn + 4);
}
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);

void BM_RecursiveFibonacci(benchmark::State& state) {
    // The 4 are the main program's PUSHSP, FETCH, CALL and STORE, again without the HALT.
    runImage(state, fibonacci, fibonacciInstructions(kFibonacciArgument) + 4);
}
BENCHMARK(BM_RecursiveFibonacci)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz

BENCHMARK_MAIN();
