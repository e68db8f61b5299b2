// Whole-model drawing and display lists.
#include "display/render/ModelDisplay.h"

#include "display/DisplaySettings.h"
#include "display/GlDrawing.h"
#include "display/PolygonDisplay.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SpTpickCANDIDATES.h"
#include "display/render/AnnotationGl.h"
#include "display/render/BodyDisplay.h"
#include "display/render/CosmeticDrawing.h"
#include "display/render/CurveDisplay.h"
#include "display/render/InstanceDisplay.h"
#include "display/render/LcsTriadGl.h"
#include "display/render/StrokeFonts.h"
#include "display/render/DrawColors.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "tessellation/TessellationDrawing.h"

#include <GL/gl.h>

namespace {

using SpTentityPTRS = SpTbasicARRAY<SpTdbTOPent*>;

// Entities from the last to the first that pass the test.
template <class Test>
bool drawBackwards(SpTentityPTRS& entities, SpTcolor* base, Test test)
{
    bool any = false;
    for (int32_t i = entities.count - 1; i >= 0; --i) {
        SpTdbTOPent* entity = entities[i];
        if (!entity || !test(*entity)) continue;
        entity->draw(nullptr, base);
        any = true;
    }
    return any;
}

// Annotations drawn after everything else with the depth test off, when there are any.
void drawAnnotationsInFront(SpTentityPTRS& entities, SpTcolor* base, bool any)
{
    if (!any) return;
    glDisable(GL_DEPTH_TEST);
    drawBackwards(entities, base, [](SpTdbTOPent& e) { return e.isAnnotation(); });
    glEnable(GL_DEPTH_TEST);
}

bool anyAnnotation(const SpTentityPTRS& entities)
{
    for (int32_t i = 0; i < entities.count; ++i)
        if (entities[i] && entities[i]->isAnnotation()) return true;
    return false;
}

// Every entity from the last to the first; annotations last with the depth test off when the
// display asks for them in front.
void drawArrayOneByOne(SpTentityPTRS& entities, SpTcolor* base)
{
    if (!(displaySettings.flags & kAnnotationsInFront)) {
        drawBackwards(entities, base, [](SpTdbTOPent&) { return true; });
        return;
    }
    drawBackwards(entities, base, [](SpTdbTOPent& e) { return !e.isAnnotation(); });
    drawAnnotationsInFront(entities, base, anyAnnotation(entities));
}

uint32_t compileModelList(SpTdbMODEL& model)
{
    // A view or a drawing shown alone never calls the list.
    if (displaySettings.displayMode == kShowView || displaySettings.displayMode == kShowDrawing) return 0;
    updateLineModeFlag();
    // Colours are compiled in: the hidden-line flag would keep them out.
    const bool hiddenLine = displaySettings.flags & kHiddenLine;
    displaySettings.flags &= ~kHiddenLine;
    const uint32_t id = glGenLists(1);
    if (id != 0) {
        glNewList(id, GL_COMPILE);
        SpTcolor* base = colorTable.predefinedColor(0);
        // The list is a copy of what it draws: the assemblies' copies share one budget.
        uint64_t spent = 0;
        drawBackwards(model.entities, base,
                      [&spent](SpTdbTOPent& e) { return e.isInModelDisplayList() && admitShownCopies(e, spent); });
        glEndList();
    }
    if (hiddenLine) displaySettings.flags |= kHiddenLine;
    return id;
}

} // namespace

