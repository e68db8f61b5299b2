// The assembly index reader under fuzzing: the bytes as a whole index (STEP and ACIS), scanned for
// its part sizes and read into a scratch model. The part files it names are only names here:
// every one is refused before anything could open it. Shared by the libFuzzer entry and the seed replay.
#pragma once
#include "app/driver/ImportPostProcess.h"
#include "app/driver/SpTasmFILE.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/SpTdbMODEL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace asmfuzz {

inline int64_t refusePart(const char16_t*)
{
    return -1;
}

inline bool readNoPart(SpTdbMODEL*, const char16_t*, const char16_t*, SpTresultLIST&, bool&, bool&, SpTsourceIDtable*)
{
    return false;
}

} // namespace asmfuzz

inline int asmIndexFuzzOne(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    // As a STEP index and as an ACIS one: they differ in which names count as part files.
    for (const bool acis : {false, true}) {
        SpTdbMODEL model;
        SpTsourceIDtable renamed;
        // A folder that is never made: the index's own path only places its parts' names.
        SpTstepaFILE stepIndex(asmfuzz::readNoPart, u"/nonexistent-qvx-fuzz/index.stpa", &model, &renamed);
        SpTsaaFILE acisIndex(asmfuzz::readNoPart, u"/nonexistent-qvx-fuzz/index.saa", &model, &renamed);
        SpTasmFILE& index = acis ? static_cast<SpTasmFILE&>(acisIndex) : stepIndex;
        index.probePart = asmfuzz::refusePart;
        std::vector<int64_t> sizes;
        std::istringstream scan(bytes);
        (void)index.scanPartSizes(scan, sizes);
        std::istringstream in(bytes);
        std::unique_ptr<SpTresultLIST> made(index.read(in));
    }
    msgLog = saved;
    return 0;
}
