// Frames of conversion marks, allocated in blocks that live for the whole run.
#include "app/driver/ConversionMarkStack.h"

#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/TopologyHooks.h"

ConversionMarkStack conversionMarks;

ConversionMarkStack::~ConversionMarkStack()
{
    for (int32_t i = 0; i < blocks.count; ++i) delete[] blocks.items[i];
}

// The block size is fixed once the first block exists, so position arithmetic stays valid.
SpTconvFRAME* ConversionMarkStack::frameAt(int32_t position) const
{
    if (position < 0 || position >= framesAllocated) return nullptr;
    return &blocks.items[position / framesPerBlock][position % framesPerBlock];
}

SpTconvFRAME* nextConversionFrame(ConversionMarkStack& stack)
{
    if (stack.depth < stack.framesAllocated) {
        ++stack.depth;
        return stack.frameAt(stack.depth - 1);
    }
    if (stack.framesPerBlock <= 0) stack.framesPerBlock = 1;
    auto* block = new SpTconvFRAME[size_t(stack.framesPerBlock)];
    for (int32_t i = 0; i < stack.framesPerBlock; ++i) block[i].growStep = ConversionMarkStack::kFrameGrowStep;
    stack.blocks.append(block);
    stack.framesAllocated += stack.framesPerBlock;
    ++stack.depth;
    return block;
}

SpTconvFRAME* pushConversionFrame(ConversionMarkStack& stack, int32_t growStep)
{
    SpTconvFRAME* frame = nextConversionFrame(stack);
    frame->growStep = growStep > 0 ? growStep : 1;
    stack.currentFrame = frame;
    return frame;
}

bool markConverted(ConversionMarkStack& stack, SpTattriLIST& list, int32_t count, int32_t type, SpTattriVALUE payload)
{
    // Without a frame the mark could never be removed again.
    if (!stack.currentFrame) return false;
    payload.count = count;
    addAttribute(list, kConversionMarkName, type, payload);
    stack.currentFrame->append(&list);
    return true;
}

bool markConvertedIndex(ConversionMarkStack& stack, SpTattriLIST& list, int32_t index)
{
    return markConverted(stack, list, 1, kAttriInt32, SpTattriVALUE::ofInt32(index));
}

bool markConvertedPtr(ConversionMarkStack& stack, SpTattriLIST& list, void* counterpart)
{
    return markConverted(stack, list, 1, kAttriPointer, SpTattriVALUE::ofPointer(counterpart));
}

bool markConvertedRef(ConversionMarkStack& stack, SpTattriLIST& list, SpTrCOUNT* counterpart)
{
    return markConverted(stack, list, 1, kAttriCounted, SpTattriVALUE::ofCounted(counterpart));
}

void rollbackConversionFrame(ConversionMarkStack& stack, SpTconvFRAME* frame, int32_t n)
{
    if (!frame || frame != stack.currentFrame || n < 0) return;
    for (int32_t i = frame->count - 1; i >= n; --i) removeAttribute(*frame->items[i], kConversionMarkName);
    if (n < frame->count) frame->count = n;
}

void popConversionFrame(ConversionMarkStack& stack)
{
    if (stack.depth <= 0) return;
    SpTconvFRAME* frame = stack.frameAt(stack.depth - 1);
    for (int32_t i = 0; i < frame->count; ++i) removeAttribute(*frame->items[i], kConversionMarkName);
    frame->count = 0;
    --stack.depth;
    stack.currentFrame = stack.depth == 0 ? nullptr : stack.frameAt(stack.depth - 1);
}

SpTattriVALUE findConversionMark(const SpTattriLIST& list)
{
    return findAttribute(list, kConversionMarkName);
}

// Outside a conversion frame the mark is added as the colour code would add it itself.
static void markColor(SpTcolor* color, int32_t slot)
{
    if (!markConvertedIndex(conversionMarks, color->attributes, slot))
        addAttribute(color->attributes, kConversionMarkName, kAttriInt32, SpTattriVALUE::ofInt32(slot));
}

static bool markTopology(SpTattriLIST& list, SpTrCOUNT* counterpart)
{
    return markConvertedRef(conversionMarks, list, counterpart);
}

void connectColorConversionMarks()
{
    markColorConverted = markColor;
    topologyHooks.markConverted = markTopology;
    brepHooks.pushConversionFrame = [](int32_t growStep) { pushConversionFrame(conversionMarks, growStep); };
    brepHooks.popConversionFrame = [] { popConversionFrame(conversionMarks); };
}
