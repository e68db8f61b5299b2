// Drawings: placed views, members, the sheet walks and the native record.
#include "modeldb/SpTdbDRAWING.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/BoxHelpers.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The sheet matrix in GL order: turned by a, scaled by s, moved to (x, y); a zero third column
// flattens the view unless its depth is kept.
void sheetMatrix(double a, double s, double x, double y, bool keepDepth, double* m16)
{
    // The array is column by column, so elements 12 and 13 carry the move. With a = 90 degrees, s
    // = 2 and (x, y) = (10, 5), c is about 0 and n is 2, so the point (1, 0, 7) lands on (10, 7)
    // with depth 0, or depth 7 when kept. Depth is never scaled by s.
    const double c = s * std::cos(a), n = s * std::sin(a);
    const double m[16] = {c, n, 0, 0, -n, c, 0, 0, 0, 0, keepDepth ? 1.0 : 0.0, 0, x, y, 0, 1};
    std::copy(m, m + 16, m16);
}

// Hands back a borrowed pointer, so readNative adds the reference itself. The range check comes
// first because the node is dereferenced at once; a position equal to the view count is already
// outside.
SpTview* viewAtPosition(SpTdbMODEL* model, int32_t position)
{
    if (!model || position < 0 || position >= model->countViews()) return nullptr;
    return model->getViews().nodeAt(position)->value;
}

// Finds the view by pointer identity, counting along the model's list. A null model, a null view
// or an unlisted view gives -1, which viewAtPosition turns back into null on reading.
int32_t viewPosition(SpTdbMODEL* model, const SpTview* view)
{
    if (!model || !view) return -1;
    int32_t i = 0;
    for (SpTpLiter<SpTview> it(model->getViews()); it.advance(); ++i)
        if (it.item() == view) return i;
    return -1;
}

void warnDroppedView(int32_t position)
{
    msgLog.appendWarningTag().appendNarrowText("A drawing names view position ").appendInt(position);
    msgLog.appendNarrowText(", which the file's view list does not hold; that view placement is left out.");
    msgLog.endLine();
}

} // namespace

SpTdbDRAWING::SpTdbDRAWING() : SpTdbTOPent(kTypeDrawing, nullptr), views(5), origins(6), angles(6), members(5)
{
    drawingMember = 1;
}

// Sizes the origins for three numbers per view, and falls back to room for one view or member when
// a count is zero or negative.
SpTdbDRAWING::SpTdbDRAWING(SpTdbNAMEregistry* registry, const char16_t* name, int32_t viewCount, int32_t memberCount)
    : SpTdbTOPent(kTypeDrawing, nullptr),
      views(std::max(viewCount, 1)),
      origins(viewCount > 0 ? 3 * viewCount : 3),
      angles(std::max(viewCount, 1)),
      members(std::max(memberCount, 1))
{
    drawingMember = 1;
    setName(registry, name);
}

// Gives back the references taken for the views by addView or readNative, and those held on the
// members.
SpTdbDRAWING::~SpTdbDRAWING()
{
    for (int32_t i = 0; i < views.count; ++i) SpTrCOUNT::release(views.items[i]);
    members.releaseAll();
}

// Views, origins and angles run in parallel: view i owns angles[i] and origins[3i] to origins[3i +
// 2], so the second view's x sits at origins[3]. All three must grow together. Nothing rejects a
// repeated view, so one view can be placed several times.
void SpTdbDRAWING::addView(SpTview* view, double x, double y, double angle)
{
    SpTrCOUNT::addRef(view);
    views.append(view);
    origins.append(x);
    origins.append(y);
    origins.append(0.0);
    angles.append(angle);
}

void SpTdbDRAWING::addEntity(SpTdbTOPent* entity)
{
    if (!entity || members.indexOf(entity) >= 0) return;
    // The drawing's own reference comes first, so the entity stays held while the model's slot and
    // the views let go of it.
    SpTrCOUNT::addRef(entity);
    members.append(entity);
    entity->drawingMember = 1;
    if (SpTdbMODEL* model = entity->ownerModel) {
        model->releaseEntitySlot(entity);
        // Taken out of the model's views because drawViews draws view members and then the
        // drawing's members; an entity in both would appear twice.
        for (SpTpLiter<SpTview> it(model->getViews()); it.advance();) it.item()->removeMember(entity);
    }
}

