// Markup creation: the operations of the Markup menu, where each places its new markup, and the
// one text entry that the markup text dialog drives.
#include "measure/MarkupOperations.h"

#include "display/CreatedEntity.h"
#include "display/DisplaySettings.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "foundation/StringTable.h"
#include "measure/DimensionFrame.h"
#include "measure/DimensionPlacement.h"
#include "measure/MeasureFrame.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/picks/PickFrames.h"

#include <cmath>

namespace {

// Creates markups at a click, in a window corner or attached to picked geometry, and drives the
// typing of their text. An operation collects its picks and clicks as arguments, the text last;
// opening that argument binds the single shared text entry to it. The first typing calls the
// operation's createMarkupEntity, later typing replaces the lines, and confirming delivers the
// text as the argument's result. Modifying uses the same entry, bound to an existing markup and a
// copy of its old lines. Typing and confirming are refused unless the bound operation is the
// current one.
enum : int32_t {
    kTitleScreenMarkup = 61328,
    kTitlePointMarkup = 61329,
    kTitleCurveMarkup = 61330,
    kTitleSurfaceMarkup = 61331,
    kTitleLowerLeftMarkup = 62958,
    kTitleLowerRightMarkup = 62959,
    kTitleUpperLeftMarkup = 62960,
    kTitleUpperRightMarkup = 62961,
    kPromptMarkupPosition = 62420,
    kPromptMarkupText = 62421,
    kPromptAttachMarkup = 62422,
};

constexpr int32_t kMarkupFont = 8;
constexpr int32_t kClickX = 9;
constexpr int32_t kClickY = 10;

// The one text entry of the program: the operation whose text argument is current and the
// markup it has made so far.
struct MarkupTextEntry {
    // Not owned; typing and confirming compare it with the manager's current operation before they
    // use it.
    SpToper* operation = nullptr;
    SpTrefHOLDER<SpTdbMARKUP> markup;
    std::u16string text;
    // Modifying: the markup's lines before the change, given back on cancel.
    bool modifying = false;
    std::vector<SpTtextSTRING> oldLines;
    int32_t font = kMarkupFont;
    // Negative: the default text size.
    int32_t pointSize = -1;
};

MarkupTextEntry& textEntry()
{
    static MarkupTextEntry entry;
    return entry;
}

// The markup joins the model at once, before it has any text, so abandoning it later takes
// removeFromModel and not just a dropped reference. Null without a current model.
SpTdbMARKUP* newMarkup()
{
    if (!docData.currentModel) return nullptr;
    auto* markup = new SpTdbMARKUP(docData.currentModel);
    registerCreatedEntity(markup, true);
    return markup;
}

// The window position of the click in the argument, truncated to whole pixels.
void placeAtClick(const SpToper& operation, int32_t argument, SpTdbMARKUP& markup)
{
    const SpTargLIST* inputs = operation.results(argument);
    if (!inputs || inputs->count < 1 || !inputs->items[0] || inputs->items[0]->kind != kItemRealArray) return;
    const auto& values = static_cast<const SpTdblaryARGitem*>(inputs->items[0])->values;
    // Slot 10 is the highest one read, so at least 11 values are needed; with fewer, or with no
    // click, the markup keeps the position it has.
    if (values.count <= kClickY) return;
    markup.screenX = static_cast<int32_t>(std::trunc(values.items[kClickX]));
    markup.screenY = static_cast<int32_t>(std::trunc(values.items[kClickY]));
}

void addScreenClick(SpToper& operation)
{
    SpTrefHOLDER<SpTpickSCRNmethod> click(new SpTpickSCRNmethod(loadString(kPromptMarkupPosition)));
    operation.addArg(click.get());
}

void removeFromModel(SpTdbMARKUP* markup)
{
    if (markup && markup->ownerModel) markup->ownerModel->removeEntity(markup);
    displaySettings.flags |= kRedrawRequest;
}

// Only the entry is emptied; the model is left alone. A pending change must be undone or delivered
// before this call, because the entry no longer leads to the markup or its old lines afterwards.
void forgetEntry()
{
    MarkupTextEntry& entry = textEntry();
    entry.operation = nullptr;
    entry.markup.reset();
    entry.text.clear();
    entry.modifying = false;
    entry.oldLines.clear();
    entry.font = kMarkupFont;
    entry.pointSize = -1;
}

// Cancelled: a markup being made goes, one being modified gets its lines back.
void undoPendingChange(MarkupTextEntry& entry)
{
    SpTdbMARKUP* markup = entry.markup.get();
    if (!markup) return;
    if (!entry.modifying) {
        removeFromModel(markup);
        return;
    }
    // The present lines are dropped before the saved ones are added; otherwise the old text would
    // follow the new.
    markup->texts.count = 0;
    for (const SpTtextSTRING& line : entry.oldLines) markup->addText(line);
    displaySettings.flags |= kRedrawRequest;
}

SpTtextSTRING markupLine(const std::u16string& text, const MarkupTextEntry& entry)
{
    SpTdimTEXTinfo info;
    initDimTextInfo(info, entry.pointSize);
    info.text = SpTwstr(text);
    return dimensionTextLine(info, entry.font);
}

template <class T>
void registerMarkup(int32_t command, int32_t title)
{
    registerDimensionOperation<T>(command, title);
}

template <int32_t Corner>
SpToper* newCornerMarkup()
{
    return new SpTcornerMARKUP(Corner);
}

template <int32_t Corner>
void registerCornerMarkup(int32_t command, int32_t title)
{
    // SpTcornerMARKUP needs its corner at construction, so the corner is a template argument: the
    // factory can then be called without arguments, from the command as well as for the title id.
    registerCommand(command, [] { operationManager.start(newCornerMarkup<Corner>()); });
    registerOperationForId(title, newCornerMarkup<Corner>);
}

} // namespace

