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
        // other, with the first point and the point count of each. Single precision, as GL draws
        // them; the contours keep the doubles the points are laid out from.
        std::vector<float> strips;
        std::vector<int32_t> stripFirsts;
        std::vector<int32_t> stripCounts;
    };
    // The character's glyph, flattened on first use and kept per size bucket: bucket 0 is the
    // finest sampling (points, extents, exports, large text); sizeBucketFor gives the others.
    const Glyph* glyphOf(char16_t c, int32_t sizeBucket = 0);
    // The bucket for an em this many pixels on screen: small text needs fewer chord steps to stay
    // within an eighth of a pixel of its curves, large text takes the finest sampling.
    static int32_t sizeBucketFor(double emPixels);
    // Each character of the text that has a glyph, with its finest glyph and the map that places
    // it, in order: the layout drawText draws.
    void placeGlyphs(const SpTwstr& text, const SpTtextFRAME& frame, int32_t justification,
                     const std::function<void(char16_t, const Glyph&, const SpTglyphMAP&)>& visit);

    // A text's strips in one run for one draw: every glyph of the bucket its map is given, scaled,
    // slanted and moved by the advances before it, in the plane of the line's frame; lineMatrix
    // (a GL matrix) places that plane as the glyphs' maps do.
    struct LineStrips {
        std::vector<float> points;
        std::vector<int32_t> firsts;
        std::vector<int32_t> counts;
        double lineMatrix[16] = {};
    };
    void placeLineStrips(const SpTwstr& text, const SpTtextFRAME& frame, int32_t justification,
                         const std::function<int32_t(const SpTglyphMAP&)>& bucketFor, LineStrips& line);

    FT_FaceRec_* ttFace = nullptr;

private:
    // placeGlyphs, with each glyph's offset from the line's origin in the frame plane.
    void walkGlyphs(const SpTwstr& text, const SpTtextFRAME& frame, int32_t justification,
                    const std::function<void(char16_t, const Glyph&, const SpTglyphMAP&, const double*)>& visit);

    // Keyed by the size bucket above the character.
    std::unordered_map<uint32_t, std::unique_ptr<Glyph>> glyphCache;
};

// FreeType's library, started on first use and kept for the process.
void* outlineFontLibrary();

// The contours of one outline in ems (its 26.6 coordinates / 64): on-curve points kept,
// quadratic and cubic arcs sampled at t = 0.2, 0.4, ... 1, or with a chord error tolerance in ems,
// at as few equal steps of t as keep within it (never more than the fixed ones); an outline of at
// most two points has none.
std::vector<std::vector<double>> flattenOutline(const FT_Outline_& outline, double tolerance = 0.0);
// Each contour through the map, its first point again to close it, then a pen-up mark.
void emitOutlineContours(const std::vector<std::vector<double>>& contours, const SpTglyphMAP& map,
                         SpTpolylineSET& points);
