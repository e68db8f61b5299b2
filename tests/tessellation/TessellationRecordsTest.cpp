// Boundary points and their context, face vertex arrays, the cell rules of grid points, the
// refinement's services on null points, and point allocation from many pool threads at once.
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTtessVERTEX.h"

#include "foundation/SpTworkPOOL.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/TopologyHooks.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(TessellationContext, BlocksNeverMoveAndNewPointsStartEmpty)
{
    struct Case {
        int32_t blockSize;
        int32_t effective; // 0 acts as 1
    };
    for (Case c : {Case{40, 40}, Case{0, 1}, Case{1, 1}, Case{7, 7}}) {
        SCOPED_TRACE(c.blockSize);
        SpTtessCONTEXT context(c.blockSize, nullptr);
        std::vector<SpTdispBDRYpt*> handed;
        int32_t total = 2 * c.effective + 1;
        for (int32_t n = 0; n < total; ++n) {
            SpTdispBDRYpt* p = context.newPoint(n % 2 == 0);
            handed.push_back(p);
            EXPECT_EQ(context.capacity(), (n / c.effective + 1) * c.effective);
            EXPECT_EQ(p->gridV, -1);
            EXPECT_EQ(p->gridU, -1);
            EXPECT_EQ(p->next, nullptr);
            EXPECT_EQ(p->leader, nullptr);
            EXPECT_EQ(p->flags, 0u);
        }
        for (int32_t n = 0; n < total; ++n) {
            EXPECT_EQ(context.point(n), handed[size_t(n)]);
            // Within a block the points are neighbours in memory.
            if (n % c.effective != 0) EXPECT_EQ(handed[size_t(n)], handed[size_t(n - 1)] + 1);
        }
        EXPECT_EQ(context.point(total), nullptr);
        EXPECT_EQ(context.point(-1), nullptr);
    }
}

TEST(TessellationContext, NewPointFromManyPoolThreadsLosesAndDuplicatesNothing)
{
    SpTworkPOOL pool(true);
    SpTtessCONTEXT context(40, &pool);
    struct Item {
        SpTtessCONTEXT* context;
        std::vector<SpTdispBDRYpt*> taken;
    };
    std::vector<Item> items(64, Item{&context, {}});
    auto task = [](SpTworkPOOL*, void* item, SpTworkITEM*) {
        auto* it = static_cast<Item*>(item);
        for (int k = 0; k < 500; ++k) {
            SpTdispBDRYpt* p = it->context->newPoint(true);
            p->edgeParam = k;
            it->taken.push_back(p);
        }
    };
    for (Item& item : items) pool.submit(task, &item);
    pool.waitAll();
    std::set<SpTdispBDRYpt*> seen;
    for (const Item& item : items) seen.insert(item.taken.begin(), item.taken.end());
    ASSERT_EQ(context.pointCount(), 64 * 500);
    EXPECT_EQ(seen.size(), size_t(64 * 500));
    for (int32_t n = 0; n < context.pointCount(); ++n) EXPECT_TRUE(seen.count(context.point(n)));
}

// Tasks take points both ways the tessellation does (the locked call, and the unlocked one under
// the data lock, as the shared vertex points are made), across many block ends: every point is
// handed once, fresh, and the context's numbering covers exactly the points handed.
TEST(TessellationContext, PointsTakenBothWaysOnPoolThreadsAreDistinctFreshAndCounted)
{
    for (int32_t blockSize : {1, 7, 400}) {
        SCOPED_TRACE(blockSize);
        SpTworkPOOL pool(true);
        SpTtessCONTEXT context(blockSize, &pool);
        struct Item {
            SpTtessCONTEXT* context;
            SpTworkPOOL* pool;
            std::vector<SpTdispBDRYpt*> taken;
            bool reused = false;
        };
        std::vector<Item> items(48, Item{&context, &pool, {}});
        auto task = [](SpTworkPOOL*, void* item, SpTworkITEM*) {
            auto* it = static_cast<Item*>(item);
            for (int k = 0; k < 300; ++k) {
                SpTdispBDRYpt* p = nullptr;
                if (k % 3 == 0) {
                    it->pool->lockData();
                    p = it->context->newPointUnlocked();
                    it->pool->unlockData();
                } else {
                    p = it->context->newPoint(true);
                }
                if (p->edgeParam != 0.0 || p->flags != 0) it->reused = true;
                p->edgeParam = k + 1;
                it->taken.push_back(p);
            }
        };
        for (Item& item : items) pool.submit(task, &item);
        pool.waitAll();
        std::set<SpTdispBDRYpt*> seen;
        for (const Item& item : items) {
            EXPECT_FALSE(item.reused);
            seen.insert(item.taken.begin(), item.taken.end());
        }
        ASSERT_EQ(context.pointCount(), 48 * 300);
        EXPECT_EQ(seen.size(), size_t(48 * 300));
        for (int32_t n = 0; n < context.pointCount(); ++n) EXPECT_TRUE(seen.count(context.point(n)));
        EXPECT_EQ(context.capacity(), (48 * 300 + blockSize - 1) / blockSize * blockSize);
        // Taken on the calling thread afterwards, the next point follows on.
        pool.setEnabled(false);
        SpTdispBDRYpt* next = context.newPoint(true);
        EXPECT_EQ(next, context.point(48 * 300));
    }
}

