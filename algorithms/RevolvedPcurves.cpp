// P-curves on surfaces of revolution: the projector, the recursive projection of an edge's
// polyline, the pole angles and the fit into (t, angle) curves.
#include "algorithms/RevolvedPcurves.h"

#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SweptSurfaces.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Samples are taken at least this often along the turn (4 degrees).
constexpr double kAngularStep = 0.06981317007977318;
// Deeper refinements of a long leg stop here, as does a step below 1/350 of the edge's range.
constexpr int kMaxDepth = 4;
constexpr double kMinStepFraction = 1.0 / 350.0;

// The result lies from 0 up to a full turn: fmod keeps the sign of its argument, so a negative
// remainder is lifted by one turn. For example, 7.0 becomes about 0.717 and -0.5 about 5.783.
double wrapAngle(double a)
{
    // An infinite angle would come out of fmod as NaN, so non-finite values are passed through as
    // they are.
    if (!std::isfinite(a)) return a;
    a = std::fmod(a, kTwoPi);
    return a < 0.0 ? a + kTwoPi : a;
}

// The chain the projection reads old (u, v) from: one kept under "splPscs" runs on the B-spline
// surface, else the use's own.
const SpTrefLIST<SpTgeomBSPLcrv>& oldChain(const SpTdbEDGEuse& use)
{
    const SpTsplitPCURVES* kept = findSplitPcurves(&use);
    return kept ? kept->pieces : use.pcurves;
}

// Owns both arrays and frees them with delete[], so whatever fills them must allocate with new[].
// A copy would share the pointers and free them twice; swapping the members keeps one owner for
// each array.
struct Polyline {
    int count = 0;
    double* points = nullptr;
    double* params = nullptr;
    ~Polyline()
    {
        delete[] points;
        delete[] params;
    }
};

// The recursive projection of one polyline into (t, angle) points.
class Projection {
public:
    // Only references are kept, so the projector, its frame, the curve and the tolerances must
    // outlive this object. The frame is the projector's own, so both read the same current use and
    // bounds.
    Projection(SpTprjSPTREVOLVEsrf& projector, SpTgeomBSPLcrv& curve, SpTtolerances& tol, double bodySize)
        : m_prj(projector), m_frame(projector.frame), m_curve(curve), m_tol(tol), m_bodySize(bodySize)
    {
    }
    void run(const double* samples, const double* params, int count, int depth);

    // The three arrays grow in step: sample i has its profile value at points[2i], its angle at
    // points[2i + 1], its curve parameter at params[i] and its pole flag at poles[i].
    std::vector<double> points; // (t, angle) pairs
    std::vector<double> params;
    std::vector<bool> poles;

private:
    void placeAngles(double x, bool startsRun, double* tp) const;
    void refineLeg(double prevX, const double* sample, double x, int n, int depth);

    SpTprjSPTREVOLVEsrf& m_prj;
    SpTrevolvePROJframe& m_frame;
    SpTgeomBSPLcrv& m_curve;
    SpTtolerances& m_tol;
    double m_bodySize;
};

// Turns the raw angle of a regular point into one that continues the sequence. Close to the seam
// the angle alone can't tell the start of the turn from its end, so the old p-curve decides. With
// a range of 0 to 6.2832 and a margin of 0.001, a raw 0.0004 whose old point lies in the high half
// becomes 6.2832.
void Projection::placeAngles(double x, bool startsRun, double* tp) const
{
    double a = wrapAngle(tp[1]);
    double uv[2];
    if ((a < m_frame.angleInner[0] || a > m_frame.angleInner[1]) && savedPcurvePointAt(m_frame, x, uv)) {
        // Only the angle end is wanted here; profileEnd just receives the other output.
        double profileEnd = 0.0;
        revolvedEndsFor(m_frame, uv, &profileEnd, &a);
    }
    // The first point of a run, or the first after a pole, has no earlier angle to follow and
    // keeps its wrapped value.
    if (!startsRun) a = unwrapAngleNear(points[points.size() - 1], a);
    tp[1] = a;
    // On a closed profile the first coordinate is periodic too and follows the previous point in
    // the same way. This doesn't depend on startsRun, because a pole still has a usable profile
    // value.
    if (m_frame.profileClosed && !points.empty()) tp[0] = unwrapAngleNear(points[points.size() - 2], wrapAngle(tp[0]));
}

