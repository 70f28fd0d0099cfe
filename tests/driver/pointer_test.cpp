#include <gtest/gtest.h>

#include "session/session.h"
#include "support/compile_support.h"

namespace qz {
namespace {

// A literal stored through a pointer to an array element lands in that element, not in
// element 0 (the element the literal "came with").
TEST(Pointers, StoreThroughAPointerToAnElement) {
    MemoryOutputList output, debug;
    Session session(output, debug);
    session.options().set(Options::kWait, 0);
    session.loadText(
        test::crlf("dim a(5);\n"
                   "r.p = @a(3);\n"
                   "r\\i = 99;\n"
                   "print(a(3), \" \", a(0));\n"));
    ASSERT_EQ(session.build(), 0) << test::S(session.diagnostic().message);
    EXPECT_EQ(session.run().status, kRunEnded);
    ASSERT_GE(debug.count(), 2);
    EXPECT_EQ(debug.line(1), u"99 0");
}

}  // namespace
}  // namespace qz
