// libFuzzer entry for the assembly index reader: the bytes as a whole index, its parts refused.
#include "fuzz/AssemblyIndexFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return asmIndexFuzzOne(data, size);
}
