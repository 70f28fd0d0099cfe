// Tokens and the token list the lexer fills and the parser consumes.
#pragma once

#include <cstdint>
#include <vector>

#include "language/node_kind.h"
#include "language/text.h"

namespace qz {

// A token is named by a reference that survives insertions, removals and swaps in the list.
using TokenRef = std::uint32_t;
inline constexpr TokenRef kNoToken = 0xFFFFFFFFu;

// The postfix pass marks a ++/-- that was written after its variable.
inline constexpr std::uint16_t kPostfixMark = 2;

struct Token {
    Text text;  // names, digits, string characters; "^" + name for callables
    NodeKind kind = NodeKind::NOOP;
    std::uint16_t flags = 0;  // type bits from a suffix; the postfix mark
    std::uint16_t type = 0;   // value type 115..119 or 0
    // Lines and columns count in 32 bits, so positions stay right past line 65,535.
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint16_t scope = 0;  // number of the function whose body holds the token
    TokenRef link = kNoToken;
};

// An ordered list of tokens. Tokens live in a pool and are chained, so that inserting
// before the parser's cursor, removing the first token and swapping neighbours cost O(1).
class TokenList {
  public:
    TokenRef append(Token token);
    TokenRef insertBefore(TokenRef position, Token token);
    void remove(TokenRef token);
    // Exchanges the places of a token and the token after it.
    void swapWithNext(TokenRef token);
    void clear();

    TokenRef first() const { return first_; }
    TokenRef last() const { return last_; }
    TokenRef next(TokenRef token) const { return nodes_[token].next; }
    TokenRef previous(TokenRef token) const { return nodes_[token].previous; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // References stay valid; a Token& does not survive the next append or insert.
    Token& operator[](TokenRef token) { return nodes_[token].token; }
    const Token& operator[](TokenRef token) const { return nodes_[token].token; }

    // The tokens in list order, for tests and listings.
    std::vector<TokenRef> inOrder() const;

  private:
    struct Node {
        Token token;
        TokenRef previous = kNoToken;
        TokenRef next = kNoToken;
    };
    void link(TokenRef token, TokenRef previous, TokenRef next);

    std::vector<Node> nodes_;
    TokenRef first_ = kNoToken;
    TokenRef last_ = kNoToken;
    std::size_t count_ = 0;
};

}  // namespace qz
