// libFuzzer entry point of SAT and SAB reading: the kernel's restore checks of SatFuzz.cpp, then
// what restores is converted into a scratch model as a file read converts it. A failed restore or
// a body left out is fine; a crash, a leak or a hang is not.
#define QVX_SAT_FUZZ_NO_ENTRY
#include "fuzz/SatFuzz.cpp"

#include "acis/AcisBodyImport.h"
#include "acis/SpTacisLIST.h"
#include "acis/SpTacisLabelEntities.h"
#include "algorithms/AlgorithmSetup.h"
#include "modeldb/SpTdbMODEL.h"

#include <memory>

int satConvertFuzzOneInput(const uint8_t* data, size_t size)
{
    satFuzzOneInput(data, size);
    // The surface services the read road installs at start-up (natural boundaries, closest points).
    installAlgorithmHooks();
    // The label records restore as the program's own types, as they do once the program started.
    registerAcisLabelTypes();
    SpTacisLIST holder;
    if (!restoreMemory(data, size, holder.entities).ok()) return 0;
    holder.applyFileUnits(1.0);
    SpTdbMODEL scratch;
    const std::unique_ptr<SpTgenLIST<SpTdbTOPent*>> made(convertAcisList(&scratch, holder, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return satConvertFuzzOneInput(data, size); }
