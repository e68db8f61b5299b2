// The nearest place, or the plane crossing, on the surface image of a chain of p-curve pieces.
#include "algorithms/SpTprjPCRVchain.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SurfaceProjectionSteps.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/LinearSolvers.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Searches a chain of p-curve pieces for the place whose surface image is nearest a target point
// or crosses a plane through it. project runs the strategies in order until one converges, each
// with fresh records; walkChain passes the search from piece to piece, and iterateOnPiece steps
// between the knot spans of one piece. Steps come from linearStep or quadraticStep and may be
// replaced by a bracketed crossing. The target, direction, current piece and its tolerances are
// shared state, so setPiece must run before a piece is iterated.
constexpr int kChunkSize = 10;
constexpr int kMaxSteps = 15;
constexpr int kMaxBracketPasses = 10;
constexpr int kMaxHalvings = 50;
// Within this of a span's upper knot the piece is evaluated from the span below.
constexpr double kUpperKnotBand = 1e-8;
// An opposite-side pass this late (steps taken plus passes) is taken as the bracket at once.
constexpr int kLateBracket = 4;

double dot(const double* a, const double* b) { return dotProduct(a, b, 3); }

// The strategies project tries in turn.
struct Strategy {
    bool needsDirection;
    bool firstOrder;
    bool bracketing;
    bool fixedDirection;
};
// Without a direction only the third and sixth rows run, a first-order and then a second-order
// search for the foot point. The first row that converges gives the answer, so the order matters.
constexpr Strategy kStrategies[] = {
    {true, true, false, true}, {true, true, true, true},    {false, true, false, false},
    {true, true, true, false}, {true, false, false, true}, {false, false, false, false},
};

} // namespace

// S holds the point, then Su, Sv, Suu, Suv and Svv, three numbers each. d1 and d2 keep their zeros
// when evaluate is asked for a lower order.
struct SpTprjPCRVchain::Evaluation {
    double t = 0.0;
    double C[9] = {};  // (u, v) and its first and second derivatives (z unused)
    double S[18] = {}; // surface point and partial derivatives
    double d1[3] = {}; // first derivative of the image
    double d2[3] = {}; // second derivative of the image
    double g[3] = {};  // point - S
    double dist = 0.0;
    double unit[3] = {};
};

SpTprjPCRVchain::SpTprjPCRVchain(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv* const* pieces, int m, SpTtolerances& tol)
    : surface(&surface), pieces(pieces), count(m), tol(&tol)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    positionTol = tol.currentAccuracy() * tol.currentScale();
}

void SpTprjPCRVchain::reset()
{
    // The chunks stay allocated for newCandidate to hand out again, so pointers to their records
    // must be dropped here. overallBest is a copy and survives.
    for (int i = 0; i < used; ++i) chunks[i / kChunkSize][i % kChunkSize].squaredDistance = -1.0;
    used = 0;
    current = best = nullptr;
}

SpTprjCANDIDATE* SpTprjPCRVchain::newCandidate(double t, int piece)
{
    // With one chunk and used at 10 the list is full: a second chunk is added and the record goes
    // to chunks[1][0].
    if (used == static_cast<int>(chunks.size()) * kChunkSize) chunks.push_back(std::make_unique<SpTprjCANDIDATE[]>(kChunkSize));
    SpTprjCANDIDATE* c = &chunks[used / kChunkSize][used % kChunkSize];
    ++used;
    *c = SpTprjCANDIDATE();
    c->t = t;
    c->piece = piece;
    return c;
}

void SpTprjPCRVchain::setPiece(int piece)
{
    currentPiece = piece;
    const SpTgeomBSPLcrv& c = *pieces[piece];
    const double range = c.rangeEnd() - c.rangeStart();
    // Both limits follow the piece's parameter range, so they must be renewed on every change of
    // piece. Over 0 to 4, quadraticStep drops roots longer than 8.
    parameterTol = tol->currentAccuracy() * range;
    stepLimit = 2.0 * range;
}

void SpTprjPCRVchain::startSearch(double t, int piece)
{
    setPiece(piece);
    const bool given = t != DBL_MAX && std::isfinite(t);
    if (given) {
        // The start gets a record of its own, since the search goes on in a second one and may end
        // farther away; best can then still be the start.
        current = newCandidate(t, piece);
        recordCandidate();
    }
    const SpTgeomBSPLcrv& c = *pieces[piece];
    current = newCandidate(given ? t : 0.5 * (c.rangeStart() + c.rangeEnd()), piece);
}

