// Shared texts: counted holders, pinned holders that skip the count, and the value copy that
// carries them.
#include <gtest/gtest.h>

#include <utility>

#include "machine/value.h"

namespace qz {
namespace {

TEST(SharedText, PinnedHoldersShareTheTextUntilOneWrites) {
    SharedText owner;
    owner = TextView(u"abc");
    const SharedText pin = owner.pinned();

    SharedText copied = pin;
    SharedText assigned;
    assigned = pin;
    EXPECT_EQ(&copied.get(), &owner.get());
    EXPECT_EQ(&assigned.get(), &owner.get());

    // A pinned holder never writes to the shared block: it writes to a copy of its own.
    copied.edit() += u"d";
    EXPECT_EQ(copied.get(), u"abcd");
    EXPECT_EQ(owner.get(), u"abc");
    EXPECT_EQ(assigned.get(), u"abc");
    Text* own = &copied.edit();
    EXPECT_EQ(own, &copied.edit()) << "a counted holder of its own writes in place";

    assigned = TextView(u"x");
    assigned.assign(u"");
    EXPECT_TRUE(assigned.empty());
    EXPECT_EQ(owner.get(), u"abc");

    SharedText moved = std::move(copied);
    EXPECT_EQ(moved.get(), u"abcd");
    EXPECT_TRUE(copied.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty

    // Assigning a counted text over a pinned one, and back.
    SharedText holder = pin;
    holder = moved;
    EXPECT_EQ(&holder.get(), &moved.get());
    holder = pin;
    EXPECT_EQ(&holder.get(), &owner.get());
    EXPECT_EQ(moved.get(), u"abcd");
}

TEST(SharedText, TheEmptyTextPinsToItself) {
    const SharedText empty;
    SharedText pin = empty.pinned();
    EXPECT_TRUE(pin.empty());
    EXPECT_EQ(pin.get(), u"");
    pin.edit() += u"z";
    EXPECT_EQ(pin.get(), u"z");
    EXPECT_TRUE(empty.empty());
}

TEST(SharedText, ValueCopiesCarryPinnedTextsAndArrayRests) {
    SharedText owner;
    owner = TextView(u"constant");
    Value source;
    source.setText(owner.pinned());
    source.integer() = 7;

    Value plain;
    plain = source;
    EXPECT_EQ(&plain.text(), &owner.get());
    EXPECT_EQ(plain.integer(), 7);

    // A rest on either side takes the full copy; the text stays shared all the same.
    Value withRest;
    withRest.ints().resize(3);
    withRest.ints()[2] = 5;
    withRest = source;
    EXPECT_EQ(withRest.ints().size(), 1u);
    EXPECT_EQ(&withRest.text(), &owner.get());
    source.ints().resize(2);
    source.ints()[1] = 9;
    plain = source;
    ASSERT_EQ(plain.ints().size(), 2u);
    EXPECT_EQ(plain.ints()[1], 9);

    plain.editText() += u"!";
    EXPECT_EQ(plain.text(), u"constant!");
    EXPECT_EQ(source.text(), u"constant");
    EXPECT_EQ(owner.get(), u"constant");
}

// Every way a value comes to hold a counted text or further elements must make its copies count,
// or a copy's write would land in the original's characters.
TEST(SharedText, EveryWayToACountedTextMakesCopiesCount) {
    SharedText owner;
    owner = TextView(u"pinned");
    const Value counted = [] {
        Value value;
        value.setText(TextView(u"counted"));
        return value;
    }();
    struct Case {
        const char* way;
        void (*make)(Value&, const Value& counted, const SharedText& owner);
    };
    const Case cases[] = {
        {"setText(view)", [](Value& v, const Value&, const SharedText&) { v.setText(u"abc"); }},
        {"takeText", [](Value& v, const Value&, const SharedText&) { v.takeText(Text(u"abc")); }},
        {"appendText on a pinned text",
         [](Value& v, const Value&, const SharedText& o) {
             v.setText(o.pinned());
             v.appendText(u"abc");
         }},
        {"editText", [](Value& v, const Value&, const SharedText&) { v.editText() = u"abc"; }},
        {"element 0 through texts()",
         [](Value& v, const Value&, const SharedText&) { v.texts()[0].assign(u"abc"); }},
        {"texts().first()",
         [](Value& v, const Value&, const SharedText&) { v.texts().first() = TextView(u"abc"); }},
        {"copyTextFrom", [](Value& v, const Value& c, const SharedText&) { v.copyTextFrom(c); }},
        {"setText(shared)",
         [](Value& v, const Value& c, const SharedText&) { v.setText(c.sharedText()); }},
        {"a text array",
         [](Value& v, const Value&, const SharedText&) {
             v.texts().resize(3);
             v.texts()[0].assign(u"abc");
             v.texts()[2].assign(u"def");
         }},
        {"a copy of a counted value", [](Value& v, const Value& c, const SharedText&) { v = c; }},
    };
    for (const Case& c : cases) {
        Value original;
        c.make(original, counted, owner);
        const Text before = original.text();
        Value copy;
        copy.setText(owner.pinned());
        copy = original;
        EXPECT_EQ(copy.text(), before) << c.way;
        copy.editText() += u"!";
        EXPECT_EQ(original.text(), before) << c.way;
        if (original.texts().size() > 2) {
            EXPECT_EQ(copy.texts()[2].get(), u"def") << c.way;
        }

        // And back: a value without counts written over one with them lets its count go.
        Value light;
        light.setText(owner.pinned());
        original = light;
        EXPECT_EQ(&original.text(), &owner.get()) << c.way;
        EXPECT_EQ(original.texts().size(), 1u) << c.way;
    }
    EXPECT_EQ(counted.text(), u"counted");
}

}  // namespace
}  // namespace qz
