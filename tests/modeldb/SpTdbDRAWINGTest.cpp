// Drawings and the annotation base: line strips between pen-up marks, sheet boxes of placed views,
// members and null slots, scaling once per mark, placements, text sizes, and the sheet draw.
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLINEARleader.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"
#include "AnnotationTestHooks.h"
#include "TestEntities.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

using qvxtest::AnnotationDisplay;

namespace {

// Fetches an entity's box and takes it over. The entity sets `frees` to say that the caller must
// delete the box; the helper expects that in each call and hands the pointer to a unique_ptr, so a
// test can dereference the result for one check and drop it.
std::unique_ptr<SpTboxREC> boxOf(SpTdbTOPent& entity)
{
    bool frees = false;
    SpTboxREC* box = entity.getBoundingBox(frees, false, nullptr);
    EXPECT_TRUE(frees);
    return std::unique_ptr<SpTboxREC>(box);
}

// `want` holds the lower corner first and then the upper one: x, y, z at 0 to 2 and x, y, z at 3
// to 5. The tolerance is there for the quarter turns, whose cosine is not exactly zero in floating
// point.
void expectBox(const SpTboxREC& box, std::array<double, 6> want)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.minCorner[k], want[k], 1e-12) << k;
        EXPECT_NEAR(box.maxCorner[k], want[3 + k], 1e-12) << k;
    }
}

// Reads the coordinates in triples. The bound `i + 2 < v.size()` drops an incomplete triple at the
// end, so seven numbers give two points.
SpTdbLINEARleader* leaderOf(SpTdbMODEL* model, std::initializer_list<double> xyz)
{
    auto* leader = new SpTdbLINEARleader(model, nullptr);
    std::vector<double> v(xyz);
    for (size_t i = 0; i + 2 < v.size(); i += 3) leader->leader.appendPoint(v[i], v[i + 1], v[i + 2]);
    return leader;
}

} // namespace

TEST(SpTpolylineSET, StripsRunBetweenPenUpMarks)
{
    AnnotationDisplay display;
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {2, 0, 0};
    struct Case {
        std::vector<const double*> points; // null is a pen-up mark
        std::vector<std::vector<double>> strips;
    };
    // A strip needs two points, so a lone A gives nothing, whether it ends the set or a pen-up
    // mark follows it. A mark at the very end opens no empty strip, and a point repeated after a
    // mark, like B in the last case, starts the new strip.
    const Case cases[] = {
        {{A}, {}},
        {{A, nullptr, B, C}, {{1, 0, 0, 2, 0, 0}}},
        {{A, B, nullptr, C}, {{0, 0, 0, 1, 0, 0}}},
        {{A, B, C}, {{0, 0, 0, 1, 0, 0, 2, 0, 0}}},
        {{A, B, nullptr, B, C, nullptr}, {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}}},
    };
    for (const Case& c : cases) {
        SpTpolylineSET set;
        for (const double* p : c.points)
            p ? set.appendPoint(p) : set.appendPenUp();
        // The recorder lives through all the cases, so its arrays are emptied before each draw;
        // otherwise the count would include earlier strips.
        display.arrays.clear();
        drawPolylineSet(set);
        ASSERT_EQ(display.arrays.size(), c.strips.size());
        for (size_t i = 0; i < c.strips.size(); ++i) {
            EXPECT_EQ(display.arrays[i].primitive, kGlLineStrip);
            EXPECT_EQ(display.arrays[i].points, c.strips[i]);
        }
    }
}

