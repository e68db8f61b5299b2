// Small closed-form solvers: linear 2 x 2, quadratics, polynomials and quartics in an interval,
// and the intersection of two conics.
#include "geometry/LinearSolvers.h"

#include "foundation/SpTtolerances.h"
#include "geometry/RootSolvers.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

// Floor for the sum of products in solveLinear2x2. At or below it the system is called singular,
// so the later division by that sum cannot be by zero.
constexpr double kTwiceMinNormal = 4.450147717014403e-308;
// Below this a value times a tolerance would come near the smallest normal double, so the error
// bounds switch to DBL_MIN instead of multiplying.
constexpr double kTiny = 4.450147717014403e-290;

// Read from the global settings at each call, so a changed computational accuracy takes effect in
// these solvers at once.
double zeroTol() { return toleranceSettings.computationalAccuracy; }

// Plain sum without scaling; solveDotSystem2x2 builds its scalar coefficients with it.
double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// frexp's exponent; read from the bits for normal numbers, as the polynomial loops ask for it
// at every term.
int binaryExponent(double v)
{
    // The mask drops the sign bit. For v = 1.0 the stored exponent is 1023 and the answer 1, since
    // 1.0 = 0.5 * 2^1. Stored 0 (zero, denormals) and 0x7ff (infinity, NaN) go to frexp, which
    // gives 0 for zero.
    const int biased = int((std::bit_cast<uint64_t>(v) >> 52) & 0x7ff);
    if (biased != 0 && biased != 0x7ff) return biased - 1022;
    int e = 0;
    std::frexp(v, &e);
    return e;
}

double largestMagnitude(const double* c, int count)
{
    // A NaN is skipped, because std::max keeps m when the comparison is false. An empty list gives
    // 0.
    double m = 0.0;
    for (int i = 0; i < count; ++i) m = std::max(m, std::fabs(c[i]));
    return m;
}

// Whether the value at x is within the evaluation error there. The bound grows with the size of
// the terms, so the test is relative rather than against a fixed number.
bool nearZero(int n, const double* p, double x, double value)
{
    return std::fabs(value) <= polynomialErrorBound(n, p, x);
}

// Step 2 of the linear solver: one equation null and the other carrying the largest magnitude.
bool solveFromOneEquation(const double e[3], double m, double out[2])
{
    // The first unknown has no weight here, so it is free and set to 0. With e = {0, 2, -4} the
    // answer is (0, 2). The caller passes the equation holding the largest coefficient, so e[1] is
    // not zero when e[0] is below m.
    if (std::fabs(e[0]) < m) {
        out[0] = 0.0;
        out[1] = -e[2] / e[1];
        return true;
    }
    if (std::fabs(e[1]) < m) {
        out[1] = 0.0;
        out[0] = -e[2] / e[0];
        return true;
    }
    // Both unknowns carry weight, so one equation leaves a whole line of solutions. The caller
    // then goes on to its determinant test.
    return false;
}

// The constant term counts too: 0 s + 0 t + 5 = 0 is a contradiction, not a null equation, and
// must not be dropped.
bool isNullEquation(const double e[3], double m)
{
    return std::fabs(e[0]) < m && std::fabs(e[1]) < m && std::fabs(e[2]) < m;
}

// Shared tail of both quadratic solvers (discriminant and roots); a is known to be non-zero.
int quadraticRoots(double a, double b, double c, double tol, double* r1, double* r2, int* status)
{
    // A discriminant of exactly 0 goes through the two-root branch and gives the same value twice;
    // quadDoubleRoot is reported only for a slightly negative one.
    const double disc = b * b - 4.0 * a * c;
    double bound = 1.25 * b * b / std::fabs(a) + std::fabs(c);
    bound = bound < kTiny ? DBL_MIN : bound * tol;
    if (disc < 0.0) {
        // disc / (4 a) is, up to sign, the height of the parabola's vertex. If that is within the
        // error bound, the curve is taken to touch zero at -b / (2 a).
        if (std::fabs(disc / 4.0 / a) <= bound) {
            *r1 = -b / (2.0 * a);
            *status = quadDoubleRoot;
            return 1;
        }
        *status = quadComplex;
        return 0;
    }
    // The second root comes from the product of the roots, as c / q. When q is 0 the first root is
    // 0 and the second follows from their sum, -b / a. For x^2 - 3x + 2, root is 1, q is 2 and the
    // roots are 2 and 1; they are not sorted.
    const double root = std::sqrt(disc);
    const double q = a * b < 0.0 ? -0.5 * (b - root) : -0.5 * (b + root);
    *r1 = q / a;
    *r2 = q == 0.0 ? -b / a : c / q;
    *status = quadTwoRoots;
    return 2;
}

