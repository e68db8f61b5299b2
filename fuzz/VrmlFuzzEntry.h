// The VRML reader under fuzzing: the bytes as a whole scene, parsed and, when the parse
// succeeds, converted into a scratch model. Shared by the libFuzzer entry and the seed replay.
#pragma once
#include "algorithms/AlgorithmSetup.h"
#include "formats/vrml/SpTvrmlSCENE.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/SpTdbMODEL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

inline int vrmlFuzzOne(const uint8_t* data, size_t size)
{
    installAlgorithmHooks();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    {
        SpTdbMODEL model;
        SpTvrmlSCENE scene(u"fuzz.wrl", &in);
        if (scene.parse()) std::unique_ptr<SpTrefLIST<SpTdbTOPent>> list(convertVrmlScene(&model, scene));
    }
    msgLog = saved;
    return 0;
}
