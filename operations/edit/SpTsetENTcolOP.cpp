// Colouring: occurrence colours ("clrPth") and own colours ("color") set by picking, by name and
// by source id, the whole-model colour commands, the height levels of horizontal faces and the
// two-sided colouring switch.
#include "operations/edit/SpTsetENTcolOP.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/TypedInputDialogs.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/edit/PickedOccurrences.h"
#include "operations/edit/SpTchangeCOA.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

enum : int32_t {
    kPickedObjectsTitle = 61231,
    kPickedFacesTitle = 61232,
    kByNameTitle = 61233,
    kBySourceIdTitle = 61234,
    kColorPrompt = 62362,
    kSourceIdPrompt = 62363,
    kNamePrompt = 62364,
    kBackSidesGrey = 62595,
    kSwitchedToMoveWire = 62596,
    kNoSourceId = 62597,
    kColoredBySourceId = 62598,
    kNoName = 62599,
    kColoredByName = 62600,
    kWrongTypeBySourceId = 62905,
    kCurrentlyHidden = 62906,
    kWrongTypeByName = 62907,
};

constexpr int32_t kEveryType = 27;
constexpr const char* kColorKey = "clrPth";
// A face counts as horizontal while its normal's z is within this of +1 or -1.
constexpr double kHorizontalSlack = 1e-4;
// Level i takes predefined colour kLevelColors[i mod 7].
constexpr int32_t kLevelColors[] = {2, 3, 4, 5, 6, 7, 1};

// Every member of a curve's dimension group or a dimension's.
bool colorGroupMembers(SpTdbENTITY* entity, SpTcolor* color)
{
    if (entity->type != kTypeCurve && entity->type != kTypeDimension) return false;
    SpTdimGROUP* group = static_cast<SpTdbTOPent*>(entity)->dimensionGroup();
    if (!group) return false;
    group->setColor(color);
    return true;
}

SpTcolor* currentColor()
{
    return colorTable.currentColor;
}

const char16_t* promptOf(const SpToper* operation)
{
    const SpTargMETHOD* method = operation ? operation->currentMethod() : nullptr;
    return method ? method->prompt.text() : u"";
}

void openTextValue(SpToper* operation)
{
    openOneValueDialog(parseTextEntry, operation, promptOf(operation));
}

void openIntegerValue(SpToper* operation)
{
    openOneValueDialog(parseIntegerEntry, operation, promptOf(operation));
}

SpTargITEM* firstItem(const SpToper& operation)
{
    const SpTargLIST* items = operation.results(0);
    return items && items->count > 0 ? items->items[0] : nullptr;
}

bool isColorableType(int32_t type)
{
    return (type >= 1 && type <= kTypePolygon) || type == kTypeFace;
}

void noteHidden(SpTdbENTITY* entity)
{
    const bool hidden = isTopTypeCode(entity->type) ? static_cast<SpTdbTOPent*>(entity)->blanked != 0
                        : entity->type == kTypeFace  ? static_cast<SpTdbFACE*>(entity)->blanked != 0
                                                     : false;
    if (!hidden) return;
    msgLog.appendInfoTag().appendText(formatMessage(kCurrentlyHidden, msgLog.formatEntityLabel(entity)));
    msgLog.endLine();
}

// The messages of a colour-by lookup: nothing found, a kind that takes no colour, done.
struct LookupMessages {
    int32_t notFound, wrongType, done;
};

// An error (false) for nothing found or an entity that takes no colour; else the entity coloured
// as the colour commands do, the done line (the label, and the second argument when given) and a
// note when it is hidden.
bool colorFoundEntity(SpTdbENTITY* entity, LookupMessages messages, const char16_t* key, const char16_t* second)
{
    if (!entity || !isColorableType(entity->type)) {
        msgLog.appendErrorTag().appendText(formatMessage(entity ? messages.wrongType : messages.notFound, key));
        msgLog.endLine();
        return false;
    }
    clearOccurrenceState(entity, kColorKey, true);
    if (SpTcolor* color = currentColor()) entity->applyColor(color);
    msgLog.appendInfoTag().appendText(formatMessage(messages.done, msgLog.formatEntityLabel(entity), second));
    msgLog.endLine();
    noteHidden(entity);
    displaySettings.flags |= kRedrawRequest;
    return true;
}

