// The closing of closed shells' export meshes at the corners' exact places.
#include "tessellation/MeshClosing.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "tessellation/ExportTessellation.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <cmath>
#include <unordered_map>

namespace {

struct Triangle {
    int32_t array;
    int32_t record;
    int32_t v[3];
};

// A side of a triangle from corner `side` to the next, keyed by its two vertices, lower first.
struct Side {
    uint64_t key;
    int32_t triangle;
    int8_t side;
    bool forward;
};

// The shell's triangles with their corners numbered by exact place, and each vertex's place (kept
// apart: a split rewrites the records it was read from).
struct ShellMesh {
    std::vector<Triangle> triangles;
    std::vector<std::array<double, 3>> places;
    std::vector<std::array<double, 3>> written;
    std::vector<SpTtessVERTEXarray*> arrays;

    SpTtessVERTEX& record(int32_t array, int32_t index) { return *arrays[size_t(array)]->at(index); }
    const double* place(int32_t vertex) const { return places[size_t(vertex)].data(); }
};

struct CornerPlace {
    double p[3];
    int32_t array;
    int32_t record;
    bool operator<(const CornerPlace& c) const
    {
        if (p[0] != c.p[0]) return p[0] < c.p[0];
        if (p[1] != c.p[1]) return p[1] < c.p[1];
        return p[2] < c.p[2];
    }
    bool samePlace(const CornerPlace& c) const { return p[0] == c.p[0] && p[1] == c.p[1] && p[2] == c.p[2]; }
};

ShellMesh numberCorners(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    ShellMesh mesh;
    mesh.arrays = arrays;
    std::vector<CornerPlace> corners;
    size_t total = 0;
    for (SpTtessVERTEXarray* a : arrays)
        if (a) total += size_t(a->usedCount() / 3 * 3);
    corners.reserve(total);
    for (size_t k = 0; k < arrays.size(); ++k) {
        if (!arrays[k]) continue;
        const int32_t n = arrays[k]->usedCount() / 3 * 3;
        for (int32_t r = 0; r < n; ++r) {
            // Corners are numbered by the place a writer puts them at, in single precision: two
            // places a hair apart are one corner of the written mesh. -0.0 and 0.0 compare equal.
            const double* p = arrays[k]->at(r)->point;
            corners.push_back({{double(float(p[0])), double(float(p[1])), double(float(p[2]))}, int32_t(k), r});
        }
    }
    std::sort(corners.begin(), corners.end());
    std::vector<std::vector<int32_t>> ids(arrays.size());
    for (size_t k = 0; k < arrays.size(); ++k)
        if (arrays[k]) ids[k].assign(size_t(arrays[k]->usedCount() / 3 * 3), -1);
    for (size_t i = 0; i < corners.size(); ++i) {
        if (i == 0 || !corners[i].samePlace(corners[i - 1])) {
            const double* exact = arrays[size_t(corners[i].array)]->at(corners[i].record)->point;
            mesh.places.push_back({exact[0], exact[1], exact[2]});
            mesh.written.push_back({corners[i].p[0], corners[i].p[1], corners[i].p[2]});
        }
        ids[size_t(corners[i].array)][size_t(corners[i].record)] = int32_t(mesh.places.size() - 1);
    }
    for (size_t k = 0; k < arrays.size(); ++k)
        for (size_t r = 0; r + 2 < ids[k].size(); r += 3)
            mesh.triangles.push_back({int32_t(k), int32_t(r), {ids[k][r], ids[k][r + 1], ids[k][r + 2]}});
    return mesh;
}

// Two corners at one written place, or all three on one line there: the written triangle covers
// nothing (products of single-precision differences are exact in double precision).
bool writtenFlat(const ShellMesh& mesh, const Triangle& t)
{
    const int32_t* v = t.v;
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) return true;
    const auto &a = mesh.written[size_t(v[0])], &b = mesh.written[size_t(v[1])], &c = mesh.written[size_t(v[2])];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return u[1] * w[2] - u[2] * w[1] == 0.0 && u[2] * w[0] - u[0] * w[2] == 0.0 && u[0] * w[1] - u[1] * w[0] == 0.0;
}

