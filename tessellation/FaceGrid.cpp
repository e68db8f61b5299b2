// The face task of a tessellation run: the crossings of a face's loops with the interior grid
// lines of its surface sampling, one grid point per crossing on the crossing use, the ring of
// these points per loop with their side bits, and the lines through holes no grid line meets.
#include "tessellation/SpTfaceGRID.h"

#include "algorithms/LinePieceIntersection.h"
#include "algorithms/RayCrossings.h"
#include "algorithms/SpTcrvCRVintsec.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/TopologyHooks.h"
#include "tessellation/AccuracyPieces.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/LoopSlits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kLineSetCode = 100000;
// Marks of the ring walk on a crossing.
constexpr uint32_t kStartMade = 0x1000, kEndMade = 0x2000, kDone = 0x4000;

struct SpTgridCROSSING {
    double lineParam = 0.0;
    double pieceParam = 0.0;
    double u = 0.0;
    double vOrRunEnd = 0.0;
    int32_t lineCode = 0;
    int32_t pieceIndex = 0;
    uint32_t contact = 0;
    uint32_t flags = 0;

    int lineSet() const { return lineCode >= kLineSetCode ? 1 : 0; }
    int32_t line() const { return lineCode % kLineSetCode; }
    bool isRun() const { return (contact & 3) != 0; }
    uint32_t sideCode() const { return flags & 0xf; }
    bool done() const { return (flags & kDone) != 0; }
};

struct RingBuilder {
    SpTdbLOOP* loop;
    SpTcrvCRVintsec& pieces;
    SpTfaceGRID& grid;
    SpTtessCONTEXT& context;
    double near2;
    std::vector<SpTgridCROSSING>& cr;
    std::vector<SpTdispBDRYpt*> ring;
    int partner = -1;

    int n() const { return int(cr.size()); }
    int after(int i) const { return (i + 1) % n(); }
    int before(int i) const { return (i + n() - 1) % n(); }

    void uvAt(const SpTgridCROSSING& c, int e, double* uv) const
    {
        if (!c.isRun()) {
            uv[0] = c.u;
            uv[1] = c.vOrRunEnd;
            return;
        }
        SpTgeomBSPLcrv* piece = pieces.curve(c.pieceIndex);
        double t = std::clamp(e == 1 ? c.vOrRunEnd : c.pieceParam, piece->rangeStart(), piece->rangeEnd());
        double p[3];
        piece->evalDerivs(t, 0, p, false, false);
        uv[0] = p[0];
        uv[1] = p[1];
    }
    bool closeUv(const double* a, const double* b) const
    {
        double du = a[0] - b[0], dv = a[1] - b[1];
        return du * du + dv * dv <= near2;
    }
    bool isNear(const SpTgridCROSSING& a, const SpTgridCROSSING& b) const
    {
        double x[2], y[2];
        uvAt(a, 0, x);
        uvAt(b, 0, y);
        return closeUv(x, y);
    }
    bool isEndNear(const SpTgridCROSSING& a, const SpTgridCROSSING& b) const
    {
        double x[2], y[2];
        uvAt(a, 1, x);
        uvAt(b, 0, y);
        return closeUv(x, y);
    }

    // ---- points ----
    SpTdbEDGEuse* useOf(const SpTgridCROSSING& c) const { return loop->edgeUseOfPcurvePiece(c.pieceIndex); }
    double useParam(const SpTgridCROSSING& c, int e) const { return e == 1 ? c.vOrRunEnd : c.pieceParam; }

    // The along-line coordinate clamped to the other set's parameters, and its cell index.
    void locate(double x, int otherSet, double* value, int32_t* cell) const
    {
        const double* p = grid.params(otherSet);
        int32_t count = otherSet == 0 ? grid.uCount() : grid.vCount();
        if (x < p[0]) {
            *value = p[0];
            *cell = 0;
            return;
        }
        if (x >= p[count - 1]) {
            *value = p[count - 1];
            *cell = count - 2;
            return;
        }
        *value = x;
        *cell = int32_t(std::upper_bound(p, p + count, x) - p) - 1;
    }

    SpTdispBDRYpt* newPoint(SpTdbEDGEuse* use, double t)
    {
        SpTdispBDRYpt* p = addGridPoint(use, context, t);
        ring.push_back(p);
        return p;
    }

    SpTdispBDRYpt* pointOnLine(const SpTgridCROSSING& c, int e)
    {
        SpTdispBDRYpt* p = newPoint(useOf(c), useParam(c, e));
        double uv[2];
        uvAt(c, e, uv);
        int d = c.lineSet();
        int32_t cell = 0;
        locate(uv[d == 0 ? 0 : 1], d == 0 ? 0 : 1, &p->position, &cell);
        if (d == 0) {
            p->flags = kVLineCrossing;
            p->gridV = c.line();
            p->gridU = cell;
        } else {
            p->flags = kULineCrossing;
            p->gridU = c.line();
            p->gridV = cell;
        }
        addToGridLines(p, grid);
        return p;
    }

    void vertexUv(int32_t gu, int32_t gv, double* uv) const
    {
        uv[0] = grid.params(0)[gu];
        uv[1] = grid.params(1)[gv];
    }
    static double dist2(const double* a, const double* b)
    {
        return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
    }

    SpTdispBDRYpt* gridVertexPoint(const SpTgridCROSSING& A, int a, const SpTgridCROSSING& B, int b)
    {
        int32_t gu = A.lineSet() == 1 ? A.line() : B.line();
        int32_t gv = A.lineSet() == 0 ? A.line() : B.line();
        double g[2], ua[2], ub[2];
        vertexUv(gu, gv, g);
        bool useA = false;
        if (a != -1) {
            uvAt(A, a, ua);
            if (b != -1) uvAt(B, b, ub);
            useA = b == -1 || dist2(ua, g) < dist2(ub, g);
        }
        SpTdispBDRYpt* p = useA ? newPoint(useOf(A), useParam(A, a)) : newPoint(useOf(B), useParam(B, b));
        p->flags = kGridVertex;
        p->gridU = gu;
        p->gridV = gv;
        addToGridLines(p, grid);
        return p;
    }

