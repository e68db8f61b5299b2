// Extreme points along a direction through the test drive, against closed forms: a tilted
// ellipse (the extreme of C + U cos t + V sin t along D lies at tan t = (V.D) / (U.D)), a torus
// (the centre circle's point towards D's level part, moved r along D), a straight curve along its
// own direction, and a curve with two equal peaks where the pick decides; the normal of a picked
// plane surface as the direction; and the same ellipse and torus against the far side of DRAW's
// tight box in a frame turned so that the direction becomes x. On round surfaces and faces the
// pick climbs its own hill: a sphere's top, the torus's top circle and a tilted cylinder's top
// line at the pick's place (the last also on a face of DRAW's cylinder, against its tight box).
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "app/driver/FileDispatch.h"
#include "foundation/FilePaths.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/PeerDraw.h"
#include "support/RoundSurfaces.h"
#include "tests/measure/MeasureDriveFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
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
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.17g %.17g %.17g", p[0], p[1], p[2]);
    return buffer;
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// C + s a + R (cos t D + sin t (a x D)): a point of the cylinder about C along a at angle t from D.
Vec onCylinder(const Vec& C, const Vec& a, double R, const Vec& D, double s, double t)
{
    const Vec w = cross(a, D);
    Vec p{};
    for (size_t k = 0; k < 3; ++k) p[k] = C[k] + s * a[k] + R * (std::cos(t) * D[k] + std::sin(t) * w[k]);
    return p;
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

// Where a round surface tops out along D: the points at distance radius from the axis through C
// along a, at height along D, at place along the axis, on the side w points to (any for w zero).
struct Top {
    Vec C, a;
    double radius, height, place;
    Vec w;
};

double dot(const Vec& p, const Vec& q)
{
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
}

void expectOnTop(const Vec& p, const Vec& D, const Top& top, double tolerance)
{
    const Vec q = {p[0] - top.C[0], p[1] - top.C[1], p[2] - top.C[2]};
    const double place = dot(q, top.a);
    const Vec across = {q[0] - place * top.a[0], q[1] - place * top.a[1], q[2] - place * top.a[2]};
    EXPECT_NEAR(dot(p, D), top.height, tolerance) << text(p);
    EXPECT_NEAR(std::sqrt(dot(across, across)), top.radius, tolerance) << text(p);
    EXPECT_NEAR(place, top.place, tolerance) << text(p);
    EXPECT_GE(dot(q, top.w), 0.0) << text(p);
}

TEST_F(ExtremePoints, OnRoundSurfacesThePickClimbsToTheTopOfItsHill)
{
    const qvxtest::RoundSurfaces round = qvxtest::makeRoundSurfaces();
    new SpTdbTOPbsplSRF(round.torus, model, u"Torus");
    new SpTdbTOPbsplSRF(round.sphere, model, u"Sphere");
    const auto unusedCylinder = SpTrefHOLDER<SpTgeomBSPLsrf>::adopt(round.cylinder);
    // Radius 2 about C along a, tilted 45 degrees; D lies across the axis, so its top is a line.
    const double s2 = std::sqrt(0.5), s3 = 1 / std::sqrt(3.0);
    const Vec C = {1, 2, 3}, a = {s2, 0, s2}, D = {-s3, s3, s3};
    const Vec r = {0, 1, 0};
    SpTboxREC length;
    length.minCorner[0] = length.minCorner[1] = -5;
    length.maxCorner[0] = length.maxCorner[1] = 5;
    length.minCorner[2] = 0;
    length.maxCorner[2] = 6;
    new SpTdbTOPbsplSRF(makeCylinderPatchFromBox(2, C.data(), a.data(), r.data(), &length, true), model, u"Tilted");
    // The same cylinder in a part placed at twice its size and moved 50 along x.
    qvxtest::placeTwiceTheSize(
        model,
        new SpTdbTOPbsplSRF(makeCylinderPatchFromBox(2, C.data(), a.data(), r.data(), &length, true), nullptr, nullptr),
        u"Placed", 50);
    const Vec placedC = {2 * C[0] + 50, 2 * C[1], 2 * C[2]};
    const double deg = M_PI / 180;
    const Vec O = {0, 0, 0}, z = {0, 0, 1}, sphereD = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    // The torus picked on the meridian at 150 degrees, 60 degrees up its tube.
    const Vec meridian = {std::cos(150 * deg), std::sin(150 * deg), 0};
    const Vec torusPick = {11.5 * meridian[0], 11.5 * meridian[1], 3 * std::sin(60 * deg)};
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        Vec D;
        Top top;
        double size;
    } cases[] = {
        // Radius 4 about the origin: its one top along (1, 2, 2) / 3 is 4 D.
        {"sphere", {"command 32941", "type 1 2 2", "pick Sphere 0 0 4"}, sphereD, {O, sphereD, 0, 4, 4, O}, 8},
        // Radii 10 and 3 about z: the top circle at height 3, on the pick's side of the axis.
        {"torus", {"command 32941", "type 0 0 1", "pick Torus " + text(torusPick)}, z, {O, z, 10, 3, 3, meridian}, 26},
        // The top line at the pick's place along the axis.
        {"tilted cylinder",
         {"command 32941", "type -1 1 1", "pick Tilted " + text(onCylinder(C, a, 2, D, 2, 50 * deg))},
         D,
         {C, a, 2, dot(C, D) + 2, 2, O},
         10},
        // Through the placement: radius 4, the pick's place 4 along the axis.
        {"tilted cylinder placed",
         {"command 32941", "type -1 1 1", "pick Placed " + text(onCylinder(placedC, a, 4, D, 4, -60 * deg))},
         D,
         {placedC, a, 4, dot(placedC, D) + 4, 4, O},
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive(c.lines);
        Vec got{};
        ASSERT_TRUE(lastPoint(got));
        expectOnTop(got, c.D, c.top, 1e-7 * c.size);
    }
}

// The first face of the body whose points lie at distance R from the axis through C along a.
int roundFaceNumber(SpTdbMODEL& model, const Vec& C, const Vec& a, double R)
{
    for (int32_t i = 1; i < model.entities.count; ++i) {
        SpTdbTOPent* e = model.entities.items[i];
        if (!e || e->type != kTypeBody) continue;
        SpTdbBREPiter walk;
        walk.startOnBody(static_cast<SpTdbBODY*>(e));
        int k = 1;
        for (SpTdbFACE* face = walk.currentFace(); face; face = walk.nextFace(), ++k) {
            SpTgeomBSPLsrf* surface = face->surface;
            if (!surface) continue;
            bool round = true;
            for (double f : {0.25, 0.5, 0.75}) {
                double p[3];
                const double u = surface->rangeStart(0) + f * (surface->rangeEnd(0) - surface->rangeStart(0));
                const double v = surface->rangeStart(1) + f * (surface->rangeEnd(1) - surface->rangeStart(1));
                surface->evalDerivs(u, v, 0, p, nullptr, false);
                Vec q = {p[0] - C[0], p[1] - C[1], p[2] - C[2]};
                const double along = q[0] * a[0] + q[1] * a[1] + q[2] * a[2];
                for (size_t j = 0; j < 3; ++j) q[j] -= along * a[j];
                round = round && std::fabs(std::hypot(q[0], q[1], q[2]) - R) < 1e-6;
            }
            if (round) return k;
        }
    }
    return 0;
}

// A new folder of the temporary folder for this process; the caller removes it.
std::filesystem::path scratchFolder(const std::string& prefix)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// What DRAW prints running the script in the folder.
std::string peerIn(const std::filesystem::path& dir, const std::string& script)
{
    return qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\n" + script);
}

// DRAW's cylinder of radius 2 and length 6 tilted 45 degrees about y and moved to (1, 2, 3), written
// as STEP; then turned so that (-1, 1, 1) / sqrt 3 lies along +x for its tight box.
const char* const kTiltedCylinder = R"(
pcylinder c 2 6
trotate c 0 0 0 0 1 0 45
ttranslate c 1 2 3
stepwrite a c tilted.stp
trotate c 0 0 0 0 1 -1 [expr {acos(-1 / sqrt(3.0)) * 180 / acos(-1)}]
puts "TILTED [bounding c -optimal]"
)";

