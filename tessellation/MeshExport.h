// Indexed meshes with merged vertices for the writers of face sets: the builder that collects a
// face's triangles through a vertex grid, its triangle and quad appends, and the conversion of a
// polygon's facet list.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTfacetREC.h"
#include "modeldb/SpTpolyMESH.h"
#include "tessellation/SpTvtxGRID.h"

#include <cstdint>

class SpTfacetLIST;
struct SpTtessCONTEXT;

struct SpTmeshBUILDER {
    SpTvtxGRID grid;
    SpTvecARRAY* normals = nullptr; // normal of vertex i at vector i; the caller's
    SpTbasicARRAY<int32_t> indices{1};
    SpTtessCONTEXT* context = nullptr;
};

// Appended only when the three indices differ.
void builderAddTriangle(SpTmeshBUILDER& builder, int32_t a, int32_t b, int32_t c);
// A corner equal to its successor goes; nothing when a = c, b = d or more than one would go.
void builderAddQuad(SpTmeshBUILDER& builder, int32_t a, int32_t b, int32_t c, int32_t d);
// The mesh takes the builder's indices and the grid's vertices; vertices no triangle uses go,
// with their normals when the builder has any.
void finishMeshFromGrid(SpTpolyMESH& mesh, SpTmeshBUILDER& builder);
// The facets with their corners merged under the list's tolerance; facets that collapse go.
void facetListToMesh(SpTpolyMESH& mesh, const SpTfacetLIST& list);
