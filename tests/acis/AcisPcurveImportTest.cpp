// Kernel p-curves to model p-curves against values worked out by hand: the wrap and drop table of
// a p-curve against a surface's parameter box, the conversion that shifts a p-curve back into the
// period or drops it, and the chain check of a loop's p-curves with its gap at a pole.
#include "../algorithms/CurveLoopFixtures.h"
#include "acis/AcisPcurveImport.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTrCOUNT.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

using namespace qvxtest;

namespace {

using Curve = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Surface = SpTrefHOLDER<SpTgeomBSPLsrf>;

// Degree 1 x 1 over [0, 1] x [0, 1] through the four corners (u fastest).
Surface bilinear(std::vector<double> corners) { return Surface(makeBilinearSurface(corners.data(), 2, 2, false)); }

SpTgeomBSPLcrv* uvLine(double u0, double v0, double u1, double v1)
{
    const double a[3] = {u0, v0, 0}, b[3] = {u1, v1, 0};
    return makeLineBspline(a, b, 1, 2, false);
}

// Over [t0, t0 + 1].
bs2_curve bs2Line(double u0, double v0, double u1, double v1, double t0 = 0)
{
    const SPApar_pos pts[2] = {{u0, v0}, {u1, v1}};
    const double knots[] = {t0, t0, t0 + 1, t0 + 1};
    return bs2_curve_from_ctrlpts(1, 0, 0, 0, 2, pts, nullptr, 1e-6, 4, knots, 1e-10);
}

void expectEnds(SpTgeomBSPLcrv& c, double u0, double v0, double u1, double v1)
{
    double p[3];
    c.getStartPoint(p);
    EXPECT_NEAR(p[0], u0, 1e-12);
    EXPECT_NEAR(p[1], v0, 1e-12);
    c.getEndPoint(p);
    EXPECT_NEAR(p[0], u1, 1e-12);
    EXPECT_NEAR(p[1], v1, 1e-12);
}

struct Held {
    ENTITY* entity;
    ~Held() { api_del_entity(entity); }
};

// A twisted patch: one corner lifted, so it is not planar.
const std::vector<double> kTwisted = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};

} // namespace

