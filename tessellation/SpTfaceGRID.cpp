// The face grid record, its point lists and cell mask, the inside-cell strips and iso lines, and
// the walker over a row's inside cells.
#include "tessellation/SpTfaceGRID.h"

#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/TessellationDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

SpTtessDRAWhooks tessDrawHooks;

SpTfaceGRID::SpTfaceGRID(SpTtessCONTEXT* owner) : context(owner) {}

SpTfaceGRID::~SpTfaceGRID() { SpTrCOUNT::release(ownSampling); }

SpTdispPOINTarray& SpTfaceGRID::pointList(int d, int32_t j)
{
    auto& set = lines[d];
    while (int32_t(set.size()) <= j) set.push_back(std::make_unique<SpTdispPOINTarray>(2));
    return *set[size_t(j)];
}

SpTdispPOINTarray* SpTfaceGRID::existingList(int d, int32_t j) const
{
    if (j < 0 || j >= lineCount(d)) return nullptr;
    return lines[d][size_t(j)].get();
}

bool SpTfaceGRID::isCellInside(int32_t cell) const
{
    if (cell < 0 || cell / 32 >= mask.count) return false;
    return (mask[cell / 32] >> (cell % 32)) & 1u;
}

void SpTfaceGRID::setCellInside(int32_t cell, bool inside)
{
    if (cell < 0) return;
    while (mask.count <= cell / 32) mask.append(0u);
    uint32_t bit = 1u << (cell % 32);
    mask[cell / 32] = inside ? mask[cell / 32] | bit : mask[cell / 32] & ~bit;
    if (cell + 1 > maskLength) maskLength = cell + 1;
}

void SpTfaceGRID::clearMask()
{
    mask.count = 0;
    maskLength = 0;
}

void SpTfaceGRID::takeSampling(SpTmeshINFO* sampling)
{
    SpTrCOUNT::addRef(sampling);
    SpTrCOUNT::release(ownSampling);
    ownSampling = sampling;
}

int32_t SpTfaceGRID::uCount() const { return ownSampling && ownSampling->sampleParams[0] ? ownSampling->sampleCount[0] : 0; }
int32_t SpTfaceGRID::vCount() const { return ownSampling && ownSampling->lineParams[1] ? ownSampling->lineCount[1] : 0; }
const double* SpTfaceGRID::params(int d) const
{
    if (!ownSampling) return nullptr;
    return d == 0 ? ownSampling->sampleParams[0] : ownSampling->lineParams[1];
}

SpTfaceGRID* faceGridOf(const SpTdbFACE* face) { return face ? static_cast<SpTfaceGRID*>(face->mesh) : nullptr; }

SpTfaceGRID* createGrid(SpTdbFACE* face, SpTtessCONTEXT* context)
{
    freeGrid(face);
    auto* grid = new SpTfaceGRID(context);
    face->mesh = grid;
    return grid;
}

void freeGrid(SpTdbFACE* face)
{
    delete faceGridOf(face);
    face->mesh = nullptr;
}

SpTdispBDRYpt* addGridPoint(SpTdbEDGEuse* use, SpTtessCONTEXT& context, double useParam)
{
    SpTdispBDRYpt* p = context.newPoint(true);
    *p = SpTdispBDRYpt{};
    p->owner = use;
    p->useParam = useParam;
    p->edgeParam = useParam;
    auto* list = gridPointsOf(use);
    if (!list) {
        list = new SpTdispPOINTarray(10);
        use->polyline = list;
    }
    list->append(p);
    for (int32_t i = list->count - 1; i > 0 && (*list)[i - 1]->useParam > useParam; --i)
        std::swap((*list)[i - 1], (*list)[i]);
    return p;
}

void addToGridLines(SpTdispBDRYpt* point, SpTfaceGRID& grid)
{
    if (point->kind() & (kVLineCrossing | kGridVertex)) grid.pointList(0, point->gridV).append(point);
    if (point->kind() & (kULineCrossing | kGridVertex)) grid.pointList(1, point->gridU).append(point);
}

