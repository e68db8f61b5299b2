// Outline fonts through FreeType, with our own flattening of their quadratic and cubic arcs.
#include "display/render/OutlineFonts.h"

#include "modeldb/SpTdbDRAWINGbase.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace {

// 72 points at 1 dot per inch: one em is one engine pixel.
constexpr FT_F26Dot6 kEmCharSize = 72 * 64;
constexpr double kFixedUnit = 64.0;
constexpr float kOutlineCellHeight = 0.8f;
constexpr int kArcSteps = 5;
// Buckets a quarter power of two apart in em pixels; from 512 pixels on, the fixed sampling.
constexpr int kBucketsPerOctave = 4;
constexpr double kFinestEmPixels = 512.0;
// An eighth of a pixel still moves a few percent of the edge pixels; a 32nd keeps the picture.
constexpr double kChordPixels = 1.0 / 32;

struct OutlinePoint {
    double x, y;
    char tag;
};

void addPoint(std::vector<double>& out, double x, double y)
{
    const size_t n = out.size();
    if (n >= 2 && out[n - 2] == x && out[n - 1] == y) return;
    out.push_back(x);
    out.push_back(y);
}

// The contour's points from an on-curve one (a midpoint between the last and the first when
// every point is a control point), as FreeType's implied on-curve points make it start.
std::vector<OutlinePoint> contourFromOnPoint(const FT_Outline& outline, int first, int last)
{
    std::vector<OutlinePoint> points;
    for (int i = first; i <= last; ++i)
        points.push_back({outline.points[i].x / kFixedUnit, outline.points[i].y / kFixedUnit,
                          char(FT_CURVE_TAG(outline.tags[i]))});
    size_t start = 0;
    while (start < points.size() && points[start].tag != FT_CURVE_TAG_ON) ++start;
    if (start == points.size()) {
        const OutlinePoint& a = points.back();
        const OutlinePoint& b = points.front();
        points.insert(points.begin(), {(a.x + b.x) / 2, (a.y + b.y) / 2, FT_CURVE_TAG_ON});
        return points;
    }
    std::vector<OutlinePoint> rotated(points.begin() + long(start), points.end());
    rotated.insert(rotated.end(), points.begin(), points.begin() + long(start));
    return rotated;
}

// Equal steps of t whose chords stay within the tolerance of an arc whose second derivative is at
// most `bend` (a chord over dt sags at most dt^2 bend / 8); the fixed steps without a tolerance.
int arcSteps(double bend, double tolerance)
{
    if (tolerance <= 0.0) return kArcSteps;
    const double steps = std::ceil(std::sqrt(bend / (8.0 * tolerance)));
    return !(steps < kArcSteps) ? kArcSteps : std::max(1, int(steps));
}

double secondDifference(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c)
{
    return std::hypot(a.x - 2 * b.x + c.x, a.y - 2 * b.y + c.y);
}

void addQuadratic(std::vector<double>& out, const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c,
                  double tolerance)
{
    const int n = arcSteps(2 * secondDifference(a, b, c), tolerance);
    for (int k = 1; k <= n; ++k) {
        const double t = double(k) / n, s = 1 - t;
        addPoint(out, s * s * a.x + 2 * s * t * b.x + t * t * c.x, s * s * a.y + 2 * s * t * b.y + t * t * c.y);
    }
}

void addCubic(std::vector<double>& out, const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c,
              const OutlinePoint& d, double tolerance)
{
    const int n = arcSteps(6 * std::max(secondDifference(a, b, c), secondDifference(b, c, d)), tolerance);
    for (int k = 1; k <= n; ++k) {
        const double t = double(k) / n, s = 1 - t;
        const double wa = s * s * s, wb = 3 * s * s * t, wc = 3 * s * t * t, wd = t * t * t;
        addPoint(out, wa * a.x + wb * b.x + wc * c.x + wd * d.x, wa * a.y + wb * b.y + wc * c.y + wd * d.y);
    }
}