TEST(SpTdbDRAWING, SheetBoxOfPlacedViewsAndMembers)
{
    // Declared before the drawings so that it is destroyed after them; they are built on its name
    // registry.
    SpTdbMODEL model;
    SpTdbDRAWING empty(&model.names, nullptr, 0, 0);
    // With nothing to enclose the box stays inverted, lower corner at DBL_MAX and upper at
    // -DBL_MAX. Merging such a box with a real one by minimum and maximum gives the real one back.
    EXPECT_EQ(boxOf(empty)->minCorner[0], DBL_MAX);
    EXPECT_EQ(boxOf(empty)->maxCorner[2], -DBL_MAX);

    auto* points = new qvxtest::PointsEntity(kTypePoint, &model, {1, 2, 3, 4, 5, 6});
    SpTview* view = model.addView(u"Top", nullptr, 5);
    view->addMember(points);
    SpTdbDRAWING drawing(&model.names, u"Sheet", 2, 2);
    drawing.addView(view, 10, 20, 0);
    // Angle 0 and scale 1: the box moved by the origin, z flattened.
    expectBox(*boxOf(drawing), {11, 22, 0, 14, 25, 0});

    // A second view at a quarter turn and scale 2: (x, y) -> (10 - 2y, 20 + 2x).
    SpTview* turned = model.addView(u"Side", nullptr, 5);
    // The same entity sits in both views, so the two boxes differ only by the placement and scale
    // of the views.
    turned->addMember(points);
    turned->scale = 2;
    drawing.addView(turned, 10, 20, std::acos(-1.0) / 2);
    // The points have x from 1 to 4 and y from 2 to 5. The turned view gives x from 10 - 10 = 0 to
    // 10 - 4 = 6 and y from 20 + 2 = 22 to 20 + 8 = 28; joined with 11..14 by 22..25 this is 0..14
    // by 22..28.
    expectBox(*boxOf(drawing), {0, 22, 0, 14, 28, 0});

    // Members widen the sheet; a removed member leaves a null slot that walks skip.
    auto* near = leaderOf(&model, {0, 0, 0, 1, 1, 0});
    auto* far = leaderOf(&model, {100, 100, 0, 101, 101, 0});
    drawing.addEntity(near);
    drawing.addEntity(far);
    drawing.addEntity(far);
    EXPECT_EQ(drawing.members.count, 2) << "adding a member twice changes nothing";
    EXPECT_EQ(model.entityAt(far->arrayIndex), nullptr) << "members leave the entity array";
    EXPECT_TRUE(drawing.removeMember(far));
    // The slot stays, so `members.count` is still 2 while `countItems` passes over the null and
    // gives 1. Code that walks the members up to `count` has to test each item.
    EXPECT_EQ(drawing.members.count, 2);
    EXPECT_EQ(drawing.members.items[1], nullptr);
    EXPECT_EQ(drawing.countItems(), 1);
    // Only `near` still counts: it pulls the lower y from 22 down to 0, and the 101 of `far` is
    // gone from the upper corner.
    expectBox(*boxOf(drawing), {0, 0, 0, 14, 28, 0});
    EXPECT_FALSE(drawing.isEmpty());
    EXPECT_TRUE(drawing.viewsShow(points));
    SpTview* got = nullptr;
    const double* origin = nullptr;
    double angle = 0;
    // Views are numbered from 0, so index 2 is one past the two that were added and yields no
    // view.
    drawing.getView(2, got, origin, angle);
    EXPECT_EQ(got, nullptr);
}

TEST(SpTdbDRAWING, ScalesOncePerMark)
{
    SpTdbMODEL model;
    const SpTviewMATRIX moved = SpTviewMATRIX::makeTranslation(1, 0, 0);
    SpTview* view = model.addView(u"Top", &moved, 5);
    SpTdbDRAWING drawing(&model.names, nullptr, 1, 1);
    drawing.addView(view, 3, 4, 0);
    auto* leader = leaderOf(&model, {1, 1, 0, 2, 2, 0});
    leader->placement = SpTviewMATRIX::makeTranslation(0, 5, 0);
    drawing.addEntity(leader);
    drawing.scaleUniformOnce(2);
    // The second call finds the mark of the first and changes nothing. The values below are
    // therefore doubled, not quadrupled: origin 3 to 6, view offset 1 to 2, leader point 2 to 4,
    // placement offset 5 to 10.
    drawing.scaleUniformOnce(2);
    EXPECT_EQ(drawing.origins.items[0], 6);
    // Translations sit in the fourth row of the matrix, so `m[3][0]` is the x offset and `m[3][1]`
    // the y offset.
    EXPECT_EQ(view->matrix.m[3][0], 2);
    EXPECT_EQ(leader->leader.point(1)[0], 4);
    EXPECT_EQ(leader->placement.m[3][1], 10);
    // Clearing on the drawing is enough for its members too: the leader's point goes back from 4
    // to 2 together with the origin.
    drawing.clearTransformedMark();
    drawing.scaleUniformOnce(0.5);
    EXPECT_EQ(drawing.origins.items[0], 3);
    EXPECT_EQ(leader->leader.point(1)[0], 2);
}

TEST(SpTdbDRAWINGbase, PlacementMapsBoxesAndPlacedPolylines)
{
    SpTdbMODEL model;
    auto* leader = leaderOf(&model, {0, 0, 0, 2, 0, 0});
    leader->transform(SpTviewMATRIX(std::acos(-1.0) / 2, 2));
    // Each transform is applied after those already in the placement. The end point (2, 0) turns
    // to (0, 2) and then moves to (10, 2); in the opposite order it would end at (0, 12).
    leader->transform(SpTviewMATRIX::makeTranslation(10, 0, 0));
    // Turned a quarter, then moved: (x, y) -> (10 - y, x).
    expectBox(*boxOf(*leader), {10, 0, 0, 10, 2, 0});

    SpTpolylineSET set;
    set.appendPoint(7, 7, 7);
    const SpTviewMATRIX up = SpTviewMATRIX::makeTranslation(0, 0, 1);
    leader->collectPlacedPolylines(&up, nullptr, set);
    // One point was there before; the leader adds its two points and a closing pen-up mark, which
    // is stored as a point whose first coordinate is DBL_MAX. The extra matrix lifts only the new
    // points to z = 1.
    ASSERT_EQ(set.pointCount(), 4);
    EXPECT_EQ(set.point(0)[2], 7) << "points already in the set stay";
    EXPECT_NEAR(set.point(2)[0], 10, 1e-12);
    EXPECT_NEAR(set.point(2)[1], 2, 1e-12);
    EXPECT_EQ(set.point(2)[2], 1);
    EXPECT_EQ(set.point(3)[0], DBL_MAX);

    // An instance on the path moves the polylines after the placement.
    auto* instance = new qvxtest::TestInstance(&model);
    instance->add(leader);
    SpTdrawPATH path;
    path.push(instance);
    SpTpolylineSET placed;
    // This set starts empty, so index 1 is the leader's end point, which was index 2 above.
    leader->collectPlacedPolylines(nullptr, &path, placed);
    EXPECT_NEAR(placed.point(1)[1], 2, 1e-12);
}

