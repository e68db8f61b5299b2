// Stroke fonts, the font manager, the shared text layout and the text sizes.
#include "display/render/StrokeFonts.h"

#include "display/DisplaySettings.h"
#include "display/render/OutlineFonts.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "platform/os/PlatformOs.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

// Loads stroke fonts from binary files, keeps fonts by slot and turns a line of text into
// polylines in space. A draw request enters through the manager, which selects the line's font,
// loading it if needed, and makes the line current; the font then gets a glyph-to-space map from
// layoutText and moves it on after each character. Layout reads the line from the manager's
// currentText, not from a parameter, so the text must be selected before its font draws. The hooks
// set at the end give annotation code the same sizing and drawing functions.
SpTfontMANAGER fontManager;

namespace {

constexpr int32_t kCannotFindFontId = 62515;
// Four fields of four bytes: cell height as a float, then first code, glyph count and block size
// as integers.
constexpr size_t kHeaderBytes = 16;
// Far beyond any font of the format; a file claiming more is not read into memory.
constexpr int64_t kMaxFontFileBytes = 64 << 20;
// Codes are UTF-16 units, so a longer table has nothing to index.
constexpr int32_t kMaxGlyphCount = 0x10000;

// Indexed by font slot; slots 0, 4 and 8 name the same file.
const char* const kFontFileNames[kFontSlots] = {"fcunicode", "fc1001", "fc1002", "fc1003", "fcunicode",
                                                "fckanji",   "",       "fckorean", "fcunicode"};

// Copying the bytes avoids a misaligned read; the caller must have checked that enough of them are
// there.
template <class T>
T readLittle(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void warnMissingFont(int32_t index)
{
    msgLog.appendWarningTag().appendText(loadString(kCannotFindFontId)).appendText(u" ");
    msgLog.appendText(SpTwstr::fromUtf8(fontFileName(index)));
    msgLog.endLine();
}

// Turns the axes in their own plane, so the normal stays. At a quarter turn the new x axis is the
// old y axis and the new y axis is the old x axis negated.
void turnAxes(SpTtextFRAME& f, double r)
{
    const double c = std::cos(r), s = std::sin(r);
    for (int k = 0; k < 3; ++k) {
        const double x = f.xAxis[k], y = f.yAxis[k];
        f.xAxis[k] = c * x + s * y;
        f.yAxis[k] = -s * x + c * y;
    }
}

// Code 1 flips the x axis and code 2 the y axis; the normal flips along with it, which keeps the
// frame's handedness. Other codes change nothing.
void mirrorAxes(SpTtextFRAME& f, uint32_t mirror)
{
    if (mirror != 1 && mirror != 2) return;
    double* first = mirror == 2 ? f.yAxis : f.xAxis;
    for (int k = 0; k < 3; ++k) {
        first[k] = -first[k];
        f.zAxis[k] = -f.zAxis[k];
    }
}

void moveOrigin(SpTtextFRAME& f, const double* axis, double distance)
{
    for (int k = 0; k < 3; ++k) f.origin[k] += axis[k] * distance;
}

} // namespace

// ---- frames and glyph maps -------------------------------------------------------------------

SpTtextFRAME textFrameOf(const SpTtextSTRING& line)
{
    SpTtextFRAME f;
    std::memcpy(f.origin, line.origin, sizeof f.origin);
    std::memcpy(f.xAxis, line.xAxis, sizeof f.xAxis);
    std::memcpy(f.yAxis, line.yAxis, sizeof f.yAxis);
    std::memcpy(f.zAxis, line.zAxis, sizeof f.zAxis);
    return f;
}

// The shear moves x in proportion to the raw glyph y: with scaleX 2, scaleY 2 and shear 1, the
// point (3, 4) lands 10 along the x axis and 8 along the y axis.
void SpTglyphMAP::apply(double x, double y, double* out) const
{
    const double u = scaleX * x + shear * y;
    const double v = scaleY * y;
    for (int k = 0; k < 3; ++k) out[k] = frame.origin[k] + u * frame.xAxis[k] + v * frame.yAxis[k];
}

// Column-major, as GL takes it; applied to (x, y, 0, 1) it gives the same point as apply.
void SpTglyphMAP::matrix(double* m16) const
{
    // Columns: where glyph x and glyph y go, the frame's normal, the origin.
    for (int k = 0; k < 3; ++k) {
        m16[k] = scaleX * frame.xAxis[k];
        m16[4 + k] = shear * frame.xAxis[k] + scaleY * frame.yAxis[k];
        m16[8 + k] = frame.zAxis[k];
        m16[12 + k] = frame.origin[k];
    }
    m16[3] = m16[7] = m16[11] = 0.0;
    m16[15] = 1.0;
}

// An index outside the table gives an empty string, never null, so loadFont can test the first
// character directly.
const char* fontFileName(int32_t index)
{
    return index >= 0 && index < kFontSlots ? kFontFileNames[index] : "";
}

// ---- the stroke font ---------------------------------------------------------------------------

bool SpTstrokeFONT::readFont(const std::string& path)
{
    const int64_t size = qvxos::fileSize(path);
    if (size < int64_t(kHeaderBytes) || size > kMaxFontFileBytes) return false;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return readFontBytes(bytes.data(), bytes.size());
}

// Everything is parsed into locals and stored only after the last check, so a failed read leaves
// the font as it was. A record is a width byte, its strokes and a terminator; a negative width
// marks a code without a glyph and takes that one byte alone.
bool SpTstrokeFONT::readFontBytes(const uint8_t* data, size_t size)
{
    if (!data || size < kHeaderBytes) return false;
    const float height = readLittle<float>(data);
    const int32_t first = readLittle<int32_t>(data + 4);
    const int32_t count = readLittle<int32_t>(data + 8);
    const int32_t blockSize = readLittle<int32_t>(data + 12);
    if (!(std::isfinite(height) && height > 0.0f) || count <= 0 || count > kMaxGlyphCount) return false;
    // Every record holds at least its width byte, and the space must be one of them.
    if (blockSize < count || size_t(blockSize) > size - kHeaderBytes) return false;
    // Code 32, the space, is what findGlyph falls back on. The sum is taken in 64 bits because
    // first plus count could overflow 32.
    if (int64_t(first) > 32 || int64_t(first) + count <= 32) return false;
    std::vector<int8_t> block(data + kHeaderBytes, data + kHeaderBytes + blockSize);
    std::vector<const int8_t*> table(size_t(count), nullptr);
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (at >= block.size()) return false;
        const int8_t width = block[at++];
        // The entry points just past the width byte, which is why widths are read at index -1.
        table[size_t(i)] = block.data() + at;
        if (width < 0) continue;
        // With the width at offset 0, strokes at 1 to 4 and the terminator at 5, the next record
        // starts at 6.
        const void* end = std::memchr(block.data() + at, static_cast<uint8_t>(kStrokeEnd), block.size() - at);
        if (!end) return false;
        at = size_t(static_cast<const int8_t*>(end) - block.data()) + 1;
    }
    if (table[size_t(32 - first)][-1] < 0) return false;
    cellHeight = height;
    firstCode = first;
    glyphCount = count;
    // Moving the vector hands over its buffer, so the pointers in the table stay valid.
    glyphData = std::move(block);
    glyphs = std::move(table);
    return true;
}

