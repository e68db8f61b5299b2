// Bodies on analytic surfaces read with parameter-space curves: every p-curve an edge use carries
// runs through its face's surface from its use's start vertex to its end and along its edge's
// curve, and the uses that go without are known.
#include "../platform/kernel/KernelFixtures.h"
#include "../platform/kernel/OctantBody.h"
#include "../platform/kernel/PatchBody.h"
#include "TrimmingMode.h"
#include "acis/AcisBodyImport.h"
#include "acis/AcisPcurveImport.h"
#include "acis/SpTacisLIST.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

struct Read {
    SpTdbMODEL model;
    SpTacisLIST holder;
    std::unique_ptr<SpTgenLIST<SpTdbTOPent*>> made;
    std::vector<SpTdbBODY*> bodies;

    explicit Read(const std::filesystem::path& file)
    {
        ENTITY_LIST list;
        EXPECT_TRUE(kerneltest::restoreBytes(kerneltest::fileBytes(file), list).ok());
        convert(list);
    }

    // A body built by the kernel's constructors, which the holder takes.
    explicit Read(BODY* body)
    {
        ENTITY_LIST list;
        list.add(body);
        convert(list);
    }

    void convert(const ENTITY_LIST& list)
    {
        installAlgorithmHooks();
        installAcisPcurveProjection();
        model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
        for (int i = 0; i < list.count(); ++i) holder.entities.add(list[i]);
        holder.applyFileUnits(1.0);
        made.reset(convertAcisList(&model, holder, nullptr));
        for (auto* n = made->head; n; n = n->next == made->head ? nullptr : n->next)
            if (n->value->type == kTypeBody) bodies.push_back(static_cast<SpTdbBODY*>(n->value));
    }
};

SPAposition at(const double* p) { return SPAposition(p[0], p[1], p[2]); }

SPAposition onSurface(SpTgeomBSPLcrv& c, double t, SpTgeomBSPLsrf& s)
{
    double uv[4], p[3];
    c.evalDerivs(t, 0, uv, false, false);
    s.evalDerivs(uv[0], uv[1], 0, p, nullptr, false);
    return SPAposition(p[0], p[1], p[2]);
}

// The closest distance from the point to the edge's model curve, by a fine sampling refined by
// bisection on the curve's own parameter.
double distanceToCurve(SpTgeomBSPLcrv& c, const SPAposition& p)
{
    auto d = [&](double t) {
        double q[4];
        c.evalDerivs(t, 0, q, false, false);
        return (at(q) - p).len();
    };
    const double a = c.rangeStart(), b = c.rangeEnd();
    const int n = 400;
    int best = 0;
    for (int i = 1; i <= n; ++i)
        if (d(a + (b - a) * i / n) < d(a + (b - a) * best / n)) best = i;
    double lo = a + (b - a) * std::max(best - 1, 0) / n, hi = a + (b - a) * std::min(best + 1, n) / n;
    for (int k = 0; k < 60; ++k) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (d(m1) < d(m2)) hi = m2;
        else lo = m1;
    }
    return d((lo + hi) / 2);
}

} // namespace

// The corpus cone and planes (solid3), the torus and planes (solid4), the ring torus with its body
// transform (torus_v400), the box of planar walls under a bicubic top, and the eighth of a ball
// whose sphere loop passes through the pole. Only solid4's two rims round the tube go without: their
// whole turns cross the torus's seam, and a p-curve partly outside the surface's box is not taken.
TEST(AcisAnalyticPcurves, EveryParameterCurveFollowsItsEdgeOrTheBodyTakesModelSpaceCurves)
{
    QVX_REQUIRE_CORPUS(cone, "sat/solid3.sat");
    QVX_REQUIRE_CORPUS(torus, "sat/solid4.sat");
    QVX_REQUIRE_CORPUS(ring, "sat/torus_v400.sat");
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Read>()> read;
        int without; // uses with no p-curve in parameter-curve mode
    };
    const Case cases[] = {
        {"solid3", [&] { return std::make_unique<Read>(cone); }, 0},
        {"solid4", [&] { return std::make_unique<Read>(torus); }, 2},
        {"torus_v400", [&] { return std::make_unique<Read>(ring); }, 0},
        {"patch box", [] { return std::make_unique<Read>(kerneltest::PatchBox().build()); }, 0},
        {"octant", [] { return std::make_unique<Read>(kerneltest::OctantBody().build()); }, 0},
    };
    for (const Case& c : cases) {
        for (const int mode : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (mode == 2 ? " with p-curves" : " with model-space curves"));
            qvxtest::TrimmingMode trimming(mode);
            const std::unique_ptr<Read> r = c.read();
            ASSERT_EQ(r->bodies.size(), 1u);
            int uses = 0, withPcurves = 0;
            for (SpTpLiter<SpTdbSHELL> s(r->bodies[0]->shells); s.advance();)
                for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
                    for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();)
                        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                            SpTdbEDGEuse* use = u.item();
                            if (use->isVertexUse()) continue;
                            ++uses;
                            if (use->countPcurves() == 0) continue;
                            ++withPcurves;
                            SpTgeomBSPLcrv& p = *use->pcurves.head->value;
                            SpTgeomBSPLsrf& surface = *f.item()->surface;
                            SpTdbEDGE* e = use->edge();
                            const double* from = (use->sense == 0 ? e->start : e->end)->position;
                            const double* to = (use->sense == 0 ? e->end : e->start)->position;
                            EXPECT_LT((onSurface(p, p.rangeStart(), surface) - at(from)).len(), 1e-6);
                            EXPECT_LT((onSurface(p, p.rangeEnd(), surface) - at(to)).len(), 1e-6);
                            for (double a : {0.25, 0.5, 0.75}) {
                                const double t = p.rangeStart() + a * (p.rangeEnd() - p.rangeStart());
                                EXPECT_LT(distanceToCurve(*e->curve, onSurface(p, t, surface)), 1e-6);
                            }
                        }
            EXPECT_GT(uses, 0);
            if (mode == 2) {
                EXPECT_EQ(withPcurves, uses - c.without);
            }
        }
    }
}
