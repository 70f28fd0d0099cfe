/*
 * Checks that CompactText can replace a TextView: it refers to the caller's text without copying
 * it, compares by content and converts where text is expected. Data pointers are compared as well
 * as contents, and each viewed text outlives the object that views it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/compact_text.h"
#include "support/test_support.h"

namespace qz {
namespace {

TEST(CompactText, DefaultIsTheEmptyView) {
    const CompactText text;
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.size(), 0u);
    EXPECT_EQ(text.view().data(), TextView().data());
    EXPECT_TRUE(text == u"");
}

TEST(CompactText, KeepsTheViewItWasGiven) {
    // Past 65,535 units, so a length cut to 16 bits would show.
    const Text longText(70'000, u'x');
    // The explicit length keeps all three units; without it the text would end at the NUL.
    const Text nul(u"a\0b", 3);
    const Text source = u"abc";
    struct Case {
        const char* name;
        TextView text;
    };
    // The first case is empty but points at the end of source, so the pointer must survive even
    // when the length is 0.
    const std::vector<Case> cases = {
        {"empty", TextView(source).substr(3)},
        {"one unit", u"d"},
        {"non-ASCII with a surrogate pair", u"\u00F1\u20AC\U0001D11E"},
        {"long", longText},
        {"inner NUL", nul},
        {"middle of a longer text", TextView(source).substr(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompactText text(c.text);
        const TextView back = text;
        EXPECT_EQ(back.data(), c.text.data());
        EXPECT_EQ(back.size(), c.text.size());
        EXPECT_EQ(text.size(), c.text.size());
        EXPECT_EQ(text.empty(), c.text.empty());
        EXPECT_TRUE(text == c.text);
        // A copy is the same view: records holding one are copied as bytes.
        const CompactText copy = text;
        EXPECT_EQ(copy.view().data(), c.text.data());
        EXPECT_EQ(copy.size(), c.text.size());
    }
}

TEST(CompactText, ComparesByContentAndLength) {
    const Text source = u"abc";
    // In memory the "b" is followed by "c", so a comparison that ran past the stored length would
    // wrongly match "bc".
    const CompactText middle(TextView(source).substr(1, 1));
    EXPECT_TRUE(middle == u"b");
    EXPECT_FALSE(middle == u"bc");
    EXPECT_FALSE(middle == u"");
    EXPECT_TRUE(CompactText(u"\u00E9t\u00E9") == TextView(u"\u00E9t\u00E9"));
    EXPECT_FALSE(CompactText(u"\u00E9") == u"\u00C9");
}

TEST(CompactText, ReadsAsTextInPlaceOfAView) {
    Text joined = u"x=";
    joined += CompactText(u"\u00FCber");
    // The literal is split because a hex escape takes in each hex digit that follows, and "be"
    // would be read as part of \xBC.
    EXPECT_EQ(test::S(joined),
              "x=\xC3\xBC"
              "ber");
    const Text copied(CompactText(u"\u20AC"));
    EXPECT_EQ(copied, u"\u20AC");
}

}  // namespace
}  // namespace qz
