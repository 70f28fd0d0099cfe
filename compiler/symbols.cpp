// Lookups in the symbol tables: a bare name first, then the function-scoped key.
#include "compiler/symbols.h"

namespace qz {

Text localKey(TextView functionName, TextView name) {
    Text key;
    key.reserve(functionName.size() + 1 + name.size());
    key += functionName;
    key += u'-';
    key += name;
    return key;
}

// The miss of the bare name: the scoped key.
VariableEntry* findScopedVariable(VariableTable& variables, const FunctionNames& functionNames,
                                  TextView name, std::uint16_t scope) {
    if (scope >= functionNames.size()) return nullptr;
    return variables.find(localKey(functionNames[scope], name));
}

}  // namespace qz
