// The counted base as the display's shared objects use it: assigning a value into an object that
// is already shared keeps that object's count.
#include "foundation/SpTrCOUNT.h"

#include <gtest/gtest.h>

namespace {

struct Value : SpTrCOUNT {
    int payload = 0;
};

TEST(ReferenceCount, AssignmentKeepsTheTargetsCount)
{
    auto* shared = new Value;
    SpTrefHOLDER<Value> a(shared), b(shared);
    Value source;
    source.payload = 9;
    SpTrCOUNT::addRef(&source);
    *shared = source;
    EXPECT_EQ(shared->payload, 9);
    EXPECT_EQ(shared->count, 2);
    EXPECT_EQ(source.count, 1);
}

} // namespace