// Removes the triangles that are flat as written; true when there were any. A flat triangle
// along a crack (a point of one face on the chord of its neighbour's side) leaves the crack open
// to be closed properly; one with two corners at one place leaves nothing.
bool dropWrittenFlat(const ShellMesh& mesh)
{
    std::vector<std::vector<int32_t>> flat(mesh.arrays.size());
    bool any = false;
    for (const Triangle& t : mesh.triangles)
        if (writtenFlat(mesh, t)) {
            flat[size_t(t.array)].push_back(t.record);
            any = true;
        }
    for (size_t k = 0; k < flat.size(); ++k) {
        if (flat[k].empty()) continue;
        SpTtessVERTEXarray& a = *mesh.arrays[k];
        const int32_t n = a.usedCount() / 3 * 3;
        int32_t kept = 0;
        size_t next = 0;
        for (int32_t r = 0; r < n; r += 3) {
            if (next < flat[k].size() && flat[k][next] == r) {
                ++next;
                continue;
            }
            if (kept != r)
                for (int c = 0; c < 3; ++c) *a.at(kept + c) = *a.at(r + c);
            kept += 3;
        }
        a.truncate(kept);
    }
    return any;
}

struct OpenSide {
    int32_t from, to, triangle;
    int8_t side;
};

// The sides no other side runs back along: per pair of vertices, the excess of one direction.
// Triangles flat as written have no sides.
std::vector<OpenSide> openSidesOf(const ShellMesh& mesh)
{
    std::vector<Side> sides;
    sides.reserve(mesh.triangles.size() * 3);
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        const int32_t* v = mesh.triangles[t].v;
        if (writtenFlat(mesh, mesh.triangles[t])) continue;
        for (int8_t s = 0; s < 3; ++s) {
            const uint32_t a = uint32_t(v[s]), b = uint32_t(v[(s + 1) % 3]);
            const uint64_t key = a < b ? uint64_t(a) << 32 | b : uint64_t(b) << 32 | a;
            sides.push_back({key, int32_t(t), s, a < b});
        }
    }
    std::sort(sides.begin(), sides.end(), [](const Side& x, const Side& y) { return x.key < y.key; });
    std::vector<OpenSide> open;
    for (size_t i = 0; i < sides.size();) {
        size_t j = i, forward = 0;
        for (; j < sides.size() && sides[j].key == sides[i].key; ++j) forward += sides[j].forward;
        const size_t backward = (j - i) - forward;
        if (forward != backward) {
            const bool excessForward = forward > backward;
            size_t excess = excessForward ? forward - backward : backward - forward;
            for (size_t k = i; k < j && excess > 0; ++k) {
                if (sides[k].forward != excessForward) continue;
                const int32_t* v = mesh.triangles[size_t(sides[k].triangle)].v;
                open.push_back({v[sides[k].side], v[(sides[k].side + 1) % 3], sides[k].triangle, sides[k].side});
                --excess;
            }
        }
        i = j;
    }
    return open;
}

SpTopenSIDES summary(const ShellMesh& mesh, const std::vector<OpenSide>& open)
{
    SpTopenSIDES result;
    result.count = int64_t(open.size());
    for (const OpenSide& s : open) result.arrays.push_back(mesh.triangles[size_t(s.triangle)].array);
    std::sort(result.arrays.begin(), result.arrays.end());
    result.arrays.erase(std::unique(result.arrays.begin(), result.arrays.end()), result.arrays.end());
    return result;
}

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A crack is one cycle of open sides; longer ones are not a skipped point's crack.
constexpr size_t kLongestCrack = 64;
// How far a crack's border may bow away from the line between its ends, in parts of its length:
// a chord's sag over a quarter circle is 0.21 of it; a wider cycle is a hole, not a crack.
constexpr double kCrackWidth = 0.3;

// Open sides by their first vertex, each taken once.
struct CrackWalk {
    const std::vector<OpenSide>& open;
    std::unordered_multimap<int32_t, size_t> from;
    std::vector<bool> taken;

    explicit CrackWalk(const std::vector<OpenSide>& o) : open(o), taken(o.size(), false)
    {
        for (size_t i = 0; i < open.size(); ++i) from.emplace(open[i].from, i);
    }

    // The cycle of untaken open sides from side s back to its start, at each vertex the side that
    // ends nearest the start; empty when there is none.
    std::vector<size_t> cycleFrom(size_t s, ShellMesh& mesh)
    {
        std::vector<size_t> cycle{s};
        const int32_t start = open[s].from;
        const double* home = mesh.place(start);
        // A cycle is short: looked up in itself instead of a mark per open side for each start.
        const auto inCycle = [&](size_t side) { return std::find(cycle.begin(), cycle.end(), side) != cycle.end(); };
        while (open[cycle.back()].to != start) {
            if (cycle.size() >= kLongestCrack) return {};
            size_t best = open.size();
            double bestDistance = 0.0;
            auto [b, e] = from.equal_range(open[cycle.back()].to);
            for (auto it = b; it != e; ++it) {
                if (taken[it->second] || inCycle(it->second)) continue;
                const double* p = mesh.place(open[it->second].to);
                const double d[3] = {p[0] - home[0], p[1] - home[1], p[2] - home[2]};
                if (best == open.size() || dot3(d, d) < bestDistance) {
                    best = it->second;
                    bestDistance = dot3(d, d);
                }
            }
            if (best == open.size()) return {};
            cycle.push_back(best);
        }
        return cycle;
    }
};

