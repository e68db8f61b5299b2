// The tolerance record: defaults, copies, stacks and the push/pop bracket.
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(SpTtolerances, FreshRecordHoldsTheDefaults)
{
    SpTtolerances t;
    EXPECT_EQ(t.angleTolerance, 0.001);
    EXPECT_EQ(t.samePointTolerance, 1e-4);
    EXPECT_EQ(t.sameKnotTolerance, 1e-8);
    EXPECT_EQ(t.computationalAccuracy, 1e-10);
    EXPECT_EQ(t.sameWeightTolerance, 1e-5);
    EXPECT_EQ(t.zTolerance, 1e-8);
    EXPECT_EQ(t.planarityTolerance, 2e-7);
    EXPECT_EQ(t.edgeMatchAccuracy, 0.001);
    // ASSERT and not EXPECT, because the next line reads items[0]. The accuracy stack starts with
    // one entry, while the scale, parameter scale and surface stacks start empty.
    ASSERT_EQ(t.accuracyStack.count, 1);
    EXPECT_EQ(t.accuracyStack.items[0], 8e-5);
    EXPECT_EQ(t.scaleStack.count, 0);
    EXPECT_EQ(t.parameterScaleStack.count, 0);
    EXPECT_EQ(t.surfaceStack.count, 0);
    EXPECT_EQ(t.scaleStack.growStep, 4);
    EXPECT_EQ(t.surfaceStack.growStep, 2);
}

TEST(SpTtolerances, CopyOwnsSeparateStacks)
{
    SpTtolerances t;
    t.pushScale(3.0);
    t.samePointTolerance = 5e-5;
    SpTtolerances copy(t);
    EXPECT_EQ(copy.samePointTolerance, 5e-5);
    ASSERT_EQ(copy.scaleStack.count, 1);
    EXPECT_EQ(copy.currentScale(), 3.0);
    // Distinct storage lets each record push, pop and release its stacks without touching the
    // other.
    EXPECT_NE(copy.scaleStack.items, t.scaleStack.items);
    EXPECT_NE(copy.accuracyStack.items, t.accuracyStack.items);
    copy.pushScale(7.0);
    // replaceAccuracy writes into an existing entry, so with shared storage the original would now
    // read 1e-3 and not 8e-5.
    copy.replaceAccuracy(1e-3);
    EXPECT_EQ(t.scaleStack.count, 1);
    EXPECT_EQ(t.currentAccuracy(), 8e-5);
}

TEST(SpTtolerances, ZeroScaleIsRaisedToComputationalAccuracy)
{
    SpTtolerances t;
    t.pushScale(0.0);
    // A scale of 0 reads back as 1e-10, the default computationalAccuracy, so tolerances
    // multiplied by the scale do not collapse to zero.
    EXPECT_EQ(t.currentScale(), 1e-10);
}

// A count that went down to -1 would make the next push write in front of the storage.
TEST(SpTtolerances, PopsOfEmptyStacksLeaveThemEmpty)
{
    SpTtolerances t;
    popTolerance(&t);
    popSecondToleranceScale(&t);
    t.popSurface();
    EXPECT_EQ(t.scaleStack.count, 0);
    EXPECT_EQ(t.parameterScaleStack.count, 0);
    EXPECT_EQ(t.surfaceStack.count, 0);
}

TEST(SpTtolerances, ReplaceAccuracyKeepsOneEntry)
{
    SpTtolerances t;
    t.replaceAccuracy(2e-5);
    ASSERT_EQ(t.accuracyStack.count, 1);
    EXPECT_EQ(t.currentAccuracy(), 2e-5);
}

