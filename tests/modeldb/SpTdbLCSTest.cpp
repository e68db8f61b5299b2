// Local coordinate systems: conversions checked against frames worked by hand, a frame that
// cannot be inverted, the box, transforms and the dimensions tied to an LCS.
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "TestEntities.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Origin (1, 2, 3); x axis along +y, y axis along -x, z axis along +z.
const double kTurned[12] = {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1};

void expectPoint(const double* p, double x, double y, double z)
{
    EXPECT_NEAR(p[0], x, 1e-12);
    EXPECT_NEAR(p[1], y, 1e-12);
    EXPECT_NEAR(p[2], z, 1e-12);
}

TEST(SpTdbLCS, PointsAndDirectionsConvertBothWays)
{
    SpTdbNAMEregistry names;
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(kTurned, &names, nullptr));
    struct Case {
        double local[3];
        double world[3];
    };
    const Case points[] = {{{0, 0, 0}, {1, 2, 3}}, {{1, 0, 0}, {1, 3, 3}}, {{0, 2, 0}, {-1, 2, 3}}, {{1, 1, 1}, {0, 3, 4}}};
    for (const Case& c : points) {
        double p[3] = {c.local[0], c.local[1], c.local[2]};
        SpTdbLCS::toWorldPoint(lcs.get(), p);
        expectPoint(p, c.world[0], c.world[1], c.world[2]);
        SpTdbLCS::toLocalPoint(lcs.get(), p);
        expectPoint(p, c.local[0], c.local[1], c.local[2]);
    }
    double v[3] = {1, 1, 0};
    SpTdbLCS::toWorldVector(lcs.get(), v);
    expectPoint(v, -1, 1, 0);
    SpTdbLCS::toLocalVector(lcs.get(), v);
    expectPoint(v, 1, 1, 0);
    double unchanged[3] = {4, 5, 6};
    SpTdbLCS::toWorldPoint(nullptr, unchanged);
    SpTdbLCS::toLocalVector(nullptr, unchanged);
    expectPoint(unchanged, 4, 5, 6);
    EXPECT_EQ(lcs->getNameRegistry(), &names);
}

TEST(SpTdbLCS, AFrameThatCannotBeInvertedLeavesLocalConversionsAlone)
{
    const double parallel[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(parallel, nullptr, nullptr));
    double p[3] = {2, 3, 4};
    SpTdbLCS::toLocalPoint(lcs.get(), p);
    expectPoint(p, 2, 3, 4);
    SpTdbLCS::toWorldPoint(lcs.get(), p);
    expectPoint(p, 10, 0, 0);
}

TEST(SpTdbLCS, BoxHalfSizeFollowsTheModelSize)
{
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(kTurned, nullptr, nullptr));
    const double saved = docData.modelSize;
    for (auto [size, half] : {std::pair{0.0, 1e-5}, std::pair{100.0, 14.0}}) {
        docData.modelSize = size;
        bool frees = false;
        std::unique_ptr<SpTboxREC> box(lcs->getBoundingBox(frees, false, nullptr));
        EXPECT_TRUE(frees);
        EXPECT_NEAR(box->minCorner[0], 1 - half, 1e-12);
        EXPECT_NEAR(box->maxCorner[2], 3 + half, 1e-12);
    }
    docData.modelSize = saved;
}

TEST(SpTdbLCS, ScalingMovesTheOriginAndKeepsUnitAxes)
{
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(kTurned, nullptr, nullptr));
    lcs->transform(SpTviewMATRIX(2.0, 2.0, 2.0));
    expectPoint(lcs->frame, 2, 4, 6);
    expectPoint(lcs->frame + 3, 0, 1, 0);
    expectPoint(lcs->frame + 6, -1, 0, 0);
}

TEST(SpTdbLCS, TheActiveLcsThatDiesLeavesNoneActive)
{
    auto* lcs = new SpTdbLCS(kTurned, nullptr, nullptr);
    SpTrCOUNT::addRef(lcs);
    setActiveLcs(lcs);
    EXPECT_EQ(getActiveLcs(), lcs);
    SpTrCOUNT::release(lcs);
    EXPECT_EQ(getActiveLcs(), nullptr);
}

// A dimension whose reference coordinate system is given.
class LcsDimension : public qvxtest::PointsEntity {
public:
    LcsDimension(SpTdbMODEL* model, SpTdbTOPent* lcs) : PointsEntity(kTypeDimension, model), m_lcs(lcs) {}
    SpTdbTOPent* referenceLcs() const override { return m_lcs; }

private:
    SpTdbTOPent* m_lcs;
};

TEST(SpTdbLCS, RemovingTheDimensionsOfAnLcsKeepsOthers)
{
    SpTdbMODEL model;
    auto* lcs = new SpTdbLCS(kTurned, &model.names, nullptr);
    model.addLcs(lcs);
    auto* mine = new LcsDimension(&model, lcs);
    auto* other = new LcsDimension(&model, nullptr);
    showDimensionsOfLcs(lcs, true, &model);
    EXPECT_EQ(mine->blanked, 1);
    EXPECT_EQ(other->blanked, 0);
    removeDimensionsOfLcs(lcs, &model);
    EXPECT_EQ(model.entityAt(1), nullptr);
    EXPECT_EQ(model.entityAt(2), other);
}

} // namespace
