// libFuzzer entry for the point file reader: the bytes as a whole file of points.
#include "foundation/SpTmsgLOG.h"
#include "operations/create/PointFiles.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        SpTpointLIST points;
        readPointFile(in, points);
    }
    msgLog = saved;
    return 0;
}
