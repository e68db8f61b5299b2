// Moving a markup's text by dragging it, and changing its text through the markup text entry.
#include "measure/MarkupEditing.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/WindowPorts.h"
#include "foundation/CodePage.h"
#include "foundation/StringTable.h"
#include "measure/DimensionMove.h"
#include "measure/DimensionPlacement.h"
#include "measure/MarkupOperations.h"
#include "measure/MeasureFrame.h"
#include "display/SpTdrawITEM.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <cmath>

namespace {

// Lets the user drag a markup's text to another window position and retype the text of an existing
// markup. Both operations take the markup as argument 0, which pickedMarkup reads back when a step
// needs it. Drag callbacks and the final release both end in dragTo, which applies the whole
// displacement to a remembered start position. For retyping, this code only picks and filters; the
// text argument hands the markup to the text entry shared with markup creation.
enum : int32_t {
    kTitleMoveMarkup = 61332,
    kTitleModifyMarkup = 61333,
    kPromptDragMarkup = 62423,
    kPromptReleaseMarkup = 62424,
    kPromptModifyMarkup = 62425,
    kPromptMarkupText = 62421,
    kMsgForeignText = 62457,
};

constexpr int32_t kJapaneseFont = 5;
constexpr int32_t kKoreanFont = 7;
constexpr int32_t kReleaseX = 9;
constexpr int32_t kReleaseY = 10;

// The type test is what makes the downcast valid; with no pick yet, or another entity type,
// callers get null and must handle it.
SpTdbMARKUP* pickedMarkup(const SpToper& operation)
{
    const SpTentARGitem* item = lastPickedItem(operation, 0);
    SpTdbENTITY* entity = item ? item->entity() : nullptr;
    return entity && entity->type == kTypeMarkup ? static_cast<SpTdbMARKUP*>(entity) : nullptr;
}

void dragMarkupLabel(int32_t x, int32_t y, SpToper* operation)
{
    auto* move = static_cast<SpTmoveMARKUP*>(operation);
    if (move->dragTo(x, y) && windowPorts.view) windowPorts.view->redrawView();
}

void openModifyText(SpToper* operation)
{
    openMarkupModifyDialog(operation, pickedMarkup(*operation));
}

} // namespace

bool moveMarkupText(SpTdbMARKUP& markup, int32_t startX, int32_t startY, int32_t dx, int32_t dy, int32_t width,
                    int32_t height)
{
    // The sums are made in 64 bits because two 32-bit values can overflow: 2147483647 + 1 is
    // caught by the range test. Both coordinates are checked before either is stored.
    const int64_t x = int64_t(startX) + dx, y = int64_t(startY) + dy;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    if (!insideDragMargin(int32_t(x), int32_t(y), width, height)) return false;
    markup.screenX = int32_t(x);
    markup.screenY = int32_t(y);
    return true;
}

// Argument order matters: dragTo takes the press position from method 0, and execute reads the
// release from the results of argument 1.
SpTmoveMARKUP::SpTmoveMARKUP() : SpToper(kTitleMoveMarkup, 2)
{
    SpTrefHOLDER<SpTdragMETHOD> drag(new SpTdragMETHOD(1, loadString(kPromptDragMarkup), dragMarkupLabel));
    drag->allowedTypes.appendToList(kTypeMarkup);
    addArg(drag.get());
    SpTrefHOLDER<SpTmodalessMETHOD> release(new SpTmodalessMETHOD(loadString(kPromptReleaseMarkup), 1, nullptr, nullptr));
    addArg(release.get());
}

bool SpTmoveMARKUP::dragTo(int32_t x, int32_t y)
{
    SpTdbMARKUP* markup = pickedMarkup(*this);
    const auto* drag = static_cast<const SpTdragMETHOD*>(method(0));
    if (!markup || !drag) return false;
    // The start is taken once, with INT_MAX meaning not yet taken, because the displacement runs
    // from the press, not from the previous step. A text at 50 pressed at 200 goes to 60 for mouse
    // 210 and to 80 for 230; adding to the current position would give 90.
    if (startX == INT_MAX) {
        startX = markup->screenX;
        startY = markup->screenY;
    }
    int32_t width = 0, height = 0;
    glWindowContext.clientSize(width, height);
    return moveMarkupText(*markup, startX, startY, x - drag->startX, y - drag->startY, width, height);
}

bool SpTmoveMARKUP::execute()
{
    const SpTargLIST* release = results(1);
    if (release && release->count > 0 && release->items[0] && release->items[0]->kind == kItemRealArray) {
        const auto& v = static_cast<const SpTdblaryARGitem*>(release->items[0])->values;
        // The release goes through dragTo like a drag step, so one outside the margin leaves the
        // text at the last accepted position. Non-finite values are kept out of the integer
        // conversion.
        if (v.count > kReleaseY && std::isfinite(v.items[kReleaseX]) && std::isfinite(v.items[kReleaseY]))
            dragTo(int32_t(v.items[kReleaseX]), int32_t(v.items[kReleaseY]));
    }
    displaySettings.flags |= kRedrawRequest;
    return false;
}

bool acceptModifiableMarkup(SpTentARGitem* candidate, SpTdrawPATH*, SpToper*)
{
    SpTdbENTITY* entity = candidate ? candidate->entity() : nullptr;
    if (!entity || entity->type != kTypeMarkup) return false;
    const auto* markup = static_cast<const SpTdbMARKUP*>(entity);
    if (markup->texts.count == 0) return true;
    // The first line's font stands for the whole markup; one without lines has no font to test and
    // was accepted above.
    const int32_t font = markup->texts.items[0].font;
    const bool foreign = (font == kJapaneseFont && ansiCodePage() != 932) || (font == kKoreanFont && ansiCodePage() != 949);
    if (!foreign) return true;
    if (windowPorts.messages) windowPorts.messages->showWarning(loadString(kMsgForeignText));
    return false;
}

SpTmodifyMARKUP::SpTmodifyMARKUP() : SpToper(kTitleModifyMarkup, 2)
{
    SpTrefHOLDER<SpTpickMETHOD> pick(new SpTpickMETHOD(1, loadString(kPromptModifyMarkup)));
    pick->allowedTypes.appendToList(kTypeMarkup);
    pick->filter = acceptModifiableMarkup;
    addArg(pick.get());
    // The creation callback would not do here, as it binds only SpTmarkupOP operations; the
    // closing callback is shared and restores the old lines on cancel.
    SpTrefHOLDER<SpTmodalessMETHOD> text(
        new SpTmodalessMETHOD(loadString(kPromptMarkupText), 1, openModifyText, closeMarkupTextDialog));
    addArg(text.get());
}

bool markupsPresent()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return false;
    // With a drawing shown alone, markups elsewhere in the model do not count, and a drawing item
    // without a target counts as none.
    if (displaySettings.displayMode == kShowDrawing) {
        auto* shown = static_cast<SpTdrawDRAWING*>(findModelDrawItem(kItemDrawing));
        return shown && shown->target && shown->target->findMemberOfType(kTypeMarkup);
    }
    SpTdbMODELiter walk(*model, [](SpTdbTOPent* e) { return e->type == kTypeMarkup; });
    return walk.next() != nullptr;
}

void registerMarkupEditingCommands()
{
    registerDimensionOperation<SpTmoveMARKUP>(kCmdMoveMarkup, kTitleMoveMarkup, markupsPresent);
    registerDimensionOperation<SpTmodifyMARKUP>(kCmdModifyMarkup, kTitleModifyMarkup, markupsPresent);
}