// The leg from the last point to this sample, taken again through n samples between.
void Projection::refineLeg(double prevX, const double* sample, double x, int n, int depth)
{
    // Both ends are included, hence n + 2 points. With prevX 0, x 1 and n 3 the parameters are 0,
    // 0.25, 0.5, 0.75 and 1. The inner points are evaluated on the curve itself, not on the chord
    // of the polyline.
    std::vector<double> sub(3 * static_cast<size_t>(n + 2)), subX(static_cast<size_t>(n + 2));
    for (int j = 0; j <= n; ++j) {
        subX[j] = prevX + j * (x - prevX) / (n + 1);
        double p[3];
        m_curve.evalDerivs(subX[j], 0, p, false, false);
        std::copy_n(p, 3, &sub[3 * static_cast<size_t>(j)]);
    }
    // The end sample is copied rather than computed, so the leg closes on exactly the parameter
    // and point the caller holds.
    subX[n + 1] = x;
    std::copy_n(sample, 3, &sub[3 * static_cast<size_t>(n + 1)]);
    // The nested run skips the first entry, which is already stored, and appends the rest
    // including the end sample. The caller must therefore not append that sample again.
    run(sub.data(), subX.data(), n + 2, depth + 1);
}

// Projects the samples in order and appends each result, comparing it with the last stored point.
// When the angle between the two is too wide, the sample isn't stored here: refineLeg takes the
// leg again with samples between, and the nested run stores them all.
void Projection::run(const double* samples, const double* sampleParams, int count, int depth)
{
    // Below the top level the first sample is the point already taken.
    for (int k = depth > 0 ? 1 : 0; k < count; ++k) {
        const double* P = samples + 3 * static_cast<size_t>(k);
        const double x = sampleParams[k];
        double tp[2] = {0.0, 0.0}, foot[3], distance = 0.0;
        const bool regular = m_prj.projectPoint(P, x, tp, foot, &distance, m_tol, m_bodySize);
        // No angle can be compared across a pole, so a pole, and the point right after one,
        // neither unwraps nor refines.
        const bool startsRun = points.empty() || poles.back() || !regular;
        if (regular) placeAngles(x, startsRun, tp);
        if (!startsRun) {
            const int n = m_prj.angularStepCount(&points[points.size() - 2], tp);
            const double prevX = params.back();
            // All three limits must allow the refinement. On an edge of range 1, minStep is about
            // 0.00286: a leg of 0.1 split by 20 samples has steps of 0.0048 and is refined, while
            // 40 samples would give 0.0024 and the point is stored as it is.
            if (n > 0 && depth < kMaxDepth && (x - prevX) / (n + 1) > m_frame.minStep) {
                refineLeg(prevX, P, x, n, depth);
                continue;
            }
        }
        points.push_back(tp[0]);
        points.push_back(tp[1]);
        params.push_back(x);
        // A pole is stored as well, so the sequence covers the whole edge; its angle is
        // provisional until fillPoleAngles replaces it.
        poles.push_back(!regular);
    }
}

// Coordinate tolerances of the fit and the angle's inner bounds.
void coordinateTolerances(SpTrevolvePROJframe& frame, SpTtolerances& tol, double* out)
{
    // Must run before any projection, because placeAngles reads the inner angle bounds set at the
    // end.
    const double acc = tol.currentAccuracy();
    const double lengths[2] = {frame.profileLength, frame.angleLength};
    const double* ranges[2] = {frame.profileRange, frame.angleRange};
    for (int i = 0; i < 2; ++i) {
        // Dividing by a length turns a distance into an angle: accuracy 1e-5, direction length 200
        // and radius 50 give 4e-5. Without a length the tolerance is the accuracy as a fraction of
        // the coordinate's range.
        if (lengths[i] > 0.0)
            out[i] = acc * std::max(tol.computationalAccuracy, frame.directionLengths[i]) / lengths[i];
        else
            out[i] = acc * (ranges[i][1] - ranges[i][0]);
    }
    frame.angleInner[0] = frame.angleRange[0] + out[1];
    frame.angleInner[1] = frame.angleRange[1] - out[1];
}