double conicValue(const double k[6], double x, double y)
{
    return k[0] * x * x + k[1] * x * y + k[2] * y * y + k[3] * x + k[4] * y + k[5];
}

// Solves conic `k` for y at x and keeps the points on which `other` vanishes.
int pointsOnBoth(const double k[6], const double other[6], double x, double lo, double hi,
                 double* pairs)
{
    double ys[2];
    int status = 0;
    // With x fixed the conic is a quadratic in y: C y^2 + (B x + E) y + (A x^2 + D x + F). If y
    // drops out altogether, no roots come back and the point must be found from the other conic.
    int n = solveQuadratic(k[2], k[1] * x + k[4], k[0] * x * x + k[3] * x + k[5], zeroTol(),
                           &ys[0], &ys[1], &status);
    // The limits that bound x are applied to y as well.
    n = countParamsInRange(n, lo, hi, ys);
    int written = 0;
    for (int i = 0; i < n; ++i) {
        // x is itself a computed root, so the test is wider than the plain tolerance. It is an
        // absolute limit, which relies on the coefficients having been normalized by
        // intersectConics.
        if (std::fabs(conicValue(other, x, ys[i])) > 1000.0 * zeroTol()) continue;
        pairs[2 * written] = x;
        pairs[2 * written + 1] = ys[i];
        ++written;
    }
    return written;
}

// Exchanges the roles of x and y: A with C and D with E. The xy and constant coefficients are the
// same either way.
void swapConicXY(double k[6])
{
    std::swap(k[0], k[2]);
    std::swap(k[3], k[4]);
}

} // namespace

int solveLinear2x2(const double e1[3], const double e2[3], double out[2])
{
    const double a1 = std::fabs(e1[0]), b1 = std::fabs(e1[1]);
    const double a2 = std::fabs(e2[0]), b2 = std::fabs(e2[1]);
    // Coefficients below this fraction of the largest one count as zero in the single-equation
    // cases.
    const double m = 1e-7 * std::max({a1, b1, a2, b2});
    // True only when the second equation holds the strictly largest coefficient; on a tie the
    // first one is used.
    const bool secondLargest = (a2 > a1 && a2 > b1) || (b2 > a1 && b2 > b1 && b2 > a2);
    if (secondLargest && isNullEquation(e1, m) && solveFromOneEquation(e2, m, out)) return 1;
    if (!secondLargest && isNullEquation(e2, m) && solveFromOneEquation(e1, m, out)) return 1;

    // |det| / o lies between 0 and 1 whatever the scale of the equations, so one tolerance suits
    // large and small systems. Two equal equations (1, 1) give o = 2 and det = 0, hence 8.
    const double o = std::fabs(e2[0] * e1[1]) + std::fabs(e2[1] * e1[0]);
    if (o <= kTwiceMinNormal) return 8;
    const double det = e2[1] * e1[0] - e2[0] * e1[1];
    if (zeroTol() >= std::fabs(det) / o) return 8;
    // Cramer's rule with the constants on the left side. For s + t - 3 = 0 and s - t - 1 = 0, det
    // is -2, s = -4 / -2 = 2 and t = -2 / -2 = 1.
    out[0] = (e1[1] * e2[2] - e2[1] * e1[2]) / det;
    out[1] = (e2[0] * e1[2] - e1[0] * e2[2]) / det;
    return 1;
}

