// The polygon triangulation kernel: ring building, convex cutting at notches, refinement of the
// convex pieces into well-shaped fans, and reading the pieces back.
#include "tessellation/SpTuvPOLYGONset.h"
#include "tessellation/UvRingMath.h"

#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace uvring;

namespace {

// Strict convexity of a whole ring, and the turn below which a vertex may be a notch.
constexpr double kConvexTurn = 1e-4;
// Turns this close to zero after a diagonal leave a reflex or flat corner to mend.
constexpr double kFlatAfterInsert = 1e-10;
// Rings up to this size cannot usefully cross themselves often enough to pay for the repair.
constexpr int32_t kRepairAbove = 20;
// Candidate lists this long are searched for their minimum instead of sorted.
constexpr int32_t kSortBelow = 50;
// A diagonal inside the notch's convex cone scoring below this is taken at once.
constexpr double kGoodRelativeScore = 0.3;
// A diagonal passing a ring vertex nearer than this share of its length cuts off a sliver whose
// triangles join ring points alone. Along a line of constant parameter those are in line in uv
// but chords in 3-D: a cone's rim points lay 7e-6 to 2e-5 of the diagonal beside it, and their
// fan lay flat across the top.
constexpr double kGrazeShare = 1e-4;

// The default test compares coordinates bit for value with no tolerance, so points a rounding
// error apart stay two vertices; a client that wants a tolerance must set its own test.
SpTsamePOINT exactlySame(const SpTuvVERTEX& a, const SpTuvVERTEX& b, void*)
{
    return a.uv[0] == b.uv[0] && a.uv[1] == b.uv[1] ? SpTsamePOINT::same : SpTsamePOINT::distinct;
}

// How evenly a diagonal divides the angles at one of its ends: 0 for a zero angle.
double balance(double x, double y)
{
    // Favours even splits and, among those, wide angles: 1 and 1 give 1, 0.25 and 0.25 give 0.5,
    // while 0.25 and 1 give only 0.125. Signs are dropped, so the caller may measure either way
    // round.
    double big = std::max(std::fabs(x), std::fabs(y));
    double small = std::min(std::fabs(x), std::fabs(y));
    if (big < kSlack) return 0.0;
    return small * std::sqrt(small) / big;
}

} // namespace

SpTuvPOLYGONset::SpTuvPOLYGONset() : samePoint(exactlySame) {}

// Empties the pools by count alone, so the pointers left in used slots are cleared here first. The
// same-point test, the scoring and the curved flag carry over to the next polygon.
void SpTuvPOLYGONset::reset()
{
    nextId = 0;
    for (int32_t i = 0; i < vertices.count; ++i) {
        vertices.slot(i).source = nullptr;
        vertices.slot(i).first = nullptr;
    }
    vertices.count = 0;
    for (int32_t i = 0; i < nodes.count; ++i) {
        SpTuvNODE& n = nodes.slot(i);
        n.twinNext = nullptr;
        n.twin = nullptr;
        n.unresolved = false;
    }
    nodes.count = 0;
    pending.count = 0;
    output.count = 0;
    currentNode = nullptr;
    currentIndex = -1;
}

// A reused slot still holds its old end, direction and turn; the caller has to set all three. Ids
// follow the order of creation and start again at 0 after a reset.
SpTuvNODE* SpTuvPOLYGONset::newNode()
{
    SpTuvNODE* n = nodes.take();
    n->twin = nullptr;
    n->twinNext = nullptr;
    n->unresolved = false;
    n->id = nextId++;
    return n;
}

SpTuvVERTEX* SpTuvPOLYGONset::newVertex(const double* uv, void* source)
{
    SpTuvVERTEX* x = vertices.take();
    x->uv[0] = uv[0];
    x->uv[1] = uv[1];
    x->source = source;
    x->first = nullptr;
    // The slot may hold a point evaluated for an earlier polygon, so the cached value is declared
    // stale.
    x->hasScored = false;
    return x;
}

