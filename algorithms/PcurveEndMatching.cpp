// Matching the p-curve ends of consecutive edge uses around a loop, and a seam edge use whose
// projection fell short taking its twin's chain from across the seam.
#include "algorithms/PcurveEndMatching.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/LoopSeams.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

#include <algorithm>
#include <bit>
#include <cmath>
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

// ---- the seam side of p-curves that run along a seam ----

// The p-curve pieces of one use in the loop, with the shift that carries them onto the opposite
// side when they run along a closed side.
struct SeamChain {
    std::vector<SpTgeomBSPLcrv*> pieces;
    double start[3] = {0, 0, 0}, end[3] = {0, 0, 0};
    double shift[2] = {0, 0};
    bool movable = false;
    // The chain of the same edge's other use in the loop, both along a closed side; -1 for none.
    int twin = -1;
};

void seamShift(const SpTgeomBSPLsrf& surface, int side, double* shift)
{
    const double du = surface.rangeEnd(0) - surface.rangeStart(0), dv = surface.rangeEnd(1) - surface.rangeStart(1);
    shift[0] = side == 3 ? du : side == 1 ? -du : 0.0;
    shift[1] = side == 0 ? dv : side == 2 ? -dv : 0.0;
}

bool onClosedSidePair(const SpTsrfBDRYstat& status, int side)
{
    return side >= 0 && status.sideStatus[side] == kSideClosed && status.sideStatus[(side + 2) % 4] == kSideClosed;
}

double gapSquared(const double* end, const double* start, const double* endShift, const double* startShift)
{
    const double du = end[0] + endShift[0] - start[0] - startShift[0];
    const double dv = end[1] + endShift[1] - start[1] - startShift[1];
    return du * du + dv * dv;
}

const double kNoShift[2] = {0.0, 0.0};

const double* shiftOf(const SeamChain& c, bool moved) { return moved ? c.shift : kNoShift; }

// The sides of the surface that collapse to a point, where a join may leave a gap along the side:
// the two ends are the same point in space (a whole sphere's seam edges meet so at its poles).
struct PoleSides {
    bool collapsed[4] = {false, false, false, false};
    double at[4] = {0, 0, 0, 0};
};

PoleSides poleSidesOf(const SpTgeomBSPLsrf& surface, const SpTsrfBDRYstat& status)
{
    PoleSides poles;
    for (int side = 0; side < 4; ++side) {
        poles.collapsed[side] = status.sideStatus[side] == kSideCollapsed;
        poles.at[side] = surface.sideParameter(side);
    }
    return poles;
}

bool meets(const double* end, const double* start, const double* endShift, const double* startShift, const PoleSides& poles)
{
    if (gapSquared(end, start, endShift, startShift) < kSnapSquared) return true;
    const double snap = std::sqrt(kSnapSquared);
    for (int side = 0; side < 4; ++side) {
        if (!poles.collapsed[side]) continue;
        // Sides 0 and 2 hold v fixed, 1 and 3 u.
        const int fixed = side % 2 == 0 ? 1 : 0;
        if (std::fabs(end[fixed] + endShift[fixed] - poles.at[side]) < snap &&
            std::fabs(start[fixed] + startShift[fixed] - poles.at[side]) < snap)
            return true;
    }
    return false;
}

int meetingJoins(const std::vector<SeamChain>& chains, const std::vector<bool>& moved, const PoleSides& poles)
{
    int meeting = 0;
    const size_t n = chains.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        if (meets(chains[i].end, chains[j].start, shiftOf(chains[i], moved[i]), shiftOf(chains[j], moved[j]), poles))
            ++meeting;
    }
    return meeting;
}

// The gaps of the joins that meet only by both ends lying near a pole line, not on it: a vertex
// beside the pole (a cut passing a hair from it), whose chains either side should meet across
// the gap, not the whole pole line away. Joins at the pole itself and closed joins cost nothing.
double besidePoleGaps(const std::vector<SeamChain>& chains, const std::vector<bool>& moved, const PoleSides& poles)
{
    double total = 0.0;
    const size_t n = chains.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const double* endShift = shiftOf(chains[i], moved[i]);
        const double* startShift = shiftOf(chains[j], moved[j]);
        const double gap = gapSquared(chains[i].end, chains[j].start, endShift, startShift);
        if (gap < kSnapSquared) continue;
        bool onPole = false;
        for (int side = 0; side < 4 && !onPole; ++side) {
            const int fixed = side % 2 == 0 ? 1 : 0;
            onPole = poles.collapsed[side] && chains[i].end[fixed] + endShift[fixed] == poles.at[side] &&
                     chains[j].start[fixed] + startShift[fixed] == poles.at[side];
        }
        if (!onPole) total += std::sqrt(gap);
    }
    return total;
}

