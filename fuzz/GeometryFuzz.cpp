// libFuzzer entry point of the B-spline geometry: curves and surfaces built from the fuzz bytes
// (or read as native records) go through the operations a file reader's caller runs on them.
// Any answer is fine; a crash, a leak, undefined behaviour or a hang is not.
#include "algorithms/ConicFit.h"
#include "algorithms/CurveClosestPoint.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/BsplineJoining.h"
#include "algorithms/CurveIntersection.h"
#include "algorithms/DirectionalPoints.h"
#include "algorithms/FacePointLocation.h"
#include "algorithms/ImplicitIntersection.h"
#include "algorithms/SpTcrvCRVintsec.h"
#include "algorithms/PcurveProjection.h"
#include "algorithms/SpTfaceDOMAIN.h"
#include "algorithms/SpTprjPCRVchain.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "algorithms/SurfaceProjectionSteps.h"
#include "algorithms/TangentPlaneSteps.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundaryDirection.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/CurveClamping.h"
#include "geometry/CurveEval.h"
#include "geometry/CurveExtension.h"
#include "geometry/CurveMatching.h"
#include "geometry/CurveLength.h"
#include "geometry/CurveTessellation.h"
#include "geometry/KnotRefinement.h"
#include "geometry/PcurveClipping.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SubCurves.h"
#include "geometry/SurfaceEval.h"
#include "geometry/SurfaceRecognition.h"
#include "geometry/SurfaceSides.h"
#include "modeldb/BsplineRecords.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Hands out the fuzz bytes as small values; zeros once they run out.
struct FuzzBytes {
    // Borrowed from libFuzzer for the length of one run; nothing here copies or frees it.
    const uint8_t* data;
    size_t size;
    // The one cursor that building and all operation groups share. It moves only while below size,
    // so size - at cannot wrap around. An operation that draws one byte more or less shifts what
    // everything after it reads.
    size_t at = 0;

    // Past the end this gives 0, which settles all later choices: flag() is false, upTo() is 0,
    // paramFor() returns the start of the range, and real() returns NaN, because its kind 0 is the
    // NaN case.
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // The limit is inclusive: upTo(12) yields 0 to 12, and byte 27 gives 27 % 13 = 1. A limit of
    // zero or less returns 0 without using a byte. A single byte is drawn, so no result exceeds
    // 255.
    int upTo(int limit) { return limit <= 0 ? 0 : byte() % (limit + 1); }
    bool flag() { return byte() & 1; }
    // Mostly ordinary numbers, sometimes the values that break arithmetic.
    double real()
    {
        // Seven of the sixteen kinds give special values and the other nine fall to the default,
        // so slightly more than half of the numbers are ordinary.
        const uint8_t kind = byte();
        switch (kind % 16) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return 0.0;
        case 4: return 1e300;
        case 5: return -1e-300;
        // Eight further bytes become the bit pattern of a double, so subnormals, huge values and
        // NaNs with a payload can occur too. memcpy does this without breaking the aliasing rules.
        case 6: {
            double v = 0.0;
            uint8_t raw[sizeof v];
            for (uint8_t& b : raw) b = byte();
            std::memcpy(&v, raw, sizeof v);
            return v;
        }
        // Steps of 1/16 from -8.0 (byte 0) through 0.0 (byte 128) to 7.9375 (byte 255). They are
        // exact in binary and few in number, so coincident points and equal coordinates turn up
        // often.
        default: return (static_cast<int>(byte()) - 128) / 16.0;
        }
    }
    // Knots either as given or made non-decreasing (what a reader hands over).
    void knots(double* out, int count, bool sorted)
    {
        // Sorted knots take only the eight values 0, 0.5 up to 3.5, so repeated knots are common
        // and all of them may be equal, which leaves an empty range. Bytes 9, 3, 16 give 0.5, 1.5,
        // 0 and end up as 0, 0.5, 1.5. The unsorted branch must not reach std::sort, since a NaN
        // breaks the ordering it relies on.
        for (int i = 0; i < count; ++i) out[i] = sorted ? (byte() % 8) / 2.0 : real();
        if (sorted) std::sort(out, out + count);
    }
};

// The parameter to evaluate at: inside the range, at its ends, or anything.
double paramFor(FuzzBytes& in, double a, double b)
{
    // One byte picks the case. The default case spends a second byte on a fraction of the range
    // with both ends reachable: for a = 0 and b = 3.5, byte 51 gives 51 / 255 = 0.2 and so 0.7.
    // Only case 2 can leave a finite range.
    switch (in.byte() % 4) {
    case 0: return a;
    case 1: return b;
    case 2: return in.real();
    default: return a + (b - a) * (in.byte() / 255.0);
    }
}

