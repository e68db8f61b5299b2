// STEP annotation occurrences into notes, leaders, linear dimensions and drawings: occurrence
// geometry through the styled-item part, text literals as text records, terminators as arrows.
#include "step/StepAnnotation.h"

#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLEADERdata.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepDRAFTent.h"
#include "step/SpTstepPRESNent.h"
#include "step/SpTstepPRESNindex.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepTEXT.h"
#include "step/StepConversionDriver.h"
#include "step/StepCurveConversion.h"
#include "step/StepTopologyConversion.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Codes are compared with typeCode for plain entities and passed to findPart for the parts of a
// complex one, and some serve both ways. The text literal range 279 to 283 and the composite text
// range 79 to 82 are tested as intervals, so their end values must stay the lowest and highest of
// each family.
enum : int32_t {
    kCurveOccurrence = 26,
    kTextOccurrence = 27,
    kCompositeText = 79,
    kCompositeTextLast = 82,
    kDefinedSymbol = 106,
    kDimensionCurve = 111,
    kLeaderCurve = 158,
    kLeaderCallout = 159,
    kLeaderTerminator = 160,
    kLinearDimension = 164,
    kPlanarExtent = 202,
    kPlanarBox = 203,
    kPreDefinedTerminator = 213,
    kProjectionCurve = 231,
    kSymbolTarget = 277,
    kTextLiteral = 279,
    kTextLiteralWithBox = 281,
    kTextLiteralWithExtent = 283,
    kTextStyleWithBox = 286,
    kTextStyleWithMirror = 287,
    kTextStyleWithSpacing = 288,
    kStyledItem = 322,
    kStyleAssignment = 321,
    kStyledPart = 350,
    kCalloutPart = 353,
    kTerminatorPart = 355,
    kDimensionTerminatorPart = 358,
    kDrawingSheetRevision = 127,
};

using EntityArray = SpTbasicARRAY<SpTdbTOPent*>;
using TextArray = SpTbasicARRAY<SpTtextSTRING>;

// Arrow kinds by pre-defined terminator symbol number.
constexpr int32_t kArrowOfSymbol[] = {11, 7, 5, 12, 3, 8, 6, 10, 1, 9, 2};

// Null for a null entity as well as for a plain one, so callers need only one test before looking
// for parts.
const SpTstepCMPLXent* complexOf(const SpTstepAent* e)
{
    return e && e->typeCode == stepComplexCode ? static_cast<const SpTstepCMPLXent*>(e) : nullptr;
}

bool hasPart(const SpTstepAent* e, int32_t code)
{
    const SpTstepCMPLXent* c = complexOf(e);
    return c && c->findPart(code);
}

// The styled-item part of an occurrence, its colour slots filled.
SpTstepSTYLEDitem* styledPart(SpTstepAent* e, SpTstepREADctx& ctx)
{
    // Only a complex entity can yield a part, so a non-null result also tells the caller that
    // complexOf(e) is non-null; leaderFromCurve relies on this. The resolved flag keeps the styles
    // from being resolved again on later calls.
    const SpTstepCMPLXent* c = complexOf(e);
    auto* part = c ? static_cast<SpTstepSTYLEDitem*>(c->findPart(kStyledPart)) : nullptr;
    if (part && !part->resolved) resolveStyledItem(*part, ctx);
    return part;
}

// Takes a null item and may return null for an empty slot, so callers test the result before using
// it as a colour.
SpTcolor* slotColour(SpTstepSTYLEDitem* item, int32_t slot)
{
    return item ? item->slots[slot] : nullptr;
}

void markSource(SpTdbENTITY* e, int32_t number)
{
    // An entity that already carries a StepEnt number keeps it; -1 stands for no number.
    if (findIntAttribute(e->attributes, "StepEnt", -1) == -1) markStepSource(e, number);
}

bool isTextLiteral(int32_t code) { return code >= kTextLiteral && code <= kTextLiteralWithExtent; }
bool isCompositeText(int32_t code) { return code >= kCompositeText && code <= kCompositeTextLast; }