// The vertex is stored first and then compared with its direct predecessor only, being dropped
// again when the two coincide. A repeat of the first vertex at the end of the polygon is left to
// finishPolygon.
void SpTuvPOLYGONset::addVertex(double u, double v, void* source)
{
    double uv[2] = {u, v};
    SpTuvVERTEX* added = newVertex(uv, source);
    if (vertices.count < 2) return;
    SpTuvVERTEX& prior = vertices.slot(vertices.count - 2);
    SpTsamePOINT answer = samePoint(prior, *added, samePointContext);
    if (answer == SpTsamePOINT::distinct) return;
    if (answer == SpTsamePOINT::sameReplace) {
        prior.uv[0] = added->uv[0];
        prior.uv[1] = added->uv[1];
        prior.source = added->source;
    }
    added->source = nullptr;
    vertices.dropLast();
}

// A node does not hold its own successor. For a boundary edge the link sits in the end vertex, for
// a diagonal in the twin's twinNext, so end and twin must be set before this is called.
void SpTuvPOLYGONset::setNext(SpTuvNODE* n, SpTuvNODE* successor)
{
    if (n->twin)
        n->twin->twinNext = successor;
    else
        n->end->first = successor;
}

// The links run one way, so finding the predecessor costs a walk round the whole ring. Null means
// the walk did not come back to n within the step limit.
SpTuvNODE* SpTuvPOLYGONset::previous(SpTuvNODE* n) const
{
    SpTuvNODE* x = n;
    for (int32_t steps = 0; steps <= nodes.count; ++steps) {
        SpTuvNODE* after = next(x);
        if (after == n) return x;
        x = after;
    }
    return nullptr;
}

int32_t SpTuvPOLYGONset::ringSize(SpTuvNODE* n) const
{
    int32_t size = 0;
    SpTuvNODE* x = n;
    do {
        ++size;
        x = next(x);
    } while (x != n && size <= nodes.count);
    return size;
}

// Turns within kSlack of zero count for neither direction, so a nearly straight corner does not
// make a convex ring mixed.
int SpTuvPOLYGONset::classifyRing(SpTuvNODE* n) const
{
    bool positive = false, negative = false;
    SpTuvNODE* x = n;
    int32_t steps = 0;
    do {
        if (x->turn > kSlack) positive = true;
        if (x->turn < -kSlack) negative = true;
        x = next(x);
    } while (x != n && ++steps <= nodes.count);
    if (positive && negative) return 2;
    if (positive) return 0;
    if (negative) return 1;
    return 3;
}

// Sums the cross products of consecutive end points: positive for a counter-clockwise ring,
// negative for a clockwise one. The unit square taken counter-clockwise gives 2.
double SpTuvPOLYGONset::doubledArea(SpTuvNODE* n) const
{
    double sum = 0.0;
    SpTuvNODE* x = n;
    int32_t steps = 0;
    do {
        SpTuvNODE* after = next(x);
        sum += cross(x->end->uv, after->end->uv);
        x = after;
    } while (x != n && ++steps <= nodes.count);
    return sum;
}

// Tells whether a diagonal arriving along w at t's end comes from inside the ring. At a convex
// corner it must lie on the inner side of both edges; at a reflex or flat corner one of them is
// enough, because the interior there spans half a turn or more.
bool SpTuvPOLYGONset::insideCorner(const SpTuvNODE* t, const double* w)
{
    const SpTuvNODE* out = next(t);
    double a = cross(w, t->dir);
    double b = cross(w, out->dir);
    if (a > -kSlack && b > -kSlack) return true;
    if (out->turn < kSlack) return a >= -kSlack || b >= -kSlack;
    return false;
}

bool SpTuvPOLYGONset::notLeftOf(const SpTuvNODE* b, const double* w)
{
    return cross(b->dir, w) < kSlack;
}

