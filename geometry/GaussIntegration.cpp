// Gauss-Legendre tables and the adaptive integrators.
#include "geometry/GaussIntegration.h"

#include "geometry/SpTknotVEC.h"

#include <cmath>

// numpy.polynomial.legendre.leggauss, positive half of each rule.
const double kGaussNodes[13] = {
    0.5773502691896257,
    0.33998104358485626, 0.8611363115940526,
    0.18343464249564978, 0.525532409916329, 0.7966664774136267, 0.9602898564975362,
    0.1252334085114689, 0.3678314989981802, 0.5873179542866175, 0.7699026741943047,
    0.9041172563704748, 0.9815606342467192,
};
const double kGaussWeights[13] = {
    1.0,
    0.6521451548625462, 0.3478548451374537,
    0.36268378337836177, 0.31370664587788705, 0.22238103445337434, 0.10122853629037669,
    0.2491470458134027, 0.23349253653835464, 0.20316742672306565, 0.1600783285433461,
    0.10693932599531888, 0.04717533638651202,
};

namespace {

constexpr int kMaxAttempts = 50;

// h x (rule with `count` positive nodes) over [c - h, c + h].
double applyRule(const SpTgaussREQUEST& r, const double* nodes, const double* weights, int count,
                 double c, double h)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double x = h * nodes[i];
        sum += weights[i] * (r.integrand(c + x, r.userData, r.span) + r.integrand(c - x, r.userData, r.span));
    }
    return h * sum;
}

} // namespace

int gaussRuleOffset(int n)
{
    switch (n) {
    case 2: return 0;
    case 4: return 1;
    case 8: return 3;
    case 12: return 7;
    default: return -1;
    }
}

int gaussNextRuleEnd(int n)
{
    switch (n) {
    case 2: return 3;
    case 4: return 6;
    case 8: return 10;
    default: return 0;
    }
}

SpTgaussREQUEST makeGaussRequest(int n, double tolerance, double (*integrand)(double, void*, int*),
                                 void* userData, int* span, double minStep)
{
    if (gaussNextRuleEnd(n) == 0) n = 4;
    SpTgaussREQUEST r;
    r.tolerance = tolerance;
    r.nodes = kGaussNodes + gaussRuleOffset(n);
    r.weights = kGaussWeights + gaussRuleOffset(n);
    r.ruleSize = n;
    r.integrand = integrand;
    r.userData = userData;
    r.span = span;
    r.minStep = minStep;
    return r;
}

double integrateAdaptive(SpTgaussREQUEST& r, double a, double b)
{
    const int coarse = r.ruleSize / 2;
    const int fineEnd = gaussNextRuleEnd(r.ruleSize);
    double d = b - a, total = 0.0;
    bool previousRejected = true;
    for (int attempt = 0; d > r.minStep && attempt < kMaxAttempts; ++attempt) {
        const double h = 0.5 * d, c = a + h;
        const double low = applyRule(r, r.nodes, r.weights, coarse, c, h);
        const double high = applyRule(r, r.nodes + coarse, r.weights + coarse, fineEnd - coarse, c, h);
        if (std::fabs(high - low) < r.tolerance) {
            total += high;
            a += d;
            double next = previousRejected ? d : 2.0 * d;
            if (a + next >= b - r.minStep) next = b - a;
            d = next;
            previousRejected = false;
        } else {
            d = h;
            previousRejected = true;
        }
    }
    if (b - a > r.minStep) r.complete = false;
    return total;
}

double integrateBySpans(SpTgaussREQUEST& r, double a, double b)
{
    if (!r.knots) return integrateAdaptive(r, a, b);
    SpTknotVEC& kv = *r.knots;
    double total = 0.0;
    while (a < b) {
        const int span = findKnotSpan(kv, a, false);
        double end = (span >= kv.n) ? b : kv.knots[span + 1];
        if (end > b || end <= a) end = b;
        if (r.span) *r.span = span;
        total += integrateAdaptive(r, a, end);
        a = end;
    }
    return total;
}
