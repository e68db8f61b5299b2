// Span-by-span power forms of a surface's homogeneous net, made on first use, and the point and
// first derivatives evaluated from them; the rows of a higher-degree net combined at one v.
#include "measure/SpTintegPATCHES.h"

#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace {

// A face seldom covers more; beyond it the spans' index alone would outweigh the gain.
constexpr size_t kMaxPatches = size_t(1) << 16;

// The distinct knots of the direction's range, ends included; empty when they do not ascend.
std::vector<double> rangeBreaks(const SpTknotVEC& kv)
{
    std::vector<double> breaks;
    if (!rangeKnotsAscending(kv) || !(kv.rangeEnd() > kv.rangeStart())) return breaks;
    for (int i = kv.degree; i <= kv.n + 1; ++i)
        if (breaks.empty() || kv.knots[i] > breaks.back()) breaks.push_back(kv.knots[i]);
    return breaks;
}

// The knot span (knots[s] <= x < knots[s + 1]) that starts at the break x.
int knotSpanAt(const SpTknotVEC& kv, double x)
{
    int s = kv.degree;
    while (s < kv.n && kv.knots[s + 1] <= x) ++s;
    return s;
}

// Power-form coefficients over [0, 1] of the p + 1 basis functions active in the span that starts
// at start and runs for length: out[k][m] is the coefficient of s^m in function k. The functions
// are sampled at s = m / p and the Vandermonde system of those nodes solved.
bool spanBasisPowers(const SpTknotVEC& kv, int span, double start, double length, double out[][4])
{
    const int p = kv.degree;
    double samples[SpTintegPATCHES::kMaxDegree + 1][SpTintegPATCHES::kMaxDegree + 1];
    for (int m = 0; m <= p; ++m)
        if (evalBasisDerivs(kv, start + length * m / p, span, 0, false, samples[m]) != 1) return false;
    // Gaussian elimination with the node powers as the matrix, every function a right-hand side.
    double A[SpTintegPATCHES::kMaxDegree + 1][SpTintegPATCHES::kMaxDegree + 1 + SpTintegPATCHES::kMaxDegree + 1];
    for (int m = 0; m <= p; ++m) {
        const double s = double(m) / p;
        double power = 1.0;
        for (int e = 0; e <= p; ++e, power *= s) A[m][e] = power;
        for (int k = 0; k <= p; ++k) A[m][p + 1 + k] = samples[m][k];
    }
    const int width = 2 * (p + 1);
    for (int col = 0; col <= p; ++col) {
        int pivot = col;
        for (int r = col + 1; r <= p; ++r)
            if (std::fabs(A[r][col]) > std::fabs(A[pivot][col])) pivot = r;
        std::swap_ranges(A[col], A[col] + width, A[pivot]);
        for (int r = 0; r <= p; ++r) {
            if (r == col) continue;
            const double f = A[r][col] / A[col][col];
            for (int c = col; c < width; ++c) A[r][c] -= f * A[col][c];
        }
    }
    for (int e = 0; e <= p; ++e)
        for (int k = 0; k <= p; ++k) out[k][e] = A[e][p + 1 + k] / A[e][e];
    return true;
}

} // namespace

namespace {

// Horner's rule in t, then in s, with the degrees known at compile time so that the loops unroll;
// all four coordinates go together (a polynomial net's fourth stays zero).
template <int P, int Q, class Patch>
void powerSumOf(const Patch& patch, double s, double t, double* F, double* Fs, double* Ft)
{
    for (int c = 0; c < 4; ++c) F[c] = Fs[c] = Ft[c] = 0.0;
    for (int a = P; a >= 0; --a) {
        double T[4] = {}, dT[4] = {};
        for (int b = Q; b >= 0; --b)
            for (int c = 0; c < 4; ++c) {
                dT[c] = dT[c] * t + T[c];
                T[c] = T[c] * t + patch.coefficients[a][b][c];
            }
        for (int c = 0; c < 4; ++c) {
            Fs[c] = Fs[c] * s + F[c];
            F[c] = F[c] * s + T[c];
            Ft[c] = Ft[c] * s + dT[c];
        }
    }
}

template <int P, class Patch>
auto powerSumForQ(int q) -> void (*)(const Patch&, double, double, double*, double*, double*)
{
    switch (q) {
    case 1: return powerSumOf<P, 1, Patch>;
    case 2: return powerSumOf<P, 2, Patch>;
    default: return powerSumOf<P, 3, Patch>;
    }
}

} // namespace

