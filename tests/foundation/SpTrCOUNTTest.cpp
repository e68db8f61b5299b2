// Reference counts: null is ignored, a zero count is deleted on release, holders release on every path.
#include "foundation/SpTrCOUNT.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
struct Tracked : SpTrCOUNT {
    explicit Tracked(int* d) : deleted(d) {}
    ~Tracked() override { ++*deleted; }
    int* deleted;
};
} // namespace

TEST(SpTrCOUNT, ReleaseRules)
{
    SpTrCOUNT::addRef(nullptr);
    SpTrCOUNT::release(nullptr);

    int deleted = 0;
    SpTrCOUNT::release(new Tracked(&deleted));
    EXPECT_EQ(deleted, 1) << "a never-added object is deleted by its release";

    auto* t = new Tracked(&deleted);
    SpTrCOUNT::addRef(t);
    SpTrCOUNT::addRef(t);
    SpTrCOUNT::release(t);
    EXPECT_EQ(deleted, 1);
    SpTrCOUNT::release(t);
    EXPECT_EQ(deleted, 2);
}

TEST(SpTrCOUNT, CopyStartsAtZero)
{
    int deleted = 0;
    Tracked a(&deleted);
    a.count = 5;
    Tracked b(a);
    EXPECT_EQ(b.count, 0);
}

TEST(SpTrefHOLDER, ReleasesOnException)
{
    int deleted = 0;
    auto* t = new Tracked(&deleted);
    try {
        SpTrefHOLDER<Tracked> h(t);
        SpTrefHOLDER<Tracked> copy = h;
        EXPECT_EQ(t->count, 2);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(deleted, 1);
}
