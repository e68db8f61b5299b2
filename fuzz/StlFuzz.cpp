// libFuzzer entry for the STL reader: the bytes as a whole file, text or binary as the layout
// test decides, read into a scratch model.
#include "formats/stl/SpTstlLN.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    {
        SpTdbMODEL model;
        bool empty = false;
        if (SpTdbPOLYGON* polygon = readStlStream(&model, in, int64_t(size), u"fuzz.stl", u"fuzz", empty))
            (void)polygon->facetCount();
    }
    msgLog = saved;
    return 0;
}