std::unique_ptr<SpTintegPATCHES> SpTintegPATCHES::make(const SpTgeomBSPLsrf& surface)
{
    if (typeid(surface) != typeid(SpTgeomBSPLsrf) || (surface.dim != 3 && surface.dim != 4)) return nullptr;
    for (int d = 0; d < 2; ++d)
        if (surface.degree(d) < 1 || surface.degree(d) > kMaxDegree) return nullptr;
    std::vector<double> u = rangeBreaks(surface.knotVec(0)), v = rangeBreaks(surface.knotVec(1));
    if (u.size() < 2 || v.size() < 2 || (u.size() - 1) * (v.size() - 1) > kMaxPatches) return nullptr;
    return std::unique_ptr<SpTintegPATCHES>(new SpTintegPATCHES(surface, std::move(u), std::move(v)));
}

SpTintegPATCHES::SpTintegPATCHES(const SpTgeomBSPLsrf& s, std::vector<double> uBreaks, std::vector<double> vBreaks)
    : surface(s), degree{s.degree(0), s.degree(1)}, dim(s.dim), breaks{std::move(uBreaks), std::move(vBreaks)},
      patchIndex((breaks[0].size() - 1) * (breaks[1].size() - 1), -1)
{
    for (int d = 0; d < 2; ++d)
        for (size_t k = 0; k + 1 < breaks[d].size(); ++k) inverseLength[d].push_back(1.0 / (breaks[d][k + 1] - breaks[d][k]));
    switch (degree[0]) {
    case 1: powerSum = powerSumForQ<1, Patch>(degree[1]); break;
    case 2: powerSum = powerSumForQ<2, Patch>(degree[1]); break;
    default: powerSum = powerSumForQ<3, Patch>(degree[1]); break;
    }
}

int SpTintegPATCHES::spanOf(int d, double x)
{
    const std::vector<double>& b = breaks[d];
    const int last = int(b.size()) - 2;
    const int k = lastSpan[d];
    // Points of one integration cell mostly fall in the span of the point before.
    if (b[k] <= x && (x < b[k + 1] || k == last)) return k;
    const int found = int(std::upper_bound(b.begin(), b.end(), x) - b.begin()) - 1;
    return lastSpan[d] = std::clamp(found, 0, last);
}

const SpTintegPATCHES::Patch& SpTintegPATCHES::patchAt(int i, int j)
{
    int32_t& index = patchIndex[size_t(i) + size_t(j) * (breaks[0].size() - 1)];
    if (index < 0) {
        patches.emplace_back();
        build(i, j, patches.back());
        index = int32_t(patches.size() - 1);
    }
    return patches[size_t(index)];
}

void SpTintegPATCHES::build(int i, int j, Patch& patch) const
{
    const int p = degree[0], q = degree[1];
    double Nu[kMaxDegree + 1][4] = {}, Nv[kMaxDegree + 1][4] = {};
    const SpTknotVEC &ku = surface.knotVec(0), &kv = surface.knotVec(1);
    const int su = knotSpanAt(ku, breaks[0][i]), sv = knotSpanAt(kv, breaks[1][j]);
    const bool made = spanBasisPowers(ku, su, breaks[0][i], breaks[0][i + 1] - breaks[0][i], Nu) &&
                      spanBasisPowers(kv, sv, breaks[1][j], breaks[1][j + 1] - breaks[1][j], Nv);
    for (auto& row : patch.coefficients)
        for (auto& values : row) std::fill(values, values + 4, 0.0);
    if (!made) return;
    for (int k = 0; k <= p; ++k)
        for (int r = 0; r <= q; ++r) {
            const double* P = surface.netPoint(su - p + k, sv - q + r);
            for (int a = 0; a <= p; ++a)
                for (int b = 0; b <= q; ++b) {
                    const double f = Nu[k][a] * Nv[r][b];
                    for (int c = 0; c < dim; ++c) patch.coefficients[a][b][c] += f * P[c];
                }
        }
}

void SpTintegPATCHES::evaluate(double u, double v, double* out)
{
    u = surface.clampToRange(0, u);
    v = surface.clampToRange(1, v);
    const int i = spanOf(0, u), j = spanOf(1, v);
    // Products with the spans' inverse lengths and the weight's inverse: divisions would take
    // longer than the sums themselves.
    const double su = inverseLength[0][i], sv = inverseLength[1][j];
    const double s = (u - breaks[0][i]) * su, t = (v - breaks[1][j]) * sv;
    double F[4], Fs[4], Ft[4];
    powerSum(patchAt(i, j), s, t, F, Fs, Ft);
    for (int c = 0; c < 4; ++c) {
        Fs[c] *= su;
        Ft[c] *= sv;
    }
    if (dim == 3) {
        std::copy_n(F, 3, out);
        std::copy_n(Fs, 3, out + 3);
        std::copy_n(Ft, 3, out + 6);
        return;
    }
    const double w = 1.0 / F[3];
    for (int c = 0; c < 3; ++c) {
        out[c] = F[c] * w;
        out[3 + c] = (Fs[c] - Fs[3] * out[c]) * w;
        out[6 + c] = (Ft[c] - Ft[3] * out[c]) * w;
    }
}

