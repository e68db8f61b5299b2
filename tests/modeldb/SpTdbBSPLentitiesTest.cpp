// Point, curve and surface entities: copies, boxes, transforms and their records.
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SpTdbTOPpt, BoxFollowsThePointThroughTransforms)
{
    // The entity is given the model at construction and is not added by hand. The clone made
    // further down then gets array index 2.
    SpTdbMODEL model;
    auto* p = new SpTdbTOPpt(1, 2, 3, &model, nullptr);
    bool frees = true;
    SpTboxREC* box = p->getBoundingBox(frees, false, nullptr);
    // The flag starts true, so this check shows that the call itself clears it: the point keeps
    // its box and the caller must not delete it.
    EXPECT_FALSE(frees);
    EXPECT_EQ(box->minCorner[1], 2.0);
    EXPECT_EQ(box->maxCorner[1], 2.0);
    p->transform(SpTviewMATRIX::makeTranslation(10, 0, 0));
    // The box is asked for again after the transform instead of being read through the old
    // pointer. The x of 1 moved by 10 gives 11.
    box = p->getBoundingBox(frees, false, nullptr);
    EXPECT_EQ(box->minCorner[0], 11.0);
    SpTdbTOPent* copy = p->cloneInto(&model);
    EXPECT_EQ(static_cast<SpTdbTOPpt*>(copy)->point[0], 11.0);
    EXPECT_EQ(copy->arrayIndex, 2);
}

TEST(SpTdbTOPbsplCRV, CopyStartsWithTheDefaultFontAndNoGroupButKeepsTheColour)
{
    SpTdbMODEL model;
    const double a[3] = {0, 0, 0}, b[3] = {1, 2, 0};
    auto* curve = new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), &model, u"Edge line");
    // Both values differ from the defaults 1 and 2, so a copy that carried them over would show 3
    // and 9.
    curve->lineFont = 3;
    curve->secondSetting = 9;
    curve->setColor(colorTable.predefinedColor(4));
    curve->setDimensionGroup(model.addDimGroup(1));
    auto* copy = static_cast<SpTdbTOPbsplCRV*>(curve->cloneInto(&model));
    EXPECT_EQ(copy->lineFont, 1);
    EXPECT_EQ(copy->secondSetting, 2);
    EXPECT_EQ(copy->dimGroup, nullptr);
    EXPECT_EQ(copy->getColor(), colorTable.predefinedColor(4));
    // The copy needs a curve object of its own, yet with the same geometry: its end still has y =
    // 2.
    ASSERT_NE(copy->curve, curve->curve);
    double end[3];
    copy->curve->getEndPoint(end);
    EXPECT_EQ(end[1], 2.0);
}

TEST(SpTdbTOPbsplCRV, SetCurveKeepsTheSameCurveAlive)
{
    SpTdbMODEL model;
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    auto* entity = new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), &model, nullptr);
    SpTgeomBSPLcrv* held = entity->curve;
    // The new curve is the one already held. Releasing the old reference before taking the new one
    // would drop the count to zero and destroy the curve. The count has to end at 1 again.
    entity->setCurve(held);
    EXPECT_EQ(entity->curve, held);
    EXPECT_EQ(held->count, 1);
}

TEST(SpTdbTOPbsplCRV, ACurveEntityWithoutACurveWrites255)
{
    SpTdbTOPbsplCRV empty;
    SpTdbWRITEstream out(nullptr);
    ASSERT_TRUE(empty.writeNative(out));
    // type 4, attributes 4, layers 4, blanked 1, member 1, index 4, owner 1, then the curve.
    int32_t curveRecord[4];
    std::memcpy(curveRecord, out.buffer().data() + 19, sizeof curveRecord);
    EXPECT_EQ(curveRecord[0], 255);
    EXPECT_EQ(curveRecord[1], 1);
    EXPECT_EQ(curveRecord[2], 2);
    EXPECT_EQ(curveRecord[3], -1);
    // The 19 bytes before the curve plus its four 4-byte integers make 35, so nothing else follows
    // an absent curve.
    EXPECT_EQ(out.used(), 35u);
}

} // namespace
