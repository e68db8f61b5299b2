// The placed polylines of every annotation class as SVG pictures, compared with the stored copies
// in annotation-svg/ (looked at when they were made; rsvg-convert turns them into PNG). Text
// strokes come from the box-shaped test font. A fresh copy of each goes to the test's temporary
// folder for a look after a change.
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLINEARleader.h"
#include "modeldb/SpTdbMODEL.h"
#include "AnnotationTestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// One <polyline> per run between pen-up marks, y pointing up, 4 decimals.
std::string toSvg(const SpTpolylineSET& set)
{
    // The bounds start inside out, so the first drawn point sets both ends. Pen-up marks are
    // skipped because their coordinates are no position and would spoil the view box.
    double lo[2] = {DBL_MAX, DBL_MAX}, hi[2] = {-DBL_MAX, -DBL_MAX};
    for (int32_t i = 0; i < set.pointCount(); ++i) {
        const double* p = set.point(i);
        if (SpTpolylineSET::isPenUp(p)) continue;
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    // The margin is 5% of the longer side, and that side counts as at least 1.0, so a flat or tiny
    // drawing still gets 0.05. A drawing 10 wide and 5 high gets 0.5.
    const double margin = 0.05 * std::max({hi[0] - lo[0], hi[1] - lo[1], 1.0});
    char text[160];
    // SVG counts y downwards, so the points are written with y negated and the top edge of the box
    // is -hi[1]. For y from 0 to 5 and a margin of 0.5 the box starts at -5.5 and is 6 high.
    std::snprintf(text, sizeof text,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\" viewBox=\"%.4f %.4f %.4f %.4f\">\n",
                  lo[0] - margin, -hi[1] - margin, hi[0] - lo[0] + 2 * margin, hi[1] - lo[1] + 2 * margin);
    std::string svg = text;
    // The header has already been copied into svg, so the buffer can be used again. A tenth of the
    // margin makes the stroke scale with the drawing.
    std::snprintf(text, sizeof text, "%.4f", margin / 10);
    const std::string head = std::string("<polyline fill=\"none\" stroke=\"black\" stroke-width=\"") + text + "\" points=\"";
    std::string run;
    int32_t inRun = 0;
    // A run of fewer than two points has no line to draw and is dropped. The run is reset in
    // either case, so pen-up marks in a row or at the start add nothing.
    auto close = [&] {
        if (inRun >= 2) svg += head + run + "\"/>\n";
        run.clear();
        inRun = 0;
    };
    for (int32_t i = 0; i < set.pointCount(); ++i) {
        const double* p = set.point(i);
        if (SpTpolylineSET::isPenUp(p)) {
            close();
            continue;
        }
        // Adding 0.0 turns the -0.0 that comes from negating y = 0 into 0.0. Without it the text
        // would read "-0.0000" and differ from a stored "0.0000".
        std::snprintf(text, sizeof text, "%s%.4f,%.4f", inRun ? " " : "", p[0], -p[1] + 0.0);
        run += text;
        ++inRun;
    }
    // The last run need not end in a pen-up mark, so it is closed here or it would be lost.
    close();
    return svg + "</svg>\n";
}

// At 72 points the test font is one unit high and 0.6 wide per character, so "NOTE" becomes a box
// of 2.4 by 1 with its lower left corner at (x, y).
SpTtextSTRING label(const char16_t* text, double x, double y)
{
    SpTtextSTRING line;
    line.text = SpTwstr(text);
    line.origin[0] = x;
    line.origin[1] = y;
    line.pointSize = 72;
    return line;
}

// Takes flat x, y pairs at z = 0. A kind of 0 switches the arrowhead at that end off.
SpTdbLEADERdata leaderOf(std::initializer_list<double> xy, int32_t firstKind, int32_t lastKind)
{
    SpTdbLEADERdata leader;
    std::vector<double> v(xy);
    // The bound i + 1 keeps the pair inside the vector; an odd value at the end would be ignored.
    for (size_t i = 0; i + 1 < v.size(); i += 2) leader.appendPoint(v[i], v[i + 1], 0);
    leader.arrowAtFirst = firstKind != 0;
    leader.arrows[0] = {firstKind, 1.0, 0.6};
    leader.arrowAtLast = lastKind != 0;
    // The head at the last point sits in slot 2, not 1; slot 1 is left as it was.
    leader.arrows[2] = {lastKind, 1.0, 0.6};
    return leader;
}

// Puts one more point a unit below the start in front of the two given: (0, 0, 0, 5) gives (0,
// -1), (0, 0), (0, 5).
SpTdbWITNESSdata witnessOf(double x0, double y0, double x1, double y1)
{
    SpTdbWITNESSdata w;
    w.appendPoint(x0, y0 - 1, 0);
    w.appendPoint(x0, y0, 0);
    w.appendPoint(x1, y1, 0);
    return w;
}

// The name does three jobs: it labels failures, names the fresh copy and finds the stored picture.
// The maker returns a plain pointer, which the test does not delete.
struct Picture {
    const char* name;
    std::function<SpTdbDRAWINGbase*(SpTdbMODEL*)> make;
};

// A new entry needs a stored picture of the same name, or its comparison fails against an empty
// text.
const Picture pictures[] = {
    {"note",
     [](SpTdbMODEL* m) -> SpTdbDRAWINGbase* {
         auto* note = new SpTdbLABELandSYMBOL(m, nullptr);
         note->addText(label(u"NOTE", 0, 0));
         note->addText(label(u"2", 0, -1.4));
         note->leaders.append(leaderOf({0, -2, -4, -6, -8, -6}, kArrowFilledTriangle, kArrowCircle));
         const double a[3] = {3, -3, 0}, b[3] = {6, -1, 0};
         note->addCurve(makeLineBspline(a, b, 1, 3, false));
         return note;
     }},
    {"linear",
     [](SpTdbMODEL* m) -> SpTdbDRAWINGbase* {
         auto* d = new SpTdbLINEARdimension(m, nullptr, nullptr);
         d->texts.append(label(u"10.00", 3, 4.5));
         d->hasSecondLeader = 1;
         // Both leaders run from their own arrowhead to (5, 4), so the two halves meet in the
         // middle.
         d->leaders[0] = leaderOf({0, 4, 5, 4}, kArrowTriangle, 0);
         d->leaders[1] = leaderOf({10, 4, 5, 4}, kArrowTriangle, 0);
         d->witnessCount = 2;
         d->witnesses[0] = witnessOf(0, 0, 0, 5);
         d->witnesses[1] = witnessOf(10, 0, 10, 5);
         d->transform(SpTviewMATRIX(0.3, 2));
         return d;
     }},
    {"angular",
     [](SpTdbMODEL* m) -> SpTdbDRAWINGbase* {
         auto* d = new SpTdbANGULARdimension(m, nullptr, nullptr);
         d->texts.append(label(u"60", 7, 5));
         d->radius = 8;
         SpTdbARCdata& arc = d->arcs[0];
         arc.appendPoint(8, 0, 0);
         // The end of the arc at 60 degrees on the radius of 8 set above: x = 8 cos 60 = 4 and y =
         // 8 sin 60 = 6.9282.
         arc.appendPoint(4, 8 * std::sin(std::acos(-1.0) / 3), 0);
         arc.counterClockwise = arc.arrowAtStart = arc.arrowAtEnd = 1;
         arc.arrows[0] = arc.arrows[1] = {kArrowWedge, 1.0, 0.6};
         d->witnessCount = 1;
         d->witnesses[0] = witnessOf(0, 0, 10, 0);
         return d;
     }},
    {"radius",
     [](SpTdbMODEL* m) -> SpTdbDRAWINGbase* {
         auto* d = new SpTdbRADIUSdimension(m, nullptr, nullptr);
         d->texts.append(label(u"R 5", 4, 4));
         // 3.5355 is 5 cos 45, so the leader starts on the circle of radius 5, goes to the centre
         // and out to (5, 0).
         d->leaders[0] = leaderOf({3.5355, 3.5355, 0, 0, 5, 0}, kArrowFilledRectangle, kArrowDimensionOrigin);
         return d;
     }},
    {"ordinate",
     [](SpTdbMODEL* m) -> SpTdbDRAWINGbase* {
         auto* d = new SpTdbORDINATEdimension(m, nullptr, nullptr);
         d->texts.append(label(u"25", 5.5, 6));
         d->addPart(1);
         d->addPart(2);
         d->witness = witnessOf(5, 0, 5, 5);
         d->leader = leaderOf({5, 5, 5, 6, 5.5, 6}, kArrowSlash, kArrowIntegral);
         return d;
     }},
    {"point",
     [](SpTdbMODEL* m) -> SpTdbDRAWINGbase* {
         auto* d = new SpTdbPOINTdimension(m, nullptr, nullptr);
         d->texts.append(label(u"(1,2,3)", 2, 2));
         d->leader = leaderOf({2, 2, 0, 0}, 0, kArrowOpenTriangle);
         const double a[3] = {-1, -1, 0}, b[3] = {1, -1, 0};
         d->addCurve(makeLineBspline(a, b, 1, 3, false));
         return d;
     }},
    {"leader",
     [](SpTdbMODEL* m) -> SpTdbDRAWINGbase* {
         auto* l = new SpTdbLINEARleader(m, nullptr);
         l->leader = leaderOf({0, 0, 4, 3, 8, 3}, kArrowFilledCircle, kArrowRectangle);
         // The placement is set after the leader is assigned, because the assignment replaces the
         // whole structure, placement included.
         l->leader.placement = SpTviewMATRIX::makeTranslation(1, 1, 0);
         return l;
     }},
    {"centreline",
     [](SpTdbMODEL* m) -> SpTdbDRAWINGbase* {
         auto* c = new SpTdbWITNESSctrline(m, nullptr);
         c->lines.useFirstPoint = 1;
         for (double x : {-5.0, -1.0, 1.0, 5.0}) c->lines.appendPoint(x, 0, 0);
         for (double y : {-5.0, -1.0, 1.0, 5.0}) c->lines.appendPoint(0, y, 0);
         return c;
     }},
    {"section",
     [](SpTdbMODEL* m) -> SpTdbDRAWINGbase* {
         auto* s = new SpTdbEXPLICITsection(m, nullptr, 12);
         // The points alternate between the lower and the upper row, so each pair, such as (0, 0)
         // and (3, 3), spans a 45 degree slant.
         for (int i = 0; i < 6; ++i) {
             s->appendPoint(i, 0, 0);
             s->appendPoint(i + 3, 3, 0);
         }
         // This is the thirteenth point, which leaves it without a partner.
         s->appendPoint(9, 9, 0);
         return s;
     }},
};

std::string readText(const std::string& path)
{
    // A file that cannot be opened gives an empty string. No picture is empty, so the comparison
    // then fails instead of passing unnoticed.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(AnnotationSvg, PlacedPolylinesMatchTheStoredPictures)
{
    // Must exist before polylines are collected, since it installs the hook that draws the text
    // strokes.
    qvxtest::AnnotationDisplay display;
    SpTdbMODEL model;
    const SpTviewMATRIX lifted = SpTviewMATRIX::makeTranslation(0, 0, 2);
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        SpTdbDRAWINGbase* annotation = picture.make(&model);
        SpTpolylineSET set;
        annotation->collectPlacedPolylines(&lifted, nullptr, set);
        // toSvg() drops z, so the lift by 2 is checked here. Exact equality holds because the
        // parts lie at z = 0. A failure ends the whole test, leaving the later pictures
        // uncompared.
        for (int32_t i = 0; i < set.pointCount(); ++i)
            if (!SpTpolylineSET::isPenUp(set.point(i))) ASSERT_EQ(set.point(i)[2], 2);
        const std::string svg = toSvg(set);
        // Written before the comparison, so the picture is there to look at when it fails. The
        // temporary stream closes the file at the end of the statement.
        std::ofstream(::testing::TempDir() + "annotation-" + picture.name + ".svg") << svg;
        EXPECT_EQ(svg, readText(std::string(QVX_TEST_SOURCE_DIR) + "/annotation-svg/" + picture.name + ".svg"));
    }
}