bool SpTuvPOLYGONset::segmentCrosses(const SpTuvNODE* n, const double* S, const double* A, const double* B)
{
    const double* E = n->end->uv;
    const double* d = n->dir;
    double c[2] = {B[0] - A[0], B[1] - A[1]};
    double lengthC = std::sqrt(c[0] * c[0] + c[1] * c[1]);
    // Shorter than this the segment has no dependable direction, and it is taken to cross nothing.
    if (lengthC < 1e-9) return false;
    double AS[2] = {A[0] - S[0], A[1] - S[1]};
    double BS[2] = {B[0] - S[0], B[1] - S[1]};
    // Parallel and on one line within 1e-7. The side tests below would then compare values near
    // zero, so overlap is decided by order along the line instead.
    if (std::fabs(cross(d, c)) < 1e-7 * lengthC && std::fabs(cross(d, AS)) < 1e-7) {
        double AE[2] = {A[0] - E[0], A[1] - E[1]};
        double BE[2] = {B[0] - E[0], B[1] - E[1]};
        double SA[2] = {-AS[0], -AS[1]};
        double EA[2] = {-AE[0], -AE[1]};
        // True when S or E lies strictly between A and B, or A strictly between S and E. Meeting
        // at a shared end point gives a zero product and does not count.
        return dot(BS, d) * dot(AS, d) < 0.0 || dot(BE, d) * dot(AE, d) < 0.0 || dot(SA, c) * dot(EA, c) < 0.0;
    }
    // Only a strictly positive product rules a crossing out, so a touch counts. For the edge (0,0)
    // to (1,0) and A (0.5,-1), both B (0.5,1), with product -1, and B (0.5,0), with product 0, go
    // on to the second test and come out as crossing.
    if (cross(d, BS) * cross(d, AS) > 0.0) return false;
    double EA[2] = {E[0] - A[0], E[1] - A[1]};
    double SA[2] = {S[0] - A[0], S[1] - A[1]};
    return !(cross(EA, c) * cross(SA, c) > 0.0);
}

// Node k runs from vertex k to vertex k + 1, the last one back to vertex 0. The slots are
// addressed by the same k, so the node pool must be empty on entry, as it is after reset.
void SpTuvPOLYGONset::buildRing()
{
    int32_t n = vertices.count;
    for (int32_t k = 0; k < n; ++k) {
        SpTuvVERTEX& from = vertices.slot(k);
        SpTuvNODE* node = newNode();
        node->end = &vertices.slot((k + 1) % n);
        unitDirection(node->dir, from.uv, node->end->uv);
        from.first = node;
    }
    // Needs a second pass, since the turn of node 0 uses the direction of the last node.
    for (int32_t k = 0; k < n; ++k)
        nodes.slot(k).turn = cross(nodes.slot((k + n - 1) % n).dir, nodes.slot(k).dir);
}

void SpTuvPOLYGONset::finishPolygon()
{
    if (vertices.count < 3) return;
    SpTuvVERTEX& first = vertices.slot(0);
    SpTuvVERTEX& last = vertices.slot(vertices.count - 1);
    // Closes the ring: a client may repeat the first vertex at the end, which would otherwise
    // leave an edge of no length. With sameReplace the first vertex takes over the later
    // coordinates and source.
    SpTsamePOINT answer = samePoint(first, last, samePointContext);
    if (answer != SpTsamePOINT::distinct) {
        if (answer == SpTsamePOINT::sameReplace) {
            first.uv[0] = last.uv[0];
            first.uv[1] = last.uv[1];
            first.source = last.source;
        }
        last.source = nullptr;
        vertices.dropLast();
    }
    if (vertices.count < 3) return;
    buildRing();
    int32_t n = vertices.count;
    SpTuvNODE* ring = &nodes.slot(0);
    bool convex = true;
    // Every turn must reach 1e-4 for the ring to skip the cutting. One nearly straight corner is
    // enough to send it through the notch search.
    for (int32_t k = 0; k < n && convex; ++k) convex = nodes.slot(k).turn >= kConvexTurn;
    if (convex)
        output.append(ring);
    else if (n <= kRepairAbove || uint32_t(n) > kPairMatrixIds)
        pending.append(ring);
    else
        repairCrossings(ring);
    // Cutting fills the output with convex pieces, and refinement then divides those, so the order
    // matters.
    for (int32_t i = 0; i < pending.count; ++i) cutIntoConvex(pending[i]);
    refineOutput();
}

