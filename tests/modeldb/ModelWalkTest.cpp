/*
 * Tests walking a model and the whole-model queries: counting, extents, unit conversion and
 * lookup. Models are built in memory from the small entities of TestEntities.h, which join a model
 * by being constructed with its address. The Assemblies fixture supplies one nested model for the
 * iterator tests, and walk() drains an iterator into name and depth pairs to compare. The plain
 * tests further down each build their own model, since their expected counts and sizes depend on
 * its exact content.
 */
#include "modeldb/ModelWalk.h"

#include "TestEntities.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qvxtest::PointsEntity;
using qvxtest::BodyEntity;
using qvxtest::TestInstance;
using qvxtest::addMember;

namespace {

// Rejects nothing, yet differs from passing no filter: with a filter the iterator enters
// instances, with a null one it stays at the top level.
bool acceptAll(SpTdbTOPent*) { return true; }

struct Visit {
    std::u16string name;
    int32_t depth;
};

// The depth is read right after next(), while the iterator's path still belongs to the entity just
// returned. It counts the instances entered on the way, so a top-level entity has depth 0.
std::vector<Visit> walk(SpTdbMODEL& model, SpTdbFILTER filter)
{
    std::vector<Visit> out;
    SpTdbMODELiter it(model, filter);
    while (SpTdbTOPent* e = it.next()) out.push_back({e->getName(), it.currentPath().length()});
    return out;
}

// Point0; Assembly0 { Curve0, Assembly1 { Point1 } }; Body0.
class Assemblies : public ::testing::Test {
protected:
    // Creation order matters: automatic names are numbered per type, so outer becomes Assembly0
    // and inner Assembly1, and the tests compare these names.
    void SetUp() override
    {
        new PointsEntity(kTypePoint, &model, {0, 0, 0});
        outer = new TestInstance(&model);
        // addMember leaves the curve reachable only through the instance, which is why the plain
        // walk sees three entities. A bare add() of an entity keeps it at the top level as well.
        addMember(model, outer, new PointsEntity(kTypeCurve, &model, {0, 0, 0, 10, 2, 0}));
        inner = addMember(model, outer, new TestInstance(&model));
        addMember(model, inner, new PointsEntity(kTypePoint, &model, {1, 1, 1}));
        new BodyEntity(&model, 1, {6}, {-1, -1, -1, 1, 1, 1});
    }
    SpTdbMODEL model;
    TestInstance* outer = nullptr;
    TestInstance* inner = nullptr;
};

TEST_F(Assemblies, PlainWalkReturnsInstancesWithoutEnteringThem)
{
    const auto visits = walk(model, nullptr);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].name, u"Point0");
    EXPECT_EQ(visits[1].name, u"Assembly0");
    EXPECT_EQ(visits[2].name, u"Body0");
}

TEST_F(Assemblies, FilteredWalkOffersMembersFirstAndInstancesAfter)
{
    const auto visits = walk(model, acceptAll);
    // Point1 lies below Assembly0 and Assembly1, hence depth 2. An instance is offered once its
    // members are done and the path has dropped it again, so Assembly1 comes at depth 1 and
    // Assembly0 at 0.
    const std::vector<std::pair<std::u16string, int32_t>> expected = {
        {u"Point0", 0}, {u"Curve0", 1}, {u"Point1", 2}, {u"Assembly1", 1}, {u"Assembly0", 0}, {u"Body0", 0}};
    ASSERT_EQ(visits.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(visits[i].name, expected[i].first) << i;
        EXPECT_EQ(visits[i].depth, expected[i].second) << i;
    }
}

TEST_F(Assemblies, FiltersSelectByKind)
{
    // The three are Point0, Curve0 and Point1; the nested ones show that instances are entered
    // even though the filter rejects them.
    const auto wire = walk(model, filterNotSurfaceLike);
    ASSERT_EQ(wire.size(), 3u);
    EXPECT_EQ(wire[1].name, u"Curve0");
    const auto area = walk(model, filterSurfaceLike);
    ASSERT_EQ(area.size(), 1u);
    EXPECT_EQ(area[0].name, u"Body0");
    // The body is a solid (kind 1): left out together with the instances.
    EXPECT_EQ(walk(model, filterNotSolidNotInstance).size(), 3u);
}

TEST_F(Assemblies, EmptyDefinitionIsOfferedRightAfterEntering)
{
    new TestInstance(&model);
    const auto visits = walk(model, acceptAll);
    EXPECT_EQ(visits.back().name, u"Assembly2");
    EXPECT_EQ(visits.back().depth, 0);
}

