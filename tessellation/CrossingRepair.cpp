// Cutting kernel rings at the points where they cross or touch themselves, the repair of a notch
// that convex cutting left unresolved, and the removal of spikes.
#include "tessellation/SpTuvPOLYGONset.h"
#include "tessellation/UvRingMath.h"

#include "foundation/VectorMath.h"

#include <algorithm>
#include <cmath>

using namespace uvring;

namespace {

// Positions of a point along a segment (tolerance kSlack).
enum class Along { degenerate, before, atStart, inside, atEnd, beyond };

// Works on the projection of R onto the line through F and G, so R's distance to the side plays no
// part: with F (0,0) and G (2,0), R (2,5) is atEnd. The bands are tested from the start on, so on
// a segment shorter than the slack a point near both ends counts as atStart.
Along locateAlongSegment(const double* R, const double* F, const double* G)
{
    double d[2] = {G[0] - F[0], G[1] - F[1]};
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (length <= kSmallestNormal) return Along::degenerate;
    double c = ((R[0] - F[0]) * d[0] + (R[1] - F[1]) * d[1]) / length;
    if (c < -kSlack) return Along::before;
    if (c < kSlack) return Along::atStart;
    if (c < length - kSlack) return Along::inside;
    if (c < length + kSlack) return Along::atEnd;
    return Along::beyond;
}

// Codes 0 and 1 both say that an edge's end vertex coincides with a vertex of the other edge; -4
// says that it lies inside the other edge, which split handles by cutting that edge.
bool meetsVertex(int32_t code) { return code == 0 || code == 1; }

double distance(const double* a, const double* b)
{
    double d[2] = {b[0] - a[0], b[1] - a[1]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1]);
}

} // namespace

// One bit per pair of node ids (i < j: bit j of row i) that was found not to meet. Ids at or
// beyond the rows count as never tested, so ids past the bound cost time, never memory safety.
class SpTuvPOLYGONset::PairMatrix {
public:
    PairMatrix(std::vector<uint32_t>& storage, int32_t vertexCount) : words(storage)
    {
        // Half as many rows again as vertices leave room for the nodes that cuts add. 100 vertices
        // give 150 rows of 5 words, unless kPairMatrixIds is lower.
        rows = std::min<uint32_t>(kPairMatrixIds, uint32_t(vertexCount) + uint32_t(vertexCount) / 2);
        stride = rows / 32 + 1;
        words.assign(size_t(rows) * stride, 0u);
    }
    bool tested(uint32_t a, uint32_t b) const
    {
        order(a, b);
        // After ordering, b is the larger id, so its bound covers a as well. The pair 70 and 3 is
        // read from row 3, word 2, bit 6.
        return b < rows && (words[size_t(a) * stride + b / 32] >> (b % 32) & 1u);
    }
    void mark(uint32_t a, uint32_t b)
    {
        order(a, b);
        if (b < rows) words[size_t(a) * stride + b / 32] |= 1u << (b % 32);
    }
    // A piece copied from an edge inherits the edge's marks: what missed the whole missed the piece.
    void inherit(uint32_t from, uint32_t copy)
    {
        if (from >= rows || copy >= rows) return;
        // Takes over the marks against smaller ids; a pair of the copy with a larger id stays
        // unmarked and is tested again.
        for (uint32_t r = 0; r < from; ++r)
            if (tested(r, from)) mark(r, copy);
    }

private:
    static void order(uint32_t& a, uint32_t& b)
    {
        if (a > b) std::swap(a, b);
    }
    std::vector<uint32_t>& words;
    uint32_t rows = 0;
    uint32_t stride = 1;
};

