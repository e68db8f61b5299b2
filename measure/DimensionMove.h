// Keeping dimensions made here up to date and movable: regenerating every dimension of a model,
// refusing dimensions without a record for moving, the margin a label drag keeps, and the Move
// Dimension and Regenerate All Dimensions commands.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTdbDIMENSION;
class SpTdbENTITY;
struct SpTclickREC;
class SpTdbMODEL;

constexpr int32_t kMsgNotMovable = 62647;
constexpr int32_t kMsgImportedWontRegenerate = 62896;

// Rebuilds every dimension of the model (members of assemblies too) that has a record; when one
// without a record was met, one warning line says that imported dimensions will not regenerate.
// The number of dimensions without a record.
int32_t regenerateAllDimensions(SpTdbMODEL& model);
// A dimension with a record may be moved; anything else is refused, a dimension without a record
// with the line naming it.
bool acceptMovableDimension(const SpTdbENTITY* candidate);
// A mouse position the drag takes: inside the view less 10 pixels at the right and bottom.
bool insideDragMargin(int32_t x, int32_t y, int32_t width, int32_t height);
// One step of a label drag to the click (label point, view direction and screen up of the mouse
// position): an ordinate dimension whose label `subId` (from 1) was picked moves that label, the
// first move taking the others along; then the record takes the click and the dimension is rebuilt.
// False when the move is ignored: no record, or an ordinate label that cannot follow yet.
bool moveDimensionLabel(SpTdbDIMENSION& dimension, const SpTclickREC& click, int32_t subId, bool& firstMove);

constexpr int32_t kCmdMoveDimension = 33058;
constexpr int32_t kCmdRegenerateAllDimensions = 33180;

// Move Dimension: a dimension with a record picked, then its label dragged with the mouse.
class SpTmoveDIM : public SpToper {
public:
    SpTmoveDIM();
    // After the release: the extents and projection depth again, and a redraw.
    bool execute() override;
    // One drag step to the window point (y from the top); false when the move is ignored.
    bool dragTo(int32_t x, int32_t y);

    bool firstMove = true;
};

void registerDimensionMoveCommands();