// Fits one run, whose last index is inclusive: first 3 and last 7 give five points. Null when the
// run has fewer than two points or no fitting hook is installed.
SpTgeomBSPLcrv* fitRun(const Projection& p, const SpTindexRANGE& run, const double* tolerances, SpTtolerances& tol)
{
    const int n = run.last - run.first + 1;
    if (n < 2 || !fitPcurveThroughPoints) return nullptr;
    const double* pts = &p.points[2 * static_cast<size_t>(run.first)];
    std::vector<double> tangents(2 * static_cast<size_t>(n));
    polylineUnitTangents(pts, n, 2, tangents.data());
    return fitPcurveThroughPoints(pts, tangents.data(), &p.params[run.first], n, tolerances, tol);
}

SpTgeomBSPLcrv* fitRuns(const Projection& p, const SpTbasicARRAY<SpTindexRANGE>& runs, const double* tolerances,
                        SpTtolerances& tol)
{
    if (runs.count == 1) return fitRun(p, runs.items[0], tolerances, tol);
    SpTrefLIST<SpTgeomBSPLcrv> pieces;
    int made = 0;
    for (int32_t r = 0; r < runs.count; ++r) {
        SpTgeomBSPLcrv* piece = fitRun(p, runs.items[r], tolerances, tol);
        // A run that can't be fitted is passed over, and the remaining pieces are still joined.
        if (!piece) continue;
        pieces.append(piece);
        ++made;
    }
    if (made == 0 || !joinCurves) return nullptr;
    SpTgeomBSPLcrv* joined = joinCurves(made, pieces, 0);
    // The joined curve gets the parameter range of the whole sample sequence, so it runs over the
    // same parameters as the edge's polyline.
    if (joined) joined->reparametrize(p.params.front(), p.params.back(), tol);
    return joined;
}

// The profile and angle ends a pole vertex use's straight segment runs along.
void bridgePoleUse(SpTdbEDGEuse& use, const SpTrevolvePROJframe& frame)
{
    // The old start point tells which end of the profile the pole is, so it is read before the
    // p-curves are cleared. The neighbours keep their angles but are moved exactly onto that
    // profile end, and the new segment runs between them at a constant profile value. The
    // neighbours must already have their new p-curves.
    double old[3] = {0.0, 0.0, 0.0}, profileEnd = 0.0, angleEnd = 0.0;
    use.getPcurveStart(old);
    revolvedEndsFor(frame, old, &profileEnd, &angleEnd);
    double a[3] = {profileEnd, angleEnd, 0.0}, b[3] = {profileEnd, angleEnd, 0.0};
    SpTdbEDGEuse* prev = use.getPrevInLoop();
    SpTdbEDGEuse* next = use.getNextInLoop();
    if (prev && prev != &use && !prev->isVertexUse() && prev->countPcurves() > 0) {
        prev->getPcurveEnd(a);
        a[0] = profileEnd;
        prev->setPcurveEnd(a);
    }
    if (next && next != &use && !next->isVertexUse() && next->countPcurves() > 0) {
        next->getPcurveStart(b);
        b[0] = profileEnd;
        next->setPcurveStart(b);
    }
    use.clearPcurves();
    use.addPcurve(makeLineBspline(a, b, 1, 2, false));
}

void fillFrame(SpTdbFACE& face, SpTrevolveSRF& revolution, const SpTanalyCRV* profile, int row,
               SpTrevolvePROJframe& frame, SpTtolerances& tol)
{
    SpTgeomBSPLsrf& s = *face.surface;
    SpTgeomBSPLcrv& curve = *revolution.profile;
    frame.profileRange[0] = curve.rangeStart();
    frame.profileRange[1] = curve.rangeEnd();
    // These ranges must match the first coordinate projectPoint returns: a fraction of the length
    // for a line, an angle from the start for a circle, and the curve's own parameter otherwise.
    if (profile && profile->type == kAnalyLine) {
        frame.profileRange[0] = 0.0;
        frame.profileRange[1] = 1.0;
    } else if (profile && profile->type == kAnalyCircle) {
        const auto* circle = static_cast<const SpTcircle*>(profile);
        double sweep = 0.0;
        // A whole circle measures no sweep: it turns once.
        if (circle->measureArcSweep(curve, &sweep) || !(sweep > tol.computationalAccuracy)) sweep = kTwoPi;
        frame.profileRange[0] = 0.0;
        frame.profileRange[1] = sweep;
        frame.profileLength = circle->radius;
    }
    const SpTsrfBDRYstat* status = boundaryStatus(s, tol);
    frame.sideKinds[1] = status ? status->sideStatus[row == 0 ? 0 : 1] : 0;
    frame.sideKinds[3] = status ? status->sideStatus[row == 0 ? 2 : 3] : 0;
    frame.profileClosed = frame.sideKinds[3] == kSideClosed;
    // Index 0 is the profile direction and index 1 the turn; which surface direction each one is
    // depends on the row. The midpoints below stay in the surface's own u, v order, as
    // revolvedEndsFor compares unswapped values.
    frame.directionLengths[0] = s.directionLength(row == 0 ? 1 : 0);
    frame.directionLengths[1] = s.directionLength(row == 0 ? 0 : 1);
    frame.mid[0] = 0.5 * (s.rangeStart(0) + s.rangeEnd(0));
    frame.mid[1] = 0.5 * (s.rangeStart(1) + s.rangeEnd(1));
}