// Works through a stack of rings: each is searched for one contact and split there, and the pieces
// are classified and, where needed, searched again. A ring without a contact to cut goes to
// pending; rings of two edges or fewer are dropped. The matrix lives through all the splits, as a
// cut leaves an edge's node on a part of its old course, so the misses noted for it still hold.
void SpTuvPOLYGONset::repairCrossings(SpTuvNODE* ring)
{
    PairMatrix matrix(matrixWords, vertices.count);
    stack.clear();
    stack.push_back(ring);
    while (!stack.empty()) {
        SpTuvNODE* x = stack.back();
        stack.pop_back();
        if (ringSize(x) <= 2) continue;
        Contact found;
        SpTuvNODE* start = next(x);
        SpTuvNODE* n = start;
        SpTuvNODE* p = x;
        SpTuvNODE* stop = x;
        bool met = false;
        do {
            if (findContact(n, p, stop, &matrix, found) && !touchSkips(n, p, found.b, found.q, found.rec)) {
                met = true;
                break;
            }
            p = n;
            n = next(n);
            // The first edge must stop before x, its neighbour across the ring's closure; later
            // edges may go up to the starting edge. In a ring of five edges e0 to e4 this gives e0
            // the partners e2 and e3, e1 the partners e3 and e4, and e2 the partner e4, so no pair
            // comes up twice.
            stop = start;
        } while (n != start);
        if (!met) {
            pending.append(x);
            continue;
        }
        SpTuvNODE *c = nullptr, *d = nullptr;
        uint32_t idN = 0, idB = 0;
        int kind = split(n, p, found.b, found.q, found.x, found.rec, c, d, idN, idB);
        // Bit 1 of kind says that c is a copy of edge idN, bit 2 that d is a copy of edge idB; the
        // ids are read just where their bit is set.
        if (kind & 1) matrix.inherit(idN, c->id);
        if (kind & 2) matrix.inherit(idB, d->id);
        for (SpTuvNODE* piece : {c, d}) {
            // Classes 0 and 1 are finished, class 1 after its direction is turned round; a piece
            // of a higher class may still hold contacts and goes back on the stack.
            int cls = classifyRing(piece);
            if (cls == 1) reverseRing(piece);
            if (cls <= 1)
                output.append(piece);
            else
                stack.push_back(piece);
        }
    }
}

// Looks for the first edge between n's second successor and stop that meets n, and fills found
// when there is one. The direct successor is left out because it shares n's end vertex. Without a
// matrix nothing is remembered between calls. The step count ends the walk if the links do not
// lead back to stop.
bool SpTuvPOLYGONset::findContact(SpTuvNODE* n, SpTuvNODE* p, SpTuvNODE* stop, PairMatrix* matrix,
                                  Contact& found) const
{
    if (n == stop || next(n) == stop) return false;
    const double* O = p->end->uv;
    const double* A = n->end->uv;
    SpTuvNODE* q = next(n);
    int32_t steps = 0;
    for (SpTuvNODE* b = next(q); b != stop && steps <= nodes.count; q = b, b = next(b), ++steps) {
        if (matrix && matrix->tested(n->id, b->id)) continue;
        const double* S = q->end->uv;
        if (!b->twin && segmentCrosses(b, S, O, A)) {
            double X[2] = {O[0], O[1]};
            double t1 = 0.0, t2 = 0.0;
            // The directions are unit vectors, so t1 and t2 are distances from the edges' starts
            // and can be compared with their lengths in classifyContact.
            bool parallel = intersectLines2d(O, n->dir, S, b->dir, true, X, &t1, &t2, kSlack) != kVecOk;
            Crossing rec;
            if (classifyContact(n, p, b, q, parallel, t1, t2, rec)) {
                found.b = b;
                found.q = q;
                found.x[0] = X[0];
                found.x[1] = X[1];
                found.rec = rec;
                return true;
            }
        }
        // Also reached when the edges touch but classifyContact declines the contact. A reported
        // contact is left unmarked.
        if (matrix) matrix->mark(n->id, b->id);
    }
    return false;
}

