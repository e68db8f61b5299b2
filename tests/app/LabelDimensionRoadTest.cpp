// Radius, angular, point-location and ordinate dimensions made through the batch test drive on
// shapes Open CASCADE writes (data/label-dimensions.tcl), against values the shapes have by
// construction: a circle of radius 1000 labelled outside and inside, refused too close to the
// curve point and edge-on; a torus of radii 10 and 3 (iso-circles 13 and 3); the circle through
// three points of that circle; two edges meeting at 60 degrees clicked inside, outside and at the
// vertex; a box corner at (10, 0, 0) in the world and in a system moved there; ordinates of corners
// at X = 5, -2 and 1. Each dimension file is read back and written again with the same bytes.
#include "foundation/SpTdbSTREAM.h"
#include "iges/OcctRead.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "support/ActiveSystemModel.h"
#include "support/ConsoleRoad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<char> bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LabelDimensionRoad : public qvxtest::ConsoleRoad {
protected:
    LabelDimensionRoad() : ConsoleRoad("quarvex-label-dimension-") {}
    void TearDown() override
    {
        newModel();
        ConsoleRoad::TearDown();
    }
    bool writeShapes()
    {
        qvxtest::runShell("cd '" + dir.string() + "' && occt-draw -b -f '" + QVX_TEST_SOURCE_DIR +
                          "/data/label-dimensions.tcl' >/dev/null 2>&1");
        for (const char* f : {"ring.stp", "hoop.stp", "torus.stp", "wedge.stp", "ordinates.stp", "block.stp"})
            if (!fs::exists(dir / f)) return false;
        return true;
    }
};

// The dimensions of the native file in the order they were made, read into the current model.
std::vector<const SpTdbDIMENSION*> dimensionsOf(const std::vector<char>& bytes)
{
    std::vector<const SpTdbDIMENSION*> found;
    newModel();
    SpTdbREADstream in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!docData.readNativeFile(in, u"dim.qvx")) return found;
    const SpTdbMODEL& model = *docData.currentModel;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (const SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeDimension)
            found.push_back(static_cast<const SpTdbDIMENSION*>(e));
    return found;
}

std::vector<std::string> textsOf(const std::vector<const SpTdbDIMENSION*>& dimensions)
{
    std::vector<std::string> texts;
    for (const SpTdbDIMENSION* d : dimensions)
        for (int32_t i = 0; i < d->texts.count; ++i) texts.push_back(d->texts.items[i].text.toUtf8());
    return texts;
}

} // namespace

