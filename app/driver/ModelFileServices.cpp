// The start-up list of model file services.
#include "app/driver/ModelFileServices.h"

#include "algorithms/AlgorithmSetup.h"
#include "app/driver/ConversionMarkStack.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "display/DisplaySettings.h"
#include "repair/SpTstitchREQUEST.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

void connectModelFileServices()
{
    connectDisplayHooks();
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    connectRepairHooks();
    importServices.stitch = stitchEntities;
    // Without the marks a copied body gets an edge of its own on every face that shares one.
    connectColorConversionMarks();
    connectNativeModelFile();
    connectIgesFile();
    connectStepFile();
    connectXtWriter();
    connectStlFile();
    connectVrmlFile();
    connectImportPreparation();
}
