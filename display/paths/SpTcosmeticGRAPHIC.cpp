// The cosmetic point markers and line figures, the arrowed lines, and the cosmetic list of the
// display settings.
#include "display/paths/SpTcosmeticGRAPHIC.h"

#include "display/DisplaySettings.h"
#include "foundation/VectorMath.h"

#include <algorithm>

SpTcosmeticPOINT::SpTcosmeticPOINT(const double* at, int32_t graphicKind) : SpTcosmeticGRAPHIC(graphicKind)
{
    std::copy(at, at + 3, point);
}

SpTcosmeticLEAD::SpTcosmeticLEAD(int32_t room)
    : SpTcosmeticGRAPHIC(kCosmeticLead), points(6 * static_cast<size_t>(room < 0 ? 0 : room), 0.0)
{
}

namespace {

// p + a u + b v.
void along(double* out, const double* p, double a, const double* u, double b = 0.0, const double* v = nullptr)
{
    for (int i = 0; i < 3; ++i) out[i] = p[i] + a * u[i] + (v ? b * v[i] : 0.0);
}

// The head at tip T whose base centre lies b along d from T (b signed), opening along s.
double* arrowHead(double* out, const double* T, const double* d, double b, const double* s, double halfWidth)
{
    double left[3], right[3];
    along(left, T, b, d, halfWidth, s);
    along(right, T, b, d, -halfWidth, s);
    std::copy(T, T + 3, out);
    std::copy(left, left + 3, out + 3);
    std::copy(left, left + 3, out + 6);
    std::copy(right, right + 3, out + 9);
    std::copy(right, right + 3, out + 12);
    std::copy(T, T + 3, out + 15);
    return out + 18;
}

} // namespace

int32_t buildArrowSegments(const double* P, const double* Q, const double* N, double* out, const double* fallback,
                           bool single, double h)
{
    const double head = 0.05 * h, halfWidth = 0.02 * h, tail = 0.1 * h;
    double d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    double L = 0.0;
    normalizeVectorLength(d, d, &L, 3);
    if (L < zeroTolerance()) {
        if (fallback) std::copy(fallback, fallback + 3, d);
        else perpendicularUnitVector(N, d);
    }
    double s[3];
    crossProduct(s, N, d);
    if (!single && L < 4 * head) {
        double* at = out;
        std::copy(Q, Q + 3, at);
        along(at + 3, Q, tail, d);
        at = arrowHead(at + 6, Q, d, head, s, halfWidth);
        std::copy(P, P + 3, at);
        along(at + 3, P, -tail, d);
        arrowHead(at + 6, P, d, -head, s, halfWidth);
        return 8;
    }
    std::copy(P, P + 3, out);
    std::copy(Q, Q + 3, out + 3);
    double* at = out + 6;
    if (!single) at = arrowHead(at, Q, d, -head, s, halfWidth);
    arrowHead(at, P, d, head, s, halfWidth);
    return single ? 4 : 7;
}

void appendCosmetic(SpTcosmeticGRAPHIC* item)
{
    if (!item) return;
    SpTrCOUNT::addRef(item);
    displaySettings.cosmeticItems->append(item);
}

bool removeLastCosmetic()
{
    SpTbasicARRAY<SpTcosmeticGRAPHIC*>& list = *displaySettings.cosmeticItems;
    if (list.count == 0) return false;
    list.releaseAt(list.count - 1);
    return true;
}

void clearCosmetics()
{
    displaySettings.cosmeticItems->releaseAll();
}

int32_t cosmeticCount()
{
    return displaySettings.cosmeticItems->count;
}
