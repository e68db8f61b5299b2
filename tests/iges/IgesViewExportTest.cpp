// Saved views written as IGES views: the entities each view shows carry it in their view field
// (several views through a views-visible associativity), our reader puts them back into the
// views, and Open CASCADE reads the file.
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesEXPORT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTlayer.h"
#include "modeldb/PolygonFixtures.h"
#include "IgesConversionFixture.h"
#include "OcctRead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace {

// Builds a straight segment as a quadratic curve with three control points, the middle one halfway
// between the ends. From (0,0,0) to (4,0,0) the middle point is (2,0,0). The triple knots at 0 and
// 1 make the curve start at p and end at q.
SpTgeomBSPLcrv* lineCurve(const double* p, const double* q)
{
    auto* curve = new SpTgeomBSPLcrv(2, 2, 1, 0);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    std::copy(knots, knots + 6, curve->knotVector.knots);
    for (int c = 0; c < 3; ++c) {
        curve->points[c] = p[c];
        curve->points[3 + c] = 0.5 * (p[c] + q[c]);
        curve->points[6 + c] = q[c];
    }
    return curve;
}

// Gives the first view with this name, or null if there is none. The name is wrapped in a
// std::u16string so that characters are compared, not pointers.
SpTview* viewNamed(SpTdbMODEL& model, const char16_t* name)
{
    for (SpTpLiter<SpTview> it(model.getViews()); it.advance();)
        if (std::u16string(it.item()->getName()) == name) return it.item();
    return nullptr;
}

// Finds a point entity by its x alone, compared exactly, so each point in a test needs its own x.
// Null slots in the table are passed over, since dynamic_cast of null gives null.
SpTigesAent* writtenPoint(SpTigesFILEctx& file, double x)
{
    for (SpTigesAent* e : file.entities)
        if (auto* p = dynamic_cast<SpTigesPOINT*>(e); p && p->point[0] == x) return p;
    return nullptr;
}

// Point a is a member of the view "3" and b of no file view, so b can only be shown by the saved
// view "7". The model must stay declared before a and b, whose initialisers take its address.
struct ViewModel {
    SpTdbMODEL model;
    SpTdbTOPpt* a = new SpTdbTOPpt(1, 0, 0, &model, u"A1");
    SpTdbTOPpt* b = new SpTdbTOPpt(2, 0, 0, &model, u"B1");
    SpTview* fromFile = nullptr;
    SpTview* emptyFromFile = nullptr;
    SpTview* saved = nullptr;
    SpTviewMATRIX turn{M_PI / 2, 2};

    ViewModel()
    {
        const double o[3] = {0, 0, 0}, x[3] = {4, 0, 0}, y[3] = {0, 3, 0};
        new SpTdbTOPbsplCRV(lineCurve(o, x), &model, u"L1");
        new SpTdbTOPbsplCRV(lineCurve(o, y), &model, u"L2");
        // Views that came with a file carry a negative scale and show their members only.
        fromFile = model.addView(u"3", nullptr, 4);
        fromFile->scale = -1.0;
        fromFile->addMember(a);
        emptyFromFile = model.addView(u"5", nullptr, 4);
        emptyFromFile->scale = -1.0;
        // The translation sits in the fourth row and has to be set before the matrix is handed to
        // addCustomView below.
        turn.m[3][0] = 10.0;
        saved = model.addCustomView(u"7", &turn, 10.0, 10.0);
    }
};

TEST(IgesViewWrite, ViewsShowTheirEntitiesAndReadBack)
{
    ViewModel v;
    SpTigesFILEctx file;
    file.fromModel(&v.model, u"views.igs");
    // A type that never occurs reads as 0 through operator[], so a missing entity fails the
    // expectation with a count.
    std::map<int32_t, int> types;
    for (SpTigesAent* e : file.entities)
        if (e) ++types[e->igesType()];
    EXPECT_EQ(types[410], 2) << "the view that shows nothing is left out";
    EXPECT_EQ(types[124], 2) << "one matrix per written view, none for the dropped one";
    EXPECT_EQ(types[402], 1) << "one views-visible list, for the point in both views";

    SpTigesAent* a = writtenPoint(file, 1.0);
    SpTigesAent* b = writtenPoint(file, 2.0);
    ASSERT_TRUE(a && b);
    ASSERT_NE(a->view, nullptr);
    ASSERT_EQ(a->view->igesType(), 402);
    // The cast is unchecked and relies on the type 402 assertion just above.
    auto* visible = static_cast<SpTigesASSOCIATIVITYinstance*>(a->view);
    EXPECT_EQ(visible->formNumber, 3);
    EXPECT_EQ(visible->countViews(), 2);
    // Two views and one point make three members, so the point is the last one, at itemFromEnd(0).
    ASSERT_EQ(visible->members.count(), 3) << "the views first, then the entity";
    EXPECT_EQ(visible->members.itemFromEnd(0), a);
    ASSERT_NE(b->view, nullptr);
    EXPECT_EQ(b->view->igesType(), 410);
    EXPECT_EQ(static_cast<SpTigesVIEW*>(b->view)->viewNumber, 7);

    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    {
        qvxtest::LogToString log;
        ASSERT_EQ(file.writeFile(out), 1);
    }
    const std::string bytes = out.str();
    const qvxtest::IgesConverted back = qvxtest::convertIgesText(bytes);
    EXPECT_EQ(back.context->entityErrorCount, 0) << back.log;
    // The model had three views; "5" was not written, so two come back.
    ASSERT_EQ(back.model->countViews(), 2) << back.log;
    SpTview* three = viewNamed(*back.model, u"3");
    SpTview* seven = viewNamed(*back.model, u"7");
    ASSERT_TRUE(three && seven);
    EXPECT_EQ(three->scale, -1.0);
    ASSERT_EQ(three->members.count, 1);
    EXPECT_EQ(static_cast<SpTdbTOPpt*>(three->members.items[0])->point[0], 1.0);
    // Four members are the two points and the two lines, though the fixture never adds a member to
    // this view by hand.
    EXPECT_EQ(seven->members.count, 4) << "the saved view shows the whole model";
    // The matrix comes back: a quarter turn about z, then 10 along x, takes (1, 0, 0) to (10, 1, 0).
    double p[3] = {1, 0, 0};
    seven->matrix.transformPoint(p);
    // The tolerance is needed because the cosine of M_PI / 2 is not exactly zero in floating
    // point.
    EXPECT_NEAR(p[0], 10.0, 1e-12);
    EXPECT_NEAR(p[1], 1.0, 1e-12);
    EXPECT_NEAR(p[2], 0.0, 1e-12);

    // GTEST_SKIP leaves the test here, so checks that do not need the external reader must stay
    // above it.
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    const qvxtest::OcctFIGURES figures = qvxtest::readBytesWithOcct(bytes, "views");
    EXPECT_EQ(figures.edges, 2) << "Open CASCADE reads both lines";
}