bool SpTdbDRAWING::removeMember(SpTdbTOPent* entity)
{
    // Null is turned away before the search, since slots emptied by earlier removals hold null
    // themselves.
    const int32_t i = entity ? members.indexOf(entity) : -1;
    if (i < 0) return false;
    // The slot is emptied rather than closed up, so other members keep their positions and loops
    // over members have to skip nulls. Clearing it before the release leaves no dangling pointer
    // in the array.
    members.items[i] = nullptr;
    SpTrCOUNT::release(entity);
    return true;
}

// An index out of range yields a null view, a null origin and angle 0. The view is borrowed, and
// the origin points into the array's own storage, so don't keep it across an addView.
void SpTdbDRAWING::getView(int32_t i, SpTview*& view, const double*& origin, double& angle) const
{
    view = nullptr;
    origin = nullptr;
    angle = 0.0;
    if (i < 0 || i >= views.count) return;
    view = views.items[i];
    origin = origins.items + coordsPerOrigin * i;
    angle = angles.items[i];
}

bool SpTdbDRAWING::viewsShow(const SpTdbTOPent* entity) const
{
    for (int32_t i = views.count - 1; i >= 0; --i)
        if (views.items[i] && views.items[i]->members.indexOf(const_cast<SpTdbTOPent*>(entity)) >= 0) return true;
    return false;
}

// Placed views alone don't make a drawing non-empty: it takes a live member here or in one of the
// views.
bool SpTdbDRAWING::isEmpty() const
{
    for (int32_t i = 0; i < members.count; ++i)
        if (members.items[i]) return false;
    for (int32_t i = 0; i < views.count; ++i) {
        const SpTview* view = views.items[i];
        for (int32_t j = 0; view && j < view->members.count; ++j)
            if (view->members.items[j]) return false;
    }
    return true;
}

void SpTdbDRAWING::copyBoundingBox(SpTboxREC& box)
{
    bool frees = false;
    // getBoundingBox sets the flag to true on every call and returns a new box, so ownership is
    // taken without testing it.
    std::unique_ptr<SpTboxREC> own(getBoundingBox(frees, true, nullptr));
    box = *own;
}

// Shared walk behind draw and drawForSelection, which differ only in the callable, so what is
// picked is placed exactly like what is drawn.
template <class DRAW>
void SpTdbDRAWING::drawViews(DRAW&& drawEntity)
{
    for (int32_t i = 0; i < views.count; ++i) {
        SpTview* view = views.items[i];
        if (!view) continue;
        const double* o = origins.items + coordsPerOrigin * i;
        double sheet[16];
        sheetMatrix(angles.items[i], view->scale, o[0], o[1], false, sheet);
        glPushMatrixHook();
        if (annotationHooks.multMatrix) annotationHooks.multMatrix(sheet);
        // Multiplied in after the sheet matrix, so points pass through the view's matrix first and
        // are then scaled, turned, moved and flattened.
        glMultMatrixHook(view->matrix);
        bool markups = false;
        // Markups are only noted in this pass; they need a different sheet matrix and are drawn in
        // a second pass, after the view's other members.
        for (int32_t j = view->members.count - 1; j >= 0; --j) {
            SpTdbTOPent* e = view->members.items[j];
            if (!e) continue;
            if (e->type == kTypeMarkup)
                markups = true;
            else
                drawEntity(e);
        }
        if (markups) {
            // Markups keep their depth: the same sheet without the flattening.
            glPopMatrixHook();
            glPushMatrixHook();
            sheetMatrix(angles.items[i], view->scale, o[0], o[1], true, sheet);
            if (annotationHooks.multMatrix) annotationHooks.multMatrix(sheet);
            glMultMatrixHook(view->matrix);
            for (int32_t j = view->members.count - 1; j >= 0; --j) {
                SpTdbTOPent* e = view->members.items[j];
                if (e && e->type == kTypeMarkup) drawEntity(e);
            }
        }
        // Balances whichever push is current, the first one or the one made for the markups.
        glPopMatrixHook();
    }
    // The drawing's own members lie directly in sheet coordinates, so they are drawn once the view
    // matrices are popped.
    for (int32_t i = 0; i < members.count; ++i)
        if (members.items[i]) drawEntity(members.items[i]);
}

