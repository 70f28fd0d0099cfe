// The token list: appends, inserts and swaps that keep references stable.
#include "compiler/frontend/token.h"

#include <algorithm>
#include <utility>

namespace qz {

// A request above kBlockUnits gets a block of its own size. Older blocks are kept and their
// characters do not move; the new one starts uninitialised.
void TextArena::startBlock(std::size_t units) {
    capacity_ = std::max(kBlockUnits, units);
    blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(capacity_));
    used_ = 0;
}

void TextArena::clear() {
    blocks_.clear();
    used_ = capacity_ = 0;
}

// previous and next must be neighbours, or kNoToken at an end of the list, where first_ or last_
// is set instead.
void TokenList::link(TokenRef token, TokenRef previous, TokenRef next) {
    nodes_[token].previous = previous;
    nodes_[token].next = next;
    if (previous == kNoToken)
        first_ = token;
    else
        nodes_[previous].next = token;
    if (next == kNoToken)
        last_ = token;
    else
        nodes_[next].previous = token;
    ++count_;
}

TokenRef TokenList::insertBefore(TokenRef position, Token token) {
    if (position == kNoToken) return append(token);
    const auto ref = static_cast<TokenRef>(nodes_.size());
    // The node goes to the back of nodes_ and only its links give it its place, so existing
    // references stay valid.
    nodes_.push_back(Node{token});
    link(ref, nodes_[position].previous, position);
    return ref;
}

// The token must be linked. Its node stays in nodes_, so the reference can be linked again.
void TokenList::remove(TokenRef token) {
    Node& node = nodes_[token];
    if (node.previous == kNoToken)
        first_ = node.next;
    else
        nodes_[node.previous].next = node.next;
    if (node.next == kNoToken)
        last_ = node.previous;
    else
        nodes_[node.next].previous = node.previous;
    node.previous = node.next = kNoToken;
    --count_;
}

void TokenList::swapWithNext(TokenRef token) {
    const TokenRef second = nodes_[token].next;
    if (second == kNoToken) return;
    // Both outer neighbours are read before remove clears the links. In A B C D, swapping B leaves
    // A D, then C goes after A and B after C.
    const TokenRef before = nodes_[token].previous;
    const TokenRef after = nodes_[second].next;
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
    nodes_.clear();
    links_.clear();
    texts_.clear();
    first_ = last_ = kNoToken;
    count_ = 0;
}

// Unlike clear, this keeps texts_; token references become invalid either way.
void TokenList::releaseRecords() {
    nodes_.clear();
    links_.clear();
    first_ = last_ = kNoToken;
    count_ = 0;
}

std::vector<TokenRef> TokenList::inOrder() const {
    std::vector<TokenRef> order;
    order.reserve(count_);
    for (TokenRef token = first_; token != kNoToken; token = nodes_[token].next)
        order.push_back(token);
    return order;
}

}  // namespace qz