    // ---- bits ----
    static int shiftFor(const SpTdispBDRYpt* p, const SpTgridCROSSING& c)
    {
        return p->kind() == kGridVertex && c.lineSet() == 1 ? 9 : 0;
    }
    static void setContinueBits(SpTdispBDRYpt* p, const SpTgridCROSSING& c, int e)
    {
        bool run = e == 1 ? c.sideCode() == 6 : c.isRun();
        uint32_t bits = run ? ((c.contact & 3) == 2 ? 0x240 : 0x280) : (c.sideCode() == 1 ? 0x400 : 0x800);
        p->flags |= bits << shiftFor(p, c);
    }
    static void setArrivalBits(SpTdispBDRYpt* p, const SpTgridCROSSING& c, int e)
    {
        uint32_t bits;
        if (e == 1)
            bits = (c.contact & 3) == 2 ? 0x1040 : 0x1080;
        else
            bits = (c.flags & 0x240) == 0x40 ? 0x2000 : 0x4000;
        p->flags |= bits << shiftFor(p, c);
    }
    static void bits(SpTdispBDRYpt* p, const SpTgridCROSSING& c, int e)
    {
        setContinueBits(p, c, e);
        setArrivalBits(p, c, e);
    }

    // Unit tangents of the loop at offset x the piece range ahead of or behind the crossing.
    bool tangentAfter(const SpTgridCROSSING& c, double offset, double* t) const { return loopTangent(c, 1, offset, t); }
    bool tangentBefore(const SpTgridCROSSING& c, double offset, double* t) const { return loopTangent(c, -1, offset, t); }

    // Sign of the turn between the tangents at f x the piece range ahead of and behind the
    // crossing; 0 where either tangent vanishes or they are parallel.
    int probeSide(const SpTgridCROSSING& c, double f) const
    {
        double ta[2], tb[2];
        if (!tangentAfter(c, f, ta) || !tangentBefore(c, f, tb)) return 0;
        double Y = ta[1] * tb[0] - ta[0] * tb[1];
        if (std::fabs(Y) < 1e-7) return 0;
        return Y > 0 ? 1 : -1;
    }

    // Unit tangent of the loop at the crossing, ahead (sign 1) or behind (-1), stepping into the
    // neighbouring piece near a piece end and past points where the derivative vanishes.
    bool loopTangent(const SpTgridCROSSING& c, int sign, double offset, double* t) const
    {
        int k = c.pieceIndex, count = pieces.curveCount();
        SpTgeomBSPLcrv* piece = pieces.curve(k);
        double a = piece->rangeStart(), b = piece->rangeEnd(), range = b - a;
        double s = c.pieceParam + sign * offset * range;
        if (sign > 0 && s > b - 1e-4 * range) {
            piece = pieces.curve((k + 1) % count);
            s = piece->rangeStart() + (s - b);
        } else if (sign < 0 && s < a + 1e-4 * range) {
            piece = pieces.curve((k + count - 1) % count);
            s = piece->rangeEnd() - (a - s);
        }
        a = piece->rangeStart();
        b = piece->rangeEnd();
        range = b - a;
        for (int attempt = 0; attempt < 2; ++attempt) {
            double out[6];
            piece->evalDerivs(std::clamp(s, a, b), 1, out, false, false);
            double len = std::hypot(out[3], out[4]);
            if (len >= 1e-7) {
                t[0] = out[3] / len;
                t[1] = out[4] / len;
                return true;
            }
            s += sign * (attempt == 0 ? 5e-5 : 1e-4) * range;
        }
        return false;
    }

    static uint32_t sideDecided(const SpTdispBDRYpt* p, int shift)
    {
        uint32_t f = p->flags;
        if (shift == 0)
            return ((f & 0x2400) == 0x2400) || (f & 0x1200) || ((f & 0x4800) == 0x4800);
        return (f & 0x240000) || ((f & 0x900000) == 0x900000) || ((f & 0x480000) == 0x480000);
    }

    void setSideBits(SpTdispBDRYpt* p, const SpTgridCROSSING& c) const
    {
        int shift = shiftFor(p, c);
        if (sideDecided(p, shift)) return;
        int k = c.lineSet() == 0 ? 0 : 1; // along-line component
        double ahead[2] = {0, 0}, behind[2] = {0, 0};
        tangentAfter(c, 0.0, ahead);
        tangentBefore(c, 0.0, behind);
        uint32_t increasing = 0x40u << shift, decreasing = 0x80u << shift;
        if (ahead[k] > 1e-7 && behind[k] > 1e-7) {
            p->flags |= increasing;
            return;
        }
        if (ahead[k] < -1e-7 && behind[k] < -1e-7) {
            p->flags |= decreasing;
            return;
        }
        auto bySign = [&](double x) {
            bool towardOne = (p->flags >> shift) & 0x400, towardEight = (p->flags >> shift) & 0x800;
            p->flags |= (x > 0 && towardEight) || (x < 0 && towardOne) ? decreasing : increasing;
        };
        double X = ahead[1] * behind[0] - ahead[0] * behind[1];
        if (std::fabs(X) >= 1e-7) {
            bySign(X);
            return;
        }
        if (ahead[0] != behind[0] || ahead[1] != behind[1]) {
            p->flags |= ahead[k] > 0 ? increasing : decreasing;
            return;
        }
        for (double f = 0.005; f < 1.5; f += 0.005) {
            int sign = probeSide(c, f);
            if (sign == 0) continue;
            bySign(sign);
            return;
        }
        p->flags |= increasing;
    }

    void moveToUse(SpTdispBDRYpt* p, SpTdbEDGEuse* use, double t)
    {
        if (SpTdispPOINTarray* list = gridPointsOf(static_cast<SpTdbEDGEuse*>(p->owner))) {
            int32_t kept = 0;
            for (int32_t i = 0; i < list->count; ++i)
                if ((*list)[i] != p) (*list)[kept++] = (*list)[i];
            list->count = kept;
        }
        auto* target = gridPointsOf(use);
        if (!target) {
            target = new SpTdispPOINTarray(10);
            use->polyline = target;
        }
        p->owner = use;
        p->useParam = t;
        p->edgeParam = t;
        target->append(p);
        for (int32_t i = target->count - 1; i > 0 && (*target)[i - 1]->useParam > t; --i)
            std::swap((*target)[i - 1], (*target)[i]);
    }

    void mergeIntoGridVertex(SpTdispBDRYpt* p, const SpTgridCROSSING& c)
    {
        bool wasULine = p->kind() == kULineCrossing;
        double own[2];
        gridUv(*p, *grid.sampling(), own);
        if (c.lineSet() == 1)
            p->gridU = c.line();
        else
            p->gridV = c.line();
        double g[2], cu[2];
        vertexUv(p->gridU, p->gridV, g);
        uvAt(c, 0, cu);
        if (dist2(cu, g) < dist2(own, g)) moveToUse(p, useOf(c), c.pieceParam);
        p->flags &= ~uint32_t(0x1 | 0x2 | 0x4 | 0x10 | 0x20);
        p->flags |= kGridVertex;
        if (wasULine) {
            uint32_t own7 = p->flags & 0x7ec0;
            p->flags = (p->flags & ~0x7ec0u) | (own7 << 9);
        }
        grid.pointList(c.lineSet(), c.line()).append(p);
    }