TEST(TessellationVertexArray, RecordsByBlockAndSlot)
{
    SpTtessVERTEXarray array(3);
    SpTtessVERTEX* tenth = array.at(10);
    ASSERT_NE(tenth, nullptr);
    EXPECT_EQ(array.capacity(), 12);
    EXPECT_EQ(array.usedCount(), 11);
    // Record 7 is slot 1 of the third block: next to record 6, and record 9 opens the fourth.
    EXPECT_EQ(array.at(7), array.at(6) + 1);
    EXPECT_EQ(array.at(8), array.at(6) + 2);
    EXPECT_EQ(array.usedCount(), 11);
    EXPECT_EQ(array.at(-1), nullptr);
    EXPECT_EQ(tenth->status, -1);
    EXPECT_EQ(tenth->boundaryPoint, nullptr);
    SpTtessVERTEX* appended = array.append();
    EXPECT_EQ(appended, array.at(11));
    EXPECT_EQ(array.usedCount(), 12);

    struct Size {
        int32_t gridPoints, nu, nv, blockSize;
    };
    for (Size s : {Size{0, 0, 0, 15}, Size{2, 1, 2, 15}, Size{10, 4, 5, 90}, Size{300, 20, 20, 1500}})
        EXPECT_EQ(SpTtessVERTEXarray::blockSizeFor(s.gridPoints, s.nu, s.nv), s.blockSize);
}

// Cells of grid points on line indexes v = 5, u = 8, worked from the side-bit rules by hand.
TEST(BoundaryPoints, CellAndSideRules)
{
    struct Case {
        uint32_t flags;
        int32_t column, row;          // expected cell
        int32_t testColumn, testRow;  // a cell to match the sides against
        bool matches;
    };
    const Case cases[] = {
        {kGridVertex, 8, 5, 8, 5, false},
        {kGridVertex | 0x800, 8, 4, 8, 4, false},
        {kGridVertex | 0x280, 8, 4, 8, 4, false},
        {kGridVertex | 0x200, 8, 5, 8, 5, false},            // one of the pair is not enough
        {kGridVertex | 0x80000, 7, 5, 7, 5, false},
        {kGridVertex | 0x48000, 7, 5, 7, 5, false},
        {kGridVertex | 0x4480, 8, 5, 8, 5, true},            // 0x80 of 0x280 without 0x200
        {kGridVertex | 0x2840, 8, 4, 8, 4, true},            // 0x800 lowers the row
        {kVLineCrossing | 0x80000 | 0x800, 8, 4, 3, 4, false}, // only the row rule applies
        {kVLineCrossing | 0x4480, 8, 5, 0, 5, true},
        {kULineCrossing | 0x400, 7, 5, 8, 0, false},
        {kULineCrossing | 0x240, 7, 5, 7, 5, false},
        {kULineCrossing | 0x2840, 8, 5, 8, 9, true},         // own column: 0x2840
        {kULineCrossing | 0x4480, 7, 5, 3, 5, true},         // other column: 0x4480
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SpTdispBDRYpt p;
        p.flags = c.flags;
        p.gridV = 5;
        p.gridU = 8;
        int32_t column = -99, row = -99;
        ASSERT_TRUE(cellOf(p, &column, &row));
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(sidesMatchCell(p, c.testColumn, c.testRow), c.matches);
    }
    SpTdispBDRYpt curvePoint;
    curvePoint.flags = kCurvePoint;
    int32_t column = -99, row = -99;
    EXPECT_FALSE(cellOf(curvePoint, &column, &row));
    EXPECT_EQ(column, -99);
    EXPECT_FALSE(sidesMatchCell(curvePoint, 0, 0));
}

TEST(BoundaryPoints, NullPointsAnswerNothing)
{
    SpTrefHOLDER<SpTdbEDGE> some(new SpTdbEDGE());
    SpTdbEDGE* edge = some.get();
    EXPECT_TRUE(isNullPoint(nullptr));
    EXPECT_EQ(boundaryPointEdge(nullptr), nullptr);
    EXPECT_EQ(boundaryPointVertex(nullptr), nullptr);
    EXPECT_EQ(boundaryPointVertexUse(nullptr), nullptr);
    EXPECT_EQ(boundaryPointEdgeParam(nullptr, &edge), 0.0);
    EXPECT_EQ(edge, nullptr);
    EXPECT_EQ(compareEdgeParams(nullptr, nullptr), 0);
    EXPECT_EQ(noCheck(nullptr, nullptr), 0);
}

TEST(BoundaryPoints, VertexPointsSitAtTheirVertexAndEdgesFreeTheirPoints)
{
    connectTessellationHooks();
    SpTdbMODEL model;
    const double at[3] = {1.5, -2.0, 4.0};
    SpTrefHOLDER<SpTdbVERTEX> vertex(new SpTdbVERTEX(at, &model.names, nullptr));
    SpTtessCONTEXT context(4, nullptr);
    SpTdispBDRYpt* p = context.newPoint(false);
    p->flags = kVertexPoint;
    p->owner = vertex.get();
    double xyz[3] = {0, 0, 0};
    ASSERT_TRUE(getBoundaryNodePoint(*p, xyz));
    EXPECT_EQ(std::vector<double>(xyz, xyz + 3), std::vector<double>(at, at + 3));
    EXPECT_EQ(boundaryPointVertex(p), vertex.get());
    EXPECT_EQ(boundaryPointEdge(p), nullptr);
    SpTdbEDGE* edge = nullptr;
    EXPECT_EQ(boundaryPointEdgeParam(p, &edge), 0.0);

    SpTdispBDRYpt* orphan = context.newPoint(false);
    orphan->flags = kCurvePoint;
    EXPECT_FALSE(getBoundaryNodePoint(*orphan, xyz));

    // The leak check of the sanitizer run fails unless the hook frees the array.
    SpTrefHOLDER<SpTdbEDGE> holder(new SpTdbEDGE());
    auto* points = new SpTdispPOINTarray(4);
    points->append(p);
    holder->displayPoints = points;
}