// Sorts the contact by where it lies on each edge (start, end or between) and notes that in rec
// for touchSkips and split. A contact at a vertex counts if one of the corner or side tests on the
// edges' directions there succeeds; one inside both edges counts at once and leaves rec at its
// defaults. With lengths 2 and 3, t1 = 1 and t2 = 3 put b's end inside n, so bEnd becomes -4.
bool SpTuvPOLYGONset::classifyContact(SpTuvNODE* n, SpTuvNODE* p, SpTuvNODE* b, SpTuvNODE* q, bool parallel,
                                      double t1, double t2, Crossing& rec) const
{
    const double* O = p->end->uv;
    const double* A = n->end->uv;
    const double* S = q->end->uv;
    const double* E = b->end->uv;
    const double* nd = n->dir;
    const double* m = b->dir;
    double lengthN = distance(O, A);
    double lengthB = distance(S, E);
    if (parallel) {
        // Antiparallel overlapping edges meet only end to end.
        if (dot(nd, m) > 0.0) return false;
        Along where = locateAlongSegment(E, O, S);
        if (where == Along::beyond) {
            if (locateAlongSegment(E, A, S) != Along::atEnd) return false;
            t1 = lengthN;
            t2 = lengthB;
        } else if (where == Along::atStart) {
            t1 = t2 = 0.0;
        } else {
            return false;
        }
    }
    // The start takes precedence, so an edge shorter than the slack is not at both of its ends.
    bool atS = t2 < kSlack;
    bool atE = !atS && t2 > lengthB - kSlack;
    double minusN[2] = {-nd[0], -nd[1]};
    double minusM[2] = {-m[0], -m[1]};
    const double* afterB = next(b)->dir;
    double minusAfterB[2] = {-afterB[0], -afterB[1]};
    if (t1 < kSlack) {
        if (!atS && !atE) {
            rec.nStart = -4;
            return insideCorner(p, m) || notLeftOf(b, p->dir) || notLeftOf(b, minusN);
        }
        if (atE) {
            rec.nStart = 1;
            rec.bEnd = 0;
            return insideCorner(p, m) || insideCorner(p, minusAfterB) || insideCorner(b, p->dir) ||
                   insideCorner(b, minusN);
        }
        rec.nStart = 0;
        rec.bStart = 0;
        return insideCorner(p, q->dir) || insideCorner(p, minusM) || insideCorner(q, p->dir) ||
               insideCorner(q, minusN);
    }
    if (t1 > lengthN - kSlack) {
        const double* k = next(n)->dir;
        double minusK[2] = {-k[0], -k[1]};
        if (atS) {
            rec.nEnd = 0;
            rec.bStart = 1;
            return insideCorner(n, q->dir) || insideCorner(n, minusM) || insideCorner(q, nd) || insideCorner(q, minusK);
        }
        if (!atE) {
            rec.nEnd = -4;
            return insideCorner(n, m) || notLeftOf(b, nd) || notLeftOf(b, minusK);
        }
        rec.nEnd = 1;
        rec.bEnd = 1;
        return insideCorner(n, m) || insideCorner(n, minusAfterB) || insideCorner(b, nd) || insideCorner(b, minusK);
    }
    if (atE) {
        rec.bEnd = -4;
        return insideCorner(b, nd) || notLeftOf(n, m) || notLeftOf(n, minusAfterB);
    }
    if (atS) {
        rec.bStart = -4;
        return insideCorner(q, nd) || notLeftOf(n, q->dir) || notLeftOf(n, minusM);
    }
    return true;
}

// A vertex-to-vertex contact where the two corners only touch, from outside each other.
bool SpTuvPOLYGONset::touchSkips(SpTuvNODE* n, SpTuvNODE* p, SpTuvNODE* b, SpTuvNODE* q, const Crossing& rec)
{
    // Applies just where a vertex of each edge is involved; a vertex inside an edge or a proper
    // crossing is left to be cut.
    if (!(meetsVertex(rec.nStart) || meetsVertex(rec.nEnd))) return false;
    if (!(meetsVertex(rec.bStart) || meetsVertex(rec.bEnd))) return false;
    bool atNEnd = meetsVertex(rec.nEnd);
    bool atBEnd = meetsVertex(rec.bEnd);
    SpTuvNODE* in1 = atNEnd ? n : p;
    SpTuvNODE* out1 = atNEnd ? next(n) : n;
    SpTuvNODE* in2 = atBEnd ? b : q;
    SpTuvNODE* out2 = atBEnd ? next(b) : b;
    double minusIn1[2] = {-in1->dir[0], -in1->dir[1]};
    double minusIn2[2] = {-in2->dir[0], -in2->dir[1]};
    bool a = insideCorner(in1, out2->dir);
    bool bb = insideCorner(in1, minusIn2);
    bool c = insideCorner(in2, out1->dir);
    bool d = insideCorner(in2, minusIn1);
    // a and bb test the second corner's two arms against the first corner, c and d the reverse. If
    // one arm is inside and the other outside, the rings pass through each other and the contact
    // must be cut; so it is when each corner holds the other's arms.
    return a == bb && c == d && !(a && c);
}

// The copy shares n's end record until the caller gives it another, and has its own id. twin and
// twinNext are not taken over, since they belong to n's place among the edges of its vertex.
SpTuvNODE* SpTuvPOLYGONset::copyNode(const SpTuvNODE* n)
{
    SpTuvNODE* x = newNode();
    x->dir[0] = n->dir[0];
    x->dir[1] = n->dir[1];
    x->end = n->end;
    x->turn = n->turn;
    x->unresolved = n->unresolved;
    return x;
}