// Corners of open sides this close, in parts of the shell's size, are one corner: two loops that
// cross at a touch are cut by each face at a point of its own there, and a face's triangles
// then run out to one point and back from its neighbour a hair away (3e-6 to 6e-4 on a sphere's
// cap of 17, where the p-curves' error is 1.2e-5), a pinch no crack fan closes. Only where the two
// are close beside the open sides at them (a twentieth of the shortest): a crack between small
// triangles is the fans' business. The wide reach is tried first and kept only where the closed
// mesh runs along no side twice one way: round a point where a surface meets its axis, points a
// few degrees apart on a ring that small are not one place, and their weld leaves the fans folds.
constexpr double kPinchReach = 1e-5;
constexpr double kWidePinchReach = 5e-5;
constexpr double kPinchShare = 0.05;

// Union of corners, the root the corner most triangles use.
int32_t pinchRoot(std::vector<int32_t>& parent, int32_t v)
{
    while (parent[size_t(v)] != v) v = parent[size_t(v)] = parent[size_t(parent[size_t(v)])];
    return v;
}

// Whether the triangles, their corners taken to their roots, run along one side twice one way
// (those that fall flat left out): a weld that joins two sides into one would leave a fin.
bool weldDoublesSide(const ShellMesh& mesh, std::vector<int32_t>& parent)
{
    std::vector<uint64_t> sides;
    for (const Triangle& t : mesh.triangles) {
        int32_t v[3];
        for (int c = 0; c < 3; ++c) v[c] = pinchRoot(parent, t.v[c]);
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) continue;
        for (int c = 0; c < 3; ++c) sides.push_back(uint64_t(uint32_t(v[c])) << 32 | uint32_t(v[(c + 1) % 3]));
    }
    std::sort(sides.begin(), sides.end());
    return std::adjacent_find(sides.begin(), sides.end()) != sides.end();
}

// Moves every corner of an open side that lies within the pinch reach of another such corner to
// that corner's exact place; true when any moved. Triangles left with two corners at one place
// cover nothing and go with the next dropping of flat ones. Nothing moves where the mesh already
// runs along a side twice one way, or where the weld would make it.
bool weldPinches(ShellMesh& mesh, const std::vector<OpenSide>& open, double share)
{
    std::unordered_map<int32_t, double> shortest;
    for (const OpenSide& s : open) {
        const double length = std::sqrt(distanceSquared(mesh.place(s.from), mesh.place(s.to), 3));
        for (int32_t v : {s.from, s.to}) {
            auto [at, added] = shortest.try_emplace(v, length);
            if (!added) at->second = std::min(at->second, length);
        }
    }
    if (shortest.size() < 2) return false;
    std::vector<int32_t> corners;
    for (const auto& entry : shortest) corners.push_back(entry.first);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const auto& p : mesh.places)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[size_t(k)]);
            hi[k] = std::max(hi[k], p[size_t(k)]);
        }
    const double reach = share * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    if (!(reach > 0.0)) return false;
    std::vector<int32_t> uses(mesh.places.size(), 0);
    for (const Triangle& t : mesh.triangles)
        for (int32_t v : t.v) ++uses[size_t(v)];
    std::sort(corners.begin(), corners.end(), [&](int32_t a, int32_t b) {
        const double pa = mesh.place(a)[0], pb = mesh.place(b)[0];
        return pa != pb ? pa < pb : a < b;
    });
    std::vector<int32_t> parent(mesh.places.size());
    for (size_t v = 0; v < parent.size(); ++v) parent[v] = int32_t(v);
    std::vector<int32_t> unwelded = parent;
    bool any = false;
    for (size_t i = 0; i < corners.size(); ++i)
        for (size_t j = i + 1; j < corners.size() && mesh.place(corners[j])[0] - mesh.place(corners[i])[0] <= reach;
             ++j) {
            const double d = std::sqrt(distanceSquared(mesh.place(corners[i]), mesh.place(corners[j]), 3));
            if (d > reach || d > kPinchShare * std::min(shortest[corners[i]], shortest[corners[j]])) continue;
            int32_t a = pinchRoot(parent, corners[i]), b = pinchRoot(parent, corners[j]);
            if (a == b) continue;
            if (uses[size_t(b)] > uses[size_t(a)] || (uses[size_t(b)] == uses[size_t(a)] && b < a)) std::swap(a, b);
            parent[size_t(b)] = a;
            any = true;
        }
    if (!any || weldDoublesSide(mesh, unwelded) || weldDoublesSide(mesh, parent)) return false;
    for (const Triangle& t : mesh.triangles)
        for (int c = 0; c < 3; ++c) {
            const int32_t root = pinchRoot(parent, t.v[c]);
            if (root == t.v[c]) continue;
            const double* place = mesh.place(root);
            std::copy(place, place + 3, mesh.record(t.array, t.record + c).point);
        }
    return true;
}