void SpTprjPCRVchain::evaluate(int piece, double t, int order, bool leftBias, Evaluation& e) const
{
    e.t = t;
    pieces[piece]->evalDerivs(t, order, e.C, leftBias, false);
    surface->evalDerivs(e.C[0], e.C[1], order, e.S, nullptr, false);
    for (int i = 0; i < 3; ++i) {
        e.g[i] = target[i] - e.S[i];
        if (order >= 1) e.d1[i] = e.S[3 + i] * e.C[3] + e.S[6 + i] * e.C[4];
        if (order >= 2)
            e.d2[i] = e.S[9 + i] * e.C[3] * e.C[3] + 2.0 * e.S[12 + i] * e.C[3] * e.C[4] + e.S[15 + i] * e.C[4] * e.C[4] +
                      e.S[3 + i] * e.C[6] + e.S[6 + i] * e.C[7];
    }
    e.unit[0] = e.unit[1] = e.unit[2] = 0.0;
    normalizeVectorLength(e.unit, e.g, &e.dist, 3);
}

// Measures on currentPiece. side carries the length of direction, which is not normalized;
// currentOnPlane divides it out.
double SpTprjPCRVchain::distanceAt(double t, double* side, double* unitError)
{
    Evaluation e;
    evaluate(currentPiece, t, 0, false, e);
    std::copy(e.unit, e.unit + 3, unitError);
    *side = direction ? dot(direction, e.g) : 0.0;
    return e.dist;
}

void SpTprjPCRVchain::recordCandidate()
{
    Evaluation e;
    evaluate(current->piece, current->t, 0, false, e);
    current->squaredDistance = e.dist * e.dist;
    std::copy(e.S, e.S + 3, current->point);
    if (!best || current->squaredDistance < best->squaredDistance) best = current;
    if (overallBest.squaredDistance < 0.0 || current->squaredDistance < overallBest.squaredDistance)
        overallBest = *current;
}

double SpTprjPCRVchain::linearStep(const Evaluation& e, const double* o) const
{
    const double slope = dot(e.d1, o);
    // Where the image does not advance along o there is no usable step. The zero ends a
    // first-order search as converged, and runStrategy then checks a crossing search against the
    // plane.
    if (std::fabs(slope) < toleranceSettings.computationalAccuracy) return 0.0;
    return dot(e.g, o) / slope;
}

void SpTprjPCRVchain::quadraticStep(const Evaluation& e, const double* o, bool footMode, double s0, double s1,
                                    double* next, int* flag, double* delta)
{
    double steps[4] = {linearStep(e, o), 0.0, 0.0, 0.0};
    int n = 1;
    // Newton's step on the foot condition: the steps along the tangent alone settle only
    // linearly, and not at all where the distance matches the radius of curvature.
    const double slope = dot(e.d1, e.d1) - dot(e.g, e.d2);
    // The foot function g . C' has the derivative g . C'' - C' . C', hence this quotient: with C'
    // . C' = 4, g . C'' = 2 and g . C' = 1 the step is 0.5.
    if (footMode && std::fabs(slope) >= toleranceSettings.computationalAccuracy) steps[n++] = dot(e.g, e.d1) / slope;
    double roots[2];
    int status = 0;
    const int nr = solveQuadratic(0.5 * dot(e.d2, o), dot(e.d1, o), -dot(e.g, o), toleranceSettings.computationalAccuracy,
                                  &roots[0], &roots[1], &status);
    for (int i = 0; i < nr; ++i)
        if (std::fabs(roots[i]) <= stepLimit) steps[n++] = roots[i];
    double bestE = DBL_MAX;
    for (int i = 0; i < n; ++i) {
        double clipped, side, unit[3];
        int f;
        clipStepToSpan(e.t, steps[i], s0, s1, &clipped, &f);
        const double d = distanceAt(clipped, &side, unit);
        // The first candidate is taken whatever its distance, so the outputs are set on every
        // call; later ones must be nearer. delta keeps the unclipped step, so that a step cut off
        // at a span's end does not pass for convergence.
        if (i > 0 && d * d >= bestE) continue;
        bestE = d * d;
        *next = clipped;
        *flag = f;
        *delta = steps[i];
    }
}

bool SpTprjPCRVchain::bisectCrossing(double a, double c, double* result)
{
    // Only a's side is measured. The caller must supply a c on the other side, or the halving
    // merely closes in on c.
    double unit[3], sideA = 0.0;
    distanceAt(a, &sideA, unit);
    double mid = 0.5 * (a + c);
    for (int i = 0; i < kMaxHalvings; ++i) {
        mid = 0.5 * (a + c);
        double side = 0.0;
        const double d = distanceAt(mid, &side, unit);
        if (d < positionTol || std::fabs(dot(direction, unit)) < toleranceSettings.computationalAccuracy ||
            !(std::fabs(a - c) > parameterTol)) {
            *result = mid;
            return true;
        }
        if (sideA * side <= 0.0) {
            c = mid;
        } else {
            a = mid;
            sideA = side;
        }
    }
    *result = mid;
    return false;
}

