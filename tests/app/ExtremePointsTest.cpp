// Extreme points along a direction through the test drive, against closed forms: a tilted
// ellipse (the extreme of C + U cos t + V sin t along D lies at tan t = (V.D) / (U.D)), a torus
// (the centre circle's point towards D's level part, moved r along D), a straight curve along its
// own direction, and a curve with two equal peaks where the pick decides; the normal of a picked
// plane surface as the direction; and the same ellipse and torus against the far side of DRAW's
// tight box in a frame turned so that the direction becomes x.
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "support/PeerDraw.h"
#include "support/RoundSurfaces.h"
#include "tests/measure/MeasureDriveFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

class ExtremePoints : public qvxtest::MeasureDriveTest {
protected:
    // The newest point entity.
    bool lastPoint(Vec& out) const
    {
        for (int32_t i = model->entities.count; i-- > 1;)
            if (SpTdbTOPent* e = model->entities.items[i]; e && e->type == kTypePoint) {
                const double* p = static_cast<SpTdbTOPpt*>(e)->point;
                out = {p[0], p[1], p[2]};
                return true;
            }
        return false;
    }
    void expectCreatedAt(const Vec& want, double tolerance)
    {
        Vec got{};
        ASSERT_TRUE(lastPoint(got));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], tolerance) << k;
    }
};