void SpTuvPOLYGONset::finishTriangleAsIs()
{
    // Counts what is left after addVertex has dropped duplicates; with any other number there is
    // no output. Neither the closing test nor cutting or refinement runs here.
    if (vertices.count != 3) return;
    buildRing();
    output.append(&nodes.slot(0));
}

// Returns the node that ends at the notch, not the one that leaves it, because a diagonal is
// linked in after that node. A ring of three nodes or fewer has nothing to cut and gives null.
SpTuvNODE* SpTuvPOLYGONset::findNotch(SpTuvNODE* x) const
{
    SpTuvNODE* second = next(x);
    SpTuvNODE* third = next(second);
    if (second == x || third == x || next(third) == x) return nullptr;
    SpTuvNODE* e = x;
    for (int32_t steps = 0; steps <= nodes.count; ++steps) {
        SpTuvNODE* g = next(e);
        // The turn is a sine, near zero both for an edge going straight on and for one doubling
        // back. The dot product separates them: directions (1,0) and (1,0) give 1 and count as a
        // notch, (1,0) and (-1,0) give -1 and are passed over.
        if (g->turn < kConvexTurn && !g->unresolved && (g->turn < -kConvexTurn || dot(e->dir, g->dir) > 0.0))
            return e;
        e = g;
        if (e == x) return nullptr;
    }
    return nullptr;
}

// Tests the ring on both sides of the diagonal but leaves out the edges that meet at its two ends,
// since a touch counts as a crossing and would reject every diagonal. Node b must lie at least two
// steps from a in either direction.
bool SpTuvPOLYGONset::validDiagonal(SpTuvNODE* a, SpTuvNODE* b) const
{
    const double* V = a->end->uv;
    const double* T = b->end->uv;
    auto clearRun = [&](SpTuvNODE* from, SpTuvNODE* until) {
        SpTuvNODE* prior = next(from);
        int32_t steps = 0;
        for (SpTuvNODE* x = next(prior); x != until && steps <= nodes.count; prior = x, x = next(x), ++steps)
            if (segmentCrosses(x, prior->end->uv, V, T)) return false;
        return true;
    };
    return clearRun(a, b) && clearRun(b, a);
}

bool SpTuvPOLYGONset::grazesRing(SpTuvNODE* a, SpTuvNODE* b) const
{
    const double* V = a->end->uv;
    const double* T = b->end->uv;
    const double c[2] = {T[0] - V[0], T[1] - V[1]};
    const double length = std::sqrt(dot(c, c));
    if (length <= 0.0) return false;
    const double near = kGrazeShare * length;
    int32_t steps = 0;
    for (SpTuvNODE* x = next(a); x != a && steps <= nodes.count; x = next(x), ++steps) {
        const double* X = x->end->uv;
        // Compared by vertex, not by node, because once diagonals exist several nodes can end at
        // the same vertex.
        if (x->end == a->end || x->end == b->end) continue;
        const double w[2] = {X[0] - V[0], X[1] - V[1]};
        const double along = dot(w, c) / length;
        // Vertices level with the ends or beyond them do not lie beside the diagonal. With length
        // 2 the margin is 0.0002, and a vertex at mid-length grazes when it is less than that
        // away.
        if (along <= near || along >= length - near) continue;
        if (std::fabs(cross(c, w)) / length < near) return true;
    }
    return false;
}

