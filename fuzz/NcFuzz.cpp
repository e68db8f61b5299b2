// libFuzzer entry for the NC tool-path reader: the bytes as a whole program, parsed into curves of
// a model in millimetres.
#include "formats/nc/SpTncLN.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/SpTdbMODEL.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    {
        SpTdbMODEL model;
        model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
        SpTncLN reader(&model);
        reader.parseNcBlocks(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    msgLog = saved;
    return 0;
}
