// Planar faces integrated along their boundaries: the plane's frame from the control net, the area
// moments of each loop by Gauss rules span by span along the edge curves (exact for polynomial
// curves; for rational ones halved until two rules agree), and the face's sums from those moments.
#include "measure/PlanarFaceIntegration.h"

#include "foundation/SpTviewMATRIX.h"
#include "geometry/GaussIntegration.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace {

// Net points further from the plane than this fraction of the net's extent make the surface
// curved; a plane bent by so little moves the sums far less than any accuracy asked for.
constexpr double kPlaneDeviation = 1e-10;
// A gap between one use's end and the next one's start wider than this fraction of the loop's
// extent is a broken loop, left to the mesh; narrower ones are bridged by a segment, as the
// mesh bridges them in the parameter plane.
constexpr double kLoopGap = 1e-4;
// Rational and high-degree spans take the 12-point rule where the 8-point one agrees with it to
// this fraction of the span's absolute integrand (the 12-point rule's own error is far smaller
// still), and are halved where it does not, down to this depth.
constexpr double kSpanAgreement = 1e-10;
constexpr int kMaxHalvings = 16;

// The area moments m(i, j) = ∫ s^i t^j dA for i + j <= 3 in the plane's frame, by degree:
// (0,0) (1,0) (0,1) (2,0) (1,1) (0,2) (3,0) (2,1) (1,2) (0,3).
using Moments = std::array<double, 10>;
constexpr int momentIndex(int i, int j)
{
    return (i + j) * (i + j + 1) / 2 + j;
}

double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross(const double* a, const double* b, double* n)
{
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
}

void addTo(Moments& sum, const Moments& part)
{
    for (size_t k = 0; k < sum.size(); ++k) sum[k] += part[k];
}

// The plane through the origin point with the unit normal along Su x Sv, and e1 x e2 = normal.
struct Frame {
    double origin[3];
    double normal[3];
    double e1[3];
    double e2[3];
};

// The model points go through the matrix (when given) before they meet the frame.
struct Boundary {
    Frame frame;
    const SpTviewMATRIX* matrix;
};

// One use's curve as its loop runs it, its ends through the matrix.
struct UseCurve {
    SpTgeomBSPLcrv* curve;
    bool reversed;
    double start[3];
    double end[3];
};

void curvePoint(SpTgeomBSPLcrv& curve, double t, const SpTviewMATRIX* matrix, double* p)
{
    curve.evalDerivs(t, 0, p, false, false);
    if (matrix) matrix->transformPoint(p);
}

// Green's theorem: m(i, j) = ∮ s^(i+1) t^j / (i+1) dt around the region's boundary. Adds the
// integrand at (s, t) with dt/dλ, times the weight; `absolute` gets the absolute values.
void addIntegrand(double s, double t, double dt, double weight, Moments& sum, Moments* absolute)
{
    const double sp[5] = {1.0, s, s * s, s * s * s, s * s * s * s};
    const double tp[4] = {1.0, t, t * t, t * t * t};
    const double w = weight * dt;
    for (int n = 0; n <= 3; ++n)
        for (int j = 0; j <= n; ++j) {
            const int i = n - j;
            const double value = w * sp[i + 1] * tp[j] / (i + 1);
            sum[size_t(momentIndex(i, j))] += value;
            if (absolute) (*absolute)[size_t(momentIndex(i, j))] += std::fabs(value);
        }
}

// Point and derivative of what is integrated at a parameter, in the plane's frame.
class Side {
public:
    Side(const Boundary& b, SpTgeomBSPLcrv* curve, const double* from, const double* to)
        : m_b(b), m_curve(curve), m_from(from), m_to(to)
    {
    }
    void at(double x, double& s, double& t, double& dt) const
    {
        double d[6];
        if (m_curve) {
            m_curve->evalDerivs(x, 1, d, false, false);
            if (m_b.matrix) {
                m_b.matrix->transformPoint(d);
                m_b.matrix->transformVectors(d + 3, 1, 3);
            }
        } else {
            for (int c = 0; c < 3; ++c) {
                d[3 + c] = m_to[c] - m_from[c];
                d[c] = m_from[c] + x * d[3 + c];
            }
        }
        const Frame& f = m_b.frame;
        const double r[3] = {d[0] - f.origin[0], d[1] - f.origin[1], d[2] - f.origin[2]};
        s = dot(r, f.e1);
        t = dot(r, f.e2);
        dt = dot(d + 3, f.e2);
    }

private:
    const Boundary& m_b;
    SpTgeomBSPLcrv* m_curve;
    const double* m_from;
    const double* m_to;
};

