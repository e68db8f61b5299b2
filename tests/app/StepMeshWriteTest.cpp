// A closed STL mesh of the corpus written as STEP is one faceted solid: Open CASCADE reads one
// closed shell with admesh's facet count as faces and admesh's volume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../step/StepWriteSupport.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "step/SpTwriteSTEP.h"
#include "support/AsciiStl.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "tessellation/MeshExport.h"

namespace fs = std::filesystem;

TEST(StepMeshWrite, AClosedStlIsOneFacetedSolidWithAdmeshFigures)
{
    const fs::path stl = qvxtest::corpusFile("stl/sh1.stl");
    const fs::path table = qvxtest::corpusFile("admesh-figures.tsv");
    if (stl.empty() || table.empty())
        GTEST_SKIP() << "corpus file absent";
    if (!qvxtest::haveOcctDraw())
        GTEST_SKIP() << "occt-draw absent";
    int facets = 0;
    double volume = 0;
    std::ifstream rows(table);
    for (std::string line; std::getline(rows, line);) {
        std::istringstream row(line);
        std::string name;
        if (row >> name && name == "sh1.stl")
            row >> facets >> volume;
    }
    ASSERT_GT(facets, 0);

    SpTfacetLIST list;
    ASSERT_TRUE(qvxtest::readAsciiStl(stl.string(), list));
    SpTpolyMESH mesh;
    facetListToMesh(mesh, list);
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    auto* polygon = new SpTdbPOLYGON(&model, u"sh1");
    polygon->setIndexedMesh(mesh);
    ASSERT_FALSE(polygon->hasOpenEdges());

    const fs::path folder = fs::temp_directory_path() / ("qvx-step-mesh-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "sh1.stp";
    const std::u16string wide = file.u16string();
    qvxtest::LogToString log;
    ASSERT_TRUE(writeStepFileSafely(wide.c_str(), stepProtocolAp214,
                                    [&](SpTwriteSTEP& w) { return w.writeModel(&model, wide.c_str()); },
                                    (qvxtest::dataDir() / "stepschema").string().c_str()));
    const qvxtest::OcctFigures peer = qvxtest::occtFigures(file, folder);
    fs::remove_all(folder);
    ASSERT_TRUE(peer.ok) << peer.text;
    EXPECT_EQ(peer.solids, 1);
    EXPECT_EQ(peer.shells, 1);
    EXPECT_EQ(peer.faces, facets);
    EXPECT_NEAR(peer.volume, volume, 1e-3 * volume);
}
