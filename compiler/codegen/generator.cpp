// The code generator: syntax trees to instructions, rewriting the last instruction where a
// node above a variable load turns it into a store, a move, an increment or an object operation.
#include "compiler/codegen/generator.h"

#include <algorithm>
#include <vector>

#include "compiler/compile_context.h"

namespace qz {

using enum NodeKind;

std::uint16_t operandFlags(const VariableEntry& entry, const SyntaxNode& node) {
    std::uint16_t flags = typeFlags(entry.type);
    if (entry.type == kTypeObject)
        flags = kFlagObject | (node.flags != 0 ? node.flags : entry.objectKind);
    if (entry.isConstant != 0) flags |= kFlagConstant | kFlagGlobalA;
    if (entry.scope == 0) flags |= kFlagGlobalA;
    if (entry.isArray > 0) flags |= kFlagArray;
    if (flags & kFlagPointer) flags |= node.flags;
    return flags;
}

namespace {

class Generator {
  public:
    explicit Generator(CompileContext& context)
        : context_(context), code_(context.codegen.code), spine_(context.codegen.spine) {}

    int generate(const SyntaxNode* node, int pushLiteral);

  private:
    int fail(int code, TextView text);
    const SyntaxNode* leftOf(const SyntaxNode& node) const { return context_.nodes.left(node); }
    const SyntaxNode* rightOf(const SyntaxNode& node) const { return context_.nodes.right(node); }
    VariableEntry* lookup(TextView name, std::uint16_t scope);
    bool isLast(NodeKind kind) {
        return code_.last() != kNoInstruction && code_[code_.last()].kind() == kind;
    }
    Instruction* last() { return code_.last() == kNoInstruction ? nullptr : &code_[code_.last()]; }
    InstructionRef emit(NodeKind op, std::uint16_t flags = 0, int a = 0, std::uint16_t b = 0) {
        return code_.emit(op, flags, static_cast<std::int16_t>(a), b);
    }

    int variable(const SyntaxNode& node);
    int literal(const SyntaxNode& node, int pushLiteral);
    int rewriteLast(const SyntaxNode& node);
    int accumulate(const SyntaxNode& node);
    int assign(const SyntaxNode& node);
    int create(const SyntaxNode& node);
    void conditional(const SyntaxNode& node);
    void loop(const SyntaxNode& node);
    void foreachLoop(const SyntaxNode& node);
    int objectOperation(const SyntaxNode& node);
    int functionAddress(const SyntaxNode& node);
    int call(const SyntaxNode& node);
    // A by-reference argument that names one element of an array: its array's entry, else null.
    VariableEntry* boundArray(const SyntaxNode& argument);
    VariableEntry* hiddenVariable(const SyntaxNode& node, TextView what, std::uint16_t type);
    int bindElement(const SyntaxNode& argument, VariableEntry*& element, VariableEntry*& index);
    void emitElementCopy(NodeKind op, const VariableEntry& array, const VariableEntry& index);
    void sequence(const SyntaxNode& node);
    void operatorChain(const SyntaxNode& node);
    int addCallFixup(std::uint16_t argCount, InstructionRef call, InstructionRef pushFrame);

    // An index load that becomes part of the instruction naming the array: a plain load of the
    // index variable or constant is folded into `b`; otherwise the index comes from the stack.
    void emitIndexed(NodeKind op, std::uint16_t flags, std::uint16_t slot);

    int openLabel(std::uint16_t loopLabel);
    void placeLabel(int label, std::uint16_t loopLabel);
    void addBackJump(std::uint16_t loopLabel, InstructionRef target, bool continueOnJump = false);

