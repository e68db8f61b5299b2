// The model as kernel entities for a SAT or SAB save: bodies, wire bodies, points and coordinate
// systems with their names, colours, layers, line styles and blank marks, assembly instances
// flattened into their occurrences, and the file write itself.
#pragma once
#include "foundation/SpTgenLIST.h"
#include "platform/kernel/ENTITY.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

class SpTacisLIST;
class SpTcolor;
class SpTdbENTITY;
class SpTdbLCS;
class WCS;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTdrawPATH;
namespace qvxos {
class SafeFileSet;
}
class SpTlayer;
class SpTviewMATRIX;

// The kernel colour index of a predefined colour 1 to 8 (by its table position), else -1.
int acisColourIndex(const SpTcolor* colour);
// ATTRIB_COL for predefined colours 1 to 8, ATTRIB_RGB for any other; nothing for none or the
// default colour.
void setAcisColor(ENTITY* kernelEntity, const SpTcolor* colour);
// One "SpT_Layer" per layer of the model entity's own list, or of inheritedLayers when it has none.
void setAcisLayers(ENTITY* kernelEntity, const SpTdbENTITY& modelEntity, const SpTgenLIST<SpTlayer*>* inheritedLayers);
void setAcisLayerName(ENTITY* kernelEntity, const SpTlayer& layer);
// "SpT_LineStyle" for styles other than 0 and 1.
void setAcisLineStyle(ENTITY* kernelEntity, int32_t lineStyle);
// "SpT_Blanked" = 1, once.
void setAcisBlanked(ENTITY* kernelEntity);
// "SpT_Name": wide text when the write version's major number is above 15, else 8-bit.
void setAcisName(ENTITY* kernelEntity, const SpTdbENTITY& modelEntity);

// A kernel coordinate system for the model's one, named and coloured after it; null when the
// kernel refuses it.
WCS* lcsToAcisWcs(const SpTdbLCS& lcs);

// Fills the holder with the model's coordinate systems, every convertible top-level entity of
// the model (top-level instances left out with skipInstances) and, when drawings are written,
// the curves and points of the drawings, in millimetres scaled to the model's unit, then the
// model's groups as kernel groups.
void fillAcisListFromModel(SpTacisLIST& holder, SpTdbMODEL* model, bool skipInstances);

// Fills the holder with the given top-level entities only: no coordinate systems; an instance
// is flattened with its own colour and no group around it; model groups keep the members among
// the entities. With borrowed the holder leaves the
// kernel entities to whoever takes them over.
void fillAcisListFromEntities(SpTacisLIST& holder, const std::vector<SpTdbTOPent*>& entities, SpTdbMODEL* model,
                              bool borrowed);
// Fills the holder with the entities of the layers, layer by layer in list order; an entity on
// more than one of them is written once.
void fillAcisListFromLayers(SpTacisLIST& holder, const std::vector<SpTlayer*>& layers, SpTdbMODEL* model);

// One top-level entity (or a member of an instance's definition) into output.
void convertEntityToAcis(SpTacisLIST& holder, SpTdbTOPent& entity, const SpTviewMATRIX* matrix, SpTdrawPATH* path,
                         SpTcolor* inheritedColour, const SpTgenLIST<SpTlayer*>* inheritedLayers, SpTdbMODEL* model,
                         ENTITY_LIST& output);

// Writes the model as one SAT file, or SAB when the extension is "sab" (any case), through a
// temporary beside the target: "Writing file", then "Done writing file", or "Fail to write file"
// with the earlier file kept.
bool writeAcisModelFile(SpTdbMODEL* model, const char16_t* path);
// Writes one SAT (text) or SAB file of what fill puts into a fresh holder, through a temporary
// beside the target, with the same messages. Given a set, the file joins it and is put in place
// by the set's commit, which logs its "Done writing file" (none when the commit fails).
bool writeAcisFilledFile(const char16_t* path, bool text, const std::function<void(SpTacisLIST&)>& fill,
                         qvxos::SafeFileSet* set = nullptr);
// The same safe write and messages around a save into the stream the function is given.
bool writeAcisStreamFile(const char16_t* path, const std::function<bool(std::FILE*)>& save,
                         qvxos::SafeFileSet* set = nullptr);
