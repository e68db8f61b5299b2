// The plain reference evaluation, written out the textbook way.
#include "PlainEvaluation.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace qvxbench {

namespace {

// Evaluates B-spline curves and surfaces from their own copies of knots and control points. Each
// evaluation finds the knot span, computes the basis functions that are nonzero there, sums the
// control points they weigh, and divides by the weight when the shape is rational. Nothing is kept
// between calls, so their order does not matter. The fixed work arrays hold degree + 1 entries,
// which limits the degree to 15.
constexpr int kMax = 16;

// Returns i with U[i] <= t < U[i + 1], clamping outside values to the first or last span. For
// knots 0 0 0 1 2 2 2, degree 2 and n = 3, t = 1 gives 3. The end t = 2 also gives 3 through the
// first test; the search alone would give 4, past the last span.
int plainSpan(const std::vector<double>& U, int n, int p, double t)
{
    if (t >= U[n + 1]) return n;
    if (t <= U[p]) return p;
    return static_cast<int>(std::upper_bound(U.begin() + p, U.begin() + n + 2, t) - U.begin()) - 1;
}

// Basis functions of the span and their derivatives up to d (rows 0..d).
void basisDerivs(const double* U, int span, double t, int p, int d, double ders[3][kMax])
{
    double ndu[kMax][kMax], left[kMax], right[kMax], a[2][kMax];
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - U[span + 1 - j];
        right[j] = U[span + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            // The lower triangle keeps knot differences and the upper one basis values of each
            // lower degree; the derivatives below need both. The difference spans the interval
            // holding t, so it is not zero when that interval has length.
            ndu[j][r] = right[r + 1] + left[j - r];
            const double temp = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (int j = 0; j <= p; ++j) ders[0][j] = ndu[j][p];
    for (int r = 0; r <= p; ++r) {
        // The two rows of a hold the coefficients of the previous and the current derivative
        // order, and swap roles after each k.
        int s1 = 0, s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= d; ++k) {
            double dd = 0.0;
            const int rk = r - k, pk = p - k;
            if (r >= k) {
                a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
                dd = a[s2][0] * ndu[rk][pk];
            }
            // j1 and j2 keep rk + j within 0..pk, the lower-degree functions that exist. For
            // degree 3, k = 2, r = 0 they are 2 and 1, so the loop is skipped.
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = r - 1 <= pk ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
                dd += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
                dd += a[s2][k] * ndu[r][pk];
            }
            ders[k][r] = dd;
            std::swap(s1, s2);
        }
    }
    // The factor is p(p - 1)... with k terms: degree 3 gives 3, then 6. For degree 1 it reaches 0
    // at the second derivative.
    double f = p;
    for (int k = 1; k <= d; ++k) {
        for (int j = 0; j <= p; ++j) ders[k][j] *= f;
        f *= p - k;
    }
}

} // namespace

// n is the last control point's index, hence n + 1 points of dim doubles.
PlainCurve::PlainCurve(const SpTgeomBSPLcrv& c)
    : knots(c.knotVector.knots, c.knotVector.knots + c.knotVector.knotCount()),
      points(c.points, c.points + static_cast<size_t>(c.knotVector.n + 1) * c.dim), n(c.knotVector.n),
      p(c.knotVector.degree), dim(c.dim), rational(!c.nonRational)
{
}

// Writes 3 * (order + 1) doubles to out; order above 2 would overrun ders and A.
void PlainCurve::eval(double t, int order, double* out) const
{
    const int span = plainSpan(knots, n, p, t);
    double ders[3][kMax];
    basisDerivs(knots.data(), span, t, p, order, ders);
    double A[3][4] = {};
    for (int k = 0; k <= order; ++k)
        for (int j = 0; j <= p; ++j) {
            const double* P = &points[static_cast<size_t>(span - p + j) * dim];
            for (int c = 0; c < dim; ++c) A[k][c] += ders[k][j] * P[c];
        }
    if (!rational) {
        for (int k = 0; k <= order; ++k) std::copy_n(A[k], 3, out + 3 * k);
        return;
    }
    // The sums hold coordinates already multiplied by the weight, so the quotient rule applies,
    // each order using the lower ones just written. With w = 2, w' = 1, w'' = 1 and sums 4, 6, 10,
    // the results are 4/2 = 2, (6 - 2)/2 = 2 and (10 - 4 - 2)/2 = 2.
    const double w = A[0][3];
    for (int c = 0; c < 3; ++c) {
        out[c] = A[0][c] / w;
        if (order >= 1) out[3 + c] = (A[1][c] - A[1][3] * out[c]) / w;
        if (order >= 2) out[6 + c] = (A[2][c] - 2.0 * A[1][3] * out[3 + c] - A[2][3] * out[c]) / w;
    }
}

PlainSurface::PlainSurface(const SpTgeomBSPLsrf& s)
    : uKnots(s.uKnots.knots, s.uKnots.knots + s.uKnots.knotCount()),
      vKnots(s.vKnots.knots, s.vKnots.knots + s.vKnots.knotCount()), nu(s.uKnots.n), nv(s.vKnots.n),
      pu(s.uKnots.degree), pv(s.vKnots.degree), dim(s.dim), rational(!s.nonRational)
{
    // The net is stored with u running fastest, and pointNormal indexes it the same way: with nu =
    // 3, point (2, 1) is entry 1 * 4 + 2 = 6.
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            const double* q = s.netPoint(i, j);
            net.insert(net.end(), q, q + dim);
        }
}

void PlainSurface::pointNormal(double u, double v, double* point, double* normal) const
{
    const int su = plainSpan(uKnots, nu, pu, u), sv = plainSpan(vKnots, nv, pv, v);
    double Nu[3][kMax], Nv[3][kMax];
    basisDerivs(uKnots.data(), su, u, pu, 1, Nu);
    basisDerivs(vKnots.data(), sv, v, pv, 1, Nv);
    double S[4] = {}, Su[4] = {}, Sv[4] = {};
    for (int j = 0; j <= pv; ++j)
        for (int i = 0; i <= pu; ++i) {
            const double* q = &net[(static_cast<size_t>(sv - pv + j) * (nu + 1) + (su - pu + i)) * dim];
            for (int c = 0; c < dim; ++c) {
                S[c] += Nu[0][i] * Nv[0][j] * q[c];
                Su[c] += Nu[1][i] * Nv[0][j] * q[c];
                Sv[c] += Nu[0][i] * Nv[1][j] * q[c];
            }
        }
    double du[3], dv[3];
    const double w = rational ? S[3] : 1.0;
    for (int c = 0; c < 3; ++c) {
        point[c] = S[c] / w;
        du[c] = rational ? (Su[c] - Su[3] * point[c]) / w : Su[c];
        dv[c] = rational ? (Sv[c] - Sv[3] * point[c]) / w : Sv[c];
    }
    // The cross product is du x dv; swapping them would flip the normal.
    const double nx = du[1] * dv[2] - du[2] * dv[1], ny = du[2] * dv[0] - du[0] * dv[2],
                 nz = du[0] * dv[1] - du[1] * dv[0];
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    normal[0] = nx / len;
    normal[1] = ny / len;
    normal[2] = nz / len;
}

// Only the difference of two readings on the same thread is meaningful; time spent asleep is not
// counted.
double threadNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

} // namespace qvxbench
