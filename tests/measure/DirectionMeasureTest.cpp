// Direction measures driven through the test drive: point to point in the world and in a turned
// system, a line's tangent, the normals of a cube face (also turned round), a cylinder and a
// patch, and the axis of a cylinder against a flat face that has none; angles worked by hand.
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "measure/MeasureFrame.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "tests/geometry/CurveFixtures.h"
#include "tests/geometry/SurfaceFixtures.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/measure/MeasureDriveFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvxtest::expectLines;

class DirectionMeasure : public qvxtest::MeasureDriveTest {};

const std::string kAngles = "The angles between the direction and the (yz zx xy) planes\nare ";

} // namespace

TEST_F(DirectionMeasure, FromPointToPoint)
{
    new SpTdbTOPpt(0, 0, 0, model, u"O");
    new SpTdbTOPpt(1, 1, 0, model, u"D");
    new SpTdbTOPpt(0, 0, 2, model, u"Z");
    new SpTdbTOPpt(1, 0, 0, model, u"X");
    new SpTdbTOPpt(1, 0, 0, model, u"X2");
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        std::vector<std::string> lines;
    };
    // (1, 1, 0) / sqrt 2: 90 - acos(1 / sqrt 2) = 45 to the yz and zx planes, 0 to xy.
    const Case cases[] = {
        {"diagonal", "pick O", "pick D",
         {"Vector from O [Point] to D [Point] is (1.000000 1.000000 0.000000)", kAngles + "(45.000000 45.000000 0.000000) degrees.\n"}},
        {"along z", "pick O", "pick Z", {"is (0.000000 0.000000 2.000000)", kAngles + "(0.000000 0.000000 90.000000) degrees.\n"}},
        {"coincident", "pick X", "pick X2", {"[Error]:First and second points are colocated.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        clearCosmetics();
        drive({"command 33062", c.from, c.to});
        expectLines(log.str(), c.lines);
        // The arrowed line, none for coincident points.
        EXPECT_EQ(cosmeticCount(), std::string(c.name) == "coincident" ? 0 : 1);
    }
    // A system with x along world y and y along world -x: world x is its -y, 90 degrees from zx.
    const double frame[12] = {5, 5, 5, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
    model->addLcs(lcs);
    setActiveLcs(lcs);
    qvxtest::LogToString log;
    drive({"command 33062", "pick O", "pick X"});
    expectLines(log.str(), {"is (0.000000 -1.000000 0.000000)", " Turned\n",
                            kAngles + "(0.000000 90.000000 0.000000) Turned degrees.\n"});
}

TEST_F(DirectionMeasure, TangentsNormalsAndAxes)
{
    new SpTdbTOPbsplCRV(qvxtest::makeCurve(1, {0, 0, 1, 1}, {0, 0, 0, 2, 0, 2}, false, false), model, u"Slope");
    new SpTdbTOPbsplSRF(qvxtest::makeCylinder(2, 4), model, u"Tube");
    auto cube = qvxtest::boxBody(*model);
    qvxtest::LogToString log;
    // The line rises at 45 degrees in the xz plane.
    drive({"command 33065", "pick Slope 1 0 1"});
    expectLines(log.str(), {"The tangent direction at the picked point is (0.707107 0.000000 0.707107)",
                            kAngles + "(45.000000 0.000000 45.000000) degrees.\n"});
    // The cube's bottom is a plane with outward normal -z (two blanks: the text ends in one).
    drive({"command 33063", "pick #3 0.5 0.5 0"});
    expectLines(log.str(), {"The normal direction of the plane is  (0.000000 0.000000 -1.000000)\n",
                            kAngles + "(0.000000 0.000000 90.000000) degrees.\n"});
    for (SpTdbFACE* face : cube.faces) face->reversedSense ^= 1;
    drive({"command 33063", "pick #3 0.5 0.5 0"});
    expectLines(log.str(), {"The normal direction of the plane is  (0.000000 0.000000 1.000000)\n"});
    for (SpTdbFACE* face : cube.faces) face->reversedSense ^= 1;
    // The cylinder of radius 2 about z at (2, 0, 1): the normal lies along x, not a plane.
    drive({"command 33063", "pick Tube 2 0 1"});
    expectLines(log.str(), {"The normal direction at the picked point is (", kAngles + "(90.000000 0.000000 0.000000) degrees.\n"});
    drive({"command 33064", "pick Tube 0 2 1"});
    expectLines(log.str(), {"The axis direction of the surface is (0.000000 0.000000 1.000000)\n",
                            kAngles + "(0.000000 0.000000 90.000000) degrees.\n"});
    drive({"command 33064", "pick #3/face:1"});
    expectLines(log.str(), {"Surface/Face does not have an axis.\n"});
    EXPECT_EQ(log.str().find("[Error]"), std::string::npos) << log.str();
}