double faceBodySize(SpTdbFACE& face)
{
    const double size = SpTdbBODY::largestExtent(face.getBody());
    return size > 0.0 ? size : face.surface->largestExtent();
}

} // namespace

// ---- the projector ----------------------------------------------------------------------------

SpTprjSPTREVOLVEsrf::SpTprjSPTREVOLVEsrf(SpTrevolveSRF& rev, SpTrevolvePROJframe& f, const SpTanalyCRV* p,
                                         SpTgeomBSPLsrf& s)
    : revolution(rev), frame(f), profile(p), surface(s)
{
    // The profile's ends are read here once, so any reversal of the profile must come before
    // construction. For a line, vector is its start point; for a circle, it is the unit direction
    // from the centre to the start, where the angle is zero.
    if (!profile || !revolution.profile) return;
    double start[3], end[3];
    revolution.profile->getControlPoint(0, start);
    revolution.profile->getEndPoint(end);
    if (profile->type == kAnalyLine) {
        double d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
        lineLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k) {
            vector[k] = start[k];
            lineDirection[k] = lineLength > 0.0 ? d[k] / lineLength : 0.0;
        }
    } else if (profile->type == kAnalyCircle) {
        const double* c = static_cast<const SpTcircle*>(profile)->centre;
        double d[3] = {start[0] - c[0], start[1] - c[1], start[2] - c[2]};
        const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k) vector[k] = n > 0.0 ? d[k] / n : 0.0;
    }
}

// Number of extra samples wanted between two points, rounded down: 0.2 radians over steps of
// 0.0698 gives 2. Zero means the leg is fine as it is.
int SpTprjSPTREVOLVEsrf::angularStepCount(const double* p, const double* q) const
{
    const int i = frame.angleIndex;
    const double steps = std::fabs(q[i] - p[i]) / kAngularStep;
    // A runaway angle would ask for more samples than any edge needs.
    return steps < 1e6 ? static_cast<int>(steps) : 0;
}

