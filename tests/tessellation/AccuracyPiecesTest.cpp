// Cuts of a parameter interval into the fewest pieces within an accuracy: circles take the fewest
// segments their radius needs (worked by hand), each within the accuracy, however coarse the
// probe; a straight piece takes none.
#include "tessellation/AccuracyPieces.h"

#include "PlateFaces.h"
#include "foundation/SpTrCOUNT.h"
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

} // namespace
