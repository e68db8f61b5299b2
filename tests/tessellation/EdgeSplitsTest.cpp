// The welding of a body's face meshes: corners a hair apart across faces become one, the slivers
// that leaves go, and corners farther apart than the distance stay where they are; and the order
// in which a body's edges are gathered and its faces made ready to close as the faces are meshed.
#include "tessellation/EdgeSplits.h"

#include "foundation/SpTworkPOOL.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using Point = std::array<double, 3>;

void addTriangle(SpTtessVERTEXarray& array, const Point& a, const Point& b, const Point& c)
{
    for (const Point* p : {&a, &b, &c}) {
        SpTtessVERTEX* r = array.append();
        *r = SpTtessVERTEX();
        std::copy(p->begin(), p->end(), r->point);
    }
}

Point cornerOf(SpTtessVERTEXarray& array, int32_t i)
{
    const double* p = array.at(i)->point;
    return {p[0], p[1], p[2]};
}

// The weld as it is defined, corner by corner in array and record order against the places
// kept so far, cell by cell in a map: the own cell's first within half the distance, else the
// first within the distance going through the neighbouring cells in x, y, z order.
void weldByDefinition(const std::vector<SpTtessVERTEXarray*>& arrays, double distance)
{
    using Cell = std::array<int64_t, 3>;
    std::map<Cell, std::vector<Point>> keptIn;
    const double squared = distance * distance;
    auto firstWithin = [&](const Cell& cell, const double* p, double within) -> const Point* {
        const auto found = keptIn.find(cell);
        if (found == keptIn.end()) return nullptr;
        for (const Point& q : found->second) {
            const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= within) return &q;
        }
        return nullptr;
    };
    for (SpTtessVERTEXarray* array : arrays)
        for (int32_t i = 0; i < array->usedCount(); ++i) {
            double* p = array->at(i)->point;
            const Cell c = {int64_t(std::floor(p[0] / distance)), int64_t(std::floor(p[1] / distance)),
                            int64_t(std::floor(p[2] / distance))};
            const Point* place = firstWithin(c, p, 0.25 * squared);
            for (int dx = -1; dx <= 1 && !place; ++dx)
                for (int dy = -1; dy <= 1 && !place; ++dy)
                    for (int dz = -1; dz <= 1 && !place; ++dz)
                        place = firstWithin({c[0] + dx, c[1] + dy, c[2] + dz}, p, squared);
            if (place) {
                std::copy(place->begin(), place->end(), p);
                continue;
            }
            keptIn[c].push_back({p[0], p[1], p[2]});
        }
    for (SpTtessVERTEXarray* array : arrays) dropDegenerateTriangles(*array);
}

} // namespace

// A square of two faces (one triangle each) whose second face holds its shared corners a hair off
// the first's, and a sliver on the second face between two corners a hair apart; one corner
// 2e-6 off, beyond the distance 1e-6, keeps its place. The same whether the weld takes the arrays
// as they are, their corners sorted as they were handed in, or (the second never handed in) the
// arrays again.
TEST(WeldCoincidentCorners, OnePlaceAcrossFacesAndSliversGo)
{
    enum Way { kArrays, kHandedIn, kOneMissing };
    for (const Way way : {kArrays, kHandedIn, kOneMissing}) {
        SpTtessVERTEXarray first(12), second(12);
        addTriangle(first, {0, 0, 0}, {1, 0, 0}, {1, 1, 0});
        addTriangle(second, {1e-9, 0, 0}, {1, 1 + 4e-7, 0}, {0, 1, 0});
        addTriangle(second, {0, 1, 0}, {3e-7, 1, 0}, {0.5, 2, 0});
        addTriangle(second, {0, 1, 0}, {0.5, 2, 0}, {1, 1 + 2e-6, 0});
        SpTweldCORNERS corners(2, 1e-6);
        corners.add(0, &first);
        if (way == kHandedIn) corners.add(1, &second);
        if (way == kArrays) weldCoincidentCorners({&first, &second}, 1e-6);
        else weldCoincidentCorners({&first, &second}, corners);
        ASSERT_EQ(first.usedCount(), 3) << way;
        EXPECT_EQ(cornerOf(first, 0), (Point{0, 0, 0})) << way;
        // The sliver's two corners met: it went, the triangles after it moved up.
        ASSERT_EQ(second.usedCount(), 6) << way;
        EXPECT_EQ(cornerOf(second, 0), (Point{0, 0, 0})) << way;
        EXPECT_EQ(cornerOf(second, 1), (Point{1, 1, 0})) << way;
        EXPECT_EQ(cornerOf(second, 2), (Point{0, 1, 0})) << way;
        EXPECT_EQ(cornerOf(second, 3), (Point{0, 1, 0})) << way;
        EXPECT_EQ(cornerOf(second, 5), (Point{1, 1 + 2e-6, 0})) << way;
    }
}

