// The extreme-point search record: initialisation, path slots, registering and evaluating candidates.
#include "algorithms/SpTextremeSEARCH.h"

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdrawPATH.h"

#include <cfloat>
#include <cmath>
#include <memory>

namespace {

// Rows 0 to 2 compete for the smallest value and rows 3 to 5 for the largest; the helpers below
// take their direction from this test.
bool isMinimumRow(int row) { return row < 3; }

// The worst value a row can hold, so the first finite value offered always beats it.
double startValue(int row) { return isMinimumRow(row) ? DBL_MAX : -DBL_MAX; }

// Equal values do not count as better, so the first of several ties stays the extreme; a NaN value
// never wins.
bool strictlyBetter(int row, double value, double extreme)
{
    return isMinimumRow(row) ? value < extreme : value > extreme;
}

// An axis counts as set only when both corners have left their start values; otherwise its extent
// would be meaningless as a margin.
bool isSet(double lo, double hi) { return lo != DBL_MAX && hi != -DBL_MAX; }

void copyPathInto(SpTdrawPATH& target, const SpTdrawPATH& source)
{
    target.instances.count = 0;
    for (int32_t i = 0; i < source.length(); ++i) target.push(source.at(i));
    target.setValue(source.value(), source.holdsValue());
}

// Returns null for an index outside the composite or an empty segment, which evalCurve turns into
// "no point".
SpTgeomBSPLcrv* compositeSegmentCurve(SpTdbENTITY* entity, int segment)
{
    auto* composite = static_cast<SpTdbCOMPOSITE*>(entity);
    if (segment < 0 || segment >= composite->segments.count || !composite->segments.items[segment]) return nullptr;
    return composite->segments.items[segment]->curve;
}

bool evalCurve(SpTgeomBSPLcrv* curve, double t, double* point)
{
    if (!curve) return false;
    curve->evalDerivs(t, 0, point, false, false);
    return true;
}

bool evalSurface(SpTgeomBSPLsrf* surface, double u, double v, double* point)
{
    if (!surface) return false;
    surface->evalDerivs(u, v, 0, point, nullptr, false);
    return true;
}

// The point where the candidate lies in its entity's own coordinates.
// An index held as a double: its integer part after a margin against rounding; -1 when it
// names no index.
int32_t indexOfParameter(double p)
{
    // The margin rounds nearly whole values up: 6.9999 becomes 7.0999 and gives 7, and -0.05 still
    // gives 0.
    const double shifted = p + 0.1;
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined; written as a negation, the test also turns NaN into -1.
    if (!(shifted >= 0.0 && shifted < 2147483647.0)) return -1;
    return static_cast<int32_t>(shifted);
}

// The kind alone chooses the cast, so kind and entity must agree. Facet candidates end in the
// default branch, since their point depends on the reference point and comes from
// nearestFacetPoint.
bool evalInEntity(const SpTextremeCAND& c, double* point)
{
    if (!c.entity) return false;
    switch (c.kind) {
    case kCandPoint: {
        const double* p = static_cast<SpTdbTOPpt*>(c.entity)->point;
        for (int k = 0; k < 3; ++k) point[k] = p[k];
        return true;
    }
    case kCandVertex: {
        const double* p = static_cast<SpTdbVERTEX*>(c.entity)->position;
        for (int k = 0; k < 3; ++k) point[k] = p[k];
        return true;
    }
    case kCandCurve:
        return evalCurve(static_cast<SpTdbTOPbsplCRV*>(c.entity)->curve, c.p1, point);
    case kCandCompositeSegment:
        // Here p2 carries the segment index and p1 the parameter on that segment's curve.
        return evalCurve(compositeSegmentCurve(c.entity, candidateSegmentIndex(c)), c.p1, point);
    case kCandEdge:
        return evalCurve(static_cast<SpTdbEDGE*>(c.entity)->curve, c.p1, point);
    case kCandSurface:
        return evalSurface(static_cast<SpTdbTOPbsplSRF*>(c.entity)->surface, c.p1, c.p2, point);
    case kCandFace:
        return evalSurface(static_cast<SpTdbFACE*>(c.entity)->surface, c.p1, c.p2, point);
    case kCandPolygonVertex: {
        const int32_t n = indexOfParameter(c.p1);
        return n >= 0 && static_cast<SpTdbPOLYGON*>(c.entity)->getVertex(n, point);
    }
    default:
        return false;
    }
}

// The point of the candidate's facet nearest the reference point, in the polygon's coordinates:
// the reference point is taken there by the inverse of the occurrence's placement.
bool nearestFacetPoint(const SpTextremeCAND& c, const double* reference, const SpTviewMATRIX* placement,
                       double* point)
{
    if (!c.entity || !reference) return false;
    auto* polygon = static_cast<SpTdbPOLYGON*>(c.entity);
    const int32_t n = indexOfParameter(c.p1);
    if (n < 0 || n >= polygon->facetCount()) return false;
    // A local copy is transformed, because the reference belongs to the caller and serves later
    // candidates too.
    double q[3] = {reference[0], reference[1], reference[2]};
    if (placement) inverseOrIdentity(*placement).transformPoint(q);
    facetDistance(polygon->getFacet(n), q, point);
    return true;
}

} // namespace

