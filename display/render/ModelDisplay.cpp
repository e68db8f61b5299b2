// Whole-model drawing and display lists.
#include "display/render/ModelDisplay.h"

#include "display/DisplaySettings.h"
#include "display/GlDrawing.h"
#include "display/PolygonDisplay.h"
#include "display/SpTdrawITEM.h"
#include "display/render/BodyDisplay.h"
#include "display/render/DrawColors.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <GL/gl.h>

namespace {

// Entities from the last to the first that pass the test.
template <class Test>
bool drawBackwards(SpTdbMODEL& model, SpTcolor* base, Test test)
{
    bool any = false;
    for (int32_t i = model.entities.count - 1; i >= 0; --i) {
        SpTdbTOPent* entity = model.entities[i];
        if (!entity || !test(*entity)) continue;
        entity->draw(nullptr, base);
        any = true;
    }
    return any;
}

// Annotations drawn after everything else with the depth test off, when there are any.
void drawAnnotationsInFront(SpTdbMODEL& model, SpTcolor* base, bool any)
{
    if (!any) return;
    glDisable(GL_DEPTH_TEST);
    drawBackwards(model, base, [](SpTdbTOPent& e) { return e.isAnnotation(); });
    glEnable(GL_DEPTH_TEST);
}

bool anyAnnotation(SpTdbMODEL& model)
{
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (model.entities[i] && model.entities[i]->isAnnotation()) return true;
    return false;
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
        drawBackwards(model, base, [](SpTdbTOPent& e) { return e.isInModelDisplayList(); });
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
        drawBackwards(model, base, [](SpTdbTOPent& e) { return !e.isAnnotation(); });
        return;
    }
    // The list has the object colours compiled in and cannot show highlights.
    if (highlightedEntityCount > 0) {
        drawEntitiesOneByOne(model, base);
        return;
    }
    if (model.displayList) glCallList(model.displayList);
    if (flags & kAnnotationsInFront) {
        drawBackwards(model, base, [](SpTdbTOPent& e) { return !e.isAnnotation() && !e.isInModelDisplayList(); });
        drawAnnotationsInFront(model, base, anyAnnotation(model));
        return;
    }
    drawBackwards(model, base, [](SpTdbTOPent& e) { return !e.isInModelDisplayList(); });
}

void drawEntitiesOneByOne(SpTdbMODEL& model, SpTcolor* base)
{
    if (!(displaySettings.flags & kAnnotationsInFront)) {
        drawBackwards(model, base, [](SpTdbTOPent&) { return true; });
        return;
    }
    drawBackwards(model, base, [](SpTdbTOPent& e) { return !e.isAnnotation(); });
    drawAnnotationsInFront(model, base, anyAnnotation(model));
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
    connectGlDrawing();
    connectDrawColors();
    connectBodyDisplay();
    connectPolygonDisplay();
}
