// Assembly placements for the XT writer: an instance's transform as an XT transform node with the
// flags a reader goes by.
#pragma once
#include "xt/SpTxtTOPOLOGY.h"

class SpTviewMATRIX;

// XT transform flags: translation, rotation part off the identity, uniform scaling (rotation and
// translation divided by it), reflection, anything more general (shear, perspective, unequal
// scale factors).
enum : int32_t { kXformTranslated = 1, kXformRotated = 2, kXformScaled = 4, kXformReflected = 8, kXformGeneral = 16 };

// The transform's rotation part, translation (times the unit scale's factor when scale is given),
// scale and flags from the matrix.
void setXtTransformFromMatrix(SpTxtXFORM& xform, const SpTviewMATRIX& matrix, const SpTviewMATRIX* scale);

class SpTdbINSTANCE;
class SpTxtFILEcontext;

// An instance with nothing below it that an XT file holds (no body at any depth).
bool hasNoXtGeometry(const SpTdbINSTANCE& instance);

// The node table of one assembly file: the instance's root assembly at index 1, named after the
// instance, with an XT instance per placed member (its transform folded with the top instance's
// own placement on the first level only) and each definition and body converted once per file.
// scale: the unit scale of the model (translations times its factor) or null.
void initXtAssemblyContext(SpTxtFILEcontext& context, SpTdbINSTANCE& instance, const SpTviewMATRIX* scale);