SpTuvNODE* SpTuvPOLYGONset::chooseDiagonal(SpTuvNODE* e, bool& abandon)
{
    abandon = false;
    // The first valid diagonal that grazes the ring, taken only when no other is valid.
    SpTuvNODE* grazing = nullptr;
    auto take = [&](SpTuvNODE* t) {
        if (!validDiagonal(e, t)) return false;
        if (!curved || !grazesRing(e, t)) return true;
        if (!grazing) grazing = t;
        return false;
    };
    SpTuvNODE* g = next(e);
    const double* V = e->end->uv;
    // The interior angle at the notch, passed as sine and cosine; the cosine is negated because
    // the incoming edge is seen from the notch backwards.
    double alpha = angleOf(g->turn, -dot(e->dir, g->dir));
    double tolerance = zeroTolerance();
    candidates.count = 0;
    int32_t limit = vertices.count + 20;
    int32_t steps = 0;
    // previous() walks the one-way ring round: once, not per candidate.
    SpTuvNODE* before = scoring ? previous(e) : nullptr;
    // Starts beyond the notch's next neighbour and stops before its previous one, as a diagonal to
    // either would run along a ring edge.
    for (SpTuvNODE* t = next(g);; t = next(t)) {
        if (++steps > limit) {
            abandon = true;
            return nullptr;
        }
        double w[2];
        unitDirection(w, V, t->end->uv);
        // y and x are the turns the two new pieces will have at the notch once the diagonal is
        // linked. Both positive means that the one diagonal removes the notch; a candidate with
        // neither positive points outside the ring.
        double y = cross(g->dir, w);
        double x = cross(e->dir, w);
        if (insideCorner(t, w) && !(y < tolerance && x < tolerance)) {
            double beta = angleOf(y, dot(g->dir, w));
            // Zero when the diagonal halves the angle. With alpha 4 and beta 1.5 the score is 1
            // and the relative score 0.25, low enough to be taken at once if the diagonal is also
            // valid and in the cone.
            double score = std::fabs(alpha - 2.0 * beta);
            double relative = score / alpha;
            if (before) {
                double s = scoring(*e->end, *t->end, *g->end, *before->end, scoringContext);
                if (s != DBL_MAX) score = relative = s;
            }
            bool inCone = y >= tolerance && x >= tolerance;
            if (inCone && relative < kGoodRelativeScore) {
                if (take(t)) return t;
            } else {
                candidates.append({t, score});
            }
        }
        if (next(next(t)) == e) break;
    }
    if (candidates.count < kSortBelow) {
        // Insertion sort keeps the scan order among equal scores and allocates nothing.
        for (int32_t i = 1; i < candidates.count; ++i) {
            Candidate c = candidates[i];
            int32_t j = i;
            for (; j > 0 && candidates[j - 1].score > c.score; --j) candidates[j] = candidates[j - 1];
            candidates[j] = c;
        }
        for (int32_t i = 0; i < candidates.count; ++i)
            if (take(candidates[i].node)) return candidates[i].node;
        return grazing;
    }
    // Looks up the minimum anew for each attempt, which pays when an early candidate is valid.
    // Scores are not negative, so -1 marks those already tried.
    for (;;) {
        int32_t best = -1;
        for (int32_t i = 0; i < candidates.count; ++i)
            if (candidates[i].score >= 0.0 && (best < 0 || candidates[i].score < candidates[best].score)) best = i;
        if (best < 0) return grazing;
        if (take(candidates[best].node)) return candidates[best].node;
        candidates[best].score = -1.0;
    }
}

SpTuvNODE* SpTuvPOLYGONset::linkDiagonal(SpTuvNODE* e, SpTuvNODE* t)
{
    // Both successors must be read before setNext overwrites the links they come from.
    SpTuvNODE* afterE = next(e);
    SpTuvNODE* afterT = next(t);
    SpTuvNODE* r = newNode();
    SpTuvNODE* s = newNode();
    r->end = t->end;
    unitDirection(r->dir, e->end->uv, t->end->uv);
    r->turn = cross(e->dir, r->dir);
    s->end = e->end;
    unitDirection(s->dir, t->end->uv, e->end->uv);
    s->turn = cross(t->dir, s->dir);
    r->twin = s;
    s->twin = r;
    // From here there are two rings: e, r, then what followed t; and t, s, then what followed e.
    // In a square with nodes 0 to 3, e = 0 and t = 2 give the rings 0, r, 3 and 2, s, 1. Only the
    // four nodes that got a new predecessor need their turn recomputed.
    setNext(e, r);
    setNext(t, s);
    r->twinNext = afterE;
    s->twinNext = afterT;
    afterE->turn = cross(s->dir, afterE->dir);
    afterT->turn = cross(r->dir, afterT->dir);
    return r;
}