// A dense cloud of corners across three arrays, against what a weld must leave, checked pair by
// pair: every corner moves at most the distance and only onto a place some corner had, the places
// left lie farther apart than the distance, and a triangle goes only when two of its corners met.
TEST(WeldCoincidentCorners, ADenseCloudKeepsPlacesApartAndMovesNoCornerFar)
{
    const double distance = 1e-3;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> within(-4 * distance, 4 * distance);
    std::vector<Point> original;
    SpTtessVERTEXarray first(30), second(30), third(30);
    const std::vector<SpTtessVERTEXarray*> arrays = {&first, &second, &third};
    // Triangles (a, b, far): the far corner, alone, never moves.
    for (int t = 0; t < 300; ++t) {
        SpTtessVERTEXarray& array = *arrays[size_t(t % 3)];
        const Point a{within(random), within(random), within(random)};
        const Point b{within(random), within(random), within(random)};
        const Point far{1.0 + t, 0, 0};
        addTriangle(array, a, b, far);
        for (int j = 3; j > 0; --j) array.at(array.usedCount() - j)->status = int32_t(original.size() + 3 - j);
        original.insert(original.end(), {a, b, far});
    }
    weldCoincidentCorners(arrays, distance);

    const auto gap = [](const Point& p, const Point& q) { return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]); };
    std::vector<Point> places;
    std::vector<bool> survived(original.size() / 3, false);
    for (SpTtessVERTEXarray* each : arrays) {
        SpTtessVERTEXarray& array = *each;
        ASSERT_EQ(array.usedCount() % 3, 0);
        for (int32_t i = 0; i < array.usedCount(); i += 3) {
            const int32_t tag = array.at(i)->status;
            ASSERT_EQ(tag % 3, 0);
            survived[size_t(tag / 3)] = true;
            for (int32_t j = 0; j < 3; ++j) {
                ASSERT_EQ(array.at(i + j)->status, tag + j);
                const Point p = cornerOf(array, i + j);
                EXPECT_LE(gap(p, original[size_t(tag + j)]), distance);
                EXPECT_NE(std::find(original.begin(), original.end(), p), original.end());
                if (std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
            }
            EXPECT_NE(cornerOf(array, i), cornerOf(array, i + 1));
        }
    }
    for (size_t i = 0; i < places.size(); ++i)
        for (size_t j = i + 1; j < places.size(); ++j) EXPECT_GT(gap(places[i], places[j]), distance);
    // Corners farther apart than twice the distance cannot meet.
    int32_t dropped = 0;
    for (size_t t = 0; t < survived.size(); ++t) {
        if (survived[t]) continue;
        ++dropped;
        EXPECT_LE(gap(original[3 * t], original[3 * t + 1]), 2 * distance) << t;
    }
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(cornerOf(first, 0), original[0]);
}

