// The rational B-spline surface entity: parameter data, the surface check, evaluation, and the
// B-spline and offset surface entities built from model surfaces for writing.
#include "iges/SpTigesBSPLSRF.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/SpTtolerances.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SubCurves.h"
#include "iges/SpTigesLN.h"
#include "modeldb/SpTdbBSPLentities.h"

namespace {

bool isClamped(const SpTknotVEC& kv)
{
    return !(kv.knots[kv.degree] > kv.knots[0]) && !(kv.knots[kv.n + 1] < kv.knots[kv.n + 1 + kv.degree]);
}

} // namespace

SpTigesBSPLsrf::~SpTigesBSPLsrf()
{
    SpTrCOUNT::release(surface);
}

void SpTigesBSPLsrf::takeSurface(SpTgeomBSPLsrf* s)
{
    SpTrCOUNT::addRef(s);
    SpTrCOUNT::release(std::exchange(surface, s));
}

bool SpTigesBSPLsrf::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    int32_t k[2] = {}, m[2] = {};
    reader.readInt(k[0]);
    reader.readInt(k[1]);
    if (k[0] <= 0 || k[1] <= 0) throw SpTigesSKIPthrow{};
    reader.readInt(m[0]);
    reader.readInt(m[1]);
    if (m[0] <= 0 || m[1] <= 0) throw SpTigesSKIPthrow{};
    // A degree above the last control index leaves too few knots and points for every span; the
    // counts are taken in 64 bits and the net must stay indexable.
    const int64_t points = (int64_t(k[0]) + 1) * (int64_t(k[1]) + 1);
    if (m[0] > k[0] || m[1] > k[1] || m[0] > kMaxBasisDegree || m[1] > kMaxBasisDegree ||
        points > std::numeric_limits<int32_t>::max() / 4)
        throw SpTigesSKIPthrow{};
    bool closed[2] = {}, polynomial = false;
    reader.readLogical(closed[0]);
    reader.readLogical(closed[1]);
    reader.readLogical(polynomial);
    reader.readLogical(periodicU);
    reader.readLogical(periodicV);
    if (!reader.moreInRecord()) throw SpTigesSKIPthrow{};

    std::vector<double> knots, weights, coords;
    reader.readReals(int64_t(k[0]) + m[0] + 2 + int64_t(k[1]) + m[1] + 2, knots);
    bool badWeight = false;
    for (int64_t i = 0; i < points; ++i) {
        reader.readReals(1, weights);
        if (polynomial) {
            weights.back() = 1.0;
        } else if (weights.back() < toleranceSettings.sameWeightTolerance) {
            reader.reportPositionWarning(msgIgesBadWeight);
            badWeight = true;
        }
    }
    reader.readReals(3 * points, coords);
    double ranges[4] = {};
    for (double& x : ranges) reader.readReal(x);

    const int kind = formNumber >= 0 && formNumber <= 9 ? formNumber : 0;
    takeSurface(new SpTgeomBSPLsrf(k[0], k[1], m[0], m[1], polynomial ? 1 : 0, nullptr, closed[0] ? 1 : 0,
                                   closed[1] ? 1 : 0, kind));
    std::copy(knots.begin(), knots.end(), surface->uKnots.knots);
    for (int64_t i = 0; i < points; ++i) {
        double* p = surface->net + surface->dim * i;
        const double w = weights[size_t(i)];
        for (int c = 0; c < 3; ++c) p[c] = coords[size_t(3 * i + c)] * (polynomial ? 1.0 : w);
        if (!polynomial) p[3] = w;
    }
    // A surface with a weight at or below zero is never used: it is not worked on further.
    if (badWeight || !checkSurface(ranges, toleranceSettings)) return false;
    if (surface->kindCode == kSrfTorus) {
        // A torus form whose boundary has no side collapsed to a point is kept as one.
        surface->kindCode = kSrfRevolution;
        const SpTsrfBDRYstat* status = boundaryStatus(*surface, toleranceSettings);
        const bool pole = status && std::any_of(status->sideStatus, status->sideStatus + 4,
                                                [](int32_t s) { return s == kSideCollapsed; });
        if (!pole) surface->kindCode = kSrfTorus;
    }
    return true;
}