SpTmarkupOP::SpTmarkupOP(int32_t title, int32_t argumentCount) : SpToper(title, argumentCount) {}

void SpTmarkupOP::addTextArgument()
{
    SpTrefHOLDER<SpTmodalessMETHOD> text(
        new SpTmodalessMETHOD(loadString(kPromptMarkupText), 1, openMarkupTextDialog, closeMarkupTextDialog));
    addArg(text.get());
}

bool SpTmarkupOP::execute()
{
    displaySettings.flags |= kRedrawRequest;
    return false;
}

// Curve and surface markups use this version: argument 0 is the geometry pick, argument 1 the
// click. With several picked items the last gives the attachment point, index 2 of three for
// example; without a usable one attachPoint stays as constructed.
SpTdbMARKUP* SpTmarkupOP::createMarkupEntity()
{
    SpTdbMARKUP* markup = newMarkup();
    if (!markup) return nullptr;
    const SpTargLIST* picks = results(0);
    if (const SpTpickENTpt* pick = picks && picks->count > 0 ? measurePickPoint(*this, 0, picks->count - 1) : nullptr)
        assign3(markup->attachPoint, pick->point);
    placeAtClick(*this, 1, *markup);
    markup->leaders.append(SpTdbLEADERdata());
    return markup;
}

SpTscreenMARKUP::SpTscreenMARKUP() : SpTmarkupOP(kTitleScreenMarkup, 2)
{
    addScreenClick(*this);
    addTextArgument();
}

SpTdbMARKUP* SpTscreenMARKUP::createMarkupEntity()
{
    SpTdbMARKUP* markup = newMarkup();
    if (markup) placeAtClick(*this, 0, *markup);
    return markup;
}

// Corner codes run lower left, lower right, upper right, upper left, while the title ids have the
// upper two the other way round. Codes 2 and 3 are therefore swapped: 2 gives 62958 + 3 = 62961,
// and 3 gives 62958 + 2 = 62960.
SpTcornerMARKUP::SpTcornerMARKUP(int32_t cornerCode)
    : SpTmarkupOP(kTitleLowerLeftMarkup + (cornerCode == 3 ? 2 : cornerCode == 2 ? 3 : cornerCode), 1),
      corner(cornerCode)
{
    addTextArgument();
}

