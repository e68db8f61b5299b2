// Face grids of flat faces: the inside-cell mask against the cells that lie wholly inside or
// outside the trims by hand, the grid points on every interior line the loops cross, the hole line of a hole
// no line meets, the strip walker, and faces sharing one surface object.
#include "tessellation/SpTfaceGRID.h"

#include "PlateFaces.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTknotVEC.h"
#include "geometry/SpTmeshINFO.h"
#include "tessellation/EdgeDisplayPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace qvxtest;

namespace {

// 1 when the cell rectangle lies wholly outside the disc, 0 wholly inside, -1 cut by its circle.
int cellAgainstDisc(double u0, double u1, double v0, double v1, double cx, double cy, double r)
{
    double dx = std::max({u0 - cx, 0.0, cx - u1}), dy = std::max({v0 - cy, 0.0, cy - v1});
    if (dx * dx + dy * dy > r * r) return 1;
    double fx = std::max(std::fabs(u0 - cx), std::fabs(u1 - cx)), fy = std::max(std::fabs(v0 - cy), std::fabs(v1 - cy));
    return fx * fx + fy * fy < r * r ? 0 : -1;
}

int countRing(SpTdispBDRYpt* ring)
{
    int n = 0;
    SpTdispBDRYpt* p = ring;
    do {
        ++n;
        p = p->next;
    } while (p && p != ring && n < 100000);
    return n;
}

} // namespace

struct FaceGridTest : ::testing::Test {
    FaceGridTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
    }
    SpTdbMODEL model;
    SpTtolerances tol;
    SpTtessCONTEXT context{40, nullptr};
};

TEST_F(FaceGridTest, PlateWithCircularHoleMarksTheCellsClearOfTheHole)
{
    SpTrefHOLDER<SpTdbFACE> face(plateFace(model, 10, 10, true));
    addCircleHole(model, face.get(), 4.3, 5.2, 2.1);
    buildFaceGrid(face.get(), context, tol, 10.0);
    buildGridRowStrips(face.get(), 0, false);
    SpTfaceGRID* grid = faceGridOf(face.get());
    ASSERT_NE(grid, nullptr);
    int32_t nu = grid->uCount(), nv = grid->vCount();
    ASSERT_GE(nu, 4);
    ASSERT_GE(nv, 4);
    const double *u = grid->params(0), *v = grid->params(1);
    for (int32_t j = 0; j + 1 < nv; ++j)
        for (int32_t i = 0; i + 1 < nu; ++i) {
            SCOPED_TRACE(testing::Message() << "cell " << i << ", " << j);
            // Cells the circle cuts are left to the face mesher, which clears their bits.
            int expected = cellAgainstDisc(u[i], u[i + 1], v[j], v[j + 1], 4.3, 5.2, 2.1);
            if (expected >= 0) EXPECT_EQ(grid->isCellInside(i + j * (nu - 1)), expected == 1);
        }
    // Every point of a line lies on the circle or the outer square, sorted along its line.
    for (int d = 0; d < 2; ++d)
        for (int32_t j = 0; j < (d == 0 ? nv : nu); ++j) {
            SpTdispPOINTarray* list = grid->existingList(d, j);
            if (!list) continue;
            for (int32_t k = 0; k < list->count; ++k) {
                double uv[2];
                ASSERT_TRUE(gridUv(*(*list)[k], *grid->sampling(), uv));
                double onCircle = std::hypot(uv[0] - 4.3, uv[1] - 5.2) - 2.1;
                bool onSquare = uv[0] < 1e-9 || uv[0] > 10 - 1e-9 || uv[1] < 1e-9 || uv[1] > 10 - 1e-9;
                EXPECT_TRUE(std::fabs(onCircle) < 1e-6 || onSquare) << uv[0] << " " << uv[1];
                if (k > 0) {
                    EXPECT_LE((*list)[k - 1]->position, (*list)[k]->position);
                }
            }
        }
    // The hole's use holds its grid points in use-parameter order, each with its curve point.
    SpTdbEDGEuse* holeUse = face->loops.head->next->value->uses.head->value;
    SpTdispPOINTarray* points = gridPointsOf(holeUse);
    ASSERT_NE(points, nullptr);
    EXPECT_GT(points->count, 4);
    for (int32_t k = 1; k < points->count; ++k) EXPECT_LE((*points)[k - 1]->useParam, (*points)[k]->useParam);
    SpTdispBDRYpt* ring = (*points)[0];
    EXPECT_EQ(countRing(ring), points->count);
    freeGrid(face.get());
}

