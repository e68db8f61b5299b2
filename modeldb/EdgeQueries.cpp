// Where an edge point lies on the faces of its uses, and how far the uses' p-curves and surfaces
// stray from the edge curve or turn across it, from six samples inside the curve's range.
#include "modeldb/SpTdbEDGE.h"

#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The surface's lower parameter corner, where a use without a chain is reported.
void lowerCorner(const SpTdbEDGEuse* use, double* uv)
{
    const SpTgeomBSPLsrf* surface = use->getSurface();
    uv[0] = surface ? surface->uKnots.knots[surface->uKnots.degree] : 0.0;
    uv[1] = surface ? surface->vKnots.knots[surface->vKnots.degree] : 0.0;
}

// The chain's start for the edge point at t: the point, the unit tangent along the use (false
// when it has none), the chain parameter and piece.
bool startOnChain(double t, SpTdbEDGEuse* use, double* point, double* direction, double* s, int* piece,
                  double* uv)
{
    SpTgeomBSPLcrv* curve = use->edge()->curve;
    *s = use->sense == 1 ? curve->rangeStart() + curve->rangeEnd() - t : t;
    double out[6];
    use->evalPcurves(*s, out, 0, piece);
    uv[0] = out[0];
    uv[1] = out[1];
    curve->evalDerivs(t, 1, out, false, false);
    std::copy(out, out + 3, point);
    const double length = std::sqrt(out[3] * out[3] + out[4] * out[4] + out[5] * out[5]);
    if (!(length > 0.0)) return false;
    const double sign = use->sense == 1 ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i) direction[i] = sign * out[3 + i] / length;
    return true;
}

} // namespace

int findPcurveUvOfEdgePoint(double t, SpTdbEDGEuse* use, double* uv, SpTtolerances& tol, double* pcurveParam,
                            int* pieceIndex, double* distance)
{
    if (distance) *distance = std::numeric_limits<double>::quiet_NaN();
    if (!use || use->pcurves.isEmpty() || !use->edge() || !use->edge()->curve) {
        if (use) lowerCorner(use, uv);
        return 8;
    }
    double point[3], direction[3], s = t;
    int piece = -1;
    const bool directed = startOnChain(t, use, point, direction, &s, &piece, uv);
    use->closestPointOnPcurves(point, directed ? direction : nullptr, &s, uv, &piece, tol, distance);
    if (pcurveParam) *pcurveParam = s;
    if (pieceIndex) *pieceIndex = piece;
    return 1;
}

int findFaceUvOfEdgePoint(double t, SpTdbEDGEuse* use, double* uv, double* foot, double* distance,
                          SpTtolerances& tol)
{
    SpTgeomBSPLsrf* surface = use ? use->getSurface() : nullptr;
    if (!use || use->pcurves.isEmpty() || !use->edge() || !use->edge()->curve || !surface) {
        if (use) lowerCorner(use, uv);
        return 8;
    }
    double point[3], direction[3], s = t;
    int piece = -1;
    const bool directed = startOnChain(t, use, point, direction, &s, &piece, uv);
    const SpTdbFACE* face = use->getFace();
    double size = SpTdbBODY::largestExtent(face ? face->getBody() : nullptr);
    if (!(size > 0.0)) size = use->edge()->curve->largestExtent();
    double found = DBL_MAX;
    const double start[2] = {uv[0], uv[1]};
    if (!topologyHooks.refineSurfacePoint ||
        topologyHooks.refineSurfacePoint(*surface, point, uv, foot, &found, tol, size, directed ? direction : nullptr) !=
            1) {
        // No better place: the chain's own point on the surface stands.
        double normal[3];
        int degenerate = 0;
        uv[0] = start[0];
        uv[1] = start[1];
        surface->evalPointNormal(uv[0], uv[1], foot, normal, &degenerate, nullptr);
        found = std::sqrt((foot[0] - point[0]) * (foot[0] - point[0]) + (foot[1] - point[1]) * (foot[1] - point[1]) +
                          (foot[2] - point[2]) * (foot[2] - point[2]));
    }
    *distance = found;
    return 1;
}

namespace {

// The six sample parameters inside the curve's range, at sevenths.
double sampleParameter(const SpTgeomBSPLcrv& curve, int k)
{
    return curve.rangeStart() + k * (curve.rangeEnd() - curve.rangeStart()) / 7.0;
}

double squaredGap(const double* a, const double* b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// The surface point and unit normal where the edge point at t lies on the use's chain; false when
// the chain gives no place or the surface no normal.
bool pointAndNormalOnChain(double t, SpTdbEDGEuse* use, double* point, double* normal, SpTtolerances& tol)
{
    double uv[2];
    SpTgeomBSPLsrf* surface = use->evaluationSurface();
    if (!surface || findPcurveUvOfEdgePoint(t, use, uv, tol, nullptr, nullptr) != 1) return false;
    int degenerate = 0;
    return surface->evalPointNormal(uv[0], uv[1], point, normal, &degenerate, nullptr) == 1;
}

} // namespace

double SpTdbEDGE::maxSurfaceDistance(int which, SpTtolerances& tol)
{
    std::vector<SpTdbEDGEuse*> sampled;
    if (!curve || !usesToSample(*this, which, sampled)) return -1.0;
    double largest = 0.0;
    for (int k = 1; k <= 6; ++k) {
        for (SpTdbEDGEuse* use : sampled) {
            double uv[2], foot[3], distance = 0.0;
            if (findFaceUvOfEdgePoint(sampleParameter(*curve, k), use, uv, foot, &distance, tol) != 1) continue;
            largest = std::max(largest, distance);
        }
    }
    return largest;
}

// Normals closer than this (1 - |cos|, about 1 degree) meet tangentially.
constexpr double kSmoothNormals = 0.00017453292519943296;

bool SpTdbEDGE::isSmoothAcrossFaces(double* distance, SpTtolerances& tol)
{
    if (distance) *distance = 0.0;
    SpTdbEDGEuse* first = firstUse;
    SpTdbEDGEuse* partner = first ? first->partner : nullptr;
    if (isSeam() || !curve || !first || !partner || first->pcurves.isEmpty() || partner->pcurves.isEmpty())
        return true;
    // Chains kept under "splPscs" are the ones measured, for as long as this call runs.
    const SpTsplitPcurveSWAP swapFirst(first), swapPartner(partner);
    double largest = 0.0;
    bool smooth = false;
    for (int k = 1; k <= 6 && !smooth; ++k) {
        const double t = sampleParameter(*curve, k);
        double p[3], onFirst[3], onPartner[3], n1[3] = {0, 0, 0}, n2[3] = {0, 0, 0};
        curve->evalDerivs(t, 0, p, false, false);
        const bool firstFound = pointAndNormalOnChain(t, first, onFirst, n1, tol);
        if (firstFound) largest = std::max(largest, squaredGap(onFirst, p));
        const bool partnerFound = pointAndNormalOnChain(t, partner, onPartner, n2, tol);
        if (partnerFound) largest = std::max(largest, squaredGap(onPartner, p));
        const double cosine = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
        smooth = firstFound && partnerFound && std::fabs(1.0 - std::fabs(cosine)) < kSmoothNormals;
    }
    if (distance) *distance = std::sqrt(largest);
    return smooth;
}