std::string text(const Vec& p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

TEST_F(ExtremePoints, ATiltedEllipseAlongATypedDirection)
{
    const double c[3] = {1, 2, 3}, s = std::sqrt(0.5);
    const double U[3] = {4 * s, 0, 4 * s}, V[3] = {0, 2, 0};
    new SpTdbTOPbsplCRV(makeEllipticArcByAngles(c, U, V, 0, 2 * M_PI), model, u"Ellipse");
    const double D[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
    const double uD = U[0] * D[0] + U[2] * D[2], vD = V[1] * D[1];
    const double t = std::atan2(vD, uD);
    const Vec want = {c[0] + U[0] * std::cos(t), c[1] + V[1] * std::sin(t), c[2] + U[2] * std::cos(t)};
    // Picked at t = pi / 2, away from the extreme.
    qvxtest::LogToString log;
    drive({"command 32940", "type 1 1 1", "pick Ellipse " + text({c[0], c[1] + 2, c[2]})});
    expectCreatedAt(want, 1e-7 * 8);
    EXPECT_NE(log.str().find("is created at the extreme position on the curve/edge in"), std::string::npos) << log.str();
}

TEST_F(ExtremePoints, ATorusAlongATypedDirection)
{
    const qvxtest::RoundSurfaces round = qvxtest::makeRoundSurfaces();
    new SpTdbTOPbsplSRF(round.torus, model, u"Torus");
    const auto unusedCylinder = SpTrefHOLDER<SpTgeomBSPLsrf>::adopt(round.cylinder);
    const auto unusedSphere = SpTrefHOLDER<SpTgeomBSPLsrf>::adopt(round.sphere);
    // Radii 10 and 3 about z; along (1, 0, 1) / sqrt 2 the extreme is (10, 0, 0) + 3 D.
    const double s = std::sqrt(0.5);
    drive({"command 32941", "type 1 0 1", "pick Torus 13 0 0"});
    expectCreatedAt({10 + 3 * s, 0, 3 * s}, 1e-7 * 26);
}

TEST_F(ExtremePoints, ThePickChoosesAmongExtremes)
{
    const double line[6] = {0, 0, 0, 5, 0, 0};
    new SpTdbTOPbsplCRV(makePolylineBspline(line, 2, 3, false, 3), model, u"Line");
    // Two peaks of height 2, at x = 1 and x = 3.
    const double m[15] = {0, 10, 0, 1, 12, 0, 2, 10.5, 0, 3, 12, 0, 4, 10, 0};
    new SpTdbTOPbsplCRV(makePolylineBspline(m, 5, 3, false, 3), model, u"M");
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        Vec want;
    } cases[] = {
        {"a line along itself: its far end", {"command 32940", "type 1 0 0", "pick Line 1 0 0"}, {5, 0, 0}},
        {"the peak nearer a pick on the right", {"command 32940", "type 0 1 0", "pick M 3.5 11 0"}, {3, 12, 0}},
        {"the peak nearer a pick on the left", {"command 32940", "type 0 1 0", "pick M 0.5 11 0"}, {1, 12, 0}},
        {"a pick on a peak is kept", {"command 32940", "type 0 1 0", "pick M 3 12 0"}, {3, 12, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive(c.lines);
        expectCreatedAt(c.want, 1e-9);
    }
}

TEST_F(ExtremePoints, ThePlaneNormalOfAPickedSurfaceIsTheDirection)
{
    // A plane surface z = 0 gives the normal (0, 0, 1); the ellipse tilted at 45 degrees peaks at
    // its end of U, 4 / sqrt 2 above its centre.
    const double o[3] = {-20, -20, 0}, x[3] = {40, 0, 0}, y[3] = {0, 40, 0};
    new SpTdbTOPbsplSRF(makePlanePatch(o, 1.0, x, 1.0, y), model, u"Floor");
    const double c[3] = {1, 2, 3}, s = std::sqrt(0.5);
    const double U[3] = {4 * s, 0, 4 * s}, V[3] = {0, 2, 0};
    new SpTdbTOPbsplCRV(makeEllipticArcByAngles(c, U, V, 0, 2 * M_PI), model, u"Ellipse");
    drive({"command 32944", "pick Floor 0 0 0", "next", "pick Ellipse " + text({c[0], c[1] + 2, c[2]})});
    Vec got{};
    ASSERT_TRUE(lastPoint(got));
    // The picked normal may point either way: the extreme is the top or the bottom of U.
    EXPECT_NEAR(std::fabs(got[2] - c[2]), 4 * s, 1e-7 * 8);
    EXPECT_NEAR(std::fabs(got[0] - c[0]), 4 * s, 1e-7 * 8);
    EXPECT_NEAR(got[1], c[1], 1e-7 * 8);
}

// DRAW turns its own ellipse and torus so that the direction lies along +x: the far side of the
// tight box is then the largest projection onto the direction.
const char* const kTurnedBoxes = R"(
ellipse el 1 2 3 -1 0 1 1 0 1 4 2
mkedge e el
trotate e 0 0 0 0 1 -1 [expr {acos(1 / sqrt(3.0)) * 180 / acos(-1)}]
puts "ELLIPSE [bounding e -optimal]"
ptorus t 10 3
trotate t 0 0 0 0 1 0 -45
puts "TORUS [bounding t -optimal]"
)";

TEST_F(ExtremePoints, TheExtremesAreWhereThePeersTightBoxEndsInATurnedFrame)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarvex-extremes-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string peer = qvxtest::drawOutput(dir, kTurnedBoxes);
    std::filesystem::remove_all(dir);
    const std::vector<double> ellipseBox = qvxtest::keyedNumbers(peer, "ELLIPSE");
    const std::vector<double> torusBox = qvxtest::keyedNumbers(peer, "TORUS");
    ASSERT_EQ(ellipseBox.size(), 6u) << peer;
    ASSERT_EQ(torusBox.size(), 6u) << peer;

    const double c[3] = {1, 2, 3}, s = std::sqrt(0.5);
    const double U[3] = {4 * s, 0, 4 * s}, V[3] = {0, 2, 0};
    new SpTdbTOPbsplCRV(makeEllipticArcByAngles(c, U, V, 0, 2 * M_PI), model, u"Ellipse");
    const qvxtest::RoundSurfaces round = qvxtest::makeRoundSurfaces();
    new SpTdbTOPbsplSRF(round.torus, model, u"Torus");
    const auto unusedCylinder = SpTrefHOLDER<SpTgeomBSPLsrf>::adopt(round.cylinder);
    const auto unusedSphere = SpTrefHOLDER<SpTgeomBSPLsrf>::adopt(round.sphere);
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        Vec direction;
        double peerExtreme, size;
    } cases[] = {
        {"ellipse", {"command 32940", "type 1 1 1", "pick Ellipse 1 4 3"}, {1, 1, 1}, ellipseBox[3], 8},
        {"torus", {"command 32941", "type 1 0 1", "pick Torus 13 0 0"}, {1, 0, 1}, torusBox[3], 26},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        drive(k.lines);
        Vec got{};
        ASSERT_TRUE(lastPoint(got));
        const double n = std::hypot(k.direction[0], k.direction[1], k.direction[2]);
        const double projection = (got[0] * k.direction[0] + got[1] * k.direction[1] + got[2] * k.direction[2]) / n;
        EXPECT_NEAR(projection, k.peerExtreme, 1e-7 * k.size);
    }
}

} // namespace
