// Cuts of a parameter interval into the fewest pieces within an accuracy: circles take the fewest
// segments their radius needs (worked by hand), each within the accuracy, however coarse the
// probe; a straight piece takes none.
#include "tessellation/AccuracyPieces.h"

#include "PlateFaces.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qvxtest;

namespace {

// The probe: every quarter of the circle's parameters [0, 4] cut into `each` even pieces.
std::vector<double> quarterProbe(int each)
{
    std::vector<double> probe;
    for (int i = 0; i < 4 * each; ++i) probe.push_back(double(i) / each);
    probe.push_back(4.0);
    return probe;
}

double angleAt(SpTgeomBSPLcrv& curve, double t)
{
    double p[9];
    curve.evalDerivs(t, 0, p, false, false);
    return std::atan2(p[1], p[0]);
}

struct CircleRow {
    double radius, accuracy;
    int probeEach; // 0: the probe is the two ends alone (they meet)
    double slack;  // pieces beyond the fewest, as a share: a coarse probe cannot see where the
                   // rational quarters run faster
};

TEST(AccuracyPieces, CircleTakesTheFewestSegmentsItsRadiusNeeds)
{
    const CircleRow rows[] = {
        {5.0, 0.01, 8, 0.05},  {5.0, 0.002, 8, 0.05}, {15.0, 0.001, 8, 0.05},
        {1.0, 0.05, 8, 0.05},  {5.0, 0.01, 1, 0.25},  {5.0, 0.01, 0, 0.25},
    };
    for (const CircleRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "radius " << row.radius << " accuracy " << row.accuracy << " probe "
                                        << row.probeEach);
        SpTrefHOLDER<SpTgeomBSPLcrv> circle(uvCircle(0.0, 0.0, row.radius, true));
        const std::vector<double> probe = row.probeEach ? quarterProbe(row.probeEach) : std::vector<double>{0.0, 4.0};
        const std::vector<double> cuts = accuracyCuts(
            probe, row.accuracy,
            [&](double a, double b) { return curveChordDeviation(*circle, a, b, row.accuracy); }, 5000);
        // A chord over the angle d deviates R (1 - cos(d / 2)) from its circle.
        const double fewest = std::ceil(M_PI / std::acos(1.0 - row.accuracy / row.radius));
        const double pieces = double(cuts.size() + 1);
        EXPECT_GE(pieces, fewest);
        EXPECT_LE(pieces, (1.0 + row.slack) * fewest + 1.0);
        std::vector<double> ends{0.0};
        ends.insert(ends.end(), cuts.begin(), cuts.end());
        ends.push_back(4.0);
        for (size_t i = 0; i + 1 < ends.size(); ++i) {
            ASSERT_LT(ends[i], ends[i + 1]);
            double turn = angleAt(*circle, ends[i + 1]) - angleAt(*circle, ends[i]);
            if (turn < 0.0) turn += 2.0 * M_PI;
            EXPECT_LE(row.radius * (1.0 - std::cos(0.5 * turn)), row.accuracy * (1.0 + 1e-9)) << "piece " << i;
        }
    }
}

TEST(AccuracyPieces, StraightPieceTakesNoCut)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> line(new SpTgeomBSPLcrv(1, 1, 1, 1));
    const double knots[4] = {0, 0, 1, 1}, points[4] = {0, 0, 3, 4};
    std::copy(knots, knots + 4, line->knots());
    std::copy(points, points + 4, line->points);
    const std::vector<double> probe{0.0, 0.25, 0.5, 1.0};
    EXPECT_TRUE(accuracyCuts(probe, 1e-6, [&](double a, double b) { return curveChordDeviation(*line, a, b, 1e-6); },
                             5000)
                    .empty());
}

// Tolerances as a tessellation run brackets them: scale 1, a fine accuracy.
SpTtolerances& arcTol()
{
    static SpTtolerances tol;
    if (tol.accuracyStack.count == 0) {
        tol.pushScale(1.0);
        tol.pushAccuracy(1e-6);
    }
    return tol;
}

struct ArcRow {
    double radius, accuracy, degrees;
    bool formKnown; // false: the curve says nothing and the recognition must find the circle
    int pieces;     // worked by hand: ceil(t / f), f = 4 asin(sqrt(accuracy / 2R)) the widest piece
};

