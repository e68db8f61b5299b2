// Curve-on-surface interpolation: the curve is sampled evenly, each sample mapped onto the
// surface, intervals whose first-order prediction misses the surface are subdivided (bounded in
// count, depth and points), and each smooth piece is interpolated in model space or fitted in
// parameter space.
#include "iges/CurveOnSurfaceInterpolation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/CurveEval.h"
#include "geometry/CurveTessellation.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/SpTigesGLOBAL.h"
#include "iges/SpTigesSURFACES.h"
#include "modeldb/SpTattri.h"

namespace {

// Bounds of the refinement: sub-samples per interval, nesting depth, points per piece.
constexpr int kMaxSubSamples = 15;
// depth is raised to 0 on entering the outermost refine, and intervals at depth 4 are accepted as
// they stand.
constexpr int kMaxDepth = 4;
// run shares this among the intervals of a piece, and each split divides its share by the number
// of sub-samples.
constexpr int kPointBudget = 3000;
// An interval whose chord is shorter than this is not refined for an Irit tessellation request.
constexpr double kIritShortChord = 1e-7;

// What the members differ in: evaluation, size, parameter lengths, sampling spacing.
class InterpSurface {
public:
    virtual ~InterpSurface() = default;
    // Point, dS/du, dS/dv (order 1) or the point alone (order 0).
    virtual bool eval(const double* uv, int order, double* out) = 0;
    // The last sample's derivatives from the spans below interior knots it sits on.
    virtual void reevalOneSided(const double* uv, const double* previous, double* out) {}

    // Model-space extent; run multiplies it by the caller's scale and pushes the result as the
    // tolerance scale.
    double size = 1.0;
    double lenU = 1.0, lenV = 1.0;
    double spacing = 0.04;
    double paramSize = 1.0;

    // Spacing is 4 percent of the shorter side, but at least 1e-4, which takes over below a length
    // of 0.0025. Lengths 2 and 0.5 give spacing 0.02 and paramSize 1. A zero area falls back to
    // paramSize 1, so the parameter scale does not become zero.
    void setLengths(double u, double v)
    {
        lenU = u;
        lenV = v;
        spacing = std::max(0.04 * std::min(u, v), 1e-4);
        const double area = u * v;
        paramSize = area > 0.0 ? std::sqrt(area) : 1.0;
    }
};

class EntitySurface : public InterpSurface {
public:
    // Only binds the entity. The caller must set size and lengths afterwards, or the defaults of 1
    // drive the sampling.
    explicit EntitySurface(SpTigesAsrf& e) : entity(e) {}
    bool eval(const double* uv, int order, double* out) override { return entity.evalInModel(uv, order, out); }
    SpTigesAsrf& entity;
};

class BsplineSurface : public InterpSurface {
public:
    explicit BsplineSurface(SpTgeomBSPLsrf& s) : surface(s)
    {
        size = s.largestExtent();
        setLengths(s.rangeEnd(0) - s.rangeStart(0), s.rangeEnd(1) - s.rangeStart(1));
    }
    bool eval(const double* uv, int order, double* out) override
    {
        surface.evalDerivsAt(uv, order, out, nullptr, false);
        return true;
    }
    // At a knot where the surface may have a crease, the derivatives must come from the side the
    // curve arrives from. Only a direction in which the parameter increased is biased, since a
    // curve coming from above already belongs to the upper span.
    void reevalOneSided(const double* uv, const double* previous, double* out) override
    {
        uint8_t bias[2] = {0, 0};
        for (int d = 0; d < 2; ++d)
            bias[d] = uv[d] > previous[d] && onFullKnot(surface.knotVec(d), uv[d]) ? 1 : 0;
        if (bias[0] || bias[1]) surface.evalDerivsAt(uv, 1, out, bias, false);
    }
    SpTgeomBSPLsrf& surface;

private:
    // An interior knot of multiplicity at least the degree, within 1e-8.
    static bool onFullKnot(const SpTknotVEC& kv, double x)
    {
        // The loop covers the interior knots only. A cubic needs the value three times; the count
        // > 0 test keeps degree 0 from matching every parameter.
        int count = 0;
        for (int i = kv.degree + 1; i <= kv.n; ++i)
            if (std::abs(kv.knots[i] - x) <= 1e-8) ++count;
        return count >= kv.degree && count > 0;
    }
};

class CallbackSurface : public InterpSurface {
public:
    explicit CallbackSurface(const SpTinterpSURFACE& s) : given(s)
    {
        size = s.size;
        // setLengths also derives a paramSize, so the caller's own parameter scale has to be
        // assigned after it.
        setLengths(s.lengthU, s.lengthV);
        paramSize = s.parameterScale;
    }
    // Without a callback this reports failure, which ends the whole interpolation with false.
    bool eval(const double* uv, int order, double* out) override { return given.eval && given.eval(uv, order, out); }
    const SpTinterpSURFACE& given;
};

// The samples accepted for one piece.
struct PieceSamples {
    // Parallel arrays: per sample two doubles in uv, three in points and one in params. tangents
    // holds two in parameter space and three in model space.
    std::vector<double> uv, tangents, points, params;
    int count() const { return static_cast<int>(params.size()); }
    void clear()
    {
        uv.clear();
        tangents.clear();
        points.clear();
        params.clear();
    }
};

class Interpolation {
public:
    Interpolation(InterpSurface& s, SpTgeomBSPLcrv& c, SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol,
                  const SpTinterpARGS& args, bool bspline)
        : surface(s), curve(c), out(out), tol(tol), args(args), bspline(bspline), irit(hasIritTessRequest())
    {
    }

