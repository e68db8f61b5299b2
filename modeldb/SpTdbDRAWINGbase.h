// The annotation base: the text-line record, the polyline set with pen-up marks, the display
// hooks that lay out stroke text and issue every GL call of the annotations, and the base class
// whose placement and five operations let the display, extents and units treat annotations alike.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbENTITY.h"

#include <cfloat>
#include <cstdint>

class SpTgeomBSPLcrv;

// Points of 3 coordinates; a point whose x is DBL_MAX is a pen-up mark that ends a polyline.
class SpTpolylineSET {
public:
    explicit SpTpolylineSET(int32_t growStep = 384) : coordinates(growStep) {}

    void appendPoint(const double* p);
    void appendPoint(double x, double y, double z);
    void appendPenUp();
    int32_t pointCount() const { return coordinates.count / 3; }
    const double* point(int32_t i) const { return coordinates.items + 3 * i; }
    double* point(int32_t i) { return coordinates.items + 3 * i; }
    static bool isPenUp(const double* p) { return p[0] == DBL_MAX; }
    // Every point from the first given one on, pen-up marks excepted, mapped by the matrix.
    void transformFrom(int32_t firstPoint, const SpTviewMATRIX& matrix);
    // The line strips drawn: (first point, point count) of every run of at least 2 points that a
    // pen-up mark or the end closes; a final run after the last mark needs 2 points as well.
    template <class F>
    void forEachStrip(F&& strip) const
    {
        int32_t start = 0;
        const int32_t n = pointCount();
        if (n < 2) return;
        for (int32_t i = 0; i < n; ++i) {
            if (!isPenUp(point(i))) continue;
            if (i - start >= 2) strip(start, i - start);
            start = i + 1;
        }
        if (n - start >= 2) strip(start, n - start);
    }

    SpTbasicARRAY<double> coordinates;
    int32_t coordsPerPoint = 3;
};

// Layout modes of the stroke text: 2 from the origin, 3 centred horizontally, 4 centred both ways.
enum SpTtextLAYOUT : int32_t { kTextFromOrigin = 2, kTextCentredX = 3, kTextCentred = 4 };

// One line of annotation text with its frame, font and sizes.
class SpTtextSTRING {
public:
    SpTtextSTRING() = default;

    // The height and width the display computes from the point size (the stored ones when the
    // point size is negative); both are stored in the record.
    double currentHeight();
    double currentWidth();
    // The strokes of the line (nothing without a stroke-font layout).
    void appendStrokes(SpTpolylineSET& set, int32_t mode) const;
    // Widens the box by origin +- m (x axis + y axis), m the larger of height and width.
    void widenBox(SpTboxREC& box) const;
    void scale(double factor);

    SpTwstr text;
    double origin[3] = {0, 0, 0};
    double xAxis[3] = {1, 0, 0};
    double yAxis[3] = {0, 1, 0};
    double zAxis[3] = {0, 0, 1};
    int32_t font = 0;
    double slantAngle = 1.5707963267948966;
    double rotationAngle = 0.0;
    double pointSize = 0.0;
    double height = 0.0;
    double width = 0.0;
    uint32_t mirrorCode = 0;
    uint8_t verticalFlag = 0;
};

// Text lines are stored as UTF-16 with their terminator; files of version 120 and older hold
// single-byte text. Files older than 110 take the default text size for positive point sizes.
bool writeTextString(SpTdbWRITEstream& out, const SpTtextSTRING& line);
bool readTextString(SpTdbREADstream& in, SpTtextSTRING& line);
// The arrays of text lines: header, then each record.
bool writeTextArray(SpTdbWRITEstream& out, const SpTbasicARRAY<SpTtextSTRING>& lines);
bool readTextArray(SpTdbREADstream& in, SpTbasicARRAY<SpTtextSTRING>& lines);
// Longest text line a file may hold, in UTF-16 units with the terminator.
constexpr int32_t kMaxTextLineUnits = 1 << 20;

// GL primitives of the annotation vertex arrays.
enum SpTglPRIMITIVE : int32_t { kGlLines = 1, kGlLineStrip = 3 };

