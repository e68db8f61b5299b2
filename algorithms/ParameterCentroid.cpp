// The parameter-plane stand-in face and its area centroid, reached through the model's hook.
#include "algorithms/ParameterCentroid.h"

#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>

namespace {

// The plane of one span per direction whose point at (u, v) is (u, v, 0).
SpTgeomBSPLsrf* identityPlane(const SpTgeomBSPLsrf& surface)
{
    // The ranges supply both the knots and the corner coordinates, so the plane's parameters equal
    // the face's own and p-curves carry over without rescaling.
    const double u0 = surface.rangeStart(0), u1 = surface.rangeEnd(0);
    const double v0 = surface.rangeStart(1), v1 = surface.rangeEnd(1);
    auto* plane = new SpTgeomBSPLsrf(1, 1, 1, 1, 1, nullptr, 0, 0, kSrfPlane);
    // Degree 1 with two points per direction needs 1 + 1 + 2 = 4 knots, each end doubled so that
    // the plane reaches its corner points.
    const double uk[4] = {u0, u0, u1, u1}, vk[4] = {v0, v0, v1, v1};
    std::copy(uk, uk + 4, plane->uKnots.knots);
    std::copy(vk, vk + 4, plane->vKnots.knots);
    // The u index runs fastest: (u0,v0), (u1,v0), (u0,v1), (u1,v1). Bilinear blending of these
    // corners returns the parameters themselves.
    const double net[12] = {u0, v0, 0, u1, v0, 0, u0, v1, 0, u1, v1, 0};
    std::copy(net, net + 12, plane->net);
    return plane;
}

// The curve with z = 0 added to each point (a 3-D curve keeps its points).
SpTgeomBSPLcrv* liftTo3d(const SpTgeomBSPLcrv& c)
{
    auto* lifted = new SpTgeomBSPLcrv(c.n(), c.degree(), c.nonRational, 0);
    // n is the highest point index, so a cubic with four points (n = 3) has 3 + 3 + 2 = 8 knots.
    std::copy(c.knots(), c.knots() + c.n() + c.degree() + 2, lifted->knots());
    const int in = SpTgeomBSPLcrv::doublesPerPoint(c.nonRational, c.is2D);
    const int out = SpTgeomBSPLcrv::doublesPerPoint(c.nonRational, false);
    for (int i = 0; i <= c.n(); ++i) {
        const double* p = c.points + i * in;
        double* q = lifted->points + i * out;
        std::fill(q, q + out, 0.0);
        q[0] = p[0];
        q[1] = p[1];
        // The weight is the last double of a point, so it moves from index 2 in a 2-D curve to
        // index 3 here.
        if (!c.nonRational) q[3] = p[in - 1];
        if (!c.is2D) q[2] = 0.0;
    }
    return lifted;
}

void firstAndLastPoint(SpTgeomBSPLcrv& c, double* first, double* last)
{
    double out[3];
    c.evalDerivs(c.rangeStart(), 0, out, false, false);
    std::copy(out, out + 3, first);
    c.evalDerivs(c.rangeEnd(), 0, out, false, false);
    std::copy(out, out + 3, last);
}

// The stand-in of one loop: each use an edge on its lifted joined chain, vertices chained along.
void copyLoop(SpTdbLOOP& loop, SpTdbFACE& face, SpTdbMODEL& model)
{
    auto* copy = new SpTdbLOOP(&model.names, nullptr);
    face.addLoop(copy);
    SpTdbVERTEX* previousEnd = nullptr;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        SpTgeomBSPLcrv* joined = use->joinedPcurve();
        if (!joined) continue;
        SpTgeomBSPLcrv* c = liftTo3d(*joined);
        // The lifted curve has its own knots and points, so the joined chain can go now.
        SpTrCOUNT::release(joined);
        double first[3], last[3];
        firstAndLastPoint(*c, first, last);
        // Only the first edge makes its own start vertex. The last end vertex is not merged with
        // it, so four edges give five vertices.
        SpTdbVERTEX* start = previousEnd ? previousEnd : new SpTdbVERTEX(first, &model.names, nullptr);
        auto* end = new SpTdbVERTEX(last, &model.names, nullptr);
        auto* edge = new SpTdbEDGE(start, end, c, &model.names, nullptr);
        auto* newUse = new SpTdbEDGEuse(edge, copy, nullptr, true, &model.names, nullptr, false);
        for (SpTpLiter<SpTgeomBSPLcrv> p(use->pcurves); p.advance();)
            if (p.item()) newUse->addPcurve(new SpTgeomBSPLcrv(*p.item()));
        previousEnd = end;
    }
}

} // namespace

bool parameterCentroid(SpTdbFACE& face, double* uv, SpTtolerances& tol)
{
    if (!face.surface || !brepHooks.faceAreaCentroid) return false;
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbFACE> standIn(new SpTdbFACE(identityPlane(*face.surface), &model.names, nullptr));
    for (SpTpLiter<SpTdbLOOP> it(face.loops); it.advance();)
        if (it.item()) copyLoop(*it.item(), *standIn, model);
    double centroid[4];
    if (!brepHooks.faceAreaCentroid(*standIn, nullptr, centroid, tol)) return false;
    // On this plane x is u and y is v, so the first two coordinates are the answer. On failure uv
    // is left as it was.
    uv[0] = centroid[0];
    uv[1] = centroid[1];
    return true;
}