    bool run();

private:
    bool evalCurve(double t, bool leftBias, double* point, double* derivative);
    bool startPiece(const double* uv, double t);
    int refine(const double* uv, const double* params, int count, int budget);
    int subSamples(const double* uv, const double* params, int i);
    int accept(const double* uv, double t, double previousU, double previousV, bool last);
    bool modelTangent(const double* eval, const double* d, double* T) const;
    void fitPiece();
    double guideParameterAt(const double* point, bool first);

    InterpSurface& surface;
    SpTgeomBSPLcrv& curve;
    SpTrefLIST<SpTgeomBSPLcrv>& out;
    SpTtolerances& tol;
    const SpTinterpARGS& args;
    bool bspline;
    bool irit;
    CurveDerivEvaluator evaluator;
    PieceSamples piece;
    // Each slot holds a point, dS/du and dS/dv. accept swaps the two pointers instead of copying,
    // so previous always describes the last accepted sample.
    double slots[2][9] = {};
    double* previous = slots[0];
    double* current = slots[1];
    double guideParam = 0.0;
    double modelTolerance = 0.0;
    // -1 outside refine, 0 in a piece's own sample list, higher in subdivided intervals.
    int depth = -1;
};

// Either output may be null. The evaluator must have been initialised for the curve first, as run
// does before the first piece. leftBias selects the span ending at t, which matters only on a
// knot.
bool Interpolation::evalCurve(double t, bool leftBias, double* point, double* derivative)
{
    double e[6];
    const int span = findKnotSpan(curve.knotVector, t, leftBias);
    evalCurveDerivs(evaluator, t, span, e);
    if (point) std::copy_n(e, 3, point);
    if (derivative) std::copy_n(e + 3, 3, derivative);
    return std::isfinite(e[0]) && std::isfinite(e[1]);
}

// Fails when the mapped direction has no length, as at a stationary point of the curve or where
// the surface derivatives vanish.
bool Interpolation::modelTangent(const double* eval, const double* d, double* T) const
{
    double raw[3];
    tangentFromUvDirection(eval, d, raw);
    return normalizeVector(T, raw, 3) == 1;
}

// The first call searches the whole guide; later ones start from the previous result, so samples
// must arrive in curve order. When a search fails or its hook is not installed, the last parameter
// is kept.
double Interpolation::guideParameterAt(const double* point, bool first)
{
    double foot[3];
    if (first) {
        double t = 0.0, distance = DBL_MAX;
        if (curveClosestPoint && curveClosestPoint(*args.guide, point, &t, foot, &distance, tol, args.meshTolerance, 0) == 1)
            guideParam = t;
        return guideParam;
    }
    double bound = DBL_MAX;
    double t = guideParam;
    if (curveClosestPointFrom && curveClosestPointFrom(*args.guide, point, &t, foot, &bound, tol, args.meshTolerance, false) == 1)
        guideParam = t;
    return guideParam;
}

// Leaves the first sample's evaluation in previous, which refine relies on for its first interval.
bool Interpolation::startPiece(const double* uv, double t)
{
    if (!surface.eval(uv, 1, previous)) return false;
    piece.points.insert(piece.points.end(), previous, previous + 3);
    double d[3];
    evalCurve(t, false, nullptr, d);
    if (args.parameterSpace) {
        piece.uv.insert(piece.uv.end(), uv, uv + 2);
        double unit[2];
        // In parameter space a vanishing direction is stored as a zero tangent. In model space the
        // same case fails the piece, and with it the run.
        if (normalizeVector(unit, d, 2) != 1) unit[0] = unit[1] = 0.0;
        piece.tangents.insert(piece.tangents.end(), unit, unit + 2);
        // The guide parameter carries over from the end of the previous piece, which is the same
        // sample.
        piece.params.push_back(args.guide ? guideParam : t);
        return true;
    }
    piece.params.push_back(t);
    double T[3];
    if (!modelTangent(previous, d, T)) return false;
    piece.tangents.insert(piece.tangents.end(), T, T + 3);
    piece.uv.insert(piece.uv.end(), uv, uv + 2);
    return true;
}

// The number of sub-samples the interval before sample i needs (current holds its evaluation).
int Interpolation::subSamples(const double* uv, const double* params, int i)
{
    const double dt = params[i] - params[i - 1];
    // Stops splitting at the depth limit or once the interval is too short to keep its parameters
    // apart as knots.
    const bool settled = depth >= kMaxDepth || dt < 100.0 * tol.sameKnotTolerance;
    if (irit) {
        double chord[3];
        for (int k = 0; k < 3; ++k) chord[k] = current[k] - previous[k];
        const double L = vectorLength(chord, 3);
        if (L < kIritShortChord || settled) return 0;
        // Evaluates the curve at the middle parameter and measures how far that surface point lies
        // from the chord.
        double mid[3], S[9];
        evalCurve(0.5 * (params[i - 1] + params[i]), false, mid, nullptr);
        if (!surface.eval(mid, 0, S)) return 0;
        double unit[3];
        normalizeVector(unit, chord, 3);
        const double h = std::sqrt(distanceSquaredToLine(previous, unit, S));
        const double accuracy = translatorOptions.meshAccuracy;
        // The sag decides the count: h = 0.09 with accuracy 0.01 gives sqrt(4.5) = 2.12, so 2
        // sub-samples.
        return std::min(kMaxSubSamples, static_cast<int>(std::sqrt(0.5 * h / accuracy)));
    }
    if (settled) return 0;
    // Steps from the previous sample along its tangent plane by the change in (u, v). The gap to
    // the real point, in units of the model tolerance, shows how strongly the surface bends over
    // the interval.
    const double duv[2] = {uv[2 * i] - uv[2 * i - 2], uv[2 * i + 1] - uv[2 * i - 1]};
    double predicted[3];
    tangentFromUvDirection(previous, duv, predicted);
    double miss[3];
    for (int k = 0; k < 3; ++k) miss[k] = previous[k] + predicted[k] - current[k];
    const double r = vectorLength(miss, 3) / modelTolerance;
    // Catches infinity as well, which would otherwise be taken for not finite below and leave the
    // interval unsplit.
    if (r > 100000.0) return kMaxSubSamples;
    // Below 50 tolerances the prediction is good enough. For r = 1000 the power is 9.77, so the
    // formula gives 8 sub-samples.
    if (r < 50.0 || !std::isfinite(r)) return 0;
    // The exponent 0.33, not 1/3: 50 gives 2 sub-samples.
    return std::min(kMaxSubSamples, static_cast<int>(std::pow(r, 0.33) - 0.9));
}

// Appends the sample whose evaluation is in current and makes it the start of the next interval.
// The previous (u, v) only serves to find the side the curve came from.
int Interpolation::accept(const double* uv, double t, double previousU, double previousV, bool last)
{
    double d[3];
    // The end of a piece may be a kink, so its derivative is taken from the left. Subdivided lists
    // have a last sample too; depth == 0 keeps them out.
    evalCurve(t, depth == 0 && last, nullptr, d);
    if (args.parameterSpace) {
        piece.points.insert(piece.points.end(), current, current + 3);
        piece.params.push_back(args.guide ? guideParameterAt(current, false) : t);
        piece.uv.insert(piece.uv.end(), uv, uv + 2);
        double unit[2];
        if (normalizeVector(unit, d, 2) != 1) unit[0] = unit[1] = 0.0;
        piece.tangents.insert(piece.tangents.end(), unit, unit + 2);
    } else {
        // Must come before modelTangent, which reads the derivatives replaced here.
        if (bspline && depth == 0 && last) {
            const double before[2] = {previousU, previousV};
            surface.reevalOneSided(uv, before, current);
        }
        piece.params.push_back(t);
        double T[3];
        // Nothing but the parameter has been appended at this point, so the arrays no longer
        // match; the failure must end the run.
        if (!modelTangent(current, d, T)) return -1;
        piece.points.insert(piece.points.end(), current, current + 3);
        piece.tangents.insert(piece.tangents.end(), T, T + 3);
        piece.uv.insert(piece.uv.end(), uv, uv + 2);
    }
    // The old previous slot is overwritten by the next evaluation.
    std::swap(previous, current);
    return 1;
}

// 1, or -1 when an evaluation or a tangent failed. Sample 0 is accepted and evaluated in previous.
int Interpolation::refine(const double* uv, const double* params, int count, int budget)
{
    ++depth;
    for (int i = 1; i < count; ++i) {
        if (!surface.eval(uv + 2 * i, 1, current)) return -1;
        const int n = subSamples(uv, params, i);
        // An interval is split only while its share of the budget lasts. With 3000 points for 101
        // samples the share is 29; 15 sub-samples leave 1, and a further split into 2 or more is
        // refused and the interval accepted whole.
        if (n > 0 && budget / n > 0) {
            std::vector<double> subUv(2 * (size_t(n) + 2)), subParams(size_t(n) + 2);
            // n sub-samples make n + 1 equal steps.
            const double dt = (params[i] - params[i - 1]) / (n + 1);
            subParams[0] = params[i - 1];
            std::copy_n(uv + 2 * (i - 1), 2, subUv.data());
            for (int q = 1; q <= n; ++q) {
                subParams[size_t(q)] = subParams[size_t(q) - 1] + dt;
                double p[3];
                evalCurve(subParams[size_t(q)], false, p, nullptr);
                std::copy_n(p, 2, subUv.data() + 2 * q);
            }
            // The end is copied rather than reached by adding steps, so rounding does not shift
            // the original sample.
            subParams[size_t(n) + 1] = params[i];
            std::copy_n(uv + 2 * i, 2, subUv.data() + 2 * (n + 1));
            if (refine(subUv.data(), subParams.data(), n + 2, budget / n) < 0) return -1;
            // The nested call has already accepted sample i as its last one and left it in
            // previous; accepting it here would store it twice.
            continue;
        }
        if (accept(uv + 2 * i, params[i], uv[2 * i - 2], uv[2 * i - 1], i == count - 1) < 0) return -1;
    }
    // Reached on success only. After a failure depth stays raised, and run gives up.
    --depth;
    return 1;
}

// Turns the collected samples into one curve appended to out. A piece that cannot be fitted, or
// whose fitting hook is not installed, is left out without failing the run.
void Interpolation::fitPiece()
{
    const int count = piece.count();
    // One sample makes no curve: the piece is left out.
    if (count < 2) return;
    SpTgeomBSPLcrv* fitted = nullptr;
    if (args.parameterSpace) {
        const double accuracy = tol.currentAccuracy();
        // Separate tolerances for u and v, so a long side does not loosen the fit along a short
        // one.
        const double tolerances[2] = {surface.lenU * args.scale * accuracy, surface.lenV * args.scale * accuracy};
        if (fitPcurveThroughPoints)
            fitted = fitPcurveThroughPoints(piece.uv.data(), piece.tangents.data(), piece.params.data(), count,
                                            tolerances, tol);
        if (fitted) out.append(fitted);
        return;
    }
    // Replaces the surface tangents by ones taken from the polyline. This needs the three-double
    // layout, hence its place after the parameter-space return.
    if (args.tangentsFromPoints) polylineUnitTangents(piece.points.data(), count, 3, piece.tangents.data());
    SpTrefHOLDER<SpTmscINTERPinfo> info;
    if (irit) {
        info.reset(new SpTmscINTERPinfo);
        // Copies, because run clears the piece before collecting the next.
        info->parameters = piece.params;
        info->uvSamples = piece.uv;
        info->uvDimension = 2;
        info->modelPoints = piece.points;
        info->tangents = piece.tangents;
    }
    if (interpolateCurveThroughPoints)
        fitted = interpolateCurveThroughPoints(piece.points.data(), piece.tangents.data(), count, modelTolerance,
                                               piece.params.data());
    if (!fitted) return;
    SpTrefHOLDER<SpTgeomBSPLcrv> held(fitted);
    if (info) {
        SpTattriLIST list;
        // The list borrows the curve's attribute chain, adds to it and hands the new head back.
        list.head = fitted->attributes;
        addAttribute(list, kInterpInfoAttr, kAttriCounted, SpTattriVALUE::ofCounted(info.get()));
        fitted->attributes = list.head;
        // Detached so that the temporary list no longer refers to attributes the curve carries.
        list.head = nullptr;
    }
    out.append(fitted);
}

// Samples the curve once, then collects and fits one piece between each pair of neighbouring
// kinks. Returns false as soon as sampling, an evaluation or a model tangent fails; curves of
// earlier pieces then remain in out.
bool Interpolation::run()
{
    SpTtolBRACKET bracket(tol);
    // The lower bound keeps a surface without extent from pushing a zero scale.
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.size * args.scale));
    bracket.pushParameterScale(surface.paramSize * args.scale);
    // Read after the pushes, since the accuracy depends on the scale in force.
    modelTolerance = tol.linearAccuracy();

    int kinkCount = 0, count = 0, largest = 0;
    double *rawKinks = nullptr, *rawPoints = nullptr, *rawParams = nullptr;
    const bool sampled =
        resampleEvenly(curve, 1.0, &kinkCount, &rawKinks, &count, &rawPoints, &rawParams, surface.spacing, &largest);
    // Takes over the raw arrays before the first return, so they are freed on failure as well.
    std::unique_ptr<double[]> kinks(rawKinks), points(rawPoints), params(rawParams);
    if (!sampled || count < 1) return false;
    // A tessellation request wants one curve, so kinks do not split it into pieces.
    if (irit) kinkCount = 0;

    // (u, v) of every sample, the third coordinate dropped.
    std::vector<double> uv(2 * size_t(count));
    for (int i = 0; i < count; ++i) std::copy_n(&points[3 * size_t(i)], 2, &uv[2 * size_t(i)]);

    initCurveDerivEvaluator(evaluator, &curve, 1, false);
    guideParam = curve.rangeStart();
    if (args.guide) {
        // A start given by the caller replaces the search over the whole guide.
        if (args.startGuide) {
            guideParam = *args.startGuide;
        } else {
            double S[9];
            if (!surface.eval(uv.data(), 1, S)) return false;
            guideParameterAt(S, true);
        }
    }
    // With more samples than the budget the share would round down to 0 and forbid every split.
    // Doubling the count leaves at least 2: 5000 samples give 10000 / 5000.
    const int budget = count <= kPointBudget ? kPointBudget : 2 * count;
    int start = 0;
    // There is one piece more than there are kinks, the last one ending at the curve's range end.
    for (int j = 0; j <= kinkCount; ++j) {
        const double end = j < kinkCount ? kinks[size_t(j)] : curve.rangeEnd();
        int last = start;
        while (last + 1 < count && params[size_t(last) + 1] <= end) ++last;
        // Both ends are included. With parameters 0, 0.25, 0.5, 0.75, 1 and a kink at 0.5, the
        // pieces are samples 0 to 2 and 2 to 4.
        const int c = last - start + 1;
        piece.clear();
        depth = -1;
        if (!startPiece(&uv[2 * size_t(start)], params[size_t(start)])) return false;
        if (refine(&uv[2 * size_t(start)], &params[size_t(start)], c, budget / std::max(1, c)) < 0) return false;
        depth = -1;
        fitPiece();
        // The next piece begins on the sample that ended this one, so neighbouring curves meet
        // there.
        start = last;
    }
    return true;
}

