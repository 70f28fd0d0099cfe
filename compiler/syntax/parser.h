// The parser and the front-end driver: token list to syntax trees, with two listings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/frontend/token.h"
#include "compiler/syntax/tree.h"
#include "language/block_array.h"
#include "language/source_place.h"
#include "language/text.h"

namespace qz {

struct CompileContext;
struct OutputTarget;

struct ParserState {
    TokenRef current = kNoToken;  // the parser's cursor
    int statementCount = 0;       // statements begun in the current top-level statement
    int conditionMode = 0;        // 1 inside an if/while condition until ";" or "}"
    int nextLoopLabel = 1;        // loop labels are 16-bit: 1..65535
    int depth = 0;                // native recursion depth within the current statement
    int functionTrees = 0;        // function bodies parsed so far
    // Where the cursor stood when parsing ended: the code generator's errors point there, and
    // it outlives the token list.
    SourcePlace stopPlace;
    SourcePlace stopStart;  // the same token's true place, for editors
    // The first token of the top-level statement being parsed: its tokens are all held.
    TokenRef statementStart = kNoToken;
    // A global statement and the node count once it is made. Filled only when the trees are not
    // kept, so that code can be made statement by statement and the nodes behind it freed.
    struct GlobalStatement {
        const SyntaxNode* statement = nullptr;
        std::size_t nodesAfter = 0;
    };
    // In blocks: a vector's doubling would hold two copies of a list as long as the program.
    BlockArray<GlobalStatement> globalStatements;

    // What the warnings read once every function is parsed: the parameter names of each
    // function (by number), the variables each function writes ("number:name"), and the literals
    // passed to @@ parameters, warned of when the callee writes that parameter.
    std::unordered_map<std::int32_t, std::vector<Text>> parameterNames;
    std::unordered_set<Text> writtenNames;
    struct LiteralArgument {
        Text callee;
        std::size_t position = 0;
        Text shown;
        SourcePlace place;
        SourcePlace start;  // the true place, for editors
    };
    std::vector<LiteralArgument> literalArguments;

    void reset() { *this = ParserState{}; }
};

// Lexes, rewrites postfix increments, prints the listings the options ask for and parses
// every top-level statement. Returns the recorded diagnostic code, 0 on success.
int runFrontEnd(CompileContext& context, OutputTarget* outputList);

// Moves every postfix ++/-- in front of its variable with the postfix mark. 0, or 55.
int rewritePostfix(CompileContext& context);

// Prints a tree in pre-order, one node per line, to the Output list; nodes holds its extra
// children.
void printTree(const NodeRegistry& nodes, const SyntaxNode* root, OutputTarget* target);

}  // namespace qz
