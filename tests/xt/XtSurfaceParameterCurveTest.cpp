// XT surface-parameter curves: 2-D curves on a cylinder of radius 2 sampled into space and checked
// against the cylinder's own points; the pieces of a 2-D curve asked for across its ends, checked
// against the curve's points one period on; the Irit sender's sampling record and its budget; a
// block whose edges take their curves from their fins' curves on the face planes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "XtConvertedFixture.h"
#include "XtNodeFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "support/LogCapture.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtTOPOLOGY.h"
#include "xt/SurfaceParameterCurves.h"
#include "xt/XtModelConversion.h"
#include "xt/XtReadFile.h"

namespace {

using xttest::placeNode;

// The cylinder of radius 2 about z at index 1: (u, v) is (2 cos u, 2 sin u, v).
SpTxtCYLINDER* cylinderOfRadiusTwo(SpTxtFILEcontext& context)
{
    auto* cylinder = placeNode<SpTxtCYLINDER>(context, 51, 1);
    cylinder->axis[2] = 1;
    cylinder->xAxis[0] = 1;
    cylinder->radius = 2;
    return cylinder;
}

void cylinderPoint(const double* uv, double* out)
{
    out[0] = 2 * std::cos(uv[0]);
    out[1] = 2 * std::sin(uv[0]);
    out[2] = uv[1];
}

// The curve is within tol of the surface image of the 2-D curve at the same parameter share.
void expectImageOf(SpTgeomBSPLcrv& space, SpTgeomBSPLcrv& flat, double tol)
{
    for (double s : {0.0, 0.2, 0.45, 0.7, 1.0}) {
        const double t = space.rangeStart() + s * (space.rangeEnd() - space.rangeStart());
        double p[3], on[3];
        space.evalDerivs(t, 0, p, false, false);
        // Nearest image point among fine samples of the 2-D curve.
        double best = 1e300;
        for (int k = 0; k <= 2000; ++k) {
            const double r = flat.rangeStart() + k * (flat.rangeEnd() - flat.rangeStart()) / 2000;
            double uv[3];
            flat.evalDerivs(r, 0, uv, false, false);
            cylinderPoint(uv, on);
            best = std::min(best, std::hypot(p[0] - on[0], p[1] - on[1], p[2] - on[2]));
        }
        EXPECT_LT(best, tol) << "at share " << s;
    }
}

} // namespace