namespace {

// A step of 1e-4 of a piece's range from a point of a use's p-curve chain: the piece, the point's
// parameter on it and the step's end.
struct PcurveStep {
    SpTgeomBSPLcrv* piece = nullptr;
    double t = 0.0, s = 0.0;
};

void uvAt(const PcurveStep& step, double t, double* uv);

// Do the chain's ends lie at one uv (a closed edge's use on a face it does not wrap round)?
bool chainCloses(const std::vector<SpTgeomBSPLcrv*>& pieces)
{
    double first[2], last[2];
    uvAt({pieces.front(), 0.0, 0.0}, pieces.front()->rangeStart(), first);
    uvAt({pieces.back(), 0.0, 0.0}, pieces.back()->rangeEnd(), last);
    const double span = pieces.front()->largestExtent();
    return std::hypot(first[0] - last[0], first[1] - last[1]) <= 1e-9 * std::max(span, 1.0);
}

// The steps from the use's chain at t: back first (forward at the chain's start, as the line's
// order always took it), then the other way. On a chain whose ends meet, a step past an end goes
// on from the other end: a crossing at a closed edge's vertex may carry either end's parameter.
std::vector<PcurveStep> stepsFrom(const SpTdbEDGEuse* use, double t)
{
    std::vector<SpTgeomBSPLcrv*> pieces;
    for (SpTpLiter<SpTgeomBSPLcrv> it(use->pcurves); it.advance();)
        if (it.item()) pieces.push_back(it.item());
    if (pieces.empty()) return {};
    size_t k = pieces.size() - 1;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (t <= pieces[i]->rangeEnd()) {
            k = i;
            break;
        }
    SpTgeomBSPLcrv* c = pieces[k];
    const double a = c->rangeStart(), b = c->rangeEnd(), h = 1e-4 * (b - a);
    const double at = std::clamp(t, a, b);
    const bool closes = pieces.size() > 0 && chainCloses(pieces);
    std::vector<PcurveStep> out;
    if (at - h >= a) out.push_back({c, at, at - h});
    else if (closes && k == 0) {
        SpTgeomBSPLcrv* last = pieces.back();
        const double e = last->rangeEnd();
        out.push_back({c, at, std::min(at + h, b)});
        out.push_back({last, e, e - 1e-4 * (e - last->rangeStart())});
        return out;
    } else {
        out.push_back({c, at, std::min(at + h, b)});
        return out;
    }
    if (at + h <= b) out.push_back({c, at, at + h});
    else if (k + 1 < pieces.size()) {
        SpTgeomBSPLcrv* next = pieces[k + 1];
        out.push_back({next, next->rangeStart(), next->rangeStart() + 1e-4 * (next->rangeEnd() - next->rangeStart())});
    } else if (closes) {
        SpTgeomBSPLcrv* first = pieces.front();
        out.push_back({first, first->rangeStart(),
                       first->rangeStart() + 1e-4 * (first->rangeEnd() - first->rangeStart())});
    }
    return out;
}

void uvAt(const PcurveStep& step, double t, double* uv)
{
    double p[3];
    step.piece->evalDerivs(t, 0, p, false, false);
    uv[0] = p[0];
    uv[1] = p[1];
}

// The uv of the step's chain where it lies the offset off its point across the line (d: the
// direction along it), found by halving the step: monotonic over so short a step.
void uvAtOffset(const PcurveStep& step, int d, double offset, double* uv)
{
    double at[2];
    uvAt(step, step.t, at);
    double near = step.t, far = step.s;
    // Halvings to well under the rounding of the offsets compared.
    for (int i = 0; i < 40; ++i) {
        const double mid = 0.5 * (near + far);
        uvAt(step, mid, uv);
        (std::fabs(uv[1 - d] - at[1 - d]) < std::fabs(offset) ? near : far) = mid;
    }
    uvAt(step, 0.5 * (near + far), uv);
}

// How a point's loop crosses the line of direction d, going along it: 1 into the face, -1 out of
// it, 0 neither (a run along the line or a touch).
int crossingWay(const SpTdispBDRYpt* q, int d)
{
    const uint32_t bits = (q->kind() == kGridVertex && d == 1 ? q->flags >> 9 : q->flags) & 0x4400;
    return bits == 0x4000 ? 1 : bits == 0x400 ? -1 : 0;
}

double pointValue(const SpTdispBDRYpt* p, int d, const SpTmeshINFO& sampling)
{
    double value = p->position;
    if (p->kind() == kGridVertex) gridParam(*p, d, sampling, &value);
    return value;
}

} // namespace