    // ---- start ----
    int piecesBetween(const SpTgridCROSSING& from, const SpTgridCROSSING& to) const
    {
        int count = pieces.curveCount();
        return ((to.pieceIndex - from.pieceIndex) % count + count) % count;
    }

    bool isRingStart(int i, int* pairPartner) const
    {
        const SpTgridCROSSING& I = cr[size_t(i)];
        int p = before(i);
        if (!cr[size_t(p)].isRun()) {
            const SpTgridCROSSING& P = cr[size_t(p)];
            if (P.lineSet() != I.lineSet() && isNear(P, I)) return false;
            if (piecesBetween(P, I) > 1) return true;
        }
        for (int k = p; k != i; k = before(k)) {
            const SpTgridCROSSING& R = cr[size_t(k)];
            if (!R.isRun()) continue;
            if (I.isRun() && isEndNear(R, I)) {
                if (isNear(I, cr[size_t(after(i))])) return false;
                *pairPartner = k;
                return true;
            }
            if (isNear(R, I) || isEndNear(R, I)) return false;
            return !(R.pieceIndex == I.pieceIndex && I.pieceParam >= R.pieceParam && I.pieceParam <= R.vOrRunEnd);
        }
        return true;
    }

    // ---- walk ----
    int nextOpen(int i, int S) const
    {
        for (int k = after(i); k != i; k = after(k))
            if (!cr[size_t(k)].done()) return k;
        return S;
    }

    void transversal(int i, int S)
    {
        SpTgridCROSSING& I = cr[size_t(i)];
        int k = nextOpen(i, S);
        SpTgridCROSSING& K = cr[size_t(k)];
        if (k != i && !K.done() && K.lineSet() != I.lineSet() && isNear(I, K)) {
            SpTdispBDRYpt* p = gridVertexPoint(I, 0, K, 0);
            bits(p, I, 0);
            bits(p, K, 0);
            setSideBits(p, I);
            if (K.isRun()) {
                K.flags |= kStartMade;
            } else {
                setSideBits(p, K);
                K.flags |= kDone;
            }
        } else {
            SpTdispBDRYpt* p = pointOnLine(I, 0);
            bits(p, I, 0);
            setSideBits(p, I);
        }
        I.flags |= kDone;
    }

    void endOfRun(SpTgridCROSSING& I)
    {
        SpTdispBDRYpt* p = pointOnLine(I, 1);
        bits(p, I, 1);
        I.flags |= kDone | kEndMade;
    }

    void run(int i, int S)
    {
        SpTgridCROSSING& I = cr[size_t(i)];
        if (!(I.flags & kStartMade)) {
            int k = nextOpen(i, S);
            SpTgridCROSSING& K = cr[size_t(k)];
            if (k != i && !K.done() && !K.isRun() && K.lineSet() != I.lineSet() && isNear(I, K)) {
                SpTdispBDRYpt* p = gridVertexPoint(I, 0, K, 0);
                bits(p, I, 0);
                bits(p, K, 0);
                setSideBits(p, K);
                K.flags |= kDone;
            } else {
                bits(pointOnLine(I, 0), I, 0);
            }
            I.flags |= kStartMade;
        }
        SpTdispBDRYpt* E = nullptr;
        for (int o = after(i);; o = after(o)) {
            if (o == S || o == i) {
                closeRun(I);
                return;
            }
            SpTgridCROSSING& O = cr[size_t(o)];
            if (O.done()) continue;
            if (i != partner && isEndNear(I, O)) {
                if (O.isRun() && O.lineCode != I.lineCode) {
                    if (O.lineSet() == I.lineSet()) {
                        bits(pointOnLine(I, 1), I, 1);
                    } else {
                        SpTdispBDRYpt* p = gridVertexPoint(I, 1, O, 0);
                        bits(p, I, 1);
                        bits(p, O, 0);
                        O.flags |= kStartMade;
                    }
                    I.flags |= kEndMade | kDone;
                    return;
                }
                if (O.isRun()) {
                    O.flags |= kStartMade;
                    if (E) {
                        I.flags |= kEndMade | kDone;
                        return;
                    }
                    E = pointOnLine(I, 1);
                    bits(E, I, 1);
                    I.flags |= kEndMade | kDone;
                    continue;
                }
                if (O.lineSet() == I.lineSet()) {
                    endOfRun(I);
                    return;
                }
                if (E) {
                    mergeIntoGridVertex(E, O);
                    bits(E, O, 0);
                    setSideBits(E, O);
                    I.flags |= kEndMade | kDone;
                    O.flags |= kDone;
                    return;
                }
                E = gridVertexPoint(I, 1, O, 0);
                bits(E, I, 1);
                bits(E, O, 0);
                setSideBits(E, O);
                I.flags |= kEndMade | kDone;
                O.flags |= kDone;
                continue;
            }
            if (O.pieceIndex != I.pieceIndex || O.pieceParam > I.vOrRunEnd) {
                closeRun(I);
                return;
            }
            if (O.isRun() || O.lineSet() == I.lineSet()) {
                if (!I.done()) endOfRun(I);
                return;
            }
            SpTdispBDRYpt* p = gridVertexPoint(I, -1, O, 0);
            setContinueBits(p, I, 0);
            setArrivalBits(p, I, 1);
            bits(p, O, 0);
            setSideBits(p, O);
            O.flags |= kDone;
        }
    }

    void closeRun(SpTgridCROSSING& I)
    {
        if (I.done()) return;
        if (I.flags & kEndMade) {
            I.flags |= kDone;
            return;
        }
        endOfRun(I);
    }

    SpTdispBDRYpt* buildLoopRing()
    {
        int S = 0;
        for (int i = 0; i < n(); ++i) {
            int pair = -1;
            if (isRingStart(i, &pair)) {
                S = i;
                partner = pair;
                break;
            }
        }
        if (partner >= 0) {
            SpTgridCROSSING& P = cr[size_t(partner)];
            SpTgridCROSSING& I = cr[size_t(S)];
            if (P.lineSet() == I.lineSet()) {
                bits(pointOnLine(P, 1), P, 1);
            } else {
                SpTdispBDRYpt* p = gridVertexPoint(P, 1, I, 0);
                bits(p, P, 1);
                bits(p, I, 0);
            }
            P.flags |= kEndMade;
            I.flags |= kStartMade;
        }
        for (int step = 0; step < n(); ++step) {
            int i = (S + step) % n();
            if (cr[size_t(i)].done()) continue;
            if (cr[size_t(i)].isRun())
                run(i, S);
            else
                transversal(i, S);
        }
        if (ring.empty()) return nullptr;
        for (size_t k = 0; k + 1 < ring.size(); ++k) ring[k]->next = ring[k + 1];
        ring.back()->next = ring.front();
        return ring.front();
    }
};

