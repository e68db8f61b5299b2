// The conversion-mark stack `conversionMarks`: frames of attribute lists marked "cnvtEnt" while a
// writer or copier converts objects, so that a shared source is converted once and every mark
// of one conversion goes away together when it ends.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTattri.h"

#include <cstdint>

class SpTrCOUNT;

constexpr const char* kConversionMarkName = "cnvtEnt";

// One conversion's record of marked attribute lists, in marking order.
using SpTconvFRAME = SpTbasicARRAY<SpTattriLIST*>;

class ConversionMarkStack {
public:
    static constexpr int32_t kFrameGrowStep = 6;

    ConversionMarkStack() = default;
    ~ConversionMarkStack();
    ConversionMarkStack(const ConversionMarkStack&) = delete;
    ConversionMarkStack& operator=(const ConversionMarkStack&) = delete;

    int32_t depth = 0;
    SpTbasicARRAY<SpTconvFRAME*> blocks{4};
    int32_t framesAllocated = 0;
    int32_t framesPerBlock = 5;
    SpTconvFRAME* currentFrame = nullptr;

    SpTconvFRAME* frameAt(int32_t position) const;

private:
    friend SpTconvFRAME* nextConversionFrame(ConversionMarkStack& stack);
};

extern ConversionMarkStack conversionMarks;

SpTconvFRAME* nextConversionFrame(ConversionMarkStack& stack);
// Begins a conversion; a growth step of 0 or less counts as 1.
SpTconvFRAME* pushConversionFrame(ConversionMarkStack& stack, int32_t growStep);
// Adds a "cnvtEnt" attribute of the type holding {count, payload} and records the list in the
// current frame. Marking with no frame pushed is refused (false, nothing added).
bool markConverted(ConversionMarkStack& stack, SpTattriLIST& list, int32_t count, int32_t type, SpTattriVALUE payload);
bool markConvertedIndex(ConversionMarkStack& stack, SpTattriLIST& list, int32_t index);
bool markConvertedPtr(ConversionMarkStack& stack, SpTattriLIST& list, void* counterpart);
bool markConvertedRef(ConversionMarkStack& stack, SpTattriLIST& list, SpTrCOUNT* counterpart);
// Removes the marks recorded after position n of the frame; only for the current frame.
void rollbackConversionFrame(ConversionMarkStack& stack, SpTconvFRAME* frame, int32_t n);
// Ends the innermost conversion; a pop with no frame pushed does nothing.
void popConversionFrame(ConversionMarkStack& stack);
// The mark on a list (count kAttriAbsent when there is none).
SpTattriVALUE findConversionMark(const SpTattriLIST& list);

// Lets the colour table mark the colours that a native write stores, and B-rep copies mark the
// vertices and edges they have copied.
void connectColorConversionMarks();
