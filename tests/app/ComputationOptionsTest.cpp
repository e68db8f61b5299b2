// The Computation dialog's values: what it opens with, the ranges OK refuses, and what OK stores
// in its order. Expected angles were worked in Python through a 32-bit float and math.pi.
#include "app/dialogs/SpTcomputation.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ComputationOptions, OpensWithTheTopAccuracyTheAngleInFloatDegreesAndTheDigits)
{
    SpTtolerances tolerances;
    // An empty stack shows the default accuracy.
    while (tolerances.accuracyStack.count > 0) tolerances.popAccuracy();
    SpTcomputationVALUES v = loadComputationValues(tolerances, 4, 2);
    EXPECT_EQ(v.accuracy, SpTtolerances::kDefaultAccuracy);
    EXPECT_EQ(v.angleDegrees, 0.0572957806289196f) << "0.001 rad";
    EXPECT_EQ(v.messageDigits, 4);
    EXPECT_EQ(v.dimensionDigits, 2);
    tolerances.pushAccuracy(1e-4);
    tolerances.pushAccuracy(2e-5);
    EXPECT_EQ(loadComputationValues(tolerances, 6, 3).accuracy, 2e-5);
}

TEST(ComputationOptions, OkRefusesValuesOutsideTheirRanges)
{
    const struct {
        double accuracy;
        float angle;
        const char* message;
    } cases[] = {
        {1e-6, 1e-6f, ""},
        {0.01, 3.0f, ""},
        {8e-5, 3.5f, "Please enter a number between 1e-06 and 3."},
        {8e-5, 0.0f, "Please enter a number between 1e-06 and 3."},
        {0.02, 1.0f, "Please enter a number between 1e-06 and 0.01."},
        {9e-7, 1.0f, "Please enter a number between 1e-06 and 0.01."},
        // An edit that holds no number.
        {NAN, 1.0f, "Please enter a number between 1e-06 and 0.01."},
        {8e-5, NAN, "Please enter a number between 1e-06 and 3."},
    };
    for (const auto& c : cases) {
        const SpTcomputationVALUES v{c.accuracy, c.angle, 4, 2};
        EXPECT_EQ(checkComputationValues(v), c.message) << c.accuracy << " " << c.angle;
    }
}

TEST(ComputationOptions, OkReplacesTheTopAccuracyAndStoresTheRest)
{
    const struct {
        int pushed; // accuracies on the stack before
        int32_t dimensionDigits;
        bool digitsChange;
    } cases[] = {{0, 2, false}, {1, 3, true}, {2, 0, true}};
    for (const auto& c : cases) {
        SpTtolerances tolerances;
        while (tolerances.accuracyStack.count > 0) tolerances.popAccuracy();
        for (int i = 0; i < c.pushed; ++i) tolerances.pushAccuracy(1e-3 * (i + 1));
        SpTmsgLOG log;
        int32_t digits = 2;
        const SpTcomputationVALUES v{5e-6, 0.1f, 7, c.dimensionDigits};
        EXPECT_EQ(storeComputationValues(v, tolerances, log, digits), c.digitsChange) << c.pushed;
        // The entries below the top stay; an empty stack gets the one entry.
        ASSERT_EQ(tolerances.accuracyStack.count, std::max(c.pushed, 1));
        if (c.pushed == 2) EXPECT_EQ(tolerances.accuracyStack.items[0], 1e-3);
        EXPECT_EQ(tolerances.currentAccuracy(), 5e-6);
        EXPECT_EQ(tolerances.angleTolerance, 0.0017453292780017621);
        EXPECT_EQ(log.getRealDigits(), 7);
        EXPECT_EQ(digits, c.dimensionDigits);
    }
    // Through degrees and back, the default angle comes back off by the float's rounding only.
    SpTtolerances tolerances;
    SpTmsgLOG log;
    int32_t digits = 2;
    storeComputationValues(loadComputationValues(tolerances, 4, 2), tolerances, log, digits);
    EXPECT_EQ(tolerances.angleTolerance, 0.0010000000194750345);
}

} // namespace
