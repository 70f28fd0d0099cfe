// The fixed vocabulary of QZLang: keywords, built-in functions, object methods and macros.
#pragma once

#include <array>
#include <string_view>

#include "language/keyed_table.h"
#include "language/node_kind.h"
#include "language/text.h"

namespace qz {

struct KeywordEntry {
    std::u16string_view text;  // lower case
    NodeKind kind;
};

struct BuiltinEntry {
    std::u16string_view name;
    std::uint16_t resultType;
    NodeKind tokenKind;
};

struct MethodEntry {
    std::u16string_view text;  // a full stop and the method name
    NodeKind kind;
};

struct MacroEntry {
    Text body;
    Text params;  // the formal parameters as written, separated by commas
};
using MacroTable = KeyedTable<MacroEntry>;

struct PredefinedMacro {
    std::u16string_view name;
    std::u16string_view body;
};

// The lexer takes the first keyword equal to a lower-cased word, in this order.
extern const std::array<KeywordEntry, 45> kKeywords;
// Built-in rows of the name table, in the order they are added.
extern const std::array<BuiltinEntry, 30> kBuiltins;
// The lexer takes the first method whose text occurs in a word, in this order.
extern const std::array<MethodEntry, 12> kMethods;
extern const std::array<PredefinedMacro, 9> kPredefinedMacros;

}  // namespace qz