// One record of a text literal; false when its placement cannot be read.
bool literalRecord(SpTstepTEXTliteral2& t, SpTstepREADctx& ctx, TextArray& out)
{
    // Twelve doubles in four triples: origin, x axis, y axis and z axis. They are copied in that
    // order below.
    double frame[12];
    if (!ctx.frameFromPlacement(t.placement, frame)) return false;
    SpTtextSTRING s;
    // One wide character per source byte plus the terminator, so a three-byte literal gets room
    // for 4 and an empty one for 1.
    const int32_t capacity = static_cast<int32_t>(t.literal.isEmpty() ? 0 : std::char_traits<char>::length(t.literal.text())) + 1;
    std::vector<char16_t> wide(static_cast<size_t>(capacity));
    decodeStepString(t.literal.text(), wide.data(), capacity);
    s.text = SpTwstr(wide.data());
    s.font = 8;
    // One character above 255 switches the whole record to font 5. For example, U+00E9 (233) stays
    // in font 8, while U+03A9 (937) moves the record to font 5.
    for (const char16_t* c = wide.data(); *c; ++c)
        if (*c > 255) s.font = 5;
    std::copy(frame, frame + 3, s.origin);
    std::copy(frame + 3, frame + 6, s.xAxis);
    std::copy(frame + 6, frame + 9, s.yAxis);
    std::copy(frame + 9, frame + 12, s.zAxis);
    // Only the extent and blanking forms name a box. A literal without a planar extent or planar
    // box keeps the record's default size.
    int32_t box = 0;
    if (t.typeCode == kTextLiteralWithExtent) box = static_cast<SpTstepTEXTliteralWextent&>(t).extent;
    if (t.typeCode == kTextLiteralWithBox) box = static_cast<SpTstepTEXTliteralWblankBOX&>(t).blanking;
    const SpTstepAent* extent = ctx.entityById(box);
    if (extent && (extent->typeCode == kPlanarExtent || extent->typeCode == kPlanarBox)) {
        const auto& e = *static_cast<const SpTstepPLANARextent*>(extent);
        // A pointSize of -1 goes with an explicit width and height, here and in applyTextBox.
        s.pointSize = -1;
        s.width = e.sizeInX;
        s.height = e.sizeInY;
    }
    out.append(s);
    return true;
}

// Box characteristics of the occurrence's text style size its records.
void applyTextBox(SpTstepSTYLEDitem& part, SpTstepREADctx& ctx, TextArray& texts, int32_t from)
{
    // Walks style assignments and their styles in file order, and the first box style with a
    // positive height decides. A mirror or spacing style met before it ends the search and leaves
    // the records as the literals made them.
    for (int32_t i = 0; i < part.styles.count; ++i) {
        const SpTstepAent* assignment = ctx.entityOfType(part.styles[i], kStyleAssignment);
        if (!assignment) continue;
        const auto& styles = static_cast<const SpTstepPRESNstyleASS*>(assignment)->refs;
        for (int32_t k = 0; k < styles.count; ++k) {
            const SpTstepAent* style = ctx.entityById(styles[k]);
            if (!style) continue;
            if (style->typeCode == kTextStyleWithMirror || style->typeCode == kTextStyleWithSpacing) return;
            if (style->typeCode != kTextStyleWithBox) continue;
            const auto& b = *static_cast<const SpTstepTEXTstyleWboxCHAR*>(style);
            // Written as a negated comparison so that a NaN height is skipped along with zero and
            // negative ones.
            if (!(b.boxHeight > 0)) continue;
            // Starts at from because the array may already hold records of earlier occurrences,
            // which have styles of their own.
            for (int32_t r = from; r < texts.count; ++r) {
                SpTtextSTRING& s = texts[r];
                s.pointSize = -1;
                s.height = b.boxHeight;
                // The style gives the width of one character, so the record's width grows with its
                // text: a boxWidth of 2.5 and the text "12.5" give 2.5 * 4 = 10. The count is in
                // UTF-16 units. Width and height replace any taken from the literal's own extent.
                s.width = b.boxWidth * static_cast<double>(s.text.buffer ? std::char_traits<char16_t>::length(s.text.buffer) : 0);
                s.rotationAngle = b.boxRotateAngle * ctx.angleFactor;
                // The rotation above replaces the old value, but the slant is subtracted from the
                // record's existing one. The threshold applies to the file's angle, before
                // angleFactor converts it.
                if (std::fabs(b.boxSlantAngle) > 1e-5) s.slantAngle -= b.boxSlantAngle * ctx.angleFactor;
            }
            return;
        }
    }
}

