// Show-only filters: one group, layer or view from the file drawn and picked alone, everything
// else hidden; the members' visibility step and the log of an empty choice.
#pragma once
#include <cstdint>
#include <vector>

class SpTdbDRAWING;
class SpTdbENTITY;
class SpTdbGROUP;
class SpTdbMODEL;
class SpTdrawPATH;
class SpTlayer;
class SpTview;

// The operations layer shows one hidden occurrence while what is hidden beside it stays hidden;
// the program fills this at start (unset, a member is shown only as a whole entity).
struct SpTshowONLYhooks {
    void (*showOnPath)(SpTdbENTITY* entity, const SpTdrawPATH* path) = nullptr;
};
extern SpTshowONLYhooks showOnlyHooks;

// Every top-level entity hidden as a whole, the hidden occurrences below each cleared first.
void hideAllEntities(SpTdbMODEL& model);
// Makes the members visible on every occurrence, and a face alone of its body.
void showMembersOnly(SpTdbMODEL& model, const std::vector<SpTdbENTITY*>& members);
// Releases the cosmetic items and logs so; false (and no line) when there were none.
bool clearCosmeticItems();
// The target alone in the given display mode; false, with the log line "<label> is emtpy" and
// nothing changed, when it has no member.
bool showOnlyGroup(SpTdbMODEL& model, SpTdbGROUP* group, int32_t mode);
bool showOnlyLayer(SpTdbMODEL& model, SpTlayer* layer, int32_t mode);
bool showOnlyView(SpTdbMODEL& model, SpTview* view, int32_t mode);
// The drawing alone, its plane facing the viewer and rotation kept to that plane; the first switch
// into this mode (`announce`) says so in the log.
void showOnlyDrawing(SpTdbDRAWING* drawing, bool announce);
