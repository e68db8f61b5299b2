// Model topology into kernel topology: a body as one kernel body of one lump with its shells,
// faces, loops, coedges, shared edges and vertices; free and composite curves as wire bodies.
#pragma once
#include "foundation/SpTgenLIST.h"

#include <optional>

class BODY;
class ENTITY;
class SpTacisLIST;
class SpTcolor;
class SpTdbBODY;
class SpTdbENTITY;
class SpTdbTOPent;
class SpTdrawPATH;
class SpTlayer;
class SpTtolerances;
class SpTviewMATRIX;

// What the conversion asks of higher layers (filled at start-up); null members are not asked.
struct SpTacisWRITEhooks {
    // True when the solid's faces enclose a negative volume: it is written turned right side out.
    bool (*isBodyInsideOut)(SpTdbBODY& body, SpTtolerances& tol) = nullptr;
};
extern SpTacisWRITEhooks acisWriteHooks;

// Model vertices closer than this share one kernel vertex.
inline constexpr double kAcisVertexJoinTolerance = 1e-6;

// Whether the body is a solid whose faces enclose a negative volume (the hook's answer; false
// without the hook).
bool isSolidInsideOut(SpTdbBODY& body);

// The kernel body of a model body, or null when no face converts. path selects the occurrence's
// face and edge colours (may be null); named gives the body's name (the body's own for null);
// turnOver, when given, says whether the solid is written turned over (else the hook is asked).
// The model is left as it came.
BODY* convertBodyToAcis(SpTacisLIST& holder, SpTdbBODY& body, const SpTdrawPATH* path,
                        const SpTdbENTITY* named = nullptr, std::optional<bool> turnOver = std::nullopt);

// The wire body of a curve (type 1) or composite curve (type 13), placed by the matrix when one is
// given, or null; its edges carry the curve's layers, line style and blank mark.
BODY* convertCurveToWireBody(SpTacisLIST& holder, SpTdbTOPent& curve, const SpTdrawPATH* path,
                             SpTcolor* inheritedColour, const SpTgenLIST<SpTlayer*>* inheritedLayers,
                             const SpTviewMATRIX* matrix);

// Takes the model back-pointers ("SpTdbEDGEuse*", "SpTdbVERTEX*") off the entity's coedges and
// vertices.
void removeModelPointers(ENTITY* entity);
