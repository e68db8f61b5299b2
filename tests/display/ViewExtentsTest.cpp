// View extents, face units and occurrence transforms of small models built in code; expected
// boxes and counts worked out by hand.
#include "display/DisplaySettings.h"
#include "display/ModelFaceUnits.h"
#include "display/OccurrenceTransform.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewExtents.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/PolygonFixtures.h"

#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using qvxtest::moveBy;

class ViewExtentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        displaySettings.flags = kInitialDisplayFlags & ~kAxesAtOrigin;
        connectDisplayHooks();
        model = newModel();
    }
    void TearDown() override { displaySettings.flags = kInitialDisplayFlags; }

    std::array<double, 6> extents()
    {
        SpTboxREC box;
        computeViewExtents(box);
        return {box.minCorner[0], box.minCorner[1], box.minCorner[2], box.maxCorner[0], box.maxCorner[1], box.maxCorner[2]};
    }
    void expectExtents(const std::array<double, 6>& want)
    {
        const auto got = extents();
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
    }

    SpTdbMODEL* model = nullptr;
};

TEST_F(ViewExtentsTest, NothingShownIsTheUnitCube)
{
    expectExtents({-1, -1, -1, 1, 1, 1});
    clearItemList(displaySettings.modelDrawItems);
    expectExtents({-1, -1, -1, 1, 1, 1});
}

TEST_F(ViewExtentsTest, PointsAndFlatModelsGetDepth)
{
    auto* p = new SpTdbTOPpt(5, 5, 5, model, u"P");
    expectExtents({4, 4, 4, 6, 6, 6});
    new SpTdbTOPpt(-5, 5, 3, model, u"Q");
    new SpTdbTOPpt(5, -5, 3, model, u"R");
    // The point at z = 5 is blanked: the model in view is the plane z = 3, 10 wide.
    p->blanked = 1;
    expectExtents({-5, -5, -7, 5, 5, 13});
}

TEST_F(ViewExtentsTest, AxesAtTheOriginStayInside)
{
    displaySettings.flags |= kAxesAtOrigin;
    new SpTdbTOPpt(10, 10, 0, model, nullptr);
    new SpTdbTOPpt(20, 30, 0, model, nullptr);
    expectExtents({-1.68, -1.68, -1.68, 20, 30, 1.68});
}

TEST_F(ViewExtentsTest, AReplacedModelLeavesNoStaleExtents)
{
    SpTdrawITEM* stale = new SpTdrawWHOLEmodel(model);
    appendDrawItem(displaySettings.overlayDrawItems, stale);
    new SpTdbTOPpt(5, 5, 5, model, nullptr);
    model = newModel();
    expectExtents({-1, -1, -1, 1, 1, 1});
    clearItemList(displaySettings.overlayDrawItems);
}

TEST(ModelFaceUnits, BodiesPolygonsSurfacesAndInstances)
{
    SpTdbMODEL model;
    qvxtest::boxBody(model);
    auto* polygon = new SpTdbPOLYGON(&model, u"Mesh");
    SpTpolyMESH mesh = qvxtest::tetrahedron();
    polygon->setIndexedMesh(mesh);
    const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    new SpTdbTOPbsplSRF(makePlanePatch(o, 1, u, 1, v), &model, u"Patch");
    EXPECT_EQ(countModelFaceUnits(model, false), 7);
    EXPECT_EQ(countModelFaceUnits(model, true), 8);

    // Two instances of a part holding a second box: its 6 faces count once per instance.
    auto* part = new SpTdbINSTgroup(&model.names, u"Part");
    qvxtest::putInto(model, part, qvxtest::boxBody(model).body);
    new SpTdbINSTANCE(part, &model, u"A");
    new SpTdbINSTANCE(part, &model, u"B");
    EXPECT_EQ(countModelFaceUnits(model, true), 20);
}

TEST(OccurrenceTransform, PathThenExtraMatrixNullForIdentity)
{
    SpTdbMODEL model;
    qvxtest::CarAssembly car(model, true);
    const SpTdrawPATH path = qvxtest::pathOf({car.root, car.left});
    EXPECT_EQ(makeOccurrenceTransform(nullptr, nullptr), nullptr);

    // Root moves by (0, 0, 5), Left by (1, 0, 0); the extra matrix then turns a quarter about z.
    SpTviewMATRIX turn(M_PI / 2, 2);
    std::unique_ptr<SpTviewMATRIX> t(makeOccurrenceTransform(&path, &turn));
    ASSERT_NE(t, nullptr);
    double p[3] = {0, 2, 0};
    t->transformPoint(p);
    EXPECT_NEAR(p[0], -2, 1e-12);
    EXPECT_NEAR(p[1], 1, 1e-12);
    EXPECT_NEAR(p[2], 5, 1e-12);

    // Transforms that cancel out give null, as does an identity extra matrix alone.
    car.left->setTransform(moveBy(0, 0, -5));
    EXPECT_EQ(makeOccurrenceTransform(&path, nullptr), nullptr);
    SpTviewMATRIX identity;
    EXPECT_EQ(makeOccurrenceTransform(nullptr, &identity), nullptr);
}

} // namespace
