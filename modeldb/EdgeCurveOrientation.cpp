// An edge curve turned to run from the edge's start vertex to its end vertex.
#include <algorithm>

#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbVERTEX.h"

namespace {

double squaredDistance(const double* a, const double* b)
{
    double s = 0.0;
    for (int c = 0; c < 3; ++c) s += (a[c] - b[c]) * (a[c] - b[c]);
    return s;
}

} // namespace

void SpTdbEDGE::orientCurveToVertices(double accuracy)
{
    if (!curve || !start || !end || start == end) return;
    double s[3], e[3];
    curve->getStartPoint(s);
    curve->getEndPoint(e);
    const double* a = start->position;
    const double* b = end->position;
    const double c = squaredDistance(s, a), d = squaredDistance(e, b);
    const double e2 = squaredDistance(s, b), f = squaredDistance(e, a);
    const double t2 = accuracy * accuracy;
    if (c < t2 || d < t2) return;
    const bool reversed = e2 < t2 || f < t2 || f < std::min({c, d, e2}) || (e2 < c && e2 < d);
    if (reversed) curve->reverse();
}
