// The hole markers and ID labels of the hole list window, and their removal.
#include "repair/SpTcosmeticHOLE.h"

#include "display/ViewState.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbFACE.h"
#include "repair/SpTahole.h"
#include "repair/SpTholeLISTdata.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

namespace {

// Builds the drawn aids for listed holes and takes them out of the cosmetic list again. A marker
// gathers its parts when it is constructed, from the list entry and from a walk over the hole's
// faces, and drawing then only replays them in a fixed colour, ignoring the one passed in. The ID
// labels live in two arrays filled in step, so an index found in one is valid in the other.
// Removal and lookup go by an item's kind, and for a single marker also by its row.
void setGlColor(const SpTcolor* color)
{
    if (color) glColor4f(color->red, color->green, color->blue, color->alpha);
}

// The direction the view looks along at the window's corner; false without a view.
bool viewDirection(double* direction)
{
    if (!annotationHooks.unprojectPickRay) return false;
    double up[3];
    if (!annotationHooks.unprojectPickRay(0.0, 0.0, direction, up)) return false;
    return normalizeVector(direction, direction, 3) == kVecOk;
}

} // namespace

SpTcosmeticHOLE::SpTcosmeticHOLE(const SpTahole& hole, const SpTholeLISTentry& entry, int32_t listRow, bool withAxis)
    : SpTcosmeticGRAPHIC(kCosmeticHole), row(listRow), drawAxis(withAxis ? 1 : 0),
      points(std::max<int32_t>(1, int32_t(entry.steps.size())))
{
    for (const SpTholeSTEProw& step : entry.steps) {
        SpTrefHOLDER<SpTcosmeticPOINT2> cross(new SpTcosmeticPOINT2(step.point));
        points.append(cross.get());
    }
    if (!entry.steps.empty()) {
        // The arrow's length follows the view: at a half height of 50 the far point lies 0.4 * 50
        // = 20 along the axis from the first section point. A half height that is not positive
        // counts as 1.
        const double h = viewState.halfHeight > 0.0f ? double(viewState.halfHeight) : 1.0;
        const double* P0 = entry.steps.front().point;
        double P1[3], N[3], sideways[3];
        for (int k = 0; k < 3; ++k) P1[k] = P0[k] + 0.4 * h * entry.axis[k];
        // Without a view, a direction perpendicular to the axis stands in, so the cross product
        // below cannot vanish.
        if (!viewDirection(N)) perpendicularUnitVector(entry.axis, N);
        crossProduct(sideways, entry.axis, N);
        // The head goes at the far point: the arrow is built from there back to the mouth.
        arrow.count = buildArrowSegments(P1, P0, N, arrow.segment(0), sideways, true, h);
    }
    SpTholeFACEiter walk;
    walk.start(&hole);
    // A shared face that the walk yields twice gets two highlights.
    while (SpTdbFACE* face = walk.next()) {
        SpTrefHOLDER<SpTcosmeticENT> mark(new SpTcosmeticENT(face, nullptr, 0));
        faceMarks.append(mark.get());
    }
}

void SpTcosmeticHOLE::draw(SpTcolor* color)
{
    (void)color;
    SpTcolor* own = colorTable.predefinedColor(35);
    setGlColor(own);
    if (drawAxis) {
        arrow.draw(own);
        for (int32_t i = 0; i < points.count; ++i)
            if (points.items[i]) points.items[i]->draw(own);
    }
    for (int32_t i = 0; i < faceMarks.count; ++i)
        if (faceMarks.items[i]) faceMarks.items[i]->draw(own);
}

SpTcosmeticHOLEids::SpTcosmeticHOLEids(const SpTholeLISTdata& list)
    : SpTcosmeticGRAPHIC(kCosmeticHoleIds), ids(std::max<int32_t>(1, int32_t(list.entries.size()))),
      labels(std::max<int32_t>(1, int32_t(list.entries.size())))
{
    setEntries(list);
}

void SpTcosmeticHOLEids::setEntries(const SpTholeLISTdata& list)
{
    ids.count = 0;
    labels.count = 0;
    const double size = annotationDefaultTextSize();
    for (const auto& entry : list.entries) {
        ids.append(entry->id);
        SpTtextSTRING label;
        label.text = SpTwstr::fromUtf8(std::to_string(entry->id));
        // An entry without steps still gets a label, at the default origin; leaving it out would
        // shift the labels against the IDs.
        if (!entry->steps.empty()) std::copy(entry->steps.front().point, entry->steps.front().point + 3, label.origin);
        label.pointSize = size;
        labels.append(label);
    }
}

void SpTcosmeticHOLEids::removeId(int32_t id)
{
    const int32_t at = ids.indexOf(id);
    if (at < 0) return;
    ids.removeAt(at);
    labels.removeAt(at);
}

void SpTcosmeticHOLEids::setTextSize(double size)
{
    for (int32_t i = 0; i < labels.count; ++i) labels.items[i].pointSize = size;
}

void SpTcosmeticHOLEids::draw(SpTcolor* color)
{
    (void)color;
    setGlColor(colorTable.predefinedColor(2));
    for (int32_t i = 0; i < labels.count; ++i) drawTextString(labels.items[i], true);
}

bool removeHoleMarkers(SpTcosmeticLIST& list, int32_t row)
{
    bool removed = false;
    for (int32_t i = 0; i < list.count; ++i) {
        const SpTcosmeticGRAPHIC* item = list.items[i];
        if (!item || item->kind != kCosmeticHole) continue;
        if (row >= 0 && static_cast<const SpTcosmeticHOLE*>(item)->row != row) continue;
        // The next item moves into the freed slot, so the index steps back to examine it;
        // otherwise the second of two adjacent markers would be passed over.
        list.releaseAt(i--);
        removed = true;
        if (row >= 0) return true;
    }
    return removed;
}

SpTcosmeticHOLEids* findHoleIds(const SpTcosmeticLIST& list)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (list.items[i] && list.items[i]->kind == kCosmeticHoleIds) return static_cast<SpTcosmeticHOLEids*>(list.items[i]);
    return nullptr;
}
