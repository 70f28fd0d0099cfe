// Tokens and the token list the lexer fills and the parser consumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "language/block_array.h"
#include "language/compact_text.h"
#include "language/node_kind.h"
#include "language/text.h"

namespace qz {

// A token is named by a reference that survives insertions, removals and swaps in the list.
using TokenRef = std::uint32_t;
inline constexpr TokenRef kNoToken = 0xFFFFFFFFu;

// The postfix pass marks a ++/-- that was written after its variable.
inline constexpr std::uint16_t kPostfixMark = 2;

// Texts of one compile kept in blocks that never move, so that a view of a kept text stays valid
// until the arena is cleared; a compile's texts cost no allocation each.
class TextArena {
  public:
    // Inline for the lexer, which keeps a text per token; a new block is the rare case.
    TextView keep(TextView text) {
        if (text.empty()) return {};
        if (text.size() > capacity_ - used_) startBlock(text.size());
        char16_t* start = blocks_.back().get() + used_;
        // Token texts are a few units long: a plain loop beats a call to memmove.
        for (std::size_t index = 0; index < text.size(); ++index)
            start[index] = text[index];
        used_ += text.size();
        return TextView(start, text.size());
    }
    void clear();

  private:
    // Adds a block of at least units code units and makes it the last.
    void startBlock(std::size_t units);

    static constexpr std::size_t kBlockUnits = std::size_t{1} << 15;
    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    std::size_t used_ = 0;      // code units taken in the last block
    std::size_t capacity_ = 0;  // code units in the last block
};

// Trivially copyable: the text is a view of static text or of the token list's arena. Fields
// are laid out widest first so that a list node packs into 36 bytes. The token a declaration or
// a method call links to stands beside the tokens (TokenList::linkOf): few tokens have one.
struct Token {
    CompactText text;  // names, digits, string characters; "^" + name for callables
    // Lines and columns count in 32 bits, so positions stay right past line 65,535.
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    NodeKind kind = NodeKind::NOOP;
    std::uint16_t flags = 0;  // type bits from a suffix; the postfix mark
    std::uint16_t type = 0;   // value type 115..119 or 0
    std::uint16_t scope = 0;  // number of the function whose body holds the token
};

// An ordered list of tokens. Tokens live in a pool and are chained, so that inserting
// before the parser's cursor, removing the first token and swapping neighbours cost O(1).
class TokenList {
  public:
    // Keeps a text in the list's arena, for a token's text: valid until the list is cleared.
    TextView keep(TextView text) { return texts_.keep(text); }
    // Inline for the lexer. Linked as it is made: the general link() costs a lookup of the new
    // node per end.
    TokenRef append(const Token& token) {
        appendRecord() = token;
        return last_;
    }
    // Appends a token to be filled in its place, which saves the lexer a copy of each.
    Token& appendRecord() {
        const auto ref = static_cast<TokenRef>(nodes_.size());
        Node& node = nodes_.emplace_back();
        node.previous = last_;
        if (last_ == kNoToken)
            first_ = ref;
        else
            nodes_[last_].next = ref;
        last_ = ref;
        ++count_;
        return node.token;
    }
    TokenRef insertBefore(TokenRef position, Token token);
    void remove(TokenRef token);
    // Exchanges the places of a token and the token after it.
    void swapWithNext(TokenRef token);
    void clear();
    // Drops the token records once nothing reads them, and keeps their texts: the syntax
    // nodes view those. The list is empty afterwards.
    void releaseRecords();
    // Frees the records of the blocks that lie wholly a block or more before token, for a
    // reader that moves forward and looks back only a few tokens. Tokens appended later stay.
    void releaseBefore(TokenRef token) {
        if (token >= kReleaseSlack) nodes_.releaseBefore(token - kReleaseSlack);
    }
    // The reference the next appended or inserted token takes: every token made so far has a
    // smaller one.
    TokenRef nextRef() const { return static_cast<TokenRef>(nodes_.size()); }

    TokenRef first() const { return first_; }
    TokenRef last() const { return last_; }
    TokenRef next(TokenRef token) const { return nodes_[token].next; }
    TokenRef previous(TokenRef token) const { return nodes_[token].previous; }
    // The token a token links to (a declared variable and its literal, a method call and its
    // object's declaration), or kNoToken; setLink with kNoToken takes a link away.
    TokenRef linkOf(TokenRef token) const {
        if (links_.empty()) return kNoToken;
        const auto found = links_.find(token);
        return found == links_.end() ? kNoToken : found->second;
    }
    void setLink(TokenRef token, TokenRef linked);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // References stay valid, and so does a Token&: tokens stay in place until the list is cleared.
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
    // The lexer makes one per token and the parser holds them all: a wider node shows at once.
    static_assert(sizeof(Node) == 36);
    void link(TokenRef token, TokenRef previous, TokenRef next);

    BlockArray<Node> nodes_;
    // Tokens kept behind a releasing reader: one block's worth.
    static constexpr TokenRef kReleaseSlack = BlockArray<Node>::kBlockSize;
    TextArena texts_;
    std::unordered_map<TokenRef, TokenRef> links_;
    TokenRef first_ = kNoToken;
    TokenRef last_ = kNoToken;
    std::size_t count_ = 0;
};

}  // namespace qz
