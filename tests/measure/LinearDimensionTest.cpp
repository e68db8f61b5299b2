// Linear dimensions worked by hand: text sizes at 72 and 96 dots per inch, the number formats in
// a comma locale, and the layout table (text inside, narrow, too short for the text, a click
// beyond the second point, a click on the measured line, zero length, a short witness line,
// swapped points, the plane distance's connecting segment).
#include "display/DisplaySettings.h"
#include "measure/DimensionText.h"
#include "measure/LinearDimension.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

namespace {

struct DigitsScope {
    explicit DigitsScope(int32_t digits) : saved(nativeDimensionDigits()) { setNativeDimensionDigits(digits); }
    ~DigitsScope() { setNativeDimensionDigits(saved); }
    int32_t saved;
};

struct DpiScope {
    explicit DpiScope(int32_t dpi) : saved(displaySettings.pixelsPerInch) { displaySettings.pixelsPerInch = dpi; }
    ~DpiScope() { displaySettings.pixelsPerInch = saved; }
    int32_t saved;
};

// The screen of a view down -z: right is +x, up is +y.
SpTclickREC clickAt(double x, double y)
{
    SpTclickREC click;
    click.label[0] = x;
    click.label[1] = y;
    return click;
}

// The leader's points as x along its line.
std::vector<double> leaderXs(const SpTdbLEADERdata& leader)
{
    std::vector<double> xs;
    for (int32_t i = 0; i < leader.pointCount(); ++i) xs.push_back(leader.point(i)[0]);
    return xs;
}

// A witness record's drawn points in model coordinates.
std::vector<double> witnessYs(const SpTdbWITNESSdata& witness)
{
    std::vector<double> ys;
    for (int32_t i = 1; i < witness.pointCount(); ++i) {
        double p[3] = {witness.points.items[3 * i], witness.points.items[3 * i + 1], witness.points.items[3 * i + 2]};
        witness.placement.transformPoint(p);
        ys.push_back(p[1]);
    }
    return ys;
}

std::string textOf(const SpTdbDIMENSION& d)
{
    return d.texts.items[0].text.toUtf8();
}

} // namespace

TEST(DimensionText, SizesFollowTheDotsPerInch)
{
    const struct {
        int32_t dpi;
        double h, gap, A, Aw;
    } cases[] = {{72, 18, 7.2, 21.6, 8.64}, {96, 24, 9.6, 28.8, 11.52}};
    for (const auto& c : cases) {
        DpiScope dpi(c.dpi);
        SpTdimTEXTinfo info;
        initDimTextInfo(info, -1);
        EXPECT_EQ(info.textSize, 18);
        EXPECT_NEAR(info.textHeight, c.h, 1e-12);
        EXPECT_NEAR(info.gap, c.gap, 1e-12);
        EXPECT_NEAR(info.arrowLength, c.A, 1e-12);
        EXPECT_NEAR(info.arrowWidth, c.Aw, 1e-12);
    }
}

