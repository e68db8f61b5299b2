// Fewest pieces of a parameter interval within an accuracy, and the chord deviations of curves
// and surface lines they are measured with.
#include "tessellation/AccuracyPieces.h"

#include "foundation/SpTtolerances.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceEval.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds of adding pieces when some piece still deviates too much (a bend the probe did not see).
constexpr int kRounds = 8;

// Cuts placing the F pieces at equal shares of the summed weights, linear within a probe piece.
std::vector<double> evenShares(const std::vector<double>& probe, const std::vector<double>& weight, double total,
                               int pieces)
{
    std::vector<double> cuts;
    size_t k = 0;
    double before = 0.0; // the weight of the probe pieces ahead of piece k
    for (int i = 1; i < pieces; ++i) {
        const double target = total * i / pieces;
        while (k + 1 < weight.size() && before + weight[k] < target) before += weight[k++];
        const double f = weight[k] > 0.0 ? std::clamp((target - before) / weight[k], 0.0, 1.0) : 0.5;
        const double t = probe[k] + f * (probe[k + 1] - probe[k]);
        if (t > probe.front() && t < probe.back() && (cuts.empty() || t > cuts.back())) cuts.push_back(t);
    }
    return cuts;
}

double worstPiece(const std::vector<double>& probe, const std::vector<double>& cuts,
                  const SpTchordDEVIATION& deviation)
{
    double worst = 0.0, from = probe.front();
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const double to = i < cuts.size() ? cuts[i] : probe.back();
        worst = std::max(worst, deviation(from, to));
        from = to;
    }
    return worst;
}

} // namespace

std::vector<double> accuracyCuts(const std::vector<double>& probe, double accuracy,
                                 const SpTchordDEVIATION& deviation, int maxPieces)
{
    if (probe.size() < 2 || !(accuracy > 0.0) || !(probe.back() > probe.front())) return {};
    // A chord of a curve of even bend deviates with the square of its length, so the roots of the
    // pieces' deviations add up along the curve: pieces of equal root share deviate alike.
    std::vector<double> weight(probe.size() - 1);
    double total = 0.0;
    for (size_t k = 0; k + 1 < probe.size(); ++k) {
        weight[k] = std::sqrt(std::max(0.0, deviation(probe[k], probe[k + 1])));
        total += weight[k];
    }
    int pieces = std::clamp(int(std::ceil(total / std::sqrt(accuracy) - 1e-9)), 1, std::max(1, maxPieces));
    // Probe pieces that are all straight (a polyline probed within its segments) show no bend to
    // share out, though the whole may bend at their joins: the pieces then share the parameter.
    if (!(total > 0.0)) {
        for (size_t k = 0; k + 1 < probe.size(); ++k) weight[k] = probe[k + 1] - probe[k];
        total = probe.back() - probe.front();
    }
    std::vector<double> cuts;
    for (int round = 0; round < kRounds; ++round) {
        cuts = evenShares(probe, weight, total, pieces);
        const double worst = worstPiece(probe, cuts, deviation);
        if (worst <= accuracy || pieces >= maxPieces) break;
        pieces = std::min(maxPieces, std::max(pieces + 1, int(std::ceil(pieces * std::sqrt(worst / accuracy)))));
    }
    return cuts;
}

std::vector<double> accuracyParamsThrough(std::vector<double> probe, std::vector<double> stops, double accuracy,
                                          const SpTchordDEVIATION& deviation, int maxPieces)
{
    if (probe.empty()) return {};
    std::sort(probe.begin(), probe.end());
    const double first = probe.front(), last = probe.back();
    stops.erase(std::remove_if(stops.begin(), stops.end(), [&](double t) { return !(t > first && t < last); }),
                stops.end());
    probe.insert(probe.end(), stops.begin(), stops.end());
    std::sort(probe.begin(), probe.end());
    probe.erase(std::unique(probe.begin(), probe.end()), probe.end());
    std::sort(stops.begin(), stops.end());
    stops.push_back(last);
    std::vector<double> out{first};
    size_t from = 0;
    for (double stop : stops) {
        size_t to = from;
        while (to + 1 < probe.size() && probe[to] < stop) ++to;
        if (to == from) continue;
        const std::vector<double> piece(probe.begin() + long(from), probe.begin() + long(to) + 1);
        const std::vector<double> cuts = accuracyCuts(piece, accuracy, deviation, maxPieces);
        out.insert(out.end(), cuts.begin(), cuts.end());
        out.push_back(probe[to]);
        from = to;
    }
    return out;
}

