// The ends of an edge use's p-curve chain, the chain as one curve, the bridge over a parameter-space
// gap to the next use, and the tangents and angular sectors of the faces where uses meet.
#include "modeldb/SpTdbEDGEuse.h"

#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbLOOP.h"

#include <cmath>
#include <vector>

namespace {

SpTgeomBSPLcrv* firstPiece(const SpTrefLIST<SpTgeomBSPLcrv>& chain) { return chain.head ? chain.head->value : nullptr; }

SpTgeomBSPLcrv* lastPiece(const SpTrefLIST<SpTgeomBSPLcrv>& chain)
{
    return chain.head ? chain.head->previous->value : nullptr;
}

} // namespace

void SpTdbEDGEuse::getPcurveStart(double* point) const
{
    if (SpTgeomBSPLcrv* piece = firstPiece(pcurves)) piece->getStartPoint(point);
}

void SpTdbEDGEuse::getPcurveEnd(double* point) const
{
    if (SpTgeomBSPLcrv* piece = lastPiece(pcurves)) piece->getEndPoint(point);
}

double SpTdbEDGEuse::pcurveStartParam() const
{
    const SpTgeomBSPLcrv* piece = firstPiece(pcurves);
    return piece ? piece->rangeStart() : 0.0;
}

double SpTdbEDGEuse::pcurveEndParam() const
{
    const SpTgeomBSPLcrv* piece = lastPiece(pcurves);
    return piece ? piece->rangeEnd() : 0.0;
}

void SpTdbEDGEuse::setPcurveStart(const double* point)
{
    if (SpTgeomBSPLcrv* piece = firstPiece(pcurves)) piece->setStartPoint(point);
}

void SpTdbEDGEuse::setPcurveEnd(const double* point)
{
    if (SpTgeomBSPLcrv* piece = lastPiece(pcurves)) piece->setEndPoint(point);
}

SpTgeomBSPLcrv* SpTdbEDGEuse::joinedPcurve() const
{
    const int32_t count = pcurves.count();
    if (count == 0 || !firstPiece(pcurves)) return nullptr;
    if (count == 1) return new SpTgeomBSPLcrv(*firstPiece(pcurves));
    return joinCurves ? joinCurves(count, const_cast<SpTrefLIST<SpTgeomBSPLcrv>&>(pcurves), 0) : nullptr;
}

SpTdbEDGEuse* SpTdbEDGEuse::closeGapAfter()
{
    SpTdbEDGEuse* next = getNextInLoop();
    if (!next || next == this || next->pcurves.isEmpty() || pcurves.isEmpty()) return nullptr;
    double to[3] = {0.0, 0.0, 0.0};
    next->getPcurveStart(to);
    if (isVertexUse()) {
        setPcurveEnd(to);
        return nullptr;
    }
    double from[3] = {0.0, 0.0, 0.0};
    getPcurveEnd(from);
    SpTgeomBSPLcrv* bridge = makeLineBspline(from, to, 2, 2, false);
    if (!bridge) return nullptr;
    return new SpTdbEDGEuse(endVertex(), ringNode, bridge, getNameRegistry(), nullptr);
}

// ---- junctions -------------------------------------------------------------------------------

namespace {

// Steps into each curve from the junction, as a share of the curve's range.
constexpr double kJunctionStep = 0.005;
constexpr int kJunctionSteps = 100;

// The unit tangent at t turned to point away from the junction along the use: the way the use
// runs for the use leaving it, against it for the use arriving.
bool awayTangent(SpTgeomBSPLcrv& curve, double t, bool alongCurve, double* out)
{
    double frame[6];
    if (curve.evalUnitTangent(t, frame, false) != 1) return false;
    const double sign = alongCurve ? 1.0 : -1.0;
    for (int i = 0; i < 3; ++i) out[i] = sign * frame[3 + i];
    return true;
}

} // namespace

