// The mesh-info record: points of a curve at its sample parameters, copies, and the builders
// that the tessellation fills in.
#include "geometry/SpTmeshINFO.h"

#include "CurveFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(MeshInfo, CurvePointsAtTheSampleParameters)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> line(qvxtest::makeCurve(1, {0, 0, 2, 2}, {0, 0, 4, 2}, false, true));
    SpTrefHOLDER<SpTmeshINFO> info(new SpTmeshINFO);
    info->sampleCount[0] = 3;
    info->sampleParams[0] = new double[3]{0, 1, 2};
    info->lineCount[0] = 1;
    info->lineParams[0] = new double[1]{0.5};
    const double* p = info->curvePoints(*line);
    ASSERT_NE(p, nullptr);
    const double want[9] = {0, 0, 0, 2, 1, 0, 4, 2, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p[i], want[i]) << i;
    EXPECT_EQ(info->curvePoints(*line), p); // evaluated once

    SpTrefHOLDER<SpTmeshINFO> copy(new SpTmeshINFO(*info));
    EXPECT_EQ(copy->count, 1);
    EXPECT_EQ(copy->points, nullptr);
    ASSERT_NE(copy->sampleParams[0], info->sampleParams[0]);
    EXPECT_EQ(copy->sampleParams[0][2], 2.0);
    EXPECT_EQ(copy->lineParams[0][0], 0.5);
    info->freePoints();
    EXPECT_EQ(info->points, nullptr);
}

TEST(MeshInfo, BuildersWaitForTheTessellation)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> line(qvxtest::makeCurve(1, {0, 0, 1, 1}, {0, 0, 1, 1}, false, true));
    EXPECT_THROW(line->getMeshInfo(1.0f), std::logic_error);
    uint8_t reused = 0;
    EXPECT_THROW(getSurfaceMeshInfo(nullptr, &reused, 0.0), std::logic_error);
}