bool isFinalCandidateKind(int32_t kind)
{
    return kind == kCandPoint || kind == kCandVertex || kind == kCandPolygonVertex || kind == kCandFacet;
}

// Floor rather than plain truncation keeps negatives negative: -0.5 gives -1, which
// compositeSegmentCurve rejects, where a cast would give segment 0.
int candidateSegmentIndex(const SpTextremeCAND& cand)
{
    // The index was stored as a double: the margin takes 2.9999999 as 3.
    return static_cast<int>(std::floor(cand.p2 + 1e-5));
}

SpTextremeSEARCH::SpTextremeSEARCH() { initExtremeSearch(*this, nullptr); }

SpTextremeSEARCH::~SpTextremeSEARCH() = default;

// Slots are numbered through the blocks: with 20 paths per block, slot 45 is path 5 of block 2.
SpTdrawPATH* SpTextremeSEARCH::pathOfSlot(int32_t slot) const
{
    if (slot < 0 || slot >= slotCounts.count) return nullptr;
    const size_t block = static_cast<size_t>(slot / kPathsPerBlock);
    if (block >= m_pathBlocks.size()) return nullptr;
    return &m_pathBlocks[block][slot % kPathsPerBlock];
}

// Also run by the constructor, so a new record and a reused one start alike. The reference,
// distance mode, face and edge are cleared too, so a caller must set them after this call.
void initExtremeSearch(SpTextremeSEARCH& search, SpTdbLCS* lcs)
{
    search.lcs = lcs;
    for (int row = 0; row < kExtremeRows; ++row) {
        search.rows[row] = SpTbasicARRAY<SpTextremeCAND>(100);
        search.best[row] = SpTextremeCAND();
        search.best[row].value = startValue(row);
    }
    SpTboxREC::initBox(&search.extremes, 3);
    search.slotCounts = SpTbasicARRAY<int32_t>(20);
    // Destroys the pooled paths, so pointers obtained from pathOfSlot end here; the slot counts
    // and rows that refer to them are emptied in the same call.
    search.m_pathBlocks.clear();
    search.currentSlot = -1;
    search.reference = nullptr;
    search.distanceMode = 0;
    search.face = nullptr;
    search.edge = nullptr;
    search.sampledEntities = 0;
    search.entitiesBeyondReach = 0;
}

// With A spanning 0 to 50 on X the margin is 5: a B minimum of 6 sets bit 0 and a B maximum of 44
// sets bit 3, while 4 and 46 set neither.
int extremeImprovementMask(int mask, const SpTboxREC& a, const SpTboxREC& b, const SpTtolerances& tol)
{
    const double t = tol.linearAccuracy();
    int result = 0;
    for (int k = 0; k < 3; ++k) {
        double e = t;
        if (isSet(a.minCorner[k], a.maxCorner[k]))
            e = 0.1 * (a.maxCorner[k] - a.minCorner[k]);
        else if (isSet(b.minCorner[k], b.maxCorner[k]))
            e = 0.1 * (b.maxCorner[k] - b.minCorner[k]);
        // A flat or single-point extent would give a margin of zero, so the tolerance is the
        // floor.
        e = std::max(e, t);
        const int lo = 1 << k, hi = 1 << (k + 3);
        // Corners still at their start values are skipped; an unset minimum of DBL_MAX would
        // otherwise look far worse than any real one.
        if ((mask & lo) && b.minCorner[k] != DBL_MAX && a.minCorner[k] != DBL_MAX &&
            b.minCorner[k] > a.minCorner[k] + e)
            result |= lo;
        if ((mask & hi) && b.maxCorner[k] != -DBL_MAX && a.maxCorner[k] != -DBL_MAX &&
            b.maxCorner[k] < a.maxCorner[k] - e)
            result |= hi;
    }
    return result;
}