// Drops the hits on the loop's cuts of no width: the face is meshed across them.
void dropSlitHits(SpTintsecLIST& list, SpTdbLOOP* loop, const std::vector<const SpTdbEDGEuse*>& slits)
{
    if (slits.empty()) return;
    int kept = 0;
    for (int k = 0; k < list.count; ++k) {
        const SpTdbEDGEuse* use = loop->edgeUseOfPcurvePiece(list[k].curveIndex);
        if (std::find(slits.begin(), slits.end(), use) == slits.end()) list.items[kept++] = list.items[k];
    }
    list.count = kept;
}

// The crossings of one loop with every interior grid line, in loop order.
void collectCrossings(SpTdbLOOP* loop, SpTcrvCRVintsec& pieces, const SpTfaceGRID& grid, SpTtolerances& tol,
                      const std::vector<const SpTdbEDGEuse*>& slits, std::vector<SpTgridCROSSING>& out)
{
    const SpTboxREC& box = pieces.box;
    SpTintsecLIST list(100);
    for (int d = 0; d < 2; ++d) {
        const double* p = grid.params(d == 0 ? 1 : 0);
        int32_t count = d == 0 ? grid.vCount() : grid.uCount();
        int along = d == 0 ? 0 : 1;
        for (int32_t j = 1; j + 1 < count; ++j) {
            double start[2], end[2];
            start[along] = box.minCorner[along] - 1.0;
            end[along] = box.maxCorner[along] + 1.0;
            start[1 - along] = end[1 - along] = p[j];
            // The loop's p-curves meet the line within a fifth of the neighbouring line gaps.
            double H = 0.2 * std::min(p[j] - p[j - 1], p[j + 1] - p[j]);
            double acc = tol.currentAccuracy();
            double span = tol.currentParameterScale();
            tol.pushParameterScale(span * acc > H ? H / acc : span * 0.05);
            list.count = 0;
            rayLoopIntersections(start, end, pieces, list, tol);
            tol.popParameterScale();
            dropSlitHits(list, loop, slits);
            std::stable_sort(list.items, list.items + list.count,
                             [](const curveIntersectionRecord& a, const curveIntersectionRecord& b) {
                                 return compareIntersections(a, b) < 0;
                             });
            double D[2] = {end[0] - start[0], end[1] - start[1]};
            double length = std::hypot(D[0], D[1]);
            D[0] /= length;
            D[1] /= length;
            mergeLoopIntersections(list, start, D, pieces, tol);
            size_t first = out.size();
            for (int k = 0; k < list.count; ++k) {
                const curveIntersectionRecord& r = list[k];
                SpTgridCROSSING c;
                c.lineParam = r.lineParam;
                c.pieceParam = r.curveParam;
                c.u = r.x;
                c.vOrRunEnd = r.y;
                c.lineCode = j + kLineSetCode * d;
                c.pieceIndex = r.curveIndex;
                c.contact = uint32_t(r.kind & 3);
                int last = k;
                int side = nextSideChange(k, list, start, D, pieces, &last, tol.computationalAccuracy);
                c.flags = last != k ? 6u : uint32_t(side);
                out.push_back(c);
            }
            size_t m = out.size() - first;
            for (size_t k = 0; k < m; ++k) {
                const SpTgridCROSSING& previous = out[first + (k + m - 1) % m];
                out[first + k].flags |= (previous.sideCode() & 8) ? 0x40u : 0x200u;
            }
        }
    }
}

// A grid point at the vertex of a closed edge projects onto either end of the curve's range; its
// place along the use says which, so that the order check below does not trade its parameter
// with a neighbour's (a hole's ring then ran across the hole).
void placeSeamGridPoints(SpTdbEDGEuse* use, SpTdispPOINTarray& list, SpTtolerances& tol)
{
    SpTgeomBSPLcrv* curve = use->edge()->curve;
    if (!curve || list.count < 2 || !curve->isClosed()) return;
    const double start = curve->rangeStart(), end = curve->rangeEnd();
    for (int32_t i = 0; i < list.count; ++i) {
        double& t = list[i]->edgeParam;
        if (!tol.sameCurvePoint(*curve, t, start) && !tol.sameCurvePoint(*curve, t, end)) continue;
        const bool atUseStart = i == 0;
        t = atUseStart == (use->sense != 1) ? start : end;
    }
}

// The use's grid points take the edge parameters found for them in the walk's order, rising along
// it (falling on a reversed use). A point whose surface point lies too far from the edge keeps
// its use parameter, which is the edge's only as far as the p-curve's parameters follow the
// edge's: where a p-curve runs near a pole (a sphere's meridians crossing a cut beside the pole)
// several such points in a row fell behind the projected ones, a single pass of trades left them
// out of order, and the edge's points went back and forth: both faces' meshes folded there.
void putEdgeParamsInWalkOrder(const SpTdbEDGEuse* use, SpTdispPOINTarray& list)
{
    std::vector<double> params(size_t(list.count));
    for (int32_t i = 0; i < list.count; ++i) params[size_t(i)] = list[i]->edgeParam;
    if (use->sense != 1)
        std::sort(params.begin(), params.end());
    else
        std::sort(params.begin(), params.end(), std::greater<double>());
    for (int32_t i = 0; i < list.count; ++i) list[i]->edgeParam = params[size_t(i)];
}

void assignEdgeParams(SpTdispBDRYpt* ring, const SpTmeshINFO& sampling, SpTdbLOOP* loop, SpTtolerances& tol,
                      double meshScale)
{
    SpTdispBDRYpt* p = ring;
    do {
        auto* use = static_cast<SpTdbEDGEuse*>(p->owner);
        double xyz[3];
        if (use->isVertexUse())
            p->edgeParam = DBL_MAX;
        else
            computeEdgeParam(*p, use, sampling, xyz, tol, meshScale);
        p = p->next;
    } while (p && p != ring);
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        SpTdispPOINTarray* list = gridPointsOf(use);
        if (use->isVertexUse() || !list) continue;
        placeSeamGridPoints(use, *list, tol);
        putEdgeParamsInWalkOrder(use, *list);
    }
}

// Merge sort that never leaves its bounds, whatever the comparison answers near the tolerance.
void mergeSort(SpTdispPOINTarray& list, SpTgridLINEorder before)
{
    std::vector<SpTdispBDRYpt*> a(list.items, list.items + list.count), b(a.size());
    for (size_t width = 1; width < a.size(); width *= 2) {
        for (size_t lo = 0; lo < a.size(); lo += 2 * width) {
            size_t mid = std::min(lo + width, a.size()), hi = std::min(lo + 2 * width, a.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) b[k++] = before(a[j], a[i]) ? a[j++] : a[i++];
            while (i < mid) b[k++] = a[i++];
            while (j < hi) b[k++] = a[j++];
        }
        a.swap(b);
    }
    std::copy(a.begin(), a.end(), list.items);
}

