// The build pipeline: front end, code for every function, the three post passes, the listing.
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/codegen/generator.h"
#include "compiler/codegen/listing.h"
#include "compiler/compile_context.h"
#include "compiler/compiler.h"
#include "compiler/syntax/parser.h"
#include "language/output.h"

namespace qz {

using enum NodeKind;

namespace {

// Jumps and call targets are 16-bit signed operands.
constexpr int kMaxOperand = 32767;

int tooLarge(CompileContext& context, TextView what) {
    const SourcePlace& stop = context.parser.stopPlace;
    return reportAtToken(context.diagnostic, kProgramTooLarge, u"Program too large: " + Text(what),
                         stop.line, stop.column, context.parser.stopStart);
}

// Instructions that a label, a back jump or a function start refer to; a removal hands the
// reference on to the instruction before.
class References {
  public:
    // Forward jumps are not marked, since a kForward entry names the jump itself and not a place
    // where control arrives.
    explicit References(const CompileContext& context) {
        for (const JumpFixup& fixup : context.codegen.jumps) {
            if (fixup.state == JumpFixup::kPoint) mark(fixup.instruction);
            if (fixup.state == JumpFixup::kBack) mark(fixup.target);
        }
        context.functions.forEach(
            [&](const Text&, const FunctionEntry& function) { mark(function.codeAddress); });
    }
    bool isReferenced(InstructionRef ref) const { return referenced_.count(ref) != 0; }
    void remove(InstructionList& code, InstructionRef ref) {
        // Read before the removal changes the links. The mark has to move along because the
        // removed reference will resolve to this same instruction.
        const InstructionRef before = code.previous(ref);
        code.remove(ref);
        if (isReferenced(ref)) mark(before);
    }

