#include <gtest/gtest.h>

#include "compiler/syntax/tree.h"

namespace qz {
namespace {

TEST(NodeRegistry, ExtraChildrenStandBesideTheNodes) {
    NodeRegistry nodes;
    SyntaxNode* first = nodes.makeLeaf(NodeKind::Variable, u"a", 0, 0);
    SyntaxNode* second = nodes.makeLeaf(NodeKind::Variable, u"b", 0, 0);
    SyntaxNode* index = nodes.makeLeaf(NodeKind::Integer, u"1", 0, 0);
    SyntaxNode* other = nodes.makeLeaf(NodeKind::Integer, u"2", 0, 0);
    EXPECT_EQ(nodes.extra(*first), nullptr);

    nodes.setExtra(*first, index);
    EXPECT_EQ(nodes.extra(*first), index);
    EXPECT_EQ(nodes.extra(*second), nullptr);

    nodes.setExtra(*second, other);
    nodes.setExtra(*first, other);
    EXPECT_EQ(nodes.extra(*first), other);
    EXPECT_EQ(nodes.extra(*second), other);

    // Setting none takes the child away; a later one still takes.
    nodes.setExtra(*first, nullptr);
    EXPECT_EQ(nodes.extra(*first), nullptr);
    EXPECT_EQ(nodes.extra(*second), other);
    nodes.setExtra(*first, index);
    EXPECT_EQ(nodes.extra(*first), index);
}

TEST(NodeRegistry, MadeWithExtraAndCleared) {
    NodeRegistry nodes;
    SyntaxNode* header = nodes.makeNode(NodeKind::Sequence, nullptr, nullptr, 0);
    SyntaxNode* body = nodes.makeNode(NodeKind::Sequence, nullptr, nullptr, 0);
    // A FOREACH hangs its header both left and as the extra child.
    SyntaxNode* loop = nodes.makeNodeWithExtra(NodeKind::FOREACH, header, body, header, 0, 0, 0);
    EXPECT_EQ(nodes.left(*loop), header);
    EXPECT_EQ(nodes.right(*loop), body);
    EXPECT_EQ(nodes.extra(*loop), header);
    SyntaxNode* bare = nodes.makeNodeWithExtra(NodeKind::Assign, header, body, nullptr, 0, 0, 0);
    EXPECT_EQ(nodes.extra(*bare), nullptr);

    nodes.clear();
    EXPECT_EQ(nodes.size(), 0u);
    // A node made after the clear may take a cleared node's place and has no extra child.
    SyntaxNode* fresh = nodes.makeNode(NodeKind::Sequence, nullptr, nullptr, 0);
    EXPECT_EQ(nodes.extra(*fresh), nullptr);
    nodes.setExtra(*fresh, fresh);
    EXPECT_EQ(nodes.extra(*fresh), fresh);
}

}  // namespace
}  // namespace qz
