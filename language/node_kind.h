// The one numbering shared by token kinds, syntax-node kinds and machine opcodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Each row: identifier, display name, operator row, whether the machine runs it, and roles.
//   operator row:
//     INFIX(p)  an infix operator of precedence p (all infix operators group to the left)
//     PREFIX(p) a prefix operator of precedence p
//     SELF      no operator, precedence -1, builds a node of its own kind
//     NONE      no operator, precedence -1, builds no node
//     ZERO      the all-zero row
//   machine: EXEC  an instruction the machine runs (the dispatch has a case for it)
//            INERT the machine passes over it (listed opcodes without effect, and kinds that
//                  are no opcode); the trace and listing still print its name
//   roles (kRole... bits): T a token kind, N a syntax-node kind, C a node the generator
//     compiles as an operator chain (left operand, right operand, then its own instruction)
// clang-format off
#define QZ_NODE_KINDS(X) \
    X(NOOP, "NOOP", NONE, EXEC, N) \
    X(JZ, "JZ", ZERO, EXEC, 0) \
    X(JMP, "JMP", ZERO, EXEC, 0) \
    X(MUL, "MUL", INFIX(13), EXEC, T | N | C) \
    X(DIV, "DIV", INFIX(13), EXEC, T | N | C) \
    X(MOD, "MOD", INFIX(13), EXEC, T | N | C) \
    X(ADD, "ADD", INFIX(12), EXEC, T | N | C) \
    X(SUB, "SUB", INFIX(12), EXEC, T | N | C) \
    X(NEG, "NEG", PREFIX(14), EXEC, N) \
    X(NOT, "NOT", PREFIX(14), EXEC, T | N) \
    X(BNOT, "BNOT", PREFIX(14), EXEC, N) \
    X(LT, "LT", INFIX(10), EXEC, T | N | C) \
    X(LE, "LE", INFIX(10), EXEC, T | N | C) \
    X(GT, "GT", INFIX(10), EXEC, T | N | C) \
    X(GE, "GE", INFIX(10), EXEC, T | N | C) \
    X(EQ, "EQ", INFIX(9), EXEC, T | N | C) \
    X(NE, "NE", INFIX(9), EXEC, T | N | C) \
    X(AND, "AND", INFIX(5), EXEC, T | N | C) \
    X(OR, "OR", INFIX(4), EXEC, T | N | C) \
    X(XOR, "XOR", ZERO, EXEC, C) \
    X(SWAP, "SWAP", ZERO, INERT, 0) \
    X(INC, "INC", ZERO, EXEC, T | N) \
    X(DEC, "DEC", ZERO, EXEC, T | N) \
    X(ACCU, "ACCU", ZERO, EXEC, T | N) \
    X(CALL, "CALL", ZERO, EXEC, T | N) \
    X(FUNCADDR, "FUNCADDR", ZERO, EXEC, N) \
    X(HALT, "HALT", ZERO, EXEC, 0) \
    X(RET, "RET", NONE, EXEC, T | N) \
    X(PUSH, "PUSH", ZERO, EXEC, 0) \
    X(FETCH, "FETCH", ZERO, EXEC, 0) \
    X(STORE, "STORE", ZERO, EXEC, T | N) \
    X(MOV, "MOV", ZERO, EXEC, 0) \
    X(ADROF, "ADROF", ZERO, EXEC, T | N) \
    X(POKE, "POKE", ZERO, EXEC, T | N) \
    X(PUSHSP, "PUSHSP", ZERO, EXEC, 0) \
    X(FOREACH, "FOREACH", SELF, EXEC, T | N) \
    X(NEW, "NEW", SELF, EXEC, T | N) \
    X(INITOBJ, "INITOBJ", ZERO, EXEC, 0) \
    X(LOOPOBJ, "LOOPOBJ", ZERO, EXEC, 0) \
    X(ADDOBJ, "ADDOBJ", ZERO, EXEC, T | N) \
    X(GET, "GET", ZERO, EXEC, T | N) \
    X(KILLOBJ, "KILLOBJ", ZERO, EXEC, T | N) \
    X(DELOBJ, "DELOBJ", ZERO, EXEC, T | N) \
    X(NDXOBJ, "NDXOBJ", ZERO, INERT, T | N) \
    X(SORTOBJ, "SORTOBJ", ZERO, INERT, T | N) \
    X(OBJPOS, "OBJPOS", ZERO, EXEC, T | N) \
    X(NEWREC, "NEWREC", ZERO, EXEC, T | N) \
    X(DELREC, "DELREC", ZERO, EXEC, T | N) \
    X(REPLACE, "REPLACE", ZERO, EXEC, T | N) \
    X(CONVERT, "CONVERT", ZERO, EXEC, T | N) \
    X(NoMoreObjs, "NoMoreObjs", ZERO, INERT, 0) \
    X(REDIM, "REDIM", NONE, EXEC, T | N) \
    X(CONCAT, "CONCAT", NONE, INERT, T | C) \
    X(INTF, "INTF", NONE, EXEC, T | N | C) \
    X(RND, "RND", NONE, EXEC, T | N | C) \
    X(PRTS, "PRTS", NONE, EXEC, T | N | C) \
    X(PRTC, "PRTC", NONE, EXEC, T | N | C) \
    X(PRINT, "PRINT", NONE, INERT, T | C) \
    X(SIZE, "SIZE", NONE, EXEC, T | N) \
    X(LEN, "LEN", NONE, EXEC, T | N) \
    X(MID, "MID", NONE, EXEC, T | N | C) \
    X(FORMAT, "FORMAT", NONE, EXEC, T | N | C) \
    X(TRIM, "TRIM", NONE, EXEC, T | N | C) \
    X(LSET, "LSET", NONE, EXEC, T | N | C) \
    X(RSET, "RSET", NONE, EXEC, T | N | C) \
    X(TYPE, "TYPE", ZERO, EXEC, T | N) \
    X(STRCASE, "STRCASE", ZERO, EXEC, T | N | C) \
    X(FINDSTR, "FINDSTR", ZERO, EXEC, T | N | C) \
    X(STRREP, "STRREP", ZERO, EXEC, T | N | C) \
    X(STRFIELD, "STRFIELD", ZERO, EXEC, T | N | C) \
    X(REVSTR, "REVSTR", ZERO, EXEC, T | N | C) \
    X(CNTSTR, "CNTSTR", ZERO, EXEC, T | N | C) \
    X(REPSTR, "REPSTR", ZERO, EXEC, T | N | C) \
    X(DATE, "DATE", ZERO, EXEC, T | N | C) \
    X(FORMDATE, "FORMDATE", ZERO, EXEC, T | N | C) \
    X(PARSEDATE, "PARSEDATE", ZERO, EXEC, T | N | C) \
    X(RANDARRAY, "RANDARRAY", ZERO, EXEC, T | N) \
    X(HEX, "HEX", ZERO, EXEC, T | N | C) \
    X(INITTIMER, "INITTIMER", ZERO, EXEC, T | N | C) \
    X(ENDTIMER, "ENDTIMER", ZERO, EXEC, T | N | C) \
    X(EVAL, "EVAL", ZERO, EXEC, T | N | C) \
    X(REMOVESTR, "REMOVESTR", ZERO, EXEC, T | N | C) \
    X(INSSTR, "INSSTR", ZERO, EXEC, T | N | C) \
    X(Internal, "Internal", ZERO, INERT, N) \
    X(Sequence, "Sequence", ZERO, INERT, N) \
    X(LeftBrace, "LeftBrace", NONE, INERT, T | C) \
    X(RightBrace, "RightBrace", NONE, INERT, T | C) \
    X(LeftParent, "LeftParent", NONE, INERT, T | C) \
    X(RightParent, "RightParent", NONE, INERT, T | C) \
    X(LeftSquare, "LeftSquare", NONE, INERT, C) \
    X(RightSquare, "RightSquare", NONE, INERT, C) \
    X(SemiColon, "SemiColon", NONE, INERT, T | C) \
    X(Colon, "Colon", ZERO, INERT, T | C) \
    X(Comma, "Comma", NONE, INERT, T | C) \
    X(EndOfFile, "End of file", NONE, INERT, T | C) \
    X(CodeStart, "Code Start", ZERO, INERT, T | C) \
    X(Hole, "Hole", ZERO, INERT, C) \
    X(FUNC, "FUNC", ZERO, INERT, C) \
    X(AddOne, "AddOne", ZERO, INERT, T | C) \
    X(SubtractOne, "SubtractOne", ZERO, INERT, T | C) \
    X(Variable, "Variable", SELF, INERT, T | N) \
    X(Initialize_VAR, "Initialize_VAR", ZERO, INERT, T | C) \
    X(If, "If", SELF, INERT, T | N) \
    X(Else, "Else", NONE, INERT, T | C) \
    X(While, "While", SELF, INERT, T | N) \
    X(Break, "Break", SELF, INERT, T | N) \
    X(Continue, "Continue", SELF, INERT, T | N) \
    X(Function, "Function", ZERO, INERT, T | C) \
    X(DIM, "DIM", NONE, INERT, T | C) \
    X(Declare, "Declare", ZERO, INERT, T | C) \
    X(List, "List", ZERO, INERT, T | C) \
    X(Record, "Record", ZERO, INERT, T | C) \
    X(Array, "Array", ZERO, INERT, T | C) \
    X(AnyObject, "AnyObject", NONE, INERT, T | C) \
    X(Assign, "Assign", SELF, INERT, T | N) \
    X(Integer, "Integer", SELF, INERT, T | N) \
    X(Float, "Float", SELF, INERT, T | N) \
    X(String, "String", SELF, INERT, T | N) \
    X(Object, "Object", SELF, INERT, N) \
    X(Pointer, "Pointer", SELF, INERT, N) \
    X(BYREF, "BYREF", ZERO, EXEC, T | N) \
    X(NoMoreMusic, "NoMoreMusic", ZERO, INERT, C)