SpTuvNODE* SpTuvPOLYGONset::insertDiagonal(SpTuvNODE* e, SpTuvNODE* t)
{
    // Afterwards e lies on one piece and the returned node on the other; cutIntoConvex pushes
    // both, so every further cut here has to leave them on the pieces still to be worked on.
    SpTuvNODE* r = linkDiagonal(e, t);
    SpTuvNODE* s = r->twin;
    SpTuvNODE* p = next(r);
    if (s->turn > kFlatAfterInsert && p->turn > kFlatAfterInsert) return t;
    // T's interior angle before the diagonal: a piece may not get a corner wider than it.
    double angleT = angleOf(cross(t->dir, p->dir), -dot(t->dir, p->dir));
    // The second diagonal cuts off the triangle V, T and T's neighbour. Flat, T lies on the
    // diagonal: the triangle is kept, so that T, a boundary point the neighbouring face uses as
    // well, still has its triangle (its 3-D corners need not be in line).
    if (p->turn <= kFlatAfterInsert && next(p) != e && angleT < angleOf(p->turn, -dot(p->dir, r->dir))) {
        // Splits off the triangle r, p and the new edge back to the notch. Node e stays on the
        // remainder, and the test on next(p) above skips a piece that is already this triangle.
        linkDiagonal(p, e);
        if (!foldedTriangle(r)) output.append(r);
    }
    if (s->turn <= kFlatAfterInsert && angleT < angleOf(s->turn, -dot(s->dir, t->dir))) {
        // The same on the other side, but here t itself goes into the triangle. Its predecessor f
        // stays on the remainder and is returned in its place.
        SpTuvNODE* f = previous(t);
        if (f && f != next(s)) {
            linkDiagonal(f, s);
            if (!foldedTriangle(t)) output.append(t);
            return f;
        }
    }
    return t;
}

// The turn at a corner cannot tell a fold from a flat corner when an edge there is a millionth
// long: its direction carries the rounding of the coordinates, 1e-8 and more. The corner's
// distance from the opposite side can: a fold lies beyond the computational accuracy.
bool SpTuvPOLYGONset::foldedTriangle(const SpTuvNODE* x)
{
    const double* a = x->end->uv;
    const double* b = next(x)->end->uv;
    const double* c = next(next(x))->end->uv;
    double ab[2] = {b[0] - a[0], b[1] - a[1]}, bc[2] = {c[0] - b[0], c[1] - b[1]}, ca[2] = {a[0] - c[0], a[1] - c[1]};
    double longest = std::sqrt(std::max({dot(ab, ab), dot(bc, bc), dot(ca, ca)}));
    if (longest <= kSmallestNormal) return false;
    // Twice the signed area over the longest side is the smallest height. Corners (0,0), (2,0),
    // (1,-0.5) give -1 / 2 = -0.5, a fold; a height within the tolerance is merely flat.
    return cross(ab, bc) / longest < -zeroTolerance();
}

void SpTuvPOLYGONset::cutIntoConvex(SpTuvNODE* ring)
{
    int32_t size = ringSize(ring);
    if (size < 3) return;
    if (size == 3) {
        output.append(ring);
        return;
    }
    stack.clear();
    stack.push_back(ring);
    while (!stack.empty()) {
        SpTuvNODE* x = stack.back();
        stack.pop_back();
        SpTuvNODE* e = findNotch(x);
        if (!e) {
            output.append(x);
            continue;
        }
        bool abandon = false;
        SpTuvNODE* t = chooseDiagonal(e, abandon);
        // The walk did not close within its limit, so this ring is given up and yields no output.
        if (abandon) continue;
        if (t) {
            stack.push_back(insertDiagonal(e, t));
        } else {
            // findNotch passes over a marked corner, so the ring can go back on the stack for its
            // other notches. Each round either splits a ring or marks a corner, which is what ends
            // the loop.
            next(e)->unresolved = true;
        }
        stack.push_back(e);
    }
}

