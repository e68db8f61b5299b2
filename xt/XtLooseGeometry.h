// Free curves and surfaces as XT bodies for the writer: a curve as a wire body of one edge, a
// surface as a sheet body of one face over its whole parameter range.
#pragma once
#include "xt/SpTxtOUTnodes.h"

class SpTdbTOPbsplCRV;
class SpTdbTOPbsplSRF;
class SpTviewMATRIX;
class XtNodeBuilder;

// The wire body of the curve, scaled by the matrix when one is given; null without a curve. The
// body node is not in the node table: the caller places it.
SpTxtOUT<SpTxtBODY>* curveToXtWireBody(SpTdbTOPbsplCRV& curve, XtNodeBuilder& builder, const SpTviewMATRIX* matrix);
// The sheet body of the surface (a solid when the surface closes on itself), through a model
// body that belongs to no model; null when the surface gives no face.
SpTxtOUT<SpTxtBODY>* surfaceToXtSheetBody(SpTdbTOPbsplSRF& surface, XtNodeBuilder& builder, const SpTviewMATRIX* matrix);