namespace {

// The sag of a circular arc of a quarter turn over its chord: tan(pi / 8) / 2.
constexpr double kQuarterTurnSag = 0.20710678118654752;
// Turns beyond this many quarter turns weigh as this many: a closed curve's chord is nil.
constexpr double kMostQuarterTurns = 8.0;
// Bends below this share of the accuracy are the evaluation's rounding, not the geometry's turn.
constexpr double kBendFloor = 1e-6;

} // namespace

double turnWeightedDeviation(double deviation, double chord, double accuracy, double rounding)
{
    if (!(deviation > kQuarterTurnSag * chord) || !(deviation > std::max(kBendFloor * accuracy, rounding)))
        return deviation;
    const double turns =
        chord > 0.0 ? std::min(kMostQuarterTurns, deviation / (kQuarterTurnSag * chord)) : kMostQuarterTurns;
    return std::max(deviation, accuracy * turns * turns);
}

double curveChordDeviation(SpTgeomBSPLcrv& curve, double a, double b, double accuracy)
{
    double param = a, distance = 0.0;
    // Three starts: a piece over several probe pieces may bend more than once.
    if (curve.maxDeviationFromChord(a, b, 3, 0.05 * accuracy, &param, &distance) == 1) return distance;
    double P[3], M[3];
    curve.evalDerivs(a, 0, P, false, false);
    curve.evalDerivs(0.5 * (a + b), 0, M, false, false);
    return std::sqrt((M[0] - P[0]) * (M[0] - P[0]) + (M[1] - P[1]) * (M[1] - P[1]) + (M[2] - P[2]) * (M[2] - P[2]));
}

namespace {

// A point off the circle by more than this share of its radius is no rounding.
constexpr double kOnCircle = 1e-9;
// Chords shorter than this are ends that meet (the deviation search's own limit).
constexpr double kShortestChord = 1e-7;

bool isCircleCurve(SpTgeomBSPLcrv& curve, SpTtolerances& tol)
{
    if (curve.nonRational || curve.degree() != 2) return false;
    if (curve.form == kFormCircularArc) return true;
    SpTrefHOLDER<SpTanalyCRV> form(recogniseAnalyticCurve(curve, tol, true));
    return form && form->type == kAnalyCircle;
}

// The circle through three points; false when they are (nearly) in line.
bool circleThrough(const double* A, const double* B, const double* C, SpTexactCIRCLE* out)
{
    double u[3], v[3], w[3], s[3], vw[3], wu[3];
    for (int k = 0; k < 3; ++k) u[k] = B[k] - A[k], v[k] = C[k] - A[k];
    crossProduct(w, u, v);
    const double ww = dotProduct(w, w, 3), uu = dotProduct(u, u, 3), vv = dotProduct(v, v, 3);
    if (!(ww > 1e-12 * uu * vv)) return false;
    crossProduct(vw, v, w);
    crossProduct(wu, w, u);
    for (int k = 0; k < 3; ++k) s[k] = (uu * vw[k] + vv * wu[k]) / (2.0 * ww);
    for (int k = 0; k < 3; ++k) out->centre[k] = A[k] + s[k];
    out->radius = vectorLength(s, 3);
    return true;
}

} // namespace

namespace {

// The circle through the points at a sixth, a half and five sixths of the range, when every
// parameter given and every middle of two neighbours lies on it to rounding.
bool circleHoldingParams(SpTgeomBSPLcrv& curve, const std::vector<double>& params, SpTexactCIRCLE* out)
{
    const double a = curve.rangeStart(), span = curve.rangeEnd() - a;
    double P[3][3];
    for (int i = 0; i < 3; ++i) curve.evalDerivs(a + span * (1.0 + 2.0 * i) / 6.0, 0, P[i], false, false);
    SpTexactCIRCLE circle;
    if (!circleThrough(P[0], P[1], P[2], &circle)) return false;
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) u[k] = P[1][k] - P[0][k], v[k] = P[2][k] - P[0][k];
    crossProduct(circle.normal, u, v);
    normalizeVector(circle.normal, circle.normal, 3);
    const double limit = kOnCircle * circle.radius;
    auto onCircle = [&](double t) {
        double Q[3], d[3];
        curve.evalDerivs(t, 0, Q, false, false);
        for (int k = 0; k < 3; ++k) d[k] = Q[k] - circle.centre[k];
        return std::fabs(vectorLength(d, 3) - circle.radius) <= limit && std::fabs(dotProduct(d, circle.normal, 3)) <= limit;
    };
    for (size_t i = 0; i < params.size(); ++i) {
        if (!onCircle(params[i])) return false;
        if (i + 1 < params.size() && !onCircle(0.5 * (params[i] + params[i + 1]))) return false;
    }
    *out = circle;
    return true;
}