TEST(DimensionText, NumberFormatsIgnoreTheLocale)
{
    // A comma locale where one is installed; the texts must not change with it.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* comma : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, comma)) break;
    SpTdimTEXTinfo info;
    const double point[3] = {1, 2, 3};
    const double frame[12] = {1, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    SpTdbMODEL model;
    SpTdbLCS turned(frame, &model.names, u"T");
    const struct {
        int32_t digits;
        std::string expected;
        void (*format)(SpTdimTEXTinfo&, const double*, const SpTdbLCS*);
    } cases[] = {
        {3, "2.500", [](SpTdimTEXTinfo& i, const double*, const SpTdbLCS*) { formatDimValue(i, 2.5, -1); }},
        {2, "12.35", [](SpTdimTEXTinfo& i, const double*, const SpTdbLCS*) { formatDimValue(i, 12.3456, -1); }},
        {1, "R 5.0", [](SpTdimTEXTinfo& i, const double*, const SpTdbLCS*) { formatRadiusDimText(i, 5, true, -1); }},
        {1, "Rc 5.0", [](SpTdimTEXTinfo& i, const double*, const SpTdbLCS*) { formatRadiusDimText(i, 5, false, -1); }},
        {2, "90.00~", [](SpTdimTEXTinfo& i, const double*, const SpTdbLCS*) { formatAngleDimText(i, 1.5707963267948966); }},
        {2, "(1.00, 2.00, 3.00)", [](SpTdimTEXTinfo& i, const double* p, const SpTdbLCS*) { formatPointDimText(i, p, nullptr, -1); }},
        // Origin (1, 0, 0), x along world y, y along world -x: (1, 2, 3) lies at (2, 0, 3).
        {2, "(2.00, 0.00, 3.00)L", [](SpTdimTEXTinfo& i, const double* p, const SpTdbLCS* l) { formatPointDimText(i, p, l, -1); }},
        {0, "3", [](SpTdimTEXTinfo& i, const double*, const SpTdbLCS*) { formatDimValue(i, 2.5001, -1); }},
    };
    for (const auto& c : cases) {
        DigitsScope digits(c.digits);
        c.format(info, point, &turned);
        EXPECT_EQ(info.text.toUtf8(), c.expected);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Default sizes at 72 dpi: h 18, g 7.2, A 21.6; measured along x, viewed down -z.
TEST(LinearDimension, LayoutTable)
{
    DigitsScope digits(3);
    DpiScope dpi(72);
    docData.modelSize = 1000;
    const struct {
        const char* name;
        double P2x;
        double clickX, clickY;
        bool inside;
        bool secondLeader;
        double f;
        std::vector<double> firstLeader;
        double textX, textY;
        std::string text;
    } cases[] = {
        // Centred: the arrow lines stop one arrowhead before the (zero-width) text.
        {"inside", 1000, 500, 500, true, true, 500, {0, 500 - 21.6}, 500, 491, "1000.000"},
        // Beyond the right witness line: one leader with both heads, continued to the text.
        {"beyond", 1000, 1100, 500, false, false, 500, {0, 1000, 1100 - 21.6}, 1100, 491, "1000.000"},
        // Past nine tenths: outside, at least 2A beyond the witness line.
        {"beyond but near", 1000, 950, 500, false, false, 500, {0, 1000, 1043.2 - 21.6}, 1043.2, 491, "1000.000"},
        // Narrow (50 < 4A): arrows outside pointing in, text 3A beyond the line's end on the click's side.
        {"narrow", 50, 40, 100, false, true, 100, {0, -2 * 21.6}, 50 + 64.8, 91, "50.000"},
        // Not narrow but too short for the text (6A = 129.6 > 100): one leader.
        {"too short", 100, 30, 100, false, false, 100, {100, 0, -(43.2 - 21.6)}, -43.2, 91, "100.000"},
        // On the measured line: three text heights above.
        {"on the line", 1000, 500, 0, true, true, 54, {0, 500 - 21.6}, 500, 45, "1000.000"},
        // Shorter than the gap: the gap halves the witness length.
        {"short witness", 1000, 500, 5, true, true, 5, {0, 500 - 21.6}, 500, -4, "1000.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double P1[3] = {0, 0, 0}, P2[3] = {c.P2x, 0, 0};
        std::unique_ptr<SpTdbLINEARdimension> d(
            generateTwoPointDim(P1, P2, clickAt(c.clickX, c.clickY), nullptr, -1, nullptr));
        ASSERT_EQ(d->texts.count, 1);
        EXPECT_EQ(textOf(*d), c.text);
        EXPECT_EQ(d->texts.items[0].font, 8);
        EXPECT_EQ(d->hasSecondLeader, c.secondLeader ? 1 : 0);
        const std::vector<double> xs = leaderXs(d->leaders[0]);
        ASSERT_EQ(xs.size(), c.firstLeader.size());
        for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.firstLeader[i], 1e-9);
        EXPECT_NEAR(d->texts.items[0].origin[0], c.textX, 1e-9);
        EXPECT_NEAR(d->texts.items[0].origin[1], c.textY, 1e-9);
        EXPECT_EQ(d->texts.items[0].xAxis[0], 1) << "reads left to right";
        const double g = c.f < 7.2 ? c.f / 2 : 7.2;
        const std::vector<double> ys = witnessYs(d->witnesses[1]);
        ASSERT_EQ(ys.size(), 2u);
        EXPECT_NEAR(ys[0], g, 1e-9);
        EXPECT_NEAR(ys[1], c.f + g, 1e-9);
        EXPECT_EQ(d->witnessCount, 2);
        EXPECT_NEAR(d->leaders[0].placement.m[3][1], c.f, 1e-9) << "the dimension line";
    }
}

TEST(LinearDimension, ZeroLengthSwappedPointsAndTheConnectingSegment)
{
    DigitsScope digits(2);
    docData.modelSize = 100;
    const double O[3] = {0, 0, 0}, X[3] = {100, 0, 0};
    std::unique_ptr<SpTdbLINEARdimension> zero(generateTwoPointDim(O, O, clickAt(0, 50), nullptr, -1, nullptr));
    EXPECT_EQ(textOf(*zero), "0.00");
    EXPECT_EQ(zero->leaders[0].placement.m[0][0], 1) << "screen right";

    // Swapped: the text still reads along +x, from the left end.
    std::unique_ptr<SpTdbLINEARdimension> swapped(generateTwoPointDim(X, O, clickAt(50, 50), nullptr, -1, nullptr));
    EXPECT_EQ(swapped->texts.items[0].xAxis[0], 1);
    EXPECT_EQ(swapped->texts.items[0].yAxis[1], 1);

    // Plane distance from A along N to the plane through B: a connecting segment from the foot
    // Q to B once B lies more than 0.2 g from Q.
    const double A[3] = {0, 0, 0}, EA[3] = {0, 1, 0}, N[3] = {1, 0, 0};
    const struct {
        double By;
        int32_t points;
        uint8_t flag;
    } cases[] = {{0, 3, 0}, {1.44, 3, 0}, {1.5, 5, 1}, {30, 5, 1}};
    for (const auto& c : cases) {
        const double B[3] = {100, c.By, 0};
        std::unique_ptr<SpTdbLINEARdimension> d(
            generatePlaneDistanceDim(100, A, EA, B, N, clickAt(50, 200), nullptr, -1, nullptr));
        EXPECT_EQ(d->witnesses[1].pointCount(), c.points) << c.By;
        EXPECT_EQ(d->witnesses[1].exportByte, c.flag) << c.By;
        EXPECT_NEAR(d->leaders[0].placement.m[3][1], 200, 1e-9);
    }
}

// With a font 10 units wide a character: a line long enough for arrows and heads (6A = 129.6 <
// 140) but not for its text as well (6A + w = 199.6) puts the text outside, 2A beyond the right
// witness line for a click at the middle; a long line centres its text between the arrows, which
// stop one arrowhead before it.
TEST(LinearDimension, TextWidthDecidesInsideOrOutside)
{
    DigitsScope digits(3);
    DpiScope dpi(72);
    docData.modelSize = 1000;
    const SpTannotationHOOKS saved = annotationHooks;
    annotationHooks.computeTextWidth = [](SpTtextSTRING& t) { return 10.0 * t.text.textLength(); };
    const struct {
        double P2x;
        bool inside;
        double width, textX;
        std::vector<double> firstLeader, secondLeader;
    } cases[] = {
        {140, false, 70, 140 + 43.2, {0, 140, 183.2 - 21.6}, {}},
        {1000, true, 80, 460, {0, 460 - 21.6}, {1000, 540 + 21.6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.P2x);
        const double P1[3] = {0, 0, 0}, P2[3] = {c.P2x, 0, 0};
        std::unique_ptr<SpTdbLINEARdimension> d(
            generateTwoPointDim(P1, P2, clickAt(c.P2x / 2, 100), nullptr, -1, nullptr));
        const SpTtextSTRING& text = d->texts.items[0];
        EXPECT_EQ(text.width, c.width);
        EXPECT_NEAR(text.origin[0], c.textX, 1e-9);
        EXPECT_EQ(d->hasSecondLeader, c.inside ? 1 : 0);
        const std::vector<double> first = leaderXs(d->leaders[0]);
        ASSERT_EQ(first.size(), c.firstLeader.size());
        for (size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(first[i], c.firstLeader[i], 1e-9);
        if (!c.inside) continue;
        const std::vector<double> second = leaderXs(d->leaders[1]);
        ASSERT_EQ(second.size(), c.secondLeader.size());
        for (size_t i = 0; i < second.size(); ++i) EXPECT_NEAR(second[i], c.secondLeader[i], 1e-9);
    }
    annotationHooks = saved;
}