int solveDotSystem2x2(const double p[3], const double q[3], const double r[3], const double w[3],
                      const double u[3], const double v[3], double* s, double* t)
{
    // The two rows use different constant vectors, r in the first and w in the second. On a
    // singular system s and t are left untouched.
    const double first[3] = {dot3(p, u), dot3(q, u), dot3(r, u)};
    const double second[3] = {dot3(p, v), dot3(q, v), dot3(w, v)};
    double st[2];
    const int result = solveLinear2x2(first, second, st);
    if (result != 1) return result;
    *s = st[0];
    *t = st[1];
    return 1;
}

int solveQuadratic(double a, double b, double c, double tol, double* root1, double* root2,
                   int* status, double scale)
{
    // A caller's own positive scale makes the zero tests relative to that magnitude and skips the
    // all-zero test.
    if (scale <= 0.0) {
        scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
        if (scale < DBL_MIN) {
            *status = quadAllZero;
            return 0;
        }
    }
    // A negligible leading coefficient would send one root towards infinity, so the equation is
    // solved as linear and only root1 is written.
    if (std::fabs(a / scale) < zeroTol()) {
        if (std::fabs(b / scale) < zeroTol()) {
            *status = quadNoVariable;
            return 0;
        }
        *root1 = -c / b;
        *status = quadLinear;
        return 1;
    }
    return quadraticRoots(a, b, c, tol, root1, root2, status);
}

int solveQuadraticAbsolute(double a, double b, double c, double tol, double* root1,
                           double* root2, int* status)
{
    if (std::fabs(a) < DBL_MIN && std::fabs(b) < DBL_MIN && std::fabs(c) < DBL_MIN) {
        *status = quadAllZero;
        return 0;
    }
    // Unlike solveQuadratic, this compares with fixed tiny limits, so a small leading coefficient
    // beside large ones still makes a quadratic.
    if (std::fabs(a) < kTiny) {
        if (std::fabs(b) < kTiny) {
            *status = quadNoVariable;
            return 0;
        }
        *root1 = -c / b;
        *status = quadLinear;
        return 1;
    }
    return quadraticRoots(a, b, c, tol, root1, root2, status);
}

int countParamsInRange(int count, double lo, double hi, double* values)
{
    // Compacts in place, which works because kept does not run ahead of i. Both limits are
    // included, and a NaN fails the comparisons and drops out.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (values[i] >= lo && values[i] <= hi) values[kept++] = values[i];
    return kept;
}

double normalizeCoefficients(double* values, int n)
{
    const double m = largestMagnitude(values, n + 1);
    // Scaling by a power of two changes exponents only, so the roots stay where they are. A
    // largest value of 6 has exponent 3 and becomes 0.75. All zeros stay zeros.
    const int k = binaryExponent(m);
    for (int i = 0; i <= n; ++i) values[i] = std::ldexp(values[i], -k);
    return m;
}

double evalPolynomial(double x, const double* c, int n)
{
    // Horner's scheme. For x^2 - 3x + 2 at x = 3 the running value goes 1, 0, 2.
    double acc = c[0];
    const int ex = binaryExponent(x);
    for (int i = 1; i <= n; ++i) {
        // A product this small would underflow; it cannot change the sum.
        if (ex + binaryExponent(acc) < -1000)
            acc = c[i];
        else
            acc = acc * x + c[i];
    }
    return acc;
}

double polynomialErrorBound(int n, const double* c, double x)
{
    const double ax = std::fabs(x);
    const int ex = binaryExponent(ax);
    // Horner's scheme on absolute values gives the sum of the term sizes, which the tolerance then
    // scales. For x^2 - 2x + 1 at x = 1 the value is 0 but the sum is 4, so the bound is four
    // tolerances.
    double acc = std::fabs(c[0]);
    for (int i = 1; i <= n; ++i) {
        if (ex + binaryExponent(acc) < -1000)
            acc = std::fabs(c[i]);
        else
            acc = std::fabs(c[i]) + acc * ax;
    }
    return acc < kTiny ? DBL_MIN : zeroTol() * acc;
}

