// Changing markups already made: dragging a window markup's text to another window position, and
// changing a markup's text (refused for Japanese or Korean text under another code page).
#pragma once
#include "display/pick/SpToper.h"

#include <climits>
#include <cstdint>

class SpTdbMARKUP;
class SpTentARGitem;
class SpTdrawPATH;

constexpr int32_t kCmdMoveMarkup = 32968;
constexpr int32_t kCmdModifyMarkup = 32969;

// Whether the markup commands have something to work on: in a drawing shown alone one of its
// members is a markup, otherwise the model (assembly members too) holds one. Move and Modify
// Markup Text and Delete All > Markups share it.
bool markupsPresent();

// Where a drag leaves the text: the position at the drag's start plus the mouse's way since the
// press; false (nothing changed) when that lies outside the view less its 10-pixel margin.
bool moveMarkupText(SpTdbMARKUP& markup, int32_t startX, int32_t startY, int32_t dx, int32_t dy, int32_t width,
                    int32_t height);

class SpTmoveMARKUP : public SpToper {
public:
    SpTmoveMARKUP();
    // The release position of the second argument, then a redraw.
    bool execute() override;
    // One step of the drag to the mouse position; false when the markup stays.
    bool dragTo(int32_t x, int32_t y);

    // The markup's position when the drag started; unset until the first move.
    int32_t startX = INT_MAX;
    int32_t startY = INT_MAX;
};

// The pick filter of Modify Markup Text: a markup in the Japanese font is refused unless the code
// page setting is 932, one in the Korean font unless it is 949 (with the message box).
bool acceptModifiableMarkup(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation);

class SpTmodifyMARKUP : public SpToper {
public:
    SpTmodifyMARKUP();
    bool execute() override { return false; }
};

void registerMarkupEditingCommands();