// Turns one ring into two, entered at c and d. The result tells which of them is a copied edge: 0
// for none, 1 for c, 2 for d, 3 for both.
int SpTuvPOLYGONset::split(SpTuvNODE* n, SpTuvNODE* p, SpTuvNODE* b, SpTuvNODE* q, const double* x,
                           const Crossing& rec, SpTuvNODE*& c, SpTuvNODE*& d, uint32_t& idN, uint32_t& idB)
{
    bool onN = rec.nStart == -4 || rec.nEnd == -4;
    bool onB = rec.bStart == -4 || rec.bEnd == -4;
    bool nMeets = meetsVertex(rec.nStart) || meetsVertex(rec.nEnd);
    bool bMeets = meetsVertex(rec.bStart) || meetsVertex(rec.bEnd);
    // Vertex on vertex: once p and q arrive at the point and b and n leave it, exchanging the
    // successors is enough. Just b and n get a new predecessor, so just their turns change.
    if (!onN && !onB && nMeets && bMeets) {
        if (meetsVertex(rec.nEnd)) {
            p = n;
            n = next(n);
        }
        if (meetsVertex(rec.bEnd)) {
            q = b;
            b = next(b);
        }
        setNext(p, b);
        setNext(q, n);
        b->turn = cross(p->dir, b->dir);
        n->turn = cross(q->dir, n->dir);
        c = p;
        d = q;
        idN = n->id;
        idB = b->id;
        return 0;
    }
    // A proper crossing cuts both edges at x, with one vertex record for each ring, because a
    // record's first names a single continuation. With n from (0,0) to (2,0) and b from (1,1) to
    // (1,-1), c runs (0,0), (1,0), (1,-1) and d runs (1,1), (1,0), (2,0).
    if (!onN && !onB) {
        SpTuvNODE* n2 = copyNode(n);
        SpTuvNODE* b2 = copyNode(b);
        SpTuvVERTEX* restOfN = newVertex(x, nullptr);
        SpTuvVERTEX* restOfB = newVertex(x, nullptr);
        restOfN->first = n;
        restOfB->first = b;
        n2->end = restOfB;
        b2->end = restOfN;
        n->turn = cross(b2->dir, n->dir);
        b->turn = cross(n2->dir, b->dir);
        setNext(p, n2);
        setNext(q, b2);
        // n and b now leave the new records, so their links to other edges at their old start
        // vertices no longer apply.
        n->twinNext = nullptr;
        b->twinNext = nullptr;
        c = n2;
        d = b2;
        idN = n->id;
        idB = b->id;
        return 3;
    }
    if (onB) {
        // A vertex of b lies on n: n is cut there.
        if (rec.bEnd == -4) {
            q = b;
            b = next(b);
        }
        c = cutAtVertex(n, p, b, q);
        d = q;
        idN = n->id;
        idB = b->id;
        return 1;
    }
    // A vertex of n lies on b: b is cut there.
    if (rec.nEnd == -4) {
        p = n;
        n = next(n);
    }
    c = p;
    d = cutAtVertex(b, q, n, p);
    idN = n->id;
    idB = b->id;
    return 2;
}

// Cuts edge x (after px) at T, the end of y's predecessor py: the copy of x runs to a new record
// at T and on along y, x itself runs on from T. Returns the copy.
SpTuvNODE* SpTuvPOLYGONset::cutAtVertex(SpTuvNODE* x, SpTuvNODE* px, SpTuvNODE* y, SpTuvNODE* py)
{
    SpTuvVERTEX* T = py->end;
    SpTuvNODE* copy = copyNode(x);
    SpTuvVERTEX* split = newVertex(T->uv, T->source);
    split->first = y;
    copy->end = split;
    T->first = x;
    x->turn = cross(py->dir, x->dir);
    // The copy now precedes y, but x has the same direction and serves for the turn.
    y->turn = cross(x->dir, y->dir);
    setNext(px, copy);
    return copy;
}

// Keeps the nodes and swaps their ends. The nodes, ends and turns are gathered first, because the
// second pass overwrites the links that next and the neighbours' values depend on.
void SpTuvPOLYGONset::reverseRing(SpTuvNODE* ring)
{
    ringNodes.clear();
    SpTuvNODE* x = ring;
    int32_t size = ringSize(ring);
    for (int32_t k = 0; k < size; ++k, x = next(x)) ringNodes.push_back(x);
    reversal.resize(size_t(size));
    // The new end is the old start, held by the predecessor. The new turn belongs to the corner at
    // the old end, which the successor held, with its sign changed: in a triangle, node 0 takes
    // the end of node 2 and the turn of node 1.
    for (int32_t k = 0; k < size; ++k)
        reversal[k] = {ringNodes[(k + size - 1) % size]->end, -ringNodes[(k + 1) % size]->turn};
    for (int32_t k = 0; k < size; ++k) {
        SpTuvNODE* node = ringNodes[k];
        // Must come before the end is replaced: the reversed edge leaves the vertex it used to
        // reach.
        node->end->first = node;
        node->dir[0] = -node->dir[0];
        node->dir[1] = -node->dir[1];
        node->end = reversal[k].first;
        node->turn = reversal[k].second;
    }
}