// Point0 counts once and Point1 twice, through outer and inner and through second and inner, which
// makes 3.
TEST_F(Assemblies, SharedMembersAreWalkedOncePerOccurrence)
{
    auto* second = new TestInstance(&model);
    second->add(inner);
    int points = 0;
    SpTdbMODELiter it(model, acceptAll);
    while (SpTdbTOPent* e = it.next()) points += e->type == kTypePoint;
    EXPECT_EQ(points, 3);
}

TEST_F(Assemblies, CyclicDefinitionsEndTheWalk)
{
    inner->add(outer);
    // The cap makes an endless walk fail the test instead of hanging it.
    int visits = 0;
    SpTdbMODELiter it(model, acceptAll);
    while (it.next() && visits < 100) ++visits;
    EXPECT_LT(visits, 100);
    // Takes the link back out so that the fixture's model is torn down without a cycle.
    inner->members.remove(static_cast<SpTdbTOPent*>(outer));
}

// The path lists the instances from the outermost inwards, without the entity found. The first
// instance holds no point, so it must not stay on the path, and a failed search leaves the path
// empty. kTypeNoType yields the first top-level entity.
TEST_F(Assemblies, FindFirstOfTypeReturnsThePathToADeepPoint)
{
    SpTdbMODEL only;
    auto* empty = new TestInstance(&only);
    addMember(only, empty, new PointsEntity(kTypeCurve, &only));
    auto* a = new TestInstance(&only);
    auto* b = addMember(only, a, new TestInstance(&only));
    auto* point = addMember(only, b, new PointsEntity(kTypePoint, &only));
    SpTdrawPATH path;
    EXPECT_EQ(only.findFirstOfType(kTypePoint, path), point);
    ASSERT_EQ(path.length(), 2);
    EXPECT_EQ(path.at(0), a);
    EXPECT_EQ(path.at(1), b);
    SpTdrawPATH none;
    EXPECT_EQ(only.findFirstOfType(kTypeBody, none), nullptr);
    EXPECT_EQ(none.length(), 0);
    EXPECT_EQ(only.findFirstOfType(16 + 12, none), nullptr);
    EXPECT_EQ(only.findFirstOfType(kTypeNoType, none), empty);
}