// Looks for a place on the other side of the plane from atA, then bisects between the two. Even on
// false *c may have moved, and iterateOnPiece takes it as the next place.
bool SpTprjPCRVchain::bracketCrossing(const Evaluation& atA, int stepCount, double s0, double s1, double* c)
{
    if (!direction) return false;
    const double a = atA.t, da = atA.dist, sigma = dot(direction, atA.unit);
    const double stepParam = *c;
    double cc = *c, kept = *c;
    bool oppositeMode = false, stopped = false;
    for (int pass = 0; pass < kMaxBracketPasses && !stopped; ++pass) {
        double side, unit[3];
        const double dc = distanceAt(cc, &side, unit);
        const double x = dot(direction, unit);
        const bool opposite = x * sigma <= 0.0;
        if (pass == 0) oppositeMode = opposite;
        if (pass > 0 && oppositeMode && !opposite) break; // keeps the last bracket
        if ((pass > 0 && !oppositeMode && opposite) || (opposite && stepCount + pass >= kLateBracket)) {
            kept = cc;
            break;
        }
        kept = cc;
        if (oppositeMode && (std::fabs(a - cc) < 10.0 * parameterTol || std::fabs(x) < 0.1)) break;
        double g;
        if (oppositeMode) {
            // Interpolates with the distances as weights: a = 0 at distance 3 and cc = 4 at
            // distance 1 give g = 3.
            g = (a * dc + cc * da) / (dc + da);
        } else {
            if (std::fabs(dc - da) < DBL_MIN) {
                *c = cc;
                return false;
            }
            // With both places on one side, the line through the two distances is extended to
            // zero: a = 0 at distance 4 and cc = 1 at distance 3 give 4, then cut to the span.
            g = std::clamp(a - (cc - a) * da / (dc - da), s0, s1);
        }
        // The new place fell back on a. With an opposite end in hand the bracket goes to
        // bisection; otherwise the search is nudged the way the step was heading, so that it does
        // not stay at a.
        if (std::fabs(a - g) < parameterTol) {
            if (opposite) break;
            *c = a + (stepParam >= a ? 4.0 : -4.0) * parameterTol;
            return false;
        }
        cc = g;
        if (pass == kMaxBracketPasses - 1) {
            *c = g;
            return false;
        }
    }
    double mid;
    // The breaks that lead here leave kept on the opposite side, as bisectCrossing needs.
    const bool found = bisectCrossing(a, kept, &mid);
    *c = found ? mid : kept;
    return found;
}

int SpTprjPCRVchain::iterateOnPiece(bool firstOrder, bool bracketing, bool fixedDirection, int* side)
{
    SpTgeomBSPLcrv& c = *pieces[currentPiece];
    SpTknotVEC& kv = c.knotVector;
    const double first = c.rangeStart(), last = c.rangeEnd();
    double t = std::clamp(current->t, first, last);
    int span = findKnotSpan(kv, t, false);
    // A span is entered at most once per call, which stops the search from swinging between two
    // neighbours for ever.
    std::vector<char> visited(kv.knotCount(), 0);
    visited[span] = 1;
    double s0 = kv.knots[span], s1 = kv.knots[span + 1];
    int flag = kStepInside;
    bool converged = false;
    *side = -1;
    for (int step = 0; step < kMaxSteps && !converged; ++step) {
        Evaluation e;
        evaluate(currentPiece, t, firstOrder ? 1 : 2, std::fabs(t - s1) < kUpperKnotBand, e);
        if (e.dist < positionTol) {
            current->t = t;
            recordCandidate();
            return kGeomFound;
        }
        // Without a fixed direction the step solves the foot condition (point - C) . C' = 0: along
        // the line of sight it would blow up next to every foot point off the image.
        double tangent[3];
        const double* o = fixedDirection && direction ? direction : tangent;
        // Where the image has no tangent, the line of sight serves as the direction instead.
        if (o == tangent && normalizeVector(tangent, e.d1, 3) != kVecOk) std::copy(e.unit, e.unit + 3, tangent);
        double next = t, delta = 0.0;
        if (firstOrder) {
            delta = linearStep(e, o);
            clipStepToSpan(t, delta, s0, s1, &next, &flag);
        } else {
            quadraticStep(e, o, o == tangent, s0, s1, &next, &flag, &delta);
        }
        if (bracketing && bracketCrossing(e, step, s0, s1, &next)) {
            // A bisected crossing is final, so the zero makes the test below end the loop. The
            // flag is read again from the new place, because the old one belonged to the replaced
            // step.
            delta = 0.0;
            flag = next >= s1 - parameterTol ? kStepAtUpper : (next <= s0 + parameterTol ? kStepAtLower : kStepInside);
        }
        if (!std::isfinite(next)) break; // a damaged piece or point: keep what was reached
        // On a piece over 0 to 1, a step from 0.8 cut off at 1 does not end the search. Only when
        // the next step from 1 is also cut back to 1 does it converge, with the flag telling which
        // end was pushed against.
        if (std::fabs(delta) < parameterTol || (next == t && (t == first || t == last))) {
            t = next;
            converged = true;
            break;
        }
        t = next;
        if (flag == kStepInside) continue;
        // On into the neighbouring span; the piece's ends have none.
        const bool right = flag == kStepAtUpper;
        if (right ? s1 >= last : s0 <= first) continue;
        span = findKnotSpan(kv, right ? s1 : s0, !right);
        if (visited[span]) {
            current->t = t;
            recordCandidate();
            return kGeomBudgetSpent;
        }
        visited[span] = 1;
        s0 = kv.knots[span];
        s1 = kv.knots[span + 1];
    }
    current->t = t;
    recordCandidate();
    if (!converged) return kGeomBudgetSpent;
    if (flag == kStepAtUpper && s1 >= last) *side = 1;
    if (flag == kStepAtLower && s0 <= first) *side = 0;
    return kGeomFound;
}

