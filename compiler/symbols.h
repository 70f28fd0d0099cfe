// The symbol tables: variables and constants, functions, callable names, function names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "compiler/codegen/instruction_list.h"
#include "compiler/frontend/token.h"
#include "compiler/syntax/tree.h"
#include "language/compact_text.h"
#include "language/keyed_table.h"
#include "language/node_kind.h"
#include "language/text.h"

namespace qz {

// A global, a local, a predefined constant or a literal constant.
// Keys: a global's name; a local's function name + "-" + name; a constant's own text.
// Each key has its class (SymbolClass), so a string literal "n", the number 5 and the
// variables n and 5 are four entries.
struct VariableEntry {
    TokenRef declToken = kNoToken;
    // The place of the declaring token (a variable's first use): messages name it after the
    // token itself may be gone.
    SourcePlace declPlace;
    SourcePlace declStart;  // the same token's true place, for editors
    std::uint16_t type = 0;
    std::uint16_t number = 0;  // the slot: globals and constants share one numbering
    std::uint16_t objectKind = 0;
    std::uint16_t scope = 0;   // function number; after a build a local's holds the entryIndex
    std::int32_t isArray = 0;  // element count from dim, 0 for a scalar
    Text linkText;
    Text declaredName;
    std::uint16_t isConstant = 0;
    std::uint16_t hasInitialValue = 0;
    Text initialValue;
    // What the declaring token says and the literal it links to, copied once the lex is done:
    // the parser reads them after it may have released those tokens.
    std::uint16_t declaredType = 0;
    bool hasLinkedLiteral = false;
    CompactText linkedLiteral;
};

struct FunctionEntry {
    SyntaxNode* tree = nullptr;
    std::int32_t number = 0;
    std::int32_t paramCount = 0;
    InstructionRef codeAddress = kNoInstruction;  // the instruction its code follows
    std::uint16_t nextLocal = 0;
    std::uint16_t entryIndex = 0;  // position of codeAddress after the post passes
    std::uint16_t returnType = 0;
};

// A built-in or declared function, keyed by its lower-case name.
struct NameEntry {
    std::uint16_t resultType = 0;
    std::uint16_t tokenKind = 0;
    std::uint16_t paramCount = 0;
    std::uint16_t passCount = 0;  // not 0: parameters bind by reference (declared with @@)
};

// What a VariableTable key names. The same text in two classes is two entries that never find
// one another; both stand in the text's bucket, so the table's order depends on the texts alone.
enum class SymbolClass : std::uint8_t { Variable, NumberConstant, StringConstant };
inline constexpr std::size_t kSymbolClasses = 3;

// The class a constant of this type is entered under: texts apart from numbers.
constexpr SymbolClass constantClass(std::uint16_t type) {
    return type == kTypeString ? SymbolClass::StringConstant : SymbolClass::NumberConstant;
}

// Lookups without a class find variables.
using VariableTable = KeyedTable<VariableEntry, SymbolClass, kSymbolClasses>;
using FunctionTable = KeyedTable<FunctionEntry>;
using NameTable = KeyedTable<NameEntry>;

// Function numbers run from 0 ("^global") to 8,193; a program with more functions is refused.
inline constexpr int kMaxFunctions = 8194;
using FunctionNames = std::array<Text, kMaxFunctions>;

inline const Text kGlobalSection = u"^global";

// The key of a local: its function's name, "-" and its own name.
Text localKey(TextView functionName, TextView name);

// Looks the bare name up, then the scoped key of functionNames[scope]. A hit makes the entry
// current and returns it; a miss returns nullptr. A global therefore hides a local.
// The bare name is looked up inline: the lexer, parser and code generator look up every
// variable they meet, and most are found so.
VariableEntry* findScopedVariable(VariableTable& variables, const FunctionNames& functionNames,
                                  TextView name, std::uint16_t scope);
inline VariableEntry* findVariable(VariableTable& variables, const FunctionNames& functionNames,
                                   TextView name, std::uint16_t scope) {
    if (VariableEntry* entry = variables.find(name)) return entry;
    return findScopedVariable(variables, functionNames, name, scope);
}

}  // namespace qz
