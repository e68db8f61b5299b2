// Small closed-form solvers: 2 x 2 linear systems, quadratics with a status per degenerate case,
// real roots of a polynomial (degree <= 10) or a quartic in an interval, and the meeting points
// of two plane conics given by their implicit coefficients.
#pragma once

// Highest degree the fixed working arrays of polynomialRootsInInterval hold.
constexpr int kMaxSolverDegree = 10;
// Most point pairs intersectConics can write: 4 x candidates, 2 y roots from each conic.
constexpr int kMaxConicPairs = 16;

// Status codes of the quadratic solvers.
enum QuadraticStatus {
    quadTwoRoots = 0,
    quadAllZero = 1,
    quadNoVariable = 2,
    quadLinear = 3,
    quadDoubleRoot = 4,
    quadComplex = 5,
};

// a1 s + b1 t + c1 = 0 and a2 s + b2 t + c2 = 0; 1 with (s, t) in out, 8 when singular.
int solveLinear2x2(const double first[3], const double second[3], double out[2]);
// (p.u) s + (q.u) t + (r.u) = 0 and (p.v) s + (q.v) t + (w.v) = 0.
int solveDotSystem2x2(const double p[3], const double q[3], const double r[3], const double w[3],
                      const double u[3], const double v[3], double* s, double* t);

// a x^2 + b x + c = 0 with relative zero tests; scale <= 0 means the largest coefficient.
int solveQuadratic(double a, double b, double c, double tol, double* root1, double* root2,
                   int* status, double scale = 0.0);
int solveQuadraticAbsolute(double a, double b, double c, double tol, double* root1,
                           double* root2, int* status);

// Keeps the values in [lo, hi] at the front (order kept); returns how many.
int countParamsInRange(int count, double lo, double hi, double* values);
// Scales the n + 1 values by a power of two so that the largest magnitude lies in [0.5, 1);
// returns that magnitude before scaling.
double normalizeCoefficients(double* values, int n);

// Coefficients are highest power first: c[0] x^n + ... + c[n].
double evalPolynomial(double x, const double* c, int n);
double polynomialErrorBound(int n, const double* c, double x);
// 1 converged, 4 not (root holds the last iterate).
int newtonPolynomialRoot(const double* p, const double* dp, int n, double x, double lo, double hi,
                         double* root);
// A starting point inside [lo, hi] (values flo, fhi of opposite signs); narrows the bracket.
double bracketPolynomialRoot(int n, const double* p, double* lo, double* hi, double* flo,
                             double* fhi);
// ends: breaks + 2 values lo < ... < hi with p monotone between neighbours; at most one root
// per interval, written in increasing order.
int rootsInMonotoneIntervals(int n, const double* p, const double* dp, int breaks,
                             const double* ends, const bool* guessSet, const double* guesses,
                             double* roots);

// Each closed-form root not below ends[0] becomes the guess of the first interval whose right
// end lies above it (a later root replaces an earlier guess); breaks + 1 flags and guesses.
void assignRootGuesses(const double* closed, int count, const double* ends, int breaks,
                       bool* guessSet, double* guesses);

// Real roots in [lo, hi], increasing. A degree above kMaxSolverDegree is refused: no roots and
// *status = 8 (1 otherwise).
int polynomialRootsInInterval(int n, const double* c, double lo, double hi, double* roots,
                              int* status = nullptr);
int quarticRootsInInterval(const double c[5], double lo, double hi, double roots[4]);

// Conics: A x^2 + B x y + C y^2 + D x + E y + F = 0, six doubles in that order.
int conicResultantRoots(const double conic1[6], const double conic2[6], double lo, double hi,
                        double xs[4]);
// Writes (x, y) pairs (at most kMaxConicPairs); a point found from both conics comes twice.
int intersectConics(const double conic1[6], const double conic2[6], double lo, double hi,
                    double pairs[2 * kMaxConicPairs]);