std::vector<double> flattenContour(const FT_Outline& outline, int first, int last, double tolerance)
{
    const std::vector<OutlinePoint> p = contourFromOnPoint(outline, first, last);
    const size_t m = p.size();
    auto at = [&](size_t i) -> const OutlinePoint& { return p[i % m]; };
    std::vector<double> out;
    OutlinePoint current = p[0];
    addPoint(out, current.x, current.y);
    for (size_t i = 1; i <= m;) {
        const OutlinePoint& q = at(i);
        if (q.tag == FT_CURVE_TAG_ON) {
            addPoint(out, q.x, q.y);
            current = q;
            ++i;
        } else if (q.tag == FT_CURVE_TAG_CONIC) {
            const OutlinePoint& next = at(i + 1);
            // Two control points in a row imply the on-curve point halfway between them.
            const bool implied = next.tag == FT_CURVE_TAG_CONIC && i + 1 < m;
            const OutlinePoint end = implied ? OutlinePoint{(q.x + next.x) / 2, (q.y + next.y) / 2, FT_CURVE_TAG_ON} : next;
            addQuadratic(out, current, q, end, tolerance);
            current = end;
            i += implied ? 1 : 2;
        } else {
            addCubic(out, current, q, at(i + 1), at(i + 2), tolerance);
            current = at(i + 2);
            i += 3;
        }
    }
    // The walk ends on the first point, which the drawing adds again itself.
    if (out.size() >= 4 && out[out.size() - 2] == out[0] && out.back() == out[1]) out.resize(out.size() - 2);
    return out;
}

// The strips emitOutlineContours' points make: every contour with a point, closed.
void closeIntoStrips(SpTttFONT::Glyph& glyph)
{
    for (const std::vector<double>& contour : glyph.contours) {
        if (contour.size() < 2) continue;
        glyph.stripFirsts.push_back(int32_t(glyph.strips.size() / 2));
        glyph.strips.insert(glyph.strips.end(), contour.begin(), contour.end() - long(contour.size() % 2));
        glyph.strips.push_back(float(contour[0]));
        glyph.strips.push_back(float(contour[1]));
        glyph.stripCounts.push_back(int32_t(contour.size() / 2 + 1));
    }
}

// The glyph's strips scaled, slanted and moved by the offset into the line's plane, after the
// line's strips.
void appendPlacedStrips(const SpTttFONT::Glyph& g, const SpTglyphMAP& map, const double* offset,
                        SpTttFONT::LineStrips& line)
{
    const int32_t base = int32_t(line.points.size() / 2);
    for (size_t s = 0; s < g.stripCounts.size(); ++s) {
        line.firsts.push_back(base + g.stripFirsts[s]);
        line.counts.push_back(g.stripCounts[s]);
    }
    const float sx = float(map.scaleX), sy = float(map.scaleY), shear = float(map.shear);
    const float du = float(offset[0]), dv = float(offset[1]);
    const size_t at = line.points.size(), n = g.strips.size();
    line.points.resize(at + n);
    const float* in = g.strips.data();
    float* out = line.points.data() + at;
    for (size_t i = 0; i + 1 < n; i += 2) {
        out[i] = sx * in[i] + shear * in[i + 1] + du;
        out[i + 1] = sy * in[i + 1] + dv;
    }
}

} // namespace

void* outlineFontLibrary()
{
    // One library for the process; kept to exit, after every face, as the faces need it.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

std::vector<std::vector<double>> flattenOutline(const FT_Outline_& outline, double tolerance)
{
    std::vector<std::vector<double>> contours;
    if (outline.n_contours <= 0 || outline.n_points <= 2) return contours;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        contours.push_back(last >= first && last < outline.n_points ? flattenContour(outline, first, last, tolerance)
                                                                    : std::vector<double>());
        first = last + 1;
    }
    return contours;
}

void emitOutlineContours(const std::vector<std::vector<double>>& contours, const SpTglyphMAP& map,
                         SpTpolylineSET& points)
{
    double p[3];
    for (const std::vector<double>& contour : contours) {
        for (size_t i = 0; i + 1 < contour.size(); i += 2) {
            map.apply(contour[i], contour[i + 1], p);
            points.appendPoint(p);
        }
        if (contour.size() >= 2) {
            map.apply(contour[0], contour[1], p);
            points.appendPoint(p);
        }
        points.appendPenUp();
    }
}

SpTttFONT::~SpTttFONT()
{
    if (ttFace) FT_Done_Face(ttFace);
}

bool SpTttFONT::readFont(const std::string& path)
{
    FT_Library library = static_cast<FT_Library>(outlineFontLibrary());
    if (!library || FT_New_Face(library, path.c_str(), 0, &ttFace) != 0) {
        ttFace = nullptr;
        return false;
    }
    // A face without any character map cannot find its characters.
    if (FT_Set_Char_Size(ttFace, kEmCharSize, 0, 1, 1) != 0 || ttFace->num_charmaps < 1) return false;
    FT_CharMap chosen = ttFace->charmaps[0];
    for (int i = 0; i < ttFace->num_charmaps; ++i) {
        const FT_CharMap map = ttFace->charmaps[i];
        if (map->platform_id == 3 && map->encoding_id == 1) {
            chosen = map;
            break;
        }
    }
    if (FT_Set_Charmap(ttFace, chosen) != 0) return false;
    cellHeight = kOutlineCellHeight;
    return true;
}

