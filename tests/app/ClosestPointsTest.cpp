// Closest points through the test drive, worked by hand: to a picked point on the whole model (a
// 2 x 3 x 4 box body), on one picked face of it and on a picked line; and to the points of a file,
// with the report beside it and the closest points in the predefined colour farthest from the
// current one.
#include "geometry/BsplineBuilders.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "tests/measure/MeasureDriveFixture.h"
#include "tests/modeldb/BrepFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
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

TEST_F(ClosestPoints, FilePointsGetTheirClosestPointsInAContrastingColourAndAReport)
{
    qvxtest::boxBody(*model, 2, 3, 4);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarvex-closest-colour-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "pts.txt") << "A 5 1 1\n# below\n1 1 -2\n";
    drive({"answer " + (dir / "pts.txt").string(), "command 32923"});
    std::ifstream in(dir / "pts_out.txt");
    std::ostringstream report;
    report << in.rdbuf();
    std::filesystem::remove_all(dir);
    // Entities after the body: A, its closest point, the unnamed input, its closest point.
    std::vector<SpTdbTOPpt*> made;
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (SpTdbTOPent* e = model->entities.items[i]; e && e->type == kTypePoint) made.push_back(static_cast<SpTdbTOPpt*>(e));
    ASSERT_EQ(made.size(), 4u);
    const std::string closestA = SpTwstr(made[1]->getName()).toUtf8(), input2 = SpTwstr(made[2]->getName()).toUtf8();
    const std::string closest2 = SpTwstr(made[3]->getName()).toUtf8();
    EXPECT_EQ(report.str().substr(0, report.str().find(" on ")), "2 1 1 # " + closestA) << report.str();
    EXPECT_NE(report.str().find(" is closest to A\n# at 5 1 1 with distance = 3\n\n"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("1 1 0 # " + closest2 + " on "), std::string::npos) << report.str();
    EXPECT_NE(report.str().find(" is closest to " + input2 + "\n# at 1 1 -2 with distance = 2\n\n"), std::string::npos)
        << report.str();
    // The farthest of predefined colours 1 to 30 from the current one, first on ties.
    const SpTcolor* current = colorTable.currentColor;
    ASSERT_NE(current, nullptr);
    const SpTcolor* farthest = nullptr;
    float best = -1;
    for (int32_t n = 1; n <= 30; ++n) {
        const SpTcolor* c = colorTable.predefinedColor(n);
        const float d = colorDistance(current->red, current->green, current->blue, c->red, c->green, c->blue);
        if (d > best) {
            best = d;
            farthest = c;
        }
    }
    EXPECT_EQ(made[0]->getColor(), current);
    EXPECT_EQ(made[1]->getColor(), farthest);
    EXPECT_EQ(made[3]->getColor(), farthest);
}

} // namespace