bool runInterpolation(InterpSurface& s, SpTgeomBSPLcrv& curve, SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol,
                      const SpTinterpARGS& args, bool bspline)
{
    Interpolation work(s, curve, out, tol, args, bspline);
    return work.run();
}

} // namespace

bool hasIritTessRequest()
{
    // The accuracy must be positive because subSamples divides by it.
    return translatorOptions.sendingSystemCode == senderIrit && translatorOptions.meshAccuracy > 0.0;
}

// eval holds the point in 0 to 2, dS/du in 3 to 5 and dS/dv in 6 to 8. Derivatives (2,0,0) and
// (0,3,0) with duv = (0.1, 0.2) give (0.2, 0.6, 0).
void tangentFromUvDirection(const double* eval, const double* duv, double* out)
{
    for (int k = 0; k < 3; ++k) out[k] = duv[0] * eval[3 + k] + duv[1] * eval[6 + k];
}

bool interpolateOnOffsetSurface(SpTgeomBSPLcrv& curve, SpTigesOFFSETsurface& surface, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                SpTtolerances& tol, const SpTinterpARGS& args)
{
    EntitySurface s(surface);
    s.size = surface.interpolationSize();
    s.setLengths(surface.paramLength(0), surface.paramLength(1));
    return runInterpolation(s, curve, out, tol, args, false);
}

