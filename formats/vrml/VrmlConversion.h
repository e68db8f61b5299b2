// The assembly pieces every VRML conversion builds with: definitions wrapping entities,
// instances of them, and the sorting of a conversion's output into instances and plain entities.
#pragma once
#include "formats/vrml/SpTvrmlNODES.h"

#include <string>
#include <vector>

class SpTdbINSTANCE;
class SpTdbINSTgroup;
class SpTdbTOPent;

// A new definition (held by the caller) whose members are the entities, taken out of the
// model's list; each member gets the matrix first unless it is null.
SpTrefHOLDER<SpTdbINSTgroup> wrapInDefinition(SpTdbMODEL* model, const std::vector<SpTdbTOPent*>& members,
                                              const std::u16string& name, const SpTviewMATRIX* matrix = nullptr);
// A new instance of the definition in the model; not top-level.
SpTdbINSTANCE* newMemberInstance(SpTdbMODEL* model, SpTdbINSTgroup* definition, const std::u16string& name);
// Sorts the output: a definition gets a new instance (named as given; with moveColor its own
// colour moves onto the instance), instances go on as they are; both into instances, the rest
// into plain.
void sortIntoInstances(SpTdbMODEL* model, const SpTvrmlOUTlist& list, const std::u16string& instanceName,
                       bool moveColor, std::vector<SpTdbTOPent*>& instances, std::vector<SpTdbTOPent*>& plain);
// The geometry's entities appended, or, for a shared node, one unnamed definition of them that
// the node keeps.
void emitNodeEntities(SpTvrmlENTITY& node, SpTdbMODEL* model, const std::vector<SpTdbTOPent*>& made,
                      SpTvrmlOUTlist& out);
bool isIdentity(const SpTviewMATRIX& m);