// The curve of a curve occurrence, with one reference for the caller.
SpTgeomBSPLcrv* occurrenceCurve(SpTstepAent* occurrence, SpTstepREADctx& ctx, SpTcolor** colour)
{
    // Null when the occurrence has no styled part or its curve cannot be resolved or converted.
    // Callers wrap the result with adopt, which takes over the reference without adding another.
    SpTstepSTYLEDitem* part = styledPart(occurrence, ctx);
    if (!part) return nullptr;
    occurrence->mark = 1;
    // Written only when the slot holds a colour, so a colour found earlier by the caller survives
    // an uncoloured occurrence.
    if (colour && slotColour(part, SpTstepSTYLEDitem::curveSlot)) *colour = slotColour(part, SpTstepSTYLEDitem::curveSlot);
    SpTstepAent* curve = resolveStepCurve(part->item, ctx);
    return curve ? convertWholeStepCurve(curve, ctx, true) : nullptr;
}

// The text records of a text occurrence; the colour becomes its text colour.
bool occurrenceTexts(SpTstepAent* occurrence, SpTstepREADctx& ctx, TextArray& texts, SpTcolor** colour)
{
    SpTstepSTYLEDitem* part = styledPart(occurrence, ctx);
    if (!part) return false;
    occurrence->mark = 1;
    if (colour && slotColour(part, SpTstepSTYLEDitem::textSlot)) *colour = slotColour(part, SpTstepSTYLEDitem::textSlot);
    // Taken before any record is appended, so that applyTextBox touches just this occurrence's
    // records.
    const int32_t from = texts.count;
    if (!textRecordsOf(ctx.entityById(part->item), ctx, texts)) return false;
    applyTextBox(*part, ctx, texts, from);
    return true;
}

// The arrow a DEFINED_SYMBOL draws: its pre-defined terminator and its target's scales.
bool terminatorArrow(SpTstepAent* symbol, SpTstepREADctx& ctx, SpTdbARROWdata& arrow)
{
    // The arrow is written only after each check has passed, so a false return leaves the caller's
    // arrow as it was.
    if (!symbol || symbol->typeCode != kDefinedSymbol) return false;
    const auto& d = *static_cast<const SpTstepDEFINEDsymbol*>(symbol);
    const SpTstepAent* definition = ctx.entityOfType(d.definition, kPreDefinedTerminator);
    const SpTstepAent* target = ctx.entityOfType(d.target, kSymbolTarget);
    if (!definition || !target) return false;
    const int32_t n = static_cast<const SpTstepPREdefinedTermSymbol*>(definition)->symbol;
    // The symbol number indexes the table directly and must lie in 0 to 10; symbol 3, for example,
    // gives arrow kind 12.
    if (n < 0 || n >= static_cast<int32_t>(std::size(kArrowOfSymbol))) return false;
    arrow.kind = kArrowOfSymbol[n];
    arrow.width = static_cast<const SpTstepSYMBOLtarget*>(target)->xScale;
    arrow.length = static_cast<const SpTstepSYMBOLtarget*>(target)->yScale;
    return true;
}

// Pairs a converted curve with the entity number its terminators refer to. The curve is held by
// reference count; the terminators are plain pointers to entities obtained from the context.
struct LeaderCurve {
    int32_t number = 0;
    SpTrefHOLDER<SpTgeomBSPLcrv> curve;
    std::vector<SpTstepAent*> terminators;
};