// The n-point Gauss rule (n = 4, 8 or 12) over [a, b].
Moments ruleOver(const Side& side, double a, double b, int n, Moments* absolute)
{
    Moments sum{};
    const int first = gaussRuleOffset(n);
    const double c = 0.5 * (a + b), h = 0.5 * (b - a);
    for (int k = 0; k < n / 2; ++k)
        for (const double x : {c - h * kGaussNodes[first + k], c + h * kGaussNodes[first + k]}) {
            double s, t, dt;
            side.at(x, s, t, dt);
            addIntegrand(s, t, dt, h * kGaussWeights[first + k], sum, absolute);
        }
    return sum;
}

void addAdaptive(const Side& side, double a, double b, int depth, Moments& out)
{
    Moments absolute{};
    const Moments fine = ruleOver(side, a, b, 12, &absolute);
    const Moments coarse = ruleOver(side, a, b, 8, nullptr);
    // A curve that evaluates to NaN stops here: the face's sums then send it to the mesh.
    bool agree = true;
    for (size_t k = 0; k < fine.size(); ++k)
        agree = agree && (std::fabs(fine[k] - coarse[k]) <= kSpanAgreement * absolute[k] || !std::isfinite(fine[k]));
    if (agree || depth >= kMaxHalvings) {
        addTo(out, fine);
        return;
    }
    const double m = 0.5 * (a + b);
    addAdaptive(side, a, m, depth + 1, out);
    addAdaptive(side, m, b, depth + 1, out);
}

// The integrand along a polynomial span of degree p has degree 5p - 1: the rule of n points
// is exact up to degree 2n - 1.
int exactRule(const SpTgeomBSPLcrv& curve)
{
    if (!curve.nonRational) return 0;
    const int p = curve.degree();
    if (p <= 1) return 4;
    if (p <= 3) return 8;
    return p == 4 ? 12 : 0;
}

Moments curveMoments(const Boundary& b, SpTgeomBSPLcrv& curve)
{
    Moments sum{};
    const Side side(b, &curve, nullptr, nullptr);
    const int rule = exactRule(curve);
    const SpTknotVEC& kv = curve.knotVector;
    const double end = curve.rangeEnd();
    for (int i = kv.degree; i <= kv.n; ++i) {
        const double a = kv.knots[i], z = std::min(kv.knots[i + 1], end);
        if (!(z > a)) continue;
        if (rule) {
            addTo(sum, ruleOver(side, a, z, rule, nullptr));
            continue;
        }
        addAdaptive(side, a, z, 0, sum);
    }
    return sum;
}

Moments segmentMoments(const Boundary& b, const double* from, const double* to)
{
    return ruleOver(Side(b, nullptr, from, to), 0.0, 1.0, 4, nullptr);
}

// The loop's moments from its uses laid end to end, each gap bridged; false for a gap wider than
// the limit.
bool loopMoments(const Boundary& b, const std::vector<UseCurve>& uses, double gapLimit, Moments& out)
{
    out = Moments{};
    for (size_t k = 0; k < uses.size(); ++k) {
        const UseCurve& use = uses[k];
        Moments part = curveMoments(b, *use.curve);
        if (use.reversed)
            for (double& m : part) m = -m;
        addTo(out, part);
        const double* next = uses[(k + 1) % uses.size()].start;
        const double gap[3] = {next[0] - use.end[0], next[1] - use.end[1], next[2] - use.end[2]};
        if (std::sqrt(dot(gap, gap)) > gapLimit) return false;
        addTo(out, segmentMoments(b, use.end, next));
    }
    return true;
}