// Returns a new curve that the caller must release, or null when the constructor throws. With raw
// set, the knots are arbitrary doubles in any order; otherwise they are sorted.
SpTgeomBSPLcrv* buildCurve(FuzzBytes& in, bool raw)
{
    // Degree and n are drawn independently, so n may be smaller than the degree. Here n is the
    // index of the last control point, which makes n + 1 points.
    int degree = in.upTo(12);
    int n = in.upTo(64);
    // Sizes the constructor must refuse (larger accepted ones are the caller's to bound).
    if (in.byte() == 0xFF) n = in.flag() ? -1 - in.upTo(200) : std::numeric_limits<int32_t>::max() - in.upTo(90);
    // Replaces the degree by 90 to 110, whatever n was chosen before.
    if (in.byte() == 0xFE) degree = 90 + in.upTo(20);
    const bool nonRational = in.flag(), is2D = in.flag();
    SpTgeomBSPLcrv* curve = nullptr;
    // Only the construction is guarded. When a constructor throws, the new expression frees its
    // own memory, so there is nothing to delete before returning null.
    try {
        curve = new SpTgeomBSPLcrv(n, degree, nonRational, is2D);
    } catch (const std::exception&) {
        return nullptr;
    }
    in.knots(curve->knots(), curve->knotVector.knotCount(), !raw);
    // In a rational curve the last component of each point is the weight: half of the flag values
    // make it 1.0, the others leave it to real(), so zero, negative and NaN weights occur. A
    // non-rational curve has no such component and spends no flag byte on it.
    for (int i = 0; i <= n; ++i)
        for (int c = 0; c < curve->dim; ++c)
            curve->controlPoint(i)[c] = (c == curve->dim - 1 && !nonRational) ? (in.flag() ? 1.0 : in.real())
                                                                               : in.real();
    return curve;
}

// The caller owns the result, which is null when the constructor throws. Each n is its degree plus
// 0 to 10, so unlike in buildCurve a direction has at least degree + 1 control points, and n stays
// at 16 or below.
SpTgeomBSPLsrf* buildSurface(FuzzBytes& in, bool raw)
{
    const int pU = in.upTo(6), pV = in.upTo(6);
    const int nU = pU + in.upTo(10), nV = pV + in.upTo(10);
    const bool nonRational = in.flag();
    SpTgeomBSPLsrf* surface = nullptr;
    try {
        surface = new SpTgeomBSPLsrf(nU, nV, pU, pV, nonRational, nullptr, in.flag(), in.flag(), 0);
    } catch (const std::exception&) {
        return nullptr;
    }
    in.knots(surface->uKnots.knots, surface->uKnots.knotCount(), !raw);
    in.knots(surface->vKnots.knots, surface->vKnots.knotCount(), !raw);
    // The control net is reached as the doubles directly behind the last V knot, so this depends
    // on the surface keeping its V knots and net in one block, in that order.
    double* net = surface->vKnots.knots + surface->vKnots.knotCount();
    // The cast comes before the multiplication so that the product is formed in size_t and not in
    // int.
    const size_t doubles = static_cast<size_t>(surface->pointCount()) * surface->dim;
    // Every fourth double is the weight of a rational surface, which takes four doubles per point.
    // The flag byte is drawn only at those places, because the tests before it stop the evaluation
    // elsewhere.
    for (size_t i = 0; i < doubles; ++i)
        net[i] = (!nonRational && i % 4 == 3 && in.flag()) ? 1.0 : in.real();
    return surface;
}

// A native record read from the rest of the bytes, as the file readers do.
void readRecords(FuzzBytes& in, SpTgeomBSPLcrv*& curve, SpTgeomBSPLsrf*& surface)
{
    const int32_t version = in.flag() ? 200 : 90;
    // The stream begins at the cursor but does not move it. The flag read below is therefore also
    // the first byte of the record, and the operations later draw their choices from the record's
    // own bytes.
    SpTdbREADstream stream(in.data + in.at, in.size - in.at);
    stream.setContext(nullptr, version, nullptr);
    if (in.flag())
        readBsplineCurve(stream, curve);
    else
        readBsplineSurface(stream, surface);
}

// Every reader refuses knots that are not finite and non-decreasing; only evaluation, boxes and
// sampling promise to survive such knots anyway, so damaged knots go to those operations alone.
constexpr int kRawCurveOps = 6;
// Both constants count the leading cases of a switch: 0 to 5 in runCurve and 0 to 2 in runSurface.
// An operation placed among those cases would also run on damaged knots, so one that needs ordered
// knots belongs behind them.
constexpr int kRawSurfaceOps = 3;

// Holds an operation's result just long enough to release it, so that a result nobody looks at
// does not show up as a leak.
template <class T> void dropResult(T* object)
{
    SpTrefHOLDER<T> held(object);
}

