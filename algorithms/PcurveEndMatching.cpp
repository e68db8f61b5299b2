// Matching the p-curve ends of consecutive edge uses around a loop.
#include "algorithms/PcurveEndMatching.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/LoopSeams.h"
#include "modeldb/SpTdbLOOP.h"

#include <vector>

namespace {

// A squared uv distance, not a distance: the snap reaches about 0.003 in parameter units.
constexpr double kSnapSquared = 1e-5;

bool hasPcurve(const SpTdbEDGEuse* use) { return !use->pcurves.isEmpty() && use->pcurves.head->value; }

void moveToMidpoint(SpTdbEDGEuse* previous, SpTdbEDGEuse* next, const double* end, const double* start)
{
    const double mid[3] = {0.5 * (end[0] + start[0]), 0.5 * (end[1] + start[1]), 0.0};
    previous->setPcurveEnd(mid);
    next->setPcurveStart(mid);
}

} // namespace

void pcurveChainTangent(const SpTdbEDGEuse* use, bool atEnd, double* direction)
{
    direction[0] = direction[1] = 0.0;
    if (use->pcurves.isEmpty()) return;
    SpTgeomBSPLcrv* piece = atEnd ? use->pcurves.head->previous->value : use->pcurves.head->value;
    if (!piece) return;
    double frame[6];
    if (piece->evalUnitTangent(atEnd ? piece->rangeEnd() : piece->rangeStart(), frame, false) != 1) return;
    direction[0] = frame[3];
    direction[1] = frame[4];
}

namespace {

int poleOrSeamSide(SpTgeomBSPLsrf& surface, const double* uv, double* direction, double tolerance, SpTtolerances& tol)
{
    const double tolerances[2] = {tolerance, tolerance};
    int second = -1;
    return findNearbyPoleOrSeam(surface, uv, direction, tolerances, &second, tol, false);
}

void moveEndTo(SpTdbEDGEuse* previous, const double* start) { previous->setPcurveEnd(start); }
void moveStartTo(SpTdbEDGEuse* next, const double* end) { next->setPcurveStart(end); }

// The sides near the previous use's end and the next use's start (-1 none), each tested with the
// tolerance that the previous use's "fterr" mark widens at its unreliable end.
void joinSides(SpTgeomBSPLsrf& surface, SpTdbEDGEuse* previous, SpTdbEDGEuse* next, const double* end,
               const double* start, double a, SpTtolerances& tol, int* iE, int* iS)
{
    const int32_t f = unreliablePcurveEnd(previous);
    double dirE[2], dirS[2];
    pcurveChainTangent(previous, true, dirE);
    pcurveChainTangent(next, false, dirS);
    *iE = poleOrSeamSide(surface, end, dirE, f == 1 ? 100.0 * a : a, tol);
    *iS = poleOrSeamSide(surface, start, dirS, f == 0 ? 100.0 * a : a, tol);
}

bool hasClosedSide(const SpTsrfBDRYstat& status)
{
    for (int side = 0; side < 4; ++side)
        if (status.sideStatus[side] == kSideClosed) return true;
    return false;
}

// What every join of one loop is measured with: the 3-D tolerance and the surface's sides.
struct JoinSetting {
    double a;
    SpTgeomBSPLsrf* surface;
    const SpTsrfBDRYstat* status;
    bool special;
};

JoinSetting joinSettingOf(SpTdbLOOP& loop, SpTtolerances& tol)
{
    SpTgeomBSPLsrf* surface = loop.getSurface();
    const SpTsrfBDRYstat* status = surface ? boundaryStatus(*surface, tol) : nullptr;
    return {tol.samePointTolerance * tol.currentScale(), surface, status, status && status->anySpecial};
}

void makePoleBridges(SpTdbLOOP& loop, const std::vector<SpTdbEDGEuse*>& poleJoins)
{
    for (SpTdbEDGEuse* use : poleJoins) use->closeGapAfter();
    if (!poleJoins.empty()) loop.freeCurveBoxCache();
}

} // namespace