// Sampled on the cylinder: a line at constant u is the straight rule (2 cos 0.4, 2 sin 0.4, v);
// a line at constant v is the arc of radius 2 at that height; a slanted line is a helix piece.
TEST(XtSurfaceParameterCurves, CurvesOnACylinderFollowTheCylinder)
{
    installAlgorithmHooks();
    struct Case {
        const char* name;
        double a[2], b[2];
    };
    const Case cases[] = {
        {"constant u", {0.4, -1}, {0.4, 3}},
        {"constant v", {0.2, 0.5}, {2.9, 0.5}},
        {"slanted", {0, 0}, {5, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTxtFILEcontext context;
        SpTxtCYLINDER* cylinder = cylinderOfRadiusTwo(context);
        SpTrefHOLDER<SpTgeomBSPLcrv> flat(makeLineBspline(c.a, c.b, 1, 2, false));
        SpTrefHOLDER<SpTgeomBSPLcrv> space(spaceCurveFromPcurve(*flat, *cylinder, -1.0));
        ASSERT_NE(space.get(), nullptr);
        double start[3], end[3], wantStart[3], wantEnd[3];
        space->getStartPoint(start);
        space->getEndPoint(end);
        cylinderPoint(c.a, wantStart);
        cylinderPoint(c.b, wantEnd);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(start[i], wantStart[i], 1e-9);
            EXPECT_NEAR(end[i], wantEnd[i], 1e-9);
        }
        expectImageOf(*space, *flat, 2e-3);
    }
}

// A 2-D curve over [0, 1] of period 1 asked for between parameters that leave its range: the part
// beyond an end is taken one period on, in one or two pieces whose ends are the curve's points at
// those parameters.
TEST(XtSurfaceParameterCurves, PiecesAcrossTheSeamComeFromOnePeriodOn)
{
    const double a[2] = {0, 0}, b[2] = {1, 0.5};
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(a, b, 1, 2, false));
    // Three control points, so that the curve is split rather than extended.
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(new SpTgeomBSPLcrv(2, 2, 1, 1));
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    std::copy_n(knots, 6, curve->knots());
    const double points[6] = {0, 0, 0.5, 1, 1, 0.25};
    std::copy_n(points, 6, curve->points);
    const auto pointAt = [&](double t, double* out) { curve->evalDerivs(t, 0, out, false, false); };
    struct Case {
        double t0, t1;
        int pieces;
        double ends[4];
    };
    const Case cases[] = {
        {0.7, 1.3, 2, {0.7, 1.0, 0.0, 0.3}},
        {-0.4, 0.2, 2, {0.6, 1.0, 0.0, 0.2}},
        {0.2, 0.6, 1, {0.2, 0.6, 0, 0}},
        {1.2, 1.5, 1, {0.2, 0.5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t0);
        SpTrefHOLDER<SpTgeomBSPLcrv> first, second;
        bsplinePiecesBetween(c.t0, c.t1, *curve, false, 1.0, false, first, second);
        ASSERT_NE(first.get(), nullptr);
        EXPECT_EQ(second.get() != nullptr ? 2 : 1, c.pieces);
        SpTgeomBSPLcrv* made[2] = {first.get(), second.get()};
        for (int k = 0; k < c.pieces; ++k) {
            double s[3], e[3], ws[3], we[3];
            made[k]->getStartPoint(s);
            made[k]->getEndPoint(e);
            pointAt(c.ends[2 * k], ws);
            pointAt(c.ends[2 * k + 1], we);
            for (int i = 0; i < 2; ++i) {
                EXPECT_NEAR(s[i], ws[i], 1e-12) << "piece " << k;
                EXPECT_NEAR(e[i], we[i], 1e-12) << "piece " << k;
            }
        }
    }
}

// A file from the Irit sender (its sending-system code 17, as the header gives it) with a
// tessellation accuracy: the sampling record is hung on the curve, holding the samples, and
// refinement toward a very fine accuracy stops at the 3000-sample budget; other senders get no
// record.
TEST(XtSurfaceParameterCurves, TheIritSenderKeepsItsSamplesWithinTheBudget)
{
    installAlgorithmHooks();
    const TranslatorOptions saved = translatorOptions;
    struct Case {
        int32_t sender;
        bool record;
    };
    for (const Case c : {Case{17, true}, Case{0, false}}) {
        SCOPED_TRACE(c.sender);
        translatorOptions.sendingSystemCode = c.sender;
        translatorOptions.meshAccuracy = 1e-12;
        SpTxtFILEcontext context;
        SpTxtCYLINDER* cylinder = cylinderOfRadiusTwo(context);
        const double a[2] = {0, 0}, b[2] = {6, 1};
        SpTrefHOLDER<SpTgeomBSPLcrv> flat(makeLineBspline(a, b, 1, 2, false));
        SpTrefHOLDER<SpTgeomBSPLcrv> space(spaceCurveFromPcurve(*flat, *cylinder, -1.0));
        ASSERT_NE(space.get(), nullptr);
        SpTattriLIST list;
        list.head = space->attributes;
        const SpTattriVALUE found = findAttribute(list, kInterpInfoAttr);
        list.head = nullptr;
        ASSERT_EQ(found.present(), c.record);
        if (!c.record) continue;
        const auto* info = static_cast<SpTmscINTERPinfo*>(found.p);
        ASSERT_GT(info->parameters.size(), 2u);
        EXPECT_EQ(info->uvSamples.size(), 2 * info->parameters.size());
        // Fifteen more samples between every pair would pass the budget many times over.
        EXPECT_LE(info->parameters.size(), 3000u + 151u);
        for (size_t i = 0; i < info->parameters.size(); ++i) {
            double p[3];
            cylinderPoint(&info->uvSamples[2 * i], p);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(info->modelPoints[3 * i + k], p[k], 1e-12);
        }
    }
    translatorOptions = saved;
}

// The hand-written block whose edges have no curves, every fin a straight surface-parameter curve
// on its face's plane: each of the twelve edges gets a curve running from its start vertex to its
// end vertex and straight between them, as the vertices in the file place them.
TEST(XtSurfaceParameterCurves, EdgesWithoutCurvesTakeThemFromTheirFins)
{
    installAlgorithmHooks();
    xttest::ConvertedFixture block;
    ASSERT_TRUE(block.read("fin-curve-block.x_t")) << block.log;
    EXPECT_EQ(block.faces.size(), 6u);
    ASSERT_EQ(block.edges.size(), 12u);
    for (SpTdbEDGE* e : block.edges) {
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->curve, nullptr);
        double a[3], b[3], mid[3];
        e->curve->getStartPoint(a);
        e->curve->getEndPoint(b);
        e->curve->evalDerivs(0.5 * (e->curve->rangeStart() + e->curve->rangeEnd()), 0, mid, false, false);
        const double* p = e->start->position;
        const double* q = e->end->position;
        const double scale = std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(a[i], p[i], 1e-9 * scale);
            EXPECT_NEAR(b[i], q[i], 1e-9 * scale);
            EXPECT_NEAR(mid[i], 0.5 * (p[i] + q[i]), 1e-6 * scale);
        }
    }
}

