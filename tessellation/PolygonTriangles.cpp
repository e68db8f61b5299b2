// Inner sides of a cell's triangles turned to the shorter diagonal in space.
#include "tessellation/PolygonTriangles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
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

class Turner {
public:
    Turner(const std::vector<SpTpolygonCORNER>& corners, std::vector<int32_t>& triangles) : c(corners), t(triangles)
    {
        for (size_t k = 0; k + 2 < t.size(); k += 3) note(k);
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
    void note(size_t k)
    {
        for (int s = 0; s < 3; ++s) sides[sideKey(t[k + size_t(s)], t[k + size_t((s + 1) % 3)])] = k;
    }
    void forget(size_t k)
    {
        for (int s = 0; s < 3; ++s) sides.erase(sideKey(t[k + size_t(s)], t[k + size_t((s + 1) % 3)]));
    }

    // Triangle k = (a, b, x) from side s, its neighbour across a-b = (b, a, y): the quad a, y, b, x.
    bool turnSide(size_t k, int s)
    {
        const int32_t a = t[k + size_t(s)], b = t[k + size_t((s + 1) % 3)], x = t[k + size_t((s + 2) % 3)];
        const auto across = sides.find(sideKey(b, a));
        if (across == sides.end() || across->second == k) return false;
        const size_t m = across->second;
        int32_t y = -1;
        for (int r = 0; r < 3; ++r)
            if (t[m + size_t(r)] != a && t[m + size_t(r)] != b) y = t[m + size_t(r)];
        if (y < 0 || y == x) return false;
        const SpTpolygonCORNER &A = c[size_t(a)], &B = c[size_t(b)], &X = c[size_t(x)], &Y = c[size_t(y)];
        if (spaceLength2(X, Y) >= (1.0 - kShorter) * spaceLength2(A, B)) return false;
        if (alongEdge(X, Y) || !hasArea(A, Y, X) || !hasArea(Y, B, X) || !turnKeepsShape(A, Y, B, X)) return false;
        // The two new triangles must not meet a side already there twice over.
        if (sides.count(sideKey(x, y)) || sides.count(sideKey(y, x))) return false;
        forget(k);
        forget(m);
        t[k] = a, t[k + 1] = y, t[k + 2] = x;
        t[m] = y, t[m + 1] = b, t[m + 2] = x;
        note(k);
        note(m);
        return true;
    }

    const std::vector<SpTpolygonCORNER>& c;
    std::vector<int32_t>& t;
    std::unordered_map<uint64_t, size_t> sides;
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