SpTdbMARKUP* SpTcornerMARKUP::createMarkupEntity()
{
    SpTdbMARKUP* markup = newMarkup();
    if (!markup) return nullptr;
    markup->anchor = corner;
    markup->screenX = markup->screenY = 0;
    return markup;
}

SpTptMARKUP::SpTptMARKUP() : SpTmarkupOP(kTitlePointMarkup, 3)
{
    SpTrefHOLDER<SpTpickALLptVTXmethod> pick(new SpTpickALLptVTXmethod(1, loadString(kPromptAttachMarkup), false));
    addArg(pick.get());
    addScreenClick(*this);
    addTextArgument();
}

SpTptMARKUP::~SpTptMARKUP()
{
    dropVertexMarkers();
}

// Differs from the base version because pickedPointLocation also needs the path of the pick, which
// the method of argument 0 supplies; the click is still argument 1.
SpTdbMARKUP* SpTptMARKUP::createMarkupEntity()
{
    SpTdbMARKUP* markup = newMarkup();
    if (!markup) return nullptr;
    const SpTargLIST* picks = results(0);
    const auto* method = static_cast<const SpTpickMETHOD*>(this->method(0));
    if (picks && picks->count > 0 && picks->items[0]) {
        const auto* item = static_cast<const SpTentARGitem*>(picks->items[0]);
        pickedPointLocation(item, method->pickedPath(0), markup->attachPoint);
    }
    placeAtClick(*this, 1, *markup);
    markup->leaders.append(SpTdbLEADERdata());
    return markup;
}

SpTcrvMARKUP::SpTcrvMARKUP() : SpTmarkupOP(kTitleCurveMarkup, 3)
{
    // The pick has to be added first: the inherited createMarkupEntity reads it as argument 0 and
    // the click as argument 1.
    addMeasurePointPicks(*this, 1, kPromptAttachMarkup, {kTypeCurve, kTypeEdge});
    addScreenClick(*this);
    addTextArgument();
}

SpTsrfMARKUP::SpTsrfMARKUP() : SpTmarkupOP(kTitleSurfaceMarkup, 3)
{
    addMeasurePointPicks(*this, 1, kPromptAttachMarkup, {kTypeSurface, kTypeFace, kPickFacet});
    addScreenClick(*this);
    addTextArgument();
}

SpTmarkupDIALOGport* markupDialogPort = nullptr;

void openMarkupTextDialog(SpToper* operation)
{
    forgetEntry();
    textEntry().operation = dynamic_cast<SpTmarkupOP*>(operation);
    if (markupDialogPort && textEntry().operation) markupDialogPort->show(false);
}

void openMarkupModifyDialog(SpToper* operation, SpTdbMARKUP* markup)
{
    forgetEntry();
    MarkupTextEntry& entry = textEntry();
    if (!operation || !markup) return;
    entry.operation = operation;
    entry.modifying = true;
    entry.markup.reset(markup);
    for (int32_t i = 0; i < markup->texts.count; ++i) entry.oldLines.push_back(markup->texts.items[i]);
    // Retyped lines keep the font and size the markup has.
    if (markup->texts.count > 0) {
        entry.font = markup->texts.items[0].font;
        // Adding 0.1 before truncation keeps a size stored slightly low from losing a point: 11.95
        // gives 12, while 11.5 gives 11.
        entry.pointSize = int32_t(std::trunc(markup->texts.items[0].pointSize + 0.1));
    }
    if (markupDialogPort) markupDialogPort->show(true);
}