// A view converted before the entities it shows writes them itself, once; a view of nothing
// leaves the table as it was.
TEST(IgesViewWrite, UnwrittenMembersAreWrittenWithTheView)
{
    ViewModel v;
    SpTigesFILEctx file;
    // The empty list starts the file for this model without writing its points, so the views below
    // meet members that have no entity yet.
    file.fromEntities(SpTgenLIST<SpTdbTOPent*>{}, &v.model, u"v.igs");
    const int32_t before = file.entityCount();
    EXPECT_EQ(viewToIges(*v.emptyFromFile, file, &v.model), nullptr);
    EXPECT_EQ(file.entityCount(), before);
    SpTigesAent* view = viewToIges(*v.fromFile, file, &v.model);
    ASSERT_NE(view, nullptr);
    // A second conversion must return the same entity. The final count is taken after this call,
    // so it also shows that nothing was added twice.
    EXPECT_EQ(viewToIges(*v.fromFile, file, &v.model), view);
    SpTigesAent* a = writtenPoint(file, 1.0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->view, view);
    // Point b is not a member of the view "3", so converting that view must not bring it into the
    // file.
    EXPECT_EQ(writtenPoint(file, 2.0), nullptr);
    EXPECT_EQ(file.entityCount(), before + 3) << "the 124, the 410 and the point";
}

TEST(IgesViewWrite, ViewNumbersFromNames)
{
    struct Case {
        const char16_t* name;
        int32_t number;
    };
    SpTdbMODEL model;
    SpTigesFILEctx file;
    // Read as "%d" reads: leading blanks and a sign, digits up to the first other character.
    for (const Case& c : {Case{u"12", 12}, Case{u" -4", -4}, Case{u"12abc", 12}, Case{u"Top", 0},
                          Case{u"99999999999", 0}, Case{u"2147483647", 2147483647}}) {
        SpTview* view = model.addView(c.name, nullptr, 1);
        SpTigesVIEW* made = makeIgesView(file, *view);
        // A name without leading digits gives 0, and so does a number too large for int32_t, while
        // 2147483647, the largest that fits, is kept. The message narrows the name character by
        // character, which suits these ASCII names only.
        EXPECT_EQ(made->viewNumber, c.number) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        EXPECT_EQ(std::string(made->label), "View");
        EXPECT_EQ(made->entityUse(), 1);
    }
}

// A polygon shown in a saved view and held by a group is written once: the view and the group
// take the planes already written.
TEST(IgesViewWrite, PolygonsInViewsAndGroupsAreWrittenOnce)
{
    SpTdbMODEL model;
    SpTpolyMESH mesh = qvxtest::twoTriangles();
    auto* polygon = new SpTdbPOLYGON(&model, u"Mesh");
    polygon->setIndexedMesh(mesh);
    auto* group = new SpTdbGROUP(&model.names, u"Held1", 1);
    group->addMember(polygon);
    model.addGroup(group);
    // No member is added here: a custom view shows the whole model, so the polygon is reached both
    // through this view and through the group.
    model.addCustomView(u"2", nullptr, 10.0, 10.0);

    SpTigesFILEctx file;
    file.fromModel(&model, u"p.igs");
    std::vector<SpTigesAent*> planes;
    SpTigesASSOCIATIVITYinstance* held = nullptr;
    for (SpTigesAent* e : file.entities) {
        if (e && e->igesType() == 108) planes.push_back(e);
        // Views-visible lists share this class with form number 3, so the form number is what
        // singles out the group.
        if (auto* a = dynamic_cast<SpTigesASSOCIATIVITYinstance*>(e); a && a->formNumber == 7) held = a;
    }
    ASSERT_EQ(planes.size(), 2u) << "one plane per facet, however often the polygon is met";
    for (SpTigesAent* plane : planes) {
        ASSERT_NE(plane->view, nullptr);
        // With only one view showing it, a plane points straight at the 410 entity, with no 402
        // list in between.
        EXPECT_EQ(plane->view->igesType(), 410);
    }
    ASSERT_NE(held, nullptr);
    // The group lists the polygon's two planes, one for each triangle, in place of the single
    // polygon it held in the model.
    EXPECT_EQ(held->members.count(), 2);

    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    {
        qvxtest::LogToString log;
        ASSERT_EQ(file.writeFile(out), 1);
    }
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // Two faces show that being in both the view and the group does not double the geometry for
    // another reader.
    EXPECT_EQ(qvxtest::readBytesWithOcct(out.str(), "view-polygon").faces, 2);
}

} // namespace