  private:
    void mark(InstructionRef ref) {
        if (ref != kNoInstruction) referenced_.insert(ref);
    }
    std::unordered_set<InstructionRef> referenced_;
};

// Folds the store after STRFIELD into it, and drops a function's default result and RET after
// a final return statement.
void foldAndDrop(CompileContext& context) {
    InstructionList& code = context.codegen.code;
    References references(context);
    // The loop removes only neighbours of ref, never ref itself, so stepping on from it stays
    // valid.
    for (InstructionRef ref = code.first(); ref != kNoInstruction; ref = code.next(ref)) {
        Instruction& instruction = code[ref];
        if (instruction.kind() == STRFIELD) {
            InstructionRef store = code.next(ref);
            // At most one instruction may stand between STRFIELD and its store. It is dropped and
            // the next one is taken as the store without a look at its kind, so the generator must
            // keep to this layout.
            if (store != kNoInstruction && code[store].kind() != STORE) {
                references.remove(code, store);
                store = code.next(ref);
            }
            if (store == kNoInstruction) continue;
            instruction.a = code[store].a;
            // The field array may be a global assigned from inside a function.
            instruction.flags |= code[store].flags & kFlagGlobalA;
            references.remove(code, store);
        } else if (instruction.kind() == RET) {
            // Looks backwards for RET, FETCH, RET. The first RET and the FETCH go and the last RET
            // stays, so FETCH RET FETCH RET becomes FETCH RET.
            const InstructionRef load = code.previous(ref);
            if (load == kNoInstruction || code[load].kind() != FETCH) continue;
            const InstructionRef earlier = code.previous(load);
            if (earlier == kNoInstruction || code[earlier].kind() != RET) continue;
            // A label names the instruction before its landing place. A mark on the earlier RET
            // therefore means that a jump arrives at the FETCH, and the default result is still
            // needed.
            if (references.isReferenced(earlier)) continue;
            references.remove(code, load);
            references.remove(code, earlier);
        }
    }
}

// Target is the instruction before the landing place, hence the + 1: a jump at 10 with target 20
// gets 20 - 10 + 1 = 11 and lands on 21. A target of -1, with no instruction before the landing
// place, leads to instruction 0 in the same way.
int setDistance(CompileContext& context, InstructionRef jump, int target) {
    InstructionList& code = context.codegen.code;
    const int distance = target - code.position(jump) + 1;
    // Checked before the cast, which would otherwise wrap a long distance into a wrong one. The
    // lower bound is -32768.
    if (distance > kMaxOperand || distance < -kMaxOperand - 1)
        return tooLarge(context, u"jump farther than 32767 instructions");
    code[jump].a = static_cast<std::int16_t>(distance);
    return 0;
}

// Turns labels, back jumps, loop exits and calls into operand values.
int resolveFixups(CompileContext& context) {
    InstructionList& code = context.codegen.code;
    std::vector<JumpFixup>& jumps = context.codegen.jumps;
    code.freezePositions();

    std::unordered_map<std::int32_t, std::size_t> forward;  // label number -> its jump
    for (std::size_t i = 0; i < jumps.size(); ++i)
        if (jumps[i].state == JumpFixup::kForward) forward.try_emplace(jumps[i].labelNumber, i);
    for (JumpFixup& fixup : jumps) {
        if (fixup.state == JumpFixup::kPoint) {
            fixup.state = JumpFixup::kResolved;
            const int point = code.position(fixup.instruction);
            auto found = forward.find(fixup.labelNumber);
            if (found == forward.end() || jumps[found->second].state != JumpFixup::kForward)
                continue;
            JumpFixup& jump = jumps[found->second];
            jump.state = JumpFixup::kResolved;
            jump.exitKind = qz::code(Break);
            jump.position = point;
            if (setDistance(context, jump.instruction, point) != 0) return context.diagnostic.code;
        } else if (fixup.state == JumpFixup::kBack) {
            fixup.state = JumpFixup::kResolved;
            fixup.exitKind = qz::code(Continue);
            const int target = code.position(fixup.target);
            // A jump lands on the instruction after its position.
            fixup.position = fixup.continueOnJump ? code.position(fixup.instruction) - 1 : target;
            if (setDistance(context, fixup.instruction, target) != 0)
                return context.diagnostic.code;
        }
    }

    // Loop exits: break lands after the loop, continue on its condition (or its LOOPOBJ).
    std::unordered_map<std::uint32_t, std::int32_t> exits;  // exit kind and loop label -> landing
    for (const JumpFixup& fixup : jumps)
        if (fixup.exitKind != 0)
            exits.try_emplace((std::uint32_t{fixup.exitKind} << 16) | fixup.loopLabel,
                              fixup.position);
    for (InstructionRef ref = code.first(); ref != kNoInstruction; ref = code.next(ref)) {
        Instruction& exit = code[ref];
        if (exit.kind() != Break && exit.kind() != Continue) continue;
        auto found =
            exits.find((std::uint32_t{exit.op} << 16) | static_cast<std::uint16_t>(exit.a));
        if (found == exits.end()) continue;
        if (setDistance(context, ref, found->second) != 0) return context.diagnostic.code;
        exit.op = static_cast<std::uint8_t>(JMP);
    }

    std::vector<FunctionEntry*> byNumber(context.nextFunctionNumber, nullptr);
    context.functions.forEach([&](const Text&, FunctionEntry& function) {
        if (function.number >= 0 && function.number < context.nextFunctionNumber)
            byNumber[function.number] = &function;
    });
    for (const CallFixup& fixup : context.codegen.calls) {
        if (fixup.calleeNumber < 0 || fixup.calleeNumber >= context.nextFunctionNumber) continue;
        FunctionEntry* callee = byNumber[fixup.calleeNumber];
        if (callee == nullptr) continue;
        const int entry = code.position(callee->codeAddress);
        if (entry > kMaxOperand) return tooLarge(context, u"code beyond instruction 32767");
        callee->entryIndex = static_cast<std::uint16_t>(entry);
        code[fixup.call].a = static_cast<std::int16_t>(entry);
        if (fixup.pushFrame != kNoInstruction) {
            code[fixup.pushFrame].a = static_cast<std::int16_t>(entry);
            code[fixup.pushFrame].b = fixup.argCount;
        }
    }
    return 0;
}

// Arrays and objects are never constants; a local's scope becomes its function's entry index.
void finishVariables(CompileContext& context) {
    // Needs the final positions, so it can run only after resolveFixups has frozen them.
    std::vector<int> entryIndex(context.nextFunctionNumber, 0);
    const InstructionList& code = context.codegen.code;
    context.functions.forEach([&](const Text&, const FunctionEntry& function) {
        if (function.number >= 0 && function.number < context.nextFunctionNumber)
            entryIndex[function.number] = code.position(function.codeAddress);
    });
    context.variables.forEach([&](const Text&, VariableEntry& entry) {
        if (entry.isArray > 0 || entry.type == kTypeObject) entry.isConstant = 0;
        // Until here scope is a function number, with 0 for globals, which keep it. If function 2
        // has entry index 40, its locals change from scope 2 to scope 40.
        if (entry.scope > 0 && entry.scope < entryIndex.size())
            entry.scope = static_cast<std::uint16_t>(entryIndex[entry.scope]);
    });
}

int buildProgram(CompileContext& context, OutputTarget* destination) {
    // A failed build shows no listing of an earlier one.
    context.codegen.listingText.clear();
    // No source: nothing loaded, or released by the build before. That builds as an empty
    // source, which also clears what the last build left.
    if (context.source.stream == nullptr) loadText(context, u"");
    if (runFrontEnd(context, destination) != 0) return context.diagnostic.code;

    InstructionList& code = context.codegen.code;
    FunctionEntry* global = context.functions.find(kGlobalSection);
    if (context.keepSyntax) {
        generateNode(context, global->tree, 0);
    } else {
        // The same order as the global chain's walk, freeing each statement's nodes once its
        // code is made: the trees are never held whole beside the code.
        BlockArray<ParserState::GlobalStatement>& statements = context.parser.globalStatements;
        for (std::size_t index = 0; index < statements.size(); ++index) {
            generateNode(context, statements[index].statement, 0);
            context.nodes.releaseBefore(statements[index].nodesAfter);
        }
        statements.clear();
    }
    // HALT belongs to the global code's last instruction, or else to the first after it.
    code.place = code.empty() ? SourcePlace{} : code.placeOf(code.tail());
    const InstructionRef halt = code.emit(HALT);
    context.functions.forEach([&](const Text& key, FunctionEntry& function) {
        if (key == kGlobalSection) return;
        if (function.number > 0) function.codeAddress = code.last();
        generateNode(context, function.tree, 0);
    });
    if (!context.keepSyntax) {
        context.functions.forEach(
            [](const Text&, FunctionEntry& function) { function.tree = nullptr; });
        context.nodes.clear();
    }
    if (!code.placeOf(halt).known()) {
        const InstructionRef after = code.next(halt);
        code.setPlace(halt, after != kNoInstruction ? code.placeOf(after) : SourcePlace{1, 1});
    }

    foldAndDrop(context);
    if (resolveFixups(context) == 0) finishVariables(context);

    if (destination != nullptr && destination->options[Options::kCodeListing] != 0) {
        writeOutputLine(destination, u"--START--");
        writeListing(context, destination);
        writeOutputLine(destination, u"--END--");
    }
    return context.diagnostic.code;
}

}  // namespace

int build(CompileContext& context, OutputTarget* destination) {
    try {
        return buildProgram(context, destination);
    } catch (const std::bad_alloc&) {
        return reportOutOfMemory(context);
    }
}

int reportOutOfMemory(CompileContext& context) {
    // Building an empty source drops whatever the refused build had made.
    loadText(context, u"");
    return report(context.diagnostic, kOutOfMemory, u"Out of memory");
}

}  // namespace qz