void closeMarkupTextDialog(uint8_t state, SpTmodalessMETHOD*)
{
    if (state != 0) {
        if (markupDialogPort) markupDialogPort->disable();
        return;
    }
    // The undo needs the markup and its old lines, so it precedes the forgetting. After a
    // confirmed text the entry is already empty, and no markup is changed here.
    undoPendingChange(textEntry());
    forgetEntry();
    if (markupDialogPort) markupDialogPort->destroy();
}

bool typeMarkupText(const std::vector<std::u16string>& lines)
{
    MarkupTextEntry& entry = textEntry();
    if (!entry.operation || operationManager.currentOperation() != entry.operation) return false;
    // Creation waits for the first typing; in modifying mode the markup is already bound and
    // nothing may be created.
    if (!entry.markup && !entry.modifying)
        if (auto* creating = dynamic_cast<SpTmarkupOP*>(entry.operation)) entry.markup.reset(creating->createMarkupEntity());
    if (!entry.markup) return false;
    entry.markup->texts.count = 0;
    entry.text.clear();
    for (const std::u16string& line : lines) {
        entry.markup->addText(markupLine(line, entry));
        entry.text += (entry.text.empty() ? u"" : u"\n") + line;
    }
    displaySettings.flags |= kRedrawRequest;
    return true;
}

bool confirmMarkupText()
{
    MarkupTextEntry& entry = textEntry();
    SpToper* operation = entry.operation;
    if (!operation || operationManager.currentOperation() != operation) return false;
    bool blank = true;
    for (char16_t c : entry.text) blank = blank && (c == u'\n' || c == u' ');
    if (blank) {
        removeFromModel(entry.markup.get());
        // Forgotten before the cancel, so that a closing callback with state 0 finds no pending
        // change to undo.
        forgetEntry();
        operationManager.cancel(nullptr);
        return true;
    }
    // The result is built from the text before forgetEntry clears it; the operation was taken into
    // a local for the same reason.
    SpTrefHOLDER<SpTstrARGitem> text(new SpTstrARGitem(entry.text.c_str()));
    forgetEntry();
    operation->addResult(text.get(), nullptr, false, false);
    operationManager.proceed();
    return true;
}

SpTdbMARKUP* markupBeingTyped() { return textEntry().markup.get(); }

void setMarkupTextStyle(int32_t font, int32_t pointSize)
{
    MarkupTextEntry& entry = textEntry();
    entry.font = font;
    entry.pointSize = pointSize;
    SpTdbMARKUP* markup = entry.markup.get();
    if (!markup) return;
    // A negative size stays in the entry for lines typed later, while existing lines need an
    // actual size and get the current default.
    const double size = pointSize < 0 ? double(annotationDefaultTextSize()) : double(pointSize);
    for (int32_t i = 0; i < markup->texts.count; ++i) {
        markup->texts.items[i].font = font;
        markup->texts.items[i].pointSize = size;
    }
    displaySettings.flags |= kRedrawRequest;
}

void registerMarkupCommands()
{
    registerMarkup<SpTscreenMARKUP>(kCmdScreenMarkup, kTitleScreenMarkup);
    registerMarkup<SpTptMARKUP>(kCmdPointMarkup, kTitlePointMarkup);
    registerMarkup<SpTcrvMARKUP>(kCmdCurveMarkup, kTitleCurveMarkup);
    registerMarkup<SpTsrfMARKUP>(kCmdSurfaceMarkup, kTitleSurfaceMarkup);
    registerCornerMarkup<0>(kCmdLowerLeftMarkup, kTitleLowerLeftMarkup);
    registerCornerMarkup<1>(kCmdLowerRightMarkup, kTitleLowerRightMarkup);
    // Codes 2 and 3 are upper right and upper left, so they pair with titles 62961 and 62960,
    // matching what the SpTcornerMARKUP constructor computes.
    registerCornerMarkup<2>(kCmdUpperRightMarkup, kTitleUpperRightMarkup);
    registerCornerMarkup<3>(kCmdUpperLeftMarkup, kTitleUpperLeftMarkup);
}