void sortGridLines(SpTfaceGRID& grid, SpTgeomBSPLsrf& surface)
{
    for (int d = 0; d < 2; ++d) {
        int32_t count = d == 0 ? grid.vCount() : grid.uCount();
        double tolerance = 1e-7 * (surface.rangeEnd(d) - surface.rangeStart(d));
        for (int32_t j = 0; j < count; ++j) {
            SpTdispPOINTarray& list = grid.pointList(d, j);
            for (int32_t i = 0; i < list.count; ++i)
                if (list[i]->kind() == kGridVertex) gridParam(*list[i], d, *grid.sampling(), &list[i]->position);
            mergeSort(list, SpTgridLINEorder{tolerance, d});
        }
    }
}

template <class Visit>
void forEachUse(SpTdbFACE* face, Visit visit)
{
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) visit(u.item());
}

void resetUseLists(SpTdbFACE* face)
{
    forEachUse(face, [](SpTdbEDGEuse* use) {
        delete gridPointsOf(use);
        use->polyline = new SpTdispPOINTarray(10);
    });
}

// ---- hole lines ----

struct Range {
    double lo, hi;
};

Range shrunk(double lo, double hi)
{
    if (!(hi > lo)) return {lo, hi};
    double w = (hi - lo) / 16.0;
    return {lo + w, hi - w};
}

bool anyParamIn(const double* p, int32_t n, Range r)
{
    for (int32_t i = 0; i < n; ++i)
        if (p[i] >= r.lo && p[i] <= r.hi) return true;
    return false;
}

// Some sample parameter of either direction lies within the box shrunk by a sixteenth at each end.
bool isLoopCrossedByGrid(const double* const ps[2], const int32_t ns[2], const SpTboxREC& box)
{
    for (int d = 0; d < 2; ++d)
        if (anyParamIn(ps[d], ns[d], shrunk(box.minCorner[d], box.maxCorner[d]))) return true;
    return false;
}

void addParam(double*& params, int32_t& count, double value)
{
    auto* grown = new double[size_t(count) + 1];
    std::copy(params, params + count, grown);
    grown[count] = value;
    std::sort(grown, grown + count + 1);
    delete[] params;
    params = grown;
    ++count;
}

// A hole this many times longer one way than the other, in space, is thin: a line along it runs
// inside it and meets its loop only at the short ends, a hair from their vertices, where a crossing
// joins a vertex and the ring runs across the hole. A line across it meets the long sides midway.
// A box's edge cut into a wall leaves holes 1e4-1e6 times longer than wide; round and square holes
// (near 1) keep the choice by the surface's ranges.
constexpr double kThinHoleRatio = 8.0;

// The holes' extent in space along each parameter direction, from the surface's derivatives at
// the middle of each box: 0 or 1 when every hole is thin the same way (longer along it), else -1.
int longerDirectionInSpace(SpTgeomBSPLsrf& surface, const std::vector<const SpTboxREC*>& boxes)
{
    int longer = -1;
    for (const SpTboxREC* b : boxes) {
        double out[9];
        surface.evalDerivs(0.5 * (b->minCorner[0] + b->maxCorner[0]), 0.5 * (b->minCorner[1] + b->maxCorner[1]), 1,
                           out, nullptr, false);
        const double along[2] = {std::sqrt(dotProduct(out + 3, out + 3, 3)) * (b->maxCorner[0] - b->minCorner[0]),
                                 std::sqrt(dotProduct(out + 6, out + 6, 3)) * (b->maxCorner[1] - b->minCorner[1])};
        const int d = along[0] > kThinHoleRatio * along[1] ? 0 : along[1] > kThinHoleRatio * along[0] ? 1 : -1;
        if (d < 0 || (longer >= 0 && d != longer)) return -1;
        longer = d;
    }
    return longer;
}

} // namespace

bool addHoleGridLines(SpTmeshINFO& sampling, SpTdbFACE* face, SpTtolerances& tol)
{
    const double* ps[2] = {sampling.sampleParams[0], sampling.lineParams[1]};
    int32_t ns[2] = {sampling.sampleCount[0], sampling.lineCount[1]};
    if (!ps[0] || !ps[1]) return false;
    std::vector<const SpTboxREC*> boxes;
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();) {
        SpTdbLOOP* loop = l.item();
        if (!loop || loop->broken || isSlitLoop(loop, tol)) continue;
        SpTcrvCRVintsec* pieces = loop->getPcurveBoxes();
        if (!pieces) continue;
        if (!isLoopCrossedByGrid(ps, ns, pieces->box)) boxes.push_back(&pieces->box);
    }
    if (boxes.empty()) return false;
    std::vector<Range> intervals[2];
    for (int d = 0; d < 2; ++d)
        for (const SpTboxREC* b : boxes) {
            Range r = shrunk(b->minCorner[d], b->maxCorner[d]);
            auto overlap = std::find_if(intervals[d].begin(), intervals[d].end(),
                                        [&](const Range& x) { return r.lo <= x.hi && x.lo <= r.hi; });
            if (overlap == intervals[d].end())
                intervals[d].push_back(r);
            else
                *overlap = {std::max(r.lo, overlap->lo), std::min(r.hi, overlap->hi)};
        }
    int d;
    if (intervals[0].size() != intervals[1].size()) {
        d = intervals[0].size() < intervals[1].size() ? 0 : 1;
    } else if (const int longer = longerDirectionInSpace(*face->surface, boxes); longer >= 0) {
        d = longer;
    } else {
        SpTgeomBSPLsrf& s = *face->surface;
        d = s.rangeEnd(0) - s.rangeStart(0) > s.rangeEnd(1) - s.rangeStart(1) ? 0 : 1;
    }
    sampling.freePoints();
    for (const Range& r : intervals[d]) {
        double mid = 0.5 * (r.lo + r.hi);
        if (d == 0) {
            addParam(sampling.sampleParams[0], sampling.sampleCount[0], mid);
        } else {
            addParam(sampling.lineParams[1], sampling.lineCount[1], mid);
            sampling.sampleCount[1] = sampling.lineCount[1];
        }
    }
    return true;
}

