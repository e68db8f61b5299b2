// Parameter steps through a surface's tangent plane, and the parameter at which a p-curve reaches a
// coordinate.
#include "algorithms/TangentPlaneSteps.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SurfaceEvalMemo.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

// Squared tangent lengths, and their ratios, below this make the tangent basis unusable.
constexpr double kTinySquaredTangent = 1e-19;

bool isCrease(SpTgeomBSPLsrf& surface, int direction, double value)
{
    SpTknotVEC& kv = surface.knotVec(direction);
    return interiorKnotMultiplicity(kv, value, true) == kv.degree;
}

// One evaluation of paramDirectionAtPoint: P, Su, Sv.
struct SideEvaluation {
    double derivs[9];
};

// Parameter values and bias flags of up to two evaluations in one direction.
int evaluationsAlong(SpTgeomBSPLsrf& surface, int direction, double value, bool crease, bool seam, double* values,
                     uint8_t* bias)
{
    if (seam) {
        values[0] = surface.rangeStart(direction);
        values[1] = surface.rangeEnd(direction);
        bias[0] = 0;
        bias[1] = 1; // the range end is reached from below
        return 2;
    }
    values[0] = values[1] = value;
    bias[0] = 0;
    bias[1] = 1;
    return crease ? 2 : 1;
}

// |n . d| for the evaluation's unit normal; false when no normal can be formed.
bool normalAlignment(const double* derivs, const double* d, double* alignment)
{
    double n[3];
    crossProduct(n, derivs + 3, derivs + 6);
    if (normalizeVector(n, n, 3) != kVecOk) return false;
    *alignment = std::fabs(dotProduct(n, d, 3));
    return true;
}

} // namespace

int tangentCoefficients(const double* derivs, const double* p, double* step, double tolerance)
{
    const double* Su = derivs + 3;
    const double* Sv = derivs + 6;
    const double uu = dotProduct(Su, Su, 3), vv = dotProduct(Sv, Sv, 3);
    double a = 0.0, b = 0.0;
    const int code = decomposeInPlane(Su, Sv, p, false, &a, &b);
    if (code == kVecOk && uu >= kTinySquaredTangent && vv >= kTinySquaredTangent && uu / vv >= kTinySquaredTangent &&
        vv / uu >= kTinySquaredTangent) {
        step[0] = -a;
        step[1] = -b;
        return 1;
    }
    const double t2 = tolerance * tolerance;
    if (vv < t2) {
        step[0] = dotProduct(Su, p, 3) > 0.0 ? 1.0 : -1.0;
        step[1] = 0.0;
        return 1;
    }
    if (uu < t2) {
        step[0] = 0.0;
        step[1] = dotProduct(Sv, p, 3) > 0.0 ? 1.0 : -1.0;
        return 1;
    }
    return code == kVecOk ? kVecDegenerate : code;
}

bool paramStepAlongDirection(const double* q, const double* ab, const double* Su, const double* Sv, double* step)
{
    const double a = ab[0], b = ab[1];
    step[0] = step[1] = 0.0;
    // A (0, 0) direction has no pivot: the ratio below would be 0 / 0.
    if (a == 0.0 && b == 0.0) return false;
    const bool uPivot = std::fabs(a) > std::fabs(b);
    const double ratio = uPivot ? b / a : a / b;
    double D[3];
    for (int i = 0; i < 3; ++i) D[i] = uPivot ? Su[i] + ratio * Sv[i] : ratio * Su[i] + Sv[i];
    const double dd = dotProduct(D, D, 3);
    if (dd == 0.0) return false;
    const double f = -dotProduct(q, D, 3) / dd;
    step[0] = uPivot ? f : f * ratio;
    step[1] = uPivot ? f * ratio : f;
    return true;
}

int sideCode(bool uCrease, bool vCrease, const double* step)
{
    const bool lowU = uCrease && step[0] < 0.0;
    const bool lowV = vCrease && step[1] < 0.0;
    if (lowU && lowV) return kSideLowerBoth;
    if (lowU) return kSideLowerU;
    if (lowV) return kSideLowerV;
    return kSideUpper;
}

int paramDirectionAtPoint(SpTgeomBSPLsrf& surface, const double* uv, const double* d, double* step,
                          SpTtolerances& tol, int seam, SpTsurfaceEVALmemo* memo)
{
    const bool uSeam = seam == kSeamU || seam == kSeamBoth;
    const bool vSeam = seam == kSeamV || seam == kSeamBoth;
    const bool uCrease = uSeam || isCrease(surface, 0, uv[0]);
    const bool vCrease = vSeam || isCrease(surface, 1, uv[1]);

    double us[2], vs[2];
    uint8_t uBias[2], vBias[2];
    const int nu = evaluationsAlong(surface, 0, uv[0], uCrease, uSeam, us, uBias);
    const int nv = evaluationsAlong(surface, 1, uv[1], vCrease, vSeam, vs, vBias);

    double unitD[3] = {d[0], d[1], d[2]};
    normalizeVector(unitD, d, 3);
    SideEvaluation evals[4];
    int chosen = 0, count = 0;
    double best = DBL_MAX;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i, ++count) {
            const uint8_t bias[2] = {uBias[i], vBias[j]};
            const double at[2] = {us[i], vs[j]};
            if (memo) memo->evalDerivs(at, 1, evals[count].derivs, bias);
            else surface.evalDerivs(us[i], vs[j], 1, evals[count].derivs, bias, false);
            double alignment;
            if (!normalAlignment(evals[count].derivs, unitD, &alignment)) continue;
            if (alignment < best - tol.computationalAccuracy) {
                best = alignment;
                chosen = count;
            }
        }

    double local[2] = {0.0, 0.0};
    {
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
        if (tangentCoefficients(evals[chosen].derivs, unitD, local, tol.linearAccuracy()) == 1) {
            step[0] = local[0];
            step[1] = local[1];
        }
    }
    return sideCode(uCrease, vCrease, local);
}

int paramAtCoordinate(SpTgeomBSPLcrv& curve, double value, int selector, double* t, double a, double b, double* point,
                      double* distance, SpTtolerances& tol)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> piece(subCurve(curve, a, b, tol));
    if (!piece) return kGeomFailed;
    // Only the matched coordinate is kept: the closest point then matches it alone.
    const int cleared = selector == 0 ? 0 : 1;
    for (int i = 0; i <= piece->n(); ++i) piece->controlPoint(i)[cleared] = 0.0;
    const double target[3] = {selector == 0 ? 0.0 : value, selector == 0 ? value : 0.0, 0.0};
    double foot[3];
    double found = *t;
    double reach = DBL_MAX;
    const int result = closestPointFrom(*piece, target, &found, foot, &reach, tol, 0.0, false);
    if (result != kGeomFound) return result;
    *t = found;
    *distance = reach;
    curve.evalDerivs(found, 0, point, false, false);
    return result;
}
