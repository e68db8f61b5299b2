// Corpus STEP files read for the benchmarks.
#include "CorpusStepRead.h"

#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"

#include <filesystem>
#include <memory>

namespace qvxbench {

// Joins the corpus folder, "step" and the given name into a path for readStepPath, which connects
// the conversion hooks, swaps the global message log for the length of the read and returns the
// reader's own verdict.
bool readCorpusStep(SpTdbMODEL& model, const char* name)
{
    return readStepPath(model, (std::filesystem::path(QVX_CORPUS_DIR) / "step" / name).c_str());
}

bool readStepPath(SpTdbMODEL& model, const char* file)
{
    const std::filesystem::path path(file);
    if (!std::filesystem::exists(path)) return false;
    connectStepConversion();
    installIgesGeometryHooks();
    const std::u16string wide = utf8ToUtf16(path.string());
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    SpTrefLIST<SpTdbTOPent>* made = nullptr;
    bool ownFile = false, third = false;
    const bool read = readStepFile(&model, wide.c_str(), nullptr, made, ownFile, third, nullptr);
    // Takes over the list the reader may hand back through made, so it is deleted on return
    // whether or not the read succeeded; null is fine here.
    const std::unique_ptr<SpTrefLIST<SpTdbTOPent>> owned(made);
    msgLog = saved;
    return read;
}

} // namespace qvxbench
