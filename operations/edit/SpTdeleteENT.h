// Deleting: the operations that delete picked objects (or their occurrences in assemblies) and
// picked faces, and the routines the view's and the tree's Delete commands share with them.
#pragma once
#include "display/pick/SpToper.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTdrawPATH.h"

#include <cstdint>
#include <vector>

class SpTdbENTITY;
class SpTdbMODEL;
class SpTdrawPATH;
class SpTentARGitem;

class SpTdeleteENT : public SpToper {
public:
    SpTdeleteENT();
    bool execute() override;
};

class SpTdeleteFACE : public SpToper {
public:
    SpTdeleteFACE();
    bool execute() override;
};

// The pick filter of Delete Objects: refuses an entity picked already, or one inside an occurrence
// picked already, with the "is selected already" line.
bool rejectAlreadySelected(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation);
// Whether deleting the picked occurrences (paths parallel to entities, null outside assemblies)
// would remove more than them: a repeated occurrence or an instance left empty.
bool deletionAffectsOthers(const std::vector<SpTdbENTITY*>& entities, const std::vector<const SpTdrawPATH*>& paths);
// True when the entity was picked inside an assembly and some top-level instance holds it more
// than once.
bool hasRepeatedOccurrence(const SpTdrawPATH* path, const SpTdbENTITY* entity);
// One occurrence a deletion removes: the entity and the instances down to it (none at the top).
struct SpTdeletedOCCURRENCE {
    SpTdbENTITY* entity;
    SpTrefHOLDER<SpTdrawPATH> path;
};
// Highlights every occurrence the deletion removes and hands them back in the model's order.
void highlightDeletionSet(SpTdbMODEL* model, const std::vector<SpTdbENTITY*>& entities,
                          const std::vector<const SpTdrawPATH*>& paths, std::vector<SpTdeletedOCCURRENCE>& out);
// Takes those highlights away again.
void removeDeletionHighlights(const std::vector<SpTdeletedOCCURRENCE>& occurrences);
// Asks before deleting the picked occurrences (showing what else goes when more does) and, on
// Yes, deletes them with the model's ready flag cleared and stores the new extents. False when
// the answer kept them; `rebuild` tells whether the model's display list must be built again.
bool confirmAndDelete(const std::vector<SpTdbENTITY*>& entities, const std::vector<const SpTdrawPATH*>& paths,
                      bool& rebuild);
// Deletes the entity: with a path every occurrence of it in every assembly, the instances left
// empty pruned; without one the top entity leaves the model. The transform kept for undo goes.
void removeOccurrence(const SpTdrawPATH* path, SpTdbENTITY* entity, SpTdbMODEL* model);
// Every entity of the type in the current model, top-level or inside assemblies.
void deleteAllOfType(int32_t typeCode);

// Delete Objects and Delete Faces by Picking, and their title ids.
void registerDeleteCommands();