// Four rounds, each drawing a parameter and then an operation. The range is read once before the
// loop, so operations that alter a curve work on a copy and leave this one as it was for the later
// rounds and groups.
void runCurve(SpTgeomBSPLcrv& curve, FuzzBytes& in, bool raw)
{
    SpTtolerances& tol = toleranceSettings;
    const double a = curve.rangeStart(), b = curve.rangeEnd();
    double out[64];
    for (int k = 0; k < 4; ++k) {
        const double t = paramFor(in, a, b);
        // Ordered knots select among 24 values: 0 to 22 have their own case and 23 falls to the
        // default. Changing the modulus remaps the selector bytes of existing inputs to other
        // operations.
        switch (in.byte() % (raw ? kRawCurveOps : 24)) {
        case 0: curve.evalDerivs(t, in.upTo(2), out, in.flag(), in.flag()); break;
        case 1: curve.evalUnitTangent(t, out, in.flag()); break;
        case 2: curve.frameAt(t, out); break;
        case 3: curve.getBoundingBox(in.flag()); curve.clearCaches(true); break;
        case 4: {
            int count = 0;
            double *points = nullptr, *params = nullptr;
            // The first argument runs from 0 to 2.0 in steps of 0.1, zero included. Both arrays
            // come back as new[] memory for the caller to free; they start as null, so delete[] is
            // harmless if nothing was produced.
            curve.tessellate(static_cast<float>(in.upTo(20)) / 10.0f, 1.0, &count, &points, &params, in.upTo(4));
            delete[] points;
            delete[] params;
            break;
        }
        case 5: {
            int count = 0;
            double *points = nullptr, *params = nullptr;
            // The offset keeps a finite tolerance at 0.001 or more. Without it a zero or tiny
            // value would ask for an enormous number of samples and look like a hang. NaN and
            // infinity still pass through.
            curve.sampleByChordTolerance(std::fabs(in.real()) + 1e-3, &count, &points, &params);
            delete[] points;
            delete[] params;
            break;
        }
        case 6: {
            double values[4];
            // At most four values, to fit the array. They are neither sorted nor distinct, and m
            // may be zero.
            const int m = in.upTo(4);
            for (int i = 0; i < m; ++i) values[i] = paramFor(in, a, b);
            dropResult(insertKnots(curve, m, values));
            break;
        }
        case 7: dropResult(toBezierJoined(curve)); break;
        case 8: {
            // Set to null first, so that a split which leaves an output untouched does not release
            // a stray pointer.
            SpTgeomBSPLcrv *first = nullptr, *second = nullptr;
            splitAt(curve, t, &first, &second);
            dropResult(first);
            dropResult(second);
            break;
        }
        case 9: dropResult(elevateDegree(curve, curve.degree() + in.upTo(3))); break;
        case 10: {
            SpTgeomBEZcrv bezier(curve);
            // The test keeps the remainder from dividing by zero when there are no segments, and
            // the remainder keeps the index below segmentCount.
            if (bezier.segmentCount > 0) bezier.selectSegment(in.byte() % bezier.segmentCount);
            break;
        }
        // The two parameters are independent, so the interval may be reversed, empty or partly
        // outside the curve.
        case 11: dropResult(subCurve(curve, t, paramFor(in, a, b))); break;
        case 12: dropResult(asClamped(curve)); break;
        case 13: {
            SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(curve));
            copy->clampEnds(tol);
            break;
        }
        case 14: arcLengthBetween(curve, t, paramFor(in, a, b), tol); break;
        case 15: dropResult(recogniseAnalyticCurve(curve, tol, in.flag())); break;
        case 16: {
            double centre[3], radius = 0.0;
            matchCircle(curve, t, centre, &radius, tol, 1 + in.upTo(8));
            break;
        }
        case 17: {
            // The steps build on each other: the copy is reversed, then given a new range, then
            // transformed, and the midpoint is evaluated on what results.
            SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(curve));
            copy->reverse();
            copy->reparametrize(t, paramFor(in, a, b), tol);
            copy->transform(SpTviewMATRIX(in.real(), in.real(), in.real()), in.flag());
            copy->evalMidPoint(out);
            break;
        }
        case 18: {
            int count = 0;
            double* kinks = significantKinks(curve, &count);
            delete[] kinks;
            break;
        }
        case 19: {
            double sums[64], joints[64];
            // buildCurve allows n up to 64 and a record may hold more, so longer curves are kept
            // away from the two fixed arrays of 64.
            if (curve.n() < 60) segmentTurningSums(curve, sums, joints);
            break;
        }
        case 20: {
            double fractions[3] = {0.25, 0.5, 0.75}, params[3];
            paramsAtLengthFractions(curve, fractions, 3, params, tol);
            break;
        }
        case 21: controlPolygonLength(curve); TurningAngle2D(curve); break;
        case 22: {
            SpTboxREC box;
            extendBoxByTessellation(curve, &box);
            break;
        }
        default: {
            double radius = 0.0;
            meanConicRadius(curve, &radius, tol);
            break;
        }
        }
    }
}

