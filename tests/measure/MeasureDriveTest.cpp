// Measures driven through the test drive: a location in the world and in an active coordinate
// system, a plane through three points against a fourth, run while Move waits for its vector, with
// its figures left until Clear Cosmetic Graphics; the mass properties of the unit cube (volume 1,
// centroid at its middle, moments 2/3), turned inside out, about a turned system, and of a flat
// polygon that encloses nothing.
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "measure/FaceMassProperties.h"
#include "measure/MeasureFrame.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/modeldb/PolygonFixtures.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "tests/measure/MeasureDriveFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MeasureDrive : public qvxtest::MeasureDriveTest {};

} // namespace

TEST_F(MeasureDrive, LocationInTheWorldAndInTheActiveSystem)
{
    new SpTdbTOPpt(1, 2, 3, model, u"P1");
    qvxtest::LogToString log;
    drive({"command 32924", "pick P1"});
    EXPECT_NE(log.str().find("P1 [Point] is located at (1.000000 2.000000 3.000000)"), std::string::npos) << log.str();
    // Origin (5, 5, 5), x along world y, y along world -x: (1, 2, 3) lies at (-3, 4, -2), the
    // system's name after it.
    const double frame[12] = {5, 5, 5, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
    model->addLcs(lcs);
    setActiveLcs(lcs);
    drive({"command 32924", "pick P1"});
    EXPECT_NE(log.str().find("P1 [Point] is located at (-3.000000 4.000000 -2.000000) Turned\n"), std::string::npos)
        << log.str();
}

TEST_F(MeasureDrive, PlaneAndPointWhileMoveWaits)
{
    auto* mover = new SpTdbTOPpt(9, 9, 9, model, u"M");
    new SpTdbTOPpt(0, 0, 0, model, u"A");
    new SpTdbTOPpt(4, 0, 0, model, u"B");
    new SpTdbTOPpt(0, 3, 0, model, u"C");
    new SpTdbTOPpt(7, -2, 5, model, u"Q");
    qvxtest::LogToString log;
    drive({"command 33083", "pick M", "complete", "command 32952", "pick A", "pick B", "pick C", "pick Q"});
    // Newest C, first A, second B: (C - B) x (A - B) = (-4, 3, 0) x (-4, 0, 0) = (0, 0, 12), the plane
    // z = 0 through A, Q 5 off it.
    EXPECT_NE(log.str().find("Plane's normal is (0.000000 0.000000 1.000000)\n"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("The distance from Q [Point] to the selected plane is 5.000000"), std::string::npos)
        << log.str();
    // The plane's arrow and the dimension figure stay; Move takes its vector and finishes.
    EXPECT_GE(cosmeticCount(), 2);
    drive({"type 1 0 0"});
    EXPECT_DOUBLE_EQ(mover->point[0], 10.0);
    drive({"command 32915"});
    EXPECT_EQ(cosmeticCount(), 0);
}

TEST_F(MeasureDrive, MassPropertiesOfTheUnitCube)
{
    qvxtest::boxBody(*model);
    qvxtest::LogToString log;
    drive({"command 32985", "pick #1", "complete", "command 32988", "pick #1", "complete", "command 32984", "pick #1",
           "complete", "command 32983", "pick #1/face:2", "pick #1/face:5", "complete", "command 32986", "pick #1",
           "complete"});
    const std::string text = log.str();
    for (const char* line : {"[Info]:Picked bodies/faces/polygons should form closed volumes.",
                             "The total volume enclosed by the picked objects is: 1.000000",
                             "The centroid of picked bodies/polygons is at (0.500000 0.500000 0.500000)",
                             "The moment of inertial about X axis through origin is 0.666667",
                             "The moment of inertial about Y axis through origin is 0.666667",
                             "The moment of inertial about Z axis through origin is 0.666667",
                             "The total surface area of picked objects is: 6.000000",
                             "The total surface area of picked objects is: 2.000000"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("[Error]"), std::string::npos) << text;
    // The centroid's point stays on the screen (each of these measures starts on a cleared one).
    EXPECT_EQ(cosmeticCount(), 1);
}

TEST_F(MeasureDrive, MassPropertiesInsideOutTurnedAndEmpty)
{
    auto cube = qvxtest::boxBody(*model);
    for (SpTdbFACE* face : cube.faces) face->reversedSense ^= 1;
    qvxtest::LogToString log;
    drive({"command 32985", "pick #1", "complete"});
    // The orientation line first, then the negative volume.
    const size_t error = log.str().find("[Error]:Some or all of the faces are not properly oriented. See manual.\n");
    const size_t volume = log.str().find("is: -1.000000");
    EXPECT_NE(error, std::string::npos) << log.str();
    EXPECT_LT(error, volume) << log.str();
    for (SpTdbFACE* face : cube.faces) face->reversedSense ^= 1;
    // About a system at (5, 5, 5) with x along world y: the cube's middle lies at (-4.5, 4.5, -4.5)
    // there, so each moment is 1/6 + 2 x 4.5^2 = 40.666667.
    const double frame[12] = {5, 5, 5, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
    model->addLcs(lcs);
    setActiveLcs(lcs);
    drive({"command 32988", "pick #1", "complete"});
    for (const char* axis : {"X", "Y", "Z"})
        EXPECT_NE(log.str().find(std::string("about ") + axis + " axis through origin is 40.666667"), std::string::npos)
            << log.str();
    setActiveLcs(nullptr);
    // A flat triangle encloses nothing: no centroid, no point.
    auto* flat = new SpTdbPOLYGON(model, u"Flat");
    SpTpolyMESH mesh;
    qvxtest::appendVertices(mesh, {0, 0, 0, 2, 0, 0, 0, 2, 0});
    qvxtest::appendRuns(mesh, {0, 1, 2, -1});
    flat->setIndexedMesh(mesh);
    clearCosmetics();
    drive({"command 32986", "pick Flat", "complete"});
    EXPECT_NE(log.str().find("[Error]:The centroid is undefined: the picked objects enclose no volume.\n"),
              std::string::npos)
        << log.str();
    EXPECT_EQ(cosmeticCount(), 0);
}
