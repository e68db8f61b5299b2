// A whole B-spline surface triangulated over its sampling grid into a triangle list (corner
// records with point, normal, uv and the collapsed side a corner stands for, counter-clockwise in
// uv), and the surface as an indexed export mesh with merged vertices and per-vertex normals.
#pragma once
#include "tessellation/SpTsrfTRIlist.h"

#include <cstdint>

class SpTgeomBSPLsrf;
class SpTpolyMESH;
class SpTtolerances;
struct SpTvecARRAY;

// The caller owns the list. Two triangles per grid cell, none with two corners on a collapsed side.
SpTsrfTRIlist* surfaceTriangleList(SpTgeomBSPLsrf* surface, double scale, SpTtolerances& tol);
// normal i belongs to vertex i; triangles that collapse in the merge are dropped.
void tessellateSurfaceToMesh(SpTpolyMESH& mesh, SpTgeomBSPLsrf* surface, SpTvecARRAY& normals, SpTtolerances& tol);
