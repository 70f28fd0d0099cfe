// The one numbering shared by token kinds, syntax-node kinds and machine opcodes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Operator rows, as the catalogue below writes them:
//   INFIX(p)  an infix operator of precedence p (all infix operators group to the left)
//   PREFIX(p) a prefix operator of precedence p
//   SELF      no operator, precedence -1, builds a node of its own kind
//   NONE      no operator, precedence -1, builds no node
//   ZERO      the all-zero row
// clang-format off
#define QZ_NODE_KINDS(X) \
    X(NOOP, "NOOP", NONE)               X(JZ, "JZ", ZERO)                  X(JMP, "JMP", ZERO) \
    X(MUL, "MUL", INFIX(13))            X(DIV, "DIV", INFIX(13))           X(MOD, "MOD", INFIX(13)) \
    X(ADD, "ADD", INFIX(12))            X(SUB, "SUB", INFIX(12))           X(NEG, "NEG", PREFIX(14)) \
    X(NOT, "NOT", PREFIX(14))           X(BNOT, "BNOT", PREFIX(14))        X(LT, "LT", INFIX(10)) \
    X(LE, "LE", INFIX(10))              X(GT, "GT", INFIX(10))             X(GE, "GE", INFIX(10)) \
    X(EQ, "EQ", INFIX(9))               X(NE, "NE", INFIX(9))              X(AND, "AND", INFIX(5)) \
    X(OR, "OR", INFIX(4))               X(XOR, "XOR", ZERO)                X(SWAP, "SWAP", ZERO) \
    X(INC, "INC", ZERO)                 X(DEC, "DEC", ZERO)                X(ACCU, "ACCU", ZERO) \
    X(CALL, "CALL", ZERO)               X(FUNCADDR, "FUNCADDR", ZERO)      X(HALT, "HALT", ZERO) \
    X(RET, "RET", NONE)                 X(PUSH, "PUSH", ZERO)              X(FETCH, "FETCH", ZERO) \
    X(STORE, "STORE", ZERO)             X(MOV, "MOV", ZERO)                X(ADROF, "ADROF", ZERO) \
    X(POKE, "POKE", ZERO)               X(PUSHSP, "PUSHSP", ZERO)          X(FOREACH, "FOREACH", SELF) \
    X(NEW, "NEW", SELF)                 X(INITOBJ, "INITOBJ", ZERO)        X(LOOPOBJ, "LOOPOBJ", ZERO) \
    X(ADDOBJ, "ADDOBJ", ZERO)           X(GET, "GET", ZERO)                X(KILLOBJ, "KILLOBJ", ZERO) \
    X(DELOBJ, "DELOBJ", ZERO)           X(NDXOBJ, "NDXOBJ", ZERO)          X(SORTOBJ, "SORTOBJ", ZERO) \
    X(OBJPOS, "OBJPOS", ZERO)           X(NEWREC, "NEWREC", ZERO)          X(DELREC, "DELREC", ZERO) \
    X(REPLACE, "REPLACE", ZERO)         X(CONVERT, "CONVERT", ZERO)        X(NoMoreObjs, "NoMoreObjs", ZERO) \
    X(REDIM, "REDIM", NONE)             X(CONCAT, "CONCAT", NONE)          X(INTF, "INTF", NONE) \
    X(RND, "RND", NONE)                 X(PRTS, "PRTS", NONE)              X(PRTC, "PRTC", NONE) \
    X(PRINT, "PRINT", NONE)             X(SIZE, "SIZE", NONE)              X(LEN, "LEN", NONE) \
    X(MID, "MID", NONE)                 X(FORMAT, "FORMAT", NONE)          X(TRIM, "TRIM", NONE) \
    X(LSET, "LSET", NONE)               X(RSET, "RSET", NONE)              X(TYPE, "TYPE", ZERO) \
    X(STRCASE, "STRCASE", ZERO)         X(FINDSTR, "FINDSTR", ZERO)        X(STRREP, "STRREP", ZERO) \
    X(STRFIELD, "STRFIELD", ZERO)       X(REVSTR, "REVSTR", ZERO)          X(CNTSTR, "CNTSTR", ZERO) \
    X(REPSTR, "REPSTR", ZERO)           X(DATE, "DATE", ZERO)              X(FORMDATE, "FORMDATE", ZERO) \
    X(PARSEDATE, "PARSEDATE", ZERO)     X(RANDARRAY, "RANDARRAY", ZERO)    X(HEX, "HEX", ZERO) \
    X(INITTIMER, "INITTIMER", ZERO)     X(ENDTIMER, "ENDTIMER", ZERO)      X(EVAL, "EVAL", ZERO) \
    X(REMOVESTR, "REMOVESTR", ZERO)     X(INSSTR, "INSSTR", ZERO)          X(Internal, "Internal", ZERO) \
    X(Sequence, "Sequence", ZERO)       X(LeftBrace, "LeftBrace", NONE)    X(RightBrace, "RightBrace", NONE) \
    X(LeftParent, "LeftParent", NONE)   X(RightParent, "RightParent", NONE) \
    X(LeftSquare, "LeftSquare", NONE)   X(RightSquare, "RightSquare", NONE) \
    X(SemiColon, "SemiColon", NONE)     X(Colon, "Colon", ZERO)            X(Comma, "Comma", NONE) \
    X(EndOfFile, "End of file", NONE)   X(CodeStart, "Code Start", ZERO)   X(Hole, "Hole", ZERO) \
    X(FUNC, "FUNC", ZERO)               X(AddOne, "AddOne", ZERO)          X(SubtractOne, "SubtractOne", ZERO) \
    X(Variable, "Variable", SELF)       X(Initialize_VAR, "Initialize_VAR", ZERO) \
    X(If, "If", SELF)                   X(Else, "Else", NONE)              X(While, "While", SELF) \
    X(Break, "Break", SELF)             X(Continue, "Continue", SELF)      X(Function, "Function", ZERO) \
    X(DIM, "DIM", NONE)                 X(Declare, "Declare", ZERO)        X(List, "List", ZERO) \
    X(Record, "Record", ZERO)           X(Array, "Array", ZERO)            X(AnyObject, "AnyObject", NONE) \
    X(Assign, "Assign", SELF)           X(Integer, "Integer", SELF)        X(Float, "Float", SELF) \
    X(String, "String", SELF)           X(Object, "Object", SELF)          X(Pointer, "Pointer", SELF) \
    X(BYREF, "BYREF", ZERO)             X(NoMoreMusic, "NoMoreMusic", ZERO)