bool SpTgridLINEorder::operator()(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b) const
{
    if (a->position < b->position - tolerance) return true;
    if (b->position < a->position - tolerance) return false;
    auto* useA = static_cast<const SpTdbEDGEuse*>(a->owner);
    auto* useB = static_cast<const SpTdbEDGEuse*>(b->owner);
    const std::vector<PcurveStep> stepsA = useA ? stepsFrom(useA, a->useParam) : std::vector<PcurveStep>{};
    const std::vector<PcurveStep> stepsB = useB ? stepsFrom(useB, b->useParam) : std::vector<PcurveStep>{};
    if (stepsA.empty() || stepsB.empty()) return a->position < b->position;
    // Points of one loop at one place (a pole, a seam's ends) keep the one step's order.
    const bool twoLoops = useA->loop != useB->loop;
    // Two loops crossing the line at one place, one into the face and one out of it, bound a
    // sliver of the face between them (a region outside a face is bounded by one of its loops,
    // short of a band cut from a torus). Their chains' steps cannot tell that order where the line
    // passes beside their touch: a hole 2e-7 inside a rim, the line 1.6e-3 from the touch, the rim
    // leaning across the line as the hole does not, so that on one side its step went further.
    if (const int wayA = crossingWay(a, d), wayB = crossingWay(b, d); twoLoops && wayA * wayB < 0) return wayA > 0;
    // Two chains leaving the place to one side of the line are compared where they lie equally
    // far off it, each from its own point: loops touching at a point there are tangent, and at an
    // equal step along their chains the one of the smaller radius lies nearer the line, and so
    // farther along it on its bulge's side, by less than the places may differ (a hole of r 3
    // touching a rim of r 11 at a crossing came after the rim, and the walk along the line from
    // the hole went round the rim's cell). The steps back are taken first, as before.
    for (const PcurveStep& stepA : stepsA)
        for (const PcurveStep& stepB : stepsB) {
            if (!twoLoops) break;
            double ua[2], ub[2], pa[2], pb[2];
            uvAt(stepA, stepA.s, ua);
            uvAt(stepB, stepB.s, ub);
            uvAt(stepA, stepA.t, pa);
            uvAt(stepB, stepB.t, pb);
            const double offA = ua[1 - d] - pa[1 - d], offB = ub[1 - d] - pb[1 - d];
            if (!(offA * offB > 0.0)) continue;
            if (std::fabs(offA) > std::fabs(offB)) uvAtOffset(stepA, d, offB, ua);
            if (std::fabs(offB) > std::fabs(offA)) uvAtOffset(stepB, d, offA, ub);
            return ua[d] - pa[d] < ub[d] - pb[d];
        }
    double ua[2], ub[2];
    uvAt(stepsA[0], stepsA[0].s, ua);
    uvAt(stepsB[0], stepsB[0].s, ub);
    return ua[d] < ub[d];
}

SpTdispBDRYpt* nextPointFrom(const SpTdispPOINTarray& list, const SpTdispBDRYpt* P, double x, bool backwards, int d,
                             const SpTmeshINFO& sampling, double accuracy, bool* found)
{
    *found = false;
    int32_t at = -1;
    if (P->flags & kCellCorner) {
        double own = 0.0;
        gridParam(*P, d, sampling, &own);
        if (backwards) {
            for (int32_t i = list.count - 1; i >= 0 && at < 0; --i)
                if (pointValue(list[i], d, sampling) < own) at = i;
        } else {
            for (int32_t i = 0; i < list.count && at < 0; ++i)
                if (pointValue(list[i], d, sampling) > own) at = i;
        }
    } else {
        for (int32_t i = 0; i < list.count; ++i)
            if (list[i] == P) at = backwards ? i - 1 : i + 1;
        if (at >= list.count) at = -1;
    }
    if (at < 0) return nullptr;
    *found = true;
    SpTdispBDRYpt* q = list[at];
    double b = pointValue(q, d, sampling);
    bool before = backwards ? b > x : b < x;
    return std::fabs(b - x) <= accuracy || before ? q : nullptr;
}

// ---- inside cells and iso lines ---------------------------------------------------------------

namespace {

struct RowRun {
    SpTfaceGRID& grid;
    SpTdbFACE* face;
    int d;
    bool draw;

    int32_t alongIndex(const SpTdispBDRYpt* q) const { return d == 0 ? q->gridU : q->gridV; }

    void markCells(int32_t row, int32_t from, int32_t to) const
    {
        int32_t columns = grid.uCount() - 1;
        for (int32_t c = std::max(from, 0); c <= to && c < columns; ++c) grid.setCellInside(c + row * columns, true);
    }

    void drawStrip(int32_t line, const SpTdispBDRYpt* start, int32_t from, int32_t to, const SpTdispBDRYpt* end) const
    {
        SpTmeshINFO* sampling = grid.sampling();
        const double* pts = sampling->surfacePoints(*face->surface);
        double xyz[3];
        int32_t nu = grid.uCount();
        drawBegin(kDrawLineStrip);
        if (usePoint(*start, xyz)) drawVertex(xyz);
        for (int32_t k = from + 1; k <= to; ++k) {
            int32_t index = d == 0 ? k + line * nu : line + k * nu;
            if (pts) drawVertex(pts + 3 * index);
        }
        if (usePoint(*end, xyz)) drawVertex(xyz);
        drawEnd();
    }

