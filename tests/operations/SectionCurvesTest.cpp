// Section points and curves: the cylinder's circle exactly, and the curves of planes through the
// corpus screw and a holed plate against the peer's section lengths on the same planes.
#include "SectionFixture.h"

#include "geometry/CurveLength.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "operations/section/SectionCurves.h"
#include "operations/section/SectionSegments.h"

#include <cmath>

using namespace qvxtest;

namespace {

// Cuts solids with planes and checks the resulting points and curves by geometry and by length.
// frameFor turns a point and a normal into the plane and in-plane axes; computeSectionSegments
// cuts the model with that plane, and each resulting set goes to chainSectionPoints or
// makeSectionCurves. The curves are then measured with arcLengthBetween. The last test needs no
// model and runs trimChainEnds on chains written by hand.
SpTsectionFRAME frameFor(const double* point, const double* normal)
{
    SpTsectionFRAME f{};
    // The normal may have any length but zero, which would divide by zero here.
    const double n = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    double N[3] = {normal[0] / n, normal[1] / n, normal[2] / n};
    for (int i = 0; i < 3; ++i) f.plane[i] = N[i];
    // The plane is stored as N.x + d = 0, so the point (0, 0, 10) with normal (0, 0, 1) gives d =
    // -10.
    f.plane[3] = -(N[0] * point[0] + N[1] * point[1] + N[2] * point[2]);
    std::copy(point, point + 3, f.origin);
    // Any in-plane pair: the axis least along the normal, made perpendicular.
    const int least = std::fabs(N[0]) <= std::fabs(N[1]) ? (std::fabs(N[0]) <= std::fabs(N[2]) ? 0 : 2)
                                                         : (std::fabs(N[1]) <= std::fabs(N[2]) ? 1 : 2);
    // The least component of a unit normal is at most 1/sqrt(3), so what remains of the axis after
    // removing its part along N is never near zero length. For N = (0.6, 0, 0.8) the y axis is
    // chosen and U is (0, 1, 0).
    double e[3] = {0, 0, 0};
    e[least] = 1;
    const double d = e[0] * N[0] + e[1] * N[1] + e[2] * N[2];
    for (int i = 0; i < 3; ++i) f.U[i] = e[i] - d * N[i];
    const double u = std::sqrt(f.U[0] * f.U[0] + f.U[1] * f.U[1] + f.U[2] * f.U[2]);
    for (double& c : f.U) c /= u;
    // V is N cross U, already of unit length, so U, V and N are right-handed. The same example
    // gives V = (-0.8, 0, 0.6).
    f.V[0] = N[1] * f.U[2] - N[2] * f.U[1];
    f.V[1] = N[2] * f.U[0] - N[0] * f.U[2];
    f.V[2] = N[0] * f.U[1] - N[1] * f.U[0];
    return f;
}

double modelSize(SpTdbMODEL& model)
{
    double surfaces = 0.0;
    return model.getLargestExtents(surfaces);
}

} // namespace

TEST_F(SectionTest, ACylindersSectionIsItsCircleAsPointsAndAsOneClosedCurve)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    ReadModel read = readStepModel(peerStep("pcylinder s 5 20\n", "cylinder.stp"), tol);
    ASSERT_TRUE(read.ok);
    // The plane cuts at half the height of 20, well away from both end faces.
    const double point[3] = {0, 0, 10}, normal[3] = {0, 0, 1};
    const SpTsectionFRAME frame = frameFor(point, normal);
    std::vector<SpTclipSEGset> sets = computeSectionSegments(*read.model, frame.plane, tol);
    ASSERT_EQ(sets.size(), 1u);
    std::vector<SpTsectionCHAIN> chains;
    chainSectionPoints(sets[0], frame.plane, chains, 20 * 1e-6, tol);
    ASSERT_EQ(chains.size(), 1u);
    for (const SpTsectionPOINT& p : chains[0]) {
        // On the circle, the tangent across the radius.
        EXPECT_NEAR(std::hypot(p[0], p[1]), 5.0, 1e-9);
        EXPECT_NEAR(p[2], 10.0, 1e-9);
        EXPECT_NEAR(p[3] * p[0] + p[4] * p[1], 0.0, 1e-9);
        EXPECT_EQ(p[6], 0.0);
    }
    std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>> curves;
    makeSectionCurves(sets[0], frame, curves, modelSize(*read.model), tol);
    ASSERT_EQ(curves.size(), 1u);
    SpTgeomBSPLcrv& c = *curves[0];
    EXPECT_TRUE(c.isClosed());
    for (double t : {0.0, 0.3, 0.7}) {
        double P[3];
        c.evalDerivs(c.rangeStart() + t * (c.rangeEnd() - c.rangeStart()), 0, P, false, false);
        // The curve may stray 1e-6 from the radius where the chained points were held to 1e-9, but
        // its height keeps the tighter bound because it has to stay in the plane.
        EXPECT_NEAR(std::hypot(P[0], P[1]), 5.0, 1e-6);
        EXPECT_NEAR(P[2], 10.0, 1e-9);
    }
    const double length = arcLengthBetween(c, c.rangeStart(), c.rangeEnd(), tol);
    // The circumference is 2 * pi * 5, and the tolerance is relative to it, about 3e-5.
    EXPECT_NEAR(length, 10 * M_PI, 1e-6 * 10 * M_PI);
}

