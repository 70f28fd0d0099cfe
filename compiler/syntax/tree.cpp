// Syntax nodes: made in the compile's node registry and freed with it.
#include "compiler/syntax/tree.h"

namespace qz {

// Appends a blank node and stamps it with the registry's current place, so place has to be set
// before the call. The returned address has to hold as the array grows: extras_ and objectNames_
// use it as their key.
SyntaxNode* NodeRegistry::make(NodeKind kind, std::uint16_t scope) {
    SyntaxNode& node = nodes_.push_back(SyntaxNode{});
    node.kind = kind;
    node.scope = scope;
    node.place = place;
    return &node;
}

SyntaxNode* NodeRegistry::makeNode(NodeKind kind, SyntaxNode* left, SyntaxNode* right,
                                   std::uint16_t scope, std::uint16_t t, std::uint16_t flags) {
    SyntaxNode* node = make(kind, scope);
    setChildren(*node, left, right);
    node->type = t;
    node->flags = flags;
    return node;
}

SyntaxNode* NodeRegistry::makeNodeWithExtra(NodeKind kind, SyntaxNode* left, SyntaxNode* right,
                                            SyntaxNode* extra, std::uint16_t scope,
                                            std::uint16_t type, std::uint16_t flags) {
    SyntaxNode* node = make(kind, scope);
    setChildren(*node, left, right);
    setExtra(*node, extra);
    node->type = type;
    node->flags = flags;
    return node;
}

SyntaxNode* NodeRegistry::makeLeaf(NodeKind kind, KeptText text, std::uint16_t scope,
                                   std::uint16_t type, std::uint16_t flags) {
    SyntaxNode* node = make(kind, scope);
    node->setText(text);
    node->type = type;
    node->flags = flags;
    return node;
}

SyntaxNode* NodeRegistry::makeObjectNode(NodeKind kind, SyntaxNode* left, SyntaxNode* right,
                                         std::uint16_t scope, const Token* objectToken) {
    SyntaxNode* node = make(kind, scope);
    setChildren(*node, left, right);
    if (objectToken != nullptr) {
        // The map holds only a view, so the token's text must outlive the entry. An empty name
        // gets no entry; objectName answers empty for it just the same.
        if (!objectToken->text.empty()) objectNames_.emplace(node, objectToken->text);
        node->flags = objectToken->flags;
    }
    return node;
}

// The node's bit and its map entry change together: extra() goes by the bit alone and reads the
// found entry without checking for a miss.
void NodeRegistry::setExtra(SyntaxNode& node, SyntaxNode* extra) {
    node.markExtra(extra != nullptr);
    if (extra != nullptr)
        extras_.insert_or_assign(&node, extra);
    else
        extras_.erase(&node);
}

void NodeRegistry::keep(std::size_t begin, std::size_t end) {
    // Besides skipping an empty range, this keeps end - 1 from wrapping when end is 0.
    if (begin >= end) return;
    constexpr std::size_t kBlockSize = BlockArray<SyntaxNode>::kBlockSize;
    // Whole blocks are kept, so neighbours of the range stay too. If a block held 256 nodes,
    // keep(300, 600) would mark blocks 300 / 256 = 1 to 599 / 256 = 2.
    const std::size_t last = (end - 1) / kBlockSize;
    if (keptBlocks_.size() <= last) keptBlocks_.resize(last + 1, false);
    for (std::size_t block = begin / kBlockSize; block <= last; ++block)
        keptBlocks_[block] = true;
}

void NodeRegistry::releaseBefore(std::size_t index) {
    nodes_.releaseBefore(index, [this](std::size_t block) {
        // keptBlocks_ reaches only to the highest block marked since clear(); a block past its end
        // was not asked for.
        return block < keptBlocks_.size() && keptBlocks_[block];
    });
}

TextView NodeRegistry::objectName(const SyntaxNode& node) const {
    const auto found = objectNames_.find(&node);
    return found == objectNames_.end() ? TextView() : found->second;
}

}  // namespace qz