// One horizontal level: its height, the first face's tolerance, and its faces with their paths.
struct ZLevel {
    double height = 0;
    std::vector<std::pair<SpTdbFACE*, std::unique_ptr<SpTdrawPATH>>> faces;
};

class ZLevelCollector {
public:
    void collectBody(SpTdbBODY* body, const SpTdrawPATH* path)
    {
        forEachFaceOf(body, [&](SpTdbFACE* face) { collectFace(face, path); });
    }
    void collectInstance(SpTdbTOPent* instance, SpTdrawPATH& path)
    {
        SpTrefLIST<SpTdbTOPent>* members = instance->definitionMembers();
        if (!members) return;
        path.push(instance);
        for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) {
            SpTdbTOPent* member = it.item();
            if (member && member->type == kTypeAssembly) collectInstance(member, path);
            if (member && member->type == kTypeBody) collectBody(static_cast<SpTdbBODY*>(member), &path);
        }
        path.pop();
    }
    // Lowest first.
    std::vector<ZLevel*> sortedLevels()
    {
        std::vector<ZLevel*> out;
        out.reserve(byHeight.size());
        for (auto& entry : byHeight) out.push_back(&levels[size_t(entry.second)]);
        return out;
    }

private:
    void collectFace(SpTdbFACE* face, const SpTdrawPATH* path)
    {
        SpTgeomBSPLsrf* surface = face->surface;
        if (!surface) return;
        SpTtolerances& tol = toleranceSettings;
        const SpTsrfBDRYstat* status = boundaryStatus(*surface, tol);
        if (!status || !status->planar) return;
        tol.pushScale(surface->largestExtent());
        const SpTplane plane(*surface);
        double point[3] = {plane.origin[0], plane.origin[1], plane.origin[2]};
        double normal[3] = {plane.normal[0], plane.normal[1], plane.normal[2]};
        intoActiveSystem(path, point, normal);
        if (std::fabs(std::fabs(normal[2]) - 1.0) <= kHorizontalSlack) addToLevel(face, path, point[2], tol.linearAccuracy());
        tol.popScale();
    }
    static void intoActiveSystem(const SpTdrawPATH* path, double* point, double* normal)
    {
        SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(path));
        if (transform) {
            transform->transformPoint(point);
            transform->transformNormal(normal);
        }
        const SpTdbLCS* lcs = getActiveLcs();
        SpTdbLCS::toLocalPoint(lcs, point);
        SpTdbLCS::toLocalVector(lcs, normal);
    }
    // The first made of the levels within the tolerance takes the face; the heights are kept
    // sorted, so only the levels inside the window are looked at.
    void addToLevel(SpTdbFACE* face, const SpTdrawPATH* path, double z, double tolerance)
    {
        int32_t chosen = -1;
        for (auto it = byHeight.lower_bound(z - tolerance); it != byHeight.end() && it->first <= z + tolerance; ++it)
            if (chosen < 0 || it->second < chosen) chosen = it->second;
        if (chosen < 0) {
            chosen = int32_t(levels.size());
            levels.emplace_back();
            levels.back().height = z;
            byHeight.emplace(z, chosen);
        }
        levels[size_t(chosen)].faces.emplace_back(face, std::make_unique<SpTdrawPATH>(path));
    }

    std::vector<ZLevel> levels;
    std::multimap<double, int32_t> byHeight;
};

} // namespace

SpTtwoSidedCOLORhooks twoSidedColoringHooks;

// ---- operations --------------------------------------------------------------------------

