// A composite curve joined into one curve by the curve join: after orienting, the joined curve
// runs from the chain's start to its end with the chain's length (values by hand).
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveLength.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbMODEL.h"

#include <gtest/gtest.h>

namespace {

TEST(CompositeJoin, TheOrientedChainJoinsIntoOneCurveOfItsLength)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    auto* composite = new SpTdbCOMPOSITE(&model, nullptr);
    // An L of lengths 1 and 3, its second leg given backwards.
    const double p[3] = {0, 0, 0}, q[3] = {1, 0, 0}, r[3] = {1, 3, 0};
    composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(p, q, 1, 3, false), &model.names, nullptr));
    composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(r, q, 1, 3, false), &model.names, nullptr));
    SpTtolerances tol;
    ASSERT_TRUE(composite->orientSegments(tol));
    SpTrefHOLDER<SpTgeomBSPLcrv> joined(composite->joinSegments());
    ASSERT_NE(joined.get(), nullptr);
    double start[3], end[3];
    joined->getStartPoint(start);
    joined->getEndPoint(end);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(start[k], p[k], 1e-12);
        EXPECT_NEAR(end[k], r[k], 1e-12);
    }
    EXPECT_NEAR(arcLengthBetween(*joined, joined->rangeStart(), joined->rangeEnd(), tol), 4.0, 1e-9);
    double middle[3];
    ASSERT_EQ(composite->pointAtLengthFraction(0.5, middle, tol), 1);
    EXPECT_NEAR(middle[1], 1.0, 1e-9);
}

} // namespace
