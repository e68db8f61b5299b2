// Inner sides of a cell's triangles turned to the shorter diagonal in space, and away from triangles
// that lie where a curved face meets one neighbour.
#include "tessellation/PolygonTriangles.h"

#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// A new triangle's doubled uv area over its longest side squared stays above this: a nearly flat
// one would run along the cell's side past a point the neighbour there skips.
constexpr double kFlat = 1e-4;
// A diagonal is turned only when the other is shorter by more than this share: rounding never
// turns a side back and forth.
constexpr double kShorter = 1e-9;
// Corners of a quad closer than this share of the side to be turned are left alone: the body's
// weld may make them one later, and the new side would then run twice.
constexpr double kApart = 1e-3;
// A turn may leave its flatter triangle at most this much flatter in space than the flatter it
// replaces.
constexpr double kWorseShape = 0.5;
// Passes over the triangles at most; each turn shortens the sides' sum, so few are needed.
constexpr int kPasses = 8;

double uvArea2(const SpTpolygonCORNER& a, const SpTpolygonCORNER& b, const SpTpolygonCORNER& c)
{
    return (b.uv[0] - a.uv[0]) * (c.uv[1] - a.uv[1]) - (b.uv[1] - a.uv[1]) * (c.uv[0] - a.uv[0]);
}

double uvLength2(const SpTpolygonCORNER& a, const SpTpolygonCORNER& b)
{
    const double du = b.uv[0] - a.uv[0], dv = b.uv[1] - a.uv[1];
    return du * du + dv * dv;
}

double spaceLength2(const SpTpolygonCORNER& a, const SpTpolygonCORNER& b)
{
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) sum += (b.xyz[k] - a.xyz[k]) * (b.xyz[k] - a.xyz[k]);
    return sum;
}

// Twice the triangle's area in space as a vector, along its normal.
void spaceNormal(const SpTpolygonCORNER& a, const SpTpolygonCORNER& b, const SpTpolygonCORNER& c, double* n)
{
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = b.xyz[k] - a.xyz[k];
        w[k] = c.xyz[k] - a.xyz[k];
    }
    n[0] = u[1] * w[2] - u[2] * w[1];
    n[1] = u[2] * w[0] - u[0] * w[2];
    n[2] = u[0] * w[1] - u[1] * w[0];
}

