// Shared RGBA colours and the program-wide colour table: the 37 predefined colours, the body
// palette, the current/background/edge colours, find-or-add with alpha quantisation, nearest
// matches, and the colour reference of the native file.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTattri.h"

#include <cstdint>
#include <unordered_map>

class SpTdbREADstream;
class SpTdbWRITEstream;

constexpr int32_t kPredefinedColors = 37;
constexpr int32_t kPaletteSize = 29;
// Alpha below this counts as translucent.
constexpr float kTranslucentAlpha = 0.975f;

class SpTcolor : public SpTrCOUNT {
public:
    // Counts itself as translucent (and sets the display flag) when alpha is below 0.975.
    SpTcolor(float red, float green, float blue, float alpha = 1.0f);
    ~SpTcolor() override;

    bool isTranslucent() const { return alpha < kTranslucentAlpha; }

    float red, green, blue, alpha;
    SpTattriLIST attributes;
};

class SpTcolorTABLE {
public:
    SpTcolorTABLE();
    ~SpTcolorTABLE();
    SpTcolorTABLE(const SpTcolorTABLE&) = delete;
    SpTcolorTABLE& operator=(const SpTcolorTABLE&) = delete;

    // Nearest colour over slots [first, end) within the tolerance (none beyond tolerance²):
    // alpha within 0.025, black (1) and white (8) count four times; the first of equals wins.
    SpTcolor* findNearest(double r, double g, double b, double a, int32_t first, int32_t end,
                          double tolerance, int32_t* firstEmpty) const;
    // Alpha 1 over slots 0 to 30.
    SpTcolor* findNearestBasic(double r, double g, double b, double tolerance) const;
    // Predefined 0-8 unchanged; anything else the nearest of 1-8.
    SpTcolor* nearestIgesColor(SpTcolor* color) const;
    // Highest slot holding the colour, -1 when absent.
    int32_t indexOf(const SpTcolor* color) const;

    void setCurrentColor(SpTcolor* color) { replace(currentColor, color); }
    void setBackgroundColor(SpTcolor* color) { replace(backgroundColor, color); }
    void setOneSidedEdgeColor(SpTcolor* color) { replace(oneSidedEdgeColor, color); }
    void setTwoSidedEdgeColor(SpTcolor* color) { replace(twoSidedEdgeColor, color); }

    // Empty predefined slots get their colour back; then empty slots are removed, order kept.
    void reset();
    SpTcolor* predefinedColor(int32_t n) const { return n >= 0 && n < kPredefinedColors ? predefined[n] : nullptr; }
    // Puts the colour into a slot (growing the table); the slot's former colour loses its place.
    void storeInSlot(SpTcolor* color, int32_t slot);
    // The colour leaves every slot that holds it (a dying colour).
    void forget(const SpTcolor* color);
    // Counts the translucent colours and keeps the display flag in step.
    void countTranslucent(int32_t delta);

    SpTcolor* palette[kPaletteSize];
    int32_t paletteIndex = 0;
    int32_t paletteSize = kPaletteSize;
    float clipPlaneColor[4] = {0.5f, 0.5f, 1.0f, 0.4f};
    float intersectionColor[3] = {0.0f, 0.0f, 1.0f};
    int32_t translucentCount = 0;
    SpTcolor* currentColor = nullptr;
    SpTcolor* backgroundColor = nullptr;
    SpTcolor* oneSidedEdgeColor = nullptr;
    SpTcolor* twoSidedEdgeColor = nullptr;
    SpTbasicARRAY<SpTcolor*> colors{258};
    SpTcolor* predefined[kPredefinedColors];

private:
    static void replace(SpTcolor*& slot, SpTcolor* color);
    bool m_closing = false;
};

extern SpTcolorTABLE colorTable;

// Finds a colour within the tolerance or adds a new one (alpha quantised to 0, 1 or a multiple
// of 0.05). A match is returned without an added reference.
SpTcolor* findOrAddColor(double r, double g, double b, double tolerance, double alpha);
// The quantised alpha findOrAddColor uses.
double quantizeAlpha(double alpha);
// 0.299 dr² + 0.587 dg² + 0.114 db², in double, returned as float.
float colorDistance(double r1, double g1, double b1, double r2, double g2, double b2);
// The predefined colour of 1-30 farthest from the given one (first on ties); 0 when all are 0 away.
SpTcolor* getContrastingColor(double r, double g, double b);
// Highlight colour of pick set n.
SpTcolor* getCycleColor(int32_t n);
bool isPickColor(const SpTcolor* color);
int32_t pickColorNumber(const SpTcolor* color);
bool isPredefinedColor(const SpTcolor* color);
int32_t predefinedColorNumber(const SpTcolor* color);
// "Color Objects/Bodies": 20 random swaps, then 25 to 29 palette entries in use.
void shuffleBodyPalette();
// Restarts the palette's random sequence (a new model seeds it with 1).
void seedPaletteRandom(uint32_t seed);

// Marks a colour written to the native file; filled by the conversion-mark stack. Without it
// the mark is added directly and the writer removes it.
extern void (*markColorConverted)(SpTcolor* color, int32_t slot);

// The colour reference of the native file. readColor answers null for a corrupt record.
// With a slot map, file slots resolve through it and new colours take free table slots, so a
// read never displaces a live colour of an earlier input.
using SpTcolorSLOTmap = std::unordered_map<int32_t, SpTcolor*>;
bool writeColor(SpTcolor* color, SpTdbWRITEstream& out);
SpTcolor* readColor(SpTdbREADstream& in, int32_t version, SpTcolorSLOTmap* slots = nullptr);