int32_t SpTttFONT::sizeBucketFor(double emPixels)
{
    // Not finite (a degenerate view) or large: the fixed sampling.
    if (!(emPixels < kFinestEmPixels)) return 0;
    return 1 + int32_t(std::ceil(kBucketsPerOctave * std::log2(std::max(emPixels, 1.0))));
}

const SpTttFONT::Glyph* SpTttFONT::glyphOf(char16_t c, int32_t sizeBucket)
{
    const uint32_t key = uint32_t(sizeBucket) << 16 | c;
    auto found = glyphCache.find(key);
    if (found != glyphCache.end()) return found->second.get();
    std::unique_ptr<Glyph> glyph;
    // A glyph that does not load draws nothing and takes no room.
    const FT_UInt index = FT_Get_Char_Index(ttFace, c);
    if (FT_Load_Glyph(ttFace, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        glyph = std::make_unique<Glyph>();
        glyph->advance = float(ttFace->glyph->advance.x / kFixedUnit);
        // A bucket's em is the largest its text takes, so its steps hold for all of it.
        const double tolerance =
            sizeBucket > 0 ? kChordPixels / std::exp2(double(sizeBucket - 1) / kBucketsPerOctave) : 0.0;
        if (ttFace->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
            glyph->contours = flattenOutline(ttFace->glyph->outline, tolerance);
        closeIntoStrips(*glyph);
    }
    const Glyph* kept = glyph.get();
    glyphCache.emplace(key, std::move(glyph));
    return kept;
}

double SpTttFONT::stringWidth(const SpTwstr& text)
{
    float sum = 0.0f;
    for (int32_t i = 0; i < text.length && text.buffer[i]; ++i)
        if (const Glyph* g = glyphOf(text.buffer[i])) sum += g->advance;
    return sum;
}

void SpTttFONT::drawText(const SpTwstr& text, const SpTtextFRAME& frame, SpTpolylineSET& points,
                         int32_t justification)
{
    placeGlyphs(text, frame, justification,
                [&points](char16_t, const Glyph& g, const SpTglyphMAP& map) { emitOutlineContours(g.contours, map, points); });
}

void SpTttFONT::placeGlyphs(const SpTwstr& text, const SpTtextFRAME& frame, int32_t justification,
                            const std::function<void(char16_t, const Glyph&, const SpTglyphMAP&)>& visit)
{
    walkGlyphs(text, frame, justification,
               [&visit](char16_t c, const Glyph& g, const SpTglyphMAP& map, const double*) { visit(c, g, map); });
}

void SpTttFONT::placeLineStrips(const SpTwstr& text, const SpTtextFRAME& frame, int32_t justification,
                                const std::function<int32_t(const SpTglyphMAP&)>& bucketFor, LineStrips& line)
{
    line.points.clear();
    line.firsts.clear();
    line.counts.clear();
    bool placed = false;
    walkGlyphs(text, frame, justification,
               [&](char16_t c, const Glyph& finest, const SpTglyphMAP& map, const double* offset) {
                   // The first glyph's map (its offset is none) less its scales and slant, which
                   // the points carry.
                   if (!placed) {
                       SpTglyphMAP plane = map;
                       plane.scaleX = plane.scaleY = 1.0;
                       plane.shear = 0.0;
                       plane.matrix(line.lineMatrix);
                       placed = true;
                   }
                   if (finest.stripCounts.empty()) return;
                   if (const Glyph* g = glyphOf(c, bucketFor(map))) appendPlacedStrips(*g, map, offset, line);
               });
}

void SpTttFONT::walkGlyphs(const SpTwstr& text, const SpTtextFRAME& frame, int32_t justification,
                           const std::function<void(char16_t, const Glyph&, const SpTglyphMAP&, const double*)>& visit)
{
    if (!text.buffer || text.length == 0 || !ttFace) return;
    SpTglyphMAP map = layoutText(*this, text, frame, justification);
    const bool vertical = fontManager.currentText && fontManager.currentText->verticalFlag;
    double offset[2] = {0.0, 0.0};
    for (int32_t i = 0; i < text.length && text.buffer[i]; ++i) {
        const Glyph* g = glyphOf(text.buffer[i]);
        if (!g) continue;
        visit(text.buffer[i], *g, map, offset);
        const double advance = vertical ? -kOutlineCellHeight * map.scaleY : double(float(g->advance * map.scaleX));
        double* axis = vertical ? map.frame.yAxis : map.frame.xAxis;
        for (int k = 0; k < 3; ++k) map.frame.origin[k] += axis[k] * advance;
        offset[vertical ? 1 : 0] += advance;
    }
}
