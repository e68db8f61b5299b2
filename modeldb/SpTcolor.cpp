// Colours and the colour table.
#include "modeldb/SpTcolor.h"

#include "foundation/SpTdbSTREAM.h"
#include "modeldb/EntityServices.h"

#include <cmath>
#include <utility>

namespace {

const uint8_t kPredefinedRgb[kPredefinedColors][3] = {
    {255, 159, 159}, {0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
    {255, 255, 0},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}, {255, 128, 192},
    {255, 128, 64},  {128, 0, 255},   {128, 64, 0},    {128, 0, 0},     {64, 0, 0},
    {128, 255, 0},   {128, 255, 255}, {128, 128, 0},   {64, 128, 128},  {0, 255, 128},
    {0, 128, 46},    {0, 128, 255},   {128, 128, 255}, {128, 128, 192}, {0, 128, 192},
    {0, 0, 160},     {0, 0, 128},     {192, 192, 192}, {128, 128, 128}, {84, 84, 84},
    {0, 64, 0},      {128, 0, 128},   {180, 150, 36},  {111, 106, 0},   {0, 0, 79},
    {152, 152, 64},  {66, 66, 66}};

constexpr int32_t kFirstPickColor = 31;
constexpr int32_t kPickColors = 6;
// A colour record never names a slot beyond this; larger values mark a corrupt file.
constexpr int32_t kMaxColorSlot = 1 << 20;
constexpr int32_t kMaxColorNameLength = 1023;

// The body palette's own random sequence (the LCG of the original platform's rand), so that
// every new model shuffles alike whatever else uses rand().
uint32_t paletteRandomState = 1;
int32_t paletteRandom()
{
    paletteRandomState = paletteRandomState * 214013u + 2531011u;
    return static_cast<int32_t>((paletteRandomState >> 16) & 0x7fff);
}

} // namespace


void (*markColorConverted)(SpTcolor*, int32_t) = nullptr;

SpTcolor::SpTcolor(float r, float g, float b, float a) : red(r), green(g), blue(b), alpha(a)
{
    if (isTranslucent()) colorTable.countTranslucent(+1);
}

SpTcolor::~SpTcolor()
{
    if (isTranslucent()) colorTable.countTranslucent(-1);
    colorTable.forget(this);
}

