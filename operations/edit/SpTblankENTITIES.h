// Hiding and showing: the operation that hides picked objects or faces (Show menu 32815, 32816)
// and the model-wide routines the Show menu, the show-only modes and the assembly tree call.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTassemblyTREEport;
class SpTdbENTITY;
class SpTdrawPATH;

class SpTblankENTITIES : public SpToper {
public:
    // Mode 1 hides whole objects or occurrences; any other mode faces.
    explicit SpTblankENTITIES(int32_t mode);
    bool execute() override;
};

// Hides one occurrence (a non-empty path) or the whole entity (no path). Hiding under a path
// first clears the entity's hiding below that path, the whole-entity flag included.
void blankEntity(const SpTdrawPATH* path, SpTdbENTITY* entity);
// Shows one hidden occurrence while everything hidden beside it stays hidden: a hidden enclosing
// occurrence is shown with only the members on the way down; a face of a hidden body is shown
// with only that face.
void showEntityOnPath(SpTdbENTITY* entity, const SpTdrawPATH* path, SpTassemblyTREEport* tree);
// Hides every top entity of the current model as a whole.
void blankAllTopEntities();
// The Show menu filters by the first set bit of 0x20, 0x40, 0x80, 0x100; the walk descends into
// assemblies.
void blankEntitiesByFilter(int32_t showModeFlags);
// Shows everything; the dimensions measured in a coordinate system that is not active stay hidden.
void unblankAll();

// The two hide commands and their title ids.
void registerBlankCommands();
