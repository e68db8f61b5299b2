// libFuzzer entry for the VDA-FS reader: the bytes as a whole file, read into format entities
// with the names resolved (a file with no END reads nothing).
#include "formats/vda/SpTvdaREADER.h"
#include "foundation/SpTmsgLOG.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    {
        SpTvdaREADER reader(in, u"fuzz.vda", static_cast<int64_t>(size));
        reader.forEachEntity([](SpTvdaAent* e) { (void)e->valid; });
    }
    msgLog = saved;
    return 0;
}