// Choices made round the ring from the first chain, which takes `firstMoved`: each movable chain
// takes the side whose start meets the end before it better. Answers the joins that meet.
int propagateSides(const std::vector<SeamChain>& chains, bool firstMoved, std::vector<bool>& moved,
                   const PoleSides& poles)
{
    const size_t n = chains.size();
    moved.assign(n, false);
    moved[0] = firstMoved && chains[0].movable;
    for (size_t i = 1; i < n; ++i) {
        if (!chains[i].movable) continue;
        const double* before = shiftOf(chains[i - 1], moved[i - 1]);
        moved[i] = gapSquared(chains[i - 1].end, chains[i].start, before, chains[i].shift) <
                   gapSquared(chains[i - 1].end, chains[i].start, before, kNoShift);
    }
    return meetingJoins(chains, moved, poles);
}

void shiftPiece(SpTgeomBSPLcrv& piece, const double* shift)
{
    for (int i = 0; i <= piece.n(); ++i) {
        double p[3];
        piece.getControlPoint(i, p);
        p[0] += shift[0];
        p[1] += shift[1];
        piece.setControlPoint(i, p);
    }
}

// The two uses of an edge along a seam in one loop have the face on both sides of the edge: they
// lie on opposite sides of the rectangle. On one side they close a ring round nothing.
bool twinsApart(const std::vector<SeamChain>& chains, const std::vector<bool>& moved)
{
    const auto towards = [&](size_t i) {
        const bool plus = chains[i].shift[0] + chains[i].shift[1] > 0.0;
        return moved[i] ? !plus : plus;
    };
    for (size_t i = 0; i < chains.size(); ++i) {
        const int j = chains[i].twin;
        if (j > static_cast<int>(i) && towards(i) == towards(size_t(j))) return false;
    }
    return true;
}

// Every choice of sides for the movable chains, fewest moves first: the first under which every
// join meets (and, asked, every seam edge's twins lie apart), or nothing; with nearestBesidePoles
// the one whose joins beside a pole leave the least gap, under half the chains' gap as they stand.
// Taking the nearer side join by join fails where a join across a pole meets either way: a seam
// edge used up to the pole and back down must come down on the other side.
std::vector<bool> sidesMeetingEverywhere(const std::vector<SeamChain>& chains, const PoleSides& poles, bool apart,
                                         bool nearestBesidePoles = false)
{
    // Beyond a dozen movable chains the choices grow too many to try; the nearer sides stand.
    constexpr size_t kMostTried = 12;
    std::vector<size_t> movable;
    for (size_t i = 0; i < chains.size(); ++i)
        if (chains[i].movable) movable.push_back(i);
    if (movable.empty() || movable.size() > kMostTried) return {};
    const int joins = static_cast<int>(chains.size());
    const uint32_t choices = 1u << movable.size();
    std::vector<bool> best;
    double bestGaps = nearestBesidePoles ? besidePoleGaps(chains, std::vector<bool>(chains.size(), false), poles) : 0.0;
    for (int moves = 1; moves <= static_cast<int>(movable.size()); ++moves)
        for (uint32_t mask = 1; mask < choices; ++mask) {
            if (std::popcount(mask) != moves) continue;
            std::vector<bool> moved(chains.size(), false);
            for (size_t k = 0; k < movable.size(); ++k) moved[movable[k]] = (mask >> k) & 1u;
            if (meetingJoins(chains, moved, poles) != joins) continue;
            if (apart && !twinsApart(chains, moved)) continue;
            if (!nearestBesidePoles) return moved;
            const double gaps = besidePoleGaps(chains, moved, poles);
            if (gaps < 0.5 * bestGaps) {
                bestGaps = gaps;
                best = moved;
            }
        }
    return best;
}

// The moves under which every join meets, the nearer sides tried first; with `apart`, only those
// that keep every seam edge's twins apart. Empty for none.
std::vector<bool> sidesThatMeet(const std::vector<SeamChain>& chains, const PoleSides& poles, bool apart)
{
    const int joins = static_cast<int>(chains.size());
    std::vector<bool> trial;
    for (bool first : {false, true}) {
        if (first && !chains[0].movable) break;
        if (propagateSides(chains, first, trial, poles) == joins && (!apart || twinsApart(chains, trial))) return trial;
    }
    return sidesMeetingEverywhere(chains, poles, apart);
}

