// Extent dimensions of a torus R 10 r 3 that Open CASCADE writes, upright and tilted, through the
// batch test drive: the three edge dimensions of the whole model (33094) and of the picked torus
// (33096) measure the edges of DRAW's tight box of the same shape, and meet at the box corner
// nearest the batch view, which looks down z: the first of the top corners, (xmin, ymin, zmax).
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGENinfo.h"
#include "modeldb/SpTdocDATA.h"
#include "support/ConsoleRoad.h"
#include "tests/app/NativeDimensions.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ExtentDimensionRoad : public qvxtest::ConsoleRoad {
protected:
    ExtentDimensionRoad() : ConsoleRoad("quarvex-extentdim-") {}
    void TearDown() override
    {
        newModel();
        ConsoleRoad::TearDown();
    }
};

} // namespace

TEST_F(ExtentDimensionRoad, EdgesOfThePeersTightBoxAtTheNearestCorner)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    struct Shape {
        const char* name;
        const char* make;
    };
    const Shape shapes[] = {
        {"upright", "ptorus t 10 3"},
        {"tilted", "ptorus t 10 3\ntrotate t 0 0 0 1 1 0 30"},
    };
    const char* const runs[] = {"command 33094\n", "command 33096\npick #1\ncomplete\n"};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string peer = qvxtest::drawOutput(
            dir, "cd {" + dir.string() + "}\n" + shape.make + "\nstepwrite a t torus.stp\nputs \"PEERBOX [bounding t -optimal]\"");
        const std::vector<double> box = qvxtest::keyedNumbers(peer, "PEERBOX");
        ASSERT_EQ(box.size(), 6u) << peer;
        // The peer widens its box by 1e-7 each way.
        std::vector<double> edges = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
        for (double& e : edges) e -= 2e-7;
        std::sort(edges.begin(), edges.end());
        const double corner[3] = {box[0] + 1e-7, box[1] + 1e-7, box[5] - 1e-7};
        for (const char* run : runs) {
            SCOPED_TRACE(run);
            std::ofstream(dir / "extent.txt") << run;
            int status = -1;
            const std::string log = console("-i torus.stp -o extent.qvx", status, "extent.txt");
            ASSERT_EQ(status, 0) << log;
            std::vector<double> lengths;
            ASSERT_TRUE(qvxtest::readNativeModel(dir / "extent.qvx"));
            for (const SpTdbDIMENSION* d : qvxtest::currentModelDimensions()) {
                lengths.push_back(findAttribute(d->attributes, "lndim").d);
                ASSERT_NE(d->generation, nullptr);
                const double* meet = static_cast<const SpTpointsGENinfo&>(*d->generation).point(1);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(meet[k], corner[k], 1e-5) << k;
            }
            std::sort(lengths.begin(), lengths.end());
            ASSERT_EQ(lengths.size(), 3u) << log;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(lengths[k], edges[k], 1e-5) << k;
        }
    }
}
