// Hand-built code images and a run with captured output lists, for the machine's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bytecode/code_image.h"
#include "compiler/compile_context.h"
#include "language/output.h"
#include "machine/machine.h"
#include "machine/value.h"
#include "support/test_support.h"

namespace qz::test {

// Operand flags the generator would give these operands.
inline constexpr std::uint16_t kGlobalInteger = kFlagGlobalA | kFlagInteger;
inline constexpr std::uint16_t kGlobalFloat = kFlagGlobalA | kFlagFloat;
inline constexpr std::uint16_t kGlobalString = kFlagGlobalA | kFlagString;
inline constexpr std::uint16_t kGlobalPointer = kFlagGlobalA | kFlagPointer | kFlagInteger;

// The predefined constants every compile starts with.
inline constexpr std::uint16_t kNullSlot = 0;     // "" (String)
inline constexpr std::uint16_t kZeroSlot = 1;     // "0" (Integer)
inline constexpr std::uint16_t kNewLineSlot = 2;  // the two characters backslash and n

// One hand-built program with its own compile state, output lists and run environment.
class Harness {
  public:
    Harness() {
        frontEndReset(*context);
        options.set(Options::kWait, 0);
        environment.clock = [this] { return clockValue; };
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // ---- the variable table ----

    std::uint16_t global(std::string_view name, std::uint16_t type, int arraySize = 0,
                         std::optional<std::string_view> initial = std::nullopt) {
        VariableEntry entry;
        entry.type = type;
        entry.number = static_cast<std::uint16_t>(context->nextGlobal++);
        entry.isArray = arraySize;
        entry.declaredName = T(name);
        if (initial) {
            entry.hasInitialValue = 1;
            entry.initialValue = T(*initial);
        }
        context->variables.add(T(name), entry);
        return entry.number;
    }

    // A literal constant, keyed by its own text.
    std::uint16_t constant(std::string_view text, std::uint16_t type) {
        VariableEntry entry;
        entry.type = type;
        entry.number = static_cast<std::uint16_t>(context->nextGlobal++);
        entry.isConstant = 1;
        entry.linkText = T(text);
        context->variables.add(T(text), constantClass(type), entry);
        return entry.number;
    }

    // Local `number` of the function whose entryIndex is function.
    std::uint16_t local(std::uint16_t function, std::uint16_t number, std::string_view name,
                        std::uint16_t type, int arraySize = 0) {
        VariableEntry entry;
        entry.type = type;
        entry.number = number;
        entry.scope = function;
        entry.isArray = arraySize;
        entry.declaredName = T(name);
        context->variables.add(T("f") + decimal(function) + u"-" + T(name), entry);
        return number;
    }

    // ---- the code ----

    int emit(NodeKind op, std::uint16_t flags = 0, std::int16_t a = 0, std::uint16_t b = 0) {
        return static_cast<int>(context->codegen.code.emit(op, flags, a, b));
    }
    int here() const { return static_cast<int>(context->codegen.code.size()); }
    Instruction& at(int position) {
        return context->codegen.code[static_cast<InstructionRef>(position)];
    }
    // Points the jump at position to target.
    void land(int jump, int target) { at(jump).a = static_cast<std::int16_t>(target - jump); }

    // Prints a global's value followed by the line end.
    void print(std::uint16_t slot, std::uint16_t flags) {
        emit(NodeKind::FETCH, flags, static_cast<std::int16_t>(slot));
        emit(NodeKind::PRTS);
        newLine();
    }
    void newLine() {
        emit(NodeKind::FETCH, kLiteralStringFlags, kNewLineSlot);
        emit(NodeKind::PRTS);
    }

    // ---- the run ----

    RunResult run() {
        const CodeImage image = codeImage(*context);
        return runMachine(image, &target, environment);
    }

    static std::vector<std::string> lines(const MemoryOutputList& list) {
        std::vector<std::string> result;
        for (const Text& line : list.lines())
            result.push_back(S(line));
        return result;
    }
    // The Debug lines of a completed run between the first empty line and the timing line.
    std::vector<std::string> printed() const {
        std::vector<std::string> all = lines(debug);
        EXPECT_GE(all.size(), 2u);
        if (all.size() < 2) return {};
        EXPECT_EQ(all.front(), "");
        EXPECT_EQ(all.back().rfind("Runtime: ", 0), 0u) << all.back();
        return std::vector<std::string>(all.begin() + 1, all.end() - 1);
    }
    // Asserts that the run stopped with reason, reporting it the way every stop does.
    void expectStopped(const RunResult& result, std::string_view reason) const {
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(S(result.stopReason), reason);
        ASSERT_FALSE(output.lines().empty());
        EXPECT_EQ(S(output.lines().back()), "Run stopped: " + std::string(reason));
        for (const Text& line : output.lines())
            EXPECT_NE(S(line), "VM Ended.");
        for (const Text& line : debug.lines())
            EXPECT_EQ(S(line).rfind("Runtime: ", 0), std::string::npos);
    }

    std::unique_ptr<CompileContext> context = std::make_unique<CompileContext>();
    MemoryOutputList output;
    MemoryOutputList debug;
    Options options;
    OutputTarget target{output, debug, options};
    RunEnvironment environment;
    std::int64_t clockValue = 0;
};

class MachineTest : public ::testing::Test, public Harness {};

}  // namespace qz::test
