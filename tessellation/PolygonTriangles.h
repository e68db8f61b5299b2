// The triangles the face mesher draws for one cell of a face: the kernel's polygons as fans, their
// inner sides turned to the shorter diagonal in space where that keeps every triangle in uv.
#pragma once
#include <cstdint>
#include <vector>

struct SpTpolygonCORNER {
    double uv[2];
    double xyz[3];
    // The model edge the corner lies on with its end vertices, or the model vertex it stands at;
    // null for a point inside the face.
    const void* edge = nullptr;
    const void* ends[2] = {nullptr, nullptr};
    const void* vertex = nullptr;
};

// Triangles as corner numbers, three a triangle, counter-clockwise in uv. A side two triangles
// share is turned to the quad's other diagonal when that is shorter in space and both new
// triangles keep an area in uv, and never along a model edge; the sides of the cell are never moved, so the neighbours' meshes
// still meet them. On a cylinder a cell's triangles then run along its rulings: seen along the
// axis the wall stays a line, where a diagonal across two rim points made a sliver the rim's
// neighbour does not cover (single dark pixels inside a hole).
void turnToShorterDiagonals(const std::vector<SpTpolygonCORNER>& corners, std::vector<int32_t>& triangles);
