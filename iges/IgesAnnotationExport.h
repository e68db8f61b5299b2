// Writing the model's annotation as IGES: the general notes of a text list, the leaders of a
// leader record, the parts of an angular dimension and the placement of a main entity.
#pragma once
#include <vector>

#include "foundation/SpTbasicARRAY.h"

class SpTdbANGULARdimension;
class SpTdbARCdata;
class SpTdbDRAWINGbase;
class SpTdbLEADERdata;
class SpTigesAent;
class SpTigesCOPIOUSdata;
class SpTigesFILEctx;
class SpTigesGENERALnote;
class SpTigesLEADER;
class SpTtextSTRING;

// A new note whenever the text axes change, the axes its matrix; the first note is the one
// referenced, the others stand alone.
std::vector<SpTigesGENERALnote*> makeIgesNotes(SpTdbDRAWINGbase& owner, const SpTbasicARRAY<SpTtextSTRING>& texts,
                                               SpTigesFILEctx& file);
// A leader for point 0's arrowhead, then one for point 1's; one without an arrowhead for a
// record that has none; nothing for a record of fewer than two points without arrowheads.
std::vector<SpTigesLEADER*> makeLeaderRecordLeaders(SpTdbDRAWINGbase& owner, const SpTdbLEADERdata& record,
                                                    SpTigesFILEctx& file);
// The point halfway along the record's arc from point 0 to point 1.
void arcMidpointOfRecord(const SpTdbARCdata& record, double* out);

// What an angular dimension references: always two leaders (the first of each arc record, or
// the remaining end of a single record), its witness lines and its notes.
struct SpTigesANGULARparts {
    SpTigesLEADER* leader1 = nullptr;
    SpTigesLEADER* leader2 = nullptr;
    SpTigesCOPIOUSdata* witness1 = nullptr;
    SpTigesCOPIOUSdata* witness2 = nullptr;
    std::vector<SpTigesGENERALnote*> notes;
};
SpTigesANGULARparts makeAngularIgesParts(SpTdbANGULARdimension& dim, SpTigesFILEctx& file);

// The entity's matrix followed by the annotation's placement, or a new matrix of the placement.
void applyPlacementMatrix(SpTdbDRAWINGbase& annotation, SpTigesAent& entity, SpTigesFILEctx& file);

// Connects the conversion slot of the annotation classes and drawings.
void installIgesAnnotationExport();