// Needs a font that has been read. A code outside the table or without a glyph gets the space, so
// the result is never null.
const int8_t* SpTstrokeFONT::findGlyph(char16_t c) const
{
    const int64_t i = int64_t(c) - firstCode;
    if (i >= 0 && i < glyphCount && glyphs[size_t(i)][-1] >= 0) return glyphs[size_t(i)];
    return glyphs[size_t(32 - firstCode)];
}

// The sum is in unscaled glyph units and stops at a null character even if the length says more.
double SpTstrokeFONT::stringWidth(const SpTwstr& text)
{
    double sum = 0.0;
    for (int32_t i = 0; i < text.length && text.buffer[i]; ++i) sum += findGlyph(text.buffer[i])[-1];
    return sum;
}

void SpTstrokeFONT::drawText(const SpTwstr& text, const SpTtextFRAME& frame, SpTpolylineSET& points,
                             int32_t justification)
{
    if (!text.buffer) return;
    SpTglyphMAP map = layoutText(*this, text, frame, justification);
    const bool vertical = fontManager.currentText && fontManager.currentText->verticalFlag;
    for (int32_t i = 0; i < text.length && text.buffer[i]; ++i) {
        const int8_t* glyph = findGlyph(text.buffer[i]);
        emitGlyphStrokes(glyph, map, points);
        // Vertical text steps down one scaled cell per character, so a cell height of 20 at scaleY
        // 0.5 moves the origin by 10; horizontal text steps by the glyph's own scaled width.
        if (vertical)
            moveOrigin(map.frame, map.frame.yAxis, -cellHeight * map.scaleY);
        else
            moveOrigin(map.frame, map.frame.xAxis, glyph[-1] * map.scaleX);
    }
}