// clang-format on

enum class NodeKind : std::uint16_t {
#define QZ_KIND_ENUM(id, display, row) id,
    QZ_NODE_KINDS(QZ_KIND_ENUM)
#undef QZ_KIND_ENUM
};

// Values 0..121 are kinds; the name and operator tables have room for 151 (122..150 are empty).
inline constexpr int kKindCount = 122;
inline constexpr int kKindTableSize = 151;

static_assert(static_cast<int>(NodeKind::NoMoreMusic) + 1 == kKindCount);
static_assert(static_cast<int>(NodeKind::MUL) == 3);
static_assert(static_cast<int>(NodeKind::REDIM) == 51);
static_assert(static_cast<int>(NodeKind::CONCAT) == 52);
static_assert(static_cast<int>(NodeKind::Internal) == 83);
static_assert(static_cast<int>(NodeKind::EndOfFile) == 94);
static_assert(static_cast<int>(NodeKind::Variable) == 100);
static_assert(static_cast<int>(NodeKind::Assign) == 114);
static_assert(static_cast<int>(NodeKind::Integer) == 115);
static_assert(static_cast<int>(NodeKind::Pointer) == 119);

constexpr std::uint16_t code(NodeKind kind) {
    return static_cast<std::uint16_t>(kind);
}
constexpr NodeKind kindOf(int value) {
    return static_cast<NodeKind>(value);
}

// The value types double as kinds 115..119.
inline constexpr std::uint16_t kTypeInteger = code(NodeKind::Integer);
inline constexpr std::uint16_t kTypeFloat = code(NodeKind::Float);
inline constexpr std::uint16_t kTypeString = code(NodeKind::String);
inline constexpr std::uint16_t kTypeObject = code(NodeKind::Object);
inline constexpr std::uint16_t kTypePointer = code(NodeKind::Pointer);

constexpr bool isValueType(int kind) {
    return kind >= kTypeInteger && kind <= kTypePointer;
}

// Kinds are tested by range in several stages.
constexpr bool inRange(NodeKind kind, NodeKind first, NodeKind last) {
    return code(kind) >= code(first) && code(kind) <= code(last);
}

struct OperatorInfo {
    std::int16_t rightAssoc = 0;
    std::int16_t isInfix = 0;
    std::int16_t isUnary = 0;
    std::int16_t precedence = 0;
    std::int16_t nodeKind = 0;
    std::string_view text;
};

// Display name of a kind; empty for 122..150 and for anything out of the table.
std::string_view kindName(int kind);
inline std::string_view kindName(NodeKind kind) {
    return kindName(code(kind));
}
// The display name as a UTF-16 text, for messages and listings.
const std::u16string& kindText(int kind);
inline const std::u16string& kindText(NodeKind kind) {
    return kindText(code(kind));
}

// The operator row of a kind; the all-zero row outside the table.
const OperatorInfo& operatorInfo(int kind);
inline const OperatorInfo& operatorInfo(NodeKind kind) {
    return operatorInfo(code(kind));
}

}  // namespace qz
