// What a read takes from kernel attributes (names, layers, line styles, blank marks, source ids,
// colours), the back-references that make shared kernel edges and vertices come out shared in the
// model, model groups from kernel groups, and the split of a body into one body per shell.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CELL;
class COEDGE;
class EDGE;
class ENTITY;
class SPAGROUP;
class VERTEX;
class SpTacisLIST;
class SpTcolor;
class SpTdbBODY;
class SpTdbEDGE;
class SpTdbENTITY;
class SpTdbGROUP;
class SpTdbMODEL;
class SpTdbTOPent;
class SpTdbVERTEX;
class SpTlayer;

// Told of every entity whose name in the file the model had taken already: (name wanted, name given).
using SpTacisSOURCErecorder = std::function<void(const char16_t* wanted, const char16_t* given)>;

// Narrow text is widened byte by byte (Latin-1) and cut to this many characters.
constexpr std::size_t kAcisTextLimit = 512;

// The text of a generic 8-bit or wide string attribute of that name; for "SpT_Name" without one,
// the name of the entity's first generic named attribute that is not one of the program's own
// marks; empty when none.
std::u16string getNameAttribute(const ENTITY* entity, const char* name);
// Every non-empty "SpT_Layer" value: the 8-bit ones first, then the wide ones.
void getLayerNames(const ENTITY* entity, std::vector<std::u16string>& names);
// "SpT_LineStyle" as an integer, else 0.
int32_t getLineStyle(const ENTITY* entity);
// "m_frmEntityId" as an integer, else -1.
int32_t getSourceEntityId(const ENTITY* entity);
bool hasBlankedAttribute(const ENTITY* entity);
// ATTRIB_RGB gives red, green, blue; else ATTRIB_COL gives a predefined colour entry (indices 0-7
// by the kernel's order, others the default colour); else the material colour. False for none.
bool getAcisColor(const ENTITY* entity, double& red, double& green, double& blue, SpTcolor*& entry);
// The colour to give a model entity (the entry, else red, green, blue through the colour table);
// null when the entity has none.
SpTcolor* acisModelColor(const ENTITY* entity);
// The entity added to each named layer, from the last name to the first (layer number 20).
void addToAcisLayers(SpTdbMODEL* model, const std::vector<std::u16string>& names, SpTdbTOPent* entity);

// Back-references: kernel edges and vertices point to the model edge or vertex built for them.
// Every reference set is recorded in the list; the model entities are also held in keep, so a
// reference never outlives what it names while the read runs.
struct SpTacisBACKrefs {
    std::vector<ENTITY*> marked;
    std::vector<SpTdbENTITY*>* keep = nullptr;
};
SpTdbEDGE* convertCoedgeEdge(COEDGE* coedge, double size, int32_t curvePreference, SpTdbMODEL* model,
                             SpTacisBACKrefs& refs, bool& thirdUse);
SpTdbEDGE* convertEdge(EDGE* edge, double size, int32_t curvePreference, SpTdbMODEL* model, SpTacisBACKrefs& refs);
SpTdbEDGE* findModelEdge(const ENTITY* entity);
SpTdbVERTEX* findModelVertex(const ENTITY* entity);
SpTdbVERTEX* convertVertex(VERTEX* vertex, SpTdbMODEL* model);
void setModelEdgeReference(ENTITY* entity, SpTdbEDGE* edge, SpTacisBACKrefs& refs);
void setModelVertexReference(ENTITY* entity, SpTdbVERTEX* vertex, SpTacisBACKrefs& refs);
// Removes both reference names from every recorded entity and empties the list.
void removeBackReferences(SpTacisBACKrefs& refs);
// Removes the references from the edges and vertices of every face of the cell.
void clearCellBackReferences(CELL* cell);

// The model group of a kernel group: members from the holder's group table (a member group is
// converted first, once; a group met again while it is being built is skipped with a warning),
// named, coloured, layered and blanked, added to the model. Null for a group without members.
SpTdbGROUP* convertAcisGroup(SpTacisLIST& holder, SPAGROUP* group, SpTdbMODEL* model,
                             const SpTacisSOURCErecorder* recorder);

// Appends the body and, when it has more than one shell, gives each shell a body of its own with
// the same name, colour, layers, blank flag and source id (the first body is left without shells).
void splitBodyByShells(SpTdbBODY* body, SpTdbMODEL* model, int32_t counter, const double* rgb, SpTcolor* entry,
                       const std::vector<std::u16string>& layers, const std::u16string& name, bool blanked,
                       std::vector<SpTdbTOPent*>& out, const SpTacisSOURCErecorder* recorder);
