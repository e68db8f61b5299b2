// The IGES-to-model conversion driver: which entities become top-level model entities, the
// common attributes of every converted entity (colour, source id, layers, views), unit scaling,
// the wrapping of several top assemblies into one and the processing summary.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SpTgenLIST.h"
#include "iges/SpTigesAent.h"

class SpTcolor;
class SpTdbENTITY;
class SpTdbLCS;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTigesFILEctx;

// A new list of the model's new top entities (the caller owns it).
SpTrefLIST<SpTdbTOPent>* convertIgesFile(SpTdbMODEL* model, SpTigesFILEctx& context,
                                         const SpTigesSOURCErecorder* recorder);

// Slot 5, else slot 6; a 416 only in form 1.
void convertInto(SpTigesAent* entity, SpTrefLIST<SpTdbTOPent>& results, SpTdbMODEL* model, bool topLevel,
                 const SpTigesSOURCErecorder* recorder);
// The gate every entity conversion passes first.
bool conversionVerdict(SpTigesAent& entity);
// Colour, "IgesEnt", layers, hiding, views (top level only) and "bnCnvt".
void recordConversion(SpTigesAent& entity, SpTdbTOPent* made, SpTdbMODEL* model, bool topLevel);
// Held by the colour table.
SpTcolor* entityColor(const SpTigesAent& entity);
bool isConversionRoot(const SpTigesAent& entity, bool& orphan);
SpTdbLCS* toLocalCoordinateSystem(SpTigesAent& entity, SpTdbMODEL* model, const SpTigesSOURCErecorder* recorder);
// Several new top assemblies holding bodies become members of one, named after the file; in the
// result list the wrapper takes their place.
void wrapTopAssemblies(int32_t countBefore, SpTdbMODEL* model, SpTigesFILEctx& context,
                       SpTrefLIST<SpTdbTOPent>& results);

// The entity's name as wide text (at most 511 bytes of it, never splitting a double-byte
// character); taken tells whether the model already uses it.
SpTwstr wideEntityName(const std::string& name, SpTdbMODEL* model, bool& taken);
// Records (asked, given) when the asked name was taken.
void recordRenamed(const SpTigesSOURCErecorder* recorder, const SpTwstr& asked, bool taken, const SpTdbENTITY* made);
// The model entities made from the entity ("bnCnvt"); empty when it is not converted.
std::vector<SpTdbENTITY*> convertedEntities(const SpTigesAent& entity);

// Calls f with every item of a ring list, in order.
template <class L, class F>
void forEachItem(const L& list, F&& f)
{
    const auto* n = list.head;
    for (; n; n = n->next == list.head ? nullptr : n->next) f(n->value);
}

// Model attribute names of converted entities.
constexpr const char* kIgesSourceAttr = "IgesEnt";
constexpr const char* kConvertedAttr = "bnCnvt";