void SpTdbDRAWING::draw(SpTdrawPATH*, SpTcolor* current)
{
    if (annotationDisplayFlags() & kOnlyNonAnnotations) return;
    drawViews([&](SpTdbTOPent* e) { e->draw(nullptr, current); });
}

void SpTdbDRAWING::drawForSelection(SpTdrawPATH*, SpTpickCANDIDATES* picked)
{
    if (annotationDisplayFlags() & kOnlyNonAnnotations) return;
    drawViews([&](SpTdbTOPent* e) { e->drawForSelection(nullptr, picked); });
}

SpTboxREC* SpTdbDRAWING::getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH*)
{
    callerFrees = true;
    auto box = std::make_unique<SpTboxREC>(3);
    for (int32_t i = 0; i < views.count; ++i) {
        SpTview* view = views.items[i];
        if (!view) continue;
        SpTboxREC viewBox(3);
        view->widenBox(viewBox, visibleOnly, nullptr);
        // An empty box is skipped so that a view without content doesn't stretch the result to its
        // spot on the sheet.
        if (viewBox.isEmpty()) continue;
        // The view's matrix, then its scale and angle on the sheet, then its spot.
        SpTviewMATRIX m(view->matrix);
        if (view->scale != 1.0) m = SpTviewMATRIX(view->scale, view->scale, view->scale).premultiplied(m);
        if (angles.items[i] != 0.0) m = SpTviewMATRIX(angles.items[i], 2).premultiplied(m);
        // Added to the translation row after scale and angle, so the origin itself is neither
        // scaled nor turned.
        m.m[3][0] += origins.items[coordsPerOrigin * i];
        m.m[3][1] += origins.items[coordsPerOrigin * i + 1];
        transformBox(&viewBox, m);
        // Depth is dropped to match the flattened sheet.
        viewBox.minCorner[2] = 0.0;
        viewBox.maxCorner[2] = 0.0;
        extendBoxByBox(box.get(), &viewBox);
    }
    for (int32_t i = 0; i < members.count; ++i) {
        SpTdbTOPent* member = members.items[i];
        if (!member || (visibleOnly && member->blanked)) continue;
        widenBoxByEntity(*box, member, false, nullptr);
    }
    return box.release();
}

int32_t SpTdbDRAWING::countItems()
{
    int32_t n = 0;
    for (int32_t i = 0; i < members.count; ++i) n += members.items[i] ? 1 : 0;
    return n;
}

void SpTdbDRAWING::scaleUniformOnce(double factor)
{
    // The mark makes a repeated call harmless: with factor 2 an origin (3, 1, 0) becomes (6, 2,
    // 0), and a second call returns here until clearTransformedMark has run.
    if (findAttribute(attributes, "xformed").present()) return;
    addAttribute(attributes, "xformed", kAttriInt32, SpTattriVALUE::ofInt32(1));
    // Only the view's translation is scaled along with the origins; its scale on the sheet is not
    // changed here.
    for (int32_t i = 0; i < views.count; ++i)
        if (views.items[i]) views.items[i]->scaleTranslation(factor);
    for (int32_t i = 0; i < origins.count; ++i) origins.items[i] *= factor;
    for (int32_t i = 0; i < members.count; ++i)
        if (members.items[i]) members.items[i]->scaleUniformOnce(factor);
}