void drawModel(SpTdbMODEL& model, SpTcolor* base)
{
    const int32_t flags = displaySettings.flags;
    if (flags & kHiddenLine) {
        drawBackwards(model.entities, base, [](SpTdbTOPent& e) { return !e.isAnnotation(); });
        return;
    }
    // The list has the object colours compiled in and cannot show highlights; nor the backs of
    // closed solids' faces, which it culls, where a clip plane opens them.
    if (highlightedEntityCount > 0 || glWindowContext.activeClipPlane) {
        drawEntitiesOneByOne(model, base);
        return;
    }
    if (model.displayList) glCallList(model.displayList);
    if (flags & kAnnotationsInFront) {
        drawBackwards(model.entities, base, [](SpTdbTOPent& e) { return !e.isAnnotation() && !e.isInModelDisplayList(); });
        drawAnnotationsInFront(model.entities, base, anyAnnotation(model.entities));
        return;
    }
    drawBackwards(model.entities, base, [](SpTdbTOPent& e) { return !e.isInModelDisplayList(); });
}

void drawEntitiesOneByOne(SpTdbMODEL& model, SpTcolor* base)
{
    drawArrayOneByOne(model.entities, base);
}

void drawViewMembers(SpTview& view, SpTcolor* base)
{
    drawArrayOneByOne(view.members, base);
}

void buildModelDisplayLists(SpTdbMODEL& model, bool keepOld)
{
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (SpTdbTOPent* entity = model.entities[i]) entity->buildDisplayList(docData.modelSize, docData.surfaceSize, keepOld);
    for (SpTpLiter<SpTdbTOPent> drawing(model.getDrawings()); drawing.advance();)
        drawing.item()->buildDisplayList(docData.modelSize, docData.surfaceSize, keepOld);
}

void restoreModelDisplayLists(SpTdbMODEL& model)
{
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (SpTdbTOPent* entity = model.entities[i]) entity->restoreDisplayList();
    for (SpTpLiter<SpTdbTOPent> drawing(model.getDrawings()); drawing.advance();) drawing.item()->restoreDisplayList();
}

void connectModelDisplay()
{
    displayHooks.compileModelList = compileModelList;
    drawWholeModelHook = drawModel;
    drawMembersHook = drawArrayOneByOne;
    connectGlDrawing();
    connectDrawColors();
    connectBodyDisplay();
    connectPolygonDisplay();
    connectCurveDisplay();
    connectInstanceDisplay();
    connectCosmeticDrawing();
    connectAnnotationGl();
    connectTextFonts();
    // The polygon is named in the pass's item table like every other entity.
    polygonPickHooks.nameCandidate = [](SpTdbTOPent& polygon, SpTpickCANDIDATES* table) {
        if (table) table->name(&polygon);
    };
    annotationHooks.isPickTypeAccepted = isPickableType;
    annotationHooks.addPickCandidate = [](SpTdbTOPent& annotation, SpTpickCANDIDATES* table) {
        if (table) table->name(&annotation);
    };
    connectLcsTriadDrawing();
    lcsDrawHooks.pickFilterAdmitsLcs = [] { return isPickableType(kTypeLcs, nullptr); };
    lcsDrawHooks.addPickCandidate = [](SpTdbLCS& lcs, SpTpickCANDIDATES* table) {
        if (table) table->name(&lcs);
    };
}

void disconnectModelDisplay()
{
    for (const int32_t type : {kTypeBody, kTypePolygon, kTypeCurve, kTypeCompCrv, kTypeSurface, kTypePoint, kTypeAssembly})
        entityServices(type) = SpTentitySERVICES{};
    displayHooks.compileModelList = nullptr;
    displayHooks.displayColor = nullptr;
    displayHooks.deleteDisplayLists = nullptr;
    drawWholeModelHook = nullptr;
    drawMembersHook = nullptr;
    disconnectCosmeticDrawing();
    disconnectAnnotationGl();
    disconnectTextFonts();
    tessDrawHooks = SpTtessDRAWhooks{};
    drawSurfaceBoundaryStrip = nullptr;
    polygonPickHooks = SpTpolygonPICKhooks{};
    annotationHooks.isPickTypeAccepted = nullptr;
    annotationHooks.addPickCandidate = nullptr;
    disconnectLcsTriadDrawing();
    lcsDrawHooks.pickFilterAdmitsLcs = nullptr;
    lcsDrawHooks.addPickCandidate = nullptr;
}