// Turns a curve into a polyline leader and places its arrows. The curve must be non-null, which
// leaderCurves ensures. A false return comes before the leader is touched, so the caller may offer
// the same slot to another curve.
bool leaderFromCurve(SpTstepREADctx& ctx, LeaderCurve& lc, SpTdbLEADERdata& leader)
{
    int count = 0;
    double* raw = nullptr;
    lc.curve->tessellate(docData.curveFineness, 0.0, &count, &raw, nullptr, 2);
    // Takes over the tessellated array at once, so the early return below frees it too.
    const std::unique_ptr<double[]> points(raw);
    if (count < 2 || !raw) return false;
    // Resets the point count first, so the leader can be rewritten in either direction as more
    // terminators are read. With 3 points, the reversed pass reads from offsets 6, 3 and 0.
    auto store = [&](bool reversed) {
        leader.points.count = 0;
        for (int i = 0; i < count; ++i) {
            const double* p = raw + 3 * (reversed ? count - 1 - i : i);
            leader.appendPoint(p[0], p[1], p[2]);
        }
    };
    bool first = false, last = false;
    // Kept apart from the leader because its final slot, 0 or 2, depends on whether a start arrow
    // turns up as well.
    SpTdbARROWdata lastArrow;
    store(false);
    for (SpTstepAent* t : lc.terminators) {
        t->mark = 1;
        SpTstepSTYLEDitem* part = styledPart(t, ctx);
        SpTstepAent* symbol = part ? ctx.entityOfType(part->item, kDefinedSymbol) : nullptr;
        if (!symbol) continue;
        symbol->mark = 1;
        const SpTstepCMPLXent* c = complexOf(t);
        if (const auto* role = static_cast<const SpTstepDIMcrvTERMINATOR2*>(c->findPart(kDimensionTerminatorPart))) {
            // The call stands left of the || so that it always runs; a terminator that fails
            // cannot clear a flag set by an earlier one. Role 0 means the start of the curve,
            // other roles its end.
            if (role->role == 0) first = terminatorArrow(symbol, ctx, leader.arrows[0]) || first;
            else last = terminatorArrow(symbol, ctx, lastArrow) || last;
        } else if (c->findPart(kLeaderTerminator)) {
            first = terminatorArrow(symbol, ctx, leader.arrows[0]) || first;
        } else {
            continue;
        }
        // A target arrow alone goes to the first point of the reversed leader.
        if (first) {
            // Restores the forward order when a start arrow follows an end arrow. The end arrow
            // had been put in slot 0 with the points reversed; the start arrow has now overwritten
            // that slot, and the end arrow goes to slot 2 after the loop.
            store(false);
        } else if (last) {
            leader.arrows[0] = lastArrow;
            store(true);
        } else {
            store(false);
        }
    }
    // With only an end arrow the points are reversed, so its arrow also counts as being at the
    // first point.
    leader.arrowAtFirst = first || last ? 1 : 0;
    if (first && last) {
        leader.arrows[2] = lastArrow;
        leader.arrowAtLast = 1;
    }
    return true;
}

// The leader curves of a callout's contents with the terminators that name them.
std::vector<LeaderCurve> leaderCurves(const SpTbasicARRAY<int32_t>& contents, SpTstepREADctx& ctx, int32_t curvePart,
                                      SpTcolor** colour)
{
    // Runs in two passes because a terminator may be listed before the curve it names. A curve
    // that fails to convert is left out, and terminators naming it are then not attached.
    std::vector<LeaderCurve> curves;
    for (int32_t i = 0; i < contents.count; ++i) {
        SpTstepAent* e = ctx.entityById(contents[i]);
        if (!hasPart(e, curvePart)) continue;
        SpTcolor* c = nullptr;
        auto curve = SpTrefHOLDER<SpTgeomBSPLcrv>::adopt(occurrenceCurve(e, ctx, &c));
        // The last curve that has a colour decides for the whole callout.
        if (c) *colour = c;
        if (curve) curves.push_back(LeaderCurve{contents[i], std::move(curve), {}});
    }
    for (int32_t i = 0; i < contents.count; ++i) {
        SpTstepAent* e = ctx.entityById(contents[i]);
        const SpTstepCMPLXent* c = complexOf(e);
        const auto* t = c ? static_cast<const SpTstepTERMINATORsymbol2*>(c->findPart(kTerminatorPart)) : nullptr;
        if (!t) continue;
        for (LeaderCurve& lc : curves)
            if (lc.number == t->annotatedCurve) lc.terminators.push_back(e);
    }
    return curves;
}