// Points to put into a triangle's side, in the side's direction.
using Insertions = std::unordered_map<int64_t, std::vector<int32_t>>;

int64_t sideKey(int32_t triangle, int8_t side) { return int64_t(triangle) * 3 + side; }

// The crack's two borders between its farthest vertices, each point's place along the line
// between them; each side of one border takes the other border's points between its ends.
bool planCrack(const std::vector<size_t>& cycle, const std::vector<OpenSide>& open, ShellMesh& mesh,
               Insertions& insertions)
{
    const size_t n = cycle.size();
    if (n < 3) return false;
    size_t first = 0, second = 0;
    double longest = -1.0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const double *p = mesh.place(open[cycle[i]].from), *q = mesh.place(open[cycle[j]].from);
            const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            if (dot3(d, d) > longest) {
                longest = dot3(d, d);
                first = i;
                second = j;
            }
        }
    if (!(longest > 0.0)) return false;
    const double* P = mesh.place(open[cycle[first]].from);
    const double* Q = mesh.place(open[cycle[second]].from);
    const double axis[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    std::vector<double> along(n);
    for (size_t i = 0; i < n; ++i) {
        const double* p = mesh.place(open[cycle[i]].from);
        const double d[3] = {p[0] - P[0], p[1] - P[1], p[2] - P[2]};
        along[i] = dot3(d, axis) / longest;
        const double off = dot3(d, d) - along[i] * along[i] * longest;
        if (off > kCrackWidth * kCrackWidth * longest) return false;
    }
    // Border one runs from first to second with rising places, border two back with falling ones.
    auto onFirstBorder = [&](size_t i) { return (i + n - first) % n < (second + n - first) % n; };
    for (size_t i = 0; i < n; ++i) {
        const size_t next = (i + 1) % n;
        const bool rising = onFirstBorder(i);
        if (rising ? !(along[next] > along[i]) : !(along[next] < along[i])) return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t next = (i + 1) % n;
        const bool rising = onFirstBorder(i);
        const double lo = std::min(along[i], along[next]), hi = std::max(along[i], along[next]);
        std::vector<std::pair<double, int32_t>> points;
        for (size_t j = 0; j < n; ++j)
            if (onFirstBorder(j) != rising && along[j] > lo && along[j] < hi)
                points.emplace_back(rising ? along[j] : -along[j], open[cycle[j]].from);
        if (points.empty()) continue;
        std::sort(points.begin(), points.end());
        auto& list = insertions[sideKey(open[cycle[i]].triangle, open[cycle[i]].side)];
        for (const auto& p : points) list.push_back(p.second);
    }
    return true;
}

// The record of a point put on the side a-b of a triangle: its own exact place, the side's
// normal and parameters where it falls.
SpTtessVERTEX insertedRecord(const SpTtessVERTEX& a, const SpTtessVERTEX& b, const double* place)
{
    SpTtessVERTEX r;
    const double side[3] = {b.point[0] - a.point[0], b.point[1] - a.point[1], b.point[2] - a.point[2]};
    const double d[3] = {place[0] - a.point[0], place[1] - a.point[1], place[2] - a.point[2]};
    const double length = dot3(side, side);
    const double s = length > 0.0 ? std::clamp(dot3(d, side) / length, 0.0, 1.0) : 0.5;
    for (int i = 0; i < 3; ++i) {
        r.point[i] = place[i];
        r.normal[i] = (1.0 - s) * a.normal[i] + s * b.normal[i];
    }
    const double nn = std::sqrt(dot3(r.normal, r.normal));
    if (nn > 0.0)
        for (double& c : r.normal) c /= nn;
    for (int i = 0; i < 2; ++i) r.uv[i] = (1.0 - s) * a.uv[i] + s * b.uv[i];
    return r;
}

