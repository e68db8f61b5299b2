// Curve comparison: end matching, sampled deviation and arc-length agreement.
#include "geometry/CurveMatching.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/CurveLength.h"
#include "geometry/NotBuilt.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <cmath>
#include <memory>
#include <utility>

namespace {

// Both end points of a curve, read once so that the pairings can be compared without evaluating
// again.
struct Ends {
    double start[3], end[3];
    explicit Ends(const SpTgeomBSPLcrv& c)
    {
        c.getStartPoint(start);
        c.getEndPoint(end);
    }
};

// c is the squared tolerance. Both tests are strict, so a distance of exactly the tolerance is
// neither near nor far.
bool near(const double* p, const double* q, double c) { return distanceSquared(p, q, 3) < c; }
bool far(const double* p, const double* q, double c) { return distanceSquared(p, q, 3) > c; }

// Closed curves match their ends either way round, so the start tangents decide.
int orientationOfClosedPair(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b)
{
    double a6[6], b6[6]; // point, then unit tangent
    // Without a tangent on either curve the pair is taken as running against each other.
    if (a.evalUnitTangent(a.rangeStart(), a6, false) != 1) return 1;
    if (b.evalUnitTangent(b.rangeStart(), b6, false) != 1) return 1;
    // Only the sign of the dot product counts; perpendicular tangents give 0 and so orientation 1.
    return a6[3] * b6[3] + a6[4] * b6[4] + a6[5] * b6[5] > 0.0 ? 0 : 1;
}

// -1 when neither pairing of the ends holds.
int orientationFromEnds(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, double c)
{
    const Ends A(a), B(b);
    if (near(A.start, B.start, c) && near(A.end, B.end, c)) {
        // One closed curve is enough: with both pairs of ends already matched, the other's ends
        // are close together too.
        const bool closed = near(A.start, A.end, c) || near(B.start, B.end, c);
        return closed ? orientationOfClosedPair(a, b) : 0;
    }
    if (near(A.start, B.end, c) && near(A.end, B.start, c)) return 1;
    return -1;
}

bool endsApart(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, int orientation, double c)
{
    // The check for an orientation the caller has fixed: one pair of ends too far apart rejects
    // it, and values other than 0 and 1 are not tested.
    const Ends A(a), B(b);
    if (orientation == 0) return far(A.start, B.start, c) || far(A.end, B.end, c);
    if (orientation == 1) return far(A.start, B.end, c) || far(A.end, B.start, c);
    return false;
}

bool arcLengthsAgree(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, double tolerance, const double* given,
                     SpTtolerances& tol)
{
    const double la = given ? given[0] : arcLengthBetween(a, a.rangeStart(), a.rangeEnd(), tol);
    const double lb = given ? given[1] : arcLengthBetween(b, b.rangeStart(), b.rangeEnd(), tol);
    const double longer = std::fmax(la, lb), diff = std::fabs(la - lb);
    // Any one condition suffices. Lengths 10 and 9.2 agree, since 0.8 is below a tenth of 10; 10
    // and 8.9 agree only if the tolerance is above 1.1.
    return longer < tol.computationalAccuracy || diff < tolerance || diff < 0.1 * longer;
}

} // namespace

double curveDeviation(int orientation, SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, double tolerance, SpTtolerances& tol,
                      double sampling, const double* lengths, SpTbasicARRAY<double>* paramsOnA,
                      SpTbasicARRAY<double>* paramsOnB, int* intervals)
{
    // Sample the curve of the higher degree: the lower one cannot hide a bump between samples.
    const bool exchanged = b.degree() > a.degree();
    // From here on the work is in terms of sampled and other; equal degrees sample a. The lists
    // are turned back to a and b at the end.
    SpTgeomBSPLcrv& sampled = exchanged ? b : a;
    SpTgeomBSPLcrv& other = exchanged ? a : b;
    int count = 0;
    double *rawPoints = nullptr, *rawParams = nullptr;
    sampled.tessellate(1.0f, 0.0, &count, &rawPoints, &rawParams, 5);
    // The raw arrays are owned at once, so every early return below frees them.
    std::unique_ptr<double[]> points(rawPoints), params(rawParams);

    const bool lists = paramsOnA || paramsOnB;
    SpTbasicARRAY<double> found(count > 0 ? count : 1);
    const bool backward = orientation == 1;
    if (lists) found.append(backward ? other.rangeEnd() : other.rangeStart());
    double result = -DBL_MAX;
    if (count > 2) {
        // The search is a hook that may be unset; it is needed only when there are interior
        // samples.
        if (!curveClosestPointFrom) throwNotBuilt("curveClosestPointFrom");
        // Carries a parameter step over to the other curve in proportion to the ranges. Sampled
        // over [0, 1] with a first step of 0.25 and the other over [0, 4], h is 1 and the first
        // guess 1, or 3 when running backward.
        const double ratio = (other.rangeEnd() - other.rangeStart()) / (sampled.rangeEnd() - sampled.rangeStart());
        const double h = (params[1] - params[0]) * ratio;
        double guess = backward ? other.rangeEnd() - h : other.rangeStart() + h;
        for (int i = 1; i + 1 < count; ++i) {
            // bound goes in as the largest distance allowed and is read back as the distance
            // found. guess is passed by address too, so each search starts from where the last one
            // ended.
            double foot[3], bound = tolerance;
            const int status = curveClosestPointFrom(other, points.get() + 3 * i, &guess, foot, &bound, tol, sampling,
                                                     false);
            if (status != 1 || bound > tolerance) return DBL_MAX;
            result = std::fmax(result, bound);
            if (lists) found.append(guess);
        }
    }
    // Samples near the other curve do not show that all of it is covered; comparing the lengths
    // does. The given lengths are in the order a, b, whichever curve was sampled.
    if (!arcLengthsAgree(a, b, tolerance, lengths, tol)) return DBL_MAX;
    if (lists) {
        SpTbasicARRAY<double> samples(count > 0 ? count : 1);
        for (int i = 0; i < count; ++i) samples.append(params[i]);
        // When the curves were exchanged the samples lie on b, so the two lists change places.
        SpTbasicARRAY<double>& onA = exchanged ? found : samples;
        SpTbasicARRAY<double>& onB = exchanged ? samples : found;
        if (paramsOnA) *paramsOnA = std::move(onA);
        if (paramsOnB) *paramsOnB = std::move(onB);
    }
    if (intervals) *intervals = count - 1;
    return result;
}

bool SpTgeomBSPLcrv::matchesCurve(SpTgeomBSPLcrv& other, int* orientation, double tolerance, SpTtolerances& tol,
                                  double sampling)
{
    const double c = tolerance * tolerance;
    // Works on a copy: the caller's orientation is overwritten only when the curves match.
    int o = *orientation;
    if (o == -1) {
        o = orientationFromEnds(*this, other, c);
        if (o == -1) return false;
    } else if (endsApart(*this, other, o, c)) {
        return false;
    }
    // Only DBL_MAX means failure; -DBL_MAX, when no interior sample was tested, passes on the ends
    // and lengths alone.
    if (curveDeviation(o, *this, other, tolerance, tol, sampling) == DBL_MAX) return false;
    *orientation = o;
    return true;
}
