// Corpus models read through the batch road's dispatch for the write benchmarks; the measuring
// benchmarks' services.
#include "BatchRoadModels.h"

#include "algorithms/AlgorithmSetup.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "app/startup/TranslatorOptions.h"
#include "measure/FaceMassProperties.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <filesystem>
#include <string>

namespace qvxbench {

bool readCorpusAsBatch(SpTdbMODEL& model, const char* name)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    connectImportPreparation();
    connectIgesFile();
    connectStepFile();
    const std::filesystem::path path = std::filesystem::path(QVX_CORPUS_DIR) / "step" / name;
    return std::filesystem::exists(path) && readFileByType(&model, path.u16string().c_str(), nullptr);
}

void connectMeasureRoad()
{
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    connectMeasureHooks();
    connectTranslatorOptions();
    connectIgesFile();
    connectStepFile();
}

} // namespace qvxbench
