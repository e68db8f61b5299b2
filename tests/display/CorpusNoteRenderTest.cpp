// The drawing note of a corpus STEP file read and drawn off screen by OSMesa: its first letter's
// strokes lit where the note's record and the Hershey roman advances put them, worked by hand.
#include "display/render/StrokeFonts.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "support/Corpus.h"
#include "support/DownZView.h"

#include "display/OffscreenTextDrawing.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kSize = 128;
// The view: half-height 1 about the note's T, so 64 pixels a model unit.
constexpr double kCentreX = 21.4, kCentreY = 5.17, kHalfHeight = 1.0;
int columnOf(double x) { return int((x - kCentreX + kHalfHeight) * kSize / (2 * kHalfHeight)); }
int rowOf(double y) { return int((y - kCentreY + kHalfHeight) * kSize / (2 * kHalfHeight)); }

class CorpusNoteRender : public qvxtest::OffscreenTextDrawing {
protected:
    CorpusNoteRender() : OffscreenTextDrawing(kSize) {}
    void SetUp() override
    {
        OffscreenTextDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        connectStepConversion();
    }
    // Blue ink (the note's colour) within a pixel of the point.
    bool inkNear(double x, double y) const
    {
        return blueInkNear(columnOf(x), rowOf(y));
    }
};

// trj7's note "This surface is green and the text is blue" stands at (20.8995, 4.6715) on z = 0,
// 1 high and 42 wide (its style gives 1 a character). rowmans.jhf's advances sum to 670 units
// over the line, so a unit is 42/670 across and 1/21 (the cap height) up. T ("JZRFR[ RKFYF")
// spans -8..8: its stem at 8 units from the origin, x = 21.4010, from the baseline to the cap
// line at 5.6715; its bar on the cap line from x = 20.9622 to 21.8398.
TEST_F(CorpusNoteRender, TheNotesFirstLetterLightsItsStrokes)
{
    const auto path = qvxtest::corpusFile("step/trj7_c2-ac-214.stp");
    if (path.empty()) GTEST_SKIP() << "corpus file step/trj7_c2-ac-214.stp is missing";
    const std::u16string wide = path.u16string();
    SpTrefLIST<SpTdbTOPent>* list = nullptr;
    bool ownFile = false, third = false;
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    const bool read = readStepFile(model, wide.c_str(), nullptr, list, ownFile, third, nullptr);
    msgLog = saved;
    const std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made(list);
    ASSERT_TRUE(read);
    qvxtest::buildListsFor(*model, kDrawWire);
    viewState.halfHeight = float(kHalfHeight);
    viewState.projectionDepth = -100.0f;
    qvxtest::lookAt(kCentreX, kCentreY, 0);
    renderFrame();
    glFinish();
    for (const double y : {4.8, 5.0, 5.2, 5.4, 5.6}) EXPECT_TRUE(inkNear(21.4010, y)) << "stem at " << y;
    for (const double x : {21.0, 21.2, 21.6, 21.8}) EXPECT_TRUE(inkNear(x, 5.6715)) << "bar at " << x;
    // Under the bar beside the stem, and above the cap line, no ink.
    for (const double x : {21.1, 21.7}) EXPECT_FALSE(inkNear(x, 5.1)) << "beside the stem at " << x;
    for (const double x : {21.0, 21.4, 21.8}) EXPECT_FALSE(inkNear(x, 5.9)) << "above the bar at " << x;
}

} // namespace