// A corner within the distance of two places takes the one met first going through the
// neighbouring cells in x, y, z order, not the one kept first: with distance 1, B (1.9, .5, .5)
// is kept before A (0.1, .5, .5) (1.8 apart), and P (1, .5, .5), 0.9 from each, lies in cell
// x = 1, whose neighbour x = 0 (A's) comes before its own (B's).
TEST(WeldCoincidentCorners, ACornerBetweenTwoPlacesTakesTheOneOfTheLowerCell)
{
    SpTtessVERTEXarray array(12);
    addTriangle(array, {1.9, 0.5, 0.5}, {0.1, 0.5, 0.5}, {0.5, 9, 0});
    addTriangle(array, {1.0, 0.5, 0.5}, {5, 5, 5}, {9, 0, 0});
    weldCoincidentCorners({&array}, 1.0);
    ASSERT_EQ(array.usedCount(), 6);
    EXPECT_EQ(cornerOf(array, 3), (Point{0.1, 0.5, 0.5}));
    EXPECT_EQ(cornerOf(array, 0), (Point{1.9, 0.5, 0.5}));
}

// A cloud of 120,000 corners in 60 arrays, large enough that the pool sorts its corners in runs
// and merges them, with lone cells and cells among neighbours: the pooled weld and the weld on one
// thread move every corner where the weld by its definition does, and what they leave is checked
// as above, the places' spacing through a grid of cells of the distance.
TEST(WeldCoincidentCorners, APooledWeldOfALargeCloudMovesEveryCornerAsTheInlineOne)
{
    const double distance = 1e-3;
    std::mt19937 random(11);
    // Lattice places 3 distances apart, each met by a dozen corners within 0.45 distances of it:
    // those with an even x index in the middle of a cell (one cell alone), the others on a corner
    // of eight cells (neighbouring cells).
    std::uniform_int_distribution<int> lattice(0, 20);
    std::uniform_real_distribution<double> jitter(-0.45 * distance, 0.45 * distance);
    auto corner = [&] {
        const int x = lattice(random);
        const double middle = x % 2 == 0 ? 0.5 * distance : 0.0;
        const int y = lattice(random), z = lattice(random);
        return Point{3 * distance * x + middle + jitter(random), 3 * distance * y + middle + jitter(random),
                     3 * distance * z + middle + jitter(random)};
    };
    std::vector<std::unique_ptr<SpTtessVERTEXarray>> inlineArrays, pooledArrays, definedArrays;
    std::vector<Point> original;
    for (int a = 0; a < 60; ++a) {
        inlineArrays.push_back(std::make_unique<SpTtessVERTEXarray>(300));
        pooledArrays.push_back(std::make_unique<SpTtessVERTEXarray>(300));
        definedArrays.push_back(std::make_unique<SpTtessVERTEXarray>(300));
        for (int t = 0; t < 2000 / 3 + 1 && original.size() < 120000; ++t) {
            const Point p = corner(), q = corner(), r = corner();
            addTriangle(*inlineArrays.back(), p, q, r);
            addTriangle(*pooledArrays.back(), p, q, r);
            addTriangle(*definedArrays.back(), p, q, r);
            original.insert(original.end(), {p, q, r});
        }
    }
    std::vector<SpTtessVERTEXarray*> inlineView, pooledView, definedView;
    for (auto& a : inlineArrays) inlineView.push_back(a.get());
    for (auto& a : pooledArrays) pooledView.push_back(a.get());
    for (auto& a : definedArrays) definedView.push_back(a.get());
    weldByDefinition(definedView, distance);
    weldCoincidentCorners(inlineView, distance);
    SpTworkPOOL pool(true);
    weldCoincidentCorners(pooledView, distance, &pool);

    std::set<Point> originals(original.begin(), original.end());
    std::map<std::array<int64_t, 3>, std::vector<Point>> cells;
    for (size_t a = 0; a < inlineView.size(); ++a) {
        ASSERT_EQ(inlineView[a]->usedCount(), definedView[a]->usedCount()) << a;
        ASSERT_EQ(pooledView[a]->usedCount(), definedView[a]->usedCount()) << a;
        for (int32_t i = 0; i < definedView[a]->usedCount(); ++i) {
            const Point p = cornerOf(*pooledView[a], i);
            ASSERT_EQ(p, cornerOf(*definedView[a], i)) << a << " " << i;
            ASSERT_EQ(cornerOf(*inlineView[a], i), p) << a << " " << i;
            ASSERT_TRUE(originals.count(p));
            auto& cell = cells[{int64_t(std::floor(p[0] / distance)), int64_t(std::floor(p[1] / distance)),
                                int64_t(std::floor(p[2] / distance))}];
            if (std::find(cell.begin(), cell.end(), p) == cell.end()) cell.push_back(p);
        }
    }
    const auto gap = [](const Point& p, const Point& q) { return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]); };
    for (const auto& [at, places] : cells)
        for (const Point& p : places)
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        const auto near = cells.find({at[0] + dx, at[1] + dy, at[2] + dz});
                        if (near == cells.end()) continue;
                        for (const Point& q : near->second) {
                            if (q != p) ASSERT_GT(gap(p, q), distance);
                        }
                    }
    size_t places = 0;
    for (const auto& [at, kept] : cells) places += kept.size();
    EXPECT_LT(places, original.size() / 2);
}