// Operations added after the seed corpus was made: they run after the first ones so that the
// stored seeds keep reaching what they were kept for.
void runCurveExtras(SpTgeomBSPLcrv& curve, FuzzBytes& in)
{
    const double a = curve.rangeStart(), b = curve.rangeEnd();
    // Selector 0 does nothing, and 0 is also what an exhausted input supplies. An input used up by
    // the earlier operations therefore passes through this group without running anything new.
    switch (in.byte() % 5) {
    case 1: {
        SpTgeomBSPLcrv *first = nullptr, *middle = nullptr, *last = nullptr;
        splitInThree(curve, paramFor(in, a, b), paramFor(in, a, b), &first, &middle, &last);
        dropResult(first);
        dropResult(middle);
        dropResult(last);
        break;
    }
    // Each index lies between -2 and 68, so negative, equal, swapped and past-the-end pairs all
    // occur.
    case 2: dropResult(subCurveBetweenKnots(curve, in.upTo(70) - 2, in.upTo(70) - 2)); break;
    case 3: dropResult(subCurveWrapping(curve, paramFor(in, a, b), paramFor(in, a, b))); break;
    case 4: {
        SpTrefARRAY<SpTgeomBSPLcrv> pieces;
        splitAtKinks(curve, pieces);
        break;
    }
    default: break;
    }
}

// The geometric algorithms over the curve: closest points, intersection with a second curve
// (or itself) and the location of points against the curve taken as a parameter-space loop.
void runCurveAlgorithms(SpTgeomBSPLcrv& curve, FuzzBytes& in)
{
    // A local object and not the shared toleranceSettings, because the intersection case pushes a
    // fuzzed scale onto it. On the shared one that scale would carry over into later operations
    // and later inputs.
    SpTtolerances tol;
    const double a = curve.rangeStart(), b = curve.rangeEnd();
    const double Q[3] = {in.real(), in.real(), in.real()};
    double t = paramFor(in, a, b), foot[3], distance = 0.0;
    switch (in.byte() % 4) {
    case 1: closestPoint(curve, Q, &t, foot, &distance, tol, in.real()); break;
    case 2: {
        // Passed by address as the starting bound of the search: the largest double sets
        // practically no limit, while a fuzzed one may be tiny, negative or NaN.
        double bound = in.flag() ? std::numeric_limits<double>::max() : in.real();
        closestPointFrom(curve, Q, &t, foot, &bound, tol, in.real(), in.flag());
        break;
    }
    case 3: {
        SpTgeomBSPLcrv* other = in.flag() ? buildCurve(in, false) : nullptr;
        SpTrefHOLDER<SpTgeomBSPLcrv> held(other);
        // Without a second curve, either because the flag was clear or because the constructor
        // refused its sizes, the curve is intersected with itself, which makes the two overlap
        // along their whole length.
        SpTgeomBSPLcrv& second = other ? *other : curve;
        SpTcrvCRVresults results;
        tol.pushScale(in.real());
        intersectCurve(curve, second, results, tol, in.flag() ? -1.0 : in.real());
        filterCrossings(curve, second, results, in.flag(), in.flag() ? -1.0 : in.real(), tol);
        break;
    }
    default: {
        SpTgeomBSPLcrv* loopCurves[1] = {&curve};
        SpTcrvCRVintsec loop(loopCurves, 1, 0);
        SpTcrvCRVintsec* loops[1] = {&loop};
        double P[2] = {in.real(), in.real()};
        int status = 0, loopIndex = 0, curveIndex = 0;
        double param = 0.0;
        // The loop index, curve index and parameter left by this call are handed on as they are to
        // pullPointIntoFace below.
        locateInFace(loops, 1, P, &status, &loopIndex, &curveIndex, &param, tol);
        const double C[2] = {in.real(), in.real()}, spans[2] = {in.real(), in.real()};
        const double tolerances[2] = {in.real(), in.real()};
        pullPointIntoFace(loops, 1, C, P, spans, tolerances, &loopIndex, &curveIndex, &param, tol);
        break;
    }
    }
}

void runSurfaceExtras(SpTgeomBSPLsrf& surface, FuzzBytes& in)
{
    const int d = in.flag();
    switch (in.byte() % 3) {
    case 1: {
        const double values[2] = {paramFor(in, surface.rangeStart(d), surface.rangeEnd(d)),
                                  paramFor(in, surface.rangeStart(d), surface.rangeEnd(d))};
        // One or two knots are inserted. Both values have been drawn by then, so the bytes read
        // for them do not depend on the count.
        dropResult(surface.insertKnots(d, 1 + in.flag(), values));
        break;
    }
    case 2: dropResult(surface.elevateDegree(d, surface.degree(d) + in.upTo(2))); break;
    default: break;
    }
}

