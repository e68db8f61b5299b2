// The fixture of the text drawing tests: the off-screen drawing with the data folder's fonts, and
// a probe for a note's blue ink.
#pragma once
#include "display/DataFolderFonts.h"
#include "display/OffscreenDrawing.h"

#include <optional>

namespace qvxtest {

class OffscreenTextDrawing : public OffscreenDrawing {
protected:
    explicit OffscreenTextDrawing(int side) : OffscreenDrawing(side) {}
    void SetUp() override
    {
        OffscreenDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fonts.emplace();
    }
    void TearDown() override
    {
        fonts.reset();
        OffscreenDrawing::TearDown();
    }
    // Blue ink within a pixel of the pixel: the notes under test are drawn in blue.
    bool blueInkNear(int column, int row) const
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const auto c = surface.at(column + dx, row + dy);
                if (c[2] > 150 && c[0] < 100 && c[1] < 100) return true;
            }
        return false;
    }

    std::optional<DataFolderFonts> fonts;
};

} // namespace qvxtest
