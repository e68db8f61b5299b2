// libFuzzer entry for the VRML reader: the bytes as a whole scene, parsed and converted.
#include "fuzz/VrmlFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vrmlFuzzOne(data, size);
}
