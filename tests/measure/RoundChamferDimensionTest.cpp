// The virtual corner of a round or chamfer from the faces beside it, and the leg dimensions from a
// contact point to that corner, against values worked by hand: faces through the z axis at angles
// of 90, 60 and 16 degrees meet at the origin, 10 degrees is too flat, contact lines 1 apart or
// longer than the model are refused; legs of 2 and 1000 seen from above, one read right to left,
// and one seen along itself whose text goes to the end the label is nearer; and a leg's record
// rebuilding its text when the digits change. Text height 18, arrowhead 21.6 ("TextSize" 18).
#include "measure/DimensionRegeneration.h"
#include "measure/LinearDimension.h"
#include "measure/RoundRecognition.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbMODEL.h"
#include "tests/measure/LabelDimensionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using qvxtest::expectNear;
using qvxtest::placed;
using qvxtest::textOf;

constexpr double kH = 18, kA = 21.6;

class RoundChamferDimension : public qvxtest::LabelDimensionTest {};

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Point i of a witness line in the model (through its own frame; the leg's frame is the identity).
std::vector<double> witnessPoint(const SpTdbWITNESSdata& witness, int32_t i)
{
    double p[3] = {witness.points.items[3 * i], witness.points.items[3 * i + 1], witness.points.items[3 * i + 2]};
    witness.placement.transformPoint(p);
    return {p[0], p[1], p[2]};
}

} // namespace

TEST_F(RoundChamferDimension, VirtualCornerOfTheFacesBeside)
{
    struct Case {
        const char* name;
        // The second face runs from the z axis at this angle to the first (the plane y = 0).
        double degrees;
        double lift;
        double extent;
        bool found;
    };
    const Case cases[] = {
        {"square faces", 90, 0, 100, true},
        {"faces at 60 degrees", 60, 0, 100, true},
        {"just above 15 degrees", 16, 0, 100, true},
        {"faces at 10 degrees", 10, 0, 100, false},
        {"contact lines 1 apart", 60, 1, 100, false},
        {"corner beyond the model", 90, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double t = radians(c.degrees);
        const double Q0[3] = {2, 0, 0}, N0[3] = {0, -1, 0};
        const double Q1[3] = {2 * std::cos(t), 2 * std::sin(t), c.lift}, N1[3] = {std::sin(t), -std::cos(t), 0};
        double C[3] = {9, 9, 9};
        EXPECT_EQ(findVirtualCorner(Q0, N0, Q1, N1, 0.01, c.extent, C), c.found);
        if (c.found) expectNear({C[0], C[1], C[2]}, {0, 0, 0}, 1e-12);
    }
}

TEST_F(RoundChamferDimension, LegsFromContactToCorner)
{
    const double B[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    const double down[3] = {0, 0, -1}, along[3] = {-1, 0, 0}, up[3] = {0, 1, 0};
    struct Case {
        const char* name;
        double A[3], label[3];
        const double* view;
        const char* text;
        // The text origin in the model; x relative to the text's width: x0 + k w.
        double x0, k, y;
        double readingX;
    };
    const Case cases[] = {
        // Too short for the text: beyond the contact point, three arrowheads out.
        {"leg of 2, label at the contact", {2, 0, 0}, {2, 0, 0}, down, "2.000", 2 + 3 * kA, 0, -kH / 2, 1},
        // Centred between the witness lines.
        {"leg of 1000, label above its middle", {1000, 0, 0}, {500, 50, 0}, down, "1000.000", 500, -0.5, -kH / 2, 1},
        // Reads left to right: the reading direction turns against the leg.
        {"leg running left", {-2, 0, 0}, {-2, 0, 0}, down, "2.000", -2 - 3 * kA, -1, -kH / 2, 1},
        // Seen along the leg: the label is nearer the corner than the contact point is.
        {"seen along, label far out", {2, 0, 0}, {5, 0, 0}, along, "2.000", -3 * kA, 0, -kH / 2, -1},
        {"seen along, label by the contact", {2, 0, 0}, {2.5, 1, 0}, along, "2.000", 2 + 3 * kA, 1, -kH / 2, -1},
    };
    setNativeDimensionDigits(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTclickREC click;
        std::copy(c.label, c.label + 3, click.label);
        std::copy(c.view, c.view + 3, click.view);
        std::copy(up, up + 3, click.up);
        SpTrefHOLDER<SpTdbLINEARdimension> leg(buildLegDimension(c.A, B, n, click, nullptr, -1, nullptr));
        ASSERT_NE(leg.get(), nullptr);
        EXPECT_EQ(textOf(leg.get()), c.text);
        ASSERT_EQ(leg->texts.count, 1);
        const SpTtextSTRING& line = leg->texts.items[0];
        const std::vector<double> origin = placed(*leg, line.origin);
        EXPECT_NEAR(origin[0], c.x0 + c.k * line.width, 1e-9);
        EXPECT_NEAR(origin[1], c.y, 1e-9);
        EXPECT_NEAR(line.xAxis[0], c.readingX, 1e-12);
        // Witness lines across both ends, w = min(h, s / 2) long.
        ASSERT_EQ(leg->witnessCount, 2);
        const double w = std::min(kH, std::fabs(c.A[0]) / 2);
        const SpTdbWITNESSdata& atContact = leg->witnesses[0];
        ASSERT_EQ(atContact.pointCount(), 3);
        expectNear(witnessPoint(atContact, 2), {c.A[0], w / 2, 0}, 1e-9);
        expectNear(witnessPoint(leg->witnesses[1], 1), {0, -w / 2, 0}, 1e-9);
    }
    const double none[3] = {0, 0, 0};
    SpTclickREC click;
    EXPECT_EQ(buildLegDimension(none, B, n, click, nullptr, -1, nullptr), nullptr) << "a leg of no length";
}

TEST_F(RoundChamferDimension, LegRecordRebuildsWithTheDigits)
{
    setNativeDimensionDigits(3);
    const double A[3] = {2, 0, 0}, B[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    SpTclickREC click;
    std::copy(A, A + 3, click.label);
    SpTdbLINEARdimension* leg = buildLegDimension(A, B, n, click, nullptr, -1, model);
    ASSERT_NE(leg, nullptr);
    addAttribute(leg->attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(2.0));
    leg->generation.reset(new SpTchamferGENinfo(A, B, n, click.label, click.view, click.up));
    EXPECT_EQ(textOf(leg), "2.000");
    setNativeDimensionDigits(2);
    model->regenerateDimensionTexts();
    EXPECT_EQ(textOf(leg), "2.00");
    qvxtest::expectRoundTrip();
}
