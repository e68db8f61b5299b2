// The welding of a body's face meshes: corners a hair apart across faces become one, the slivers
// that leaves go, and corners farther apart than the distance stay where they are.
#include "tessellation/EdgeSplits.h"

#include <gtest/gtest.h>

#include <array>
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

} // namespace

// A square of two faces (one triangle each) whose second face holds its shared corners a hair off
// the first's, and a sliver on the second face between two corners a hair apart; one corner
// 2e-6 off, beyond the distance 1e-6, keeps its place.
TEST(WeldCoincidentCorners, OnePlaceAcrossFacesAndSliversGo)
{
    SpTtessVERTEXarray first(12), second(12);
    addTriangle(first, {0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    addTriangle(second, {1e-9, 0, 0}, {1, 1 + 4e-7, 0}, {0, 1, 0});
    addTriangle(second, {0, 1, 0}, {3e-7, 1, 0}, {0.5, 2, 0});
    addTriangle(second, {0, 1, 0}, {0.5, 2, 0}, {1, 1 + 2e-6, 0});
    weldCoincidentCorners({&first, &second}, 1e-6);
    ASSERT_EQ(first.usedCount(), 3);
    EXPECT_EQ(cornerOf(first, 0), (Point{0, 0, 0}));
    // The sliver's two corners met: it went, the triangles after it moved up.
    ASSERT_EQ(second.usedCount(), 6);
    EXPECT_EQ(cornerOf(second, 0), (Point{0, 0, 0}));
    EXPECT_EQ(cornerOf(second, 1), (Point{1, 1, 0}));
    EXPECT_EQ(cornerOf(second, 2), (Point{0, 1, 0}));
    EXPECT_EQ(cornerOf(second, 3), (Point{0, 1, 0}));
    EXPECT_EQ(cornerOf(second, 5), (Point{1, 1 + 2e-6, 0}));
}