// What the annotations ask of the display: the stroke-font layout, display state, and every GL
// call. Null members do nothing (batch runs and tests without a display).
struct SpTannotationHOOKS {
    // Stroke font: height and width from the point size (stored in the record and returned).
    double (*computeTextHeight)(SpTtextSTRING& line) = nullptr;
    double (*computeTextWidth)(SpTtextSTRING& line) = nullptr;
    void (*appendTextStrokes)(const SpTtextSTRING& line, SpTpolylineSET& set, int32_t mode) = nullptr;
    // Single-byte text of an old file in a font the font layer decodes itself.
    bool (*decodeFontText)(int32_t font, const char* bytes, int32_t n, SpTwstr& text) = nullptr;
    // Display state.
    int32_t (*displayFlags)() = nullptr;
    double (*viewHalfHeight)() = nullptr;
    // Output pixels per screen pixel while printing or writing an image; 1 otherwise.
    double (*printScale)() = nullptr;
    bool (*isPickTypeAccepted)(int32_t type, SpTdrawPATH* path) = nullptr;
    // Appends the annotation to the selection list and loads its index there as the GL name.
    void (*addPickCandidate)(SpTdbTOPent& entity, SpTpickCANDIDATES* picked) = nullptr;
    // The default text size (setting "TextSize").
    int32_t* defaultTextSize = nullptr;
    // GL.
    void (*setColor)(SpTcolor* color) = nullptr;
    // Light 0 off, light 1 on.
    void (*setAnnotationLights)() = nullptr;
    void (*pushMatrix)() = nullptr;
    void (*popMatrix)() = nullptr;
    void (*loadIdentity)() = nullptr;
    // 16 doubles in GL order (the memory order of SpTviewMATRIX).
    void (*multMatrix)(const double* m16) = nullptr;
    bool (*getModelview)(double* m16) = nullptr;
    void (*drawArrays)(int32_t primitive, const double* points, int32_t first, int32_t count) = nullptr;
    void (*pushName)(uint32_t name) = nullptr;
    void (*loadName)(uint32_t name) = nullptr;
    void (*popName)() = nullptr;
    // x, y, width, height.
    bool (*getViewport)(int32_t* viewport) = nullptr;
    bool (*unproject)(double windowX, double windowY, double depth, double* point) = nullptr;
    bool (*unprojectPickRay)(double windowX, double windowY, double* direction, double* screenUp) = nullptr;
    // A B-spline curve as a tessellated line strip.
    void (*drawCurveStrip)(SpTgeomBSPLcrv& curve) = nullptr;
};
extern SpTannotationHOOKS annotationHooks;

// The default text size, 18 until the shell connects its setting.
int32_t annotationDefaultTextSize();
// Shared drawing steps of every annotation.
int32_t annotationDisplayFlags();
void glPushMatrixHook();
void glPopMatrixHook();
void glMultMatrixHook(const SpTviewMATRIX& m);
void glLoadNameHook(uint32_t name);
void drawPolylineSet(const SpTpolylineSET& set);
void drawTextString(SpTtextSTRING& line, bool facingViewer);
// Points sampled along a curve for extents and exports, then a pen-up mark.
void appendCurvePolyline(SpTgeomBSPLcrv& curve, SpTpolylineSET& set);
void drawCurveStripHook(SpTgeomBSPLcrv& curve);
// Map every point of a strided array through the matrix into the box.
void widenBoxByPoints(SpTboxREC& box, const double* points, int32_t count, const SpTviewMATRIX* matrix);
// The translation row times the factor.
void scaleTranslation(SpTviewMATRIX& m, double factor);
bool isIdentityWithin(const SpTviewMATRIX& m, double tolerance);

// Display flag 0x200000: only non-annotations are drawn; 0x1000: dimension texts face the viewer.
constexpr int32_t kOnlyNonAnnotations = 0x200000;
constexpr int32_t kTextsFaceViewer = 0x1000;

// Makes the drawing and annotation classes known to the native reader's factory.
void registerAnnotationMakers();

class SpTdbDRAWINGbase : public SpTdbTOPent {
public:
    // With a model the annotation is registered there and named (automatically for null).
    SpTdbDRAWINGbase(int32_t typeCode, SpTdbMODEL* owner, const char16_t* name);
    // Type, placement, blanked byte and colour; registered in the target under an automatic name.
    SpTdbDRAWINGbase(const SpTdbDRAWINGbase& source, SpTdbMODEL* target);

    // Top-entity part, then the placement (16 doubles).
    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    SpTdbTOPent* cloneInto(SpTdbMODEL*) override { return nullptr; }
    bool isDrawingMember() const override { return true; }
    bool isAnnotation() const override { return true; }
    // annotationBox mapped through the placement; a new box the caller frees.
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX& matrix) override;
    void buildDisplayList(double, double, bool) override {}
    void draw(SpTdrawPATH* path, SpTcolor* current) override;
    void drawForSelection(SpTdrawPATH* path, SpTpickCANDIDATES* picked) override;
    // Once per "xformed" mark: the placement's translation row and the annotation's lengths.
    void scaleUniformOnce(double factor) override;

    // In the annotation's own coordinates.
    virtual void drawAnnotation() = 0;
    virtual void drawAnnotationForPick() { drawAnnotation(); }
    virtual void collectExtentPoints(SpTpolylineSET& set) = 0;
    // A box the caller frees when ownedByCaller is set.
    virtual SpTboxREC* annotationBox(bool& ownedByCaller) = 0;
    virtual void scaleAnnotation(double factor) = 0;

    // The graphics as polylines in model coordinates: through the placement, the instances of
    // the path, then the extra matrix.
    void collectPlacedPolylines(const SpTviewMATRIX* extra, const SpTdrawPATH* path, SpTpolylineSET& set);

    SpTviewMATRIX placement;
};
