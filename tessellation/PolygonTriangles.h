// The triangles the face mesher draws for one cell of a face: the kernel's polygons as fans, their
// inner sides turned to the shorter diagonal in space where that keeps every triangle in uv, and a
// curved face's triangles that lie where it meets one neighbour turned away.
#pragma once
#include <cstdint>
#include <vector>

struct SpTdispBDRYpt;

struct SpTpolygonCORNER {
    double uv[2];
    double xyz[3];
    // The model edge the corner lies on with its end vertices, or the model vertex it stands at;
    // null for a point inside the face.
    const void* edge = nullptr;
    const void* ends[2] = {nullptr, nullptr};
    const void* vertex = nullptr;
    // The faces of the edge's first use and its partner.
    const void* faces[2] = {nullptr, nullptr};
    // The ring point the corner stands at, for the ring's course between two corners.
    const SpTdispBDRYpt* point = nullptr;
};

// Triangles as corner numbers, three a triangle, counter-clockwise in uv. A side two triangles
// share is turned to the quad's other diagonal when that is shorter in space and both new
// triangles keep an area in uv, and never along a model edge; the sides of the cell are never moved, so the neighbours' meshes
// still meet them. On a cylinder a cell's triangles then run along its rulings: seen along the
// axis the wall stays a line, where a diagonal across two rim points made a sliver the rim's
// neighbour does not cover (single dark pixels inside a hole).
void turnToShorterDiagonals(const std::vector<SpTpolygonCORNER>& corners, std::vector<int32_t>& triangles);
// The corner's model edge, its ends and faces, and vertex from the boundary point it stands at (a
// cell corner or none: left as they are).
void placeCornerOnModel(const SpTdispBDRYpt* point, SpTpolygonCORNER& corner);
// A triangle whose three corners lie on the edges a face shares with one neighbour is the very
// triangle the neighbour's mesh makes when it joins the same three points (a plane's mesh often
// does, the triangle lying in the plane): the two then run its sides twice, each the other way, a
// fold. A curved face leaves such triangles to its neighbour: each is turned, with a triangle
// beside it whose third corner lies off those edges, to their quad's other diagonal, when both new
// triangles keep an area in uv with the turn of the one beside, face in space as it does, and the
// new side does not run along a model edge. So is an inner side that joins two points of one
// neighbour's meeting across the face (their ring runs away from it: a waist of the face), which
// the neighbour's mesh may take too, where the quad's other diagonal is no such side. The cell's
// outline stays as it was.
void turnEdgeTriangles(const std::vector<SpTpolygonCORNER>& corners, std::vector<int32_t>& triangles);
