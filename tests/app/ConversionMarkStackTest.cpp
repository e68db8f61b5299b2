// Conversion frames: marks removed by the pop of their own frame, nesting, reuse of frames and
// blocks, rollback, and counted payloads held while marked.
#include "app/driver/ConversionMarkStack.h"

#include <gtest/gtest.h>

namespace {

// Counts its destructions in an int outside itself, which can still be read once the object is
// gone.
struct Counted : SpTrCOUNT {
    explicit Counted(int* d) : deleted(d) {}
    ~Counted() override { ++*deleted; }
    int* deleted;
};

// Counts the attributes named cnvtEnt, comparing the name's characters and not its address.
int32_t markCount(const SpTattriLIST& list)
{
    int32_t n = 0;
    if (!list.head) return 0;
    const SpTattri* a = list.head;
    // The list is a ring, so the walk ends on coming back to the head, not at a null. Testing at
    // the bottom lets a lone attribute that points to itself count once; the empty list has
    // returned above, before the head is followed.
    do {
        if (std::string(a->name) == "cnvtEnt") ++n;
        a = a->next;
    } while (a != list.head);
    return n;
}

TEST(ConversionMarkStack, MarkThenPopRemoves)
{
    ConversionMarkStack stack;
    SpTattriLIST a, b;
    SpTconvFRAME* frame = pushConversionFrame(stack, 200);
    EXPECT_EQ(frame->growStep, 200);
    EXPECT_EQ(stack.currentFrame, frame);
    ASSERT_TRUE(markConvertedIndex(stack, a, 17));
    ASSERT_TRUE(markConvertedIndex(stack, a, 18));
    ASSERT_TRUE(markConvertedPtr(stack, b, &b));
    SpTattriVALUE mark = findConversionMark(a);
    EXPECT_EQ(mark.count, 1);
    EXPECT_EQ(mark.i, 17) << "the first mark is the one read";
    EXPECT_EQ(markCount(a), 2) << "marking twice leaves two attributes";
    // The frame counts marks, not marked lists: two on a and one on b.
    EXPECT_EQ(frame->count, 3);
    popConversionFrame(stack);
    EXPECT_EQ(markCount(a), 0);
    // INT32_MIN in count is how a lookup reports that there is no mark; a found index mark has
    // count 1.
    EXPECT_EQ(findConversionMark(b).count, INT32_MIN);
    EXPECT_EQ(stack.depth, 0);
    EXPECT_EQ(stack.currentFrame, nullptr);
}

TEST(ConversionMarkStack, NestedFramesKeepOuterMarks)
{
    ConversionMarkStack stack;
    SpTattriLIST outer, inner;
    SpTconvFRAME* first = pushConversionFrame(stack, 0);
    // A step of 0 is raised to 1.
    EXPECT_EQ(first->growStep, 1);
    markConvertedIndex(stack, outer, 1);
    pushConversionFrame(stack, 10);
    markConvertedIndex(stack, inner, 2);
    popConversionFrame(stack);
    EXPECT_EQ(findConversionMark(outer).i, 1);
    EXPECT_FALSE(findConversionMark(inner).present());
    EXPECT_EQ(stack.currentFrame, first);
    popConversionFrame(stack);
    EXPECT_FALSE(findConversionMark(outer).present());
}

TEST(ConversionMarkStack, SixPushesMakeASecondBlockThenReuse)
{
    ConversionMarkStack stack;
    SpTconvFRAME* frames[6];
    // Five frames fit the first block, so the sixth push adds another: 2 blocks, 10 frames.
    for (auto& f : frames) f = pushConversionFrame(stack, 4);
    EXPECT_EQ(stack.blocks.count, 2);
    EXPECT_EQ(stack.framesAllocated, 10);
    for (int i = 0; i < 6; ++i) popConversionFrame(stack);
    // Pops keep the blocks, so a second round of pushes hands out the same addresses in the same
    // order and adds no block.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pushConversionFrame(stack, 4), frames[i]);
    EXPECT_EQ(stack.blocks.count, 2);
    for (int i = 0; i < 6; ++i) popConversionFrame(stack);
}

TEST(ConversionMarkStack, RollbackOnlyOnTheCurrentFrame)
{
    ConversionMarkStack stack;
    SpTattriLIST a, b, c;
    SpTconvFRAME* outer = pushConversionFrame(stack, 5);
    markConvertedIndex(stack, a, 1);
    SpTconvFRAME* inner = pushConversionFrame(stack, 5);
    markConvertedIndex(stack, b, 2);
    markConvertedIndex(stack, c, 3);
    // Rolling outer back to 0 would take a's mark away if it were carried out, but inner is
    // current.
    rollbackConversionFrame(stack, outer, 0);
    EXPECT_TRUE(findConversionMark(a).present()) << "not the current frame: nothing happens";
    // The last argument is how many marks stay, oldest first. Inner holds b and then c, so 1 keeps
    // b and removes c.
    rollbackConversionFrame(stack, inner, 1);
    EXPECT_TRUE(findConversionMark(b).present());
    EXPECT_FALSE(findConversionMark(c).present());
    rollbackConversionFrame(stack, inner, 0);
    EXPECT_FALSE(findConversionMark(b).present());
    EXPECT_EQ(inner->count, 0);
    // Unlike a pop, a rollback to 0 leaves the emptied frame current, ready for new marks.
    EXPECT_EQ(stack.currentFrame, inner);
    // Both pops run while a, b and c still exist, since a pop takes its marks off the lists
    // themselves.
    popConversionFrame(stack);
    popConversionFrame(stack);
}

TEST(ConversionMarkStack, CountedPayloadHeldWhileMarked)
{
    ConversionMarkStack stack;
    // Declared before the holder, so it outlives it: the destructor of Counted writes to it
    // through the pointer.
    int deleted = 0;
    auto* counterpart = new Counted(&deleted);
    SpTrefHOLDER<Counted> mine(counterpart);
    SpTattriLIST list;
    pushConversionFrame(stack, 1);
    markConvertedRef(stack, list, counterpart);
    // One count is the holder's and one the mark's. The pop gives back only the mark's, so the
    // object lives on with 1.
    EXPECT_EQ(counterpart->count, 2);
    popConversionFrame(stack);
    EXPECT_EQ(counterpart->count, 1);
    EXPECT_EQ(deleted, 0);
}

TEST(ConversionMarkStack, NoFrameNoMark)
{
    ConversionMarkStack stack;
    SpTattriLIST list;
    // Without a frame nothing would remove the mark later, so the call returns false and leaves
    // the list untouched. The pop of an empty stack below likewise does nothing, and depth stays 0
    // instead of going negative.
    EXPECT_FALSE(markConvertedIndex(stack, list, 3));
    EXPECT_TRUE(list.empty());
    popConversionFrame(stack);
    EXPECT_EQ(stack.depth, 0);
}

} // namespace
