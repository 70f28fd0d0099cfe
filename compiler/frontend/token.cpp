// The token list: appends, inserts and swaps that keep references stable.
#include "compiler/frontend/token.h"

#include <algorithm>
#include <utility>

namespace qz {

// A text larger than the usual block gets a block of its own size. What was left of the previous
// block stays unused, as only the last block is filled.
void TextArena::startBlock(std::size_t units) {
    capacity_ = std::max(kBlockUnits, units);
    blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(capacity_));
    used_ = 0;
}

KeptText TextArena::copy(TextView text) {
    // used_ stays even, so every text starts at a multiple of four bytes.
    const std::size_t units = kLengthUnits + text.size();
    // Both counters start at zero, so the first copy opens a block too.
    if (units > capacity_ - used_) startBlock(units);
    char16_t* start = blocks_.back().get() + used_ + kLengthUnits;
    // A compile's texts are shorter than 2^32 units: a source is at most 64 MiB.
    const auto length = static_cast<std::uint32_t>(text.size());
    // The low half of the length comes first, as KeptText::size reads it: 70000 is stored as
    // 0x1170 and 1.
    start[-2] = static_cast<char16_t>(length & 0xFFFF);
    start[-1] = static_cast<char16_t>(length >> 16);
    std::copy(text.begin(), text.end(), start);
    // Rounds up to an even count: a text of 3 units takes 5 and moves used_ from 0 to 6. In a
    // block of odd size the rounding could pass the end; the minimum then marks the block full, so
    // no text starts at that odd place.
    used_ = std::min(capacity_, (used_ + units + 1) & ~std::size_t{1});
    return KeptText(start);
}

void TextArena::clear() {
    blocks_.clear();
    // The cached texts point into the blocks just freed, and keep would otherwise compare against
    // them.
    recent_.fill(KeptText());
    used_ = capacity_ = 0;
}

// The bit says only that some neighbour was recorded at some time, so a direction without an entry
// falls back to the array.
TokenRef TokenList::relinkedNext(TokenRef token) const {
    const auto found = nextOf_.find(token);
    if (found != nextOf_.end()) return found->second;
    return std::size_t{token} + 1 < tokens_.size() ? token + 1 : kNoToken;
}

TokenRef TokenList::relinkedPrevious(TokenRef token) const {
    const auto found = previousOf_.find(token);
    if (found != previousOf_.end()) return found->second;
    return token == 0 || token >= tokens_.size() ? kNoToken : token - 1;
}

void TokenList::markRelinked(TokenRef token) {
    if (token >= relinkedEnd_) {
        // Grows by whole words: token 130 needs three, which cover tokens up to 191.
        relinkedBits_.resize(token / 64 + 1, 0);
        relinkedEnd_ = static_cast<TokenRef>(relinkedBits_.size() * 64);
    }
    relinkedBits_[token / 64] |= std::uint64_t{1} << (token % 64);
}

// Neighbours that the array gives are not recorded: the next appended token, or none for the
// array's last, and the one before, or none for the first.
void TokenList::setNext(TokenRef token, TokenRef next) {
    const bool given =
        next == kNoToken ? std::size_t{token} + 1 == tokens_.size() : next == token + 1;
    if (given) {
        // An old entry would override the array's answer, so it has to go. The bit may stay set,
        // since the lookup then falls back to the array.
        nextOf_.erase(token);
        return;
    }
    nextOf_.insert_or_assign(token, next);
    markRelinked(token);
}

void TokenList::setPrevious(TokenRef token, TokenRef previous) {
    // kNoToken is tested apart because adding 1 to it wraps to 0, which would match token 0.
    const bool given = previous == kNoToken ? token == 0 : previous + 1 == token;
    if (given) {
        previousOf_.erase(token);
        return;
    }
    previousOf_.insert_or_assign(token, previous);
    markRelinked(token);
}