int newtonPolynomialRoot(const double* p, const double* dp, int n, double x, double lo, double hi,
                         double* root)
{
    for (int step = 0; step < 15 * n; ++step) {
        const double f = evalPolynomial(x, p, n);
        const double g = evalPolynomial(x, dp, n - 1);
        // A flat tangent gives no step; the current x is handed back with status 4 for the caller
        // to judge.
        if (g == 0.0) break;
        double x1 = x - f / g;
        // A step past a limit goes only half way to it, so the iterate stays in the interval
        // without sticking to its end.
        if (x1 < lo) x1 = (x + lo) / 2.0;
        if (x1 > hi) x1 = (x + hi) / 2.0;
        // Convergence means a short step, not a small value of the polynomial.
        if (std::fabs(x1 - x) < zeroTol()) {
            *root = x1;
            return 1;
        }
        x = x1;
    }
    *root = x;
    return 4;
}

double bracketPolynomialRoot(int n, const double* p, double* lo, double* hi, double* flo,
                             double* fhi)
{
    bool lowMoved = false, highMoved = false;
    double x = (*lo + *hi) / 2.0;
    // Each pass at least halves the bracket, so this bound is never reached for finite ends;
    // it only keeps a NaN bracket from looping.
    for (int pass = 0; pass < 2200; ++pass) {
        const double f = evalPolynomial(x, p, n);
        if (nearZero(n, p, x, f)) return x;
        // The end whose value has the sign of f moves to x, so the ends keep opposite signs and
        // the root stays between them.
        if ((f < 0.0) == (*flo < 0.0)) {
            *lo = x;
            *flo = f;
            lowMoved = true;
        } else {
            *hi = x;
            *fhi = f;
            highMoved = true;
        }
        if (*fhi == *flo || !(*hi > *lo)) return x;
        // Where the chord between the two ends crosses zero; w is its position in the bracket from
        // 0 to 1.
        const double xf = *hi - (*hi - *lo) * *fhi / (*fhi - *flo);
        const double w = (xf - *lo) / (*hi - *lo);
        // A crossing within 5% of an end that has not moved yet points to very unequal end values,
        // for which the chord is a poor guess, so halving goes on. With flo = -0.01 and fhi = 100,
        // w is about 0.0001.
        if ((w > 0.05 || lowMoved) && (w < 0.95 || highMoved)) return xf;
        x = (*lo + *hi) / 2.0;
        // The midpoint equals an end when no double lies between them, so the bracket cannot
        // shrink further.
        if (x == *lo || x == *hi) return x;
    }
    return x;
}

int rootsInMonotoneIntervals(int n, const double* p, const double* dp, int breaks,
                             const double* ends, const bool* guessSet, const double* guesses,
                             double* roots)
{
    // The working arrays are sized for kMaxSolverDegree breaks, so more are refused.
    if (breaks < 0 || breaks > kMaxSolverDegree) return 0;
    const int intervals = breaks + 1;
    double fv[kMaxSolverDegree + 3];
    bool change[kMaxSolverDegree + 2];
    for (int j = 0; j <= intervals; ++j) fv[j] = evalPolynomial(ends[j], p, n);
    for (int i = 0; i < intervals; ++i)
        change[i] = (fv[i] < 0.0 && fv[i + 1] > 0.0) || (fv[i] > 0.0 && fv[i + 1] < 0.0);

    int found = 0;
    for (int i = 0; i < intervals; ++i) {
        const double lo = ends[i], hi = ends[i + 1];
        const bool prevChange = i > 0 && change[i - 1];
        const bool nextChange = i + 1 < intervals && change[i + 1];
        // A root on an end is taken only if no sign change lies on either side of it; otherwise
        // the search in that interval would report the same root again.
        if (nearZero(n, p, lo, fv[i]) && !change[i] && !prevChange) {
            roots[found++] = lo;
        } else if (nearZero(n, p, hi, fv[i + 1]) && !change[i] && !nextChange) {
            roots[found++] = hi;
            ++i; // the root is the next interval's left end
        } else if (change[i]) {
            double blo = lo, bhi = hi, bflo = fv[i], bfhi = fv[i + 1];
            double start;
            if (guessSet && guessSet[i]) {
                start = guesses[i];
            } else {
                start = hi - (hi - lo) * bfhi / (bfhi - bflo);
                const double w = (start - lo) / (hi - lo);
                // A lopsided chord start is replaced by a bracketed one, which also narrows the
                // limits given to Newton.
                if (w < 0.05 || w > 0.95) start = bracketPolynomialRoot(n, p, &blo, &bhi, &bflo, &bfhi);
            }
            double root;
            const int status = newtonPolynomialRoot(p, dp, n, start, blo, bhi, &root);
            // An iteration that ran out of steps still counts if it ended inside the interval with
            // a value near zero.
            if (status == 1 ||
                (root >= lo && root <= hi && nearZero(n, p, root, evalPolynomial(root, p, n))))
                roots[found++] = root;
        }
    }
    return found;
}

