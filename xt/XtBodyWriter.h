// A model B-rep body as an XT body for the writer: regions, shells, faces, loops, fins, shared
// edges and vertices, edges that run off their faces written as tolerant edges with curves on
// their fins, and the body's name and colours.
#pragma once
#include <cstdint>
#include <vector>

#include "xt/SpTxtOUTnodes.h"

class SpTcolor;
class SpTdbBODY;
class SpTdbEDGE;
class SpTtolerances;
class SpTviewMATRIX;
class XtNodeBuilder;

// What the writer asks of higher layers (filled at start-up); null members are not asked.
struct SpTxtWRITEhooks {
    // True when the body's faces enclose a negative volume: it is written turned right side out.
    bool (*isBodyInsideOut)(SpTdbBODY& body, SpTtolerances& tol) = nullptr;
};
extern SpTxtWRITEhooks xtWriteHooks;

// The XT body of a model body (solid: an outer void region and a solid one, one void region per
// further shell; open: its first shell in one region), scaled by the matrix when one is given.
// The body node is not in the node table: the caller places it. colour: the colour of faces that
// have none of their own and whose body has none; nameOverride replaces a default "Body" name.
// The model is left as it came.
SpTxtOUT<SpTxtBODY>* modelBodyToXt(SpTdbBODY& body, XtNodeBuilder& builder, const SpTviewMATRIX* matrix,
                                   const SpTcolor* colour, const char16_t* nameOverride);

// The tolerance an edge is written with: 0 (exact) when its uses have no p-curves or its curve
// lies within 5e-9 of its faces, else how far its p-curves stray from it; both times scale. When
// its p-curves stray more than ten times as far as its curve lies from its faces, they are no
// description of it: keepCurve (when given) is set and the curve's distance is answered, the edge
// to be written with its own curve.
double xtEdgeTolerance(SpTdbEDGE& edge, double scale, SpTtolerances& tol, bool* keepCurve = nullptr);

// Regions of a body the writers build: a new region of the type ('V' or 'S') owned by the body,
// and a body-less front shell of the region whose front faces are the shell's faces.
SpTxtOUT<SpTxtREGION>* xtRegion(XtNodeBuilder& builder, SpTxtOUT<SpTxtBODY>& body, char type);
SpTxtOUT<SpTxtSHELL>* xtFrontShell(XtNodeBuilder& builder, SpTxtOUT<SpTxtSHELL>& shell, SpTxtOUT<SpTxtREGION>& region);
// The body's first shell in its regions: a sheet's one void region whose front is the shell
// itself; a solid's outer void region (with a front shell) before the solid region holding the
// shell. The region the shell sits in.
SpTxtOUT<SpTxtREGION>* placeXtFirstShell(XtNodeBuilder& builder, SpTxtOUT<SpTxtBODY>& body, SpTxtOUT<SpTxtSHELL>& shell,
                                         bool solid);
// Each vertex's fins chained in the order given, from the vertex's own fin; tolerant edges widen
// the tolerance of the vertices they end at.
void linkXtFinsAtVertices(const std::vector<SpTxtOUT<SpTxtHEDGE>*>& fins);