void SpTuvPOLYGONset::clearUnresolved(SpTuvNODE* ring)
{
    SpTuvNODE* x = ring;
    int32_t steps = 0;
    do {
        x->unresolved = false;
        x = next(x);
    } while (x != ring && ++steps <= nodes.count);
}

// Returns true once a spike is removed or the ring is split, false when the ring is left as it
// was. Edges with a twin are passed over, and no pair matrix is used.
bool SpTuvPOLYGONset::repairStuckNotch(SpTuvNODE* b)
{
    if (ringSize(b) <= 2) return false;
    SpTuvNODE* start = next(b);
    SpTuvNODE* n = start;
    SpTuvNODE* p = b;
    SpTuvNODE* stop = b;
    Contact found;
    bool met = false;
    do {
        if (!n->twin) {
            if (std::fabs(n->turn) <= kSlack && !p->twin && removeSpike(n, p)) return true;
            if (findContact(n, p, stop, nullptr, found)) {
                met = true;
                break;
            }
        }
        p = n;
        n = next(n);
        stop = start;
    } while (n != start);
    if (!met) return false;
    Crossing proper;
    SpTuvNODE *c = nullptr, *d = nullptr;
    uint32_t idN = 0, idB = 0;
    // The default record stands for a proper crossing, so both edges are cut at found.x whatever
    // kind of contact was found.
    split(n, p, found.b, found.q, found.x, proper, c, d, idN, idB);
    for (SpTuvNODE* piece : {c, d}) {
        int cls = classifyRing(piece);
        // Pieces of other classes are dropped here, while repairCrossings reverses or searches
        // them again.
        if (cls != 0 && cls != 2) continue;
        clearUnresolved(piece);
        if (cls == 0)
            output.append(piece);
        else
            cutIntoConvex(piece);
    }
    return true;
}

// n leaves the spike's tip R, p arrives there.
bool SpTuvPOLYGONset::removeSpike(SpTuvNODE* n, SpTuvNODE* p)
{
    if (dot(n->dir, p->dir) > 0.0) return false;
    SpTuvVERTEX* R = p->end;
    // More than one edge leaves the tip, so its vertex is still needed and the spike stays.
    if (R->first && R->first->twinNext) return false;
    SpTuvNODE* f = previous(p);
    if (!f) return false;
    SpTuvVERTEX* base = f->end;
    SpTuvVERTEX* S = n->end;
    double a = distance(base->uv, R->uv);
    double b = distance(S->uv, R->uv);
    // The direction arriving at the base, taken from its diagonal twin when it has one.
    double arriving[2] = {f->dir[0], f->dir[1]};
    if (f->twin) {
        arriving[0] = -f->twin->dir[0];
        arriving[1] = -f->twin->dir[1];
    }
    SpTuvNODE* afterN = next(n);
    // Arms equal to well below the kernel's slack: the base and the far end are one point.
    if (std::fabs(b - a) > 5e-7) {
        // One edge from the base to S replaces both arms: base (0,0), tip (5,0) and S (3,0) leave
        // an edge from (0,0) to (3,0). It takes p's place in the list of edges leaving the base.
        SpTuvNODE* straight = newNode();
        unitDirection(straight->dir, base->uv, S->uv);
        straight->end = S;
        afterN->turn = cross(straight->dir, afterN->dir);
        straight->turn = cross(arriving, straight->dir);
        straight->twinNext = p->twinNext;
        setNext(f, straight);
    } else {
        // S gives way to the base, so twins of the edges leaving S, which end at S, must be moved
        // to the base before S drops out of the ring.
        int32_t steps = 0;
        for (SpTuvNODE* x = S->first; x && steps <= nodes.count; x = x->twinNext, ++steps)
            if (x->twin) x->twin->end = base;
        setNext(f, afterN);
        afterN->turn = cross(arriving, afterN->dir);
    }
    clearUnresolved(f);
    cutIntoConvex(f);
    return true;
}
