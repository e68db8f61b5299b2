// The perforated plates of the hole benchmarks, written by DRAW and read back from STEP.
#include "PerforatedPlate.h"

#include "foundation/SpTtolerances.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "step/StepReadFile.h"
#include "support/PeerDraw.h"

#include <sstream>
#include <unistd.h>

namespace {

// Makes grid-bored plates by running a generated DRAW script, and reads them back as prepared
// bodies. The folder name carries the process id, so runs side by side keep apart, while calls
// within one run find the plate already written. A static object removes the folder at exit.
// perforatedPlate reports failure as an empty path, which callers must check before handing it to
// readPlate.
std::filesystem::path plateFolder()
{
    return std::filesystem::temp_directory_path() / ("qvx-hole-bench-" + std::to_string(::getpid()));
}

// The plates go when the run ends.
struct PlateRemoval {
    ~PlateRemoval()
    {
        // The error code overload keeps a failed removal, or a folder that was not made, from
        // throwing out of a destructor at exit.
        std::error_code ec;
        std::filesystem::remove_all(plateFolder(), ec);
    }
} plateRemoval;

} // namespace

std::filesystem::path perforatedPlate(int side)
{
    const std::filesystem::path folder = plateFolder();
    const std::filesystem::path file = folder / ("plate" + std::to_string(side) + ".stp");
    if (std::filesystem::exists(file)) return file;
    if (!qvxtest::occtDrawInstalled()) return {};
    std::filesystem::create_directories(folder);
    std::ostringstream script;
    // Each bore has a 5 x 5 cell with its axis in the middle: side 3 gives a 15 x 15 plate with
    // axes at 2.5, 7.5 and 12.5. The cylinders run from z = -1 to 3, past both faces of the plate
    // at 0 and 2, so no cut face coincides with a plate face.
    script << "box plate " << 5 * side << " " << 5 * side << " 2\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            script << "pcylinder c" << i << "_" << j << " 1 4\nttranslate c" << i << "_" << j << " " << 5 * i + 2.5
                   << " " << 5 * j + 2.5 << " -1\n";
    // The tools are gathered by the pattern c*, so the names matter: plate does not match, and
    // cut, which would, is not made until bbop.
    script << "set tools {}\nforeach c [lsort [directory c*]] { lappend tools $c }\n"
           << "bclearobjects\nbcleartools\nbaddobjects plate\neval baddtools $tools\nbfillds\nbbop cut 2\n"
           << "testwritestep {" << file.string() << "} cut\n";
    qvxtest::drawOutput(folder, script.str());
    // Success is judged by the file alone, not by what DRAW printed.
    return std::filesystem::exists(file) ? file : std::filesystem::path();
}

// Defined here, where SpTdbMODEL is complete, because the header only declares it and unique_ptr
// needs the full type to delete it.
SpTreadPLATE::SpTreadPLATE() = default;
SpTreadPLATE::~SpTreadPLATE() = default;

bool readPlate(const std::filesystem::path& file, SpTreadPLATE& plate)
{
    plate.model = std::make_unique<SpTdbMODEL>();
    SpTrefLIST<SpTdbTOPent>* list = nullptr;
    bool ownFile = false, third = false;
    const std::u16string wide = file.u16string();
    if (!readStepFile(plate.model.get(), wide.c_str(), nullptr, list, ownFile, third, nullptr) || !list) return false;
    // The plate owns the list from here on, and it is destroyed before the model, as the later
    // member.
    plate.made.reset(list);
    // With several bodies in the list the last one is kept.
    for (SpTpLiter<SpTdbTOPent> it(*list); it.advance();)
        if (it.item()->type == kTypeBody) plate.body = static_cast<SpTdbBODY*>(it.item());
    SpTtolerances tol;
    return plate.body && plate.body->prepareOnce(false, 0, tol);
}
