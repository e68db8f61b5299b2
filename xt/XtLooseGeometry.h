// Free curves and surfaces as XT bodies for the writer: a curve (or a composite curve's segment)
// as a wire body of one edge, a surface as a sheet body of one face over its whole parameter range.
#pragma once
#include "xt/SpTxtOUTnodes.h"

class SpTcolor;
class SpTdbENTITY;
class SpTdbTOPbsplSRF;
class SpTdrawPATH;
class SpTgeomBSPLcrv;
class SpTviewMATRIX;
class XtNodeBuilder;

// The wire body of the entity's curve, scaled by the matrix when one is given; null without a
// curve. The edge takes the entity's colour (on the path first, when one is given) unless that
// is the default colour, else the inherited colour. The body node is not in the node table: the
// caller places it.
SpTxtOUT<SpTxtBODY>* curveToXtWireBody(const SpTdbENTITY& entity, SpTgeomBSPLcrv* curve, XtNodeBuilder& builder,
                                       const SpTviewMATRIX* matrix, const SpTcolor* colour = nullptr,
                                       const SpTdrawPATH* path = nullptr);
// The entity's colour on the path (when one is given), else its own; null when that is the default
// colour. A composite curve hands it (else its inherited colour) to its segments.
SpTcolor* xtOwnColour(const SpTdbENTITY& entity, const SpTdrawPATH* path);
// The sheet body of the surface (a solid when the surface closes on itself), through a model
// body that belongs to no model; null when the surface gives no face. The face takes the
// surface's colour (on the path first); faces without one get the inherited colour.
SpTxtOUT<SpTxtBODY>* surfaceToXtSheetBody(SpTdbTOPbsplSRF& surface, XtNodeBuilder& builder, const SpTviewMATRIX* matrix,
                                          const SpTcolor* colour = nullptr, const SpTdrawPATH* path = nullptr);
