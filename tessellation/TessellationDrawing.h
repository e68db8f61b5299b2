// What the tessellation draws goes through these hooks, which the display layer fills with its GL
// calls: primitives of points with normals, and the pick names of faces' cells and triangles.
#pragma once
#include <cstdint>

// Primitive kinds, numbered as the GL modes they stand for.
enum : int {
    kDrawLines = 1,
    kDrawLineLoop = 2,
    kDrawTriangles = 4,
    kDrawQuads = 7,
    kDrawLineStrip = 3,
    kDrawTriangleFan = 6,
    kDrawQuadStrip = 8,
};

struct SpTtessDRAWhooks {
    void (*begin)(int kind) = nullptr;
    void (*normal)(const double* n) = nullptr;
    void (*vertex)(const double* p) = nullptr;
    void (*end)() = nullptr;
    // Pick names: a face's cell names are two entries on the name stack (see FaceMesher.h).
    void (*loadNames)(const uint32_t* names, int count) = nullptr;
    // One primitive of count points (3 doubles each, packed) drawn from a vertex array.
    void (*drawArray)(int kind, const double* points, int count) = nullptr;
};
extern SpTtessDRAWhooks tessDrawHooks;

// Null hooks draw nothing.
inline void drawBegin(int kind)
{
    if (tessDrawHooks.begin) tessDrawHooks.begin(kind);
}
inline void drawNormal(const double* n)
{
    if (tessDrawHooks.normal) tessDrawHooks.normal(n);
}
inline void drawVertex(const double* p)
{
    if (tessDrawHooks.vertex) tessDrawHooks.vertex(p);
}
inline void drawEnd()
{
    if (tessDrawHooks.end) tessDrawHooks.end();
}
inline void drawNames(const uint32_t* names, int count)
{
    if (tessDrawHooks.loadNames) tessDrawHooks.loadNames(names, count);
}
inline void drawPointArray(int kind, const double* points, int count)
{
    if (tessDrawHooks.drawArray) tessDrawHooks.drawArray(kind, points, count);
}