TEST_F(SectionTest, SectionCurvesHaveThePeersLengths)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    const std::filesystem::path plate = folder / "plate.stp";
    // The braces keep a folder path with spaces as one word in the Draw script. The check below
    // catches a script that ran without writing the plate.
    drawOutput(folder, "cd {" + folder.string() + "}\n" + drawPlate());
    ASSERT_TRUE(std::filesystem::exists(plate));
    struct Case {
        std::filesystem::path file;
        double point[3];
        double normal[3];
    };
    const Case cases[] = {
        {plate, {20, 15, 5}, {0, 0, 1}},
        {plate, {20, 15, 5}, {0.6, 0.0, 0.8}},
        {plate, {10, 15, 5}, {1, 0, 0}},
        {screw, {-20, 0, 0}, {1, 0, 0}},
        {screw, {0.3, 0.2, 0.1}, {0.36, 0.48, 0.8}},
    };
    for (const Case& c : cases) {
        ReadModel read = readStepModel(c.file, tol);
        ASSERT_TRUE(read.ok) << c.file;
        const SpTsectionFRAME frame = frameFor(c.point, c.normal);
        std::vector<SpTclipSEGset> sets = computeSectionSegments(*read.model, frame.plane, tol);
        // Lengths are summed over all sets and curves, so the comparison does not depend on how
        // many pieces a section is split into.
        double length = 0.0;
        for (const SpTclipSEGset& set : sets) {
            std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>> curves;
            makeSectionCurves(set, frame, curves, modelSize(*read.model), tol);
            for (auto& curve : curves) length += arcLengthBetween(*curve, curve->rangeStart(), curve->rangeEnd(), tol);
        }
        const double peer = peerSectionLength(c.file, c.point, c.normal);
        // A peer length of zero would let an empty section pass, since zero would then match zero.
        ASSERT_GT(peer, 0.0) << c.file;
        EXPECT_NEAR(length, peer, 1e-4 * peer) << c.file << " normal " << c.normal[0] << " " << c.normal[2];
    }
}

TEST(SectionChainEnds, HooksAtEitherEndAreCutAwayAndTheEndMovesOntoTheChain)
{
    const auto chainOf = [](std::initializer_list<std::array<double, 2>> xy) {
        SpTsectionCHAIN chain;
        // Each point gets the tangent (1, 0, 0), even on the square's upright sides; the test
        // compares only x and y.
        for (const auto& p : xy) chain.push_back(SpTsectionPOINT{p[0], p[1], 0, 1, 0, 0, 0, 0, 0, 0});
        return chain;
    };
    struct Case {
        const char* what;
        SpTsectionCHAIN chain;
        std::vector<std::array<double, 2>> expected;
    };
    // In the first case the run reaches 5 and turns back to 4.5, so the point at 5 is dropped and
    // 4.5 follows 4. The second mirrors this at the start, dropping 0 between 0.5 and 1. The
    // straight run and the closed square must come through whole, as right-angle corners and
    // coinciding ends are not hooks.
    const Case cases[] = {
        {"end doubling back", chainOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {4.5, 0}}),
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4.5, 0}}},
        {"start doubling back", chainOf({{0.5, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}),
         {{0.5, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {"a straight run", chainOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"a closed square", chainOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
    };
    for (const Case& c : cases) {
        // Trimming works in place, so it gets a copy of the constant case.
        SpTsectionCHAIN chain = c.chain;
        trimChainEnds(chain, 0.01);
        ASSERT_EQ(chain.size(), c.expected.size()) << c.what;
        for (size_t k = 0; k < chain.size(); ++k) {
            EXPECT_EQ(chain[k][0], c.expected[k][0]) << c.what << " " << k;
            EXPECT_EQ(chain[k][1], c.expected[k][1]) << c.what << " " << k;
        }
    }
}