double dot(const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

// The quad's corners stand apart in space (a seam or a pole puts two uv places at one point),
// and the new triangles face the way the old ones do: a turn never folds the mesh.
bool turnKeepsShape(const SpTpolygonCORNER& a, const SpTpolygonCORNER& y, const SpTpolygonCORNER& b,
                    const SpTpolygonCORNER& x)
{
    const SpTpolygonCORNER* q[4] = {&a, &y, &b, &x};
    const double scale = spaceLength2(a, b);
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (spaceLength2(*q[i], *q[j]) <= kApart * kApart * scale) return false;
    double old1[3], old2[3], new1[3], new2[3];
    spaceNormal(a, b, x, old1);
    spaceNormal(b, a, y, old2);
    spaceNormal(a, y, x, new1);
    spaceNormal(y, b, x, new2);
    for (const double* n : {new1, new2})
        for (const double* o : {old1, old2})
            if (dot(n, o) <= 0.0) return false;
    // Nor a sliver in space: three points of a cell's side along a model edge lie nearly in a row,
    // and the face across the edge may cut the same ear, so that both run the new side.
    auto shape = [](const double* n, double ab, double bc, double ca) {
        return std::sqrt(dot(n, n)) / std::max({ab, bc, ca});
    };
    const double before = std::min(shape(old1, scale, spaceLength2(b, x), spaceLength2(x, a)),
                                   shape(old2, scale, spaceLength2(a, y), spaceLength2(y, b)));
    const double after = std::min(shape(new1, spaceLength2(a, y), spaceLength2(y, x), spaceLength2(x, a)),
                                  shape(new2, spaceLength2(y, b), spaceLength2(b, x), spaceLength2(x, y)));
    return after >= kWorseShape * before;
}

// A side between two corners of one model edge, or from a vertex to a corner of an edge ending
// there, runs along the edge: the face across it may take the same side.
bool alongEdge(const SpTpolygonCORNER& p, const SpTpolygonCORNER& q)
{
    if (p.edge && p.edge == q.edge) return true;
    auto endsAt = [](const SpTpolygonCORNER& e, const SpTpolygonCORNER& v) {
        return v.vertex && (e.ends[0] == v.vertex || e.ends[1] == v.vertex);
    };
    return endsAt(p, q) || endsAt(q, p);
}

bool hasArea(const SpTpolygonCORNER& a, const SpTpolygonCORNER& b, const SpTpolygonCORNER& c)
{
    const double longest = std::max({uvLength2(a, b), uvLength2(b, c), uvLength2(c, a)});
    return uvArea2(a, b, c) > kFlat * longest;
}

uint64_t sideKey(int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

// A cell's triangles with their sides by corners, and the turn of a side two of them share to the
// other diagonal of their quad.
class QuadTurns {
public:
    // Triangle k = (a, b, x) from one of its sides, the triangle m across a-b = (b, a, y).
    struct Quad {
        size_t k = 0, m = 0;
        int32_t a = -1, b = -1, x = -1, y = -1;
    };

protected:
    QuadTurns(const std::vector<SpTpolygonCORNER>& corners, std::vector<int32_t>& triangles) : c(corners), t(triangles)
    {
        sides.reserve(t.size());
        for (size_t k = 0; k + 2 < t.size(); k += 3)
            for (int s = 0; s < 3; ++s) sides.emplace_back(key(k, s), k);
        // A side written twice keeps its later triangle, which comes last among its equals.
        std::sort(sides.begin(), sides.end());
        size_t kept = 0;
        for (size_t i = 0; i < sides.size(); ++i) {
            if (kept > 0 && sides[kept - 1].first == sides[i].first) {
                distinctSides = false;
                sides[kept - 1] = sides[i];
                continue;
            }
            sides[kept++] = sides[i];
        }
        sides.resize(kept);
    }

    // The quad at side s of triangle k; false when no other triangle runs back along the side, or
    // the new diagonal would meet a side already there twice over.
    bool quadAt(size_t k, int s, Quad& q) const
    {
        q.k = k;
        q.a = t[k + size_t(s)], q.b = t[k + size_t((s + 1) % 3)], q.x = t[k + size_t((s + 2) % 3)];
        const auto across = find(sideKey(q.b, q.a));
        if (across == sides.end() || across->second == k) return false;
        q.m = across->second;
        q.y = -1;
        for (int r = 0; r < 3; ++r)
            if (t[q.m + size_t(r)] != q.a && t[q.m + size_t(r)] != q.b) q.y = t[q.m + size_t(r)];
        return q.y >= 0 && q.y != q.x && find(sideKey(q.x, q.y)) == sides.end() && find(sideKey(q.y, q.x)) == sides.end();
    }

    // The quad's triangles become (a, y, x) and (y, b, x).
    void turn(const Quad& q)
    {
        forget(q.k);
        forget(q.m);
        t[q.k] = q.a, t[q.k + 1] = q.y, t[q.k + 2] = q.x;
        t[q.m] = q.y, t[q.m + 1] = q.b, t[q.m + 2] = q.x;
        note(q.k);
        note(q.m);
    }

    const std::vector<SpTpolygonCORNER>& c;
    std::vector<int32_t>& t;
    // No side ran twice the same way as the triangles came.
    bool distinctSides = true;

private:
    using Sides = std::vector<std::pair<uint64_t, size_t>>;

    uint64_t key(size_t k, int s) const { return sideKey(t[k + size_t(s)], t[k + size_t((s + 1) % 3)]); }
    Sides::iterator entry(uint64_t side)
    {
        const auto at = std::lower_bound(sides.begin(), sides.end(), std::make_pair(side, size_t(0)));
        return at != sides.end() && at->first == side ? at : sides.end();
    }
    Sides::const_iterator find(uint64_t side) const
    {
        const auto at = std::lower_bound(sides.begin(), sides.end(), std::make_pair(side, size_t(0)));
        return at != sides.end() && at->first == side && at->second != kGone ? at : sides.end();
    }
    void note(size_t k)
    {
        for (int s = 0; s < 3; ++s) {
            const auto at = std::lower_bound(sides.begin(), sides.end(), std::make_pair(key(k, s), size_t(0)));
            if (at != sides.end() && at->first == key(k, s))
                at->second = k;
            else
                sides.emplace(at, key(k, s), k);
        }
    }
    // A forgotten side keeps its place, marked gone: a turn takes back four of its six sides.
    void forget(size_t k)
    {
        for (int s = 0; s < 3; ++s) {
            const auto at = entry(key(k, s));
            if (at != sides.end()) at->second = kGone;
        }
    }

    static constexpr size_t kGone = SIZE_MAX;
    // Each side by its key once, sorted, with the triangle that runs it (or kGone): a cell holds
    // few, and a hash map's nodes cost more than the search.
    Sides sides;
};

class Turner : public QuadTurns {
public:
    Turner(const std::vector<SpTpolygonCORNER>& corners, std::vector<int32_t>& triangles) : QuadTurns(corners, triangles)
    {
    }

    // One pass over the triangles; true when a side was turned.
    bool pass()
    {
        bool turned = false;
        for (size_t k = 0; k + 2 < t.size(); k += 3)
            for (int s = 0; s < 3; ++s)
                if (turnSide(k, s)) {
                    turned = true;
                    break;
                }
        return turned;
    }

private:
    bool turnSide(size_t k, int s)
    {
        Quad q;
        if (!quadAt(k, s, q)) return false;
        const SpTpolygonCORNER &A = c[size_t(q.a)], &B = c[size_t(q.b)], &X = c[size_t(q.x)], &Y = c[size_t(q.y)];
        if (spaceLength2(X, Y) >= (1.0 - kShorter) * spaceLength2(A, B)) return false;
        if (alongEdge(X, Y) || !hasArea(A, Y, X) || !hasArea(Y, B, X) || !turnKeepsShape(A, Y, B, X)) return false;
        turn(q);
        return true;
    }
};

} // namespace

namespace {

using Written = std::array<float, 3>;
using Side = std::pair<Written, Written>;
// Each side once, in order, with how often it runs that way.
using SideCounts = std::vector<std::pair<Side, int>>;

// The triangles' sides between corners as a writer puts them (single precision): per side, how
// often it runs each way. Two kernel vertices can stand at one written place (a point met twice,
// a pole), which the turns above cannot see. A sorted array, not a tree: a cylinder's cells
// are checked each time one turns, and the tree's nodes were most of the display's turns.
SideCounts writtenSides(const std::vector<SpTpolygonCORNER>& corners, const std::vector<int32_t>& triangles,
                        bool& degenerate)
{
    std::vector<Side> all;
    all.reserve(triangles.size());
    degenerate = false;
    auto written = [&](int32_t k) {
        const double* p = corners[size_t(k)].xyz;
        return Written{float(p[0]), float(p[1]), float(p[2])};
    };
    for (size_t k = 0; k + 2 < triangles.size(); k += 3)
        for (int s = 0; s < 3; ++s) {
            const Written a = written(triangles[k + size_t(s)]), b = written(triangles[k + size_t((s + 1) % 3)]);
            degenerate = degenerate || a == b;
            all.emplace_back(a, b);
        }
    std::sort(all.begin(), all.end());
    SideCounts sides;
    sides.reserve(all.size());
    for (const Side& side : all) {
        if (!sides.empty() && sides.back().first == side) {
            ++sides.back().second;
            continue;
        }
        sides.emplace_back(side, 1);
    }
    return sides;
}

int countOf(const SideCounts& sides, const Side& side)
{
    const auto at = std::lower_bound(sides.begin(), sides.end(), side,
                                     [](const std::pair<Side, int>& e, const Side& key) { return e.first < key; });
    return at != sides.end() && at->first == side ? at->second : 0;
}

// The cell's outline (sides not run back along) and no side run twice the same way more often
// than before: what its neighbours meet is unchanged.
bool sameOutline(const SideCounts& before, const SideCounts& after)
{
    auto outline = [](const SideCounts& sides, int& doubled) {
        SideCounts open;
        doubled = 0;
        for (const auto& [side, count] : sides) {
            const int net = count - countOf(sides, {side.second, side.first});
            if (net > 0) open.emplace_back(side, net);
            doubled += count > 1;
        }
        return open;
    };
    int doubledBefore = 0, doubledAfter = 0;
    const bool same = outline(before, doubledBefore) == outline(after, doubledAfter);
    return same && doubledAfter <= doubledBefore;
}

} // namespace

void turnToShorterDiagonals(const std::vector<SpTpolygonCORNER>& corners, std::vector<int32_t>& triangles)
{
    if (triangles.size() < 6) return;
    // The written sides are sorted: a corner off every order (not a number) keeps the cell as it is.
    for (const SpTpolygonCORNER& c : corners)
        if (!std::isfinite(c.xyz[0]) || !std::isfinite(c.xyz[1]) || !std::isfinite(c.xyz[2])) return;
    const std::vector<int32_t> kept = triangles;
    {
        Turner turner(corners, triangles);
        bool turned = false;
        for (int pass = 0; pass < kPasses && turner.pass(); ++pass) turned = true;
        if (!turned) return;
    }
    bool degenerateBefore = false, degenerateAfter = false;
    const auto before = writtenSides(corners, kept, degenerateBefore);
    const auto after = writtenSides(corners, triangles, degenerateAfter);
    if ((degenerateAfter && !degenerateBefore) || !sameOutline(before, after)) triangles = kept;
}

namespace {

// The corner's edge lies between the two faces.
bool between(const SpTpolygonCORNER& q, const void* const* pair)
{
    return q.edge && ((q.faces[0] == pair[0] && q.faces[1] == pair[1]) || (q.faces[0] == pair[1] && q.faces[1] == pair[0]));
}

// The corner lies where the two faces meet: on an edge between them, or at an end of such an edge
// that a corner of the triangle lies on.
bool whereFacesMeet(const SpTpolygonCORNER& q, const void* const* pair, const std::vector<SpTpolygonCORNER>& c,
                    const int32_t* t)
{
    if (q.edge) return between(q, pair);
    if (!q.vertex) return false;
    for (int i = 0; i < 3; ++i) {
        const SpTpolygonCORNER& e = c[size_t(t[i])];
        if (between(e, pair) && (e.ends[0] == q.vertex || e.ends[1] == q.vertex)) return true;
    }
    return false;
}

// The two faces whose meeting all three corners of the triangle lie on (a seam's are one face, a
// corner inside the face meets none); false when there are none.
bool meetingFaces(const std::vector<SpTpolygonCORNER>& c, const int32_t* t, const void** pair)
{
    const SpTpolygonCORNER* first = nullptr;
    for (int i = 0; i < 3 && !first; ++i)
        if (c[size_t(t[i])].edge) first = &c[size_t(t[i])];
    if (!first || !first->faces[0] || !first->faces[1] || first->faces[0] == first->faces[1]) return false;
    pair[0] = first->faces[0];
    pair[1] = first->faces[1];
    for (int i = 0; i < 3; ++i)
        if (!whereFacesMeet(c[size_t(t[i])], pair, c, t)) return false;
    return true;
}

// The side joins two points of one neighbour's meeting across the face: their ring strays from
// it both ways (a side along the outline past a hair point is left alone).
bool acrossMeeting(const SpTpolygonCORNER& a, const SpTpolygonCORNER& b)
{
    if (!a.edge || !a.point || !b.point || !a.faces[0] || !a.faces[1] || a.faces[0] == a.faces[1] ||
        !between(b, a.faces))
        return false;
    return ringStraysFromSide(a.point, b.point, a.xyz, b.xyz) && ringStraysFromSide(b.point, a.point, a.xyz, b.xyz);
}

class EdgeTriangleTurner : public QuadTurns {
public:
    EdgeTriangleTurner(const std::vector<SpTpolygonCORNER>& corners, std::vector<int32_t>& triangles)
        : QuadTurns(corners, triangles)
    {
    }

    // One pass: each triangle on one neighbour's edges turned, at its first side where that is
    // sound, with the triangle across whose third corner lies off those edges; true when one was.
    bool pass()
    {
        bool turned = false;
        for (size_t k = 0; distinctSides && k + 2 < t.size(); k += 3) {
            const void* pair[2];
            if (!meetingFaces(c, &t[k], pair)) continue;
            for (int s = 0; s < 3; ++s)
                if (turnSide(k, s, pair)) {
                    turned = true;
                    break;
                }
        }
        return turned;
    }

    // One pass: each inner side across one neighbour's meeting turned to its quad's other diagonal
    // where that is sound and no such side; true when one was.
    bool passAcross()
    {
        bool turned = false;
        for (size_t k = 0; distinctSides && k + 2 < t.size(); k += 3)
            for (int s = 0; s < 3; ++s) {
                Quad q;
                if (!quadAt(k, s, q)) continue;
                const SpTpolygonCORNER &A = c[size_t(q.a)], &B = c[size_t(q.b)], &X = c[size_t(q.x)], &Y = c[size_t(q.y)];
                const bool bothOn = between(X, A.faces) && between(Y, A.faces);
                if (!acrossMeeting(A, B) || bothOn || alongEdge(X, Y) || !turnSound(A, B, X, Y)) continue;
                turn(q);
                turned = true;
                break;
            }
        return turned;
    }

private:
    bool turnSide(size_t k, int s, const void* const* pair)
    {
        Quad q;
        if (!quadAt(k, s, q) || whereFacesMeet(c[size_t(q.y)], pair, c, &t[k])) return false;
        const SpTpolygonCORNER &A = c[size_t(q.a)], &B = c[size_t(q.b)], &X = c[size_t(q.x)], &Y = c[size_t(q.y)];
        if (alongEdge(X, Y) || !turnSound(A, B, X, Y)) return false;
        turn(q);
        return true;
    }

    // The new triangles (a, y, x) and (y, b, x) keep an area in uv with the turn of (b, a, y), face
    // in space as it does, and their corners stand apart.
    static bool turnSound(const SpTpolygonCORNER& A, const SpTpolygonCORNER& B, const SpTpolygonCORNER& X,
                          const SpTpolygonCORNER& Y)
    {
        const SpTpolygonCORNER* q[4] = {&A, &B, &X, &Y};
        const double scale = std::max(spaceLength2(A, B), spaceLength2(X, Y));
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (spaceLength2(*q[i], *q[j]) <= kApart * kApart * scale) return false;
        const double turn = uvArea2(B, A, Y) > 0.0 ? 1.0 : -1.0;
        auto keepsArea = [&](const SpTpolygonCORNER& p, const SpTpolygonCORNER& u, const SpTpolygonCORNER& w) {
            const double longest = std::max({uvLength2(p, u), uvLength2(u, w), uvLength2(w, p)});
            return turn * uvArea2(p, u, w) > kFlat * longest;
        };
        if (!keepsArea(A, Y, X) || !keepsArea(Y, B, X)) return false;
        double across[3], n1[3], n2[3];
        spaceNormal(B, A, Y, across);
        spaceNormal(A, Y, X, n1);
        spaceNormal(Y, B, X, n2);
        return dot(n1, across) > 0.0 && dot(n2, across) > 0.0;
    }
};

} // namespace

void placeCornerOnModel(const SpTdispBDRYpt* point, SpTpolygonCORNER& corner)
{
    if (!point || (point->flags & kCellCorner)) return;
    corner.point = point;
    corner.vertex = boundaryPointVertex(point);
    // A grid point of a vertex use (a pole's side of the parameters) stands at the use's vertex.
    if (const SpTdbEDGEuse* pole = boundaryPointVertexUse(point)) corner.vertex = pole->vertex();
    const SpTdbEDGE* edge = boundaryPointEdge(point);
    if (!edge) return;
    corner.edge = edge;
    corner.ends[0] = edge->start;
    corner.ends[1] = edge->end;
    SpTdbEDGEuse *first = nullptr, *partner = nullptr;
    edge->getUses(first, partner);
    corner.faces[0] = first ? first->getFace() : nullptr;
    corner.faces[1] = partner ? partner->getFace() : nullptr;
}

void turnEdgeTriangles(const std::vector<SpTpolygonCORNER>& corners, std::vector<int32_t>& triangles)
{
    bool any = false, across = false;
    for (size_t k = 0; k + 2 < triangles.size() && !any; k += 3) {
        const void* pair[2];
        any = meetingFaces(corners, &triangles[k], pair);
        // Sides on one meeting whose ends are not neighbours on it, found cheaply first.
        for (int s = 0; s < 3 && !across; ++s) {
            const SpTpolygonCORNER &a = corners[size_t(triangles[k + size_t(s)])],
                                   &b = corners[size_t(triangles[k + size_t((s + 1) % 3)])];
            across = a.point && b.point && a.point->next != b.point && b.point->next != a.point && a.edge &&
                     between(b, a.faces);
        }
    }
    if (!any && !across) return;
    EdgeTriangleTurner turner(corners, triangles);
    // Each turn leaves one such triangle fewer; a pass may free another's turn.
    if (any)
        for (size_t pass = 0; pass < triangles.size() / 3 && turner.pass(); ++pass) {}
    if (across)
        for (size_t pass = 0; pass < triangles.size() / 3 && turner.passAcross(); ++pass) {}
}