double SpTuvPOLYGONset::quality(SpTuvNODE* h, SpTuvNODE* hNext, SpTuvNODE* c, SpTuvNODE* cNext) const
{
    return diagonalQuality(h->end->uv, h->dir, hNext->dir, c->end->uv, c->dir, cNext->dir);
}

double SpTuvPOLYGONset::diagonalQuality(const double* H, const double* inH, const double* outH, const double* K,
                                        const double* inK, const double* outK)
{
    double w[2] = {K[0] - H[0], K[1] - H[1]};
    double length = std::sqrt(w[0] * w[0] + w[1] * w[1]);
    if (length < 1e-9) return 0.0;
    w[0] /= length;
    w[1] /= length;
    // The angles between the diagonal and the two ring edges at H, then the same at K. Across a
    // square all four are pi/4, each balance is about 0.886 and the product about 0.785.
    double a1 = std::atan2(cross(outH, w), dot(outH, w));
    double a2 = std::atan2(cross(inH, w), -dot(inH, w));
    double b1 = std::atan2(cross(w, outK), -dot(w, outK));
    double b2 = std::atan2(cross(w, inK), dot(w, inK));
    return balance(a1, a2) * balance(b1, b2);
}

void SpTuvPOLYGONset::refineOutput()
{
    // The count is read anew each time, so pieces appended by refineEntry are visited too.
    // Withdrawn entries are null and are squeezed out afterwards.
    for (int32_t i = 0; i < output.count; ++i)
        while (output[i] && refineEntry(i)) {
        }
    int32_t kept = 0;
    for (int32_t i = 0; i < output.count; ++i)
        if (output[i]) output[kept++] = output[i];
    output.count = kept;
}

// True when the entry is to be refined again.
bool SpTuvPOLYGONset::refineEntry(int32_t i)
{
    SpTuvNODE* item = output[i];
    int32_t n = ringSize(item);
    if (n <= 3) return false;
    SpTuvNODE* prior = previous(item);
    SpTuvNODE* q = item;
    for (int32_t k = 0; k < n && prior; ++k) {
        // A notch the cutting had to leave still turns clockwise here. The entry is withdrawn when
        // the repair returns true or when the ring encloses no positive area.
        if (q->unresolved && q->turn < -kSlack && (repairStuckNotch(prior) || doubledArea(prior) <= 0.0)) {
            output[i] = nullptr;
            return false;
        }
        prior = q;
        q = next(q);
    }
    ringNodes.clear();
    SpTuvNODE* x = item;
    for (int32_t k = 0; k < n; ++k, x = next(x)) ringNodes.push_back(x);

    double best = -1.0;
    int32_t bestH = -1, bestC = -1;
    double enough = 0.1 * n;
    for (int32_t hi = 0; hi < n; ++hi) {
        SpTuvNODE* h = ringNodes[hi];
        SpTuvNODE* d = nullptr;
        SpTuvNODE* e = nullptr;
        // The last node ends where node 0 starts, so joining the two would repeat a ring edge.
        int32_t last = hi == 0 ? n - 2 : n - 1;
        for (int32_t ci = hi + 2; ci <= last; ++ci) {
            SpTuvNODE* c = ringNodes[ci];
            int32_t k = ci - hi;
            // The weight is the number of edges on the shorter side, which prefers cuts near the
            // middle. For a square 0.785 * 2 is about 1.57, well above the 0.4 asked of four
            // nodes.
            double G = quality(h, ringNodes[hi + 1], c, ringNodes[(ci + 1) % n]) * std::min(k, n - k);
            if (G > enough) {
                (d ? e : d) = c;
                continue;
            }
            if (d) break;
            if (G > best) {
                best = G;
                bestH = hi;
                bestC = ci;
            }
        }
        if (!d) continue;
        // d and e are the first and last of a run of good partners for h. The first cut separates
        // what lies before d, the second what lies after e, and the middle piece is left as a fan.
        linkDiagonal(h, d);
        if (e) {
            linkDiagonal(h, e);
            output.append(d);
            // This node ends at h's end, and reading starts with the end of the entry's node, so
            // the fan is centred on the corner whose diagonals were all good. It is not refined
            // again, while the two outer pieces are reached later in the output.
            output[i] = next(e);
            output.append(h);
            return false;
        }
        output[i] = h;
        output.append(d);
        return true;
    }
    // With no partner good enough the best one is used anyway, so larger rings keep being cut.
    if (bestH < 0) return false;
    linkDiagonal(ringNodes[bestH], ringNodes[bestC]);
    output[i] = ringNodes[bestH];
    output.append(ringNodes[bestC]);
    return true;
}