const SpTbasicARRAY<int32_t>* calloutContents(const SpTstepAent* e)
{
    // The entity must not be null. The result points into the entity itself, so it is borrowed and
    // not to be freed. The complex form serves linear dimensions, since annotationKind reports no
    // complex entity as a leader callout.
    if (e->typeCode == kLeaderCallout) return &static_cast<const SpTstepDRAUGHTINGcallout2*>(e)->contents;
    const SpTstepCMPLXent* c = complexOf(e);
    const SpTstepAent* part = c ? c->findPart(kCalloutPart) : nullptr;
    return part ? &static_cast<const SpTstepDRAUGHTINGcallout2*>(part)->contents : nullptr;
}

SpTdbTOPent* convertLeaderCallout(SpTstepAent* e, SpTdbMODEL* model, SpTstepREADctx& ctx)
{
    const SpTbasicARRAY<int32_t>* contents = calloutContents(e);
    if (!contents) return nullptr;
    // Created before it is known whether anything will convert, which is why an empty note is
    // taken out of the model again below.
    auto* note = new SpTdbLABELandSYMBOL(kLabelGeneral, model, nullptr);
    SpTcolor* colour = nullptr;
    std::vector<LeaderCurve> curves = leaderCurves(*contents, ctx, kLeaderCurve, &colour);
    for (LeaderCurve& lc : curves) {
        // A curve that no terminator names is kept as plain geometry of the note; the others
        // become leaders, even if none of their terminators gives an arrow.
        if (lc.terminators.empty()) {
            note->addCurve(lc.curve.get());
            continue;
        }
        SpTdbLEADERdata leader;
        if (leaderFromCurve(ctx, lc, leader)) note->leaders.append(leader);
    }
    TextArray texts(2);
    for (int32_t i = 0; i < contents->count; ++i) {
        SpTstepAent* item = ctx.entityById((*contents)[i]);
        // Texts are read after the curves, so a text colour overrides a curve colour for the whole
        // note.
        if (annotationKind(item) == kTextOccurrence) occurrenceTexts(item, ctx, texts, &colour);
    }
    for (int32_t i = 0; i < texts.count; ++i) note->addText(texts[i]);
    if (note->texts.count == 0 && note->leaders.count == 0 && note->curves.count == 0) {
        model->removeEntity(note);
        return nullptr;
    }
    if (colour) note->setColor(colour);
    return note;
}