SpTsetENTcolOP::SpTsetENTcolOP(int32_t mode) : SpToper(mode == 1 ? kPickedObjectsTitle : kPickedFacesTitle, 1)
{
    transparent = 1;
    addArg(objectsOrFacesPick(kColorPrompt, mode == 1));
}

bool SpTsetENTcolOP::execute()
{
    return forEachPickedOccurrence(*this, [](SpTdbENTITY* entity, const SpTdrawPATH* path) {
        colorPickedOccurrence(path, entity, currentColor());
        return path || entity->isInModelDisplayList();
    });
}

SpTcolorBYname::SpTcolorBYname() : SpToper(kByNameTitle, 1)
{
    transparent = 1;
    addArg(new SpTmodalessMETHOD(loadString(kNamePrompt), 1, openTextValue, oneValueDialogState));
}

bool SpTcolorBYname::execute()
{
    SpTargITEM* item = firstItem(*this);
    SpTdbMODEL* model = docData.currentModel;
    if (!item || item->kind != kItemText || !model) return false;
    const SpTwstr& text = static_cast<SpTstrARGitem*>(item)->text;
    SpTdbENTITY* entity = model->names.findEntityByName(text.text());
    return colorFoundEntity(entity, {kNoName, kWrongTypeByName, kColoredByName}, text.text(), nullptr);
}

SpTcolorBYsourceID::SpTcolorBYsourceID() : SpToper(kBySourceIdTitle, 1)
{
    transparent = 1;
    addArg(new SpTmodalessMETHOD(loadString(kSourceIdPrompt), 1, openIntegerValue, oneValueDialogState));
}

bool SpTcolorBYsourceID::execute()
{
    SpTargITEM* item = firstItem(*this);
    SpTdbMODEL* model = docData.currentModel;
    if (!item || item->kind != kItemInteger || !model) return false;
    const int32_t id = static_cast<SpTintARGitem*>(item)->value;
    const SpTwstr idText(std::to_string(id).c_str());
    SpTdbENTITY* entity = model->findEntityBySourceId(id);
    return colorFoundEntity(entity, {kNoSourceId, kWrongTypeBySourceId, kColoredBySourceId}, idText.text(),
                            idText.text());
}

// ---- routines ----------------------------------------------------------------------------

void colorPickedOccurrence(const SpTdrawPATH* path, SpTdbENTITY* entity, SpTcolor* color)
{
    if (!entity || !color) return;
    path = occurrencePath(path);
    if (path) {
        entity->removePathState(path, kColorKey, false);
        if (entity->type == kTypeAssembly) {
            SpTdrawPATH working(path);
            colorOccurrenceTree(static_cast<SpTdbTOPent*>(entity), working, color, false);
            return;
        }
        entity->setPathColor(path, color);
        if (entity->type == kTypeBody)
            forEachFaceOf(static_cast<SpTdbBODY*>(entity), [&](SpTdbFACE* f) { f->setPathColor(path, color); });
        return;
    }
    if (colorGroupMembers(entity, color)) return;
    entity->removePathState(nullptr, kColorKey, true);
    entity->setColor(color);
}

void colorBodiesUnderInstance(SpTdbTOPent* instance, SpTcolor* color, SpTdrawPATH& path)
{
    SpTrefLIST<SpTdbTOPent>* members = instance ? instance->definitionMembers() : nullptr;
    if (!members) return;
    path.push(instance);
    for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) {
        SpTdbTOPent* member = it.item();
        if (member && member->type == kTypeAssembly) colorBodiesUnderInstance(member, color, path);
        if (member && member->type == kTypeBody) {
            member->removePathState(&path, kColorKey, true);
            member->setColor(color);
        }
    }
    path.pop();
}