// Needed between two intended scalings, as scaleUniformOnce does nothing while the mark is
// present. The views and members are cleared too.
void SpTdbDRAWING::clearTransformedMark()
{
    removeAttribute(attributes, "xformed");
    for (int32_t i = 0; i < views.count; ++i)
        if (views.items[i]) removeAttribute(views.items[i]->attributes, "xformed");
    for (int32_t i = 0; i < members.count; ++i)
        if (members.items[i]) members.items[i]->clearTransformedMark();
}

void SpTdbDRAWING::reassignOwnerModel(SpTdbMODEL* model)
{
    for (int32_t i = 0; i < members.count; ++i)
        if (members.items[i]) members.items[i]->reassignOwnerModel(model);
}

SpTdbTOPent* SpTdbDRAWING::findMemberOfType(int32_t code) const
{
    for (int32_t i = 0; i < members.count; ++i)
        if (members.items[i] && members.items[i]->type == code) return members.items[i];
    return nullptr;
}

// Views are stored as positions in the model's view list, not as records, so the list's order must
// be the same when the drawing is read back. The order of the arrays here is the order readNative
// expects.
bool SpTdbDRAWING::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbTOPent::writeNative(out)) return false;
    SpTdbMODEL* model = out.model() ? out.model() : ownerModel;
    writeArrayHeader(out, arrayHeaderOf(views));
    for (int32_t i = 0; i < views.count; ++i) out.writeValue<int32_t>(viewPosition(model, views.items[i]));
    writeArrayHeader(out, arrayHeaderOf(origins));
    if (origins.count > 0) out.writeBytes(origins.items, 8 * static_cast<size_t>(origins.count));
    writeArrayHeader(out, arrayHeaderOf(angles));
    if (angles.count > 0) out.writeBytes(angles.items, 8 * static_cast<size_t>(angles.count));
    writeRefArray(members, out);
    return !out.failed();
}

namespace {

bool readDoubles(SpTdbREADstream& in, SpTbasicARRAY<double>& array, int32_t expectedCount)
{
    SpTarrayHEADER header;
    // The count is compared before the header is applied, so a mismatched array is refused without
    // touching the target.
    if (!readArrayHeader(in, header, 8) || header.count != expectedCount) return false;
    applyArrayHeader(array, header);
    return header.count == 0 || in.readBytes(array.items, 8 * static_cast<size_t>(header.count));
}

} // namespace

// Positions are resolved immediately, so the stream's model must already hold its views when a
// drawing is read.
bool SpTdbDRAWING::readNative(SpTdbREADstream& in)
{
    if (!SpTdbTOPent::readNative(in)) return false;
    SpTarrayHEADER header;
    if (!readArrayHeader(in, header, 4)) return false;
    applyArrayHeader(views, header);
    for (int32_t i = 0; i < views.count; ++i) {
        int32_t position = -1;
        if (!in.readValue(position)) return false;
        // An unresolved view leaves a null slot for now, because the origins and angles that
        // follow still have entries for it.
        views.items[i] = viewAtPosition(in.model(), position);
        if (views.items[i])
            SpTrCOUNT::addRef(views.items[i]);
        else
            warnDroppedView(position);
    }
    // The expected lengths use the stored view count, so this has to run before placements are
    // dropped.
    if (!readDoubles(in, origins, 3 * views.count) || !readDoubles(in, angles, views.count)) return false;
    // Placements without their view go, each with its origin and angle.
    int32_t kept = 0;
    // Closes the gaps in order. With views A, missing, C, the third placement moves to slot 1, its
    // origin from 6..8 to 3..5 and its angle from 2 to 1, leaving kept at 2.
    for (int32_t i = 0; i < views.count; ++i) {
        if (!views.items[i]) continue;
        views.items[kept] = views.items[i];
        std::copy(origins.items + 3 * i, origins.items + 3 * i + 3, origins.items + 3 * kept);
        angles.items[kept] = angles.items[i];
        ++kept;
    }
    // References were moved, not added, so the old slots are cleared to leave a single pointer per
    // reference.
    for (int32_t i = kept; i < views.count; ++i) views.items[i] = nullptr;
    views.count = kept;
    origins.count = 3 * kept;
    angles.count = kept;
    return readRefArray(members, in, true);
}