bool SpTuvPOLYGONset::nextUvPolygon()
{
    ++currentIndex;
    if (currentIndex >= 0 && currentIndex < output.count) {
        currentNode = output[currentIndex];
        return true;
    }
    // Parks the index at the count, so repeated calls after the last polygon keep returning false.
    currentIndex = output.count;
    currentNode = nullptr;
    return false;
}

// Gives null until nextUvPolygon has selected a polygon, and again once the walk is back at the
// entry's node.
SpTuvVERTEX* SpTuvPOLYGONset::nextUvPolygonVertex()
{
    if (!currentNode) return nullptr;
    SpTuvVERTEX* vertex = currentNode->end;
    SpTuvNODE* after = next(currentNode);
    currentNode = after == output[currentIndex] ? nullptr : after;
    return vertex;
}

namespace {

const double* scoringPoint(const SpTuvVERTEX& x, SpTgeomBSPLsrf& surface)
{
    // The coordinates are compared as well, because a vertex can be moved by the sameReplace
    // answer. The surface is not part of the check, so it must stay the same while one polygon is
    // scored.
    if (!x.hasScored || x.scoredAt[0] != x.uv[0] || x.scoredAt[1] != x.uv[1]) {
        surface.evalDerivs(x.uv[0], x.uv[1], 0, x.scored, nullptr, false);
        x.scoredAt[0] = x.uv[0];
        x.scoredAt[1] = x.uv[1];
        x.hasScored = true;
    }
    return x.scored;
}

} // namespace

double diagonalScore(const SpTuvVERTEX& V, const SpTuvVERTEX& T, const SpTuvVERTEX& next,
                            const SpTuvVERTEX& previous, void* surface)
{
    auto* s = static_cast<SpTgeomBSPLsrf*>(surface);
    const double *pv = scoringPoint(V, *s), *pt = scoringPoint(T, *s);
    const double *pn = scoringPoint(next, *s), *pp = scoringPoint(previous, *s);
    double a[3], b[3], c[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = pt[i] - pv[i];
        b[i] = pn[i] - pv[i];
        c[i] = pp[i] - pv[i];
    }
    if (normalizeVector(a, a, 3) != kVecOk || normalizeVector(b, b, 3) != kVecOk ||
        normalizeVector(c, c, 3) != kVecOk)
        return DBL_MAX;
    double ab[3], ca[3];
    crossProduct(ab, a, b);
    crossProduct(ca, c, a);
    // Taking the arc tangent of sine and cosine stays accurate for angles near 0 and pi, where an
    // arc cosine loses digits.
    double theta1 = std::fabs(std::atan2(vectorLength(ab, 3), dotProduct(a, b, 3)));
    double theta2 = std::fabs(std::atan2(vectorLength(ca, 3), dotProduct(c, a, 3)));
    double larger = std::max(theta1, theta2), smaller = std::min(theta1, theta2);
    if (larger < zeroTolerance()) return DBL_MAX;
    // Angles of 1 and 0.5 score 0.5, angles of 1 and 0.9 score 0.1, which is below the limit for
    // taking a diagonal at once.
    return 1.0 - smaller / larger;
}
