// The services the program connects at start-up for reading and writing models (readers, writers,
// conversions, tessellation, stitching, the marks B-rep copies leave), for tests and benchmarks
// that run the batch road or the window's operations in process.
#pragma once
#include "algorithms/AlgorithmSetup.h"
#include "app/driver/ConversionMarkStack.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "display/DisplaySettings.h"
#include "repair/SpTstitchREQUEST.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

namespace qvxtest {

// Idempotent: each call sets the same hooks again.
inline void connectBatchRoad()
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

} // namespace qvxtest