// The current extremes stand as box A here, so the result names rows where the given box cannot
// compete. The registering functions pass them as B to find rows that are themselves beaten.
int extremesOutOfReach(SpTextremeSEARCH& search, int mask, const SpTboxREC& box, const SpTtolerances& tol)
{
    return extremeImprovementMask(mask, search.extremes, box, tol);
}

// Each candidate gives up one use of its slot, and a slot whose count reaches zero can be taken
// again by setCurrentPathSlot. The row's best is left as it was, and callers put the extreme back
// to its start value themselves.
void clearExtremeRow(SpTextremeSEARCH& search, int row)
{
    SpTbasicARRAY<SpTextremeCAND>& r = search.rows[row];
    for (int32_t i = 0; i < r.count; ++i) {
        const int32_t slot = r.items[i].path;
        if (slot >= 0 && slot < search.slotCounts.count && search.slotCounts.items[slot] > 0)
            --search.slotCounts.items[slot];
    }
    r.count = 0;
}

void setCurrentPathSlot(SpTextremeSEARCH& search, const SpTdrawPATH* path)
{
    if (!path || path->empty()) {
        search.currentSlot = -1;
        return;
    }
    // A count of zero means no row candidate holds the slot. Setting the current slot does not
    // raise the count, so a slot that nothing was attached to is reused by the next call.
    int32_t slot = search.slotCounts.indexOf(0);
    if (slot < 0) {
        slot = search.slotCounts.count;
        // A block is added when the slot number passes the last one, at slots 0, 20, 40 and so on.
        if (static_cast<size_t>(slot / kPathsPerBlock) >= search.m_pathBlocks.size())
            search.m_pathBlocks.emplace_back(new SpTdrawPATH[kPathsPerBlock]);
        // The count must be appended before the copy below, because pathOfSlot returns null for
        // slots beyond the counts.
        search.slotCounts.append(0);
    }
    copyPathInto(*search.pathOfSlot(slot), *path);
    search.currentSlot = slot;
}

// The count equals the number of attached candidates, so attach exactly once for each candidate
// that is appended to a row.
void attachCandidatePath(SpTextremeCAND& cand, SpTextremeSEARCH& search)
{
    cand.path = search.currentSlot;
    if (cand.path >= 0) ++search.slotCounts.items[cand.path];
}

namespace {

// One candidate per row of the mode's rows (rows whose candidate has no entity skipped): a row the
// values box clearly beats is cleared first; a value strictly better than the row's extreme is
// added and becomes the extreme and the best.
void registerSingleExtremes(SpTextremeSEARCH& search, const SpTboxREC& values, SpTextremeCAND cands[6],
                            const SpTdrawPATH* const paths[6], const SpTtolerances& tol)
{
    // With a reference, only rows 0 and 3 take part (1 + 8 = 9).
    const int mask = search.reference ? kReferenceRows : kAllExtremeRows;
    const int clear = extremeImprovementMask(mask, values, search.extremes, tol);
    for (int row = 0; row < kExtremeRows; ++row) {
        if (!(mask & (1 << row)) || !cands[row].entity) continue;
        if (clear & (1 << row)) {
            clearExtremeRow(search, row);
            search.extreme(row) = startValue(row);
        }
        const double value = isMinimumRow(row) ? values.minCorner[row] : values.maxCorner[row - 3];
        if (!strictlyBetter(row, value, search.extreme(row))) continue;
        SpTextremeCAND& c = cands[row];
        c.value = value;
        // The slot is taken only once the value is accepted, so rejected rows use none. It must be
        // set before attaching, and attaching must precede the append so that the stored copy
        // carries the slot.
        setCurrentPathSlot(search, paths[row]);
        attachCandidatePath(c, search);
        search.rows[row].append(c);
        search.extreme(row) = value;
        // This copy shares the slot without a count of its own; the entry in the row keeps the
        // slot in use.
        search.best[row] = c;
    }
}

} // namespace

// Any entity that is not of the point type is treated as a vertex, so callers must pass nothing
// else. Null entities leave their candidate empty, which the shared routine skips.
void registerPointExtremes(SpTextremeSEARCH& search, const SpTboxREC& values, SpTdbENTITY* const entities[6],
                           const SpTdrawPATH* const paths[6], const SpTtolerances& tol)
{
    SpTextremeCAND cands[6];
    for (int row = 0; row < kExtremeRows; ++row) {
        if (!entities[row]) continue;
        cands[row].kind = entities[row]->type == kTypePoint ? kCandPoint : kCandVertex;
        cands[row].entity = entities[row];
    }
    registerSingleExtremes(search, values, cands, paths, tol);
}

