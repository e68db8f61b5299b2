// The loop closer's record: start values by edge-use count, records that keep their addresses
// across resets, the fixed record array, and the release of made edge uses.
#include "../modeldb/TopologyFixtures.h"
#include "algorithms/SpTloopCLOSER.h"
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

using namespace qvxtest;

namespace {

// The closer stores this pointer rather than a copy (the sideKinds check compares addresses), so
// the array has to outlive every closer built on it.
const int32_t kKinds[4] = {0, 2, 0, 2};
const double kDirections[2] = {1e-3, 2e-3};

// Takes the record by reference on purpose: each end's owner must be the address of the record
// that holds it, and a by-value copy would have a different address and fail.
void expectStart(const SpTclseEU& r)
{
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.edgeUse, nullptr);
    for (const SpTclseEND& end : r.ends) {
        EXPECT_EQ(end.owner, &r);
        EXPECT_EQ(end.joined, nullptr);
        EXPECT_EQ(end.side, -1);
        EXPECT_EQ(end.secondSide, -1);
    }
    EXPECT_EQ(r.side, -1);
    EXPECT_EQ(r.sideRunDirection, -1);
    EXPECT_EQ(r.closed, 0);
    EXPECT_EQ(r.made, 0);
}

TEST(SpTloopCLOSERTest, StartValuesFollowTheEdgeUseCount)
{
    SpTtolerances tol;
    // n, record / side-run / free-end step, side-end step, walk limit, block size.
    const struct {
        // The rows follow step = max(n, 1), sideStep = max(n + 8, 1) and limit = 4n + 16, never
        // below 16, while block is n unchanged. So n = 5 gives 5, 13, 36, 5, and n = -20 gives 1,
        // 1, 16, -20.
        int32_t n, step, sideStep, limit, block;
    } cases[] = {{0, 1, 8, 16, 0}, {5, 5, 13, 36, 5}, {9, 9, 17, 52, 9}, {-20, 1, 1, 16, -20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        SpTloopCLOSER closer(c.n, kKinds, nullptr, nullptr, 0.5, kDirections, &tol);
        EXPECT_EQ(closer.records.growStep, c.step);
        EXPECT_EQ(closer.sideRuns.growStep, c.step);
        EXPECT_EQ(closer.freeEnds.growStep, c.step);
        for (const auto& ends : closer.sideEnds) EXPECT_EQ(ends.growStep, c.sideStep);
        EXPECT_EQ(closer.walkStepLimit, c.limit);
        EXPECT_EQ(closer.loopResults.blockSize, c.block);
        EXPECT_EQ(closer.madeBridges.blockSize, c.block);
        EXPECT_EQ(closer.directionTolerances[1], 2e-3);
        EXPECT_EQ(closer.sideKinds, kKinds);
        EXPECT_EQ(closer.sideStepCount, 0);
        // Never filled: nothing allocated, so destruction frees nothing.
        EXPECT_EQ(closer.records.items, nullptr);
        EXPECT_EQ(closer.madeSideRuns.blocks.items, nullptr);
        EXPECT_TRUE(closer.foundNoGap());
    }
    // A block size of 0 is raised to 1 by the first take, not by the constructor. With one slot
    // per block, the second take has to open a second block.
    SpTloopCLOSER empty(0, kKinds, nullptr, nullptr, 0.5, kDirections, &tol);
    SpTclseLOOP* first = empty.loopResults.take();
    EXPECT_EQ(empty.loopResults.blockSize, 1);
    EXPECT_EQ(empty.loopResults.available, 1);
    EXPECT_NE(empty.loopResults.take(), first);
    EXPECT_EQ(empty.loopResults.blocks.count, 2);
}

TEST(SpTloopCLOSERTest, RecordsKeepTheirAddressesAndAResetHandsOutTheSameOnes)
{
    SpTtolerances tol;
    SpTloopCLOSER closer(3, kKinds, nullptr, nullptr, 0.5, kDirections, &tol);
    SpTclseEU* records[3];
    for (SpTclseEU*& r : records) {
        r = closer.takeRecord();
        ASSERT_NE(r, nullptr);
        expectStart(*r);
    }
    // Full: the array would move under the ends that point into it.
    EXPECT_EQ(closer.takeRecord(), nullptr);
    EXPECT_EQ(records[2], records[0] + 2);
    // Join the two ends in both directions, so that the reset below has links to clear.
    records[0]->ends[1].joined = &records[1]->ends[0];
    records[1]->ends[0].joined = &records[0]->ends[1];
    closer.freeEnds.append(&records[2]->ends[0]);
    closer.sideRuns.append(records[1]);
    // An entry in freeEnds and a side run that is not closed turn both answers to false; setting
    // closed on that one run is then enough for allSideRunsClosed.
    EXPECT_FALSE(closer.foundNoGap());
    EXPECT_FALSE(closer.allSideRunsClosed());
    records[1]->closed = 1;
    EXPECT_TRUE(closer.allSideRunsClosed());

    // Four made records over blocks of three: the fourth starts a second block.
    SpTclseEU* made[4];
    for (SpTclseEU*& m : made) {
        m = closer.madeSideRuns.take();
        // Values that differ from the start values, so the check after the reset can't pass by
        // accident.
        m->made = 1;
        m->kind = 1;
    }
    EXPECT_EQ(closer.madeSideRuns.blocks.count, 2);
    EXPECT_EQ(made[1], made[0] + 1);
    SpTclseLOOP* loop = closer.loopResults.take();
    loop->records.appendToList(records[0]);
    loop->boundaryLoop = 1;

    // The reset empties the lists but keeps the storage. The pointers taken above are read again
    // below, which is valid only because no block or record array is freed here.
    closer.reset();
    EXPECT_EQ(closer.records.count, 0);
    EXPECT_EQ(closer.freeEnds.count, 0);
    EXPECT_EQ(closer.sideRuns.count, 0);
    EXPECT_TRUE(loop->records.isEmpty());
    EXPECT_EQ(loop->boundaryLoop, 0);
    EXPECT_EQ(closer.takeRecord(), records[0]);
    expectStart(*records[0]);
    // This record has not been taken again, yet its old link and closed flag must already be gone.
    expectStart(*records[1]);
    // All four are checked before the next take, including the one in the second block.
    for (SpTclseEU* m : made) expectStart(*m);
    EXPECT_EQ(closer.madeSideRuns.take(), made[0]);
    EXPECT_EQ(closer.loopResults.take(), loop);
    // Still two blocks: taking after a reset starts again at the first block instead of allocating
    // a third.
    EXPECT_EQ(closer.madeSideRuns.blocks.count, 2);
}

TEST(SpTloopCLOSERTest, DiscardingReleasesTheMadeUsesOnce)
{
    SpTdbMODEL model;
    SpTtolerances tol;
    PolygonLoop tri = polygonLoop(&model.names, {{0, 0}, {1, 0}, {0, 1}});
    // These holders keep the loop and its first use alive beyond the closer, so both can still be
    // read after it is destroyed.
    SpTrefHOLDER<SpTdbLOOP> loop(tri.loop);
    SpTrefHOLDER<SpTdbEDGEuse> keep(tri.uses[0]);
    {
        SpTloopCLOSER closer(2, kKinds, nullptr, &model, 0.5, kDirections, &tol);
        for (SpTclsePOOL<SpTclseEU>* pool : {&closer.madeSideRuns, &closer.madeBridges}) {
            SpTclseEU* m = pool->take();
            m->edgeUse = tri.uses[0];
            // Each record needs a reference of its own, because the release gives one back per
            // record; without this it would drop references that belong to others.
            SpTrCOUNT::addRef(tri.uses[0]);
        }
        // Read after both references were added, so held - 2 is the count from before the pools
        // were filled.
        const int32_t held = tri.uses[0]->count;
        closer.releaseNewTopology();
        EXPECT_EQ(tri.uses[0]->count, held - 2);
        // A second call finds nothing left to give back, so the count stays put.
        closer.releaseNewTopology();
        EXPECT_EQ(tri.uses[0]->count, held - 2);
        // Releasing drops the edge use but does not return the record to its pool.
        EXPECT_EQ(closer.madeBridges.used, 1);
    }
    EXPECT_EQ(tri.uses[0]->loop, tri.loop);
}

} // namespace
