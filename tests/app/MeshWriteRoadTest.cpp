// Polygon meshes through the console into SAT and XT: ezdxf counts admesh's facets as faces with
// the same volume, and the files come back as STL that admesh finds closed.
#include "support/AdmeshReport.h"
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The admesh figures of a corpus STL file: facets as read and volume.
bool corpusFigures(const std::string& name, int& facets, double& volume)
{
    std::ifstream in(qvxtest::corpusDir() / "admesh-figures.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file;
        fields >> file >> facets >> volume;
        if (fields && file == name) return fs::exists(qvxtest::corpusDir() / "stl" / name);
    }
    return false;
}

bool haveTools()
{
    return std::system("command -v admesh >/dev/null 2>&1") == 0 &&
           std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") == 0;
}

class MeshWriteRoad : public qvxtest::ConsoleRoad {
protected:
    MeshWriteRoad() : ConsoleRoad("qvx-meshroad-") {}
};

} // namespace

TEST_F(MeshWriteRoad, StlToSatKeepsAdmeshFacetsAndVolume)
{
    if (!haveTools()) GTEST_SKIP() << "admesh or ezdxf missing";
    struct Case {
        const char* name;
        // Facets the reader keeps: propeller.stl has one facet with two equal corners.
        int dropped;
    };
    for (const Case c : {Case{"shape.stl", 0}, Case{"propeller.stl", 1}}) {
        SCOPED_TRACE(c.name);
        int facets = 0;
        double volume = 0;
        if (!corpusFigures(c.name, facets, volume)) GTEST_SKIP() << "no corpus file";
        fs::copy_file(qvxtest::corpusDir() / "stl" / c.name, dir / c.name, fs::copy_options::overwrite_existing);
        int status = -1;
        const std::string out = console(std::string("-acis_write_version 7.0 -i ") + c.name + " -o mesh.sat", status);
        ASSERT_EQ(status, 0) << out;
        const std::string peer = qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                                   "/../platform/kernel/ezdxf_peer.py read '" + (dir / "mesh.sat").string() + "'");
        std::istringstream fields(peer.substr(peer.find("faces ")));
        std::string word;
        int faces = 0;
        double satVolume = 0;
        fields >> word >> faces >> word >> satVolume;
        EXPECT_EQ(faces, facets - c.dropped) << peer;
        EXPECT_NEAR(satVolume, volume, 1e-5 * volume) << peer;
    }
    // Back from SAT to STL, the shape is one closed part.
    int status = -1;
    fs::copy_file(qvxtest::corpusDir() / "stl" / "shape.stl", dir / "shape.stl", fs::copy_options::overwrite_existing);
    ASSERT_EQ((console("-i shape.stl -o shape.sat", status), status), 0);
    ASSERT_EQ((console("-i shape.sat -o back.stl", status), status), 0);
    const qvxtest::Admesh back = qvxtest::admesh(dir / "back.stl");
    EXPECT_EQ(back.facets, 494) << back.text;
    EXPECT_EQ(back.parts, 1) << back.text;
    EXPECT_EQ(back.disconnected, 0) << back.text;
    EXPECT_EQ(back.backwards, 0) << back.text;
}

// Into XT and back as STL: the same facets in one closed part. The unit-less STL goes out as
// inches and comes back in metres, so the volume shrinks by the cube of 0.0254.
TEST_F(MeshWriteRoad, StlToXtAndBackKeepsAdmeshFacetsAndScaledVolume)
{
    if (!haveTools()) GTEST_SKIP() << "admesh missing";
    int facets = 0;
    double volume = 0;
    if (!corpusFigures("shape.stl", facets, volume)) GTEST_SKIP() << "no corpus file";
    fs::copy_file(qvxtest::corpusDir() / "stl" / "shape.stl", dir / "shape.stl");
    int status = -1;
    std::string out = console("-i shape.stl -o shape.x_t", status);
    ASSERT_EQ(status, 0) << out;
    out = console("-i shape.x_t -o back.stl", status);
    ASSERT_EQ(status, 0) << out;
    const qvxtest::Admesh back = qvxtest::admesh(dir / "back.stl");
    EXPECT_EQ(back.facets, facets) << back.text;
    EXPECT_EQ(back.parts, 1) << back.text;
    EXPECT_EQ(back.disconnected, 0) << back.text;
    const double inch = 0.0254;
    EXPECT_NEAR(back.volume, volume * inch * inch * inch, 1e-5 * volume * inch * inch * inch) << back.text;
}
