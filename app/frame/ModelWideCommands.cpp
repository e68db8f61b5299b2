// Delete All, Show Current Units and Change Units: each asks, works on the current model and
// redraws within its one handler.
#include "app/frame/ModelWideCommands.h"

#include "app/frame/FrameMenus.h"
#include "app/frame/WindowPrompts.h"
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/ViewNavigation.h"
#include "display/render/FrameRender.h"
#include "display/render/ModelDisplay.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "measure/MarkupEditing.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/edit/SpTdeleteENT.h"
#include "operations/framework/CommandTable.h"

#include <wx/msgdlg.h>

#include <GL/gl.h>

#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

struct UnitCommand {
    int32_t id, igesFlag;
};
constexpr UnitCommand kUnitCommands[] = {
    {33000, 1}, {33001, 2}, {33003, 4}, {33004, 5}, {33002, 6},
    {33005, 7}, {33007, 8}, {33006, 9}, {33008, 10}, {33009, 11},
};

constexpr int32_t kShowCurrentUnits = 32822, kGraphicsEngineCommand = 32914, kGraphicsEngineReport = 62843;
constexpr int32_t kNotScaledWarning = 62505, kUnitsChangedInfo = 62878;

// An operation the user keeps ends the command; so does Cancel in the confirmation.
bool confirmWholeModelCommand(int32_t question)
{
    if (operationManager.askCancel() == kAnswerNo) return false;
    operationManager.cancelAll();
    return askUser(wxString::FromUTF8(utf16ToUtf8(loadString(question))), wxOK | wxCANCEL) == wxOK;
}

bool acceptEvery(SpTdbTOPent*)
{
    return true;
}

// The first entity the walk through the assembly instances meets that the test takes, with the
// instances leading to it.
template <class TEST>
SpTdbTOPent* findInModel(SpTdbMODEL& model, TEST&& takes, SpTrefHOLDER<SpTdrawPATH>& path)
{
    SpTdbMODELiter walk(model, acceptEvery);
    while (SpTdbTOPent* e = walk.next()) {
        if (!takes(e)) continue;
        if (!walk.currentPath().empty()) path.reset(new SpTdrawPATH(walk.currentPath()));
        return e;
    }
    return nullptr;
}

template <class TEST>
void removeAllThat(SpTdbMODEL& model, TEST&& takes)
{
    SpTrefHOLDER<SpTdbENTITY> last;
    for (;;) {
        SpTrefHOLDER<SpTdrawPATH> path;
        SpTdbTOPent* found = findInModel(model, takes, path);
        // An entity that outlives its removal would be found for ever.
        if (!found || found == last.get()) return;
        last.reset(found);
        removeOccurrence(path.get(), found, &model);
    }
}

bool isMarkup(SpTdbTOPent* e)
{
    return e->type == kTypeMarkup;
}

bool isAnnotation(SpTdbTOPent* e)
{
    return e->isDrawingMember();
}

void deleteAllMarkups()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!confirmWholeModelCommand(62451) || !model) return;
    removeAllThat(*model, isMarkup);
    redrawView();
}

void deleteAllAnnotations()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!confirmWholeModelCommand(62452) || !model) return;
    removeAllThat(*model, isAnnotation);
    model->clearDrawings();
    redrawView();
}

void deleteAllOfTypes(int32_t question, std::initializer_list<int32_t> types)
{
    if (!confirmWholeModelCommand(question)) return;
    for (int32_t type : types) deleteAllOfType(type);
    if (docData.currentModel) docData.currentModel->rebuildDisplayList();
    redrawView();
}

// The last made first, so that each goes while the ones before it still stand.
void deleteAllLcs()
{
    if (!confirmWholeModelCommand(63069)) return;
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return;
    std::vector<SpTrefHOLDER<SpTdbTOPent>> systems;
    for (SpTpLiter<SpTdbTOPent> it(model->getLcsList()); it.advance();) systems.emplace_back(it.item());
    for (auto it = systems.rbegin(); it != systems.rend(); ++it) model->removeEntity(it->get());
    redrawView();
}

bool annotationsPresent()
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return false;
    SpTrefHOLDER<SpTdrawPATH> path;
    return model->countDrawings() > 0 || findInModel(*model, isAnnotation, path) != nullptr;
}

bool lcsPresent()
{
    return docData.currentModel && docData.currentModel->hasLcs();
}

