// Dimension texts: the derived sizes of the text height and the C-locale number formats.
#include "measure/DimensionText.h"

#include "display/DisplaySettings.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

// Decimals beyond what a double holds only pad the text.
constexpr int32_t kMaxDigits = 40;

// The view's model scale factor for texts: 1 until the model's units change.
double textScale = 1.0;

// std::to_chars ignores the locale, so a comma locale under the window cannot print "12,35".
std::string fixed(double value)
{
    char text[512];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, dimensionDigits());
    if (error != std::errc()) return "*";
    return std::string(text, end);
}

void setText(SpTdimTEXTinfo& info, const std::string& text)
{
    info.text = SpTwstr(text.c_str());
}

} // namespace

double dimensionTextScale()
{
    return textScale;
}

void setDimensionTextScale(double scale)
{
    if (scale > 0.0) textScale = scale;
}

void scaleTextForUnits(SpTdbMODEL& model, double scale)
{
    if (&model == docData.currentModel) setDimensionTextScale(textScale * scale);
}

int32_t dimensionDigits()
{
    return std::clamp(nativeDimensionDigits(), 0, kMaxDigits);
}

void initDimTextInfo(SpTdimTEXTinfo& info, double textSize)
{
    info.text = SpTwstr();
    info.textSize = textSize < 0.0 ? double(annotationDefaultTextSize()) : textSize;
    // In this order, with these operations, so that stored dimensions regenerate to the same bits.
    info.textHeight = displaySettings.pixelsPerInch * textScale * info.textSize / 72.0;
    info.gap = info.textHeight * 0.02 / 0.05;
    info.arrowLength = 1.2 * info.textHeight;
    info.arrowWidth = info.arrowLength * 0.02 / 0.05;
}

void formatDimValue(SpTdimTEXTinfo& info, double value, double textSize)
{
    initDimTextInfo(info, textSize);
    setText(info, fixed(value));
}

void formatRadiusDimText(SpTdimTEXTinfo& info, double radius, bool circle, double textSize)
{
    initDimTextInfo(info, textSize);
    setText(info, (circle ? "R " : "Rc ") + fixed(radius));
}

void formatPointDimText(SpTdimTEXTinfo& info, const double* point, const SpTdbLCS* lcs, double textSize)
{
    initDimTextInfo(info, textSize);
    double p[3] = {point[0], point[1], point[2]};
    if (lcs) SpTdbLCS::toLocalPoint(lcs, p);
    setText(info, "(" + fixed(p[0]) + ", " + fixed(p[1]) + ", " + fixed(p[2]) + (lcs ? ")L" : ")"));
}

void formatAngleDimText(SpTdimTEXTinfo& info, double radians)
{
    setText(info, fixed(radians * 57.29577951308232) + "~");
}