// Replaces the triangle by fans: each of its sides with points is fanned from the corner of the
// piece holding that side that lies across it. The first piece takes the triangle's records.
void splitTriangle(ShellMesh& mesh, const Triangle& t, const std::vector<int32_t>* onSide[3])
{
    std::vector<SpTtessVERTEX> records;
    for (int c = 0; c < 3; ++c) records.push_back(mesh.record(t.array, t.record + c));
    std::vector<std::array<int32_t, 3>> pieces{{0, 1, 2}};
    for (int s = 0; s < 3; ++s) {
        if (!onSide[s]) continue;
        const int32_t a = s, b = (s + 1) % 3;
        auto piece = std::find_if(pieces.begin(), pieces.end(), [&](const std::array<int32_t, 3>& p) {
            for (int k = 0; k < 3; ++k)
                if (p[size_t(k)] == a && p[size_t((k + 1) % 3)] == b) return true;
            return false;
        });
        if (piece == pieces.end()) continue;
        int k = 0;
        while ((*piece)[size_t(k)] != a) ++k;
        const int32_t across = (*piece)[size_t((k + 2) % 3)];
        std::vector<int32_t> chain{a};
        for (int32_t v : *onSide[s]) {
            chain.push_back(int32_t(records.size()));
            records.push_back(insertedRecord(records[size_t(a)], records[size_t(b)], mesh.place(v)));
        }
        chain.push_back(b);
        *piece = {chain[0], chain[1], across};
        for (size_t i = 1; i + 1 < chain.size(); ++i) pieces.push_back({chain[i], chain[i + 1], across});
    }
    SpTtessVERTEXarray& array = *mesh.arrays[size_t(t.array)];
    for (size_t p = 0; p < pieces.size(); ++p)
        for (int c = 0; c < 3; ++c) {
            SpTtessVERTEX* slot = p == 0 ? array.at(t.record + c) : array.append();
            *slot = records[size_t(pieces[p][size_t(c)])];
        }
}

uint64_t mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Two independent hashes of a written place (-0.0 taken as 0.0).
void placeHashes(const float* p, uint64_t& h1, uint64_t& h2)
{
    uint32_t bits[3];
    for (int k = 0; k < 3; ++k) {
        const float c = p[k] == 0.0f ? 0.0f : p[k];
        std::memcpy(&bits[k], &c, sizeof c);
    }
    h1 = mix((uint64_t(bits[0]) << 32 | bits[1]) ^ mix(bits[2]));
    h2 = mix(h1 ^ 0x632be59bd9b4e019ULL);
}

// The same of an exact place.
void exactPlaceHashes(const double* p, uint64_t& h1, uint64_t& h2)
{
    uint64_t bits[3];
    for (int k = 0; k < 3; ++k) {
        const double c = p[k] == 0.0 ? 0.0 : p[k];
        std::memcpy(&bits[k], &c, sizeof c);
    }
    h1 = mix(bits[0] ^ mix(bits[1] ^ mix(bits[2])));
    h2 = mix(h1 ^ 0x632be59bd9b4e019ULL);
}

} // namespace