namespace {

// Lines of one direction at most: beyond them the refinement of the triangles takes over (its
// budget bounds a fine accuracy on a large face).
constexpr int32_t kMaxAccuracyLines = 1000;
// Lines of the other direction an interval is measured on, at most (the first, the last and
// evenly between).
constexpr int32_t kMeasuredLines = 9;
// Probe pieces of one direction, about at most (a knot span takes one at least).
constexpr int32_t kProbePieces = 512;
// The share of the accuracy the lines keep to: a boundary curve between two of their crossings
// may bend more than the surface's lines (an inclined plane cuts a cylinder in an ellipse), and
// where it goes beyond the accuracy the edge takes a point in every such interval.
constexpr double kLineShare = 0.9;
// A turn of the surface's tangent beyond a degree at a knot keeps a line there.
constexpr double kKinkAngle = 0.017453292519943295;

// The interior knots of direction d where the surface kinks across some of the lines q of the
// other direction (its tangent along d turns by more than a degree there): a line stays there,
// since a chord across a kink deviates in proportion to its length, not its square. Only a knot
// as many times as the degree can kink.
std::vector<double> kinkKnots(SpTgeomBSPLsrf& surface, int d, const std::vector<double>& q)
{
    const SpTknotVEC& kv = surface.knotVec(d);
    const double same = toleranceSettings.sameKnotTolerance;
    const double turn = std::cos(kKinkAngle);
    auto kinked = [&](double t) {
        uint8_t left[2] = {0, 0};
        left[d] = 1;
        for (double line : q) {
            double uv[2], a[9], b[9];
            uv[d] = t;
            uv[1 - d] = line;
            surface.evalDerivsAt(uv, 1, a, left, true);
            surface.evalDerivsAt(uv, 1, b, nullptr, true);
            const double *x = a + 3 + 3 * d, *y = b + 3 + 3 * d;
            const double xy = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
            const double xx = x[0] * x[0] + x[1] * x[1] + x[2] * x[2], yy = y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
            if (xx > 0.0 && yy > 0.0 && xy < turn * std::sqrt(xx * yy)) return true;
        }
        return false;
    };
    std::vector<double> out;
    int run = 0;
    for (int32_t i = kv.degree + 1; i <= kv.n; ++i) {
        run = i > kv.degree + 1 && kv.knots[i] - kv.knots[i - 1] <= same ? run + 1 : 1;
        if (run == kv.degree && kv.knots[i] > kv.rangeStart() + same && kv.knots[i] < kv.rangeEnd() - same &&
            kinked(kv.knots[i]))
            out.push_back(kv.knots[i]);
    }
    return out;
}

// Probe pieces of direction d: each knot span cut evenly. They depend on the knots alone, so that
// faces meeting along a line of one parameterisation (the cone and the cylinder of a solid of
// revolution, whose circle is the largest of both) take the same lines: two sets a little apart
// would both come onto the edge between them.
std::vector<double> knotProbe(SpTgeomBSPLsrf& surface, int d)
{
    SpTknotVEC& kv = surface.knotVec(d);
    ensureBreakpoints(kv);
    const int32_t spans = kv.breakpointCount - 1;
    if (spans < 1) return {};
    const int32_t each = std::clamp(kProbePieces / spans, 1, std::max(8, 2 * (kv.degree + 1)));
    std::vector<double> out;
    for (int32_t i = 0; i < spans; ++i) {
        const double a = kv.breakpoints[i], b = kv.breakpoints[i + 1];
        for (int32_t k = 0; k < each; ++k) out.push_back(a + (b - a) * k / each);
    }
    out.push_back(kv.breakpoints[spans]);
    return out;
}

// How the curves of direction d differ across the other direction, read from the control net.
// Moved: every curve is one curve moved (a plane, a cylinder's circles, an extrusion), so any one
// of them bends as all do. Scaled: two rows of net, the second a scaled copy of the first (a cone's
// circles), so each curve is the first scaled by a share linear along the lines and moved, and its
// deviation from a chord is that share of the first's: the outermost lines bend the most.
enum class CurveFamily { kMoved, kScaled, kOther };

struct NetPoint {
    double p[3];
    double w;
};

NetPoint netPointAlong(const SpTgeomBSPLsrf& surface, int d, int i, int j)
{
    int ij[2];
    ij[d] = i;
    ij[1 - d] = j;
    NetPoint out{};
    surface.getControlPoint(ij[0], ij[1], out.p);
    out.w = surface.nonRational ? 1.0 : surface.netPoint(ij[0], ij[1])[3];
    return out;
}

// Each row j of the net (along d) is row 0 scaled by its factor and moved, its weights row 0's
// times one number: then each curve of direction d is the first curve scaled and moved.
bool rowsFollowTheFirst(const SpTgeomBSPLsrf& surface, int d, const std::vector<double>& factors, double tolerance)
{
    const NetPoint origin0 = netPointAlong(surface, d, 0, 0);
    for (int j = 1; j <= surface.n(1 - d); ++j) {
        const NetPoint originJ = netPointAlong(surface, d, 0, j);
        for (int i = 1; i <= surface.n(d); ++i) {
            const NetPoint a = netPointAlong(surface, d, i, 0), b = netPointAlong(surface, d, i, j);
            for (int k = 0; k < 3; ++k)
                if (std::abs((b.p[k] - originJ.p[k]) - factors[j] * (a.p[k] - origin0.p[k])) > tolerance) return false;
            if (std::abs(b.w * origin0.w - a.w * originJ.w) > 1e-12 * std::abs(a.w * originJ.w)) return false;
        }
    }
    return true;
}

CurveFamily curveFamilyAlong(SpTgeomBSPLsrf& surface, int d)
{
    // An offset surface is not its net.
    if (typeid(surface) != typeid(SpTgeomBSPLsrf) || surface.n(d) < 1 || surface.n(1 - d) < 1) return CurveFamily::kOther;
    const double tolerance = 1e-12 * std::max(1.0, surface.largestExtent());
    const int rows = surface.n(1 - d) + 1;
    if (rowsFollowTheFirst(surface, d, std::vector<double>(size_t(rows), 1.0), tolerance)) return CurveFamily::kMoved;
    // A scaled copy between the two rows of a single straight span only: the share is then linear.
    if (rows != 2 || surface.degree(1 - d) != 1) return CurveFamily::kOther;
    const NetPoint a0 = netPointAlong(surface, d, 0, 0), b0 = netPointAlong(surface, d, 0, 1);
    double dot = 0.0, norm = 0.0;
    for (int i = 1; i <= surface.n(d); ++i) {
        const NetPoint a = netPointAlong(surface, d, i, 0), b = netPointAlong(surface, d, i, 1);
        for (int k = 0; k < 3; ++k) {
            dot += (b.p[k] - b0.p[k]) * (a.p[k] - a0.p[k]);
            norm += (a.p[k] - a0.p[k]) * (a.p[k] - a0.p[k]);
        }
    }
    if (!(norm > 0.0)) return CurveFamily::kOther;
    return rowsFollowTheFirst(surface, d, {1.0, dot / norm}, tolerance) ? CurveFamily::kScaled : CurveFamily::kOther;
}

// The curves of direction d across the face's part of the surface, as the accuracy's lines are
// fitted to them: measured along some lines of the other direction, probed by knot spans.
struct LineFit {
    SpTgeomBSPLsrf& surface;
    int d;
    SpTtolerances& tol;
    std::vector<double> measured; // lines of the other direction the deviations are taken on
    std::vector<double> whole;    // the probe over the surface's whole range
    double from = 0.0, to = 0.0;  // the face's part of that range
    // Bends of a line no deeper than the model's accuracy on the surface are not turns of its
    // shape: where a line's speed falls to nought (a line by a nearly collapsed side of a spline
    // patch turns back on itself within a ten-millionth of a metre) every piece over that point
    // turns, and the fit would stack lines there down to the rounding.
    double rounding = 0.0;