bool SpTprjPCRVchain::currentOnPlane()
{
    // Direction (0,0,2) and an offset of (0,0,3) give a side of 6, and 6 / 2 = 3 is the true
    // distance from the plane. A zero direction has no plane and never passes.
    const double length = vectorLength(direction, 3);
    if (!(length > 0.0)) return false;
    double side = 0.0, unit[3];
    distanceAt(current->t, &side, unit);
    return std::fabs(side) / length <= positionTol;
}

int SpTprjPCRVchain::runStrategy(bool firstOrder, bool singlePiece, bool bracketing, bool fixedDirection)
{
    const int result = walkChain(firstOrder, singlePiece, bracketing, fixedDirection);
    // A crossing search that stopped at the chain's end or at a turning point of the image, short
    // of the plane, found no crossing: the later strategies answer with the nearest point.
    if (result == kGeomFound && fixedDirection && direction && !currentOnPlane()) return kGeomBudgetSpent;
    return result;
}

int SpTprjPCRVchain::walkChain(bool firstOrder, bool singlePiece, bool bracketing, bool fixedDirection)
{
    for (;;) {
        int side = -1;
        const int result = iterateOnPiece(firstOrder, bracketing, fixedDirection, &side);
        if (singlePiece || result != kGeomFound || side == -1) return result;
        const int next = currentPiece + (side == 1 ? 1 : -1);
        if (next < 0 || next >= count) return kGeomFound;
        // A piece that already has a record in this strategy is not entered again; otherwise two
        // pieces that each push towards their common joint would hand the search back and forth.
        for (int i = 0; i < used; ++i)
            if (chunks[i / kChunkSize][i % kChunkSize].piece == next) return kGeomFound;
        // The walk goes on from the end that adjoins the piece it left.
        const SpTgeomBSPLcrv& n = *pieces[next];
        current = newCandidate(side == 1 ? n.rangeStart() : n.rangeEnd(), next);
        setPiece(next);
    }
}

int SpTprjPCRVchain::project(const double* point, double* t, int* piece, double* distance, const double* dir)
{
    if (count <= 0) return kGeomFailed;
    SpTtolBRACKET bracket(*tol);
    bracket.pushScale(std::max(tol->computationalAccuracy, surface->largestExtent()));
    std::copy(point, point + 3, target);
    direction = dir;
    overallBest = SpTprjCANDIDATE();
    const int startPiece = std::clamp(*piece, 0, count - 1);
    int result = kGeomBudgetSpent;
    for (const Strategy& s : kStrategies) {
        if (s.needsDirection && !dir) continue;
        reset();
        // *t is not changed inside the loop, so each strategy begins at the caller's place, not
        // where the last one stopped.
        startSearch(*t, startPiece);
        result = runStrategy(s.firstOrder, false, s.bracketing, s.fixedDirection);
        // With a direction, success may also come from a strategy that steps along the tangent, so
        // it does not by itself prove that the place lies on the plane.
        if (result == kGeomFound) break;
    }
    // A converged plane-crossing search answers where it converged: the start may lie nearer the
    // point without lying on the plane.
    const SpTprjCANDIDATE* chosen = result != kGeomFound ? &overallBest : (dir ? current : best);
    if (!chosen || chosen->squaredDistance < 0.0) return result;
    *t = chosen->t;
    *piece = chosen->piece;
    *distance = std::sqrt(chosen->squaredDistance);
    return result;
}
