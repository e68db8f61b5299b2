// A stand-in display for the annotation tests: a box-shaped stroke font (0.6 x height per
// character), a fixed view for unprojection, and a record of the GL calls; restored on leaving.
#pragma once
#include "modeldb/SpTdbDRAWINGbase.h"

#include <array>
#include <vector>

namespace qvxtest {

// Lets annotation code run without a window: the constructor fills the global annotationHooks with
// stubs, and the destructor puts default hooks back. The stubs capture nothing and reach the
// object through the static current pointer, so one display may be alive at a time. Tests set the
// public fields to steer the answers and read the recorded vectors afterwards.
struct AnnotationDisplay {
    struct Call {
        int32_t primitive;
        std::vector<double> points;
    };
    std::vector<Call> arrays;
    std::vector<std::array<double, 16>> matrices;
    std::vector<int> names; // pushes as -1 - name, loads as the name, pops as -100
    int32_t flags = 0;
    double halfHeight = 10.0;
    double printScale = 1.0;
    int32_t viewport[4] = {0, 0, 800, 600};
    // Window (x, y, depth) -> model: x / 10, y / 10, -depth (one model unit per 10 pixels).
    bool rayAvailable = true;
    double viewDirection[3] = {0, 0, -1};

    AnnotationDisplay();
    ~AnnotationDisplay();
    AnnotationDisplay(const AnnotationDisplay&) = delete;
    AnnotationDisplay& operator=(const AnnotationDisplay&) = delete;

    static AnnotationDisplay* current;
};

inline AnnotationDisplay* AnnotationDisplay::current = nullptr;

inline AnnotationDisplay::AnnotationDisplay()
{
    current = this;
    SpTannotationHOOKS h;
    h.computeTextHeight = [](SpTtextSTRING& t) { return t.height = t.pointSize / 72.0; };
    // The width builds on t.height, so the height has to be computed first. Three characters at 36
    // points are 0.5 high and 0.9 wide.
    h.computeTextWidth = [](SpTtextSTRING& t) { return t.width = 0.6 * t.height * t.text.textLength(); };
    h.appendTextStrokes = [](const SpTtextSTRING& t, SpTpolylineSET& set, int32_t) {
        // A negative point size means that the stored height and width apply. Otherwise both are
        // worked out here, so the strokes do not depend on the two hooks above having run.
        const double ht = t.pointSize >= 0 ? t.pointSize / 72.0 : t.height;
        const double w = t.pointSize >= 0 ? 0.6 * ht * t.text.textLength() : t.width;
        const double corners[5][2] = {{0, 0}, {w, 0}, {w, ht}, {0, ht}, {0, 0}};
        for (const auto& c : corners) {
            double p[3];
            for (int k = 0; k < 3; ++k) p[k] = t.origin[k] + c[0] * t.xAxis[k] + c[1] * t.yAxis[k];
            set.appendPoint(p);
        }
        // Ends the box, so that whatever is appended next is not joined to it.
        set.appendPenUp();
    };
    h.displayFlags = [] { return current->flags; };
    h.viewHalfHeight = [] { return current->halfHeight; };
    h.printScale = [] { return current->printScale; };
    h.drawArrays = [](int32_t primitive, const double* points, int32_t first, int32_t count) {
        // first and count are in points of three doubles: first 2 and count 4 copy doubles 6 to
        // 17. The copy stays valid when the caller reuses its buffer.
        current->arrays.push_back({primitive, std::vector<double>(points + 3 * first, points + 3 * (first + count))});
    };
    h.multMatrix = [](const double* m) {
        std::array<double, 16> copy;
        std::copy(m, m + 16, copy.begin());
        current->matrices.push_back(copy);
    };
    // The offset of one keeps a push of name 0 (-1) apart from a load of name 0 (0).
    h.pushName = [](uint32_t n) { current->names.push_back(-1 - int(n)); };
    h.loadName = [](uint32_t n) { current->names.push_back(int(n)); };
    h.popName = [] { current->names.push_back(-100); };
    h.getViewport = [](int32_t* v) {
        std::copy(current->viewport, current->viewport + 4, v);
        return true;
    };
    h.unproject = [](double x, double y, double depth, double* p) {
        p[0] = x / 10;
        p[1] = y / 10;
        p[2] = -depth;
        return true;
    };
    h.unprojectPickRay = [](double, double, double* direction, double* up) {
        if (!current->rayAvailable) return false;
        std::copy(current->viewDirection, current->viewDirection + 3, direction);
        up[0] = 0;
        up[1] = 1;
        up[2] = 0;
        return true;
    };
    annotationHooks = h;
}

inline AnnotationDisplay::~AnnotationDisplay()
{
    annotationHooks = SpTannotationHOOKS();
    current = nullptr;
}

} // namespace qvxtest