    LineFit(SpTgeomBSPLsrf& s, int direction, const double* p, int32_t np, const double* q, int32_t nq,
               const SpTboxREC* box, SpTtolerances& t);
    double deviation(double a, double b) const;
    // The deviation as the lines' fit at the accuracy weighs it: its turn counts too.
    double fitDeviation(double a, double b, double accuracy) const;
    // A curve of degree 1 is straight within a knot span, whatever its weights.
    bool straightBetween(double a, double b) const;
    // Does the face's part bend beyond the accuracy along this direction?
    bool bends(double accuracy) const { return to > from && deviation(from, to) > accuracy; }
    // Do the curves of this direction close on themselves (a cylinder's circles), across the
    // whole surface and not at a point alone?
    bool closesAround() const;
    std::vector<double> params(double accuracy) const;
};

LineFit::LineFit(SpTgeomBSPLsrf& s, int direction, const double* p, int32_t np, const double* q, int32_t nq,
                       const SpTboxREC* box, SpTtolerances& t)
    : surface(s), d(direction), tol(t), rounding(t.currentAccuracy() * s.largestExtent())
{
    const int o = 1 - d;
    if (box && box->maxCorner[o] > box->minCorner[o]) {
        // Across the face's own part of the surface: a patch reaching beyond the face (a cone
        // past its larger circle) would ask for more lines than the face and its neighbours need.
        for (int32_t k = 0; k < kMeasuredLines; ++k)
            measured.push_back(box->minCorner[o] + (box->maxCorner[o] - box->minCorner[o]) * k / (kMeasuredLines - 1));
    } else {
        const int32_t m = std::min(nq, kMeasuredLines);
        for (int32_t k = 0; k < m; ++k) measured.push_back(q[m == 1 ? 0 : int32_t((int64_t(k) * (nq - 1)) / (m - 1))]);
    }
    // Lines that cannot bend more than the ones kept are not measured.
    const CurveFamily family = measured.size() > 1 ? curveFamilyAlong(surface, d) : CurveFamily::kOther;
    if (family == CurveFamily::kMoved) measured.resize(1);
    if (family == CurveFamily::kScaled) measured = {measured.front(), measured.back()};
    whole = knotProbe(surface, d);
    if (whole.size() < 2) whole.assign(p, p + np);
    if (whole.size() < 2) return;
    from = box ? std::max(whole.front(), box->minCorner[d]) : whole.front();
    to = box ? std::min(whole.back(), box->maxCorner[d]) : whole.back();
    if (!(to > from)) {
        from = whole.front();
        to = whole.back();
    }
}

// The bare deviation: at no accuracy the turn weighs nothing.
double LineFit::deviation(double a, double b) const { return fitDeviation(a, b, 0.0); }

double LineFit::fitDeviation(double a, double b, double accuracy) const
{
    if (straightBetween(a, b)) return 0.0;
    double worst = 0.0;
    for (double line : measured) {
        double chord = 0.0;
        const double h = surfaceChordDeviation(surface, d, a, b, line, tol, &chord);
        worst = std::max(worst, turnWeightedDeviation(h, chord, accuracy, rounding));
    }
    return worst;
}

bool LineFit::straightBetween(double a, double b) const
{
    const SpTknotVEC& kv = surface.knotVec(d);
    if (kv.degree != 1 || kv.breakpointCount < 2) return false;
    const double* begin = kv.breakpoints;
    const double* end = begin + kv.breakpointCount;
    const double* next = std::upper_bound(begin, end, std::min(a, b));
    return next == end || !(*next < std::max(a, b));
}

bool LineFit::closesAround() const
{
    if (whole.size() < 2 || measured.empty()) return false;
    const double meet = 1e-9 * std::max(1.0, surface.largestExtent());
    bool apart = false;
    for (double line : measured) {
        double ends[2][2], mid[2], P[3], Q[3], M[3];
        ends[0][d] = whole.front();
        ends[1][d] = whole.back();
        mid[d] = 0.5 * (whole.front() + whole.back());
        ends[0][1 - d] = ends[1][1 - d] = mid[1 - d] = line;
        surface.evalDerivsAt(ends[0], 0, P, nullptr, false);
        surface.evalDerivsAt(ends[1], 0, Q, nullptr, false);
        if (distanceSquared(P, Q, 3) > meet * meet) return false;
        surface.evalDerivsAt(mid, 0, M, nullptr, false);
        apart = apart || distanceSquared(P, M, 3) > meet * meet;
    }
    return apart;
}

// A curve that closes on itself is cut into three pieces at least, whatever the accuracy: with
// fewer, a thin tube's mesh is flat, and a cell across its whole turn joins the two sides of its
// seam by a diagonal that runs back along the seam itself, so that the triangles on both sides
// fold onto each other.
constexpr int32_t kFewestAround = 3;

// Pieces longer than the longest cut evenly, without a line on the face's extremes.
void splitLongPieces(std::vector<double>& params, double longest, double from, double to)
{
    const double same = 1e-9 * longest;
    std::vector<double> out;
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0) {
            const double a = params[i - 1], b = params[i];
            const int pieces = int(std::ceil((b - a) / longest - 1e-9));
            for (int k = 1; k < pieces; ++k) {
                const double t = a + (b - a) * k / pieces;
                if (std::abs(t - from) > same && std::abs(t - to) > same) out.push_back(t);
            }
        }
        out.push_back(params[i]);
    }
    params = std::move(out);
}

