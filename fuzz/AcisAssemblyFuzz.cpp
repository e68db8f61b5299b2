// libFuzzer entry point of ACIS assembly files (".asat", ".asab"): restored and converted into a
// scratch model as a file read does. A failed restore is fine; a crash, a leak or a hang (models
// that place each other) is not.
#include "acis/AcisAssemblyRead.h"
#include "acis/SpTacisLIST.h"
#include "acis/SpTacisLabelEntities.h"
#include "algorithms/AlgorithmSetup.h"
#include "modeldb/SpTdbMODEL.h"

#include <cstdint>
#include <cstdio>
#include <memory>

int acisAssemblyFuzzOneInput(const uint8_t* data, size_t size)
{
    installAlgorithmHooks();
    registerAcisLabelTypes();
    startAcisKernel();
    if (size == 0) return 0;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    {
        // The model outlives the reader, whose definitions its instances point into.
        SpTdbMODEL scratch;
        SpTacisASMreader reader(file, false, u"fuzz.asat");
        if (reader.restored) std::unique_ptr<SpTgenLIST<SpTdbTOPent*>>(acisAssemblyToInstances(&scratch, reader, nullptr));
    }
    std::fclose(file);
    return 0;
}

#ifndef QVX_ACIS_ASSEMBLY_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return acisAssemblyFuzzOneInput(data, size); }
#endif