bool SpTigesBSPLsrf::checkSurface(double* ranges, SpTtolerances& tol)
{
    if (!surface->nonRational && !surface->weightsDiffer()) {
        convertControlPoints(surface->net, false, false, surface->net, false, true, surface->pointCount());
        surface->nonRational = 1;
        surface->dim = 3;
    }
    const int knots = surface->normalizeKnots();
    if (knots == 2) {
        reportWarning(msgIgesInvalidKnots);
        return false;
    }
    if (knots == 1) reportWarning(msgIgesCloseKnots);
    double* r[2] = {ranges, ranges + 2};
    for (int d = 0; d < 2; ++d) {
        const double s = surface->rangeStart(d), e = surface->rangeEnd(d);
        double& a = r[d][0];
        double& b = r[d][1];
        if (a < s || a > e) {
            reportWarning(msgIgesParamOutside);
            a = s;
        }
        if (b < s || b > e) {
            reportWarning(msgIgesParamOutside);
            b = e;
        }
        if (b < a + tol.sameKnotTolerance) {
            reportWarning(msgIgesStartAboveEnd);
            a = s;
            b = e;
        }
    }
    for (int d = 0; d < 2; ++d)
        if (!cutToRange(d, r[d][0], r[d][1], tol)) return false;
    if (surface->clampEnds(2, tol) < 0) {
        reportError(msgIgesKnotGaps);
        return false;
    }
    return true;
}

bool SpTigesBSPLsrf::cutToRange(int direction, double a, double b, SpTtolerances& tol)
{
    const SpTknotVEC& kv = surface->knotVec(direction);
    if (a > kv.rangeStart() || b < kv.rangeEnd() || !isClamped(kv)) {
        SpTgeomBSPLsrf* piece = subSurface(*surface, a, b, direction, tol);
        if (!piece) {
            reportError(msgIgesInvalidKnots);
            return false;
        }
        takeSurface(piece);
    }
    if (surface->rangeEnd(direction) - surface->rangeStart(direction) < 2.0 * tol.sameKnotTolerance) {
        reportError(msgIgesInvalidKnots);
        return false;
    }
    return true;
}

bool SpTigesBSPLsrf::evalPoint(const double* uv, int order, double* out)
{
    if (!surface) return false;
    surface->evalDerivs(uv[0], uv[1], order >= 1 ? 1 : 0, out, nullptr, false);
    return true;
}

SpTgeomBSPLsrf* SpTigesBSPLsrf::toBsplineSurface()
{
    return surface ? cloneBsplSurface(*surface) : nullptr;
}

// ---- built for writing ---------------------------------------------------------------------

SpTigesBSPLsrf::SpTigesBSPLsrf(SpTdbTOPbsplSRF& model, SpTigesFILEctx* writer) : SpTigesAsrf(128, writer)
{
    takeSurface(model.surface);
    setFormAndClosure();
    if (model.blanked) setBlanked();
}

SpTigesBSPLsrf::SpTigesBSPLsrf(SpTgeomBSPLsrf* s, SpTigesFILEctx* writer) : SpTigesAsrf(128, writer)
{
    takeSurface(s);
    setFormAndClosure();
    makePhysicallyDependent();
}

void SpTigesBSPLsrf::setFormAndClosure()
{
    if (!surface) {
        invalidate();
        return;
    }
    const int kind = surface->kind();
    formNumber = kind >= 0 && kind <= 9 ? kind : 0;
    const SpTsrfBDRYstat* status = boundaryStatus(*surface, toleranceSettings);
    // Sides 1 and 2 are the ends of u and v; a net of fewer than four rows is never marked closed.
    closedU = surface->n(0) >= 3 && status && status->sideStatus[1] == kSideClosed;
    closedV = surface->n(1) >= 3 && status && status->sideStatus[2] == kSideClosed;
}

SpTigesOFFSETsurface::SpTigesOFFSETsurface(SpTbsplOFFSET& offset, SpTigesFILEctx* writer) : SpTigesAsrf(140, writer)
{
    buildOn(offset, writer);
    makePhysicallyDependent();
}

SpTigesOFFSETsurface::SpTigesOFFSETsurface(SpTdbTOPbsplSRF& model, SpTigesFILEctx* writer) : SpTigesAsrf(140, writer)
{
    auto* offset = dynamic_cast<SpTbsplOFFSET*>(model.surface);
    if (!offset) {
        invalidate();
        return;
    }
    buildOn(*offset, writer);
    if (model.blanked) setBlanked();
}

void SpTigesOFFSETsurface::buildOn(SpTbsplOFFSET& offset, SpTigesFILEctx* writer)
{
    // The base class's copy takes only the underlying net: a plain surface.
    auto* baseEntity = new SpTigesBSPLsrf(new SpTgeomBSPLsrf(offset), writer);
    SpTrCOUNT::addRef(baseEntity);
    SpTrCOUNT::release(std::exchange(base, baseEntity));
    distance = offset.offsetDistance;
    double uv[2];
    for (int d = 0; d < 2; ++d) uv[d] = 0.5 * (offset.rangeStart(d) + offset.rangeEnd(d));
    double point[3];
    int degenerate = 0;
    offset.evalPointNormalRobust(uv[0], uv[1], point, indicator, &degenerate);
}