// ---- layout --------------------------------------------------------------------------------------

SpTglyphMAP layoutText(SpTstrokeFONT& font, const SpTwstr& text, const SpTtextFRAME& frame, int32_t justification)
{
    SpTtextSTRING* line = fontManager.currentText;
    SpTglyphMAP map;
    map.frame = frame;
    if (!line) return map;
    // A positive point size overrides the stored height and width, and the new values are written
    // back to the line; otherwise the stored ones are used.
    if (line->pointSize > 0.0) {
        computeTextHeight(*line);
        computeTextWidth(*line);
    }
    map.scaleY = line->height / font.cellHeight;
    const double w = font.stringWidth(text);
    // An empty text has no width to stretch; it draws nothing.
    map.scaleX = w > 0.0 ? line->width / w : 0.0;
    // A slant of a right angle is upright. The cosine is multiplied by scaleY because apply uses
    // the raw glyph y: at 60 degrees the top of the cell shifts by half the line's height.
    if (std::fabs(line->slantAngle - M_PI / 2) > 0.001) map.shear = std::cos(line->slantAngle) * map.scaleY;
    const double along = w * map.scaleX;
    // Code 2 starts the text at the origin, 3 centres it along the line, 4 centres it in height
    // too, and other codes end it at the origin.
    if (justification == 3 || justification == 4) {
        moveOrigin(map.frame, map.frame.xAxis, -along / 2);
        if (justification == 4) moveOrigin(map.frame, map.frame.yAxis, -map.scaleY * font.cellHeight / 2);
    } else if (justification != 2) {
        moveOrigin(map.frame, map.frame.xAxis, -along);
    }
    // Only the axes turn, after the shift, so the text pivots about its shifted start.
    if (std::fabs(line->rotationAngle) > 0.001) turnAxes(map.frame, line->rotationAngle);
    mirrorAxes(map.frame, line->mirrorCode);
    return map;
}

// A glyph that starts with the terminator adds nothing, not even a pen-up. Any other ends with
// one, so that the next glyph is not joined to it.
void emitGlyphStrokes(const int8_t* glyph, const SpTglyphMAP& map, SpTpolylineSET& points)
{
    if (*glyph == kStrokeEnd) return;
    double p[3];
    for (const int8_t* at = glyph; *at != kStrokeEnd;) {
        if (*at == kStrokePenUp) {
            points.appendPenUp();
            ++at;
            continue;
        }
        // The reader found a terminator after every record, so a pair cut by it ends the glyph.
        if (at[1] == kStrokeEnd) break;
        map.apply(at[0], at[1], p);
        points.appendPoint(p);
        at += 2;
    }
    points.appendPenUp();
}

// ---- the manager --------------------------------------------------------------------------------

SpTstrokeFONT* createFont(int32_t index, const std::string& path)
{
    // Not yet counted: the manager's store takes the first reference.
    std::unique_ptr<SpTstrokeFONT> font;
    if (index == 5 || index == 7)
        font = std::make_unique<SpTttFONT>(index);
    else
        font = std::make_unique<SpTstrokeFONT>(index);
    // When reading fails the smart pointer deletes the font and the caller gets null.
    return font->readFont(path) ? font.release() : nullptr;
}

SpTstrokeFONT* SpTfontMANAGER::fontAt(int32_t index) const
{
    return index >= 0 && size_t(index) < fonts.size() ? fonts[size_t(index)].get() : nullptr;
}

