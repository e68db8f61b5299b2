// Polygon meshes as XT bodies of planar faces: an indexed mesh with shared edges and one XT
// vertex per fan of facets around a mesh point, a facet list or a single facet as faces that share
// nothing.
#pragma once
#include "xt/SpTxtOUTnodes.h"

class SpTcolor;
class SpTdbPOLYGON;
class SpTviewMATRIX;
class XtNodeBuilder;
struct SpTfacetREC;

// The polygon as one XT body (solid when its mesh is closed, else a sheet), scaled by the matrix
// when one is given; null when no facet makes a face. The body is not in the node table: the
// caller places it. colour: the faces' colour when the polygon has none of its own; nameOverride
// replaces a default "Polygon" name. Facets left out (degenerate or empty) are counted in one
// warning.
SpTxtOUT<SpTxtBODY>* polygonToXt(SpTdbPOLYGON& polygon, XtNodeBuilder& builder, const SpTviewMATRIX* matrix,
                                 const SpTcolor* colour, const char16_t* nameOverride);
// One facet of a facet list as a sheet body of its own, named and coloured after the polygon.
SpTxtOUT<SpTxtBODY>* facetToXtBody(const SpTfacetREC& facet, SpTdbPOLYGON& polygon, XtNodeBuilder& builder,
                                   const SpTviewMATRIX* matrix);