bool junctionTangents(SpTdbEDGEuse* use, int flag, double* directions, double dotTolerance)
{
    if (!use || use->isVertexUse()) return false;
    SpTdbEDGEuse* incoming = flag == 1 ? use : use->prevEdgeUse();
    SpTdbEDGEuse* outgoing = flag == 1 ? use->nextEdgeUse() : use;
    if (!incoming || !outgoing || !incoming->edge() || !outgoing->edge()) return false;
    SpTgeomBSPLcrv* in = incoming->edge()->curve;
    SpTgeomBSPLcrv* out = outgoing->edge()->curve;
    if (!in || !out) return false;
    // The incoming use ends at its curve's end when it runs along it; the outgoing one starts at
    // its curve's start. Each walk heads into its curve.
    const bool inAlong = incoming->sense == 0, outAlong = outgoing->sense == 0;
    const double inStep = (inAlong ? -kJunctionStep : kJunctionStep) * (in->rangeEnd() - in->rangeStart());
    const double outStep = (outAlong ? kJunctionStep : -kJunctionStep) * (out->rangeEnd() - out->rangeStart());
    const double inFrom = inAlong ? in->rangeEnd() : in->rangeStart();
    const double outFrom = outAlong ? out->rangeStart() : out->rangeEnd();
    for (int k = 0; k < kJunctionSteps; ++k) {
        if (!awayTangent(*in, inFrom + k * inStep, !inAlong, directions) ||
            !awayTangent(*out, outFrom + k * outStep, outAlong, directions + 3))
            return false;
        if (dotProduct(directions, directions + 3, 3) < 1.0 - dotTolerance) return true;
    }
    return false;
}

namespace {

struct Junction {
    double directions[6];
    double normal[3];
    double length = 0.0;
};

bool junctionOf(SpTdbEDGEuse* use, int flag, double dotTolerance, Junction& j)
{
    if (!junctionTangents(use, flag, j.directions, dotTolerance)) return false;
    double cross[3];
    crossProduct(cross, j.directions, j.directions + 3);
    j.normal[0] = j.normal[1] = j.normal[2] = 0.0;
    normalizeVectorLength(j.normal, cross, &j.length, 3);
    return true;
}

// The axis both sectors are measured about; false when the two faces' planes disagree.
bool sectorAxis(const Junction& a, const Junction& b, double* axis)
{
    constexpr double kFlat = 1e-7;
    if (a.length <= kFlat) {
        for (int i = 0; i < 3; ++i) axis[i] = b.normal[i];
        return true;
    }
    if (b.length <= kFlat) {
        for (int i = 0; i < 3; ++i) axis[i] = a.normal[i];
        return true;
    }
    if (dotProduct(a.normal, b.normal, 3) < 0.95) return false;
    double sum[3];
    for (int i = 0; i < 3; ++i) sum[i] = 0.5 * (a.normal[i] + b.normal[i]);
    return normalizeVector(axis, sum, 3) == kVecOk;
}

struct Interval {
    double from, to;
};

// The sector from the second direction round to the first, cut at 2 pi into at most two
// intervals. Angles grow clockwise about the axis, so that a junction whose normal is the axis
// spans the angle between its two directions, not the rest of the turn.
std::vector<Interval> sectorOf(const Junction& j, const double* x, const double* y)
{
    const double from = angleInPlane(x, y, j.directions + 3);
    double to = angleInPlane(x, y, j.directions);
    if (to < from) to += kTwoPi;
    if (to <= kTwoPi) return {{from, to}};
    return {{from, kTwoPi}, {0.0, to - kTwoPi}};
}

} // namespace

bool sectorsOverlapAtVertex(SpTdbEDGEuse* useA, int flagA, SpTdbEDGEuse* useB, int flagB, double angleTolerance,
                            double dotTolerance, uint8_t* overlap)
{
    *overlap = 1;
    Junction a, b;
    if (!junctionOf(useA, flagA, dotTolerance, a) || !junctionOf(useB, flagB, dotTolerance, b)) return false;
    constexpr double kNoTurn = 1e-5;
    if (a.length < kNoTurn && b.length < kNoTurn) return false;
    double axis[3], x[3], y[3];
    if (!sectorAxis(a, b, axis)) return false;
    // The first direction of A, made square to the axis, is where angles start.
    const double along = dotProduct(a.directions, axis, 3);
    for (int i = 0; i < 3; ++i) x[i] = a.directions[i] - along * axis[i];
    if (normalizeVector(x, x, 3) != kVecOk) return false;
    crossProduct(y, x, axis);
    for (const Interval& p : sectorOf(a, x, y))
        for (const Interval& q : sectorOf(b, x, y))
            if (p.from <= q.to - angleTolerance && q.from <= p.to - angleTolerance) return true;
    *overlap = 0;
    return true;
}