std::unique_ptr<SpTintegROWS> SpTintegROWS::make(SpTgeomBSPLsrf& surface)
{
    const bool plain = surface.dim == 3 && surface.nonRational, rational = surface.dim == 4 && !surface.nonRational;
    if (typeid(surface) != typeid(SpTgeomBSPLsrf) || !(plain || rational)) return nullptr;
    for (int d = 0; d < 2; ++d) {
        const SpTknotVEC& kv = surface.knotVec(d);
        if (kv.degree < 1 || kv.degree > kMaxBasisDegree || !rangeKnotsAscending(kv) || !(kv.rangeEnd() > kv.rangeStart()))
            return nullptr;
    }
    return std::unique_ptr<SpTintegROWS>(new SpTintegROWS(surface));
}

SpTintegROWS::SpTintegROWS(SpTgeomBSPLsrf& s)
    : surface(s), degree{s.degree(0), s.degree(1)}, dim(s.dim), vBasis(2 * size_t(degree[1] + 1)),
      uBasis(2 * size_t(degree[0] + 1)), rows(2 * size_t(degree[0] + 1) * size_t(dim))
{
}

void SpTintegROWS::combineRows(int su)
{
    const int p = degree[0], q = degree[1];
    const double* Nv = vBasis.data();
    const double* dNv = Nv + q + 1;
    double* point = rows.data();
    double* along = point + size_t(p + 1) * dim;
    std::fill(rows.begin(), rows.end(), 0.0);
    for (int k = 0; k <= p; ++k)
        for (int j = 0; j <= q; ++j) {
            const double* P = surface.netPoint(su - p + k, vSpan - q + j);
            for (int c = 0; c < dim; ++c) {
                point[k * dim + c] += Nv[j] * P[c];
                along[k * dim + c] += dNv[j] * P[c];
            }
        }
    uSpan = su;
}

void SpTintegROWS::evaluate(double u, double v, double* out)
{
    u = surface.clampToRange(0, u);
    v = surface.clampToRange(1, v);
    const int p = degree[0], q = degree[1];
    const int su = findKnotSpan(surface.uKnots, u, false);
    const int sv = findKnotSpan(surface.vKnots, v, false);
    // Spans outside the net: the surface's own evaluation answers (zeros).
    if (su < p || su > surface.uKnots.n || sv < q || sv > surface.vKnots.n) {
        surface.evalDerivs(u, v, 1, out, nullptr, false);
        return;
    }
    if (sv != vSpan || std::bit_cast<uint64_t>(v) != std::bit_cast<uint64_t>(lastV)) {
        if (evalBasisDerivs(surface.vKnots, v, sv, 1, false, vBasis.data()) != 1) {
            vSpan = -1;
            surface.evalDerivs(u, v, 1, out, nullptr, false);
            return;
        }
        vSpan = sv;
        lastV = v;
        uSpan = -1;
    }
    if (su != uSpan) combineRows(su);
    if (evalBasisDerivs(surface.uKnots, u, su, 1, false, uBasis.data()) != 1) {
        surface.evalDerivs(u, v, 1, out, nullptr, false);
        return;
    }
    const double* Nu = uBasis.data();
    const double* dNu = Nu + p + 1;
    const double* point = rows.data();
    const double* along = point + size_t(p + 1) * dim;
    double h[12] = {};
    for (int k = 0; k <= p; ++k)
        for (int c = 0; c < dim; ++c) {
            h[c] += Nu[k] * point[k * dim + c];
            h[4 + c] += dNu[k] * point[k * dim + c];
            h[8 + c] += Nu[k] * along[k * dim + c];
        }
    if (dim == 3) {
        for (int c = 0; c < 3; ++c) {
            out[c] = h[c];
            out[3 + c] = h[4 + c];
            out[6 + c] = h[8 + c];
        }
        return;
    }
    // As the surface's own quotient rule.
    const double w = h[3], wu = h[7], wv = h[11];
    for (int c = 0; c < 3; ++c) out[c] = h[c] / w;
    for (int c = 0; c < 3; ++c) {
        out[3 + c] = (h[4 + c] - wu * out[c]) / w;
        out[6 + c] = (h[8 + c] - wv * out[c]) / w;
    }
}