namespace {

// An operation that nests another and fails inside it.
void nestedOperationThatThrows(SpTtolerances& t)
{
    SpTtolBRACKET outer(t);
    outer.pushScale(10.0);
    outer.pushParameterScale(1.0);
    {
        // The end of this block destroys inner, which takes back its scale, accuracy and surface.
        // The scale of 10 pushed by outer is then on top again.
        SpTtolBRACKET inner(t);
        inner.pushScale(2.0);
        inner.pushAccuracy(1e-3);
        // A null surface is still an entry that has to be popped; the caller checks that the
        // surface stack ends empty.
        inner.pushSurface(nullptr);
        EXPECT_EQ(t.currentScale(), 2.0);
        // Accuracy times scale from the two tops: 1e-3 * 2 = 2e-3.
        EXPECT_EQ(t.linearAccuracy(), 2e-3);
    }
    EXPECT_EQ(t.currentScale(), 10.0);
    SpTtolBRACKET failing(t);
    failing.pushScale(4.0);
    // Two brackets are open here. Unwinding destroys failing first and outer second, so 4 is
    // popped before 10 and the parameter scale.
    throw std::runtime_error("failed");
}

} // namespace

TEST(SpTtolerances, BracketPopsOnEveryWayOutIncludingExceptions)
{
    SpTtolerances t;
    // Pushed without a bracket, so this entry must survive the unwinding below.
    t.pushScale(100.0);
    EXPECT_THROW(nestedOperationThatThrows(t), std::runtime_error);
    EXPECT_EQ(t.scaleStack.count, 1);
    EXPECT_EQ(t.currentScale(), 100.0);
    EXPECT_EQ(t.parameterScaleStack.count, 0);
    EXPECT_EQ(t.accuracyStack.count, 1);
    EXPECT_EQ(t.surfaceStack.count, 0);
}

TEST(SpTtolerances, DerivedTolerancesReadTheTops)
{
    SpTtolerances t;
    SpTtolBRACKET b(t);
    b.pushScale(50.0);
    b.pushParameterScale(2.0);
    // Point distances use the scale or the parameter scale, and the linear accuracy uses the
    // scale: 5e-3, 2e-4 and 4e-3 here.
    EXPECT_DOUBLE_EQ(t.samePointDistance(), 1e-4 * 50.0);
    EXPECT_DOUBLE_EQ(t.sameParamPointDistance(), 1e-4 * 2.0);
    EXPECT_DOUBLE_EQ(t.linearAccuracy(), 8e-5 * 50.0);
}

TEST(SpTtolerances, TopsOfEmptyStacksReadDefinedValues)
{
    // A caller that forgot its push read before the stack's storage.
    SpTtolerances t;
    // The accuracy stack holds an entry from the start, so it has to be emptied by hand; the
    // others are already empty.
    t.popAccuracy();
    EXPECT_EQ(t.currentScale(), 1.0);
    EXPECT_EQ(t.currentParameterScale(), 1.0);
    EXPECT_EQ(t.currentAccuracy(), 8e-5);
    EXPECT_EQ(t.currentSurface(), nullptr);
    // The fallbacks multiply as usual: 8e-5 * 1 = 8e-5.
    EXPECT_DOUBLE_EQ(t.linearAccuracy(), 8e-5);
    EXPECT_DOUBLE_EQ(t.samePointDistance(), t.samePointTolerance);
}

TEST(SpTtolerances, DirectionLengthsArePushedAndPoppedAsPairs)
{
    SpTtolerances t;
    EXPECT_EQ(t.currentDirectionLength(0), 1.0);
    t.pushDirectionLengths(3.0, 7.0);
    {
        SpTtolBRACKET b(t);
        b.pushDirectionLengths(2.0, 5.0);
        EXPECT_EQ(t.currentDirectionLength(0), 2.0);
        EXPECT_EQ(t.currentDirectionLength(1), 5.0);
        SpTtolerances copy(t);
        copy.popDirectionLengths();
        EXPECT_EQ(copy.currentDirectionLength(1), 7.0);
        EXPECT_EQ(t.currentDirectionLength(1), 5.0);
    }
    // The stack counts single lengths, so the one pair that is left gives 2.
    EXPECT_EQ(t.directionLengthStack.count, 2);
    EXPECT_EQ(t.currentDirectionLength(0), 3.0);
    EXPECT_EQ(t.currentDirectionLength(1), 7.0);
    t.popDirectionLengths();
    // The second pop finds no pair and must leave the count at 0.
    t.popDirectionLengths();
    EXPECT_EQ(t.directionLengthStack.count, 0);
}