    bool enters(const SpTdispBDRYpt* q) const { return crossingWay(q, d) > 0; }
    bool leaves(const SpTdispBDRYpt* q) const { return crossingWay(q, d) < 0; }

    // An entry inside a run (or a leaving outside one) followed at once, in the same cell, by a
    // crossing of the other kind: the loop crossed itself there, two branches of one curve a hair
    // apart swapping sides (a hole's pointed end that the file's vertex draws out to another loop),
    // and the pair covers nothing. Taken one by one, the run ended there and the rest of the row
    // was lost.
    bool crossedPair(const SpTdispPOINTarray& list, int32_t i, bool inRun) const
    {
        if (i + 1 >= list.count) return false;
        const SpTdispBDRYpt *q = list[i], *next = list[i + 1];
        if (q->kind() == kGridVertex || next->kind() == kGridVertex || alongIndex(q) != alongIndex(next)) return false;
        return inRun ? enters(q) && leaves(next) : leaves(q) && enters(next);
    }

    void processRuns(int32_t line) const
    {
        SpTdispPOINTarray* list = grid.existingList(d, line);
        const SpTdispBDRYpt* start = nullptr;
        int32_t from = 0;
        for (int32_t i = 0; list && i < list->count; ++i) {
            const SpTdispBDRYpt* q = (*list)[i];
            int32_t r = alongIndex(q);
            if (crossedPair(*list, i, start != nullptr)) {
                ++i;
                continue;
            }
            if (!start) {
                if (enters(q)) {
                    start = q;
                    from = r;
                }
                continue;
            }
            if (!leaves(q)) continue;
            int32_t to = q->kind() == kGridVertex ? r - 1 : r;
            if (draw)
                drawStrip(line, start, from, to, q);
            else
                markCells(line, from, to);
            start = nullptr;
        }
    }

    void markRowBelow(int32_t line) const
    {
        SpTdispPOINTarray* list = grid.existingList(0, line);
        int32_t from = -1;
        for (int32_t i = 0; list && i < list->count; ++i) {
            const SpTdispBDRYpt* q = (*list)[i];
            uint32_t bits = q->flags & 0x2800;
            if (from < 0) {
                if (bits == 0x800) from = q->gridU;
                continue;
            }
            if (bits != 0x2000) continue;
            markCells(line - 1, from, q->kind() == kGridVertex ? q->gridU - 1 : q->gridU);
            from = -1;
        }
    }
};

} // namespace

void buildGridRowStrips(SpTdbFACE* face, int d, bool draw)
{
    SpTfaceGRID* grid = faceGridOf(face);
    if (!grid || face->brokenMark || face->degenerate || !grid->sampling()) return;
    int32_t nu = grid->uCount(), nv = grid->vCount();
    if (nu < 2 || nv < 2) return;
    if (!draw) {
        grid->clearMask();
        int32_t cells = (nu - 1) * (nv - 1);
        while (grid->mask.count < (cells + 31) / 32) grid->mask.append(0u);
        grid->maskLength = cells;
    }
    RowRun runs{*grid, face, d, draw};
    int32_t lines = d == 0 ? nv : nu;
    int32_t first = 0;
    while (first < lines && (!grid->existingList(d, first) || grid->existingList(d, first)->count == 0)) ++first;
    if (first == lines) return;
    if (!draw && first > 0) runs.markRowBelow(first);
    for (int32_t a = first; a + 1 < lines; ++a) {
        SpTdispPOINTarray* list = grid->existingList(d, a);
        if (!list || list->count == 0) break;
        runs.processRuns(a);
    }
}

// ---- strip walker ------------------------------------------------------------------------------

SpTstripWALKER::SpTstripWALKER(const SpTfaceGRID* g, int32_t row) : grid(g)
{
    int32_t columns = g->uCount() - 1;
    rowBase = row * columns;
    rowEnd = rowBase + columns;
    cursor = rowBase;
}

bool SpTstripWALKER::nextStripRun()
{
    current = -1;
    upperFlag = 1;
    while (cursor < rowEnd && !grid->isCellInside(cursor)) ++cursor;
    if (cursor >= rowEnd) return false;
    current = runStart = cursor;
    while (cursor < rowEnd && grid->isCellInside(cursor)) ++cursor;
    return true;
}

bool SpTstripWALKER::nextStripVertex(int32_t* column, int* upper)
{
    if (current < 0 || current > cursor) return false;
    *column = current - rowBase;
    *upper = upperFlag;
    upperFlag ^= 1;
    if (upperFlag == 1) ++current;
    return true;
}
