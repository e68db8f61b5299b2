// XT surface-parameter curves: 2-D curves on a cylinder of radius 2 sampled into space and checked
// against the cylinder's own points; the pieces of a 2-D curve asked for across its ends, checked
// against the curve's points one period on; the Irit sender's sampling record and its budget; a
// block whose edges take their curves from their fins' curves on the face planes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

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
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    const std::filesystem::path file = std::filesystem::path(QVX_TEST_SOURCE_DIR) / "data" / "fin-curve-block.x_t";
    ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8(file.string()).text())) << log.str();
    SpTdbMODEL model;
    SpTgenLIST<SpTdbTOPent*> made;
    convertXtModel(&model, context, nullptr, made);
    ASSERT_TRUE(made.head && made.head->value->type == kTypeBody) << log.str();
    auto* body = static_cast<SpTdbBODY*>(made.head->value);
    std::set<SpTdbEDGE*> edges;
    int faces = 0;
    for (auto* s = body->shells.head; s; s = s->next == body->shells.head ? nullptr : s->next)
        for (auto* f = s->value->faces.head; f; f = f->next == s->value->faces.head ? nullptr : f->next) {
            ++faces;
            for (auto* l = f->value->loops.head; l; l = l->next == f->value->loops.head ? nullptr : l->next)
                for (auto* u = l->value->uses.head; u; u = u->next == l->value->uses.head ? nullptr : u->next)
                    edges.insert(u->value->edge());
        }
    EXPECT_EQ(faces, 6);
    ASSERT_EQ(edges.size(), 12u);
    for (SpTdbEDGE* e : edges) {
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