// Nesting counted by hand over blends placed by hand: a blend of two planes is 1 deep, a blend on
// it 2, an offset of that and a boundary of it as deep as it; a plane 0. A blend that names
// itself as a support counts once, and a chain of 60 blends each resting twice on the one before
// is 60 deep (each support worked out once, not 2^60 times).
TEST(XtSurfaceParameterCurves, BlendsCountHowDeeplyTheyAreNested)
{
    SpTxtFILEcontext context;
    auto* plane = placeNode<SpTxtPLANE>(context, 50, 1);
    const auto blendOn = [&](int32_t index, SpTxtENTITY* a, SpTxtENTITY* b) {
        auto* blend = placeNode<SpTxtBLENDedge>(context, 56, index);
        blend->surface[0].setNode(a);
        blend->surface[1].setNode(b);
        return blend;
    };
    SpTxtBLENDedge* once = blendOn(2, plane, plane);
    SpTxtBLENDedge* twice = blendOn(3, once, plane);
    auto* offset = placeNode<SpTxtOFFSET>(context, 60, 4);
    offset->surface.setNode(twice);
    auto* bound = placeNode<SpTxtBLENDbound>(context, 59, 5);
    bound->blend.setNode(twice);
    SpTxtBLENDedge* itself = blendOn(6, plane, nullptr);
    itself->surface[1].setNode(itself);
    SpTxtBLENDedge* chain = blendOn(7, plane, plane);
    for (int32_t i = 8; i < 8 + 59; ++i) chain = blendOn(i, chain, chain);
    struct Case {
        const char* name;
        const SpTxtSURFACE* surface;
        int depth;
    };
    const Case cases[] = {{"plane", plane, 0},          {"blend of planes", once, 1}, {"blend on a blend", twice, 2},
                          {"offset of it", offset, 2},  {"its boundary", bound, 2}, {"blend on itself", itself, 1},
                          {"chain of 60", chain, 60}};
    for (const Case& c : cases) EXPECT_EQ(blendDepth(*c.surface), c.depth) << c.name;
}

namespace {

// A blend (for its nesting) that evaluates as the plane its fin's curve was given on, moved
// along that plane's normal; across a blend v runs the other way, which it turns back.
class PlaneLikeBlend : public SpTxtBLENDedge {
public:
    PlaneLikeBlend(SpTxtPLANE& on, double lift) : plane(on), lift(lift) {}
    bool isEvaluable() const override { return true; }
    bool evaluateAtUV(const double* uv, bool derivatives, double* out) const override
    {
        const double back[2] = {uv[0], 1.0 - uv[1]};
        if (!plane.evaluateAtUV(back, derivatives, out)) return false;
        for (int i = 0; i < 3; ++i) out[i] += lift * plane.plane.normal[i];
        if (derivatives)
            for (int i = 6; i < 9; ++i) out[i] = -out[i];
        return true;
    }
    SpTxtPLANE& plane;
    double lift;
};

} // namespace