// Parameters the evaluation-only test probes a curve at.
constexpr int kCircleProbes = 16;

} // namespace

bool exactCircleOf(SpTgeomBSPLcrv& curve, const std::vector<double>& probe, SpTtolerances& tol, SpTexactCIRCLE* out)
{
    return probe.size() >= 2 && isCircleCurve(curve, tol) && circleHoldingParams(curve, probe, out);
}

bool circleByEvaluation(SpTgeomBSPLcrv& curve, SpTexactCIRCLE* out)
{
    if (curve.nonRational || curve.degree() != 2) return false;
    const double a = curve.rangeStart(), span = curve.rangeEnd() - a;
    std::vector<double> params(kCircleProbes + 1);
    for (int i = 0; i <= kCircleProbes; ++i) params[size_t(i)] = a + span * i / kCircleProbes;
    return circleHoldingParams(curve, params, out);
}

double coplanarCircleGap(const SpTexactCIRCLE& a, const SpTexactCIRCLE& b)
{
    double across[3], d[3];
    crossProduct(across, a.normal, b.normal);
    for (int k = 0; k < 3; ++k) d[k] = b.centre[k] - a.centre[k];
    const double limit = kOnCircle * std::max(a.radius, b.radius);
    if (vectorLength(across, 3) > kOnCircle || std::fabs(dotProduct(d, a.normal, 3)) > limit) return -1.0;
    const double apart = vectorLength(d, 3);
    return std::max({0.0, apart - a.radius - b.radius, std::fabs(a.radius - b.radius) - apart});
}

double circleChordDeviation(SpTgeomBSPLcrv& curve, const SpTexactCIRCLE& circle, double a, double b, double accuracy)
{
    double P[3], Q[3], M[3], H[3], toH[3], toM[3];
    curve.evalDerivs(a, 0, P, false, false);
    curve.evalDerivs(b, 0, Q, false, false);
    const double chord = std::sqrt(distanceSquared(P, Q, 3));
    if (chord < kShortestChord) return curveChordDeviation(curve, a, b, accuracy);
    curve.evalDerivs(0.5 * (a + b), 0, M, false, false);
    for (int k = 0; k < 3; ++k) {
        H[k] = 0.5 * (P[k] + Q[k]);
        toH[k] = H[k] - circle.centre[k];
        toM[k] = M[k] - H[k];
    }
    // The chord's middle is the foot of the centre on it; the arc lies beyond it (an angle
    // below pi) or on the centre's side (above pi), as its middle parameter's point shows.
    const double d = vectorLength(toH, 3);
    if (dotProduct(toM, toH, 3) < 0.0) return circle.radius + d;
    // R - d without the cancellation: R^2 - d^2 is the half chord squared.
    return 0.25 * chord * chord / (circle.radius + d);
}

double surfaceChordDeviation(SpTgeomBSPLsrf& surface, int d, double a, double b, double q, SpTtolerances& tol,
                             double* chord)
{
    double from[2], to[2], mid[2], P[3], Q[3], M[3];
    from[d] = a;
    to[d] = b;
    mid[d] = 0.5 * (a + b);
    from[1 - d] = to[1 - d] = mid[1 - d] = q;
    surface.evalDerivsAt(from, 0, P, nullptr, false);
    surface.evalDerivsAt(to, 0, Q, nullptr, false);
    auto distance = [](const double* x, const double* y) {
        return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
    };
    if (chord) *chord = distance(P, Q);
    // Ends that meet (a closed direction's whole range, unless it collapses to a point there).
    if (distance(P, Q) <= 1e-9 * std::max(1.0, surface.largestExtent())) {
        surface.evalDerivsAt(mid, 0, M, nullptr, false);
        return distance(P, M);
    }
    // A search that does not settle (a curve straight between bends, where its model of the
    // distance has no peak) still found a point that far off the chord: no less may be reported.
    double h = 0.0, uvAtMax[2], pointAtMax[3];
    maxDeviationFromKnownChord(surface, from, to, P, Q, &h, tol, uvAtMax, pointAtMax);
    return h;
}
