// Stroke fonts read from the program folder, the font manager that loads them by font index on
// first use, the text layout every font shares (size, slant, justification, rotation, mirroring)
// and the sizes of text lines from their point size and the zoom.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SpTpolylineSET;
class SpTtextSTRING;

// A text line's placement: origin on the baseline, reading direction, up and normal.
struct SpTtextFRAME {
    double origin[3];
    double xAxis[3];
    double yAxis[3];
    double zAxis[3];
};
SpTtextFRAME textFrameOf(const SpTtextSTRING& line);

// The glyph-to-frame map of one character: scale and shear first, then the frame.
struct SpTglyphMAP {
    double scaleX = 1.0, scaleY = 1.0, shear = 0.0;
    SpTtextFRAME frame{};
    void apply(double x, double y, double* out) const;
    // The same map as a GL matrix (16 doubles, columns first).
    void matrix(double* m16) const;
};

class SpTstrokeFONT : public SpTrCOUNT {
public:
    explicit SpTstrokeFONT(int32_t fontIndex) : index(fontIndex) {}
    ~SpTstrokeFONT() override = default;
    SpTstrokeFONT(const SpTstrokeFONT&) = delete;
    SpTstrokeFONT& operator=(const SpTstrokeFONT&) = delete;

    // Appends the strokes of the text laid out for the current text line.
    virtual void drawText(const SpTwstr& text, const SpTtextFRAME& frame, SpTpolylineSET& points,
                          int32_t justification);
    // In font units.
    virtual double stringWidth(const SpTwstr& text);
    // The stroke bytes of the character's glyph (its width is the byte before); the space's
    // glyph for a code the font lacks.
    virtual const int8_t* findGlyph(char16_t c) const;
    // Reads the whole file of the path; false when it is not a sound font.
    virtual bool readFont(const std::string& path);
    // The file's bytes: header, then the glyph block. False (font unusable) for a header whose
    // counts do not fit the bytes, a record running past the block, or no space glyph.
    bool readFontBytes(const uint8_t* data, size_t size);

    int32_t index;
    float cellHeight = 0.0f;
    int32_t firstCode = 0;
    int32_t glyphCount = 0;
    std::vector<const int8_t*> glyphs;
    std::vector<int8_t> glyphData;
};

// Pen-up mark and terminator of the stroke bytes.
constexpr int8_t kStrokePenUp = 127;
constexpr int8_t kStrokeEnd = -128;

// The scale and shear of the current text line, and its frame moved for the justification, then
// turned and mirrored: what every font's drawing starts from.
SpTglyphMAP layoutText(SpTstrokeFONT& font, const SpTwstr& text, const SpTtextFRAME& frame, int32_t justification);
// One glyph's polylines, each closed by a pen-up mark; nothing for a glyph without strokes.
void emitGlyphStrokes(const int8_t* glyph, const SpTglyphMAP& map, SpTpolylineSET& points);

// The font table rows 0 to 8; font 6 has no file.
constexpr int32_t kFontSlots = 9;
const char* fontFileName(int32_t index);

class SpTfontMANAGER {
public:
    SpTfontMANAGER() = default;
    ~SpTfontMANAGER() { unloadAll(); }
    SpTfontMANAGER(const SpTfontMANAGER&) = delete;
    SpTfontMANAGER& operator=(const SpTfontMANAGER&) = delete;

    bool fontAvailable(int32_t index);
    bool loadFont(int32_t index);
    void storeFont(SpTstrokeFONT* font, int32_t index);
    bool selectFont(int32_t index);
    bool selectFontForText(SpTtextSTRING& line);
    void drawTextString(SpTtextSTRING& line, SpTpolylineSET& points, int32_t justification);
    // The loaded font of an index, or null (never loads).
    SpTstrokeFONT* fontAt(int32_t index) const;
    // Releases every font, the highest index first.
    void unloadAll();

    SpTstrokeFONT* currentFont = nullptr;
    SpTtextSTRING* currentText = nullptr;

private:
    std::vector<SpTrefHOLDER<SpTstrokeFONT>> fonts;
};

extern SpTfontMANAGER fontManager;

// Index 5 or 7 makes an outline font, any other a stroke font; null when its read fails.
SpTstrokeFONT* createFont(int32_t index, const std::string& path);

// Height from the point size at the current zoom (stored and returned).
double computeTextHeight(SpTtextSTRING& line);
// 0, the record unchanged, when its font is unavailable; otherwise stored and returned.
double computeTextWidth(SpTtextSTRING& line);
// Four tenths of the text height at the current zoom; not stored.
double computeTextMargin(const SpTtextSTRING& line);

// Lets the annotations lay out, measure and draw their text lines through these fonts.
void connectTextFonts();
void disconnectTextFonts();
