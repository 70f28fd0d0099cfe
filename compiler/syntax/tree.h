// Syntax nodes and the registry that owns every node of one compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "compiler/frontend/token.h"
#include "language/block_array.h"
#include "language/node_kind.h"
#include "language/source_place.h"
#include "language/text.h"

namespace qz {

// A node's number in its registry plus one; 0 names no node.
using NodeRef = std::uint32_t;

// Up to three children; trees only refer to nodes, the registry owns them, so one node
// may hang in two places (the FOREACH header is both left and the extra child). The extra
// child stands beside the nodes (NodeRegistry::extra): most nodes have none.
//
// A node is a leaf holding a kept text, or holds its left and right children as references
// that the registry reads (NodeRegistry::left, right): the two share one 64-bit word, with
// the node's shape in its two lowest bits.
class SyntaxNode {
  public:
    // Kept in the token list's arena or the registry's, which the reset clears with the nodes;
    // empty for a node that is not a leaf.
    TextView text() const {
        if ((content_ & kLeaf) == 0) return {};
        return KeptText(reinterpret_cast<const char16_t*>(content_ & ~kShapeBits));
    }
    // Makes the node a leaf holding text.
    void setText(KeptText text) {
        const auto start = reinterpret_cast<std::uintptr_t>(text.start_);
        content_ = start | kLeaf | (content_ & kHasExtra);
    }
    // Branches, loops and loop exits are made with their loop label as their type.
    std::uint16_t label() const { return type; }

    // The token it was read from: a leaf's own, an operator's, a statement's first token.
    SourcePlace place;
    NodeKind kind = NodeKind::NOOP;
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    std::uint16_t scope = 0;

  private:
    friend class NodeRegistry;
    static constexpr std::uint64_t kLeaf = 1;
    static constexpr std::uint64_t kHasExtra = 2;  // spares extra() the lookup for the others
    static constexpr std::uint64_t kShapeBits = kLeaf | kHasExtra;
    static constexpr unsigned kLeftShift = 33;  // left in bits 33..63, right in bits 2..32

    NodeRef child(std::size_t side) const {
        if ((content_ & kLeaf) != 0) return 0;
        return side == 0 ? static_cast<NodeRef>(content_ >> kLeftShift)
                         : static_cast<NodeRef>((content_ >> 2) & kMaxRef);
    }
    void setChildren(NodeRef left, NodeRef right) {
        content_ = (std::uint64_t{left} << kLeftShift) | (std::uint64_t{right} << 2) |
                   (content_ & kHasExtra);
    }
    bool hasExtra() const { return (content_ & kHasExtra) != 0; }
    void markExtra(bool extra) { content_ = extra ? content_ | kHasExtra : content_ & ~kHasExtra; }

    static constexpr std::uint64_t kMaxRef = (std::uint64_t{1} << 31) - 1;
    std::uint64_t content_ = 0;
};
// One per node of the program, all held until its code is made: a wider node shows at once.
static_assert(sizeof(SyntaxNode) == 24);

// Statement and argument lists are left-leaning chains of Sequence nodes.
class NodeRegistry {
  public:
    // t is the node's type; for a branch, a loop or a loop exit, its label.
    SyntaxNode* makeNode(NodeKind kind, SyntaxNode* left, SyntaxNode* right, std::uint16_t scope,
                         std::uint16_t t = 0, std::uint16_t flags = 0);
    SyntaxNode* makeNodeWithExtra(NodeKind kind, SyntaxNode* left, SyntaxNode* right,
                                  SyntaxNode* extra, std::uint16_t scope, std::uint16_t type,
                                  std::uint16_t flags);
    SyntaxNode* makeLeaf(NodeKind kind, KeptText text, std::uint16_t scope, std::uint16_t type,
                         std::uint16_t flags = 0);
    // The same for a text that is not kept yet (a fixed default, part of a token's text): the
    // registry keeps it.
    SyntaxNode* makeLeaf(NodeKind kind, TextView text, std::uint16_t scope, std::uint16_t type,
                         std::uint16_t flags = 0) {
        return makeLeaf(kind, texts_.keep(text), scope, type, flags);
    }
    // Keeps a text for a leaf made outside the registry; valid until clear().
    KeptText keep(TextView text) { return texts_.keep(text); }
    // With an object token the node carries the object's name (see objectName) and the token's
    // flags.
    SyntaxNode* makeObjectNode(NodeKind kind, SyntaxNode* left, SyntaxNode* right,
                               std::uint16_t scope, const Token* objectToken);

    const SyntaxNode* left(const SyntaxNode& node) const { return at(node.child(0)); }
    const SyntaxNode* right(const SyntaxNode& node) const { return at(node.child(1)); }

    // The third child of a node, or none; setExtra with none leaves the node without one.
    SyntaxNode* extra(const SyntaxNode& node) const {
        return node.hasExtra() ? extras_.find(&node)->second : nullptr;
    }
    void setExtra(SyntaxNode& node, SyntaxNode* extra);

    std::size_t size() const { return nodes_.size(); }
    // The place new nodes take: the parser keeps it at its cursor's token.
    SourcePlace place;
    // The object an object node works on, as its token wrote it; empty for other nodes.
    TextView objectName(const SyntaxNode& node) const;
    // Releases every node at once; called by the reset that starts a compile, and by a build
    // that keeps no trees once their code is made.
    void clear() {
        nodes_.clear();
        texts_.clear();
        objectNames_.clear();
        extras_.clear();
        keptBlocks_.clear();
    }
    // Keeps the nodes from number begin to end (exclusive) through releaseBefore: trees that
    // are read after the ones being released, such as function bodies.
    void keep(std::size_t begin, std::size_t end);
    // Frees the nodes made before the number index, apart from those kept; none of them may be
    // read again. The code generator calls it behind the global statements.
    void releaseBefore(std::size_t index);

  private:
    SyntaxNode* make(NodeKind kind, std::uint16_t scope);
    NodeRef refOf(const SyntaxNode* node) const {
        return node == nullptr ? 0 : static_cast<NodeRef>(nodes_.indexOf(node) + 1);
    }
    const SyntaxNode* at(NodeRef ref) const { return ref == 0 ? nullptr : &nodes_[ref - 1]; }
    void setChildren(SyntaxNode& node, const SyntaxNode* left, const SyntaxNode* right) const {
        node.setChildren(refOf(left), refOf(right));
    }

    BlockArray<SyntaxNode, QZ_BLOCK_BITS, true> nodes_;
    TextArena texts_;  // leaf texts that no token holds
    // Few nodes name an object, so their names stand beside the nodes rather than in each one.
    std::unordered_map<const SyntaxNode*, TextView> objectNames_;
    // Array indexes and loop headers. An entry costs about five node pointers, so this pays
    // while fewer than one node in five has an extra child.
    std::unordered_map<const SyntaxNode*, SyntaxNode*> extras_;
    std::vector<bool> keptBlocks_;  // by block number: holds a node that keep() asked for
};

}  // namespace qz