// The lines of direction d an export at the accuracy starts from: between the ends and the kinks,
// the fewest whose curves across them stay within it, even over the face's own part of the
// surface: fitted to a patch reaching beyond the face they leave slivers at its sides, and a
// shared edge takes both faces' lines where they would have met.
std::vector<double> LineFit::params(double accuracy) const
{
    if (whole.size() < 2) return whole;
    std::vector<double> probe{from};
    for (double t : whole)
        if (t > from && t < to) probe.push_back(t);
    probe.push_back(to);
    const std::vector<double> fitted =
        accuracyParamsThrough(std::move(probe), kinkKnots(surface, d, measured), accuracy,
                              [&](double a, double b) { return fitDeviation(a, b, accuracy); }, kMaxAccuracyLines);
    // No line on the face's extreme itself, where a side of the face can run along it.
    std::vector<double> out{whole.front()};
    for (double t : fitted)
        if (t > from && t < to) out.push_back(t);
    out.push_back(whole.back());
    if (closesAround()) splitLongPieces(out, (whole.back() - whole.front()) / kFewestAround, from, to);
    return out;
}

void replaceParams(double*& params, int32_t& count, const std::vector<double>& values)
{
    auto* grown = new double[values.size()];
    std::copy(values.begin(), values.end(), grown);
    delete[] params;
    params = grown;
    count = int32_t(values.size());
}

} // namespace

bool fitAccuracyGridLines(SpTmeshINFO& sampling, SpTgeomBSPLsrf& surface, const SpTboxREC* box, double accuracy,
                          SpTtolerances& tol)
{
    double* u = sampling.sampleParams[0];
    double* v = sampling.lineParams[1];
    const int32_t nu = sampling.sampleCount[0], nv = sampling.lineCount[1];
    if (!u || !v || nu < 2 || nv < 2 || !(accuracy > 0.0)) return false;
    const LineFit alongU(surface, 0, u, nu, v, nv, box, tol), alongV(surface, 1, v, nv, u, nu, box, tol);
    // Where the surface bends both ways the refinement splits the cells' diagonals whatever the
    // lines, so they keep to the whole accuracy; a surface bent one way only is met by its lines.
    const bool bothWays = alongU.bends(kLineShare * accuracy) && alongV.bends(kLineShare * accuracy);
    const double share = bothWays ? accuracy : kLineShare * accuracy;
    const std::vector<double> fitU = alongU.params(share);
    const std::vector<double> fitV = alongV.params(share);
    if (int32_t(fitU.size()) > kMaxAccuracyLines || int32_t(fitV.size()) > kMaxAccuracyLines) return false;
    if (fitU == std::vector<double>(u, u + nu) && fitV == std::vector<double>(v, v + nv)) return false;
    sampling.freePoints();
    replaceParams(sampling.sampleParams[0], sampling.sampleCount[0], fitU);
    replaceParams(sampling.lineParams[1], sampling.lineCount[1], fitV);
    sampling.sampleCount[1] = sampling.lineCount[1];
    return true;
}

namespace {

// The box of the face's loops in the surface's parameters; none when no loop has p-curves.
std::optional<SpTboxREC> loopsParameterBox(SpTdbFACE* face)
{
    std::optional<SpTboxREC> out;
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();) {
        SpTdbLOOP* loop = l.item();
        SpTcrvCRVintsec* pieces = loop && !loop->broken ? loop->getPcurveBoxes() : nullptr;
        if (!pieces || pieces->curveCount() == 0) continue;
        if (!out) {
            out = pieces->box;
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            out->minCorner[k] = std::min(out->minCorner[k], pieces->box.minCorner[k]);
            out->maxCorner[k] = std::max(out->maxCorner[k], pieces->box.maxCorner[k]);
        }
    }
    return out;
}

} // namespace

void buildFaceGrid(SpTdbFACE* face, SpTtessCONTEXT& context, SpTtolerances& tol, double size)
{
    SpTfaceGRID* grid = createGrid(face, &context);
    if (face->brokenMark || face->degenerate || !face->surface) return;
    resetUseLists(face);
    SpTgeomBSPLsrf& surface = *face->surface;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    bracket.pushParameterScale(surface.maxParamSpan());
    uint8_t reused = 0;
    SpTmeshINFO* shared = getSurfaceMeshInfo(&surface, &reused, size);
    if (!shared) return;
    // A copy of the face's own: faces of one surface object may run at once, and the hole
    // lines of one face must not reach another.
    grid->takeSampling(new SpTmeshINFO(*shared));
    if (grid->uCount() < 2 || grid->vCount() < 2) return;
    // The hole lines last: the accuracy's lines need not cross every hole.
    if (context.gridAccuracy > 0.0) {
        std::optional<SpTboxREC> box = loopsParameterBox(face);
        fitAccuracyGridLines(*grid->sampling(), surface, box ? &*box : nullptr, context.gridAccuracy, tol);
    }
    if (face->loops.count() > 1) addHoleGridLines(*grid->sampling(), face, tol);
    double span = tol.currentParameterScale() * tol.currentAccuracy();
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();) {
        SpTdbLOOP* loop = l.item();
        if (!loop) break;
        if (loop->broken) continue;
        SpTcrvCRVintsec* pieces = loop->getPcurveBoxes();
        if (!pieces || pieces->curveCount() == 0) continue;
        const std::vector<const SpTdbEDGEuse*> slits = slitUsesOf(loop, tol);
        std::vector<SpTgridCROSSING> crossings;
        collectCrossings(loop, *pieces, *grid, tol, slits, crossings);
        if (crossings.empty()) continue;
        std::stable_sort(crossings.begin(), crossings.end(), [](const SpTgridCROSSING& a, const SpTgridCROSSING& b) {
            return a.pieceIndex != b.pieceIndex ? a.pieceIndex < b.pieceIndex : a.pieceParam < b.pieceParam;
        });
        RingBuilder builder{loop, *pieces, *grid, context, 2.5 * span * span, crossings, {}, -1};
        if (SpTdispBDRYpt* ring = builder.buildLoopRing()) assignEdgeParams(ring, *grid->sampling(), loop, tol, size);
    }
    sortGridLines(*grid, surface);
}

void prepareTessellation(SpTdbFACE* face, SpTtessCONTEXT& context, SpTtolerances& tol)
{
    SpTdbBODY* body = face->getBody();
    double size = body ? SpTdbBODY::largestExtent(body) : (face->surface ? face->surface->largestExtent() : 1.0);
    buildFaceGrid(face, context, tol, size);
    if (!face->surface) return;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, face->surface->largestExtent()));
    bracket.pushParameterScale(face->surface->maxParamSpan());
    forEachUse(face, [&](SpTdbEDGEuse* use) {
        if (!use->isVertexUse() && use->edge() && !use->edge()->displayPoints)
            computeEdgeDisplayPoints(use->edge(), context, size, tol);
    });
}