// A p-curve along a seam may stand on either side of the surface's parameter rectangle, and each
// use's is computed alone: an edge on the seam, or a seam edge used both ways, may come out on the
// side that leaves a gap the width of the period, or both uses of a seam edge on one side. Chooses
// the sides so that every join of the ring meets, the twins apart where a choice allows, when the
// ring does not close so as it stands; a join across a pole meets as it is. True when a chain was
// moved.
bool chooseChainSides(std::vector<SeamChain>& chains, const PoleSides& poles)
{
    if (chains.size() < 2 || std::none_of(chains.begin(), chains.end(), [](const SeamChain& c) { return c.movable; }))
        return false;
    const int joins = static_cast<int>(chains.size());
    const std::vector<bool> asTheyStand(chains.size(), false);
    const bool closes = meetingJoins(chains, asTheyStand, poles) == joins;
    std::vector<bool> best;
    if (closes && twinsApart(chains, asTheyStand)) {
        // Meeting across a pole line beside a vertex that is not the pole is meeting only as far
        // as the pole's snap reaches: sides whose chains meet there nearer are taken instead.
        if (besidePoleGaps(chains, asTheyStand, poles) == 0.0) return false;
        best = sidesMeetingEverywhere(chains, poles, true, true);
        if (best.empty()) return false;
    }
    if (best.empty()) best = sidesThatMeet(chains, poles, true);
    if (best.empty() && !closes) best = sidesThatMeet(chains, poles, false);
    if (best.empty()) return false;
    for (size_t i = 0; i < chains.size(); ++i)
        if (best[i])
            for (SpTgeomBSPLcrv* piece : chains[i].pieces) shiftPiece(*piece, chains[i].shift);
    return true;
}

void chooseSeamSides(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, const SpTsrfBDRYstat& status, SpTtolerances& tol)
{
    std::vector<SeamChain> chains;
    std::vector<const SpTdbEDGEuse*> uses;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (!hasPcurve(use)) return;
        SeamChain c;
        for (SpTpLiter<SpTgeomBSPLcrv> p(use->pcurves); p.advance();)
            if (p.item()) c.pieces.push_back(p.item());
        use->getPcurveStart(c.start);
        use->getPcurveEnd(c.end);
        if (!use->isVertexUse()) {
            const int side = use->findSurfaceBoundary(status.tolerance, tol);
            if (onClosedSidePair(status, side)) {
                seamShift(surface, side, c.shift);
                c.movable = true;
            }
        }
        chains.push_back(std::move(c));
        uses.push_back(use);
    }
    for (size_t i = 0; i < uses.size(); ++i) {
        const auto twin = std::find(uses.begin(), uses.end(), uses[i]->partner);
        if (twin == uses.end() || *twin == uses[i]) continue;
        const size_t j = size_t(twin - uses.begin());
        if (chains[i].movable && chains[j].movable) chains[i].twin = static_cast<int>(j);
    }
    if (chooseChainSides(chains, poleSidesOf(surface, status))) loop.freeCurveBoxCache();
}

// The closed side every control point of the curve lies on, within the tolerance; -1 for none.
int closedSideOfCurve(const SpTgeomBSPLcrv& curve, const SpTgeomBSPLsrf& surface, const SpTsrfBDRYstat& status,
                      double tolerance)
{
    for (int side = 0; side < 4; ++side) {
        if (!onClosedSidePair(status, side)) continue;
        const int d = side % 2 == 0 ? 1 : 0;
        const double x = side == 0 || side == 3 ? surface.rangeStart(d) : surface.rangeEnd(d);
        bool along = true;
        for (int i = 0; i <= curve.n() && along; ++i) {
            double p[3];
            curve.getControlPoint(i, p);
            along = std::fabs(p[d] - x) <= tolerance;
        }
        if (along) return side;
    }
    return -1;
}

// ---- the two uses of a seam edge ----

// The chain's ends lie, on the surface, within the distance of the use's vertices.
bool chainReachesVertices(const SpTdbEDGEuse& use, SpTgeomBSPLsrf& surface, double distance)
{
    const SpTdbVERTEX* vertices[2] = {use.startVertex(), use.endVertex()};
    double ends[2][3];
    use.getPcurveStart(ends[0]);
    use.getPcurveEnd(ends[1]);
    for (int k = 0; k < 2; ++k) {
        if (!vertices[k]) return false;
        double X[3];
        surface.evalDerivs(ends[k][0], ends[k][1], 0, X, nullptr, false);
        const double d[3] = {X[0] - vertices[k]->position[0], X[1] - vertices[k]->position[1],
                             X[2] - vertices[k]->position[2]};
        if (!(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) <= distance)) return false;
    }
    return true;
}