TEST(ModelWalk, CountsByType)
{
    SpTdbMODEL model;
    new BodyEntity(&model, 1, {3});
    new BodyEntity(&model, 0, {1});
    new BodyEntity(&model, 0, {2});
    new PointsEntity(kTypeCurve, &model);
    new PointsEntity(kTypeCompCrv, &model);
    new TestInstance(&model);
    int32_t counts[16], closed = 0, open = 0, third = 0;
    model.countEntityTypes(counts, closed, open, third, false);
    EXPECT_EQ(counts[kTypeBody], 3);
    EXPECT_EQ(counts[kTypeCurve], 1);
    EXPECT_EQ(counts[kTypeCompCrv], 1);
    EXPECT_EQ(counts[kTypeAssembly], 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(open, 1);
    // The counters still hold the first call's results, so the call has to reset them. With the
    // last argument true, third becomes the sum of the bodies' lists, 3 + 1 + 2 = 6, and closed
    // and open stay at 0.
    model.countEntityTypes(counts, closed, open, third, true);
    EXPECT_EQ(third, 6);
    EXPECT_EQ(closed + open, 0);
    EXPECT_TRUE(model.hasAssemblies());
    EXPECT_EQ(model.countAllItems(), 6);
}

TEST(ModelWalk, ExtentsAndBoxes)
{
    SpTdbMODEL model;
    // Starts at -1 so that the 0.0 expected for an empty model proves the call wrote it.
    double surfaceSize = -1;
    EXPECT_EQ(model.getLargestExtents(surfaceSize), 0.0);
    EXPECT_EQ(surfaceSize, 0.0);
    // The size is the longest side of the box, not its diagonal: 10 by 2 gives 10, not about 10.2.
    new PointsEntity(kTypeCurve, &model, {0, 0, 0, 10, 2, 0});
    // Curves only: the surface size is the model size.
    EXPECT_DOUBLE_EQ(model.getLargestExtents(surfaceSize), 10.0);
    EXPECT_DOUBLE_EQ(surfaceSize, 10.0);
    new BodyEntity(&model, 1, {6}, {-1, -1, -1, 1, 1, 1});
    auto* instance = new TestInstance(&model);
    addMember(model, instance, new BodyEntity(&model, 1, {6}, {-3, 0, 0, -2, 0.5, 4}));
    // All: x -3..10, y -1..2, z -1..4; surfaces: x -3..1, y -1..1, z -1..4.
    EXPECT_DOUBLE_EQ(model.getLargestExtents(surfaceSize), 13.0);
    EXPECT_DOUBLE_EQ(surfaceSize, 5.0);
    EXPECT_DOUBLE_EQ(model.maxCoordinateValue(), 10.0);
    // A two-dimensional box: z stays 0 although the top-level body reaches 1. The minimum x of -1
    // rather than -3 shows that the body inside the instance is left out.
    SpTboxREC bodies(2);
    model.computeBodiesBox(bodies);
    EXPECT_EQ(bodies.minCorner[0], -1.0);
    EXPECT_EQ(bodies.maxCorner[1], 1.0);
    EXPECT_EQ(bodies.maxCorner[2], 0.0);
}

TEST(ModelWalk, VisibleExtentsLeaveBlankedEntitiesOut)
{
    SpTdbMODEL model;
    new PointsEntity(kTypePoint, &model, {1, 2, 3});
    auto* hidden = new PointsEntity(kTypePoint, &model, {100, 100, 100});
    // If the blanked point were counted, the maximum x would be 100 instead of 1.
    hidden->blanked = 1;
    SpTboxREC box(3);
    model.addVisibleExtents(box);
    EXPECT_EQ(box.maxCorner[0], 1.0);
    EXPECT_EQ(box.minCorner[2], 3.0);
}

// convertUnits returns the factor it applied, or 1.0 when nothing was scaled. Geometry and the
// translations of view matrices are scaled, while a view's halfHeight and depth keep their values.
// No "xformed" attribute may remain on the entities or views afterwards.
TEST(ModelWalk, UnitConversionScalesEveryEntityOnce)
{
    SpTdbMODEL model;
    const SpTlengthUNITS inches(SpTlengthUNITS::Inches), mm(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    // A model without units only adopts them.
    EXPECT_EQ(model.convertUnits(inches), 1.0);
    EXPECT_EQ(model.units.base, SpTlengthUNITS::Inches);
    auto* curve = new PointsEntity(kTypeCurve, &model, {1, 2, 3});
    auto* instance = new TestInstance(&model);
    instance->add(curve); // reached twice: top level and through the instance
    SpTviewMATRIX placed = SpTviewMATRIX::makeTranslation(1, 2, 3);
    SpTview* view = model.addView(u"Iso", &placed, 1);
    view->halfHeight = 7.0;
    SpTview* custom = model.addCustomView(u"Mine", &placed, 5.0, 9.0);
    custom->addMember(curve);
    EXPECT_DOUBLE_EQ(model.convertUnits(mm), 25.4);
    EXPECT_DOUBLE_EQ(curve->points[0], 25.4);
    EXPECT_DOUBLE_EQ(curve->points[2], 76.2);
    // A second pass over the shared curve would scale it by 25.4 twice.
    EXPECT_EQ(curve->transformCalls, 1);
    EXPECT_DOUBLE_EQ(view->matrix.m[3][1], 50.8);
    EXPECT_DOUBLE_EQ(custom->matrix.m[3][2], 76.2);
    EXPECT_EQ(view->halfHeight, 7.0);
    EXPECT_EQ(custom->depth, 9.0);
    EXPECT_FALSE(findAttribute(curve->attributes, "xformed").present());
    EXPECT_FALSE(findAttribute(view->attributes, "xformed").present());
    EXPECT_TRUE(model.units.sameUnits(mm));
    // Already in millimetres: nothing happens.
    EXPECT_EQ(model.convertUnits(mm), 1.0);
    EXPECT_DOUBLE_EQ(curve->points[0], 25.4);
    // Unspecified target units change nothing.
    EXPECT_EQ(model.convertUnits(SpTlengthUNITS()), 1.0);
}

TEST(ModelWalk, UnitConversionFactor)
{
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Feet);
    // The factor turns a length in the given units into the model's, so an inch is 1/12 foot. This
    // is the opposite direction to convertUnits, which returns 25.4 for going from inches to
    // millimetres.
    EXPECT_DOUBLE_EQ(model.unitConversionFactor(SpTlengthUNITS(SpTlengthUNITS::Inches)), 1.0 / 12.0);
    EXPECT_DOUBLE_EQ(model.unitConversionFactor(SpTlengthUNITS(SpTlengthUNITS::Feet)), 1.0);
    // From feet to metres: lengths in metres are 1 / 0.3048 feet.
    EXPECT_DOUBLE_EQ(model.unitConversionFactor(SpTlengthUNITS(SpTlengthUNITS::Meters)), 1.0 / 0.3048);
}

TEST(ModelWalk, SourceIdSearchesTopEntities)
{
    SpTdbMODEL model;
    new PointsEntity(kTypePoint, &model);
    auto* b = new PointsEntity(kTypeCurve, &model);
    // Only the second entity gets an id, so the search has to pass over one without it; an unknown
    // id gives null.
    b->setSourceId(kSourceStep, 77, -1);
    EXPECT_EQ(model.findEntityBySourceId(77), b);
    EXPECT_EQ(model.findEntityBySourceId(78), nullptr);
}

} // namespace
