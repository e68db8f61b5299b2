// Outline fonts (fonts 5 and 7, Japanese and Korean) read through FreeType: each character's
// outline flattened into closed polylines, laid out and drawn like the stroke fonts' texts.
#pragma once
#include "display/render/StrokeFonts.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct FT_Outline_;

class SpTttFONT : public SpTstrokeFONT {
public:
    explicit SpTttFONT(int32_t fontIndex) : SpTstrokeFONT(fontIndex) {}
    ~SpTttFONT() override;

    void drawText(const SpTwstr& text, const SpTtextFRAME& frame, SpTpolylineSET& points,
                  int32_t justification) override;
    // The sum of the advances, in ems.
    double stringWidth(const SpTwstr& text) override;
    bool readFont(const std::string& path) override;

    // A glyph at one em: its advance and its contours, each a closed run of (x, y) pairs.
    struct Glyph {
        float advance = 0.0f;
        std::vector<std::vector<double>> contours;
        // The contours as line strips: each closed by its first point again, one after the
        // other, with the first point and the point count of each.
        std::vector<double> strips;
        std::vector<int32_t> stripFirsts;
        std::vector<int32_t> stripCounts;
    };
    // The character's glyph, flattened on first use and kept: outlines do not change with the
    // text size, which the layout applies.
    const Glyph* glyphOf(char16_t c);
    // Each character of the text that has a glyph, with the map that places it, in order: the
    // layout drawText draws.
    void placeGlyphs(const SpTwstr& text, const SpTtextFRAME& frame, int32_t justification,
                     const std::function<void(const Glyph&, const SpTglyphMAP&)>& visit);

    FT_FaceRec_* ttFace = nullptr;

private:
    std::unordered_map<char16_t, std::unique_ptr<Glyph>> glyphCache;
};

// FreeType's library, started on first use and kept for the process.
void* outlineFontLibrary();

// The contours of one outline in ems (its 26.6 coordinates / 64): on-curve points kept,
// quadratic and cubic arcs sampled at t = 0.2, 0.4, ... 1; an outline of at most two points has
// none.
std::vector<std::vector<double>> flattenOutline(const FT_Outline_& outline);
// Each contour through the map, its first point again to close it, then a pen-up mark.
void emitOutlineContours(const std::vector<std::vector<double>>& contours, const SpTglyphMAP& map,
                         SpTpolylineSET& points);
