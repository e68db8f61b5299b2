// The turns of a cell's inner sides: a cylinder cell's triangles come to run along its rulings (its
// triangles seen along the axis have no area, computed from the corners in space), the cell's
// outline never moves, and no side is turned onto a model edge or through a point met twice.
#include "tessellation/PolygonTriangles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kRadius = 5.0, kHeight = 2.0;
int bottomEdge = 0, topEdge = 0, seamEdge = 0;

// A corner on the cylinder of axis z at angle u and height v, on the given model edge.
SpTpolygonCORNER onCylinder(double u, double v, const void* edge = nullptr)
{
    SpTpolygonCORNER c;
    c.uv[0] = u;
    c.uv[1] = v;
    c.xyz[0] = kRadius * std::cos(u);
    c.xyz[1] = kRadius * std::sin(u);
    c.xyz[2] = v;
    c.edge = edge;
    return c;
}

// A cell between two grid lines u0 and u1 whose rims hold a point at um each (a neighbour's grid
// crossing), counter-clockwise in uv, cut as the kernel cut linkrods' hole walls: diagonals from a
// rim corner across the middle points.
struct Cell {
    std::vector<SpTpolygonCORNER> corners;
    std::vector<int32_t> triangles;
};

Cell rimCell(double u0, double um, double u1)
{
    Cell cell;
    // 0 b0, 1 bm, 2 b1, 3 t1, 4 tm, 5 t0
    cell.corners = {onCylinder(u0, 0, &bottomEdge), onCylinder(um, 0, &bottomEdge), onCylinder(u1, 0, &bottomEdge),
                    onCylinder(u1, kHeight, &topEdge), onCylinder(um, kHeight, &topEdge), onCylinder(u0, kHeight, &topEdge)};
    cell.triangles = {3, 0, 1, 3, 1, 2, 0, 4, 5, 0, 3, 4};
    return cell;
}

// Twice the area of the triangle's shadow along the axis.
double shadowAlongAxis(const Cell& cell, size_t t)
{
    const double* a = cell.corners[size_t(cell.triangles[t])].xyz;
    const double* b = cell.corners[size_t(cell.triangles[t + 1])].xyz;
    const double* c = cell.corners[size_t(cell.triangles[t + 2])].xyz;
    return std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

// Sides not run back along, by corner numbers.
std::map<std::pair<int32_t, int32_t>, int> outline(const std::vector<int32_t>& triangles)
{
    std::map<std::pair<int32_t, int32_t>, int> sides;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (size_t k = 0; k < 3; ++k) ++sides[{triangles[t + k], triangles[t + (k + 1) % 3]}];
    std::map<std::pair<int32_t, int32_t>, int> open;
    for (const auto& [side, n] : sides)
        if (!sides.count({side.second, side.first})) open[side] = n;
    return open;
}

TEST(PolygonTriangles, ACylinderCellRunsAlongItsRulingsWithItsOutlineKept)
{
    Cell cell = rimCell(0.10, 0.13, 0.20);
    double before = 0.0;
    for (size_t t = 0; t < cell.triangles.size(); t += 3) before += shadowAlongAxis(cell, t);
    ASSERT_GT(before, 1e-4) << "the kernel's cut shows a sliver seen along the axis";
    const auto outlineBefore = outline(cell.triangles);
    turnToShorterDiagonals(cell.corners, cell.triangles);
    ASSERT_EQ(cell.triangles.size(), 12u);
    for (size_t t = 0; t < cell.triangles.size(); t += 3) EXPECT_LT(shadowAlongAxis(cell, t), 1e-12) << t / 3;
    EXPECT_EQ(outline(cell.triangles), outlineBefore);
}

TEST(PolygonTriangles, SidesThatMustNotTurnStay)
{
    struct Case {
        const char* what;
        Cell cell;
    };
    std::vector<Case> cases;
    // The shorter diagonal would join two points of the bottom rim: a side along the model edge.
    {
        Cell c = rimCell(0.10, 0.13, 0.20);
        for (SpTpolygonCORNER& corner : c.corners) corner.edge = &bottomEdge;
        cases.push_back({"along a model edge", c});
    }
    // A vertex and a point of an edge that ends there.
    {
        Cell c = rimCell(0.10, 0.13, 0.20);
        for (SpTpolygonCORNER& corner : c.corners) corner.edge = nullptr;
        c.corners[4].vertex = &seamEdge;
        c.corners[1].edge = &bottomEdge;
        c.corners[1].ends[0] = &seamEdge;
        cases.push_back({"from a vertex along its edge", c});
    }
    // Two corners of the quad at one point in space (a pole): the new side would have no length.
    {
        Cell c = rimCell(0.10, 0.13, 0.20);
        std::copy(c.corners[4].xyz, c.corners[4].xyz + 3, c.corners[1].xyz);
        cases.push_back({"through a point met twice", c});
    }
    // A corner's place not a number: no order of the written sides holds it.
    {
        Cell c = rimCell(0.10, 0.13, 0.20);
        c.corners[4].xyz[0] = std::nan("");
        cases.push_back({"a corner not a number", c});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int32_t> before = c.cell.triangles;
        turnToShorterDiagonals(c.cell.corners, c.cell.triangles);
        // The turns left open keep the kernel's cut; others in the cell may still turn.
        EXPECT_EQ(outline(c.cell.triangles), outline(before));
        for (size_t t = 0; t < c.cell.triangles.size(); t += 3) {
            std::vector<int32_t> tri(c.cell.triangles.begin() + std::ptrdiff_t(t), c.cell.triangles.begin() + std::ptrdiff_t(t) + 3);
            const bool joinsBm = std::count(tri.begin(), tri.end(), 1) && std::count(tri.begin(), tri.end(), 4);
            const bool hadBm = [&] {
                for (size_t s = 0; s < before.size(); s += 3) {
                    std::vector<int32_t> old(before.begin() + std::ptrdiff_t(s), before.begin() + std::ptrdiff_t(s) + 3);
                    if (std::count(old.begin(), old.end(), 1) && std::count(old.begin(), old.end(), 4)) return true;
                }
                return false;
            }();
            EXPECT_FALSE(joinsBm && !hadBm) << "the middle points were joined";
        }
    }
}

} // namespace
