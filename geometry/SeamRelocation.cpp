// Moving the seam of a closed surface: the new start made a knot of multiplicity p, the knot
// vector and each control row along the closed direction turned round to start there.
#include "geometry/SeamRelocation.h"

#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"

#include <algorithm>
#include <vector>

namespace {

// Turns every row along direction d so that it starts at control index r. The first and last
// points of a row coincide, so the row's first point is dropped and its point r appended again.
void turnRows(SpTgeomBSPLsrf& s, int d, int r)
{
    const int count = s.n(d) + 1, rows = s.n(1 - d) + 1, dim = s.dim;
    const int step = s.netStride(d), rowStep = s.netStride(1 - d);
    std::vector<double> row(static_cast<size_t>(count) * dim);
    for (int j = 0; j < rows; ++j) {
        double* base = s.net + static_cast<size_t>(j) * rowStep;
        for (int i = 0; i < count; ++i) std::copy(base + i * step, base + i * step + dim, row.begin() + i * dim);
        for (int i = 0; i < count; ++i) {
            // i below count - r: points r .. n; then points 1 .. r.
            const int from = i < count - r ? r + i : i - (count - r) + 1;
            std::copy(row.begin() + from * dim, row.begin() + (from + 1) * dim, base + i * step);
        }
    }
}

} // namespace

SpTgeomBSPLsrf* withSeamAt(const SpTgeomBSPLsrf& surface, int which, double x, const SpTtolerances& tol)
{
    const int d = 1 - which;
    SpTknotVEC& given = const_cast<SpTgeomBSPLsrf&>(surface).knotVec(d);
    const int p = given.degree;
    const double period = given.rangeEnd() - given.rangeStart();
    int index = 0;
    const int m = knotMultiplicityNear(given, x, tol.sameKnotTolerance, &index);
    if (m > 0) x = given.knots[index];
    if (!(x > given.rangeStart() && x < given.rangeEnd())) return cloneBsplSurface(surface);
    SpTgeomBSPLsrf* made = nullptr;
    if (m < p) {
        const std::vector<double> values(static_cast<size_t>(p - m), x);
        made = surface.insertKnots(d, p - m, values.data());
    } else {
        made = cloneBsplSurface(surface);
    }
    if (!made) return nullptr;
    SpTknotVEC& k = made->knotVec(d);
    const int n = k.n;
    const int s = findKnotSpan(k, x, false);
    const int r = s - p;
    std::vector<double> knots;
    knots.reserve(static_cast<size_t>(k.knotCount()));
    knots.push_back(x);
    for (int i = s - p + 1; i <= n + p; ++i) knots.push_back(k.knots[i]);
    for (int i = p + 1; i <= s; ++i) knots.push_back(k.knots[i] + period);
    knots.push_back(knots.back());
    std::copy(knots.begin(), knots.end(), k.knots);
    turnRows(*made, d, r);
    forgetKnotOrder(k);
    made->clearCaches();
    made->clearBreakpoints();
    return made;
}
