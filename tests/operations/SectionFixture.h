// Models for the plane-cut tests: STEP files the peer writes or the corpus holds, read into a
// model of their own with their bodies prepared as after any read; STL meshes; and the peer's
// section lengths on the same planes.
#pragma once
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "formats/stl/SpTstlLN.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/PeerDraw.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace qvxtest {

inline void prepareBodies(SpTdbTOPent* entity, SpTtolerances& tol)
{
    if (!entity) return;
    if (entity->type == kTypeBody) static_cast<SpTdbBODY*>(entity)->prepareOnce(false, 0, tol);
    if (SpTrefLIST<SpTdbTOPent>* members = entity->definitionMembers())
        for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) prepareBodies(it.item(), tol);
}

// A model read from one file; the read's result list is held with it.
struct ReadModel {
    std::unique_ptr<SpTdbMODEL> model = std::make_unique<SpTdbMODEL>();
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made;
    bool ok = false;
};

inline ReadModel readStepModel(const std::filesystem::path& file, SpTtolerances& tol)
{
    ReadModel read;
    SpTrefLIST<SpTdbTOPent>* list = nullptr;
    bool ownFile = false, third = false;
    LogToString log;
    const std::u16string wide = file.u16string();
    read.ok = readStepFile(read.model.get(), wide.c_str(), nullptr, list, ownFile, third, nullptr) && list;
    read.made.reset(list);
    for (int32_t i = 0; i < read.model->entities.count; ++i) prepareBodies(read.model->entities.items[i], tol);
    return read;
}

inline ReadModel readStlModel(const std::filesystem::path& file)
{
    ReadModel read;
    bool empty = false;
    LogToString log;
    const std::u16string wide = file.u16string();
    read.ok = readStlFile(read.model.get(), wide.c_str(), empty) != nullptr;
    return read;
}

struct SectionTest : ::testing::Test {
    static void SetUpTestSuite()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
        connectStepConversion();
        // New edges' p-curves are refitted through the IGES translator's refit.
        installIgesGeometryHooks();
    }
    void SetUp() override
    {
        char name[] = "/tmp/qvx-section-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A STEP file the peer writes from the script's shape s into the test's folder.
    std::filesystem::path peerStep(const std::string& script, const std::string& name)
    {
        drawOutput(folder, script + "XNewDoc D\nXAddShape D s 0\nWriteStep D {" + (folder / name).string() + "}\n");
        return folder / name;
    }

    // The length of the peer's sections of the file's solids by the plane, from lprops.
    double peerSectionLength(const std::filesystem::path& file, const double* point, const double* normal)
    {
        char plane[256];
        std::snprintf(plane, sizeof plane, "plane p %.17g %.17g %.17g %.17g %.17g %.17g\n", point[0], point[1],
                      point[2], normal[0], normal[1], normal[2]);
        const std::string ext = file.extension().string();
        const std::string read = ext == ".stl" ? "readstl s {" + file.string() + "} -brep\n" : drawRead(file);
        // Solid by solid: sections of two solids whose faces coincide would be merged.
        const std::string text = drawOutput(
            folder, read + plane +
                        "mkface f p -1e4 1e4 -1e4 1e4\nset parts [explode s so]\n"
                        "if {[llength $parts] == 0} {set parts s}\nset L 0\n"
                        "foreach part $parts {\n bsection r $part f\n"
                        " regexp {Mass\\s*:\\s*(\\S+)} [lprops r 1e-9] -> l\n set L [expr $L + $l]\n}\n"
                        "puts \"LEN $L\"\n");
        const std::vector<double> found = keyedNumbers(text, "LEN");
        return found.empty() ? -1.0 : found[0];
    }

    SpTtolerances tol{toleranceSettings};
    std::filesystem::path folder;
};

} // namespace qvxtest