// The plane of a plain surface whose net is flat, its origin at the net's centre.
bool planeFrame(SpTgeomBSPLsrf& surface, const SpTviewMATRIX* matrix, Frame& frame)
{
    // Offset and other derived surfaces do not lie within their nets.
    if (typeid(surface) != typeid(SpTgeomBSPLsrf)) return false;
    const int nu = surface.n(0) + 1, nv = surface.n(1) + 1;
    if (nu < 2 || nv < 2) return false;
    std::vector<std::array<double, 3>> net(size_t(nu) * size_t(nv));
    double centre[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            double* p = net[size_t(i + j * nu)].data();
            surface.getControlPoint(i, j, p);
            if (matrix) matrix->transformPoint(p);
            for (int c = 0; c < 3; ++c) centre[c] += p[c] / double(net.size());
        }
    // The cells' diagonals crossed: twice the net's area along Su x Sv.
    double normal[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j + 1 < nv; ++j)
        for (int i = 0; i + 1 < nu; ++i) {
            const double* p00 = net[size_t(i + j * nu)].data();
            const double* p10 = net[size_t(i + 1 + j * nu)].data();
            const double* p01 = net[size_t(i + (j + 1) * nu)].data();
            const double* p11 = net[size_t(i + 1 + (j + 1) * nu)].data();
            const double d1[3] = {p11[0] - p00[0], p11[1] - p00[1], p11[2] - p00[2]};
            const double d2[3] = {p01[0] - p10[0], p01[1] - p10[1], p01[2] - p10[2]};
            double n[3];
            cross(d1, d2, n);
            for (int c = 0; c < 3; ++c) normal[c] += n[c];
        }
    double extent = 0.0;
    for (const auto& p : net) {
        const double r[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        extent = std::max(extent, std::sqrt(dot(r, r)));
    }
    const double length = std::sqrt(dot(normal, normal));
    if (!(extent > 0.0) || !(length > 1e-12 * extent * extent) || !std::isfinite(length)) return false;
    for (int c = 0; c < 3; ++c) frame.normal[c] = normal[c] / length;
    for (const auto& p : net) {
        const double r[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        if (std::fabs(dot(r, frame.normal)) > kPlaneDeviation * extent) return false;
    }
    std::copy_n(centre, 3, frame.origin);
    // e1 along the axis the normal leans on least.
    const double* n = frame.normal;
    const int axis = std::fabs(n[0]) <= std::fabs(n[1]) && std::fabs(n[0]) <= std::fabs(n[2]) ? 0
                     : std::fabs(n[1]) <= std::fabs(n[2])                                   ? 1
                                                                                            : 2;
    double e1[3] = {-n[axis] * n[0], -n[axis] * n[1], -n[axis] * n[2]};
    e1[axis] += 1.0;
    const double e1Length = std::sqrt(dot(e1, e1));
    for (int c = 0; c < 3; ++c) frame.e1[c] = e1[c] / e1Length;
    cross(frame.normal, frame.e1, frame.e2);
    return true;
}

// The face's uses loop by loop, with the box of their curves' control points; false when a use
// has no edge curve or a loop has no edge. A 2-D edge curve lies in z = 0.
bool collectUses(SpTdbFACE& face, const SpTviewMATRIX* matrix, std::vector<std::vector<UseCurve>>& loops,
                 double* low, double* high)
{
    std::fill_n(low, 3, DBL_MAX);
    std::fill_n(high, 3, -DBL_MAX);
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();) {
        if (!l.item()) return false;
        std::vector<UseCurve>& uses = loops.emplace_back();
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
            SpTdbEDGEuse* use = u.item();
            if (!use || use->isVertexUse()) continue;
            SpTdbEDGE* edge = use->edge();
            if (!edge || !edge->curve) return false;
            SpTgeomBSPLcrv& curve = *edge->curve;
            UseCurve& side = uses.emplace_back();
            side.curve = &curve;
            side.reversed = use->sense != 0;
            curvePoint(curve, side.reversed ? curve.rangeEnd() : curve.rangeStart(), matrix, side.start);
            curvePoint(curve, side.reversed ? curve.rangeStart() : curve.rangeEnd(), matrix, side.end);
            for (int k = 0; k <= curve.n(); ++k) {
                double p[3];
                curve.getControlPoint(k, p);
                if (matrix) matrix->transformPoint(p);
                for (int c = 0; c < 3; ++c) {
                    low[c] = std::min(low[c], p[c]);
                    high[c] = std::max(high[c], p[c]);
                }
            }
        }
        if (uses.empty()) return false;
    }
    return !loops.empty();
}

