// The candidate producers of the extreme-point search: they sample through the tessellation, a
// layer above this one, so the drivers here reach them through pointers their owner fills.
#pragma once
#include "algorithms/SpTextremeSEARCH.h"
#include "modeldb/SpTdrawPATH.h"

class SpTdbENTITY;
class SpTdbEDGE;
class SpTdbFACE;
class SpTtolerances;

// Called with each top-level entity; true leaves it out.
using SpTextremeFILTER = bool (*)(const SpTdbENTITY* entity);

// What the vertex pass found per row: the values box over vertices, point entities and polygon
// vertices, and for each row the last winner (a vertex or point entity, or a polygon vertex)
// with a copy of its instance path. A row holds one kind of winner at a time.
struct SpTvertexEXTREMES {
    SpTboxREC values{3};
    SpTdbENTITY* points[kExtremeRows] = {};
    SpTpolyVERTEXref polygonVertices[kExtremeRows];
    SpTdrawPATH paths[kExtremeRows];
};

struct SpTextremeCOLLECTORS {
    void (*vertexExtremes)(SpTextremeSEARCH& search, SpTdbENTITY* entity, SpTdrawPATH* path,
                           SpTextremeFILTER filter, SpTvertexEXTREMES& found) = nullptr;
    void (*candidates)(SpTextremeSEARCH& search, SpTdbENTITY* entity, SpTdrawPATH* path, SpTextremeFILTER filter,
                       SpTtolerances& tol) = nullptr;
    void (*faceCandidates)(SpTextremeSEARCH& search, SpTdbFACE* face, SpTdrawPATH* path, SpTtolerances& tol) = nullptr;
    void (*edgeCandidates)(SpTextremeSEARCH& search, SpTdbEDGE* edge, SpTdrawPATH* path, SpTtolerances& tol) = nullptr;
};
extern SpTextremeCOLLECTORS extremeCollectors;
