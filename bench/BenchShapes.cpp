// Curves and surfaces for the benchmarks.
#include "BenchShapes.h"

#include <algorithm>
#include <cmath>

namespace qvxbench {

namespace {

double weightAt(int i, int j)
{
    const double s = std::sin(0.7 * i + 0.3 * j);
    return 1.0 + 0.5 * s * s;
}

// Writes the point in the stored layout (homogeneous when rational).
void storePoint(double* slot, const double* xyz, double w, bool rational)
{
    const double scale = rational ? w : 1.0;
    for (int k = 0; k < 3; ++k) slot[k] = xyz[k] * scale;
    if (rational) slot[3] = w;
}

} // namespace

std::vector<double> uniformKnots(int spans, int degree)
{
    std::vector<double> knots(degree + 1, 0.0);
    for (int i = 1; i < spans; ++i) knots.push_back(i);
    knots.insert(knots.end(), degree + 1, static_cast<double>(spans));
    return knots;
}

SpTgeomBSPLcrv* makeWavyCurve(int spans, int degree, bool rational)
{
    const std::vector<double> knots = uniformKnots(spans, degree);
    const int n = spans + degree - 1;
    auto* c = new SpTgeomBSPLcrv(n, degree, rational ? 0 : 1, 0);
    std::copy(knots.begin(), knots.end(), c->knots());
    for (int i = 0; i <= n; ++i) {
        const double xyz[3] = {double(i), std::sin(0.3 * i), std::cos(0.2 * i)};
        storePoint(c->controlPoint(i), xyz, weightAt(i, 0), rational);
    }
    return c;
}

SpTgeomBSPLsrf* makeWavySurface(int spans, int degree, bool rational)
{
    const std::vector<double> knots = uniformKnots(spans, degree);
    const int n = spans + degree - 1;
    auto* s = new SpTgeomBSPLsrf(n, n, degree, degree, rational ? 0 : 1, nullptr, 0, 0, kSrfUndetermined);
    std::copy(knots.begin(), knots.end(), s->uKnots.knots);
    std::copy(knots.begin(), knots.end(), s->vKnots.knots);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double xyz[3] = {double(i), double(j), 0.5 * std::sin(0.4 * i) * std::cos(0.3 * j)};
            storePoint(s->netPoint(i, j), xyz, weightAt(i, j), rational);
        }
    return s;
}

std::vector<double> scatteredParams(double a, double b, int count)
{
    const double golden = 0.6180339887498949;
    std::vector<double> params(count);
    double f = 0.0;
    for (double& t : params) {
        t = a + f * (b - a);
        f = std::fmod(f + golden, 1.0);
    }
    return params;
}

void fillTorusFacets(SpTfacetLIST& list, int n)
{
    list.blockSize = SpTfacetLIST::kMaxBlockSize;
    auto at = [n](int i, int j, double* p) {
        const double a = 2.0 * M_PI * i / n, b = 2.0 * M_PI * j / n, r = 3.0 + std::cos(b);
        p[0] = r * std::cos(a);
        p[1] = r * std::sin(a);
        p[2] = std::sin(b);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double c[12];
            at(i, j, c);
            at(i + 1, j, c + 3);
            at(i + 1, j + 1, c + 6);
            at(i, j + 1, c + 9);
            const double second[9] = {c[0], c[1], c[2], c[6], c[7], c[8], c[9], c[10], c[11]};
            addFacet(list, c, 3, nullptr);
            addFacet(list, second, 3, nullptr);
        }
}

} // namespace qvxbench