void TokenList::keepEndBeforeGrowth(TokenRef ref) {
    if (ref == 0) return;
    const TokenRef before = ref - 1;
    // A next that is already recorded holds regardless of the array's size and must not be
    // overwritten.
    if (!relinked(before) || nextOf_.find(before) == nextOf_.end()) {
        nextOf_.insert_or_assign(before, kNoToken);
        markRelinked(before);
    }
}

// Expects previous and next to be neighbours already, or kNoToken at an end of the list, and sets
// both directions on both sides.
void TokenList::link(TokenRef token, TokenRef previous, TokenRef next) {
    setPrevious(token, previous);
    setNext(token, next);
    if (previous == kNoToken)
        first_ = token;
    else
        setNext(previous, token);
    if (next == kNoToken)
        last_ = token;
    else
        setPrevious(next, token);
    ++count_;
}

// The record of ref is already in the array, so the array's end is past it.
void TokenList::linkAppended(TokenRef ref) {
    // If the list's last token is the one before ref, link leads it on to ref anyway. For the very
    // first token, ref - 1 wraps to kNoToken and equals the empty last_.
    if (ref - 1 != last_) keepEndBeforeGrowth(ref);
    link(ref, last_, kNoToken);
}

// The record goes to the array's end and only the links place it. Inserting before 1 in 0, 1, 2
// makes token 3, records no next for 2, and gives the order 0, 3, 1, 2.
TokenRef TokenList::insertBefore(TokenRef position, Token token) {
    if (position == kNoToken) return append(token);
    const auto ref = static_cast<TokenRef>(tokens_.size());
    keepEndBeforeGrowth(ref);
    tokens_.push_back(token);
    link(ref, previous(position), position);
    return ref;
}

// The token must be in the list, since the ends and the count are adjusted unchecked. Its record
// stays in the array, so other references do not shift.
void TokenList::remove(TokenRef token) {
    const TokenRef before = previous(token);
    const TokenRef after = next(token);
    if (before == kNoToken)
        first_ = after;
    else
        setNext(before, after);
    if (after == kNoToken)
        last_ = before;
    else
        setPrevious(after, before);
    // Recorded as having no neighbours; without these entries the array would still name the ones
    // beside it.
    nextOf_.insert_or_assign(token, kNoToken);
    previousOf_.insert_or_assign(token, kNoToken);
    markRelinked(token);
    --count_;
}

void TokenList::swapWithNext(TokenRef token) {
    const TokenRef second = next(token);
    if (second == kNoToken) return;
    // Both outer neighbours are read before the removals, which wipe the links of the two tokens.
    // The two link calls then restore the count.
    const TokenRef before = previous(token);
    const TokenRef after = next(second);
    remove(token);
    remove(second);
    link(second, before, after);
    link(token, second, after);
}

void TokenList::setLink(TokenRef token, TokenRef linked) {
    if (linked == kNoToken)
        links_.erase(token);
    else
        links_.insert_or_assign(token, linked);
}

void TokenList::clear() {
    tokens_.clear();
    links_.clear();
    wideStarts_.clear();
    nextOf_.clear();
    previousOf_.clear();
    relinkedBits_.clear();
    relinkedEnd_ = 0;
    texts_.clear();
    first_ = last_ = kNoToken;
    count_ = 0;
}

// Unlike clear, this also keeps wideStarts_, which is keyed by line and column rather than by
// reference, so startColumn still works for a copied token.
void TokenList::releaseRecords() {
    tokens_.clear();
    links_.clear();
    nextOf_.clear();
    previousOf_.clear();
    relinkedBits_.clear();
    relinkedEnd_ = 0;
    first_ = last_ = kNoToken;
    count_ = 0;
}

std::vector<TokenRef> TokenList::inOrder() const {
    std::vector<TokenRef> order;
    order.reserve(count_);
    // Follows the links, since array order differs after an insertion or a swap and still holds
    // removed tokens.
    for (TokenRef token = first_; token != kNoToken; token = next(token))
        order.push_back(token);
    return order;
}

}  // namespace qz