void assignRootGuesses(const double* closed, int count, const double* ends, int breaks,
                       bool* guessSet, double* guesses)
{
    std::fill_n(guessSet, breaks + 1, false);
    std::fill_n(guesses, breaks + 1, 0.0);
    for (int r = 0; r < count; ++r) {
        if (closed[r] < ends[0]) continue;
        for (int i = 0; i <= breaks; ++i) {
            // The earlier ends are not above the root, so the guess lies inside its interval. A
            // root at or beyond the last end matches none.
            if (ends[i + 1] > closed[r]) {
                guessSet[i] = true;
                guesses[i] = closed[r];
                break;
            }
        }
    }
}

int polynomialRootsInInterval(int n, const double* c, double lo, double hi, double* roots,
                              int* status)
{
    if (status) *status = 1;
    if (n > kMaxSolverDegree) {
        if (status) *status = 8;
        return 0;
    }
    if (n <= 0) return 0;
    if (n == 4) return quarticRootsInInterval(c, lo, hi, roots);
    const double m = largestMagnitude(c, n + 1);
    if (m <= DBL_MIN) return 0;
    // A negligible leading term is dropped and the rest solved one degree lower; the threshold
    // shrinks as the degree grows.
    if (std::fabs(c[0]) / m < std::pow(5.0, -n) * zeroTol())
        return polynomialRootsInInterval(n - 1, c + 1, lo, hi, roots, status);

    double deriv[kMaxSolverDegree + 1];
    for (int i = 0; i < n; ++i) deriv[i] = (n - i) * c[i];
    double ends[kMaxSolverDegree + 3];
    ends[0] = lo;
    // The roots of the derivative split [lo, hi] into monotone pieces, and the recursion ends at
    // degree 0. For x^2 - 1 on [-2, 2] the ends are -2, 0, 2 with values 3, -1, 3, giving one root
    // in each half.
    const int breaks = polynomialRootsInInterval(n - 1, deriv, lo, hi, ends + 1, nullptr);
    ends[breaks + 1] = hi;
    return rootsInMonotoneIntervals(n, c, deriv, breaks, ends, nullptr, nullptr, roots);
}

int quarticRootsInInterval(const double c[5], double lo, double hi, double roots[4])
{
    const double m = largestMagnitude(c, 5);
    if (m <= DBL_MIN) return 0;
    if (std::fabs(c[0]) / m < 0.001 * zeroTol()) return cubicRootsInInterval(c + 1, lo, hi, roots);

    const double deriv[4] = {4.0 * c[0], 3.0 * c[1], 2.0 * c[2], c[3]};
    double ends[5];
    ends[0] = lo;
    const int breaks = cubicRootsInInterval(deriv, lo, hi, ends + 1);
    ends[breaks + 1] = hi;

    double closed[4];
    // The closed-form roots serve only as starts for Newton; the sign changes on the monotone
    // pieces decide which roots exist.
    const int nc = quarticRootsClosedForm(c[0], c[1], c[2], c[3], c[4], m, closed);
    bool guessSet[4];
    double guesses[4];
    assignRootGuesses(closed, nc, ends, breaks, guessSet, guesses);
    return rootsInMonotoneIntervals(4, c, deriv, breaks, ends, guessSet, guesses, roots);
}