// Each side p-q adds h1(p) h2(q) - h1(q) h2(p), which its reverse takes off again, so a mesh whose
// sides all pair up sums to nothing; an unpaired side leaves a sum that is nothing by chance once
// in 2^64. One pass without sorting: most meshes are closed.
// One triangle's share of the sum below, its corners taken as written or, exact, as they are;
// true when it is flat as written.
bool addTriangleSides(const double* const corner[3], bool exact, uint64_t& sum)
{
    float p[3][3];
    uint64_t h1[3], h2[3];
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) p[c][k] = float(corner[c][k]);
        if (exact)
            exactPlaceHashes(corner[c], h1[c], h2[c]);
        else
            placeHashes(p[c], h1[c], h2[c]);
    }
    const double u[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
    const double w[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
    if (u[1] * w[2] - u[2] * w[1] == 0.0 && u[2] * w[0] - u[0] * w[2] == 0.0 && u[0] * w[1] - u[1] * w[0] == 0.0)
        return true;
    for (int c = 0; c < 3; ++c) {
        const int d = (c + 1) % 3;
        sum += h1[c] * h2[d] - h1[d] * h2[c];
    }
    return false;
}

bool meshMayBeOpen(const std::vector<SpTtessVERTEXarray*>& arrays, bool exact)
{
    uint64_t sum = 0;
    for (SpTtessVERTEXarray* a : arrays) {
        const int32_t n = a->usedCount() / 3 * 3;
        for (int32_t r = 0; r < n; r += 3) {
            const double* corner[3] = {a->at(r)->point, a->at(r + 1)->point, a->at(r + 2)->point};
            if (addTriangleSides(corner, exact, sum)) return true;
        }
    }
    return sum != 0;
}

bool trianglesMayBeOpen(const std::vector<SpTplainTRIANGLES>& faces, size_t stride, size_t offset)
{
    uint64_t sum = 0;
    for (const SpTplainTRIANGLES& face : faces) {
        const double* data = face.numbers->data();
        // A face turned over reads its triangles' last two corners the other way round.
        const size_t second = face.turned ? 2 : 1, third = face.turned ? 1 : 2;
        for (size_t t = 0; t + 3 * stride <= face.numbers->size(); t += 3 * stride) {
            const double* corner[3] = {data + t + offset, data + t + second * stride + offset,
                                       data + t + third * stride + offset};
            if (addTriangleSides(corner, false, sum)) return true;
        }
    }
    return sum != 0;
}

SpTopenSIDES findOpenSides(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    const ShellMesh mesh = numberCorners(arrays);
    return summary(mesh, openSidesOf(mesh));
}

namespace {

// One round of the closing: flat triangles dropped, each crack's skipping triangles fanned through
// the places they skip; changed tells whether any triangle went or was split.
SpTopenSIDES closingRound(const std::vector<SpTtessVERTEXarray*>& arrays, double pinchReach, bool& changed)
{
    ShellMesh mesh = numberCorners(arrays);
    changed = dropWrittenFlat(mesh);
    if (changed) mesh = numberCorners(arrays);
    std::vector<OpenSide> open = openSidesOf(mesh);
    if (open.empty()) return {};
    if (weldPinches(mesh, open, pinchReach)) {
        changed = true;
        mesh = numberCorners(arrays);
        if (dropWrittenFlat(mesh)) mesh = numberCorners(arrays);
        open = openSidesOf(mesh);
        if (open.empty()) return {};
    }
    CrackWalk walk(open);
    Insertions insertions;
    for (size_t s = 0; s < open.size(); ++s) {
        if (walk.taken[s]) continue;
        const std::vector<size_t> cycle = walk.cycleFrom(s, mesh);
        if (cycle.empty() || !planCrack(cycle, open, mesh, insertions)) continue;
        for (size_t i : cycle) walk.taken[i] = true;
    }
    if (insertions.empty()) return summary(mesh, open);
    changed = true;
    std::vector<int32_t> split;
    for (const auto& entry : insertions) split.push_back(int32_t(entry.first / 3));
    std::sort(split.begin(), split.end());
    split.erase(std::unique(split.begin(), split.end()), split.end());
    // Appends go after every triangle numbered above, so splitting in any order keeps the numbers.
    for (int32_t t : split) {
        const std::vector<int32_t>* onSide[3] = {nullptr, nullptr, nullptr};
        for (int8_t s = 0; s < 3; ++s) {
            auto it = insertions.find(sideKey(t, s));
            if (it != insertions.end()) onSide[s] = &it->second;
        }
        splitTriangle(mesh, mesh.triangles[size_t(t)], onSide);
    }
    return findOpenSides(arrays);
}

// A fan through a skipped place that lies, as written, on the fan's own corner (a sliver whose far
// corner meets the crack's other border) leaves a triangle flat as written, and its removal a
// crack of its own: a few rounds close what the first opened.
constexpr int kClosingRounds = 4;

// Open sides and triangles flat as written: what the closing has to mend.
int64_t faultsBeforeClosing(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    const ShellMesh mesh = numberCorners(arrays);
    int64_t flat = 0;
    for (const Triangle& t : mesh.triangles) flat += writtenFlat(mesh, t);
    return flat + int64_t(openSidesOf(mesh).size());
}

} // namespace

namespace {

SpTopenSIDES closeWithPinchReach(const std::vector<SpTtessVERTEXarray*>& arrays, double pinchReach)
{
    SpTopenSIDES open;
    bool changed = true;
    for (int round = 0; round < kClosingRounds && changed; ++round) open = closingRound(arrays, pinchReach, changed);
    // What the last round's fans left flat goes; two corners at one place cover nothing and their
    // sides run against each other.
    ShellMesh mesh = numberCorners(arrays);
    if (dropWrittenFlat(mesh)) open = findOpenSides(arrays);
    return open;
}

// Whether the arrays run along one side twice one way.
bool doublesSide(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    const ShellMesh mesh = numberCorners(arrays);
    std::vector<int32_t> identity(mesh.places.size());
    for (size_t v = 0; v < identity.size(); ++v) identity[v] = int32_t(v);
    return weldDoublesSide(mesh, identity);
}

using ArrayCopies = std::vector<std::vector<SpTtessVERTEX>>;

ArrayCopies copyArrays(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    ArrayCopies copies(arrays.size());
    for (size_t k = 0; k < arrays.size(); ++k)
        for (int32_t r = 0; r < arrays[k]->usedCount(); ++r) copies[k].push_back(*arrays[k]->at(r));
    return copies;
}

void restoreArrays(const std::vector<SpTtessVERTEXarray*>& arrays, const ArrayCopies& copies)
{
    for (size_t k = 0; k < arrays.size(); ++k) {
        arrays[k]->truncate(0);
        for (const SpTtessVERTEX& r : copies[k]) *arrays[k]->append() = r;
    }
}

} // namespace

SpTopenSIDES closeOpenSides(const std::vector<SpTtessVERTEXarray*>& arrays, int64_t* found)
{
    if (!meshMayBeOpen(arrays)) return {};
    if (found) *found += faultsBeforeClosing(arrays);
    const bool doubledBefore = doublesSide(arrays);
    const ArrayCopies before = copyArrays(arrays);
    const SpTopenSIDES wide = closeWithPinchReach(arrays, kWidePinchReach);
    if (doubledBefore || !doublesSide(arrays)) return wide;
    restoreArrays(arrays, before);
    return closeWithPinchReach(arrays, kPinchReach);
}

namespace {

constexpr int kNamedFaces = 8;

void warnOpenShell(SpTdbBODY* body, const std::vector<SpTdbFACE*>& faces, const SpTopenSIDES& open)
{
    msgLog.appendWarningTag()
        .appendNarrowText("Mesh of a closed shell of ")
        .appendEntityLabel(body)
        .appendNarrowText(" left open at ")
        .appendInt(int32_t(std::min<int64_t>(open.count, INT32_MAX)))
        .appendNarrowText(" triangle sides along");
    int named = 0;
    for (int32_t a : open.arrays) {
        if (named++ == kNamedFaces) {
            msgLog.appendNarrowText(" ...");
            break;
        }
        msgLog.appendNarrowText(" ").appendEntityLabel(faces[size_t(a)]);
    }
    msgLog.endLine();
}

} // namespace

void turnTrianglesOver(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    for (SpTtessVERTEXarray* a : arrays) {
        const int32_t n = a->usedCount() / 3 * 3;
        for (int32_t r = 0; r < n; r += 3) std::swap(*a->at(r + 1), *a->at(r + 2));
        for (int32_t r = 0; r < n; ++r)
            for (double& c : a->at(r)->normal) c = -c;
    }
}

namespace {

// One triangle's share of the volume and box: the cone from the origin over it.
void addToVolume(const double* p, const double* q, const double* s, SpTshellVOLUME& v)
{
    v.volume += (p[0] * (q[1] * s[2] - q[2] * s[1]) - p[1] * (q[0] * s[2] - q[2] * s[0]) +
                 p[2] * (q[0] * s[1] - q[1] * s[0])) / 6.0;
    for (const double* c : {p, q, s})
        for (int k = 0; k < 3; ++k) {
            v.box[k] = std::min(v.box[k], c[k]);
            v.box[k + 3] = std::max(v.box[k + 3], c[k]);
        }
}

} // namespace

SpTshellVOLUME shellVolume(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    SpTshellVOLUME v;
    for (SpTtessVERTEXarray* a : arrays)
        for (int32_t r = 0; r + 2 < a->usedCount(); r += 3) addToVolume(a->at(r)->point, a->at(r + 1)->point, a->at(r + 2)->point, v);
    return v;
}

namespace {

double chordDepth(const SpTtessVERTEX& a, const SpTtessVERTEX& b)
{
    double d = 0.0;
    for (int k = 0; k < 3; ++k) d += (b.normal[k] - a.normal[k]) * (b.point[k] - a.point[k]);
    return d / 8.0;
}

} // namespace

SpTshellSAG shellSag(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    SpTshellSAG sag;
    for (SpTtessVERTEXarray* a : arrays)
        for (int32_t r = 0; r + 2 < a->usedCount(); r += 3) {
            const SpTtessVERTEX *p = a->at(r), *q = a->at(r + 1), *s = a->at(r + 2);
            double u[3], v[3], n[3], toward = 0.0;
            for (int k = 0; k < 3; ++k) {
                u[k] = q->point[k] - p->point[k];
                v[k] = s->point[k] - p->point[k];
            }
            crossProduct(n, u, v);
            const double area = 0.5 * vectorLength(n, 3);
            for (int k = 0; k < 3; ++k) toward += (p->normal[k] + q->normal[k] + s->normal[k]) * n[k];
            const double depths[3] = {chordDepth(*p, *q), chordDepth(*q, *s), chordDepth(*s, *p)};
            const double deepest = std::max({std::fabs(depths[0]), std::fabs(depths[1]), std::fabs(depths[2])});
            // A plane's normals differ in their last bits alone.
            if (!(area > 0.0) || deepest <= 1e-10 * (vectorLength(u, 3) + vectorLength(v, 3))) continue;
            // Normals against the triangle's own turn: the face bulges the other way.
            const double sense = toward < 0.0 ? -1.0 : 1.0;
            sag.volume += sense * area * (depths[0] + depths[1] + depths[2]) / 3.0;
            sag.curvedArea += area;
            sag.largest = std::max(sag.largest, deepest);
        }
    return sag;
}

SpTshellVOLUME trianglesVolume(const std::vector<SpTplainTRIANGLES>& faces, size_t stride, size_t offset)
{
    SpTshellVOLUME v;
    for (const SpTplainTRIANGLES& face : faces) {
        const double* data = face.numbers->data();
        const size_t second = face.turned ? 2 : 1, third = face.turned ? 1 : 2;
        for (size_t t = 0; t + 3 * stride <= face.numbers->size(); t += 3 * stride)
            addToVolume(data + t + offset, data + t + second * stride + offset, data + t + third * stride + offset, v);
    }
    return v;
}

namespace {

// The closed shells of a body with their faces' meshes.
struct ClosedShell {
    std::vector<SpTdbFACE*> faces;
    std::vector<SpTtessVERTEXarray*> arrays;
    bool closed = false;
};

bool boxInside(const double* inner, const double* outer)
{
    for (int k = 0; k < 3; ++k)
        if (inner[k] < outer[k] || inner[k + 3] > outer[k + 3]) return false;
    return true;
}

// A closed mesh of a solid's first shell encloses its volume, that of a later shell inside it
// (a void) takes its volume off and one beside it (another lump) adds its own: a mesh that
// encloses the other sign was made of faces turned the other way, all of them, and is turned
// back. A face's sense is the model's business; the mesh of a solid must not turn inside out.
void orientClosedShells(const std::vector<ClosedShell>& shells)
{
    if (shells.empty() || !shells[0].closed) return;
    const SpTshellVOLUME outer = shellVolume(shells[0].arrays);
    const double boxVolume = (outer.box[3] - outer.box[0]) * (outer.box[4] - outer.box[1]) * (outer.box[5] - outer.box[2]);
    // Volumes within a hair of none say nothing about the sense (a flat or empty shell).
    const double none = 1e-9 * std::max(boxVolume, 0.0);
    if (outer.volume < -none) turnTrianglesOver(shells[0].arrays);
    for (size_t i = 1; i < shells.size(); ++i) {
        if (!shells[i].closed) continue;
        const SpTshellVOLUME v = shellVolume(shells[i].arrays);
        const bool isVoid = boxInside(v.box, outer.box);
        if (isVoid ? v.volume > none : v.volume < -none) turnTrianglesOver(shells[i].arrays);
    }
}

} // namespace

void closeBodyShellMeshes(SpTdbBODY* body, int64_t* found)
{
    if (!body) return;
    std::vector<ClosedShell> shells;
    // Only a solid's shells, all closed, say in their order which is outside; a sheet's mesh
    // follows its faces.
    bool solid = body->kind == 1;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();) {
        SpTdbSHELL* shell = s.item();
        if (!shell || !shell->isClosed()) {
            solid = false;
            continue;
        }
        ClosedShell& c = shells.emplace_back();
        for (SpTpLiter<SpTdbFACE> f(shell->faces); f.advance();)
            if (SpTtessVERTEXarray* a = getExportMesh(f.item())) {
                c.faces.push_back(f.item());
                c.arrays.push_back(a);
            }
        const SpTopenSIDES open = closeOpenSides(c.arrays, found);
        if (open.count > 0) warnOpenShell(body, c.faces, open);
        c.closed = open.count == 0 && !c.arrays.empty();
    }
    if (solid) orientClosedShells(shells);
}
