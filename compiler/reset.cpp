// The front-end reset that starts every compile.
#include "compiler/compile_context.h"

namespace qz {
namespace {

// Takes the next global slot, so the order of the calls fixes the numbers: after a reset $Null has
// slot 0, $Zero slot 1 and $NL slot 2. The type also selects the symbol class the key is entered
// under.
void addPredefinedConstant(CompileContext& context, TextView key, TextView name, std::uint16_t type,
                           TokenRef codeStart) {
    VariableEntry entry;
    entry.declToken = codeStart;
    entry.type = type;
    entry.number = static_cast<std::uint16_t>(context.nextGlobal++);
    entry.scope = 0;
    entry.linkText = key;
    entry.declaredName = name;
    entry.isConstant = 1;
    context.variables.add(key, constantClass(type), std::move(entry));
}

}  // namespace

int frontEndReset(CompileContext& context) {
    context.tokens.clear();
    context.codegen.reset();
    context.variables.clear();
    context.functions.clear();
    context.names.clear();
    context.macros.clear();
    context.nodes.clear();

    context.lexer.resetCounters();
    // Clears just the names the last compile used, so it must run before nextFunctionNumber is set
    // to zero. With a count of 3, entries 0, 1 and 2 are cleared.
    for (int number = 0; number < context.nextFunctionNumber && number < kMaxFunctions; ++number)
        context.functionNames[number].clear();
    context.nextFunctionNumber = 0;
    context.nextGlobal = 0;
    context.foundVariable = -1;
    context.parser.reset();
    context.diagnostic = Diagnostic{};
    context.warnings.clear();

    for (const BuiltinEntry& builtin : kBuiltins)
        context.names.add(builtin.name,
                          NameEntry{builtin.resultType, code(builtin.tokenKind), 0, 0});
    // The table was emptied above, so the check matters only if a name occurs twice in
    // kPredefinedMacros; the first body is then kept.
    for (const PredefinedMacro& macro : kPredefinedMacros)
        if (!context.macros.contains(macro.name))
            context.macros.add(macro.name, MacroEntry{Text(macro.body), Text()});

    // The global section takes number 0, the scope that declareVariable treats as global, so
    // functions of the program are numbered from 1.
    FunctionEntry global;
    global.number = 0;
    global.returnType = kTypeString;
    context.functions.add(kGlobalSection, std::move(global));
    context.functionNames[0] = kGlobalSection;
    context.nextFunctionNumber = 1;

    // This token must exist before the predefined constants, which name it as their declaring
    // token.
    Token codeStart;
    codeStart.kind = NodeKind::CodeStart;
    codeStart.line = 0;
    codeStart.column = 1;
    codeStart.type = kTypeString;
    const TokenRef start = context.tokens.append(std::move(codeStart));

    addPredefinedConstant(context, u"", u"$Null", kTypeString, start);
    addPredefinedConstant(context, u"0", u"$Zero", kTypeInteger, start);
    addPredefinedConstant(context, u"\\n", u"$NL", kTypeString, start);

    context.lexer.line = 1;
    return 0;
}

}  // namespace qz
