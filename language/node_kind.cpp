// The display names and operator rows, derived from the kind catalogue.
#include "language/node_kind.h"

#include <array>

namespace qz {
namespace {

using NameTable = std::array<std::string_view, kKindTableSize>;
using OperatorTable = std::array<OperatorInfo, kKindTableSize>;

// Expands the kind catalogue at compile time into two tables indexed by kind number, one of
// display names and one of operator rows. The catalogue fills entries 0 to 121; the rest keep
// empty names and all-zero rows. The lookups check the number against the table size before
// indexing.
constexpr NameTable makeNames() {
    NameTable names{};
    int next = 0;
// The running count matches the enum's values because both expand the same catalogue in the same
// order.
#define QZ_KIND_NAME(id, display, row, machine, roles) names[next++] = display;
    QZ_NODE_KINDS(QZ_KIND_NAME)
#undef QZ_KIND_NAME
    return names;
}

constexpr std::int16_t k(NodeKind kind) {
    return static_cast<std::int16_t>(kind);
}

constexpr OperatorTable makeOperators() {
    OperatorTable rows{};
// The row macros use self and display from the block that QZ_KIND_ROW opens. MUL's INFIX(13)
// becomes {0, 1, 0, 13, 3, "MUL"}.
#define INFIX(p) OperatorInfo{0, 1, 0, p, k(self), display}
#define PREFIX(p)                    \
    OperatorInfo {                   \
        0, 0, 1, p, k(self), display \
    }
#define SELF                     \
    OperatorInfo {               \
        0, 0, 0, -1, k(self), {} \
    }
// Node kind -1 stands for no node; a ZERO row holds 0 there, which is also NOOP's number.
#define NONE                \
    OperatorInfo {          \
        0, 0, 0, -1, -1, {} \
    }
#define ZERO \
    OperatorInfo {}
#define QZ_KIND_ROW(id, name, row, machine, roles)                  \
    {                                                               \
        constexpr NodeKind self = NodeKind::id;                     \
        [[maybe_unused]] constexpr std::string_view display = name; \
        rows[code(self)] = row;                                     \
    }
    QZ_NODE_KINDS(QZ_KIND_ROW)
#undef QZ_KIND_ROW
#undef INFIX
#undef PREFIX
#undef SELF
#undef NONE
#undef ZERO
    return rows;
}

constexpr NameTable kNames = makeNames();
constexpr OperatorTable kOperators = makeOperators();

static_assert(kNames[94] == "End of file");
static_assert(kNames[95] == "Code Start");
static_assert(kOperators[code(NodeKind::OR)].precedence == 4);
static_assert(kOperators[code(NodeKind::XOR)].isInfix == 0);

const std::array<std::u16string, kKindTableSize>& nameTexts() {
    static const auto texts = [] {
        std::array<std::u16string, kKindTableSize> result;
        // Widens unit by unit, which is right only while display names are plain ASCII.
        for (int kind = 0; kind < kKindTableSize; ++kind)
            result[kind] = std::u16string(kNames[kind].begin(), kNames[kind].end());
        return result;
    }();
    return texts;
}

}  // namespace

std::string_view kindName(int kind) {
    return kind >= 0 && kind < kKindTableSize ? kNames[kind] : std::string_view{};
}

const std::u16string& kindText(int kind) {
    // Static, because the caller receives a reference that must outlive the call.
    static const std::u16string empty;
    return kind >= 0 && kind < kKindTableSize ? nameTexts()[kind] : empty;
}

const OperatorInfo& operatorInfo(int kind) {
    static constexpr OperatorInfo zero{};
    return kind >= 0 && kind < kKindTableSize ? kOperators[kind] : zero;
}

}  // namespace qz