bool matchLoopPcurveEnds(SpTdbLOOP* loop, SpTtolerances& tol)
{
    if (!loop || loop->uses.isEmpty()) return true;
    SpTdbEDGEuse* first = loop->uses.head->value;
    if (!hasPcurve(first)) return false;
    const JoinSetting js = joinSettingOf(*loop, tol);
    const double a = js.a;
    SpTgeomBSPLsrf* surface = js.surface;
    const SpTsrfBDRYstat* status = js.status;
    const bool special = js.special;

    bool closes = true;
    std::vector<SpTdbEDGEuse*> poleJoins;
    SpTdbEDGEuse* previous = first;
    for (SpTdbLOOP::RingNode* node = first->ringNode->next;; node = node->next) {
        SpTdbEDGEuse* next = node->value;
        if (!hasPcurve(next)) return false;
        double end[3] = {0.0, 0.0, 0.0}, start[3] = {0.0, 0.0, 0.0};
        previous->getPcurveEnd(end);
        next->getPcurveStart(start);
        const double du = end[0] - start[0], dv = end[1] - start[1];
        if (du * du + dv * dv < kSnapSquared) {
            moveToMidpoint(previous, next, end, start);
        } else if (!special) {
            if (!matchEndsByFterr(previous, next, end, start)) moveToMidpoint(previous, next, end, start);
        } else {
            int iE = -1, iS = -1;
            joinSides(*surface, previous, next, end, start, a, tol, &iE, &iS);
            if (iE == -1 && iS == -1) {
                if (!matchEndsByFterr(previous, next, end, start)) {
                    // A gap on a closed surface that nothing explains: the loop is open.
                    if (hasClosedSide(*status)) return false;
                    moveToMidpoint(previous, next, end, start);
                }
            } else if (iE == iS && status->isCollapsed(iE)) {
                poleJoins.push_back(previous);
            } else {
                closes = false;
            }
        }
        previous = next;
        if (next == first) break;
    }
    if (!closes) return false;
    makePoleBridges(*loop, poleJoins);
    return true;
}

bool matchChangedLoopPcurveEnds(SpTdbLOOP* loop, SpTtolerances& tol, const std::vector<bool>& changed)
{
    if (!loop || loop->uses.isEmpty()) return true;
    SpTdbEDGEuse* first = loop->uses.head->value;
    if (!hasPcurve(first)) return false;
    const JoinSetting js = joinSettingOf(*loop, tol);
    const double a = js.a;
    SpTgeomBSPLsrf* surface = js.surface;
    const SpTsrfBDRYstat* status = js.status;
    const bool special = js.special;
    auto marked = [&changed](size_t i) { return i < changed.size() && changed[i]; };

    std::vector<SpTdbEDGEuse*> poleJoins;
    SpTdbEDGEuse* previous = first;
    size_t i = 0;
    for (SpTdbLOOP::RingNode* node = first->ringNode->next;; node = node->next, ++i) {
        SpTdbEDGEuse* next = node->value;
        if (!hasPcurve(next)) return false;
        const bool previousMarked = marked(i), nextMarked = marked(next == first ? 0 : i + 1);
        double end[3] = {0.0, 0.0, 0.0}, start[3] = {0.0, 0.0, 0.0};
        previous->getPcurveEnd(end);
        next->getPcurveStart(start);
        if (nextMarked && !previousMarked) {
            moveStartTo(next, end);
        } else if (previousMarked && !nextMarked) {
            moveEndTo(previous, start);
        } else if (previousMarked && !matchEndsByFterr(previous, next, end, start)) {
            int iE = -1, iS = -1;
            if (special) joinSides(*surface, previous, next, end, start, a, tol, &iE, &iS);
            if (iE == -1 && iS == -1) moveToMidpoint(previous, next, end, start);
            else if (iE == iS && status->isCollapsed(iE)) poleJoins.push_back(previous);
            else if (iE == -1) moveStartTo(next, end);
            else moveEndTo(previous, start);
        }
        previous = next;
        if (next == first) break;
    }
    makePoleBridges(*loop, poleJoins);
    return true;
}
