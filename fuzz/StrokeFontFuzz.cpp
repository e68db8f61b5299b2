// libFuzzer entry for the stroke-font reader: the bytes as a font file, then, when they read as a
// font, a text of every code up to 0x2ff measured and laid out in it.
#include "display/render/StrokeFonts.h"
#include "modeldb/SpTdbDRAWINGbase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SpTstrokeFONT font(1);
    if (!font.readFontBytes(data, size)) return 0;
    std::vector<char16_t> codes;
    for (char16_t c = 1; c < 0x300; ++c) codes.push_back(c);
    SpTtextSTRING line;
    line.text = SpTwstr(codes.data(), int32_t(codes.size()));
    line.pointSize = -1;
    line.height = 10;
    line.width = 100;
    line.slantAngle = 1.0;
    line.rotationAngle = 0.5;
    SpTtextSTRING* const saved = fontManager.currentText;
    fontManager.currentText = &line;
    SpTpolylineSET points;
    font.stringWidth(line.text);
    font.drawText(line.text, textFrameOf(line), points, 4);
    fontManager.currentText = saved;
    return 0;
}
