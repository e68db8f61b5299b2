// The presentation index of a read: styled items and layer assignments indexed by the instance
// they style or hold, so that each model entity made from an instance gets its colour and
// layers.
#pragma once
#include <cstdint>

#include "foundation/SpTgenLIST.h"

class SpTcolor;
class SpTdbENTITY;
class SpTdbMODEL;
class SpTstepREADctx;
class SpTstepSTYLEDitem;

// Model entity types that style colours apply to.
enum SpTstepSTYLEDtype : int32_t {
    styledCurve = 1,
    styledSurface = 2,
    styledPoint = 3,
    styledNote = 4,
    styledBody = 11,
    styledFace = 22,
    styledEdge = 23,
};

// Fills and sorts the index; makes the model's layers.
void buildPresentationIndex(SpTstepREADctx& ctx, SpTdbMODEL* model);
// Fills the item's colour slots once.
void resolveStyledItem(SpTstepSTYLEDitem& item, SpTstepREADctx& ctx);
// The colour of the item's slot for an entity type (with its surface priority), or null.
SpTcolor* styleColourFor(SpTstepSTYLEDitem& item, int32_t entityType, int32_t& priority, SpTstepREADctx& ctx);
// The colour the index gives an entity type under the instance number, or null.
SpTcolor* indexedStyleColour(SpTstepREADctx& ctx, int32_t entityType, int32_t number);
// Gives an entity without a colour of its own the style colour indexed under the number.
void applyStyleColour(SpTstepREADctx& ctx, SpTdbENTITY* entity, int32_t number);
void applyStyleColourToList(SpTstepREADctx& ctx, const SpTgenLIST<SpTdbENTITY*>& list, int32_t number);
// Puts the entity on every layer paired with the number.
void applyStyleLayers(SpTstepREADctx& ctx, SpTdbENTITY* entity, int32_t number);
void applyStyleLayersToList(SpTstepREADctx& ctx, const SpTgenLIST<SpTdbENTITY*>& list, int32_t number);
// The colour of a CURVE_STYLE or of the rendering properties of a CURVE_STYLE_RENDERING.
SpTcolor* colourOfCurveStyle(SpTstepREADctx& ctx, int32_t ref);
