// Writes a model file whose only content is one coordinate system, active when written, so a run
// can open a model with an active system in place; the document is left empty afterwards.
#pragma once
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <filesystem>
#include <fstream>

namespace qvxtest {

// frame: origin, x axis, y axis, z axis.
inline bool writeModelWithActiveSystem(const std::filesystem::path& path, const double (&frame)[12], const char16_t* name)
{
    SpTdbMODEL* model = newModel();
    auto* lcs = new SpTdbLCS(frame, &model->names, name);
    model->addLcs(lcs);
    setActiveLcs(lcs);
    bool written = false;
    {
        std::ofstream file(path, std::ios::binary);
        SpTdbWRITEstream stream(&file, model);
        written = docData.writeNativeFile(stream, nullptr);
    }
    setActiveLcs(nullptr);
    newModel();
    return written;
}

} // namespace qvxtest