// One edge of the block whose fins carry its curve: each fin's plane replaced by a blend that
// lies the given height off it (the fins' curves stay as they are). The curve comes from a fin on
// a plain surface first, else from the fin on the blend least nested, whichever fin the edge
// names first; the expected curve is the edge between its vertices, lifted as that fin's blend is.
TEST(XtSurfaceParameterCurves, AnEdgeTakesItsCurveFromTheLeastNestedBlend)
{
    installAlgorithmHooks();
    struct Case {
        const char* name;
        int depth[2];
        double lift[2];
        int chosen;
    };
    const Case cases[] = {
        {"plane beside a blend", {1, 0}, {0.002, 0}, 1},
        {"blend beside a plane", {0, 1}, {0, 0.002}, 0},
        {"blend of blends beside a blend", {2, 1}, {0.002, 0.004}, 1},
        {"blend beside a blend of blends", {1, 2}, {0.002, 0.004}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SpTrefHOLDER<SpTxtENTITY>> kept;
        qvxtest::LogToString log;
        SpTxtFILEcontext context;
        const std::filesystem::path file = std::filesystem::path(QVX_TEST_SOURCE_DIR) / "data" / "fin-curve-block.x_t";
        ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8(file.string()).text())) << log.str();
        SpTxtEDGE* edge = nullptr;
        for (int32_t i = 1; i < context.nodeTable.count && !edge; ++i)
            if (context.nodeAt(i) && context.nodeAt(i)->typeCode == 16) edge = static_cast<SpTxtEDGE*>(context.nodeAt(i));
        ASSERT_NE(edge, nullptr);
        SpTxtHEDGE* fins[2] = {edge->halfedge.as<SpTxtHEDGE>(), nullptr};
        ASSERT_NE(fins[0], nullptr);
        fins[1] = fins[0]->other.as<SpTxtHEDGE>();
        ASSERT_NE(fins[1], nullptr);
        double liftDirection[2][3];
        for (int k = 0; k < 2; ++k) {
            auto* sp = fins[k]->curve.as<SpTxtTRIMcrv>()->basisCurve.as<SpTxtSPcrv>();
            auto* plane = sp->surface.as<SpTxtPLANE>();
            ASSERT_NE(plane, nullptr);
            std::copy_n(plane->plane.normal, 3, liftDirection[k]);
            if (c.depth[k] == 0) continue;
            auto* blend = new PlaneLikeBlend(*plane, c.lift[k]);
            kept.emplace_back(blend);
            SpTxtSURFACE* support = plane;
            // A blend of blends rests on a blend of its own.
            if (c.depth[k] == 2) {
                auto* inner = new PlaneLikeBlend(*plane, 0);
                kept.emplace_back(inner);
                inner->surface[0].setNode(plane);
                support = inner;
            }
            blend->surface[0].setNode(support);
            blend->surface[1].setNode(plane);
            sp->surface.setNode(blend);
        }
        const auto* a = edge->halfedge.as<SpTxtHEDGE>()->vertex.as<SpTxtVERTEX>()->point.as<SpTxtPOINT>();
        const auto* b = fins[1]->vertex.as<SpTxtVERTEX>()->point.as<SpTxtPOINT>();
        SpTrefHOLDER<SpTgeomBSPLcrv> curve(edgeCurveFromHalfedges(*edge, nullptr, nullptr, -1.0, false));
        ASSERT_NE(curve.get(), nullptr);
        const double lift = c.lift[c.chosen];
        double s[3], e[3];
        curve->getStartPoint(s);
        curve->getEndPoint(e);
        // The curve runs one way or the other between the lifted vertices.
        double direct = 0, turned = 0;
        for (int i = 0; i < 3; ++i) {
            const double ai = a->pvec[i] + lift * liftDirection[c.chosen][i];
            const double bi = b->pvec[i] + lift * liftDirection[c.chosen][i];
            direct = std::max({direct, std::fabs(s[i] - ai), std::fabs(e[i] - bi)});
            turned = std::max({turned, std::fabs(s[i] - bi), std::fabs(e[i] - ai)});
        }
        EXPECT_LT(std::min(direct, turned), 1e-9);
    }
}
