// A native file the program wrote, read back into a fresh current model, and the dimensions in it.
#pragma once
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace qvxtest {

// False when the file cannot be read.
inline bool readNativeModel(const std::filesystem::path& path)
{
    newModel();
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    SpTdbREADstream in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return docData.readNativeFile(in, path.filename().u16string().c_str());
}

inline std::vector<const SpTdbDIMENSION*> currentModelDimensions()
{
    std::vector<const SpTdbDIMENSION*> out;
    const SpTdbMODEL& model = *docData.currentModel;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (const SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeDimension)
            out.push_back(static_cast<const SpTdbDIMENSION*>(e));
    return out;
}

} // namespace qvxtest