// clang-format on

enum class NodeKind : std::uint16_t {
#define QZ_KIND_ENUM(id, display, row, machine, roles) id,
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

// The instructions the machine runs, with their kinds' values: the dispatch switches over these
// alone. Every other value of an instruction's op is Inert.
enum class Opcode : std::uint8_t {
#define QZ_OPCODE_EXEC(id) id = code(NodeKind::id),
#define QZ_OPCODE_INERT(id)
#define QZ_OPCODE_ENUM(id, display, row, machine, roles) QZ_OPCODE_##machine(id)
    QZ_NODE_KINDS(QZ_OPCODE_ENUM)
#undef QZ_OPCODE_ENUM
#undef QZ_OPCODE_INERT
#undef QZ_OPCODE_EXEC
        Inert = 255,
};

// What a kind is used as (the catalogue's roles column, plus kRoleInstruction for EXEC rows).
enum KindRole : std::uint8_t {
    kRoleToken = 0x01,
    kRoleNode = 0x02,
    kRoleChain = 0x04,  // the generator compiles the node as an operator chain
    kRoleInstruction = 0x08,
};

namespace catalogue {
inline constexpr std::uint8_t T = kRoleToken, N = kRoleNode, C = kRoleChain;
inline constexpr std::uint8_t kExecRole_EXEC = kRoleInstruction, kExecRole_INERT = 0;

// The roles of the kinds 0..121.
inline constexpr std::uint8_t kRoles[] = {
#define QZ_KIND_ROLES(id, display, row, machine, roles) \
    static_cast<std::uint8_t>((roles) | kExecRole_##machine),
    QZ_NODE_KINDS(QZ_KIND_ROLES)
#undef QZ_KIND_ROLES
};

// The opcode of each byte an instruction's op can hold.
constexpr std::array<Opcode, 256> makeOpcodes() {
    std::array<Opcode, 256> opcodes{};
    for (auto& opcode : opcodes)
        opcode = Opcode::Inert;
    for (std::size_t value = 0; value < std::size(kRoles); ++value)
        if (kRoles[value] & kRoleInstruction) opcodes[value] = static_cast<Opcode>(value);
    return opcodes;
}
inline constexpr std::array<Opcode, 256> kOpcodes = makeOpcodes();
}  // namespace catalogue
static_assert(std::size(catalogue::kRoles) == kKindCount);

constexpr bool hasRole(NodeKind kind, KindRole role) {
    return code(kind) < std::size(catalogue::kRoles) && (catalogue::kRoles[code(kind)] & role) != 0;
}
// The machine's opcode for an instruction's op byte.
constexpr Opcode opcodeOf(std::uint8_t op) {
    return catalogue::kOpcodes[op];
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