// Unlike fontAt, this may read from disk. A failure is not remembered, so a later call tries, and
// for a slot in range warns, again.
bool SpTfontMANAGER::fontAvailable(int32_t index)
{
    return fontAt(index) || loadFont(index);
}

bool SpTfontMANAGER::loadFont(int32_t index)
{
    // Indices without a table row and the row without a file are never available.
    if (index < 0 || index >= kFontSlots) return false;
    const std::string path = programFilePath(fontFileName(index));
    SpTstrokeFONT* font = nullptr;
    if (*fontFileName(index) && qvxos::isRegularFile(path)) font = createFont(index, path);
    if (!font) {
        warnMissingFont(index);
        return false;
    }
    storeFont(font, index);
    // Slots 0 and 8 share one font object, so loading either fills both; slot 4 gets its own
    // despite the common file.
    if (index == 0) storeFont(font, 8);
    if (index == 8) storeFont(font, 0);
    return true;
}

void SpTfontMANAGER::storeFont(SpTstrokeFONT* font, int32_t index)
{
    if (index < 0) return;
    if (size_t(index) >= fonts.size()) fonts.resize(size_t(index) + 1);
    fonts[size_t(index)].reset(font);
}

// Does not load, and leaves the previous selection in place when the slot is empty.
bool SpTfontMANAGER::selectFont(int32_t index)
{
    SpTstrokeFONT* font = fontAt(index);
    if (!font) return false;
    currentFont = font;
    return true;
}

// Keeps the line's address, so the line must stay alive for as long as layout may read
// currentText.
bool SpTfontMANAGER::selectFontForText(SpTtextSTRING& line)
{
    if (!selectFont(line.font) && !(fontAvailable(line.font) && selectFont(line.font))) return false;
    currentText = &line;
    return true;
}

void SpTfontMANAGER::drawTextString(SpTtextSTRING& line, SpTpolylineSET& points, int32_t justification)
{
    if (!selectFontForText(line)) return;
    currentFont->drawText(line.text, textFrameOf(line), points, justification);
}

void SpTfontMANAGER::unloadAll()
{
    while (!fonts.empty()) fonts.pop_back();
    currentFont = nullptr;
    currentText = nullptr;
}

// ---- text sizes ----------------------------------------------------------------------------------

double computeTextHeight(SpTtextSTRING& line)
{
    // There are 72 points to the inch: size 36 at 96 pixels per inch and a pixel size of 0.5 gives
    // 24.
    line.height = displaySettings.pixelsPerInch * displaySettings.pixelSize * line.pointSize / 72.0;
    return line.height;
}

// Writes both height and width to the line, using one scale for both so that layoutText gets equal
// x and y scales. If the font cannot be loaded, it returns 0 and leaves the line unchanged.
double computeTextWidth(SpTtextSTRING& line)
{
    if (!fontManager.fontAvailable(line.font)) return 0.0;
    SpTstrokeFONT* font = fontManager.fontAt(line.font);
    const double h = computeTextHeight(line);
    line.width = font->stringWidth(line.text) * h / font->cellHeight;
    return line.width;
}

// Four tenths of the text height, so 9.6 for a height of 24, worked out from the point size
// without writing to the line.
double computeTextMargin(const SpTtextSTRING& line)
{
    return displaySettings.pixelsPerInch * displaySettings.pixelSize * line.pointSize / 72.0 * 4 * 0.1;
}

void connectTextFonts()
{
    annotationHooks.computeTextHeight = computeTextHeight;
    annotationHooks.computeTextWidth = computeTextWidth;
    // Records are drawn in place by the entities that own them; the layout refreshes their sizes.
    annotationHooks.appendTextStrokes = [](const SpTtextSTRING& line, SpTpolylineSET& set, int32_t mode) {
        // The hook's mode arrives in layoutText as the justification code.
        fontManager.drawTextString(const_cast<SpTtextSTRING&>(line), set, mode);
    };
}

// Loaded fonts are not released here; unloadAll does that.
void disconnectTextFonts()
{
    annotationHooks.computeTextHeight = nullptr;
    annotationHooks.computeTextWidth = nullptr;
    annotationHooks.appendTextStrokes = nullptr;
}