TEST(AccuracyPieces, ArcsTakeThePiecesTheirAngleNeedsWithoutASearch)
{
    // 90/7.2484 deg = 12.42; 270/25.677 = 10.52; 190/4.1845 = 45.41; 60/7.2487 = 8.28; 30/2.2918 = 13.09.
    const ArcRow rows[] = {
        {5.0, 0.01, 90.0, true, 13},   {2.0, 0.05, 270.0, true, 11}, {3.0, 0.002, 190.0, false, 46},
        {0.5, 0.001, 60.0, false, 9}, {50.0, 0.01, 30.0, true, 14},
    };
    // A tilted plane, so that no coordinate is idle.
    const double centre[3] = {1.0, -2.0, 0.5}, normal[3] = {0.0, 0.6, 0.8};
    for (const ArcRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "radius " << row.radius << " accuracy " << row.accuracy << " angle "
                                        << row.degrees);
        const double start[3] = {centre[0] + row.radius, centre[1], centre[2]};
        const double sweep = row.degrees * M_PI / 180.0;
        SpTrefHOLDER<SpTgeomBSPLcrv> arc(makeCircularArc(centre, start, normal, sweep));
        ASSERT_TRUE(arc);
        if (!row.formKnown) arc->form = kFormGeneral;
        const double a = arc->rangeStart(), b = arc->rangeEnd();
        std::vector<double> probe;
        for (int i = 0; i <= 16; ++i) probe.push_back(a + (b - a) * i / 16.0);
        SpTexactCIRCLE circle;
        ASSERT_TRUE(exactCircleOf(*arc, probe, arcTol(), &circle));
        EXPECT_NEAR(circle.radius, row.radius, 1e-9 * row.radius);

        // The angle of a curve point about the centre, from the start, in the arc's sense.
        const double y[3] = {0.0, 0.8, -0.6}; // normal x (1, 0, 0)
        auto angleAt = [&](double t) {
            double P[9];
            arc->evalDerivs(t, 0, P, false, false);
            const double d[3] = {P[0] - centre[0], P[1] - centre[1], P[2] - centre[2]};
            const double angle = std::atan2(d[0] * y[0] + d[1] * y[1] + d[2] * y[2], d[0]);
            return angle < -1e-12 ? angle + 2.0 * M_PI : angle;
        };
        // The whole arc's chord: its middle is R (1 - cos(t / 2)) off, beyond R for a major arc.
        EXPECT_NEAR(circleChordDeviation(*arc, circle, a, b, row.accuracy),
                    row.radius * (1.0 - std::cos(0.5 * sweep)), 1e-12 * row.radius);

        const std::vector<double> cuts = accuracyCuts(
            probe, row.accuracy,
            [&](double s, double t) { return circleChordDeviation(*arc, circle, s, t, row.accuracy); }, 5000);
        EXPECT_EQ(int(cuts.size()) + 1, row.pieces);
        std::vector<double> ends{a};
        ends.insert(ends.end(), cuts.begin(), cuts.end());
        ends.push_back(b);
        for (size_t i = 0; i + 1 < ends.size(); ++i) {
            const double turn = (i + 2 == ends.size() ? sweep : angleAt(ends[i + 1])) - angleAt(ends[i]);
            EXPECT_LE(row.radius * (1.0 - std::cos(0.5 * turn)), row.accuracy * (1.0 + 1e-9)) << "piece " << i;
        }
    }
}

TEST(AccuracyPieces, CurvesOffTheirCircleAreSearched)
{
    const double C[3] = {0.0, 0.0, 0.0}, U[3] = {5.0, 0.0, 0.0}, V[3] = {0.0, 4.99, 0.0};
    SpTrefHOLDER<SpTgeomBSPLcrv> ellipse(makeEllipticArcByAngles(C, U, V, 0.0, 2.0));
    ASSERT_TRUE(ellipse);
    const std::vector<double> probe{ellipse->rangeStart(), 0.5 * (ellipse->rangeStart() + ellipse->rangeEnd()),
                                    ellipse->rangeEnd()};
    SpTexactCIRCLE circle;
    EXPECT_FALSE(exactCircleOf(*ellipse, probe, arcTol(), &circle));
    SpTrefHOLDER<SpTgeomBSPLcrv> square(uvCircle(0.0, 0.0, 5.0, true));
    // Moving one control point keeps the curve rational quadratic but takes it off its circle.
    square->points[3 * 2] += 0.01;
    EXPECT_FALSE(exactCircleOf(*square, quarterProbe(2), arcTol(), &circle));
}

} // namespace