// Finds the closest surface point starting from the old p-curve, carries its profile parameter
// over to the profile curve, and measures the angle from there. False means the profile point lies
// on the axis; tp then holds the range ends on the old point's side.
bool SpTprjSPTREVOLVEsrf::projectPoint(const double* point, double x, double* tp, double* foot, double* distance,
                                       SpTtolerances& tol, double bodySize)
{
    SpTdbEDGEuse& use = *frame.use;
    double d6[6];
    const double* hint = nullptr;
    if (use.edge()->curve->evalUnitTangent(x, d6, false) == 1) {
        // The tangent follows the edge, so it is turned round for a use that runs against it.
        if (!frame.sameDirection)
            for (int k = 3; k < 6; ++k) d6[k] = -d6[k];
        hint = d6 + 3;
    }
    double uv[2] = {frame.mid[0], frame.mid[1]};
    // When there is no old p-curve, uv is left alone and the search starts from the middle of the
    // surface.
    savedPcurvePointAt(frame, x, uv);
    // The search overwrites uv, but the pole case needs the side the old point was on.
    const double oldUv[2] = {uv[0], uv[1]};
    double d = use.pcurveAccuracy < 0.0 ? DBL_MAX : use.pcurveAccuracy;
    refineClosestPointOnSurface(surface, point, uv, foot, &d, tol, bodySize, hint, false, nullptr, nullptr, nullptr);
    *distance = d;

    double a = uv[0], b = uv[1];
    // Mirroring matches the reversed profile: on a range of 0 to 10, a value of 3 becomes 7.
    if (frame.mirrorU) a = surface.rangeStart(0) + surface.rangeEnd(0) - a;
    if (frame.mirrorV) b = surface.rangeStart(1) + surface.rangeEnd(1) - b;
    const double c0 = frame.swap ? b : a;

    double pp[3], radial[3];
    revolution.profile->evalDerivs(c0, 0, pp, false, false);
    for (int k = 0; k < 3; ++k) radial[k] = pp[k] - revolution.axisPoint[k];
    const double along = radial[0] * revolution.axis[0] + radial[1] * revolution.axis[1] + radial[2] * revolution.axis[2];
    for (int k = 0; k < 3; ++k) radial[k] -= along * revolution.axis[k];
    const double r = std::sqrt(radial[0] * radial[0] + radial[1] * radial[1] + radial[2] * radial[2]);
    // Written as a negation so that a NaN radius also counts as a pole and never reaches the
    // division.
    if (!(r >= 100.0 * toleranceSettings.computationalAccuracy)) {
        revolvedEndsFor(frame, oldUv, &tp[0], &tp[1]);
        return false;
    }
    for (double& v : radial) v /= r;
    tp[1] = angleAroundAxis(revolution.axisPoint, revolution.axis, radial, point);
    tp[0] = c0;
    if (profile && profile->type == kAnalyLine && lineLength > 0.0) {
        double w = 0.0;
        for (int k = 0; k < 3; ++k) w += (pp[k] - vector[k]) * lineDirection[k];
        tp[0] = w / lineLength;
    } else if (profile && profile->type == kAnalyCircle) {
        const auto* circle = static_cast<const SpTcircle*>(profile);
        tp[0] = angleAroundAxis(circle->centre, circle->normal, vector, pp);
    }
    return true;
}

// ---- the frame's helpers ----------------------------------------------------------------------

void revolvedEndsFor(const SpTrevolvePROJframe& frame, const double* uv, double* profileEnd, double* angleEnd)
{
    // Picks the range ends by the half of the surface the point is in. With a middle of 5, u = 8
    // is high, or low when mirrored; exactly 5 is high unmirrored and low mirrored.
    const bool a = frame.mirrorU ? uv[0] < frame.mid[0] : uv[0] >= frame.mid[0];
    const bool b = frame.mirrorV ? uv[1] < frame.mid[1] : uv[1] >= frame.mid[1];
    const bool profileHigh = frame.swap ? b : a;
    const bool angleHigh = frame.swap ? a : b;
    *profileEnd = profileHigh ? frame.profileRange[1] : frame.profileRange[0];
    *angleEnd = angleHigh ? frame.angleRange[1] : frame.angleRange[0];
}

bool savedPcurvePointAt(const SpTrevolvePROJframe& frame, double x, double* uv)
{
    if (!frame.use) return false;
    const SpTrefLIST<SpTgeomBSPLcrv>& chain = oldChain(*frame.use);
    if (chain.isEmpty()) return false;
    SpTgeomBSPLcrv* first = chain.head->value;
    SpTgeomBSPLcrv* last = chain.head->previous->value;
    if (!first || !last) return false;
    // For a use against its edge the parameter is mirrored within the chain: over 0 to 10, edge
    // parameter 3 reads the chain at 7.
    if (!frame.sameDirection) x = last->rangeEnd() + first->rangeStart() - x;
    // The last piece serves parameters beyond the chain's end, clamped to its own end below. At a
    // joint the earlier piece wins.
    SpTgeomBSPLcrv* piece = last;
    for (SpTpLiter<SpTgeomBSPLcrv> it(chain); it.advance();)
        if (it.item() && it.item()->rangeEnd() >= x) {
            piece = it.item();
            break;
        }
    double p[3];
    piece->evalDerivs(std::min(x, piece->rangeEnd()), 0, p, false, false);
    uv[0] = p[0];
    uv[1] = p[1];
    return true;
}

// Gives each pole the angle of the next regular point, so no false jump shows up at it. For pole,
// 0.4, pole, 1.9, pole the angles become 0.4, 0.4, 1.9, 1.9, 1.9.
void fillPoleAngles(std::vector<double>& points, const std::vector<bool>& isPole)
{
    const int n = static_cast<int>(isPole.size());
    for (int i = 0; i < n; ++i) {
        if (!isPole[i]) continue;
        int from = i + 1;
        while (from < n && isPole[from]) ++from;
        // Nothing regular follows: the previous point (resolved already), else 0 for a sequence
        // of poles only.
        if (from >= n) from = i - 1;
        points[2 * static_cast<size_t>(i) + 1] = from >= 0 ? points[2 * static_cast<size_t>(from) + 1] : 0.0;
    }
}