// Operations on sides, extension and clipping: after all the others, for the same reason.
void runCurveSideOps(SpTgeomBSPLcrv& curve, FuzzBytes& in)
{
    SpTtolerances& tol = toleranceSettings;
    const double a = curve.rangeStart(), b = curve.rangeEnd();
    switch (in.byte() % 5) {
    case 1: dropResult(extended(curve, in.upTo(4), in.real(), in.real(), in.upTo(3))); break;
    case 2: {
        SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(curve));
        // Works on a copy because it trims the curve in place. collapsedSpans then examines the
        // trimmed curve under a tolerance of its own.
        removeCollapsedEndSegments(*copy, std::fabs(in.real()), tol);
        int* spans = nullptr;
        collapsedSpans(*copy, std::fabs(in.real()), &spans);
        delete[] spans;
        break;
    }
    case 3: {
        SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(curve));
        SpTbasicARRAY<uint8_t> flags;
        SpTbasicARRAY<double> knots;
        const double tolerances[2] = {std::fabs(in.real()), std::fabs(in.real())}, ranges[2] = {in.real(), in.real()};
        dropResult(clipPcurveToBound(*copy, paramFor(in, a, b), in.flag(), in.upTo(1), tolerances, ranges, flags, knots));
        break;
    }
    case 4: {
        // The first coordinate of each control point as a scalar function.
        SpTrefHOLDER<SpTgeomBSPLcrv> f(makeScalarBspline(curve.n(), curve.degree()));
        // f was made with the same n and degree, so its knot array has room for the curve's. With
        // the first coordinates as coefficients, its zeros are the places where that coordinate
        // function vanishes; a rational curve's weights are left out.
        std::copy_n(curve.knots(), curve.knotVector.knotCount(), f->knots());
        for (int i = 0; i <= curve.n(); ++i) f->points[i] = curve.controlPoint(i)[0];
        int count = 0;
        double* zeros = nullptr;
        scalarZeros(*f, &count, &zeros, tol);
        delete[] zeros;
        break;
    }
    default: break;
    }
}

// The parameters, the point and the direction are drawn ahead of the selector, so they use their
// bytes whichever operation follows. Selector 0, and so an exhausted input, goes to the default
// case, which does run operations.
void runSurfaceSideOps(SpTgeomBSPLsrf& surface, FuzzBytes& in)
{
    SpTtolerances& tol = toleranceSettings;
    double uv[2] = {paramFor(in, surface.rangeStart(0), surface.rangeEnd(0)),
                    paramFor(in, surface.rangeStart(1), surface.rangeEnd(1))};
    double X[3] = {in.real(), in.real(), in.real()};
    const int d = in.flag();
    switch (in.byte() % 8) {
    case 1: {
        closedDirections(surface, tol);
        isWhollyClosedAnalyticKind(surface, tol);
        int sides[4];
        uint8_t partly[4];
        collapsedSides(surface, tol, sides, partly);
        double param = 0.0;
        collapsedSideNearPoint(surface, X, &param, std::fabs(in.real()), tol);
        break;
    }
    case 2: {
        double dir[2] = {in.real(), in.real()};
        const double tols[2] = {std::fabs(in.real()), std::fabs(in.real())};
        int second = -1;
        findNearbyPoleOrSeam(surface, uv, dir, tols, &second, tol, in.flag());
        seamSideOfPoint(surface, uv, tols, &second, tol);
        break;
    }
    case 3: {
        const double D[3] = {in.real(), in.real(), in.real()};
        const double ref[2] = {in.real(), in.real()};
        // Replaces the fuzzed X by the surface point at uv, so that the snapping starts from a
        // point that matches its parameters.
        surface.evalDerivs(uv[0], uv[1], 0, X, nullptr, false);
        // Taken before the first snap, which may change uv, so that the second one starts from the
        // same parameters.
        double other[2] = {uv[0], uv[1]};
        snapUvAtSides(surface, X, uv, in.flag() ? D : nullptr, in.flag(), in.real(), tol);
        snapUvAtSidesWithRef(surface, ref, in.flag() ? D : nullptr, X, other, in.real(), tol);
        break;
    }
    case 4: {
        double interval[2] = {in.real(), in.real()};
        isBoundaryLineDegenerate(surface, interval, d, in.flag(), std::fabs(in.real()));
        innerRowEndsMeet(surface, d, in.flag(), tol);
        SpTgeomBSPLcrv *first = nullptr, *second = nullptr;
        startBoundaryCurves(surface, in.upTo(2), &first, &second);
        dropResult(first);
        dropResult(second);
        break;
    }
    case 5: {
        int orders[2] = {in.upTo(7), in.upTo(7)};
        const double starts[2] = {in.real(), in.real()}, ends[2] = {in.real(), in.real()};
        // Values from -1 to 2, as for the direction argument in the call below: byte 0 gives -1
        // and byte 3 gives 2, so numbers on either side of the two directions 0 and 1 are tried as
        // well.
        const int which[2] = {in.upTo(3) - 1, in.upTo(3) - 1};
        dropResult(extended(surface, in.upTo(3) - 1, orders, starts, ends, which));
        break;
    }
    case 6: dropResult(extendedAtOpenSides(surface, in.real(), tol)); break;
    case 7: {
        const double direction[3] = {in.real(), in.real(), in.real()};
        // The starting value is the parameter of the other direction: for d = 0 it is uv[1], for d
        // = 1 it is uv[0].
        double t = uv[1 - d];
        boundaryParamForDirection(surface, d, direction, in.flag(), &t, tol, in.flag(), in.flag());
        break;
    }
    default:
        boundaryStatus(surface, tol);
        dropResult(recogniseAnalytic(surface, tol, 0));
        break;
    }
}