// The arrays' corners handed to the weld's sorting as closing tasks hand them: on the pool's
// threads, each array under its number and in an order of their own, with one number (1) that has
// no array.
void addOnThreads(SpTweldCORNERS& corners, const std::vector<SpTtessVERTEXarray*>& arrays, SpTworkPOOL& pool)
{
    struct Add {
        SpTweldCORNERS* corners;
        size_t number;
        SpTtessVERTEXarray* array;
    };
    std::vector<Add> adds;
    for (size_t n = 0; n <= arrays.size(); ++n)
        adds.push_back({&corners, n, n == 1 ? nullptr : arrays[n < 1 ? n : n - 1]});
    std::shuffle(adds.begin(), adds.end(), std::mt19937(11));
    for (Add& add : adds)
        pool.submit([](SpTworkPOOL*, void* item, SpTworkITEM*) {
            auto* a = static_cast<Add*>(item);
            a->corners->add(a->number, a->array);
        }, &add);
    pool.waitAll();
}

// Clouds whose cells span from a few to fifty bits, at negative and positive places: places
// spread over the range, each met by a few corners within 0.45 distances of it, half of the places
// on a corner of eight cells. Welded on one thread, on the pool, and from corners sorted as the
// arrays were handed in on the pool's threads, and as bare places (the triangles then dropped
// apart), every corner goes where the weld by its definition puts it.
TEST(WeldCoincidentCorners, CloudsOverWideRangesOfCellsWeldAsDefined)
{
    struct Case {
        Point centre;
        double spread, distance;
        int triangles = 7000;
    };
    const Case cases[] = {
        {{0, 0, 0}, 4e-3, 1e-3},
        {{-3e5, 2e5, -1e5}, 1e3, 1e-6},
        {{0, 0, 0}, 1e6, 1e-9},
        // 12,000 corners: the pool sorts them in runs, the owner does the rest of the weld.
        {{0, 0, 0}, 4e-3, 1e-3, 4000},
    };
    for (const Case& c : cases) {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> over(-c.spread, c.spread);
        std::uniform_real_distribution<double> jitter(-0.45 * c.distance, 0.45 * c.distance);
        std::vector<Point> places(3000);
        for (size_t i = 0; i < places.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const double x = c.centre[size_t(k)] + over(random);
                places[i][size_t(k)] = i % 2 == 0 ? std::round(x / c.distance) * c.distance : x;
            }
        std::uniform_int_distribution<size_t> pick(0, places.size() - 1);
        std::vector<std::unique_ptr<SpTtessVERTEXarray>> welded[5];
        for (int t = 0; t < c.triangles; ++t) {
            if (t % 700 == 0)
                for (auto& side : welded) side.push_back(std::make_unique<SpTtessVERTEXarray>(300));
            Point corners[3];
            for (Point& p : corners) {
                p = places[pick(random)];
                for (double& x : p) x += jitter(random);
            }
            for (auto& side : welded) addTriangle(*side.back(), corners[0], corners[1], corners[2]);
        }
        std::vector<SpTtessVERTEXarray*> views[5];
        for (int side = 0; side < 5; ++side)
            for (auto& a : welded[side]) views[side].push_back(a.get());
        weldByDefinition(views[0], c.distance);
        weldCoincidentCorners(views[1], c.distance);
        SpTworkPOOL pool(true);
        weldCoincidentCorners(views[2], c.distance, &pool);
        SpTweldCORNERS corners(views[3].size() + 1, c.distance);
        addOnThreads(corners, views[3], pool);
        weldCoincidentCorners(views[3], corners, &pool);
        std::vector<double*> bare;
        for (SpTtessVERTEXarray* a : views[4])
            for (int32_t i = 0; i < a->usedCount(); ++i) bare.push_back(a->at(i)->point);
        weldCoincidentPlaces(bare, c.distance);
        for (SpTtessVERTEXarray* a : views[4]) dropDegenerateTriangles(*a);
        for (size_t a = 0; a < views[0].size(); ++a)
            for (int side = 1; side < 5; ++side) {
                ASSERT_EQ(views[side][a]->usedCount(), views[0][a]->usedCount())
                    << c.distance << " " << side << " " << a;
                for (int32_t i = 0; i < views[0][a]->usedCount(); ++i)
                    ASSERT_EQ(cornerOf(*views[side][a], i), cornerOf(*views[0][a], i))
                        << c.distance << " " << side << " " << a << " " << i;
            }
    }
}