void colorAllOfType(int32_t type)
{
    SpTdbMODEL* model = docData.currentModel;
    SpTcolor* color = currentColor();
    if (!model || !color) return;
    for (int32_t i = 1; i < model->entities.count; ++i) {
        SpTdbTOPent* e = model->entities.items[i];
        if (!e) continue;
        if (type == kTypeBody && e->type == kTypeAssembly) {
            SpTdrawPATH path;
            colorBodiesUnderInstance(e, color, path);
            continue;
        }
        if (type != kEveryType && e->type != type) continue;
        e->removePathState(nullptr, kColorKey, true);
        e->setColor(color);
    }
    for (SpTpLiter<SpTdbTOPent> drawings(model->getDrawings()); drawings.advance();) {
        auto* drawing = static_cast<SpTdbDRAWING*>(drawings.item());
        for (int32_t i = 0; drawing && i < drawing->members.count; ++i) {
            SpTdbTOPent* member = drawing->members.items[i];
            if (member && (type == kEveryType || member->type == type)) member->setColor(color);
        }
    }
    if (type != kTypeMarkup && type != kTypeDimension) model->rebuildDisplayList();
    if (windowPorts.view) windowPorts.view->redrawView();
}

void colorFacesByZLevel()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return;
    ZLevelCollector collector;
    for (int32_t i = 1; i < model->entities.count; ++i) {
        SpTdbTOPent* e = model->entities.items[i];
        if (!e || (e->type != kTypeBody && e->type != kTypeAssembly)) continue;
        e->removePathState(nullptr, kColorKey, true);
        if (e->type == kTypeBody) {
            collector.collectBody(static_cast<SpTdbBODY*>(e), nullptr);
        } else {
            SpTdrawPATH path;
            collector.collectInstance(e, path);
        }
    }
    const std::vector<ZLevel*> levels = collector.sortedLevels();
    if (levels.empty()) return;
    for (size_t i = 0; i < levels.size(); ++i) {
        SpTcolor* color = colorTable.predefinedColor(kLevelColors[i % 7]);
        for (auto& [face, path] : levels[i]->faces) colorPickedOccurrence(path.get(), face, color);
    }
    model->rebuildDisplayList();
    if (windowPorts.view) windowPorts.view->redrawView();
}

void toggleColorTwoSides()
{
    const bool wasOn = (displaySettings.flags & kTwoSidedColoring) != 0;
    displaySettings.flags ^= kTwoSidedColoring;
    if (twoSidedColoringHooks.applyMaterialSides) twoSidedColoringHooks.applyMaterialSides(!wasOn);
    if (wasOn) {
        msgLog.appendInfoTag().appendStringId(kBackSidesGrey);
        msgLog.endLine();
        if ((displaySettings.flags & 0xf) == kDrawBoundaryWire) {
            setDrawMode(kDrawShadedEdge, false);
            msgLog.appendInfoTag().appendStringId(kSwitchedToMoveWire);
            msgLog.endLine();
        }
    }
    if (windowPorts.view) windowPorts.view->redrawView();
}

void registerColorCommands()
{
    registerCommand(32903, [] { colorAllOfType(kEveryType); });
    registerCommand(33075, [] { colorAllOfType(kTypeBody); });
    registerCommand(33073, [] { colorAllOfType(kTypeDimension); });
    registerCommand(33074, [] { colorAllOfType(kTypeMarkup); });
    registerCommand(32899, [] { operationManager.start(new SpTsetENTcolOP(1)); });
    registerCommand(32900, [] { operationManager.start(new SpTsetENTcolOP(2)); });
    registerCommand(32902, [] { operationManager.start(new SpTcolorBYname); });
    registerCommand(32901, [] { operationManager.start(new SpTcolorBYsourceID); });
    registerCommand(33072, colorFacesByZLevel);
    registerCommand(32798, toggleColorTwoSides);
    registerOperationForId(kPickedObjectsTitle, []() -> SpToper* { return new SpTsetENTcolOP(1); });
    registerOperationForId(kPickedFacesTitle, []() -> SpToper* { return new SpTsetENTcolOP(2); });
    registerOperationForId(kByNameTitle, []() -> SpToper* { return new SpTcolorBYname; });
    registerOperationForId(kBySourceIdTitle, []() -> SpToper* { return new SpTcolorBYsourceID; });
}