SpTdbTOPent* convertLinearDimension(SpTstepAent* e, SpTdbMODEL* model, SpTstepREADctx& ctx)
{
    const SpTbasicARRAY<int32_t>* contents = calloutContents(e);
    if (!contents) return nullptr;
    auto* dimension = new SpTdbLINEARdimension(model, nullptr, nullptr);
    SpTcolor* colour = nullptr;
    std::vector<LeaderCurve> curves = leaderCurves(*contents, ctx, kDimensionCurve, &colour);
    // Counts leaders that succeeded, not curves tried. If the first of three curves fails, the
    // second fills slot 0 and the third fills slot 1 and sets hasSecondLeader. Further curves are
    // ignored.
    int32_t filled = 0;
    for (LeaderCurve& lc : curves) {
        if (filled >= 2) break;
        if (!leaderFromCurve(ctx, lc, dimension->leaders[filled])) continue;
        if (++filled == 2) dimension->hasSecondLeader = 1;
    }
    // Takes the first two projection curves that convert. Only the end points are kept, so a bent
    // curve becomes the straight segment between them.
    for (int32_t i = 0; i < contents->count && dimension->witnessCount < 2; ++i) {
        SpTstepAent* item = ctx.entityById((*contents)[i]);
        if (!hasPart(item, kProjectionCurve)) continue;
        auto curve = SpTrefHOLDER<SpTgeomBSPLcrv>::adopt(occurrenceCurve(item, ctx, &colour));
        if (!curve) continue;
        double a[3], b[3];
        curve->getStartPoint(a);
        curve->getEndPoint(b);
        SpTdbWITNESSdata& w = dimension->witnesses[dimension->witnessCount++];
        w.appendPoint(a[0], a[1], a[2]);
        w.appendPoint(b[0], b[1], b[2]);
    }
    TextArray texts(2);
    for (int32_t i = 0; i < contents->count; ++i) {
        SpTstepAent* item = ctx.entityById((*contents)[i]);
        if (annotationKind(item) == kTextOccurrence) occurrenceTexts(item, ctx, texts, &colour);
    }
    for (int32_t i = 0; i < texts.count; ++i) dimension->texts.append(texts[i]);
    // Dimension curves, projection curves and texts are read in that order, and the last colour
    // found applies to the whole dimension.
    if (colour) dimension->setColor(colour);
    return dimension;
}

SpTdbTOPent* noteOfTexts(SpTdbMODEL* model, const TextArray& texts, SpTcolor* colour)
{
    // Checked before the note is created, so an empty text never leaves an empty note in the
    // model.
    if (texts.count == 0) return nullptr;
    auto* note = new SpTdbLABELandSYMBOL(kLabelGeneral, model, nullptr);
    for (int32_t i = 0; i < texts.count; ++i) note->addText(texts[i]);
    if (colour) note->setColor(colour);
    return note;
}

// Appends whatever the entity yields to out and leaves source marking to convertAnnotation.
// Unknown kinds and failed conversions append nothing.
void convertKind(SpTstepAent* e, SpTdbMODEL* model, SpTstepREADctx& ctx, EntityArray& out, int32_t number, int depth)
{
    // A styled item may style another styled item; a chain this deep is a cycle in the file.
    if (!e || depth > 16) return;
    switch (annotationKind(e)) {
    case kCurveOccurrence: {
        SpTcolor* colour = nullptr;
        auto curve = SpTrefHOLDER<SpTgeomBSPLcrv>::adopt(occurrenceCurve(e, ctx, &colour));
        if (!curve) return;
        auto* made = new SpTdbTOPbsplCRV(curve.get(), model, nullptr);
        if (colour) made->setColor(colour);
        out.append(made);
        return;
    }
    case kTextOccurrence: {
        SpTcolor* colour = nullptr;
        TextArray texts(2);
        if (occurrenceTexts(e, ctx, texts, &colour))
            if (SpTdbTOPent* note = noteOfTexts(model, texts, colour)) out.append(note);
        return;
    }
    case kCompositeText:
    // Text reached without an occurrence has no styled part, so it gets neither a colour nor a
    // text box style.
    case kTextLiteral: {
        TextArray texts(2);
        if (textRecordsOf(e, ctx, texts))
            if (SpTdbTOPent* note = noteOfTexts(model, texts, nullptr)) out.append(note);
        return;
    }
    case kLeaderCallout:
        e->mark = 1;
        if (SpTdbTOPent* note = convertLeaderCallout(e, model, ctx)) out.append(note);
        return;
    case kLinearDimension:
        e->mark = 1;
        if (SpTdbTOPent* dimension = convertLinearDimension(e, model, ctx)) out.append(dimension);
        return;
    case kStyledItem: {
        auto& item = *static_cast<SpTstepSTYLEDitem*>(e);
        e->mark = 1;
        SpTstepAent* styled = ctx.entityById(item.item);
        if (!styled) return;
        if (!item.resolved) resolveStyledItem(item, ctx);
        // Remembers where the nested call starts appending, so the colour below reaches only what
        // this item styles.
        const int32_t from = out.count;
        convertKind(styled, model, ctx, out, item.item, depth + 1);
        // Applied after the nested conversion, so the outer item's colour replaces one set by an
        // inner item or occurrence. It comes from the curve slot even when the result is a text
        // note.
        if (SpTcolor* c = item.slots[SpTstepSTYLEDitem::curveSlot])
            for (int32_t i = from; i < out.count; ++i) out[i]->setColor(c);
        return;
    }
    default: return;
    }
}

} // namespace

