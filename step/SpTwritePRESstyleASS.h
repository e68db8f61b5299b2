// Colours and layers of the AP214 writer: a style chain per colour and kind written once and
// shared, a STYLED_ITEM per written instance, layer assignments gathered for the file's end, and
// the presentation representation that closes an AP214 file.
#pragma once
#include <cstdint>

#include "foundation/SpTgenLIST.h"

class SpTcolor;
class SpTdbENTITY;
class SpTdbFACE;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTdrawPATH;
class SpTlayer;
class SpTstepPRESNlayerASS;
class SpTwriteSTEP;

// The PRESENTATION_STYLE_ASSIGNMENTs written for one colour; 0 where none was yet.
struct SpTwritePRESstyleASS {
    int32_t pointStyle = 0;
    int32_t curveStyle = 0;
    int32_t surfaceStyle = 0;
};

using SpTlayerLIST = SpTgenLIST<SpTlayer*>;

// The colour to write for the entity: its colour on the draw path, else its own, for a composite
// curve its first segment's; the fallback where that is none or the default colour. Null: none.
SpTcolor* exportColour(const SpTdbENTITY& entity, const SpTdrawPATH* path, SpTcolor* fallback);
// DRAUGHTING_PRE_DEFINED_COLOUR for the eight predefined colours, else COLOUR_RGB.
int32_t writeColour(SpTwriteSTEP& w, const SpTcolor& colour);

// Style chains end in a STYLED_ITEM on the instance; the layers are the entity's own, or the
// given ones when it has none (null: none).
void writeCurveStyle(SpTwriteSTEP& w, int32_t instance, SpTdbTOPent& entity, const SpTdrawPATH* path,
                     SpTcolor* fallback, const SpTlayerLIST* layers);
void writePointStyle(SpTwriteSTEP& w, int32_t instance, SpTdbTOPent& entity, const SpTdrawPATH* path,
                     SpTcolor* fallback, const SpTlayerLIST* layers);
void writeSurfaceStyle(SpTwriteSTEP& w, int32_t instance, SpTdbENTITY& entity, const SpTdrawPATH* path,
                       SpTcolor* fallback);
// For a body also every written face (one that carries its record number as a conversion mark)
// with its own colour and layers.
void writeSurfaceAndFaceStyles(SpTwriteSTEP& w, int32_t instance, SpTdbTOPent& entity, const SpTdrawPATH* path,
                               SpTcolor* fallback, const SpTlayerLIST* layers);
void writeEntityLayers(SpTwriteSTEP& w, int32_t instance, SpTdbTOPent& entity, const SpTlayerLIST* layers);
void writeFaceLayers(SpTwriteSTEP& w, int32_t instance, SpTdbFACE& face);
// The layer's assignment, made on first use; layers of one encoded name share it.
SpTstepPRESNlayerASS& layerAssignmentFor(SpTwriteSTEP& w, const SpTlayer& layer);
// Every layer assignment, a context and the MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION
// of all styled items; once, after all entities of an AP214 file.
int32_t writePresentationRepresentation(SpTwriteSTEP& w, SpTdbMODEL* model);