// ∫ (a + b s + c t)^k dA from the moments, k <= 3.
double linearPower(double a, double b, double c, int k, const Moments& m)
{
    static constexpr double kFactorial[4] = {1, 1, 2, 6};
    double sum = 0.0;
    for (int q = 0; q <= k; ++q)
        for (int r = 0; q + r <= k; ++r) {
            const int p = k - q - r;
            sum += kFactorial[k] / (kFactorial[p] * kFactorial[q] * kFactorial[r]) * std::pow(a, p) * std::pow(b, q) *
                   std::pow(c, r) * m[size_t(momentIndex(q, r))];
        }
    return sum;
}

// The quantity's sums from the region's moments; the outward normal carries the face's sense.
void writeSums(const Frame& f, const Moments& m, bool reversed, int quantity, double* out)
{
    const double area = m[0];
    const double k = reversed ? -1.0 : 1.0;
    const double outward[3] = {k * f.normal[0], k * f.normal[1], k * f.normal[2]};
    // S . N is the plane's constant distance along the outward normal.
    const double volume = dot(f.origin, outward) * area;
    const auto power = [&](int c, int e) { return linearPower(f.origin[c], f.e1[c], f.e2[c], e, m); };
    switch (quantity) {
    case 0: out[0] = area; return;
    case 1: out[0] = volume; return;
    case 2:
        for (int c = 0; c < 3; ++c) out[c] = power(c, 1);
        out[3] = area;
        return;
    case 4:
        for (int c = 0; c < 3; ++c) out[c] = outward[c] * power(c, 2);
        out[3] = volume;
        return;
    case 7:
        for (int c = 0; c < 3; ++c) {
            out[c] = outward[c] * power(c, 3);
            out[3 + c] = outward[c] * power(c, 2);
        }
        out[6] = volume;
        return;
    default: return;
    }
}

} // namespace

bool integratePlanarFace(SpTdbFACE& face, const SpTviewMATRIX* matrix, int quantity, double* out)
{
    const int count = faceQuantitySumCount(quantity);
    if (count == 0 || !face.surface) return false;
    Boundary b{{}, matrix};
    if (!planeFrame(*face.surface, matrix, b.frame)) return false;
    std::vector<std::vector<UseCurve>> loops;
    double low[3], high[3];
    if (!collectUses(face, matrix, loops, low, high)) return false;
    // The origin at the middle of the boundary, in the plane: the moments stay small against the
    // area's even where the face is a small part of its plane.
    double middle[3], diagonal = 0.0;
    for (int c = 0; c < 3; ++c) {
        middle[c] = 0.5 * (low[c] + high[c]) - b.frame.origin[c];
        diagonal += (high[c] - low[c]) * (high[c] - low[c]);
    }
    const double height = dot(middle, b.frame.normal);
    for (int c = 0; c < 3; ++c) b.frame.origin[c] += middle[c] - height * b.frame.normal[c];
    const double gapLimit = kLoopGap * std::sqrt(diagonal);
    Moments total{};
    std::vector<double> areas;
    for (const auto& uses : loops) {
        Moments m;
        if (!loopMoments(b, uses, gapLimit, m)) return false;
        areas.push_back(m[0]);
        addTo(total, m);
    }
    // One outer loop counter-clockwise about the normal, every other one a hole.
    const size_t outer = size_t(std::max_element(areas.begin(), areas.end(),
                                                 [](double x, double y) { return std::fabs(x) < std::fabs(y); }) -
                                areas.begin());
    for (size_t k = 0; k < areas.size(); ++k)
        if (k == outer ? !(areas[k] > 0.0) : !(areas[k] < 0.0)) return false;
    for (const double m : total)
        if (!std::isfinite(m)) return false;
    writeSums(b.frame, total, face.reversedSense != 0, quantity, out);
    return true;
}
