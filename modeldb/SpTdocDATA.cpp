// The document record and the replacement of the current model.
#include "modeldb/SpTdocDATA.h"

#include "modeldb/EntityServices.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"

#include <cstdlib>

SpTdocDATA::~SpTdocDATA()
{
    delete currentModel;
    currentModel = nullptr;
}

void SpTdocDATA::setCurrentModel(SpTdbMODEL* model)
{
    SpTdbMODEL* old = currentModel;
    if (old && old != model && displayHooks.beforeEntityRemoval) displayHooks.beforeEntityRemoval(old);
    currentModel = model;
    // The old model dies only after the new one is current: destructors look at the current model.
    if (old != model) delete old;
    modelSize = model ? model->getLargestExtents(surfaceSize) : 0.0;
    if (!model) surfaceSize = 0.0;
}

SpTdbMODEL* newModel()
{
    SpTdbMODEL* old = docData.currentModel;
    if (old && displayHooks.beforeEntityRemoval) displayHooks.beforeEntityRemoval(old);
    docData.currentModel = new SpTdbMODEL(entityTypeNames);
    delete old;
    docData.modelSize = 0.0;
    docData.surfaceSize = 0.0;
    colorTable.reset();
    // Frames of the new model get no translucent pass for colours the old model left alive; a
    // translucent colour made from now on raises the flag again.
    colorTable.translucentCount = 0;
    if (displayHooks.setTranslucentFlag) displayHooks.setTranslucentFlag(false);
    std::srand(1);
    seedPaletteRandom(1);
    if (displayHooks.onNewModel) displayHooks.onNewModel();
    return docData.currentModel;
}