TEST_F(LabelDimensionRoad, EachCaseStaysInTheNativeFile)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    ASSERT_TRUE(writeShapes());
    // A system moved to the box corner, active when its file is read first.
    const double moved[12] = {10, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_TRUE(qvxtest::writeModelWithActiveSystem(dir / "moved.qvx", moved, u"Moved"));
    const std::string tooClose = "[Error]:Fail to place dimension. Dimension placement point is too close";
    const std::string edgeOn = "[Error]:Fail to place dimension.  Please indicate a point not too close";
    // Clicks are pixels of the 800 x 600 headless view fitted to the shape with a margin: the ring's
    // centre at (400, 300), 11/3 units a pixel, so that (595, 106) is (715, 711).
    const struct Case {
        const char* name;
        std::string inputs;
        std::string script;
        std::vector<std::string> texts;
        std::string logged;
        // The first leader point as placed, when checked.
        std::vector<double> arrowAt;
    } cases[] = {
        {"radius labelled outside on the right", "-i ring.stp", "command 32971\npick #1 1000 0 10\nclick 850 270\n",
         {"R 1000.00"}, "Radius of the circular arc is 1000.0000mm", {1000, 0, 10}},
        {"radius labelled inside", "-i ring.stp", "command 32971\npick #1 0 -1000 10\nclick 430 282\n", {"R 1000.00"}, "",
         {0, -1000, 10}},
        {"radius clicked too close", "-i ring.stp",
         "command 32971\npick #1 707.1067811865476 707.1067811865476 10\nclick 595 106\n", {}, tooClose, {}},
        {"radius of a circle seen edge-on", "-i hoop.stp", "command 32971\npick #1 0 1000 0\nclick 700 200\n", {}, edgeOn, {}},
        {"iso-curve radii of a torus", "-i torus.stp", "command 32974\npick #1 13 0 0\nclick 500 250\nclick 450 350\n",
         {"R 13.00", "R 3.00"}, "", {13, 0, 0}},
        {"circle through three points", "-i ring.stp",
         "command 33098\npick #1 1000 0 10\npick #1 0 1000 10\npick #1 -1000 0 10\nclick 400 100\n", {"Rc 1000.00"}, "", {}},
        {"angle clicked inside", "-i wedge.stp", "command 32976\npick #1 600 0 0\npick #1 250 433.0127018922193 0\nclick 400 392\n",
         {"60.00~"}, "is 60.0000 or 300.0000 degrees", {}},
        {"angle clicked outside", "-i wedge.stp",
         "command 32976\npick #1 600 0 0\npick #1 250 433.0127018922193 0\nclick 192 115\n", {"300.00~"}, "", {}},
        {"angle clicked at the vertex", "-i wedge.stp",
         "command 32976\npick #1 600 0 0\npick #1 250 433.0127018922193 0\nclick 67 594\n", {"60.00~"}, "", {}},
        {"point location", "-i block.stp", "command 32975\npick #1 10 0 0\nclick 500 200\n", {"(10.00, 0.00, 0.00)"}, "",
         {10, 0, 0}},
        {"point location in a moved system", "-i moved.qvx -i block.stp", "command 32975\npick #1 10 0 0\nclick 500 200\n",
         {"(0.00, 0.00, 0.00)L"}, "", {10, 0, 0}},
        {"X ordinates", "-i ordinates.stp", "command 33021\npick #1 5 0 0\npick #1 -2 10 0\npick #1 1 20 3\ncomplete\nclick 600 300\n",
         {"-2.00", "1.00", "5.00"}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "script.txt") << c.script;
        int status = -1;
        const std::string log = console(c.inputs + " -o dim.qvx", status, "script.txt");
        ASSERT_EQ(status, 0) << log;
        if (!c.logged.empty()) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        const std::vector<char> written = bytesOf(dir / "dim.qvx");
        const std::vector<const SpTdbDIMENSION*> made = dimensionsOf(written);
        EXPECT_EQ(textsOf(made), c.texts) << log;
        if (!c.arrowAt.empty() && !made.empty()) {
            const SpTdbDIMENSION& d = *made.front();
            const SpTdbLEADERdata& leader = d.subtype == kDimPoint ? static_cast<const SpTdbPOINTdimension&>(d).leader
                                                                   : static_cast<const SpTdbRADIUSdimension&>(d).leaders[0];
            ASSERT_GT(leader.pointCount(), 0);
            double at[3] = {leader.point(0)[0], leader.point(0)[1], leader.point(0)[2]};
            d.placement.transformPoint(at);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], c.arrowAt[k], 1e-6) << k;
        }
        if (made.size() == 1 && made[0]->subtype == kDimAngular) {
            // Arrows inside the arc (two arc leaders) unless the label was clicked at the vertex.
            const bool atVertex = std::string(c.name).find("vertex") != std::string::npos;
            EXPECT_EQ(static_cast<const SpTdbANGULARdimension*>(made[0])->hasSecondArc, atVertex ? 0 : 1);
        }
        // The ordinate frame stands on the middle point of the three in label order, X = 1 at z = 3.
        if (made.size() == 1 && made[0]->subtype == kDimOrdinate) EXPECT_NEAR(made[0]->placement.m[3][2], 3, 1e-9);
        if (c.texts.empty()) continue;
        const std::string again = console("-i dim.qvx -o again.qvx", status);
        ASSERT_EQ(status, 0) << again;
        EXPECT_TRUE(bytesOf(dir / "again.qvx") == written) << again;
    }
}
