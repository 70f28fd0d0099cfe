// Tokens and the token list the lexer fills and the parser consumes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "language/block_array.h"
#include "language/node_kind.h"
#include "language/text.h"

namespace qz {

// A token is named by a reference that survives insertions, removals and swaps in the list.
using TokenRef = std::uint32_t;
inline constexpr TokenRef kNoToken = 0xFFFFFFFFu;

// The postfix pass marks a ++/-- that was written after its variable.
inline constexpr std::uint16_t kPostfixMark = 2;

class TextArena;
class SyntaxNode;

// A text kept in a TextArena, in the room of one pointer: its length stands in the two code
// units before its first, so a token needs no length field. Only the arena makes one, since no
// other text has its length in front; the empty text is the null pointer. Kept texts start at
// an address divisible by four, which leaves a syntax node two bits beside the pointer.
class KeptText {
  public:
    KeptText() = default;

    operator TextView() const { return view(); }
    TextView view() const { return start_ == nullptr ? TextView() : TextView(start_, size()); }
    bool empty() const { return start_ == nullptr; }
    std::size_t size() const {
        if (start_ == nullptr) return 0;
        return std::size_t{start_[-2]} | (std::size_t{start_[-1]} << 16);
    }

    friend bool operator==(const KeptText& text, TextView other) { return text.view() == other; }

  private:
    friend class TextArena;
    friend class SyntaxNode;
    explicit KeptText(const char16_t* start) : start_(start) {}
    const char16_t* start_ = nullptr;
};

// Texts of one compile kept in blocks that never move, so that a view of a kept text stays valid
// until the arena is cleared; a compile's texts cost no allocation each. A short text that was
// kept a moment ago is shared rather than kept again: names recur from token to token.
class TextArena {
  public:
    // Inline for the lexer, which keeps a text per token; a new block is the rare case.
    KeptText keep(TextView text) {
        if (text.empty()) return {};
        if (text.size() > kShortUnits) return copy(text);
        // A direct-mapped cache of the short texts kept last, by a hash of their units.
        std::uint32_t hash = static_cast<std::uint32_t>(text.size());
        for (const char16_t unit : text)
            hash = hash * 31 + unit;
        KeptText& recent = recent_[(hash ^ (hash >> 7)) % kRecentSlots];
        if (recent.view() != text) recent = copy(text);
        return recent;
    }
    void clear();

  private:
    // Out of line: the lexer keeps recurring names far more often than new ones.
    KeptText copy(TextView text);
    // Adds a block of at least units code units and makes it the last.
    void startBlock(std::size_t units);

    // The length in front of each text.
    static constexpr std::size_t kLengthUnits = 2;
    static constexpr std::size_t kBlockUnits = std::size_t{1} << 15;
    static constexpr std::size_t kShortUnits = 16;
    static constexpr std::size_t kRecentSlots = 256;
    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    std::size_t used_ = 0;      // code units taken in the last block
    std::size_t capacity_ = 0;  // code units in the last block
    std::array<KeptText, kRecentSlots> recent_{};
};

// Trivially copyable: the text is kept in the token list's arena. Fields are laid out widest
// first so that they pack. The token a declaration or a method call links to stands beside the
// tokens (TokenList::linkOf): few tokens have one.
struct Token {
    KeptText text;  // names, digits, string characters; "^" + name for callables
    // Lines and columns count in 32 bits, so positions stay right past line 65,535.
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    NodeKind kind = NodeKind::NOOP;
    std::uint16_t flags = 0;  // type bits from a suffix; the postfix mark
    std::uint8_t type = 0;    // value type 115..119 or 0
    // Columns from the token's first character to `column`, where the lexer stood after it;
    // kWideToken for a token as wide or wider, whose start the list keeps beside it.
    std::uint8_t width = 0;
    std::uint16_t scope = 0;  // number of the function whose body holds the token
};

inline constexpr std::uint8_t kWideToken = 255;

// One per token, all held from the end of the lex into the parse: a wider token shows at once.
static_assert(sizeof(Token) == 24);

// An ordered list of tokens. Tokens stand in an array in the order the lexer made them, and
// that is their list order but for a few: the parser inserts a token now and then, and the
// postfix pass swaps neighbours. Those few keep their neighbours beside the array, so that
// inserting before the parser's cursor, removing the first token and swapping neighbours cost
// O(1) and a token costs no links.
class TokenList {
  public:
    // Keeps a text in the list's arena, for a token's text: valid until the list is cleared.
    KeptText keep(TextView text) { return texts_.keep(text); }
    // Inline for the lexer.
    TokenRef append(const Token& token) {
        appendRecord() = token;
        return last_;
    }
    // Appends a token to be filled in its place, which saves the lexer a copy of each.
    Token& appendRecord() {
        const auto ref = static_cast<TokenRef>(tokens_.size());
        Token& token = tokens_.emplace_back();
        if (last_ == kNoToken || last_ + 1 != ref || relinked(last_)) {
            linkAppended(ref);
        } else {
            last_ = ref;
            ++count_;
        }
        return token;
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
        if (token >= kReleaseSlack) tokens_.releaseBefore(token - kReleaseSlack);
    }
    // The reference the next appended or inserted token takes: every token made so far has a
    // smaller one.
    TokenRef nextRef() const { return static_cast<TokenRef>(tokens_.size()); }