int conicResultantRoots(const double k1[6], const double k2[6], double lo, double hi, double xs[4])
{
    const double A1 = k1[0], B1 = k1[1], C1 = k1[2], D1 = k1[3], E1 = k1[4], F1 = k1[5];
    const double A2 = k2[0], B2 = k2[1], C2 = k2[2], D2 = k2[3], E2 = k2[4], F2 = k2[5];
    // The 2 x 2 minors of the coefficient pairs. Eliminating y from both conics leaves a quartic
    // in x built from them. For x^2 + y^2 = 1 and y^2 = x it is x^4 + 2x^3 - x^2 - 2x + 1, the
    // square of x^2 + x - 1.
    const double u = C2 * B1 - C1 * B2, Bc = C2 * A1 - C1 * A2, Cc = A1 * B2 - A2 * B1;
    const double Dc = D2 * B1 - D1 * B2, Fc = E2 * A1 - E1 * A2, O = D2 * C1 - D1 * C2;
    const double Ec = E2 * C1 - E1 * C2, Dd = F2 * C1 - F1 * C2, L = F2 * B1 - F1 * B2;
    const double W = F2 * E1 - F1 * E2, Ad = D1 * E2 - D2 * E1;
    const double q[5] = {
        Bc * Bc - u * Cc,
        (Dc - Fc) * u - 2.0 * O * Bc + Ec * Cc,
        O * O - 2.0 * Dd * Bc + (Fc - Dc) * Ec + (L - Ad) * u,
        2.0 * Dd * O + W * u + (Ad - L) * Ec,
        Dd * Dd - W * Ec,
    };
    return quarticRootsInInterval(q, lo, hi, xs);
}

int intersectConics(const double conic1[6], const double conic2[6], double lo, double hi,
                    double pairs[2 * kMaxConicPairs])
{
    double k1[6], k2[6];
    std::copy(conic1, conic1 + 6, k1);
    std::copy(conic2, conic2 + 6, k2);
    // Brings the largest coefficient of each conic into [0.5, 1), which gives the fixed 1e-4
    // limits and the acceptance test in pointsOnBoth a meaning.
    normalizeCoefficients(k1, 5);
    normalizeCoefficients(k2, 5);

    const double a1 = std::fabs(k1[0]), a2 = std::fabs(k2[0]);
    const double c1 = std::fabs(k1[2]), c2 = std::fabs(k2[2]);
    // The elimination leans on the y^2 terms. When both are negligible but an x^2 term is not, the
    // axes are exchanged and the pairs swapped back at the end.
    const bool swapped = c1 < 1e-4 && c2 < 1e-4 &&
                         (a1 >= 1e-4 || a2 >= 1e-4 || std::max(a1, a2) > std::max(c1, c2));
    if (swapped) {
        swapConicXY(k1);
        swapConicXY(k2);
    }
    const bool allSmall = a1 < 1e-4 && a2 < 1e-4 && c1 < 1e-4 && c2 < 1e-4;
    const double e = allSmall ? std::max({a1, a2, c1, c2}) : 1.0;

    double xs[4];
    int nx = 0;
    if (e > zeroTol()) {
        nx = conicResultantRoots(k1, k2, lo, hi, xs);
    } else {
        int status = 0;
        // Without square terms each conic gives y = -(D x + F) / (B x + E). Equating the two
        // leaves this quadratic in x.
        nx = solveQuadratic(k2[1] * k1[3] - k1[1] * k2[3],
                            k2[4] * k1[3] - k2[3] * k1[4] + k2[1] * k1[5] - k1[1] * k2[5],
                            k1[5] * k2[4] - k2[5] * k1[4], zeroTol(), &xs[0], &xs[1], &status);
        nx = countParamsInRange(nx, lo, hi, xs);
    }

    int count = 0;
    // Each x is put into both conics, because one of them may not determine y there.
    for (int i = 0; i < nx; ++i) {
        count += pointsOnBoth(k1, k2, xs[i], lo, hi, pairs + 2 * count);
        count += pointsOnBoth(k2, k1, xs[i], lo, hi, pairs + 2 * count);
    }
    // Back to the caller's axes. Both coordinates were held to the same limits, so the exchange
    // does not affect the range test.
    if (swapped)
        for (int i = 0; i < count; ++i) std::swap(pairs[2 * i], pairs[2 * i + 1]);
    return count;
}
