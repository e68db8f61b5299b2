// The view's right-click menus on what lies under the cursor: the object menu (173) and the LCS
// menu (194) with their grey items, and the renaming that Change Name does. The view's own
// members that open them and run their commands are defined with them (ViewContextMenus.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class SpTdbENTITY;
class SpTdbNAMEregistry;

enum SpTcontextCOMMAND : int32_t {
    kObjectQueryProperty = 33042,
    kObjectChangeColor = 33043,
    kObjectHide = 33044,
    kObjectDelete = 33045,
    kObjectChangeName = 33103,
    kLcsQueryProperty = 33171,
    kLcsSetActive = 33176,
    kLcsHide = 33177,
    kLcsDelete = 33178,
};

struct SpTcontextITEM {
    int32_t id;
    const char* text;
    bool enabled;
};

// The items, in menu order, of the menu opened on an entity of the type: an LCS has the LCS menu,
// anything else the object menu. While an operation runs Delete is grey, and in the LCS menu Set
// As Active LCS too; an edge can only be queried; a face kept instead of its body cannot be
// deleted.
std::vector<SpTcontextITEM> contextMenuItems(int32_t entityType, bool operationRunning);
// Whether the command is one of the two menus' items, which the view runs; any other shows grey.
bool hasContextService(int32_t id);

enum class SpTrenameRESULT {
    renamed,
    taken,
};

// Change Name's test of one typed text: trimmed of white space at both ends (the trimmed text is
// left in `typed`, to be shown again), it becomes the entity's name unless an entity of the
// registry carries it; an empty text counts as taken.
SpTrenameRESULT renameEntity(SpTdbNAMEregistry& names, SpTdbENTITY& entity, std::u16string& typed);