SpTcolorTABLE::SpTcolorTABLE()
{
    for (int32_t n = 0; n < kPredefinedColors; ++n) {
        const uint8_t* rgb = kPredefinedRgb[n];
        predefined[n] = new SpTcolor(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
        SpTrCOUNT::addRef(predefined[n]);
        colors.append(predefined[n]);
    }
    for (int32_t i = 0; i < kPaletteSize; ++i) palette[i] = predefined[2 + i];
    setCurrentColor(predefined[2]);
    setBackgroundColor(predefined[27]);
    setOneSidedEdgeColor(predefined[23]);
    setTwoSidedEdgeColor(predefined[19]);
}

SpTcolorTABLE::~SpTcolorTABLE()
{
    m_closing = true;
    // Colours that were added but never taken by anything die with the table. Before the held
    // colours are let go: one that only a held slot kept would die there while its table slot,
    // no longer forgotten while the table closes, still pointed at it.
    for (int32_t i = 0; i < colors.count; ++i) {
        SpTcolor* color = colors.items[i];
        if (color && !isPredefinedColor(color) && color->count <= 0) delete color;
    }
    for (SpTcolor** held : {&currentColor, &backgroundColor, &oneSidedEdgeColor, &twoSidedEdgeColor})
        SpTrCOUNT::release(std::exchange(*held, nullptr));
    for (SpTcolor* color : predefined) SpTrCOUNT::release(color);
}

void SpTcolorTABLE::replace(SpTcolor*& slot, SpTcolor* color)
{
    SpTrCOUNT::addRef(color);
    SpTrCOUNT::release(std::exchange(slot, color));
}

void SpTcolorTABLE::countTranslucent(int32_t delta)
{
    const bool before = translucentCount > 0;
    translucentCount += delta;
    if (translucentCount < 0) translucentCount = 0;
    const bool after = translucentCount > 0;
    if (before != after && displayHooks.setTranslucentFlag) displayHooks.setTranslucentFlag(after);
}

void SpTcolorTABLE::forget(const SpTcolor* color)
{
    if (m_closing) return;
    for (int32_t i = colors.count - 1; i >= 0; --i) {
        if (colors.items[i] == color) {
            colors.items[i] = nullptr;
            return;
        }
    }
}

void SpTcolorTABLE::storeInSlot(SpTcolor* color, int32_t slot)
{
    colors.storeAt(slot, color);
}

int32_t SpTcolorTABLE::indexOf(const SpTcolor* color) const
{
    if (!color) return -1;
    for (int32_t i = colors.count - 1; i >= 0; --i)
        if (colors.items[i] == color) return i;
    return -1;
}

SpTcolor* SpTcolorTABLE::findNearest(double r, double g, double b, double a, int32_t first, int32_t end,
                                     double tolerance, int32_t* firstEmpty) const
{
    if (firstEmpty) *firstEmpty = -1;
    if (end > colors.count) end = colors.count;
    SpTcolor* best = nullptr;
    double bestDistance = 0.0;
    for (int32_t i = first < 0 ? 0 : first; i < end; ++i) {
        SpTcolor* color = colors.items[i];
        if (!color) {
            if (firstEmpty && *firstEmpty < 0) *firstEmpty = i;
            continue;
        }
        if (std::fabs(color->alpha - a) > 0.025) continue;
        double d = colorDistance(r, g, b, color->red, color->green, color->blue);
        if (i == 1 || i == 8) d *= 4.0;
        if (!best || d < bestDistance) {
            best = color;
            bestDistance = d;
        }
    }
    if (best && bestDistance > tolerance * tolerance) return nullptr;
    return best;
}

SpTcolor* SpTcolorTABLE::findNearestBasic(double r, double g, double b, double tolerance) const
{
    return findNearest(r, g, b, 1.0, 0, 31, tolerance, nullptr);
}

SpTcolor* SpTcolorTABLE::nearestIgesColor(SpTcolor* color) const
{
    if (!color) return nullptr;
    const int32_t n = predefinedColorNumber(color);
    if (isPredefinedColor(color) && n <= 8) return color;
    return findNearest(color->red, color->green, color->blue, 1.0, 1, 9, 10.0, nullptr);
}

void SpTcolorTABLE::reset()
{
    for (int32_t n = 0; n < kPredefinedColors; ++n)
        if (n >= colors.count || !colors.items[n]) colors.storeAt(n, predefined[n]);
    int32_t kept = 0;
    for (int32_t i = 0; i < colors.count; ++i)
        if (SpTcolor* color = colors.items[i]) colors.items[kept++] = color;
    for (int32_t i = kept; i < colors.count; ++i) colors.items[i] = nullptr;
    colors.count = kept;
}

double quantizeAlpha(double a)
{
    if (a > 0.95) return 1.0;
    if (a < 0.05) return 0.0;
    return 0.05 * std::trunc(a / 0.05);
}

SpTcolor* findOrAddColor(double r, double g, double b, double tolerance, double alpha)
{
    const double a = quantizeAlpha(alpha);
    int32_t firstEmpty = -1;
    SpTcolorTABLE& table = colorTable;
    if (SpTcolor* match = table.findNearest(r, g, b, a, 1, table.colors.count, tolerance, &firstEmpty))
        return match;
    auto* color = new SpTcolor(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                               static_cast<float>(a));
    if (firstEmpty >= 0)
        table.colors.items[firstEmpty] = color;
    else
        table.colors.append(color);
    return color;
}

float colorDistance(double r1, double g1, double b1, double r2, double g2, double b2)
{
    const double dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return static_cast<float>(0.299 * dr * dr + 0.587 * dg * dg + 0.114 * db * db);
}

SpTcolor* getContrastingColor(double r, double g, double b)
{
    SpTcolor* best = nullptr;
    float bestDistance = 0.0f;
    for (int32_t n = 1; n <= 30; ++n) {
        SpTcolor* c = colorTable.predefined[n];
        const float d = colorDistance(r, g, b, c->red, c->green, c->blue);
        if (d > bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best ? best : colorTable.predefined[0];
}

SpTcolor* getCycleColor(int32_t n)
{
    if (n < 0) n = 0;
    const int32_t k = n <= 5 ? n : (n - 1) % kPickColors;
    return colorTable.predefined[kFirstPickColor + k];
}

bool isPredefinedColor(const SpTcolor* color)
{
    if (!color) return false;
    for (SpTcolor* c : colorTable.predefined)
        if (c == color) return true;
    return false;
}

int32_t predefinedColorNumber(const SpTcolor* color)
{
    for (int32_t n = 0; n < kPredefinedColors; ++n)
        if (colorTable.predefined[n] == color) return n;
    return 0;
}

bool isPickColor(const SpTcolor* color)
{
    return isPredefinedColor(color) && predefinedColorNumber(color) >= kFirstPickColor;
}

int32_t pickColorNumber(const SpTcolor* color)
{
    return predefinedColorNumber(color) - kFirstPickColor;
}

void seedPaletteRandom(uint32_t seed)
{
    paletteRandomState = seed;
}

void shuffleBodyPalette()
{
    for (int k = 0; k < 20; ++k) {
        const int32_t i = paletteRandom() % kPaletteSize;
        const int32_t j = paletteRandom() % kPaletteSize;
        std::swap(colorTable.palette[i], colorTable.palette[j]);
    }
    colorTable.paletteSize = kPaletteSize - paletteRandom() % 5;
}

bool writeColor(SpTcolor* color, SpTdbWRITEstream& out)
{
    if (isPredefinedColor(color)) return out.writeValue<int32_t>(predefinedColorNumber(color));
    const int32_t slot = colorTable.indexOf(color);
    if (slot < 0) return out.writeValue<int32_t>(0);
    const int32_t mark = findIntAttribute(color->attributes, "cnvtEnt", -1);
    out.writeValue<int32_t>(-1);
    out.writeValue<int32_t>(mark);
    if (mark >= 0) return !out.failed();
    const float rgba[4] = {color->red, color->green, color->blue, color->alpha};
    out.writeBytes(rgba, sizeof rgba);
    out.writeValue<int32_t>(0);
    out.writeValue<int32_t>(slot);
    if (markColorConverted)
        markColorConverted(color, slot);
    else
        addAttribute(color->attributes, "cnvtEnt", kAttriInt32, SpTattriVALUE::ofInt32(slot));
    return !out.failed();
}

namespace {

// The colour a file slot names: through the map when there is one, else the table slot.
SpTcolor* colorOfFileSlot(int32_t slot, SpTcolorSLOTmap* slots)
{
    if (slots) {
        auto it = slots->find(slot);
        return it == slots->end() ? nullptr : it->second;
    }
    return slot < colorTable.colors.count ? colorTable.colors.items[slot] : nullptr;
}

// Places a colour read from a file; a live colour already in the slot keeps its place.
void placeReadColor(SpTcolor* color, int32_t slot, SpTcolorSLOTmap* slots)
{
    SpTcolorTABLE& table = colorTable;
    const bool slotFree = slot >= table.colors.count || !table.colors.items[slot];
    if (!slots && slotFree) {
        table.storeInSlot(color, slot);
        return;
    }
    if (slots) (*slots)[slot] = color;
    int32_t firstEmpty = -1;
    table.findNearest(0, 0, 0, -1.0, 1, table.colors.count, 0.0, &firstEmpty);
    if (firstEmpty >= 0)
        table.colors.items[firstEmpty] = color;
    else
        table.colors.append(color);
}

} // namespace

SpTcolor* readColor(SpTdbREADstream& in, int32_t version, SpTcolorSLOTmap* slots)
{
    const int32_t shift = version <= 110 ? kPredefinedColors : 0;
    int32_t i = 0;
    if (!in.readValue(i)) return nullptr;
    if (i >= 0) return colorTable.predefinedColor(i < kPredefinedColors ? i : 0);
    int32_t j = 0;
    if (!in.readValue(j)) return nullptr;
    if (j >= 0) {
        if (j > kMaxColorSlot) return nullptr;
        SpTcolor* known = colorOfFileSlot(j + shift, slots);
        return known ? known : colorTable.predefinedColor(0);
    }
    float rgba[4] = {};
    if (!in.readBytes(rgba, sizeof rgba)) return nullptr;
    if (version <= 110) {
        uint8_t skipped[4];
        if (!in.readBytes(skipped, sizeof skipped)) return nullptr;
    }
    int32_t nameLength = 0;
    if (!in.readValue(nameLength) || nameLength < 0 || nameLength > kMaxColorNameLength) return nullptr;
    char name[kMaxColorNameLength];
    if (nameLength > 0 && !in.readBytes(name, static_cast<size_t>(nameLength))) return nullptr;
    int32_t slot = 0;
    if (!in.readValue(slot) || slot < 0 || slot > kMaxColorSlot) return nullptr;
    auto* color = new SpTcolor(rgba[0], rgba[1], rgba[2], rgba[3]);
    placeReadColor(color, slot + shift, slots);
    return color;
}