TEST_F(ExtremePoints, AFaceOfThePeersTiltedCylinderTopsOutOnItsLineAtThePick)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::filesystem::path dir = scratchFolder("quarvex-extreme-face-");
    const std::string peer = peerIn(dir, kTiltedCylinder);
    const std::vector<double> box = qvxtest::keyedNumbers(peer, "TILTED");
    ASSERT_EQ(box.size(), 6u) << peer;
    connectStepFile();
    const SpTwstr savedFolder = programFolder();
    setProgramFolder(SpTwstr::fromUtf8(qvxtest::dataDir().string()).buffer);
    const bool read = readFileByType(model, (dir / "tilted.stp").u16string().c_str(), nullptr);
    setProgramFolder(savedFolder.buffer);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(read);

    const double s2 = std::sqrt(0.5), s3 = 1 / std::sqrt(3.0), deg = M_PI / 180;
    const Vec C = {1, 2, 3}, a = {s2, 0, s2}, D = {-s3, s3, s3};
    const int face = roundFaceNumber(*model, C, a, 2);
    ASSERT_GT(face, 0);
    struct Case {
        const char* what;
        double along, angle;
    } cases[] = {{"picked low on the side", 2, 60 * deg}, {"picked near the far cap", 5.5, -40 * deg}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive({"command 32941", "type -1 1 1",
               "pick #1/face:" + std::to_string(face) + " " + text(onCylinder(C, a, 2, D, c.along, c.angle))});
        Vec got{};
        ASSERT_TRUE(lastPoint(got));
        expectOnTop(got, D, {C, a, 2, dot(C, D) + 2, c.along, {0, 0, 0}}, 1e-7 * 10);
        EXPECT_NEAR(dot(got, D), box[3], 1e-7 * 10);
    }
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
    const std::filesystem::path dir = scratchFolder("quarvex-extremes-");
    const std::string peer = peerIn(dir, kTurnedBoxes);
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