    TokenRef first() const { return first_; }
    TokenRef last() const { return last_; }
    TokenRef next(TokenRef token) const {
        if (relinked(token)) return relinkedNext(token);
        return std::size_t{token} + 1 < tokens_.size() ? token + 1 : kNoToken;
    }
    TokenRef previous(TokenRef token) const {
        if (relinked(token)) return relinkedPrevious(token);
        return token == 0 || token >= tokens_.size() ? kNoToken : token - 1;
    }
    // The token a token links to (a declared variable and its literal, a method call and its
    // object's declaration), or kNoToken; setLink with kNoToken takes a link away.
    TokenRef linkOf(TokenRef token) const {
        if (links_.empty()) return kNoToken;
        const auto found = links_.find(token);
        return found == links_.end() ? kNoToken : found->second;
    }
    void setLink(TokenRef token, TokenRef linked);

    // The column of a token's first character, counted as `column` is (line 1 from 2).
    std::uint32_t startColumn(const Token& token) const {
        if (token.width != kWideToken) return token.column - token.width;
        const auto found = wideStarts_.find(placeKey(token));
        return found == wideStarts_.end() ? token.column : found->second;
    }
    // Sets the token's width from the column of its first character.
    void setStart(Token& token, std::uint32_t start) {
        const std::uint32_t width = token.column >= start ? token.column - start : 0;
        token.width = static_cast<std::uint8_t>(std::min<std::uint32_t>(width, kWideToken));
        if (token.width == kWideToken) wideStarts_[placeKey(token)] = start;
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // References stay valid, and so does a Token&: tokens stay in place until the list is cleared.
    Token& operator[](TokenRef token) { return tokens_[token]; }
    const Token& operator[](TokenRef token) const { return tokens_[token]; }

    // The tokens in list order, for tests and listings.
    std::vector<TokenRef> inOrder() const;

  private:
    // A token whose neighbours may not be the ones beside it in the array: its bit is set once
    // either neighbour is recorded in nextOf_ or previousOf_, and stays set.
    bool relinked(TokenRef token) const {
        return token < relinkedEnd_ && ((relinkedBits_[token / 64] >> (token % 64)) & 1);
    }
    TokenRef relinkedNext(TokenRef token) const;
    TokenRef relinkedPrevious(TokenRef token) const;
    void setNext(TokenRef token, TokenRef next);
    void setPrevious(TokenRef token, TokenRef previous);
    void markRelinked(TokenRef token);
    // Before the array grows to ref: the token before it would lead on to ref unless it has a
    // next of its own recorded, so it gets none.
    void keepEndBeforeGrowth(TokenRef ref);
    void linkAppended(TokenRef ref);
    void link(TokenRef token, TokenRef previous, TokenRef next);

    BlockArray<Token> tokens_;
    // Tokens kept behind a releasing reader: one block's worth.
    static constexpr TokenRef kReleaseSlack = BlockArray<Token>::kBlockSize;
    TextArena texts_;
    std::unordered_map<TokenRef, TokenRef> links_;
    // The starts of the few tokens too wide for their width field, by where they end (tokens
    // that end at one place are made from one word, which starts them all).
    static std::uint64_t placeKey(const Token& token) {
        return (std::uint64_t{token.line} << 32) | token.column;
    }
    std::unordered_map<std::uint64_t, std::uint32_t> wideStarts_;
    // The neighbours that are not the array's: kNoToken for none.
    std::unordered_map<TokenRef, TokenRef> nextOf_;
    std::unordered_map<TokenRef, TokenRef> previousOf_;
    std::vector<std::uint64_t> relinkedBits_;
    TokenRef relinkedEnd_ = 0;  // the tokens relinkedBits_ covers: none from here on is relinked
    TokenRef first_ = kNoToken;
    TokenRef last_ = kNoToken;
    std::size_t count_ = 0;
};

}  // namespace qz