void logUnitsChanged(SpTlengthUNITS units)
{
    msgLog.appendInfoTag().appendStringId(kUnitsChangedInfo).appendChar(u' ').appendText(units.getNameWide(false)).endLine();
}

// The eye keeps its distance in the new units: the view's translation takes the scale too.
void scaleViewTranslation(double s)
{
    SpTviewMATRIX matrix = currentModelView();
    for (int32_t i = 0; i < 3; ++i) matrix.m[3][i] *= s;
    loadModelView(matrix);
    setupProjection();
}

void scaleModel(SpTdbMODEL& model, const SpTlengthUNITS& target, double f)
{
    model.ready = 0;
    glWindowContext.beginWaitCursor();
    const double s = 1.0 / f;
    docData.modelSize *= s;
    docData.surfaceSize *= s;
    viewState.halfHeight = float(viewState.halfHeight * s);
    // The dimension text scale follows through the units hook as the entities scale.
    const double r = model.convertUnits(target);
    if (!(std::fabs(r - 1.0) < 1e-9)) msgLog.appendWarningTag().appendStringId(kNotScaledWarning).endLine();
    logUnitsChanged(target);
    docData.modelSize = model.getLargestExtents(docData.surfaceSize);
    updateProjectionDepth();
    if (glWindowContext.makeCurrent()) {
        buildModelDisplayLists(model, false);
        scaleViewTranslation(s);
    }
    clearCosmetics();
    model.rebuildDisplayList();
    glWindowContext.endWaitCursor();
    model.ready = 1;
    redrawView();
}

// Which OpenGL the view runs on; with no menu item the echo line has no caption.
void reportGraphicsEngine()
{
    msgLog.appendNarrowText("-------- ").endLine();
    std::u16string vendor, renderer;
    if (glWindowContext.makeCurrent()) vendor = graphicsEngineText(GL_VENDOR), renderer = graphicsEngineText(GL_RENDERER);
    msgLog.appendText(formatMessage(kGraphicsEngineReport, vendor.c_str(), renderer.c_str())).endLine();
}

template <int32_t I>
void registerUnitCommand()
{
    registerCommand(
        kUnitCommands[I].id,
        [] { changeModelUnits(kUnitCommands[I].igesFlag); },
        [] { return isUnitCommandEnabled(kUnitCommands[I].igesFlag); });
}

template <size_t... I>
void registerUnitCommands(std::index_sequence<I...>)
{
    (registerUnitCommand<int32_t(I)>(), ...);
}

} // namespace

std::u16string graphicsEngineText(uint32_t name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(GLenum(name)));
    // 8-bit text widened, as much as the report's buffer holds.
    std::u16string wide;
    for (; text && *text && wide.size() < 1023; ++text) wide.push_back(char16_t(static_cast<unsigned char>(*text)));
    return wide;
}

void changeModelUnits(int32_t igesUnitFlag)
{
    SpTdbMODEL* model = docData.currentModel;
    const SpTlengthUNITS target = SpTlengthUNITS::fromIgesUnitFlag(igesUnitFlag);
    if (!model || (model->units.base == target.base && model->units.prefix == target.prefix)) return;
    operationManager.cancelAll();
    const double f = model->unitConversionFactor(target);
    if (std::fabs(f - 1.0) < 1e-5) {
        logUnitsChanged(target);
        return;
    }
    scaleModel(*model, target, f);
}

bool isUnitCommandEnabled(int32_t igesUnitFlag)
{
    SpTdbMODEL* model = docData.currentModel;
    if (!model || model->units.base == SpTlengthUNITS::Unspecified) return true;
    int32_t flag = 0;
    SpTstr name;
    model->units.getIgesUnitName(flag, name);
    return flag != igesUnitFlag;
}

void registerModelWideCommands()
{
    registerCommand(32978, deleteAllMarkups, markupsPresent);
    registerCommand(32979, deleteAllAnnotations, annotationsPresent);
    registerCommand(33077, [] { deleteAllOfTypes(62908, {kTypePoint}); });
    registerCommand(33078, [] { deleteAllOfTypes(62909, {kTypeCurve, kTypeCompCrv}); });
    registerCommand(33261, deleteAllLcs, lcsPresent);
    registerCommand(kGraphicsEngineCommand, reportGraphicsEngine);
    registerCommand(kShowCurrentUnits,
                    [] { showCurrentUnits(docData.currentModel ? &docData.currentModel->units : nullptr); });
    registerUnitCommands(std::make_index_sequence<std::size(kUnitCommands)>());
}