bool interpolateOnRuledSurface(SpTgeomBSPLcrv& curve, SpTigesRULEDsurface& surface, SpTrefLIST<SpTgeomBSPLcrv>& out,
                               SpTtolerances& tol, const SpTinterpARGS& args)
{
    EntitySurface s(surface);
    s.size = surface.interpolationSize();
    // Unit lengths in both directions give a spacing of 0.04 and a parameter size of 1.
    s.setLengths(1.0, 1.0);
    return runInterpolation(s, curve, out, tol, args, false);
}

bool interpolateOnRevolutionSurface(SpTgeomBSPLcrv& curve, SpTigesSURFACEofREVOLUTION& surface,
                                    SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol, const SpTinterpARGS& args)
{
    EntitySurface s(surface);
    s.size = surface.interpolationSize();
    s.setLengths(surface.paramLength(0), surface.paramLength(1));
    return runInterpolation(s, curve, out, tol, args, false);
}

bool interpolateOnTabulatedCylinder(SpTgeomBSPLcrv& curve, SpTigesTABULATEDcylinder& surface,
                                    SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol, const SpTinterpARGS& args)
{
    // u runs over [0, 1] along the directrix, as the entity evaluates it.
    EntitySurface s(surface);
    s.size = surface.interpolationSize();
    s.setLengths(surface.paramLength(0), 1.0);
    return runInterpolation(s, curve, out, tol, args, false);
}

