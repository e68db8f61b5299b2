// Closed bodies written as STL and measured by admesh against their exact volumes, and assembly
// occurrences written where their instances place them, a hidden occurrence left out.
#include "formats/stl/SpTstlLN.h"

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/RevolutionPatches.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "support/LogCapture.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SolidBodies.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct AdmeshRun {
    bool ran = false;
    int facets = 0;
    int disconnected = -1;
    double volume = 0.0;
};

AdmeshRun admesh(const fs::path& file)
{
    AdmeshRun r;
    if (std::system("command -v admesh >/dev/null 2>&1") != 0) return r;
    FILE* pipe = popen(("admesh '" + file.string() + "' 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
    auto after = [&](const std::string& key) {
        const size_t at = text.find(key);
        return at == std::string::npos ? std::string() : text.substr(at + key.size());
    };
    std::istringstream(after("Number of facets                 :")) >> r.facets;
    std::istringstream(after("Volume   :")) >> r.volume;
    std::istringstream(after("Total disconnected facets        :")) >> r.disconnected;
    r.ran = true;
    return r;
}

class StlBodyExport : public ::testing::Test {
protected:
    StlBodyExport()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
        path = fs::temp_directory_path() / ("qvx-stl-body-" + std::to_string(::getpid()) + ".stl");
    }
    ~StlBodyExport() override { fs::remove(path); }
    bool write(bool binary)
    {
        qvxtest::LogToString log;
        return writeStlFile(&model, path.u16string().c_str(), binary, tol);
    }
    SpTdbMODEL model;
    SpTtolerances tol;
    fs::path path;
};

SpTdbPOLYGON* unitTriangle(SpTdbMODEL* model)
{
    auto* polygon = new SpTdbPOLYGON(model, u"tri");
    SpTfacetLIST list;
    const double corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    addFacet(list, corners, 3, nullptr);
    polygon->setFacetList(list);
    return polygon;
}

} // namespace

TEST_F(StlBodyExport, ClosedSphereAndCylinderKeepTheirVolumeInAdmesh)
{
    const double pi = M_PI, R = 2.0, h = 3.0;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    const struct {
        const char* name;
        double volume;
    } cases[] = {{"sphere", 4.0 / 3.0 * pi * R * R * R}, {"cylinder", pi * R * R * h}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpTdbBODY* body = std::strcmp(c.name, "sphere") == 0
                              ? qvxtest::oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol)
                              : qvxtest::closedCylinder(model, R, h, tol);
        for (bool binary : {true, false}) {
            ASSERT_TRUE(write(binary));
            const AdmeshRun r = admesh(path);
            if (!r.ran) GTEST_SKIP() << "admesh is not installed";
            EXPECT_GT(r.facets, 0);
            EXPECT_EQ(r.disconnected, 0);
            EXPECT_NEAR(r.volume, c.volume, 0.005 * c.volume);
        }
        // Hidden bodies write nothing: the next case writes its body alone.
        body->blanked = 1;
    }
}

// The surface of a 70 x 70 x 70 cube in unit squares: 29,400 quadrilaterals of one facet list,
// whose text and records are made in runs on the pool's threads, a batch going out while the
// next is made. Both layouts hold the triangles in the list's order, and admesh finds the 58,800
// triangles closed round the cube's volume in both.
TEST_F(StlBodyExport, AFacetListOfManyQuadrilateralsIsOneClosedCube)
{
    constexpr int n = 70;
    auto* cube = new SpTdbPOLYGON(&model, u"cube");
    {
        SpTfacetLIST list;
        for (int axis = 0; axis < 3; ++axis)
            for (int side : {0, n})
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        // u x v is the axis: counter-clockwise seen from outside on the far side.
                        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                        const int square[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                        double corners[12];
                        for (int k = 0; k < 4; ++k) {
                            const int at = side == n ? k : 3 - k;
                            corners[3 * k + axis] = side;
                            corners[3 * k + u] = square[at][0];
                            corners[3 * k + v] = square[at][1];
                        }
                        ASSERT_TRUE(addFacet(list, corners, 4, nullptr));
                    }
        cube->setFacetList(list);
    }
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        ASSERT_TRUE(write(binary));
        {
            // The triangles follow the list's order: (c0, c1, c2) and (c0, c2, c3) of each square.
            std::ifstream in(path, std::ios::binary);
            std::vector<std::array<double, 3>> vertices;
            if (binary) {
                // 80 bytes of header, the count, then records of a normal, three corners and two bytes.
                in.ignore(84);
                for (char record[50]; in.read(record, sizeof record);)
                    for (int k = 1; k < 4; ++k) {
                        float p[3];
                        std::memcpy(p, record + 12 * k, sizeof p);
                        vertices.push_back({p[0], p[1], p[2]});
                    }
            } else {
                for (std::string word; in >> word;)
                    if (word == "vertex") {
                        std::array<double, 3> p{};
                        in >> p[0] >> p[1] >> p[2];
                        vertices.push_back(p);
                    }
            }
            const SpTfacetLIST& list = cube->facetList();
            constexpr int kCorner[6] = {0, 1, 2, 0, 2, 3};
            ASSERT_EQ(vertices.size(), size_t(list.facetCount) * 6);
            for (int32_t f = 0; f < list.facetCount; ++f)
                for (int k = 0; k < 6; ++k)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(vertices[size_t(6 * f + k)][c], list.facetAt(f).corner[kCorner[k]][c])
                            << "facet " << f;
        }
        const AdmeshRun r = admesh(path);
        if (!r.ran) GTEST_SKIP() << "admesh is not installed";
        EXPECT_EQ(r.facets, 6 * n * n * 2);
        EXPECT_EQ(r.disconnected, 0);
        // admesh sums the volume in single precision: 0.03 % off over this many facets.
        EXPECT_NEAR(r.volume, double(n * n * n), 1e-3 * n * n * n);
    }
}

TEST_F(StlBodyExport, OccurrencesArePlacedAndHiddenOnesLeftOut)
{
    SpTrefHOLDER<SpTdbINSTgroup> definition(new SpTdbINSTgroup(&model.names, nullptr));
    SpTdbPOLYGON* part = unitTriangle(&model);
    definition->addMember(part);
    model.releaseEntitySlot(part);
    auto* moved = new SpTdbINSTANCE(definition.get(), &model, nullptr);
    moved->setTransform(new SpTviewMATRIX(SpTviewMATRIX::makeTranslation(10, 20, 30)));
    auto* hidden = new SpTdbINSTANCE(definition.get(), &model, nullptr);
    hidden->blanked = 1;
    ASSERT_TRUE(write(false));
    std::ifstream in(path);
    const std::string s((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(s.find("vertex 10. 20. 30.\nvertex 11. 20. 30.\nvertex 10. 21. 30.\n"), std::string::npos) << s;
    size_t facets = 0;
    for (size_t at = s.find("facet normal"); at != std::string::npos; at = s.find("facet normal", at + 1)) ++facets;
    EXPECT_EQ(facets, 1u) << s;
}