TEST(SpTtextSTRING, NegativePointSizeKeepsStoredSizes)
{
    AnnotationDisplay display;
    SpTtextSTRING line;
    line.text = SpTwstr(u"ABCD");
    line.pointSize = 36;
    // These values must not show through while the point size is in force: 36 points at 72 to the
    // inch give a height of 0.5.
    line.height = line.width = 99;
    EXPECT_EQ(line.currentHeight(), 0.5);
    EXPECT_DOUBLE_EQ(line.currentWidth(), 1.2);
    line.pointSize = -1;
    line.height = 3;
    line.width = 7;
    EXPECT_EQ(line.currentHeight(), 3);
    EXPECT_EQ(line.currentWidth(), 7);
    // Scaling works on the stored height and width here. The negative point size is a marker and
    // not a length, so it has to stay -1 and not become -2.
    line.scale(2);
    EXPECT_EQ(line.height, 6);
    EXPECT_EQ(line.width, 14);
    EXPECT_EQ(line.pointSize, -1);
}

TEST(SpTdbDRAWING, MarkupsOfAViewDrawLastAndKeepTheirDepth)
{
    AnnotationDisplay display;
    SpTdbMODEL model;
    SpTview* view = model.addView(u"Top", nullptr, 5);
    auto* leader = leaderOf(&model, {0, 0, 0, 1, 0, 0});
    view->addMember(leader);
    SpTdbDRAWING drawing(&model.names, nullptr, 1, 0);
    drawing.addView(view, 3, 4, 0);
    drawing.draw(nullptr, nullptr);
    // The sheet (flattened), the view, then the leader's placement.
    ASSERT_EQ(display.matrices.size(), 3u);
    // Element 10 scales z, so 0 flattens the sheet; elements 12 and 13 carry the view's origin, 3
    // and 4.
    EXPECT_EQ(display.matrices[0][10], 0);
    EXPECT_EQ(display.matrices[0][12], 3);
    EXPECT_EQ(display.matrices[0][13], 4);
    ASSERT_EQ(display.arrays.size(), 1u);

    auto* markup = new qvxtest::PointsEntity(kTypeMarkup, &model, {});
    view->addMember(markup);
    display.matrices.clear();
    drawing.draw(nullptr, nullptr);
    // The first three matrices are as before. The markup brings a second pass that starts at index
    // 3 with a sheet matrix of its own, where z keeps its scale of 1.
    ASSERT_EQ(display.matrices.size(), 5u);
    EXPECT_EQ(display.matrices[3][10], 1) << "the markups' sheet keeps depth";
    view->removeMember(markup);

    // A leader counts as an annotation, so this flag leaves the drawing with nothing to emit.
    display.flags = kOnlyNonAnnotations;
    display.arrays.clear();
    drawing.draw(nullptr, nullptr);
    EXPECT_TRUE(display.arrays.empty());
}

TEST(SpTdbDRAWINGbase, SelectionDrawsOnlyAcceptedUnblankedAnnotations)
{
    AnnotationDisplay display;
    // Static variables can be used in the hooks below without a capture.
    static int candidates = 0;
    static bool accepted = false;
    candidates = 0;
    annotationHooks.isPickTypeAccepted = [](int32_t type, SpTdrawPATH*) { return accepted && type == kTypeLnLeader; };
    annotationHooks.addPickCandidate = [](SpTdbTOPent&, SpTpickCANDIDATES*) { ++candidates; };
    SpTdbMODEL model;
    auto* leader = leaderOf(&model, {0, 0, 0, 1, 0, 0});
    leader->drawForSelection(nullptr, nullptr);
    EXPECT_EQ(candidates, 0);
    EXPECT_TRUE(display.arrays.empty());
    accepted = true;
    leader->drawForSelection(nullptr, nullptr);
    EXPECT_EQ(candidates, 1);
    EXPECT_EQ(display.arrays.size(), 1u);
    // Both `drawForSelection` and `draw` have to respect blanking: neither the candidate count nor
    // the number of arrays may grow, although the type is still accepted.
    leader->blanked = 1;
    leader->drawForSelection(nullptr, nullptr);
    leader->draw(nullptr, nullptr);
    EXPECT_EQ(candidates, 1);
    EXPECT_EQ(display.arrays.size(), 1u);
}
