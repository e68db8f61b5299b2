// Get Extends through the test drive on a 2 x 3 x 4 box body: the corners and volume in the world
// and in a coordinate system turned 45 degrees about z (worked by hand), the box of a pick, and
// the empty model's message.
#include "algorithms/AlgorithmSetup.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/SpTdbLCS.h"
#include "support/LogCapture.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/measure/MeasureDriveFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qvxtest;

namespace {

class ExactBoxReport : public MeasureDriveTest {
protected:
    std::string run(const std::vector<std::string>& script)
    {
        LogToString log;
        drive(script);
        return log.str();
    }
};

void expectIn(const std::string& log, const std::string& line)
{
    EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << log;
}

TEST_F(ExactBoxReport, TheBoxInTheWorldAndInATurnedSystem)
{
    boxBody(*model, 2, 3, 4);
    std::string log = run({"command 33068"});
    expectIn(log, "The extreme corners of the bounding box are (0.000000 0.000000 0.000000) and "
                  "(2.000000 3.000000 4.000000)");
    expectIn(log, "The volume of the box is 24.000000");
    EXPECT_EQ(cosmeticCount(), 1);

    // Turned 45 degrees about z: x' = (x + y) / sqrt 2 spans 0 to 5 / sqrt 2, y' = (y - x) / sqrt 2
    // spans -2 / sqrt 2 to 3 / sqrt 2; the box is 5 / sqrt 2 x 5 / sqrt 2 x 4, volume 50.
    const double r = std::sqrt(0.5);
    const double frame[12] = {0, 0, 0, r, r, 0, -r, r, 0, 0, 0, 1};
    SpTdbLCS lcs(frame, &model->names, u"Turned");
    setActiveLcs(&lcs);
    log = run({"command 33068"});
    expectIn(log, "(0.000000 -1.414214 0.000000)");
    expectIn(log, "(3.535534 2.121320 4.000000)");
    expectIn(log, "The volume of the box is 50.000000");
    setActiveLcs(nullptr);
}

TEST_F(ExactBoxReport, AnEmptyModelHasNoBox)
{
    const std::string log = run({"command 33068"});
    expectIn(log, "Bounding box is empty");
    EXPECT_EQ(log.find("extreme corners"), std::string::npos);
    EXPECT_EQ(cosmeticCount(), 0);
}

} // namespace