// Reduces an entity to the kind that convertKind switches on, with 0 for null or unsupported
// input. The related codes collapse to one: 281 becomes 279 and 82 becomes 79. For a complex
// entity the order of the tests decides if several parts are present.
int32_t annotationKind(const SpTstepAent* e)
{
    if (!e) return 0;
    if (const SpTstepCMPLXent* c = complexOf(e)) {
        if (c->findPart(kCurveOccurrence)) return kCurveOccurrence;
        if (c->findPart(kTextOccurrence)) return kTextOccurrence;
        if (c->findPart(kLinearDimension)) return kLinearDimension;
        return 0;
    }
    if (e->typeCode == kLeaderCallout || e->typeCode == kLinearDimension || e->typeCode == kStyledItem) return e->typeCode;
    if (isTextLiteral(e->typeCode)) return kTextLiteral;
    if (isCompositeText(e->typeCode)) return kCompositeText;
    return 0;
}

// Appends one record per readable literal, descending through composite texts in listed order.
// Literals are read even when already marked, so one listed twice gives two records.
bool textRecordsOf(SpTstepAent* text, SpTstepREADctx& ctx, TextArray& out)
{
    if (!text) return false;
    if (isTextLiteral(text->typeCode)) {
        text->mark = 1;
        return literalRecord(*static_cast<SpTstepTEXTliteral2*>(text), ctx, out);
    }
    if (!isCompositeText(text->typeCode) || text->mark) return false;
    // Marked first: a composite text that collects itself ends here.
    text->mark = 1;
    bool any = false;
    const auto& collected = static_cast<const SpTstepCOMPOSITEtext*>(text)->refs;
    // The recursive call stands before || any so that each member is collected even after one has
    // succeeded. One readable member is enough for true.
    for (int32_t i = 0; i < collected.count; ++i) any = textRecordsOf(ctx.entityById(collected[i]), ctx, out) || any;
    return any;
}

// Each entity made here is tagged with the number passed in, so geometry reached through a chain
// of styled items is traced to the outermost one.
void convertAnnotation(SpTstepAent* e, SpTdbMODEL* model, SpTstepREADctx& ctx, EntityArray& out, int32_t number)
{
    const int32_t from = out.count;
    convertKind(e, model, ctx, out, number, 0);
    for (int32_t i = from; i < out.count; ++i) markSource(out[i], number);
}

SpTdbDRAWING* convertDrawingSheet(SpTstepAent* usage, SpTdbMODEL* model, SpTstepREADctx& ctx)
{
    // The usage is cast without a check of its type, so callers must pass a drawing sheet revision
    // usage or null.
    if (!usage) return nullptr;
    const SpTstepAent* sheet =
        ctx.entityOfType(static_cast<const SpTstepDRAWsheetREVusage*>(usage)->area, kDrawingSheetRevision);
    if (!sheet) return nullptr;
    const auto& items = static_cast<const SpTstepDRAWsheetREV*>(sheet)->items;
    // The size argument is at least 1, even for a sheet without items; such a sheet still gives an
    // empty drawing rather than null.
    auto* drawing = new SpTdbDRAWING(&model->names, nullptr, 0, std::max(items.count, 1));
    for (int32_t i = 0; i < items.count; ++i) {
        // A fresh array for each item, so that entities of earlier items are not added to the
        // drawing twice.
        EntityArray made(4);
        convertAnnotation(ctx.entityById(items[i]), model, ctx, made, items[i]);
        for (int32_t k = 0; k < made.count; ++k) drawing->addEntity(made[k]);
    }
    return drawing;
}