SpTgeomBSPLcrv* projectCurveOntoRevolution(SpTprjSPTREVOLVEsrf& projector, SpTgeomBSPLcrv& curve,
                                           SpTrevolvePROJframe& frame, SpTtolerances& tol, double bodySize)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, 0.5 * (frame.directionLengths[0] + frame.directionLengths[1])));
    double tolerances[2];
    coordinateTolerances(frame, tol, tolerances);

    Polyline line;
    curve.tessellate(1.5f, bodySize, &line.count, &line.points, &line.params, 0);
    // A curve with many control points but fewer samples than that is sampled again with the other
    // setting. After the swap the first arrays are freed with finer.
    if (line.count > 0 && curve.n() + 1 > 50 && line.count < curve.n() + 1) {
        Polyline finer;
        curve.tessellate(2.0f, bodySize, &finer.count, &finer.points, &finer.params, 0);
        std::swap(line.count, finer.count);
        std::swap(line.points, finer.points);
        std::swap(line.params, finer.params);
    }
    if (line.count <= 0 || !line.points || !line.params) return nullptr;

    Projection p(projector, curve, tol, bodySize);
    p.run(line.points, line.params, line.count, 0);
    // Pole angles must be settled before the split below, which looks for jumps between
    // neighbouring angles.
    fillPoleAngles(p.points, p.poles);

    bracket.pushParameterScale(std::max(frame.profileRange[1] - frame.profileRange[0],
                                        frame.angleRange[1] - frame.angleRange[0]));
    SpTbasicARRAY<SpTindexRANGE> runs(4);
    splitAtAngleJumps(static_cast<int32_t>(p.params.size()), p.points.data(), frame.profileClosed, true, runs);
    if (runs.count == 0) return nullptr;
    return fitRuns(p, runs, tolerances, tol);
}

void buildRevolvedPcurves(SpTdbFACE& face, SpTrevolveSRF& revolution, SpTtolerances& tol, const SpTanalyCRV* profile)
{
    if (!face.surface || !revolution.profile) return;
    SpTrevolvePROJframe frame;
    const int row = revolution.rowIndex;
    farthestRowFromAxis(*face.surface, row, revolution.axisPoint, revolution.axis, &frame.angleLength);
    // The revolution itself is changed: its profile is reversed in place and its row index becomes
    // 1. The local row keeps the old value, which fillFrame still needs to pick surface directions
    // and sides.
    if (row == 0) {
        revolution.rowIndex = 1;
        revolution.profile->reverse();
        frame.mirrorV = 1;
        frame.swap = 1;
    }
    fillFrame(face, revolution, profile, row, frame, tol);
    const double bodySize = faceBodySize(face);
    SpTprjSPTREVOLVEsrf projector(revolution, frame, profile, *face.surface);

    std::vector<SpTdbEDGEuse*> poleUses;
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();) {
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
            SpTdbEDGEuse* use = u.item();
            if (use->isVertexUse()) {
                // Pole uses wait until the edge uses are done, since their segments start and end
                // on the neighbours' new p-curves.
                if (use->countPcurves() > 0) poleUses.push_back(use);
                continue;
            }
            SpTdbEDGE* edge = use->edge();
            if (use->countPcurves() == 0 || !edge || !edge->curve) continue;
            // The projector holds this frame by reference, so these assignments point it at the
            // current use.
            frame.use = use;
            frame.sameDirection = use->sense == 0;
            frame.minStep = (edge->curve->rangeEnd() - edge->curve->rangeStart()) * kMinStepFraction;
            SpTgeomBSPLcrv* fresh = projectCurveOntoRevolution(projector, *edge->curve, frame, tol, bodySize);
            // The projection follows the edge's direction; the p-curve must follow the use.
            if (fresh && !frame.sameDirection) fresh->reverse();
            // Has to come before the clearing, while the use still has its old p-curves.
            keepSplitPcurves(use);
            use->clearPcurves();
            if (fresh) use->addPcurve(fresh);
        }
    }
    frame.use = nullptr;
    for (SpTdbEDGEuse* use : poleUses) bridgePoleUse(*use, frame);
}