TEST(AcisPcurves, WrapAndDropTable)
{
    Surface s = bilinear(kTwisted);
    const struct {
        const char* what;
        double u0, v0, u1, v1;
        uint8_t periodic[2];
        int where;
    } cases[] = {
        {"inside", 0.2, 0.2, 0.8, 0.8, {1, 0}, -2},
        {"one period along a closed u", 1.2, 0.2, 1.8, 0.8, {1, 0}, 0},
        {"outside along an open u", 1.2, 0.2, 1.8, 0.8, {0, 0}, -1},
        {"partly outside", 0.5, 0.5, 1.5, 0.5, {1, 0}, -1},
        {"outside in both, both closed", 1.2, 1.2, 1.8, 1.8, {1, 1}, 2},
        {"outside in v, v closed", 0.2, -0.8, 0.8, -0.2, {0, 1}, 1},
        {"outside in both, v open", 1.2, 1.2, 1.8, 1.8, {1, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Curve p(uvLine(c.u0, c.v0, c.u1, c.v1));
        EXPECT_EQ(classifyPcurveInBox(*p, c.periodic, *s), c.where);
    }
}

// The kernel p-curve plus its offset, cut to the edge curve's range, shifted back into a closed
// u's period, or dropped when it lies partly outside. A reversed coedge's p-curve runs along the
// coedge over the negated range, and comes out running along the coedge.
TEST(AcisPcurves, ShiftedIntoThePeriodOrDropped)
{
    installAlgorithmHooks();
    Surface s = bilinear(kTwisted);
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    Curve edge(makeLineBspline(a, b, 1, 3, false)); // over [0, 1]
    const uint8_t closedU[2] = {1, 0};
    const struct {
        const char* what;
        bs2_curve curve;
        SPApar_vec offset;
        bool coedgeReversed;
        bool made;
        double u0, v0, u1, v1;
    } cases[] = {
        {"inside", bs2Line(0.2, 0.2, 0.8, 0.8), {0, 0}, false, true, 0.2, 0.2, 0.8, 0.8},
        {"a period out", bs2Line(1.2, 0.2, 1.8, 0.8), {0, 0}, false, true, 0.2, 0.2, 0.8, 0.8},
        {"a period out by its offset", bs2Line(0.2, 0.2, 0.8, 0.8), {-1, 0}, false, true, 0.2, 0.2, 0.8, 0.8},
        {"on a reversed coedge", bs2Line(0.8, 0.8, 0.2, 0.2, -1), {0, 0}, true, true, 0.8, 0.8, 0.2, 0.2},
        {"partly outside", bs2Line(0.5, 0.5, 1.5, 0.5), {0, 0}, false, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Held holder{new PCURVE(pcurve(c.curve, 0))};
        auto* kernelPcurve = static_cast<PCURVE*>(holder.entity);
        kernelPcurve->shift(c.offset);
        double deviation = 0;
        Curve p(convertPcurve(kernelPcurve->equation(), c.coedgeReversed, *edge, *s, closedU, &deviation));
        EXPECT_EQ(bool(p), c.made);
        EXPECT_EQ(deviation, -1);
        if (!p) continue;
        EXPECT_EQ(p->is2D, 1);
        EXPECT_EQ(p->knotVector.degree, 2);
        expectEnds(*p, c.u0, c.v0, c.u1, c.v1);
    }
}

// A triangle whose third corner is the pole the patch's v = 1 side collapses to: its p-curves run
// (0,0)-(1,0), (1,0)-(1,1), then from the other end of that side, (0,1)-(0,0). The gap along the
// collapsed side is no gap; the same gap on a square patch, a gap elsewhere or a use without a
// p-curve is.
TEST(AcisPcurves, ChainedAcrossAPoleOnly)
{
    const std::vector<double> pole = {0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, 1, 0};
    const std::vector<double> square = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const struct {
        const char* what;
        const std::vector<double>* corners;
        double thirdStart[2];
        bool withThird;
        bool chained;
    } cases[] = {
        {"gap at the pole", &pole, {0, 1}, true, true},
        {"the same gap on a square", &square, {0, 1}, true, false},
        {"a gap off the pole", &pole, {0, 0.5}, true, false},
        {"a use without a p-curve", &pole, {0, 1}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Surface s = bilinear(*c.corners);
        FaceLoops f;
        f.add({segment({0, 0, 0}, {1, 0, 0}), segment({1, 0, 0}, {0.5, 1, 0}), segment({0.5, 1, 0}, {0, 0, 0})});
        const double uv[3][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {c.thirdStart[0], c.thirdStart[1], 0, 0}};
        int k = 0;
        for (SpTpLiter<SpTdbEDGEuse> it(f.loops.items[0]->uses); it.advance(); ++k) {
            if (k == 2 && !c.withThird) continue;
            Curve p(uvLine(uv[k][0], uv[k][1], uv[k][2], uv[k][3]));
            it.item()->addPcurve(p.get());
        }
        EXPECT_EQ(SpTdbLOOP::hasChainedPcurves(*f.loops.items[0], *s), c.chained);
    }
}

// On a planar surface the edge curve's own map into the parameters serves, whatever the kernel's
// p-curve says; the exact map reports no distance.
TEST(AcisPcurves, PlanarSurfacesMapTheEdgeCurve)
{
    installAlgorithmHooks();
    Surface s = bilinear({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    const double a[3] = {0.2, 0.2, 0}, b[3] = {0.8, 0.8, 0};
    Curve edge(makeLineBspline(a, b, 1, 3, false));
    Held kernelPcurve{new PCURVE(pcurve(bs2Line(0, 0, 1, 0), 0))};
    const uint8_t open[2] = {0, 0};
    double deviation = -1;
    Curve p(convertPcurve(static_cast<PCURVE*>(kernelPcurve.entity)->equation(), false, *edge, *s, open, &deviation));
    ASSERT_TRUE(p);
    expectEnds(*p, 0.2, 0.2, 0.8, 0.8);
    EXPECT_EQ(deviation, -1);
}

// The kernel tests' triangle sheet on a spline over [0, 1] x [0, 1] with u = x and v = y: each
// coedge gets the p-curve running between its vertices' (x, y), computed by the projection the
// conversion installs (in place of the first coedge's own).
TEST(AcisPcurves, ComputedForCoedgesOnSplines)
{
    installAlgorithmHooks();
    installAcisPcurveProjection();
    std::ifstream in(std::string(QVX_TEST_SOURCE_DIR) + "/../platform/kernel/fuzz-seeds/splines-7.0.sat",
                     std::ios::binary);
    const std::string sat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::FILE* f = std::tmpfile();
    std::fwrite(sat.data(), 1, sat.size(), f);
    std::rewind(f);
    ENTITY_LIST list;
    ASSERT_TRUE(api_restore_entity_list(f, 1, list).ok());
    std::fclose(f);
    ENTITY_LIST coedges;
    api_get_coedges(list[0], coedges);
    ASSERT_EQ(coedges.count(), 3);
    for (int i = 0; i < coedges.count(); ++i) {
        SCOPED_TRACE(i);
        auto* c = static_cast<COEDGE*>(coedges[i]);
        ASSERT_EQ(sg_add_pcurves_to_entity(c, 1), 1);
        ASSERT_NE(c->geometry(), nullptr);
        bs2_curve p = c->geometry()->equation().cur();
        ASSERT_NE(p, nullptr);
        Curve model(bs2CurveToModelCurve(p, SPApar_vec()));
        const SPAposition a = c->edge()->start()->geometry()->coords(), b = c->edge()->end()->geometry()->coords();
        expectEnds(*model, a.x(), a.y(), b.x(), b.y());
    }
    ENTITY_LIST faces;
    api_get_faces(list[0], faces);
    EXPECT_EQ(sg_add_pcurves_to_entity(faces[0], 1), 0);
    api_del_entity_list(list);
}
