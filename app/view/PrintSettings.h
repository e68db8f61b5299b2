// The print settings shared by printing, page setup and image output; kept for the run only.
#pragma once
#include <cstdint>
#include <string>

struct PrintSettings {
    // Picture width when not fitting to the page; the page setup accepts 1 to 100.
    double fixedWidthInches = 0;
    std::u16string caption;
    // Points; always one of the page setup's sizes.
    int32_t captionFontSize = 12;
    // Lines of high-resolution prints, in 1/72 inch.
    float hiResLineWidth = 0.5f;
    uint8_t fitToPage = 1;
    uint8_t whiteBackground = 1;
    // The 3D view area (1) or the whole main window (0).
    uint8_t areaOnly3D = 1;
    // Image output's size as a multiple of the view, 1 to 5.
    int32_t imageSizeMultiple = 1;
};

extern PrintSettings printSettings;

// The most pixels an off-screen picture may have (a print's is made smaller to fit, an image's
// is refused): about 57 MB at 24 bits.
constexpr double kMaxOffscreenPixels = 20000000.0;