// The use's chain becomes the twin's, turned and carried across the period from the twin's side.
void takeTwinChain(SpTdbEDGEuse& use, const SpTdbEDGEuse& twin, const double* shift, SpTtolerances& tol)
{
    use.clearPcurves();
    for (SpTpLiter<SpTgeomBSPLcrv> it(twin.pcurves); it.advance();) {
        if (!it.item()) continue;
        SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(*it.item()));
        shiftPiece(*copy.get(), shift);
        use.addPcurve(copy.get());
    }
    use.reversePcurves(tol);
    use.pcurveAccuracy = twin.pcurveAccuracy;
}

// A seam edge's two uses in one loop run along opposite closed sides. Beside a pole every point
// of the parameter rectangle near the pole line lies near the edge, so a projected chain can run
// along the pole line or down the twin's side and still claim the edge's accuracy (a sphere cut a
// ten-thousandth of its radius beside its pole, the seam's piece from the pole to the cut): its
// loop then closed through vertex-use bridges of the cut's vertex along the whole pole line, which
// the mesh covered twice. A use off the side opposite its twin's takes the twin's chain across.
bool takeSeamTwinsOffTheirSide(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, const SpTsrfBDRYstat& status,
                               SpTtolerances& tol)
{
    bool taken = false;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        SpTdbEDGEuse* twin = use->partner;
        if (use->isVertexUse() || !twin || twin == use || twin->partner != use || twin->loop != &loop) continue;
        if (!hasPcurve(use) || !hasPcurve(twin)) continue;
        const int side = twin->findSurfaceBoundary(status.tolerance, tol);
        if (!onClosedSidePair(status, side)) continue;
        const int own = use->findSurfaceBoundary(status.tolerance, tol);
        if (own == (side + 2) % 4 || onClosedSidePair(status, own)) continue;
        double shift[2];
        seamShift(surface, side, shift);
        takeTwinChain(*use, *twin, shift, tol);
        taken = true;
    }
    if (taken) loop.freeCurveBoxCache();
    return taken;
}

} // namespace

bool takeSeamTwinPcurves(SpTdbLOOP* loop, SpTtolerances& tol)
{
    if (!loop) return false;
    SpTgeomBSPLsrf* surface = loop->getSurface();
    const SpTsrfBDRYstat* status = surface ? boundaryStatus(*surface, tol) : nullptr;
    if (!status || !hasClosedSide(*status)) return false;
    const double reach = 10.0 * tol.samePointDistance();
    bool taken = false;
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        SpTdbEDGEuse* twin = use->partner;
        if (use->isVertexUse() || !twin || twin == use || twin->partner != use || twin->loop != loop) continue;
        if (!hasPcurve(use) || !hasPcurve(twin)) continue;
        if (chainReachesVertices(*use, *surface, reach) || !chainReachesVertices(*twin, *surface, reach)) continue;
        const int side = twin->findSurfaceBoundary(status->tolerance, tol);
        if (!onClosedSidePair(*status, side)) continue;
        double shift[2];
        seamShift(*surface, side, shift);
        takeTwinChain(*use, *twin, shift, tol);
        taken = true;
    }
    if (taken) loop->freeCurveBoxCache();
    return taken;
}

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
    if (surface && status && hasClosedSide(*status)) {
        takeSeamTwinsOffTheirSide(*loop, *surface, *status, tol);
        chooseSeamSides(*loop, *surface, *status, tol);
    }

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

bool chooseSeamSidesOfCurves(const std::vector<SpTgeomBSPLcrv*>& curves, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    if (!status || !hasClosedSide(*status) || curves.size() < 2) return false;
    // Along a side to within a millionth of the parameter range.
    const double tolerance = 1e-6 * surface.maxParamSpan();
    std::vector<SeamChain> chains;
    for (SpTgeomBSPLcrv* c : curves) {
        if (!c) return false;
        SeamChain chain;
        chain.pieces.push_back(c);
        c->getStartPoint(chain.start);
        c->getEndPoint(chain.end);
        const int side = closedSideOfCurve(*c, surface, *status, tolerance);
        if (side >= 0) {
            seamShift(surface, side, chain.shift);
            chain.movable = true;
        }
        chains.push_back(std::move(chain));
    }
    return chooseChainSides(chains, poleSidesOf(surface, *status));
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
