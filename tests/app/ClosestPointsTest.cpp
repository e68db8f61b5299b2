// Closest points to a picked point through the test drive, worked by hand: on the whole model (a
// 2 x 3 x 4 box body), on one picked face of it, and on a picked line.
#include "geometry/BsplineBuilders.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "tests/measure/MeasureDriveFixture.h"
#include "tests/modeldb/BrepFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

class ClosestPoints : public qvxtest::MeasureDriveTest {};

TEST_F(ClosestPoints, ThePointNearestAPickedPointIsCreated)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        Vec want;
    } cases[] = {
        // 3 out from the +X face.
        {"the whole model", {"command 32920", "pick Q"}, {2, 1, 1}},
        // The top face z = 4 over [0, 2] x [0, 3]: its corner side x = 2.
        {"one face", {"command 32921", "pick Q", "pick #1/face:2", "complete"}, {2, 1, 4}},
        // The segment from (0, 0, 10) to (4, 0, 10): its end.
        {"a line", {"command 32922", "pick Q", "pick L", "complete"}, {4, 0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model = newModel();
        qvxtest::boxBody(*model, 2, 3, 4);
        new SpTdbTOPpt(5, 1, 1, model, u"Q");
        const double a[3] = {0, 0, 10}, b[3] = {4, 0, 10};
        new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, u"L");
        qvxtest::LogToString log;
        drive(c.lines);
        const auto* made = static_cast<SpTdbTOPpt*>(model->entities.items[model->entities.count - 1]);
        ASSERT_EQ(made->type, kTypePoint) << log.str();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(made->point[k], c.want[size_t(k)], 1e-9) << log.str();
        EXPECT_NE(log.str().find(" is created at the closest location."), std::string::npos) << log.str();
    }
}

} // namespace