    CompileContext& context_;
    InstructionList& code_;
    std::vector<const SyntaxNode*>& spine_;  // operatorChain's nodes, innermost chain on top
};

Text notDefinedText(TextView name) {
    Text text = u"Variable not defined ";
    text += name;
    return text;
}

int Generator::fail(int code, TextView text) {
    const SourcePlace& stop = context_.parser.stopPlace;
    return reportAtToken(context_.diagnostic, code, text, stop.line, stop.column,
                         context_.parser.stopStart);
}

VariableEntry* Generator::lookup(TextView name, std::uint16_t scope) {
    VariableEntry* entry = findVariable(context_.variables, context_.functionNames, name, scope);
    context_.foundVariable = entry == nullptr ? -1 : entry->number;
    return entry;
}

int Generator::openLabel(std::uint16_t loopLabel) {
    JumpFixup fixup;
    fixup.state = JumpFixup::kForward;
    fixup.labelNumber = ++context_.codegen.nextLabel;
    fixup.loopLabel = loopLabel;
    fixup.instruction = code_.last();
    context_.codegen.jumps.push_back(fixup);
    return fixup.labelNumber;
}

void Generator::placeLabel(int label, std::uint16_t loopLabel) {
    JumpFixup fixup;
    fixup.state = JumpFixup::kPoint;
    fixup.labelNumber = label;
    fixup.loopLabel = loopLabel;
    fixup.instruction = code_.last();
    context_.codegen.jumps.push_back(fixup);
}

void Generator::addBackJump(std::uint16_t loopLabel, InstructionRef target, bool continueOnJump) {
    JumpFixup fixup;
    fixup.continueOnJump = continueOnJump;
    fixup.state = JumpFixup::kBack;
    fixup.labelNumber = context_.codegen.nextLabel;
    fixup.loopLabel = loopLabel;
    fixup.instruction = code_.tail();
    fixup.target = target;
    context_.codegen.jumps.push_back(fixup);
}

void Generator::emitIndexed(NodeKind op, std::uint16_t flags, std::uint16_t slot) {
    Instruction* previous = last();
    if (previous != nullptr && previous->kind() == FETCH && !(previous->flags & kFlagArray)) {
        if (previous->flags & kFlagGlobalA) flags |= kFlagGlobalB;
        const auto index = static_cast<std::uint16_t>(previous->a);
        previous->op = static_cast<std::uint8_t>(op);
        previous->flags = flags;
        previous->a = static_cast<std::int16_t>(slot);
        previous->b = index;
    } else if (previous != nullptr && previous->kind() == MOV) {
        if (previous->flags & kFlagGlobalA) flags |= kFlagGlobalB;
        emit(op, flags, slot, previous->b);
    } else {
        emit(op, flags | kFlagIndexOnStack, slot, 0);
    }
}

// variable: a load; an array element with its index folded in where it can be.
int Generator::variable(const SyntaxNode& node) {
    VariableEntry* entry = lookup(node.text(), node.scope);
    if (entry == nullptr) return fail(kVariableNotDefined, notDefinedText(node.text()));
    const std::uint16_t flags = operandFlags(*entry, node);
    const std::uint16_t slot = entry->number;
    if (entry->isArray == 0) {
        emit(FETCH, flags, slot, 0);
        return 0;
    }
    if (const SyntaxNode* index = context_.nodes.extra(node); index != nullptr) {
        generate(index, 0);
    } else {
        // An array read without an index reads element 0, as a() does; loading the index keeps
        // the fold below from rewriting whatever instruction came before.
        SyntaxNode zero;
        zero.kind = Integer;
        zero.setText(context_.nodes.keep(u"0"));
        zero.scope = node.scope;
        generate(&zero, 0);
    }
    emitIndexed(FETCH, flags, slot);
    return 0;
}

// literal: a load of the constant's slot, registering the constant on first use.
int Generator::literal(const SyntaxNode& node, int pushLiteral) {
    // A literal names only the constant of its text: never a variable, nor a number a text.
    const SymbolClass symbolClass = constantClass(code(node.kind));
    VariableEntry* entry = context_.variables.find(node.text(), symbolClass);
    context_.foundVariable = entry == nullptr ? -1 : entry->number;
    if (entry == nullptr) {
        if (context_.nextGlobal > kMaxSlots)
            return fail(kProgramTooLarge,
                        u"Program too large: more than 65535 variables and constants");
        VariableEntry constant;
        constant.number = static_cast<std::uint16_t>(context_.nextGlobal++);
        constant.scope = node.scope;
        constant.type = code(node.kind);
        constant.linkText = node.text();
        constant.isConstant = 1;
        entry = &context_.variables.add(node.text(), symbolClass, std::move(constant));
        context_.foundVariable = entry->number;
    }
    std::uint16_t flags = 0;
    if (node.kind == Integer)
        flags = kLiteralIntegerFlags;
    else if (node.kind == Float)
        flags = kLiteralFloatFlags;
    else if (node.kind == String)
        flags = kLiteralStringFlags;
    emit(pushLiteral != 0 ? PUSH : FETCH, flags, entry->number, 0);
    return 0;
}

// store, increment, decrement: the variable's load becomes the operation.
int Generator::rewriteLast(const SyntaxNode& node) {
    if (node.flags != 1) generate(leftOf(node), 0);
    generate(rightOf(node), 0);
    if (Instruction* previous = last()) previous->op = static_cast<std::uint8_t>(node.kind);
    return 0;
}

// accumulate: a += b as one instruction naming both slots.
int Generator::accumulate(const SyntaxNode& node) {
    generate(leftOf(node), 0);
    const InstructionRef first = code_.last();
    if (first == kNoInstruction) return 0;
    const std::int16_t target = code_[first].a;
    code_.remove(first);
    generate(rightOf(node), 0);
    if (Instruction* previous = last()) {
        previous->b = static_cast<std::uint16_t>(previous->a);
        previous->a = target;
        previous->op = static_cast<std::uint8_t>(ACCU);
    }
    return 0;
}

// assignment: the value's load becomes a move where it can; else a store, or a store through a
// pointer.
int Generator::assign(const SyntaxNode& node) {
    const std::uint16_t mode = node.kind == POKE ? node.flags : 0;
    std::uint16_t target = 0;
    std::uint16_t flags = 0;
    const VariableEntry* kept = nullptr;
    if (const SyntaxNode* assigned = leftOf(node); assigned != nullptr) {
        VariableEntry* entry = lookup(assigned->text(), assigned->scope);
        if (entry == nullptr) return fail(kVariableNotDefined, notDefinedText(assigned->text()));
        target = entry->number;
        flags = operandFlags(*entry, node);
        kept = entry;
    }
    generate(rightOf(node), mode);
    if (kept != nullptr && kept->isArray != 0) {
        generate(context_.nodes.extra(node), 1);
        emitIndexed(STORE, flags, target);
    } else if (Instruction* previous = last(); previous != nullptr && previous->kind() == FETCH &&
                                               !(previous->flags & kFlagArray)) {
        previous->op = static_cast<std::uint8_t>(MOV);
        previous->b = target;
        if (flags & kFlagGlobalA) previous->flags |= kFlagGlobalB;
    } else {
        emit(STORE, flags, target, 0);
    }
    if (Instruction* previous = last(); mode != 0 && previous != nullptr) {
        if (previous->kind() == STORE) {
            previous->op = static_cast<std::uint8_t>(POKE);
            previous->flags |= mode;
        } else if (previous->kind() == MOV) {
            previous->op = static_cast<std::uint8_t>(POKE);
            previous->flags |= mode | kFlagTwoOperand;
        }
    }
    return 0;
}

// new: an object from a type word, or a copy of another object.
int Generator::create(const SyntaxNode& node) {
    const SyntaxNode* made = leftOf(node);
    if (made == nullptr) return 0;
    const VariableEntry* entry = lookup(made->text(), made->scope);
    if (entry == nullptr) return fail(kVariableNotDefined, notDefinedText(made->text()));
    const std::uint16_t target = entry->number;
    const std::uint16_t flags = operandFlags(*entry, node);
    const std::uint16_t objectKind = entry->objectKind;
    if (rightOf(node) == nullptr) {
        emit(NEW, flags, 0, target);
        return 0;
    }
    generate(rightOf(node), 0);
    Instruction* previous = last();
    if (previous == nullptr) return 0;
    if (previous->flags & kFlagArray) generate(context_.nodes.extra(node), 0), previous = last();
    previous->flags |= node.flags != 0 ? node.flags : objectKind;
    previous->op = static_cast<std::uint8_t>(NEW);
    previous->b = target;
    if (flags & kFlagGlobalA) previous->flags |= kFlagGlobalB;
    return 0;
}

// if: condition, JZ over the then-part, and a JMP over the else-part when there is one.
void Generator::conditional(const SyntaxNode& node) {
    generate(leftOf(node), 0);
    emit(JZ);
    const int skipThen = openLabel(node.label());
    const SyntaxNode* branches = rightOf(node);
    const SyntaxNode* otherwise = branches == nullptr ? nullptr : rightOf(*branches);
    if (branches != nullptr) generate(leftOf(*branches), 0);
    int skipElse = 0;
    if (otherwise != nullptr) {
        emit(JMP);
        skipElse = openLabel(node.label());
    }
    placeLabel(skipThen, node.label());
    if (otherwise != nullptr) {
        generate(otherwise, 0);
        placeLabel(skipElse, node.label());
    }
}

// while: condition, JZ past the loop, body, JMP back to the condition.
void Generator::loop(const SyntaxNode& node) {
    if (code_.empty()) emit(NOOP);  // the back jump needs an instruction before the condition
    const InstructionRef top = code_.last();
    generate(leftOf(node), 0);
    emit(JZ);
    const int exit = openLabel(node.label());
    generate(rightOf(node), 0);
    emit(JMP);
    addBackJump(node.label(), top);
    placeLabel(exit, node.label());
}

// foreach: INITOBJ, FOREACH (leaves when done), body, LOOPOBJ back to the FOREACH; continue
// lands on the LOOPOBJ.
void Generator::foreachLoop(const SyntaxNode& node) {
    generate(context_.nodes.extra(node), 0);
    const InstructionRef init = code_.last();
    if (init == kNoInstruction) return;
    Instruction& header = code_[init];
    header.op = static_cast<std::uint8_t>(INITOBJ);
    header.b = static_cast<std::uint16_t>(header.a);
    const std::uint16_t slot = header.b;
    const std::uint16_t flags = header.flags;
    emit(FOREACH, flags, 0, slot);
    const int exit = openLabel(node.label());
    generate(rightOf(node), 0);
    emit(LOOPOBJ, flags, 0, slot);
    addBackJump(node.label(), init, true);
    placeLabel(exit, node.label());
}

// object operation: the arguments, then the operation on the object variable.
int Generator::objectOperation(const SyntaxNode& node) {
    generate(leftOf(node), 0);
    generate(rightOf(node), 0);
    std::uint16_t flags = 0;
    int slot = context_.foundVariable;
    if (const TextView object = context_.nodes.objectName(node); !object.empty()) {
        const VariableEntry* entry = lookup(object, node.scope);
        if (entry == nullptr) return fail(kVariableNotDefined, notDefinedText(object));
        flags = operandFlags(*entry, node);
        slot = entry->number;
    }
    if (node.kind == CONVERT) {
        if (Instruction* previous = last()) {
            previous->op = static_cast<std::uint8_t>(CONVERT);
            previous->b = static_cast<std::uint16_t>(slot);
            // The argument's flags describe a; the converted object may live in another scope.
            // An array argument's load folded its index into b: that index's 0x100 goes with it.
            previous->flags &= static_cast<std::uint16_t>(~kFlagGlobalB);
            if (flags & kFlagGlobalA) previous->flags |= kFlagGlobalB;
        }
        return 0;
    }
    emit(node.kind, flags, 0, static_cast<std::uint16_t>(slot));
    return 0;
}

int Generator::addCallFixup(std::uint16_t argCount, InstructionRef call, InstructionRef pushFrame) {
    FunctionTable& functions = context_.functions;
    auto* saved = functions.position();
    const FunctionEntry* callee = functions.find(context_.codegen.currentCallee);
    functions.restore(saved);
    if (callee == nullptr)
        return fail(kUndefinedFunction,
                    u"Called function has not been defined: " + context_.codegen.currentCallee);
    CallFixup fixup;
    fixup.argCount = argCount;
    fixup.calleeNumber = callee->number;
    fixup.call = call;
    fixup.pushFrame = pushFrame;
    context_.codegen.calls.push_back(fixup);
    return 0;
}

int Generator::functionAddress(const SyntaxNode& node) {
    generate(leftOf(node), 0);
    const InstructionRef address = emit(FUNCADDR);
    return addCallFixup(0, address, kNoInstruction);
}

VariableEntry* Generator::boundArray(const SyntaxNode& argument) {
    if (argument.kind != Variable || context_.nodes.extra(argument) == nullptr) return nullptr;
    VariableEntry* entry = lookup(argument.text(), argument.scope);
    if (entry == nullptr || entry->isArray == 0) return nullptr;
    const std::uint16_t type = entry->type;
    return type == kTypeInteger || type == kTypeFloat || type == kTypeString ? entry : nullptr;
}

// A variable of the compiler's own, in the scope of node: a global in the global code, else a
// local of the function, so that a recursive call keeps its own. Its name cannot be written in
// a program.
VariableEntry* Generator::hiddenVariable(const SyntaxNode& node, TextView what,
                                         std::uint16_t type) {
    Text name = u"~";
    name += what;
    name += decimal(++context_.codegen.hiddenVariables);
    VariableEntry entry;
    entry.type = type;
    entry.scope = node.scope;
    entry.declaredName = name;
    if (node.scope == 0) {
        if (context_.nextGlobal >= kMaxSlots) return nullptr;
        entry.number = static_cast<std::uint16_t>(context_.nextGlobal++);
        return &context_.variables.add(name, std::move(entry));
    }
    FunctionEntry* function = nullptr;
    context_.functions.forEach([&](const Text&, FunctionEntry& candidate) {
        if (candidate.number == node.scope) function = &candidate;
    });
    if (function == nullptr) return nullptr;
    // Below paramCount the slots of a by-reference function are its parameters' bindings.
    const int number = std::max<int>(function->nextLocal, function->paramCount);
    if (number >= kMaxSlots) return nullptr;
    function->nextLocal = static_cast<std::uint16_t>(number + 1);
    entry.number = static_cast<std::uint16_t>(number);
    return &context_.variables.add(localKey(context_.functionNames[node.scope], name),
                                   std::move(entry));
}

// FETCH or STORE of array(index), the index read from the hidden variable.
void Generator::emitElementCopy(NodeKind op, const VariableEntry& array,
                                const VariableEntry& index) {
    SyntaxNode plain;
    emit(FETCH, operandFlags(index, plain), index.number, 0);
    emitIndexed(op, operandFlags(array, plain), array.number);
}

// An element bound to a @@ parameter: its index is evaluated once, before the call, and the
// element is copied into a variable of its own that the parameter binds; the call writes it
// back when the function returns, so the parameter reaches that element alone.
int Generator::bindElement(const SyntaxNode& argument, VariableEntry*& element,
                           VariableEntry*& index) {
    const VariableEntry* array = boundArray(argument);
    index = hiddenVariable(argument, u"index", kTypeInteger);
    element = hiddenVariable(argument, u"element", array->type);
    if (index == nullptr || element == nullptr)
        return fail(kProgramTooLarge,
                    u"Program too large: more than 65535 variables and constants");
    SyntaxNode plain;
    generate(context_.nodes.extra(argument), 0);
    emit(STORE, operandFlags(*index, plain), index->number, 0);
    // The index is checked here, at the call's line.
    emitElementCopy(FETCH, *array, *index);
    emit(STORE, operandFlags(*element, plain), element->number, 0);
    return 0;
}

// call: PUSHSP, the arguments last first, CALL. Elements bound by reference are copied in
// before the PUSHSP and back after the CALL, in argument order, the result staying on top.
int Generator::call(const SyntaxNode& node) {
    std::vector<const SyntaxNode*> arguments;  // last first, as they are pushed
    for (const SyntaxNode* walk = rightOf(node); walk != nullptr && walk->kind == Sequence;
         walk = leftOf(*walk))
        arguments.push_back(rightOf(*walk));
    std::reverse(arguments.begin(), arguments.end());
    struct Binding {
        VariableEntry* array;
        VariableEntry* element;
        VariableEntry* index;
    };
    std::vector<Binding> bindings(arguments.size(), Binding{nullptr, nullptr, nullptr});
    bool bindsElements = false;
    if (node.flags != 0) {
        for (std::size_t at = 0; at < arguments.size(); ++at) {
            if (arguments[at] == nullptr) continue;
            Binding& binding = bindings[at];
            binding.array = boundArray(*arguments[at]);
            if (binding.array == nullptr) continue;
            if (bindElement(*arguments[at], binding.element, binding.index) != 0)
                return context_.diagnostic.code;
            bindsElements = true;
        }
    }
    const InstructionRef frame = emit(PUSHSP, 0, node.flags, 0);
    if (!bindsElements) {
        generate(rightOf(node), 0);
    } else {
        SyntaxNode plain;
        for (std::size_t at = 0; at < arguments.size(); ++at) {
            if (bindings[at].element == nullptr)
                generate(arguments[at], 0);
            else
                emit(FETCH, operandFlags(*bindings[at].element, plain),
                     bindings[at].element->number, 0);
        }
    }
    // The callee's name comes last, so calls nested in the arguments cannot change it.
    generate(leftOf(node), 0);
    const InstructionRef instruction = emit(CALL, 0, node.flags, 0);
    const int result = addCallFixup(node.flags, instruction, frame);
    for (auto binding = bindings.rbegin(); binding != bindings.rend(); ++binding) {
        if (binding->element == nullptr) continue;
        SyntaxNode plain;
        emit(FETCH, operandFlags(*binding->element, plain), binding->element->number, 0);
        emitElementCopy(STORE, *binding->array, *binding->index);
    }
    return result;
}

// Statement and argument chains lean left and are as long as the program: walk them in a loop.
void Generator::sequence(const SyntaxNode& node) {
    std::vector<const SyntaxNode*> spine;
    const SyntaxNode* walk = &node;
    while (walk != nullptr && walk->kind == Sequence) {
        spine.push_back(walk);
        walk = leftOf(*walk);
    }
    generate(walk, 0);
    for (auto it = spine.rbegin(); it != spine.rend(); ++it)
        generate(rightOf(**it), 0);
}

// Operators and built-ins compile in postfix order; a long left-leaning chain (a + b + c ...)
// is walked in a loop rather than one native frame per operator.
void Generator::operatorChain(const SyntaxNode& node) {
    // The chains nested in the right operands stack their spines above this one and take them
    // off again, so one buffer serves the whole walk without an allocation per chain.
    const std::size_t base = spine_.size();
    const SyntaxNode* walk = &node;
    while (walk != nullptr && hasRole(walk->kind, kRoleChain)) {
        spine_.push_back(walk);
        walk = leftOf(*walk);
    }
    generate(walk, 0);
    for (std::size_t at = spine_.size(); at > base; --at) {
        const SyntaxNode* link = spine_[at - 1];
        generate(rightOf(*link), 0);
        emit(link->kind);
    }
    spine_.resize(base);
}

int Generator::generate(const SyntaxNode* node, int pushLiteral) {
    if (node == nullptr) return 1;
    // The node's instructions take its place; its parent's come back after it.
    struct PlaceScope {
        InstructionList& code;
        SourcePlace saved;
        ~PlaceScope() { code.place = saved; }
    } placeScope{code_, code_.place};
    if (node->place.known()) code_.place = node->place;
    switch (node->kind) {
        case Internal: context_.codegen.currentCallee = node->text(); return 0;
        case Variable: return variable(*node);
        case Integer:
        case Float:
        case String:
        case Object:
        case Pointer: return literal(*node, pushLiteral);
        case STORE:
        case INC:
        case DEC: return rewriteLast(*node);
        case ACCU: return accumulate(*node);
        case Assign:
        case POKE: return assign(*node);
        case NEW: return create(*node);
        case If: conditional(*node); return 0;
        case While: loop(*node); return 0;
        case FOREACH: foreachLoop(*node); return 0;
        case ADDOBJ:
        case GET:
        case KILLOBJ:
        case DELOBJ:
        case NDXOBJ:
        case SORTOBJ:
        case OBJPOS:
        case NEWREC:
        case DELREC:
        case REPLACE:
        case CONVERT:
        case NoMoreObjs: return objectOperation(*node);
        case Break:
        case Continue: emit(node->kind, 0, node->label(), 0); return 0;
        case FUNCADDR: return functionAddress(*node);
        case CALL: return call(*node);
        case RET:
            generate(context_.nodes.extra(*node), 0);
            generate(rightOf(*node), 1);
            emit(RET);
            return 0;
        case NOOP: emit(NOOP); return 0;
        case Sequence: sequence(*node); return 0;
        case REDIM:
        case SIZE:
        case TYPE:
        case RANDARRAY:
            generate(leftOf(*node), 0);
            generate(rightOf(*node), 0);
            if (Instruction* previous = last())
                previous->op = static_cast<std::uint8_t>(node->kind);
            return 0;
        case LEN:
            // The argument hangs on the right; it is loaded so that len measures it.
            generate(leftOf(*node), 0);
            generate(rightOf(*node), 0);
            emit(LEN);
            return 0;
        case NEG:
        case NOT:
        case BNOT:
        case ADROF:
        case BYREF:
            generate(leftOf(*node), 0);
            emit(node->kind);
            return 0;
        case JZ:
        case JMP:
        case SWAP:
        case HALT:
        case PUSH:
        case FETCH:
        case MOV:
        case PUSHSP:
        case INITOBJ:
        case LOOPOBJ: break;
        default:
            if (hasRole(node->kind, kRoleChain)) {
                operatorChain(*node);
                return 0;
            }
            break;
    }
    return fail(kGeneratorError, u"Error in code generator in node " + kindText(node->kind));
}

}  // namespace

int generateNode(CompileContext& context, const SyntaxNode* node, int pushLiteral) {
    return Generator(context).generate(node, pushLiteral);
}

}  // namespace qz