void registerPolygonVertexExtremes(SpTextremeSEARCH& search, const SpTboxREC& values,
                                   const SpTpolyVERTEXref vertices[6], const SpTdrawPATH* const paths[6],
                                   const SpTtolerances& tol)
{
    SpTextremeCAND cands[6];
    for (int row = 0; row < kExtremeRows; ++row) {
        cands[row].kind = kCandPolygonVertex;
        cands[row].entity = vertices[row].polygon;
        // The index is stored as a double and read back through indexOfParameter.
        cands[row].p1 = vertices[row].vertex;
        cands[row].p2 = 1.0;
    }
    registerSingleExtremes(search, values, cands, paths, tol);
}

// Unlike the single-point registration, this keeps candidates that do not improve the extreme, so
// a row can hold several near-equal ones. The caller must have set the current path slot, which
// all candidates added here share.
void registerEntityCandidates(SpTextremeSEARCH& search, int mask, const std::vector<SpTentityCANDIDATE> rows[6],
                              const SpTboxREC& entityBest, int32_t kind, SpTdbENTITY* entity, int segment,
                              const SpTtolerances& tol)
{
    // Computed once before the loop, because the loop changes the extremes it compares against.
    const int clear = extremeImprovementMask(mask, entityBest, search.extremes, tol);
    for (int row = 0; row < kExtremeRows; ++row) {
        if (!(mask & (1 << row))) continue;
        if (clear & (1 << row)) {
            clearExtremeRow(search, row);
            // The old extreme belonged to candidates now removed; from the start value, the first
            // one added becomes extreme and best even if it is worse than entityBest.
            search.extreme(row) = startValue(row);
        }
        for (const SpTentityCANDIDATE& e : rows[row]) {
            if (e.discarded) continue;
            SpTextremeCAND c;
            c.kind = kind;
            c.entity = entity;
            c.p1 = e.p1;
            c.p2 = kind == kCandCompositeSegment ? segment : e.p2;
            c.value = e.value;
            attachCandidatePath(c, search);
            search.rows[row].append(c);
            if (strictlyBetter(row, c.value, search.extreme(row))) {
                search.extreme(row) = c.value;
                search.best[row] = c;
            }
        }
    }
}

// The point is found in the entity's coordinates and then carried to the world by the path's
// transform. A facet needs that placement earlier as well, to bring the world reference point into
// the polygon's coordinates.
bool evalExtremeCandidatePoint(const SpTextremeCAND& cand, const SpTextremeSEARCH& search, double* point)
{
    const std::unique_ptr<SpTviewMATRIX> placement(makePathTransform(search.pathOfSlot(cand.path)));
    const bool found = cand.kind == kCandFacet ? nearestFacetPoint(cand, search.reference, placement.get(), point)
                                               : evalInEntity(cand, point);
    if (!found) return false;
    if (placement) placement->transformPoint(point);
    return true;
}

SpTviewMATRIX inverseOrIdentity(const SpTviewMATRIX& m)
{
    SpTviewMATRIX inverse;
    // On failure the whole matrix is replaced, so nothing of an incomplete inversion is used; the
    // kind is copied afterwards because this assignment would overwrite it.
    if (!invertMatrix(4, &m.m[0][0], 4, &inverse.m[0][0])) inverse = SpTviewMATRIX();
    inverse.kind = m.kind;
    return inverse;
}

const SpTextremeCAND& nearestExtremeCandidate(const SpTextremeSEARCH& search, int row, const double* point, double x)
{
    const double a = row < 3 ? search.extremes.minCorner[row] : search.extremes.maxCorner[row - 3];
    const SpTextremeCAND* kept = nullptr;
    double nearest = DBL_MAX;
    const SpTbasicARRAY<SpTextremeCAND>& r = search.rows[row];
    for (int32_t i = 0; i < r.count; ++i) {
        const double gap = a - r.items[i].value;
        if (!(gap > -x && gap < x)) continue;
        double p[3];
        if (!evalExtremeCandidatePoint(r.items[i], search, p)) continue;
        const double d = std::hypot(p[0] - point[0], p[1] - point[1], p[2] - point[2]);
        if (d < nearest) {
            nearest = d;
            kept = &r.items[i];
        }
    }
    return kept ? *kept : search.best[row];
}