// Directional points and closest points: last, so the bytes the operations before them read stay
// where their seeds put them.
void runCurveSearches(SpTgeomBSPLcrv& curve, FuzzBytes& in)
{
    SpTtolerances tol;
    double d[3] = {in.real(), in.real(), in.real()};
    // Half of the flag values leave the direction unnormalised, so the searches also meet long,
    // zero and non-finite vectors.
    if (in.flag()) normalizeVector(d, d, 3);
    double t = paramFor(in, curve.rangeStart(), curve.rangeEnd()), absCos = 0.0;
    switch (in.byte() % 3) {
    case 1: findCurveTangentPerpendicular(curve, &t, d, &absCos, tol); break;
    case 2: findCurveExtremeAlong(curve, &t, d, &absCos, tol); break;
    default: findCurveTangentParallel(curve, &t, d, &absCos, tol); break;
    }
}

void runSurfaceSearches(SpTgeomBSPLsrf& surface, FuzzBytes& in)
{
    SpTtolerances tol;
    double uv[2] = {paramFor(in, surface.rangeStart(0), surface.rangeEnd(0)),
                    paramFor(in, surface.rangeStart(1), surface.rangeEnd(1))};
    double d[3] = {in.real(), in.real(), in.real()}, absCos = 0.0;
    const double Q[3] = {in.real(), in.real(), in.real()};
    const double* hint = in.flag() ? d : nullptr;
    SpTprojDIRECTION direction;
    // The flag is tested first, and along stays null if no direction can be made from d. It
    // therefore points to direction only after makeProjectionDirection has succeeded.
    const SpTprojDIRECTION* along = in.flag() && makeProjectionDirection(d, direction) ? &direction : nullptr;
    double foot[3], distance = 0.0, cosine = 0.0;
    switch (in.byte() % 5) {
    case 1: closestPoint(surface, Q, uv, foot, &distance, tol, in.real(), hint, along, &cosine, nullptr, in.flag()); break;
    case 2: {
        // In this case distance goes in as a bound as well as coming out as a result, so it needs
        // a value other than the plain zero it starts with.
        distance = in.flag() ? std::numeric_limits<double>::max() : in.real();
        // The surface's own parameter square as a face: its boundary lies on the range.
        const double a = surface.rangeStart(0), b = surface.rangeEnd(0), c = surface.rangeStart(1), e = surface.rangeEnd(1);
        const double corners[8] = {a, c, b, c, b, e, a, e};
        SpTgeomBSPLcrv* sides[4];
        // The remainder closes the loop: for k = 3 the side starts at corners + 6, which is (a,
        // e), and ends at corners + 8 % 8, which is (a, c) again.
        for (int k = 0; k < 4; ++k) sides[k] = makeLineBspline(corners + 2 * k, corners + (2 * k + 2) % 8, 1, 2, false);
        SpTcrvCRVintsec loop(sides, 4, 0);
        SpTcrvCRVintsec* loops[1] = {&loop};
        SpTfaceDOMAIN face{loops, 1};
        refineClosestPointOnSurface(surface, Q, uv, foot, &distance, tol, in.real(), hint, in.flag(), along, &cosine,
                                    in.flag() ? &face : nullptr);
        // The loop does not own its sides. They are deleted only here, after the search that reads
        // them through the face has returned.
        for (SpTgeomBSPLcrv* side : sides) delete side;
        break;
    }
    case 3: {
        std::vector<SpTsurfaceFOOT> feet;
        allClosestPoints(surface, Q, tol, in.real(), hint, feet);
        break;
    }
    case 4: {
        // An iso-curve carried back into the surface's parameters.
        const int along = in.flag();
        SpTrefHOLDER<SpTgeomBSPLcrv> iso(surface.isoCurve(uv[1 - along], along));
        SpTrefARRAY<SpTgeomBSPLcrv> pcurves;
        double error = 0.0;
        // isoCurve may return null, for which there is nothing to project.
        if (iso) computePcurveOnSurface(*iso, surface, std::fabs(in.real()), std::fabs(in.real()), pcurves, tol, &error, false);
        break;
    }
    default: findSurfaceNormalParallel(surface, uv, d, std::fabs(in.real()), &absCos, nullptr, tol); break;
    }
}