// A hole smaller than a cell gets a line of its own through its middle (u here: the net is
// wider than high) and with it crossings; a second face on the same surface object keeps the
// surface's sampling as it was.
TEST_F(FaceGridTest, SmallHoleGetsItsOwnLineOnTheFacesOwnSampling)
{
    SpTrefHOLDER<SpTdbFACE> face(plateFace(model, 6, 4, true));
    addSquareHole(model, face.get(), 2.2, 1.2, 2.6, 1.6);
    SpTrefHOLDER<SpTdbFACE> twin(plateFace(model, 6, 4, true));
    twin->setSurface(face->surface);
    buildFaceGrid(twin.get(), context, tol, 6.0);
    SpTfaceGRID* plain = faceGridOf(twin.get());
    buildFaceGrid(face.get(), context, tol, 6.0);
    SpTfaceGRID* grid = faceGridOf(face.get());
    ASSERT_TRUE(grid && plain);
    EXPECT_EQ(grid->vCount(), plain->vCount());
    ASSERT_EQ(grid->uCount(), plain->uCount() + 1);
    const double* u = grid->params(0);
    EXPECT_TRUE(std::any_of(u, u + grid->uCount(), [](double x) { return std::fabs(x - 2.4) < 1e-12; }));
    uint8_t reused = 0;
    SpTmeshINFO* shared = getSurfaceMeshInfo(face->surface, &reused, 6.0);
    EXPECT_EQ(shared->sampleCount[0], plain->uCount());
    // The hole loop crosses its line twice: one point on the bottom side, one on the top.
    SpTdbLOOP* hole = face->loops.head->next->value;
    int points = 0;
    for (SpTpLiter<SpTdbEDGEuse> it(hole->uses); it.advance();)
        if (SpTdispPOINTarray* list = gridPointsOf(it.item())) points += list->count;
    EXPECT_EQ(points, 2);
    buildGridRowStrips(face.get(), 0, false);
    buildGridRowStrips(twin.get(), 0, false);
    for (int32_t cell = 0; cell < (plain->uCount() - 1) * (plain->vCount() - 1); ++cell)
        EXPECT_TRUE(plain->isCellInside(cell)) << cell;
}

TEST_F(FaceGridTest, StripWalkerGivesTwoVerticesPerColumnOfEachRun)
{
    SpTrefHOLDER<SpTdbFACE> face(plateFace(model, 6, 4, true));
    buildFaceGrid(face.get(), context, tol, 6.0);
    SpTfaceGRID* grid = faceGridOf(face.get());
    ASSERT_GE(grid->uCount(), 7);
    grid->clearMask();
    const int32_t columns = grid->uCount() - 1;
    for (int32_t c : {0, 1, 4}) grid->setCellInside(columns + c, true); // row 1: runs 0-1 and 4
    SpTstripWALKER walker(grid, 1);
    std::vector<std::pair<int32_t, int>> seen;
    int runs = 0;
    while (walker.nextStripRun()) {
        ++runs;
        int32_t column;
        int upper;
        while (walker.nextStripVertex(&column, &upper)) seen.emplace_back(column, upper);
    }
    EXPECT_EQ(runs, 2);
    const std::vector<std::pair<int32_t, int>> expected = {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0},
                                                           {4, 1}, {4, 0}, {5, 1}, {5, 0}};
    EXPECT_EQ(seen, expected);
}