bool interpolateOnBsplineSurface(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                 SpTtolerances& tol, const SpTinterpARGS& args)
{
    BsplineSurface s(surface);
    // The flag enables the one-sided derivatives at a piece's end, which only this adapter
    // implements.
    return runInterpolation(s, curve, out, tol, args, true);
}

bool interpolateOnEvaluatedSurface(SpTgeomBSPLcrv& curve, const SpTinterpSURFACE& surface,
                                   SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol, const SpTinterpARGS& args)
{
    CallbackSurface s(surface);
    return runInterpolation(s, curve, out, tol, args, false);
}

// Fits in parameter space, so out receives curves in (u, v). With a guide, the fit's parameters
// are those of the closest points on it instead of the curve's own; without startGuide the first
// is searched for.
bool refitPcurve(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double scale, SpTrefLIST<SpTgeomBSPLcrv>& out,
                 SpTtolerances& tol, double meshTolerance, SpTgeomBSPLcrv* guide, const double* startGuide)
{
    SpTinterpARGS args;
    args.scale = scale;
    args.guide = guide;
    args.startGuide = startGuide;
    args.meshTolerance = meshTolerance;
    args.parameterSpace = true;
    return interpolateOnBsplineSurface(curve, surface, out, tol, args);
}

namespace {

bool refitHook(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double scale, SpTrefLIST<SpTgeomBSPLcrv>& out,
               SpTtolerances& tol)
{
    // Without a guide the mesh tolerance is not used, so 0 has no effect.
    return refitPcurve(curve, surface, scale, out, tol, 0.0, nullptr, nullptr);
}

} // namespace

// Must run before code that calls through the interpolatePcurveOnSurface hook; repeating it only
// assigns the same function again.
void installIgesGeometryHooks()
{
    interpolatePcurveOnSurface = refitHook;
}