// Joins, compatible sets and the comparison of the curve with a second one (or itself).
void runCurveJoins(SpTgeomBSPLcrv& curve, FuzzBytes& in)
{
    SpTtolerances tol;
    SpTgeomBSPLcrv* other = in.flag() ? buildCurve(in, false) : nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> held(other);
    SpTgeomBSPLcrv& second = other ? *other : curve;
    SpTrefLIST<SpTgeomBSPLcrv> pair, out;
    // Without a second curve both entries are the same object, so the joins and the compatibility
    // step also meet a list that names one curve twice.
    pair.append(&curve);
    pair.append(&second);
    switch (in.byte() % 3) {
    case 0: dropResult(joinBsplineCurves(2, pair, in.flag())); break;
    case 1: makeCurvesCompatible(2, pair, out, tol); break;
    default: {
        // Goes in as -1, 0 or 1 and is passed by address, so the comparison can change it.
        int orientation = in.upTo(2) - 1;
        curve.matchesCurve(second, &orientation, std::fabs(in.real()), tol, 0.0);
        break;
    }
    }
}

// Joins of the surface with a copy of itself along either direction, and the compatible pair.
void runSurfaceJoins(SpTgeomBSPLsrf& surface, FuzzBytes& in)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> copy(new SpTgeomBSPLsrf(surface));
    SpTgeomBSPLsrf* const pair[2] = {&surface, copy.get()};
    // One input does either the join or the compatible pair. The copy is a separate object with
    // equal geometry, so the two surfaces coincide everywhere.
    if (in.flag()) {
        dropResult(joinSurfaces(pair, 2, in.flag(), in.flag()));
        return;
    }
    SpTrefLIST<SpTgeomBSPLsrf> list, out;
    list.append(&surface);
    list.append(copy.get());
    makeSurfacesCompatible(2, list, out);
}

// The parameter steps of the surface searches from a fuzzed point, target and direction, and the
// chain search along a straight p-curve across the surface.
void runSurfaceSteps(SpTgeomBSPLsrf& surface, FuzzBytes& in)
{
    SpTtolerances& tol = toleranceSettings;
    const double uv[2] = {paramFor(in, surface.rangeStart(0), surface.rangeEnd(0)),
                          paramFor(in, surface.rangeStart(1), surface.rangeEnd(1))};
    const double target[3] = {in.real(), in.real(), in.real()};
    const double direction[3] = {in.real(), in.real(), in.real()};
    // The step functions are called directly, so the record a search would normally prepare is
    // filled by hand: position, limits, margins, target and derivatives all have to be set before
    // the switch.
    SpTprojSTEPrec rec;
    rec.surface = &surface;
    for (int k = 0; k < 2; ++k) {
        rec.uv[k] = uv[k];
        rec.lower[k] = surface.rangeStart(k);
        rec.upper[k] = surface.rangeEnd(k);
        rec.margins[k] = std::fabs(in.real());
        rec.stepBounds[k] = std::fabs(in.real());
    }
    std::copy(target, target + 3, rec.target);
    rec.distanceTolerance = std::fabs(in.real());
    surface.evalDerivs(uv[0], uv[1], 2, rec.derivs, nullptr, false);
    double p[3], out[2], step[2];
    // The first three entries of derivs are the surface point, so this has to follow evalDerivs. p
    // runs from the target to the surface: point (1, 0, 2) and target (0.5, 0, 0) give (0.5, 0,
    // 2).
    for (int i = 0; i < 3; ++i) p[i] = rec.derivs[i] - target[i];
    int flags[2] = {in.upTo(2) - 1, in.upTo(2) - 1};
    const bool stall[2] = {in.flag(), in.flag()};
    switch (in.byte() % 6) {
    case 0: paramDirectionAtPoint(surface, uv, direction, step, tol, in.upTo(4) - 1); break;
    case 1: closestPointStep(p, rec.lower, rec.upper, rec, in.flag(), out, flags, stall, tol); break;
    case 2:
        // The line goes into lineFrame as its direction in the first three entries and a point on
        // it, here the target, in the next three.
        std::copy(direction, direction + 3, rec.lineFrame);
        std::copy(target, target + 3, rec.lineFrame + 3);
        lineSurfaceStep(p, rec.lower, rec.upper, rec, out, flags);
        break;
    case 3:
        rec.hint = in.flag() ? direction : nullptr;
        degenerateDirectionStep(in.flag(), rec.lower, rec.upper, rec, flags, out, tol);
        break;
    case 4: planarPatchParams(surface, target, out); break;
    default: {
        // A non-rational 2D line of degree 1 with two control points: four knots 0, 0, 1, 1 and
        // four doubles of coordinates, which is what the copy into points below fills.
        SpTrefHOLDER<SpTgeomBSPLcrv> line(new SpTgeomBSPLcrv(1, 1, 1, 1));
        double* k = line->knots();
        k[0] = k[1] = 0.0;
        k[2] = k[3] = 1.0;
        const double ends[4] = {uv[0], uv[1], paramFor(in, rec.lower[0], rec.upper[0]),
                                paramFor(in, rec.lower[1], rec.upper[1])};
        std::copy(ends, ends + 4, line->points);
        SpTgeomBSPLcrv* pieces[1] = {line.get()};
        SpTprjPCRVchain chain(surface, pieces, 1, tol);
        double t = in.real(), distance = 0.0;
        // The chain has a single piece, but the starting index may be anything from 0 to 255.
        int piece = in.byte();
        chain.project(target, &t, &piece, &distance, in.flag() ? direction : nullptr);
        break;
    }
    }
}