// A disc face fills the plate's circular hole across one closed edge. The ring of each loop
// carries the circle's samples with their uv from its p-curve; the plate's grid points (on the
// hole line of its flat net) seen from the disc take theirs from the disc's p-curve: everywhere
// uv = xy of the 3-D point.
TEST_F(FaceGridTest, CurvedEdgeRingsAndPartnerPointsTakeTheirUvFromThePcurves)
{
    SpTrefHOLDER<SpTdbFACE> plate(plateFace(model, 10, 10));
    SpTdbLOOP* hole = addCircleHole(model, plate.get(), 4.3, 5.2, 2.1);
    SpTdbEDGEuse* holeUse = hole->uses.head->value;
    SpTdbEDGE* circle = holeUse->edge();
    auto* discLoop = new SpTdbLOOP(&model.names, nullptr);
    auto* discUse = new SpTdbEDGEuse(circle, discLoop, holeUse, true, &model.names, nullptr, false);
    // Counter-clockwise from the same start over the same parameters as the edge.
    const double t0 = circle->curve->rangeStart(), t1 = circle->curve->rangeEnd();
    discUse->addPcurve(uvCircle(4.3, 5.2, 2.1, true, t0, t1));
    SpTrefHOLDER<SpTdbFACE> disc(new SpTdbFACE(discLoop, integerNetPlane(10, 10, false), &model.names, nullptr));
    ASSERT_EQ(holeUse->getPartner(), discUse);

    buildFaceGrid(plate.get(), context, tol, 10.0);
    buildFaceGrid(disc.get(), context, tol, 10.0);
    computeEdgeDisplayPoints(circle, context, 10.0, tol);
    for (auto [loop, face] : {std::pair{hole, plate.get()}, std::pair{discLoop, disc.get()}}) {
        SCOPED_TRACE(face == disc.get() ? "disc" : "plate");
        SpTdispBDRYpt* ring = buildFaceBoundaryRing(loop, context, tol);
        ASSERT_NE(ring, nullptr);
        SpTmeshINFO& sampling = *faceGridOf(face)->sampling();
        int curvePoints = 0, gridPoints = 0;
        // A mesh's table of partner points answers as the query does, the first time and after.
        SpTpartnerUVs known;
        SpTdispBDRYpt* p = ring;
        do {
            double uv[2], xyz[3];
            ASSERT_TRUE(getBoundaryNodePoint(*p, xyz));
            curvePoints += p->kind() == kCurvePoint;
            gridPoints += p->isGridPoint() && p->owner == holeUse;
            ASSERT_TRUE(uvOnFace(*p, sampling, face, uv, tol)) << p->kind();
            // The p-curve query stops at its working accuracy: size 10 x relative accuracy 8e-5.
            EXPECT_NEAR(uv[0], xyz[0], 8e-4);
            EXPECT_NEAR(uv[1], xyz[1], 8e-4);
            for (int round = 0; round < 2; ++round) {
                double again[2];
                ASSERT_TRUE(uvOnFace(*p, sampling, face, again, tol, &known)) << p->kind();
                EXPECT_EQ(again[0], uv[0]);
                EXPECT_EQ(again[1], uv[1]);
            }
            auto* owner = p->isGridPoint() ? static_cast<SpTdbEDGEuse*>(p->owner) : nullptr;
            if (owner && owner->getFace() != face) {
                // With the parameter on this face's use that the query gives.
                double direct[2], s = -1.0, t = -2.0;
                int piece = -1;
                ASSERT_EQ(findPcurveUvOfEdgePoint(p->edgeParam, owner->getPartner(), direct, tol, &s, &piece), 1);
                ASSERT_EQ(known.find(*p, uv, &t, tol), 1);
                EXPECT_EQ(t, s);
            }
            p = p->next;
        } while (p != ring);
        EXPECT_GT(curvePoints, 4);
        EXPECT_EQ(gridPoints, 2);
    }
}

