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
    std::u16string_view parameters;  // as the editor's call tip shows them, optional ones in [ ]
};

// How the parser reads the arguments of a built-in call.
enum class CallForm : std::uint8_t {
    Parenthesised,  // name "(" expression ")"
    TwoArguments,   // name "(" expression "," expression ")"
    WithDefaults,   // required arguments, then optional ones that take their defaults
    ObjectMethod,   // object method: missing arguments are -1
};

// An optional argument's default: an integer or a string literal.
struct ArgumentDefault {
    NodeKind literal = NodeKind::Integer;
    std::u16string_view text;
};

// A built-in call as the parser reads it; the context word names it in "Expecting ..." messages.
struct BuiltinCall {
    NodeKind kind;
    CallForm form;
    std::u16string_view contextWord;
    std::uint8_t arguments;  // required ones; for object methods all of them
    std::array<ArgumentDefault, 3> defaults;
    std::uint8_t defaultCount;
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
// The built-ins whose arguments follow one of the common forms; the rest have a parse of their
// own (concat, date, formatdate, endtimer, get).
extern const std::array<BuiltinCall, 25> kBuiltinCalls;
// The row of kind in kBuiltinCalls, or nullptr.
const BuiltinCall* builtinCall(NodeKind kind);

}  // namespace qz