// Four rounds over one unchanged surface, each drawing u, v and a direction before the operation.
// With ordered knots the selector has ten values, of which 9 falls to the default; raw ones reach
// the first three cases only.
void runSurface(SpTgeomBSPLsrf& surface, FuzzBytes& in, bool raw)
{
    double out[128], point[3], normal[3];
    int degenerate = 0;
    for (int k = 0; k < 4; ++k) {
        const double u = paramFor(in, surface.rangeStart(0), surface.rangeEnd(0));
        const double v = paramFor(in, surface.rangeStart(1), surface.rangeEnd(1));
        const int d = in.flag();
        switch (in.byte() % (raw ? kRawSurfaceOps : 10)) {
        case 0: surface.evalDerivs(u, v, in.upTo(2), out, nullptr, in.flag()); break;
        case 1: surface.evalPointNormal(u, v, point, normal, &degenerate, nullptr); break;
        case 2: surface.getBoundingBox(); surface.clearCaches(); break;
        case 3: dropResult(surface.isoCurve(d ? v : u, d)); break;
        case 4: dropResult(subSurface(surface, u, d ? v : paramFor(in, surface.rangeStart(0), surface.rangeEnd(0)), d)); break;
        case 5: dropResult(asClamped(surface)); break;
        case 6: {
            SpTrefHOLDER<SpTbsplOFFSET> offset(new SpTbsplOFFSET(surface, in.real()));
            offset->evalPointNormal(u, v, point, normal, &degenerate, nullptr);
            break;
        }
        case 7: {
            SpTgeomBEZsrf bezier(surface);
            // Both counts are tested because each one is a divisor in the call below.
            if (bezier.uPatchCount > 0 && bezier.vPatchCount > 0)
                bezier.selectPatch(in.byte() % bezier.uPatchCount, in.byte() % bezier.vPatchCount);
            break;
        }
        case 8: {
            IsoCurveGridEvaluator grid(surface);
            // u and v serve in both lists, so the grid also gets values from the other direction's
            // range, in no particular order.
            const double us[2] = {u, v}, vs[2] = {v, u};
            grid.evalGrid(2, us, 2, vs, out);
            break;
        }
        default: surface.evalFrame(u, v, out); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    installAlgorithmHooks(); // the curve comparison reaches the closest point through its hook
    FuzzBytes in{data, size};
    SpTgeomBSPLcrv* curve = nullptr;
    SpTgeomBSPLsrf* surface = nullptr;
    const uint8_t mode = in.byte();
    // The top bit asks for damaged knots, but not for records. Mode 0x81 is 129, and 129 % 3 = 0
    // gives a raw curve; 0x82 gives a raw surface; 0x80 is 128 with remainder 2, a record, so raw
    // stays false.
    const bool raw = (mode & 0x80) && mode % 3 != 2;
    switch (mode % 3) {
    case 0: curve = buildCurve(in, raw); break;
    case 1: surface = buildSurface(in, raw); break;
    default: readRecords(in, curve, surface); break; // knots checked by the reader
    }
    // Stays null when the constructor or the reader refused the data; the run then ends without
    // any operation. At most one of curve and surface is set, since each mode makes one kind.
    if (curve) {
        SpTrefHOLDER<SpTgeomBSPLcrv> held(curve);
        runCurve(*curve, in, raw);
        if (!raw) runCurveExtras(*curve, in);
        if (!raw) runCurveAlgorithms(*curve, in);
        if (!raw) runCurveSideOps(*curve, in);
        if (!raw) runCurveSearches(*curve, in);
        if (!raw) runCurveJoins(*curve, in);
    }
    // The holder releases the surface after the last group. As with the curve, raw knots stop
    // after the first group, which limits its own choice of operations; the groups behind it have
    // no such limit.
    if (surface) {
        SpTrefHOLDER<SpTgeomBSPLsrf> held(surface);
        runSurface(*surface, in, raw);
        if (!raw) runSurfaceExtras(*surface, in);
        if (!raw) runSurfaceSideOps(*surface, in);
        if (!raw) runSurfaceSearches(*surface, in);
        if (!raw) runSurfaceJoins(*surface, in);
        if (!raw) runSurfaceSteps(*surface, in);
    }
    return 0;
}