// A face is ready to close once every face across its edges is meshed, and not before; the rest
// after the faces are those not made ready. The box's faces: 0 bottom, 1 top, then the sides
// y = 0, x = 1, y = 1, x = 0 in turn, each side beside the next, and every side beside 0 and 1.
TEST(MeshSplitsGathering, AFaceIsReadyOnceTheFacesAcrossItsEdgesAreMeshed)
{
    struct Case {
        std::vector<int> meshed;
        std::vector<std::set<int32_t>> readyAfter;
        std::set<int32_t> rest;
    };
    const Case cases[] = {
        // The two opposite sides 3 and 5 complete the sides between them and then all the rest.
        {{0, 1, 2, 4, 3, 5}, {{}, {}, {}, {}, {3}, {0, 1, 2, 4, 5}}, {}},
        {{2, 3, 4, 5, 0, 1}, {{}, {}, {}, {}, {0}, {1, 2, 3, 4, 5}}, {}},
        // The top never meshed: only the bottom, whose neighbours are all meshed, is ready.
        {{0, 2, 3, 4, 5}, {{}, {}, {}, {}, {0}}, {1, 2, 3, 4, 5}},
    };
    SpTdbMODEL model;
    qvxtest::Polyhedron box = qvxtest::boxBody(model);
    SpTrefHOLDER<SpTdbBODY> held(box.body);
    for (const Case& c : cases) {
        SpTmeshSPLITS splits;
        for (SpTdbFACE* f : box.faces) {
            splits.addFace(f);
            for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) splits.addEdge(u.item()->edge());
        }
        for (size_t k = 0; k < c.meshed.size(); ++k) {
            std::vector<int32_t> ready;
            splits.faceMeshed(box.faces[size_t(c.meshed[k])], ready);
            EXPECT_EQ(std::set<int32_t>(ready.begin(), ready.end()), c.readyAfter[k]) << k;
            EXPECT_EQ(ready.size(), c.readyAfter[k].size()) << k;
        }
        std::vector<int32_t> rest;
        splits.gatherTheRest(nullptr, rest);
        EXPECT_EQ(std::set<int32_t>(rest.begin(), rest.end()), c.rest);
        EXPECT_EQ(rest.size(), c.rest.size());
    }
}
