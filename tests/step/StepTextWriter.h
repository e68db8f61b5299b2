// Exchange-file text for tests: records numbered from 1, shared vertex points and edge curves,
// planar quadrilateral faces over box corners, a torus patch.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvxtest {

using Corner = std::array<double, 3>;
using Quad = std::array<int, 4>;

// Corners of the box from its origin; every face runs counter-clockwise seen from outside.
inline const std::vector<Quad> kBoxQuads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

inline std::vector<Corner> boxCorners(Corner o, double s)
{
    std::vector<Corner> out;
    for (const Corner& c : std::vector<Corner>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}})
        out.push_back({o[0] + s * c[0], o[1] + s * c[1], o[2] + s * c[2]});
    return out;
}

inline std::string real(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10f", v);
    return buffer;
}

inline std::string ref(int n)
{
    return "#" + std::to_string(n);
}

inline std::string refList(const std::vector<int>& ids)
{
    std::string s = "(";
    for (size_t i = 0; i < ids.size(); ++i) s += (i ? "," : "") + ref(ids[i]);
    return s + ")";
}

inline Corner minus(const Corner& a, const Corner& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline Corner unit(const Corner& a)
{
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return {a[0] / l, a[1] / l, a[2] / l};
}

inline Corner cross(const Corner& a, const Corner& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Records of planar quadrilateral faces, numbered from 1; vertex points and edge curves are shared
// through the points' keys, so faces written in several calls share what their keys share.
class Writer {
public:
    int add(const std::string& record)
    {
        const int n = next++;
        text += ref(n) + "=" + record + ";\n";
        return n;
    }
    int point(const Corner& c)
    {
        return add("CARTESIAN_POINT('',(" + real(c[0]) + "," + real(c[1]) + "," + real(c[2]) + "))");
    }
    int direction(const Corner& c)
    {
        return add("DIRECTION('',(" + real(c[0]) + "," + real(c[1]) + "," + real(c[2]) + "))");
    }
    // The vertex point of a corner key (made on first use).
    int vertex(int key, const Corner& c)
    {
        auto& v = vertices[key];
        if (!v.id) {
            v.point = point(c);
            v.id = add("VERTEX_POINT(''," + ref(v.point) + ")");
            v.at = c;
        }
        return v.id;
    }
    // An oriented edge from key a to key b over a shared line edge curve.
    int orientedEdge(int a, int b)
    {
        const auto key = std::minmax(a, b);
        auto& e = edges[key];
        if (!e) {
            const Corner& p = vertices[key.first].at;
            const Corner d = minus(vertices[key.second].at, p);
            const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const int vec = add("VECTOR(''," + ref(direction(unit(d))) + "," + real(length) + ")");
            const int line = add("LINE(''," + ref(vertices[key.first].point) + "," + ref(vec) + ")");
            e = add("EDGE_CURVE(''," + ref(vertices[key.first].id) + "," + ref(vertices[key.second].id) + "," +
                    ref(line) + ",.T.)");
        }
        return add("ORIENTED_EDGE('',*,*," + ref(e) + "," + (a < b ? ".T." : ".F.") + ")");
    }
    int plane(const Corner& o, const Corner& a, const Corner& d)
    {
        const Corner x = unit(minus(a, o));
        const Corner z = unit(cross(minus(a, o), minus(d, o)));
        const int axis = add("AXIS2_PLACEMENT_3D(''," + ref(point(o)) + "," + ref(direction(z)) + "," +
                             ref(direction(x)) + ")");
        return add("PLANE(''," + ref(axis) + ")");
    }
    // Faces over the corners (keys from keyBase); poly writes POLY_LOOPs of face surfaces; the
    // face numbered failFace gets a surface that does not exist.
    std::vector<int> faces(const std::vector<Corner>& corners, const std::vector<Quad>& quads, int keyBase, bool poly,
                           int failFace = -1, const std::map<int, int>& keyOf = {},
                           const std::map<int, int>& surfaceOf = {})
    {
        auto keyFor = [&](int i) {
            const auto it = keyOf.find(i);
            return it == keyOf.end() ? keyBase + i : it->second;
        };
        std::vector<int> out;
        for (size_t f = 0; f < quads.size(); ++f) {
            const Quad& q = quads[f];
            for (int i : q) vertex(keyFor(i), corners[i]);
            int loop;
            if (poly) {
                std::vector<int> pts;
                for (int i : q) pts.push_back(vertices[keyFor(i)].point);
                loop = add("POLY_LOOP(''," + refList(pts) + ")");
            } else {
                std::vector<int> oriented;
                for (int k = 0; k < 4; ++k) oriented.push_back(orientedEdge(keyFor(q[k]), keyFor(q[(k + 1) % 4])));
                loop = add("EDGE_LOOP(''," + refList(oriented) + ")");
            }
            const int bound = add("FACE_OUTER_BOUND(''," + ref(loop) + ",.T.)");
            const auto given = surfaceOf.find(static_cast<int>(f));
            const int surface = static_cast<int>(f) == failFace ? 999999
                                : given != surfaceOf.end()     ? given->second
                                                               : plane(corners[q[0]], corners[q[1]], corners[q[3]]);
            out.push_back(add(std::string(poly ? "FACE_SURFACE" : "ADVANCED_FACE") + "('',(" + ref(bound) + ")," +
                              ref(surface) + ",.T.)"));
        }
        return out;
    }

    std::string text;

private:
    struct Vertex {
        int id = 0;
        int point = 0;
        Corner at{};
    };
    int next = 1;
    std::map<int, Vertex> vertices;
    std::map<std::pair<int, int>, int> edges;
};

// The torus of radii 10 and 3 about the z axis through the origin.
constexpr double kPatchTorusMajor = 10, kPatchTorusMinor = 3;
// The patch's half widths: rotation angles within +-30 degrees, tube angles within +-40 degrees,
// so the patch lies across both seams of the torus (as senders' patches often do).
constexpr double kPatchHalfRotation = M_PI / 6, kPatchHalfTube = 40 * M_PI / 180;

inline int torusSurface(Writer& w)
{
    const int axis = w.add("AXIS2_PLACEMENT_3D(''," + ref(w.point({0, 0, 0})) + "," + ref(w.direction({0, 0, 1})) + "," +
                           ref(w.direction({1, 0, 0})) + ")");
    return w.add("TOROIDAL_SURFACE(''," + ref(axis) + "," + real(kPatchTorusMajor) + "," + real(kPatchTorusMinor) + ")");
}

// A face on the patch bounded by two parallels and two tube circles; its one loop runs
// counter-clockwise about the torus's outward normal unless turned. Vertex keys 0 to 3 are the
// corners (-u, -v), (u, -v), (u, v), (-u, v). Returns the face's record number; edges (when given)
// gets the edge curves, the first two running counter-clockwise.
inline int torusPatchFace(Writer& w, bool turned, bool sameSense, std::vector<int>* edges = nullptr)
{
    const double R = kPatchTorusMajor, r = kPatchTorusMinor;
    const double us[4] = {-kPatchHalfRotation, kPatchHalfRotation, kPatchHalfRotation, -kPatchHalfRotation};
    const double vs[4] = {-kPatchHalfTube, -kPatchHalfTube, kPatchHalfTube, kPatchHalfTube};
    for (int k = 0; k < 4; ++k)
        w.vertex(k, {(R + r * std::cos(vs[k])) * std::cos(us[k]), (R + r * std::cos(vs[k])) * std::sin(us[k]), r * std::sin(vs[k])});
    auto circle = [&](const Corner& centre, const Corner& axis, const Corner& x, double radius) {
        const int place = w.add("AXIS2_PLACEMENT_3D(''," + ref(w.point(centre)) + "," + ref(w.direction(axis)) + "," +
                                ref(w.direction(x)) + ")");
        return w.add("CIRCLE(''," + ref(place) + "," + real(radius) + ")");
    };
    // Parallels run counter-clockwise about z, tube circles from the outer equator towards +z.
    auto parallel = [&](double v) { return circle({0, 0, r * std::sin(v)}, {0, 0, 1}, {1, 0, 0}, R + r * std::cos(v)); };
    auto tube = [&](double u) {
        return circle({R * std::cos(u), R * std::sin(u), 0}, {std::sin(u), -std::cos(u), 0}, {std::cos(u), std::sin(u), 0}, r);
    };
    auto edge = [&](int a, int b, int curve) {
        return w.add("EDGE_CURVE(''," + ref(w.vertex(a, {})) + "," + ref(w.vertex(b, {})) + "," + ref(curve) + ",.T.)");
    };
    const int curves[4] = {edge(0, 1, parallel(-kPatchHalfTube)), edge(1, 2, tube(kPatchHalfRotation)),
                           edge(3, 2, parallel(kPatchHalfTube)), edge(0, 3, tube(-kPatchHalfRotation))};
    if (edges) edges->assign(curves, curves + 4);
    const bool along[4] = {true, true, false, false};
    std::vector<int> oriented;
    for (int k = 0; k < 4; ++k) {
        const int e = turned ? 3 - k : k;
        oriented.push_back(w.add("ORIENTED_EDGE('',*,*," + ref(curves[e]) + "," + (along[e] != turned ? ".T." : ".F.") + ")"));
    }
    const int bound = w.add("FACE_BOUND(''," + ref(w.add("EDGE_LOOP(''," + refList(oriented) + ")")) + ",.T.)");
    return w.add("ADVANCED_FACE('',(" + ref(bound) + ")," + ref(torusSurface(w)) + "," + (sameSense ? ".T." : ".F.") + ")");
}

} // namespace qvxtest