namespace {

// The angle about the z axis of the surface point at (u, v).
double turnAt(SpTgeomBSPLsrf& s, double u, double v)
{
    double uv[2] = {u, v}, P[3];
    s.evalDerivsAt(uv, 0, P, nullptr, false);
    return std::atan2(P[1], P[0]);
}

// The box bounding a patch about the z axis: half wide across it, from 0 to the height along it.
SpTboxREC axialBox(double half, double height)
{
    SpTboxREC box;
    box.minCorner[0] = box.minCorner[1] = -half;
    box.maxCorner[0] = box.maxCorner[1] = half;
    box.minCorner[2] = 0;
    box.maxCorner[2] = height;
    return box;
}

// The u whose point lies at the angle (the angle grows with u over the patch).
double uAtTurn(SpTgeomBSPLsrf& s, double angle, double v)
{
    double lo = s.knotVec(0).rangeStart(), hi = s.knotVec(0).rangeEnd();
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (turnAt(s, mid, v) < angle ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace

// A face on part of a wider patch: the accuracy's lines cut the face's own turn into even pieces,
// as many as a circle of the radius needs at the share of the accuracy kept (the sag of a chord
// of angle t is R (1 - cos(t / 2))). Fitted across the whole patch, the face's sides got pieces
// of a fraction of the rest, and a neighbour's lines met a shared edge elsewhere. A surface bent
// both ways keeps to the whole accuracy (its cells' diagonals are refined anyway), one bent along
// one direction to nine tenths. On a cone the face's widest circle sets the count, wherever the
// face lies along the rulings.
TEST_F(FaceGridTest, AccuracyLinesCutTheFacesPartOfAWiderPatchEvenly)
{
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    const SpTboxREC axial = axialBox(5, 10);
    const double deg = M_PI / 180.0;
    enum Kind { kCylinder, kSphere, kCone };
    struct Row {
        const char* name;
        Kind kind;
        double R, from, to, accuracy, share;
        // The face's part of the patch along its second direction, as shares of its range.
        double along0 = 0.0, along1 = 1.0;
    };
    const Row rows[] = {
        {"fillet", kCylinder, 3.0, 0.0, 90.0, 0.00734, 0.9},
        {"half cylinder", kCylinder, 5.0, -80.0, 100.0, 0.001, 0.9},
        {"sphere band", kSphere, 5.0, 0.0, 90.0, 0.002, 1.0},
        {"whole cone", kCone, 5.0, 0.0, 120.0, 0.001, 0.9},
        {"cone's narrow part", kCone, 5.0, 0.0, 120.0, 0.001, 0.9, 0.0, 0.3},
        {"cone's wide part", kCone, 5.0, -30.0, 60.0, 0.002, 0.9, 0.6, 0.9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double from = (row.from - 20) * deg, to = (row.to + 20) * deg;
        std::unique_ptr<SpTgeomBSPLsrf> s(
            row.kind == kSphere   ? makeSphereSectorPatch(O, z, x, row.R, from, to, 30 * deg, 90 * deg, tol)
            : row.kind == kCone ? makeConeSectorPatch(row.R, 25 * deg, O, z, x, from, to, &axial, true)
                                : makeCylinderSectorPatch(row.R, O, z, x, from, to, &axial, true));
        ASSERT_TRUE(s);
        const SpTknotVEC& kv = s->knotVec(1);
        const double v0 = kv.rangeStart() + row.along0 * (kv.rangeEnd() - kv.rangeStart());
        const double v1 = kv.rangeStart() + row.along1 * (kv.rangeEnd() - kv.rangeStart());
        // The face's widest circle, from the surface itself.
        double R = 0.0;
        for (const double v : {v0, v1}) {
            double uv[2] = {s->knotVec(0).rangeStart(), v}, P[3];
            s->evalDerivsAt(uv, 0, P, nullptr, false);
            R = std::max(R, std::hypot(P[0], P[1]));
        }
        if (row.kind != kCone) EXPECT_NEAR(R, row.R, 1e-9);
        SpTboxREC face(2);
        face.minCorner[0] = uAtTurn(*s, row.from * deg, v0);
        face.maxCorner[0] = uAtTurn(*s, row.to * deg, v0);
        face.minCorner[1] = v0;
        face.maxCorner[1] = v1;
        uint8_t reused = 0;
        SpTmeshINFO sampling(*getSurfaceMeshInfo(s.get(), &reused, 10.0));
        ASSERT_TRUE(fitAccuracyGridLines(sampling, *s, &face, row.accuracy, tol));
        std::vector<double> turns{row.from * deg};
        for (int32_t i = 0; i < sampling.sampleCount[0]; ++i) {
            const double u = sampling.sampleParams[0][i];
            if (u > face.minCorner[0] && u < face.maxCorner[0]) turns.push_back(turnAt(*s, u, v0));
        }
        turns.push_back(row.to * deg);
        const double turn = (row.to - row.from) * deg;
        const int fewest = int(std::ceil(turn / (2 * std::acos(1 - row.share * row.accuracy / R))));
        const int pieces = int(turns.size()) - 1;
        EXPECT_GE(pieces, fewest);
        // The pieces are placed from a coarse probe of each knot span, a few percent uneven.
        EXPECT_LE(pieces, 1.05 * fewest + 1);
        for (size_t i = 1; i < turns.size(); ++i) {
            const double piece = turns[i] - turns[i - 1];
            EXPECT_NEAR(piece, turn / pieces, 0.05 * turn / pieces) << "piece " << i;
            EXPECT_LE(R * (1 - std::cos(piece / 2)), row.accuracy * row.share * (1 + 1e-6)) << "piece " << i;
        }
    }
}

// A net of degree 1 bending a little at each of its many knots (a cylinder faceted at half a degree,
// below the turn that keeps a line at a knot): its curves are straight within a span but not across
// spans, so the lines must still cut the turn into pieces whose facet corners stay within the
// share of the accuracy of their chord, the distance of each corner worked out by hand.
TEST_F(FaceGridTest, AccuracyLinesFollowAFacetedNetAcrossItsKnots)
{
    constexpr int kFacets = 120;
    const double R = 10.0, step = 0.5 * M_PI / 180.0, accuracy = 0.002;
    auto corner = [&](int k, double z, double* out) {
        out[0] = R * std::cos(k * step);
        out[1] = R * std::sin(k * step);
        out[2] = z;
    };
    std::vector<double> points;
    for (const double z : {0.0, 5.0})
        for (int k = 0; k <= kFacets; ++k) {
            double p[3];
            corner(k, z, p);
            points.insert(points.end(), p, p + 3);
        }
    std::unique_ptr<SpTgeomBSPLsrf> s(makeBilinearSurface(points.data(), kFacets + 1, 2, false));
    ASSERT_TRUE(s);
    SpTknotVEC& kv = s->knotVec(0);
    ensureBreakpoints(kv);
    ASSERT_EQ(kv.breakpointCount, kFacets + 1);
    SpTboxREC face(2);
    for (int d = 0; d < 2; ++d) {
        face.minCorner[d] = s->rangeStart(d);
        face.maxCorner[d] = s->rangeEnd(d);
    }
    uint8_t reused = 0;
    SpTmeshINFO sampling(*getSurfaceMeshInfo(s.get(), &reused, 10.0));
    ASSERT_TRUE(fitAccuracyGridLines(sampling, *s, &face, accuracy, tol));
    // The facet corner index along the turn of a line's parameter (corners sit at the breakpoints).
    auto along = [&](double u) {
        const double* b = kv.breakpoints;
        const int k = std::clamp(int(std::upper_bound(b, b + kFacets + 1, u) - b) - 1, 0, kFacets - 1);
        return k + (u - b[k]) / (b[k + 1] - b[k]);
    };
    auto pointAt = [&](double t, double* out) {
        const int k = std::min(int(t), kFacets - 1);
        double a[3], b[3];
        corner(k, 0.0, a);
        corner(k + 1, 0.0, b);
        for (int i = 0; i < 3; ++i) out[i] = a[i] + (t - k) * (b[i] - a[i]);
    };
    std::vector<double> cuts;
    for (int32_t i = 0; i < sampling.sampleCount[0]; ++i) cuts.push_back(along(sampling.sampleParams[0][i]));
    ASSERT_GE(cuts.size(), 3u) << "a turn of 60 degrees at radius 10 needs many lines";
    for (size_t i = 1; i < cuts.size(); ++i) {
        double P[3], Q[3];
        pointAt(cuts[i - 1], P);
        pointAt(cuts[i], Q);
        const double cx = Q[0] - P[0], cy = Q[1] - P[1], length = std::hypot(cx, cy);
        for (int k = int(std::ceil(cuts[i - 1])); k < cuts[i]; ++k) {
            double C[3];
            corner(k, 0.0, C);
            const double off = std::abs((C[0] - P[0]) * cy - (C[1] - P[1]) * cx) / length;
            EXPECT_LE(off, 0.9 * accuracy * (1 + 1e-6)) << "corner " << k << " between lines " << i - 1 << " and " << i;
        }
    }
}

// Thin surfaces whose curves close on themselves bend less than the accuracy all round: their
// lines still cut each closed direction into three pieces at least, none over a third of the
// turn, so that the corners around stand apart in space (with fewer, a thin tube's mesh was flat
// and a cell across the whole turn had a diagonal along its seam). A direction that does not
// close keeps the fewest pieces the accuracy asks (the rulings), but none over a quarter turn (a
// half cylinder's turn: as one piece, its faces' cells would span half a turn).
TEST_F(FaceGridTest, AccuracyLinesCutAClosedTurnInThreeAtLeast)
{
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    const SpTboxREC axial = axialBox(1, 10);
    const double accuracy = 0.1;
    using Patch = std::unique_ptr<SpTgeomBSPLsrf>;
    struct Row {
        const char* name;
        Patch surface;
        bool closed[2];
        bool halfTurn[2] = {false, false};
    };
    Row rows[] = {
        {"thin cylinder", Patch(makeCylinderPatchFromBox(0.02, O, z, x, &axial, true)), {true, false}},
        {"thin cone", Patch(makeConePatchFromBox(0.03, 0.001, O, z, x, &axial, true)), {true, false}},
        {"thin ring", Patch(makeFullTorusSurface(O, z, x, z, 5.0, 0.01)), {true, true}},
        {"thin half cylinder", Patch(makeCylinderSectorPatch(0.02, O, z, x, 0.0, M_PI, &axial, true)),
         {false, false}, {true, false}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.surface);
        SpTgeomBSPLsrf& s = *row.surface;
        SpTboxREC face(2);
        for (int d = 0; d < 2; ++d) {
            face.minCorner[d] = s.rangeStart(d);
            face.maxCorner[d] = s.rangeEnd(d);
        }
        uint8_t reused = 0;
        SpTmeshINFO sampling(*getSurfaceMeshInfo(&s, &reused, 10.0));
        fitAccuracyGridLines(sampling, s, &face, accuracy, tol);
        const double* lines[2] = {sampling.sampleParams[0], sampling.lineParams[1]};
        const int32_t counts[2] = {sampling.sampleCount[0], sampling.lineCount[1]};
        for (int d = 0; d < 2; ++d) {
            SCOPED_TRACE(d == 0 ? "along u" : "along v");
            const int32_t pieces = counts[d] - 1;
            const double turn = s.rangeEnd(d) - s.rangeStart(d);
            if (!row.closed[d] && !row.halfTurn[d]) {
                // Straight rulings are within the accuracy.
                EXPECT_EQ(pieces, 1);
                continue;
            }
            if (row.halfTurn[d]) {
                // The half turn of radius 0.02 about the z axis is within the accuracy as one chord.
                EXPECT_GE(pieces, 2);
                for (int32_t i = 1; i < counts[d]; ++i) {
                    double uv[2], P[3], Q[3];
                    uv[1 - d] = 0.5 * (s.rangeStart(1 - d) + s.rangeEnd(1 - d));
                    uv[d] = lines[d][i - 1];
                    s.evalDerivsAt(uv, 0, P, nullptr, false);
                    uv[d] = lines[d][i];
                    s.evalDerivsAt(uv, 0, Q, nullptr, false);
                    const double turned = std::acos(std::clamp((P[0] * Q[0] + P[1] * Q[1]) /
                                                                   (std::hypot(P[0], P[1]) * std::hypot(Q[0], Q[1])),
                                                               -1.0, 1.0));
                    EXPECT_LE(turned, M_PI / 2 + 1e-9) << "between lines " << i - 1 << " and " << i;
                }
                continue;
            }
            EXPECT_GE(pieces, 3);
            for (int32_t i = 1; i < counts[d]; ++i) EXPECT_LE(lines[d][i] - lines[d][i - 1], turn / 3 * (1 + 1e-9));
            // The corners around on a line across stand apart in space.
            std::vector<std::array<double, 3>> corners;
            for (int32_t i = 0; i + 1 < counts[d]; ++i) {
                double uv[2], P[3];
                uv[d] = lines[d][i];
                uv[1 - d] = 0.5 * (s.rangeStart(1 - d) + s.rangeEnd(1 - d));
                s.evalDerivsAt(uv, 0, P, nullptr, false);
                corners.push_back({P[0], P[1], P[2]});
            }
            for (size_t i = 0; i < corners.size(); ++i)
                for (size_t k = i + 1; k < corners.size(); ++k)
                    EXPECT_GT(std::hypot(corners[i][0] - corners[k][0], corners[i][1] - corners[k][1],
                                         corners[i][2] - corners[k][2]),
                              1e-3) << i << " and " << k;
        }
    }
}

// A strip whose lines across turn back on themselves at a point of no speed (a cubic through
// (0, 0), (1, 1), (0, 1), (1, 0) times a millionth, a cusp at its middle), a million times longer
// than wide: by a nearly collapsed side of a spline patch a line turns so within the model's
// accuracy. Every piece over the cusp turns more than a quarter turn, and the lines' fit stacked
// lines there down to a millionth of the accuracy. The lines lie within 0.75 millionths of their
// chords, far under the accuracy: one piece across.
TEST_F(FaceGridTest, AccuracyLinesLeaveATurnWithinTheModelsAccuracy)
{
    const double width = 1e-6, cusp[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    auto s = std::make_unique<SpTgeomBSPLsrf>(3, 1, 3, 1, 1, nullptr, 0, 0, kSrfUndetermined);
    ASSERT_TRUE(setSingleSpanKnots(s->knotVec(0), 0.0, 1.0));
    ASSERT_TRUE(setSingleSpanKnots(s->knotVec(1), 0.0, 1.0));
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            const double P[3] = {width * cusp[i][0], width * cusp[i][1], double(j)};
            s->setControlPoint(i, j, P);
        }
    SpTboxREC face(2);
    for (int d = 0; d < 2; ++d) {
        face.minCorner[d] = s->rangeStart(d);
        face.maxCorner[d] = s->rangeEnd(d);
    }
    uint8_t reused = 0;
    SpTmeshINFO sampling(*getSurfaceMeshInfo(s.get(), &reused, 1.0));
    fitAccuracyGridLines(sampling, *s, &face, 0.1, tol);
    EXPECT_EQ(sampling.sampleCount[0], 2);
    EXPECT_EQ(sampling.lineCount[1], 2);
}
