// Notes to and from the kernel's text labels, general labels and leaders.
#include "acis/AcisLabelConversion.h"

#include "acis/AcisBodyImport.h"
#include "acis/AcisModelExport.h"
#include "acis/AcisTransforms.h"
#include "acis/SpTacisLabelEntities.h"
#include "display/TextConversions.h"
#include "iges/SpTigesANNOTATION.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"

#include <algorithm>
#include <string>

namespace {

// Carries notes across to kernel labels and back, passing each text line through an IGES text
// record in both directions. On the way out `noteToAcisLabel` picks a plain text label or a
// general label, and `acisTextOfNote` and `acisLeaderOf` fill in the parts. On the way back the
// lines and leaders are rebuilt in their own axes first and the label's placement is applied last.
// The two directions mirror each other field by field, so a field added to one needs its partner
// in the other.
SpTacisTEXTstring acisStringOf(const SpTtextSTRING& line)
{
    SpTigesTEXTstring record;
    fillTextStringFromSegment(record, line);
    SpTacisTEXTstring s;
    s.start = SPAposition(record.start[0], record.start[1], record.start[2]);
    s.slantAngle = record.slantAngle;
    s.rotationAngle = record.rotationAngle;
    s.boxHeight = record.height;
    s.boxWidth = record.width;
    s.mirror = record.mirror;
    s.rotateInternal = record.rotateInternal != 0;
    s.fontCode = record.fontCode;
    // The record's length counts one byte more than the text: a length of 6 gives 5 characters,
    // and 1 or less leaves the text empty.
    if (record.textBytes.length > 1) s.text.assign(record.textBytes.buffer, size_t(record.textBytes.length - 1));
    return s;
}

// The line at its start in its record's axes; the record carries no frame of its own.
SpTtextSTRING lineOf(const SpTacisTEXTstring& s)
{
    SpTigesTEXTstring record;
    record.start[0] = s.start.x();
    record.start[1] = s.start.y();
    record.start[2] = s.start.z();
    record.slantAngle = s.slantAngle;
    record.rotationAngle = s.rotationAngle;
    record.height = s.boxHeight;
    record.width = s.boxWidth;
    record.mirror = s.mirror;
    record.rotateInternal = s.rotateInternal ? 1 : 0;
    record.fontCode = s.fontCode;
    // Works from the font code, so it has to follow that assignment and come before the line is
    // built from the record.
    fontIndexFromIgesCode(record);
    record.textBytes = SpTstr(s.text);
    SpTtextSTRING line;
    textLineFromRecord(record, line);
    return line;
}

SpTviewMATRIX matrixOf(const SPAtransf& transf)
{
    SpTviewMATRIX m;
    matrixFromTransf(m, transf);
    return m;
}

SpTdbLEADERdata leaderRecordOf(const SpTacisLEADER& leader)
{
    SpTdbLEADERdata record;
    // The arrow stands at the first point only, which is why the arrowhead point is appended ahead
    // of the segment points; `acisLeaderOf` reads point 0 back as the arrowhead.
    record.arrowAtFirst = 1;
    record.arrowAtSecond = 0;
    record.arrows[0].kind = leader.arrowheadForm;
    record.arrows[0].length = leader.arrowheadHeight;
    record.arrows[0].width = leader.arrowheadWidth;
    record.coordsPerPoint = 3;
    const SPAposition& head = leader.arrowheadPoint;
    record.appendPoint(head.x(), head.y(), head.z());
    for (const SPAposition& p : leader.segmentPoints) record.appendPoint(p.x(), p.y(), p.z());
    // The placement stays beside the points instead of being multiplied into them, as
    // `acisLeaderOf` also keeps it.
    record.placement = matrixOf(leader.placement);
    // A style of zero leaves the record's line font as it was constructed.
    if (const int32_t style = getLineStyle(&leader)) {
        record.lineFont = style;
        record.secondExportValue = 2;
    }
    return record;
}

} // namespace

SpTacisTEXT* acisTextOfNote(const SpTdbLABELandSYMBOL& note, const SpTviewMATRIX& placement)
{
    auto* made = new SpTacisTEXT;
    made->reserved = 0;
    if (note.texts.count == 0) return made;
    const SpTtextSTRING& first = note.texts[0];
    // Origin first, then the x, y and z axes, three numbers each. The origin stays at zero because
    // each string carries its own start.
    double frame[12] = {0, 0, 0};
    std::copy(first.xAxis, first.xAxis + 3, frame + 3);
    std::copy(first.yAxis, first.yAxis + 3, frame + 6);
    std::copy(first.zAxis, first.zAxis + 3, frame + 9);
    // The label has one placement for all its strings, so the axes come from the first line alone.
    made->placement = matrixToAcisTransf(placement.premultiplied(SpTviewMATRIX(frame, false)), &note);
    for (int32_t i = 0; i < note.texts.count; ++i) made->strings.push_back(acisStringOf(note.texts[i]));
    return made;
}

SpTacisLEADER* acisLeaderOf(const SpTdbLEADERdata& record)
{
    auto* made = new SpTacisLEADER;
    made->arrowheadForm = record.arrows[0].kind;
    made->arrowheadHeight = record.arrows[0].length;
    made->arrowheadWidth = record.arrows[0].width;
    // At least 1, so the division below cannot be by zero. With 3 coordinates per point, 7 stored
    // values give 2 points and the odd value is ignored.
    const int32_t stride = std::max(record.coordsPerPoint, 1);
    const int32_t n = record.points.count / stride;
    // Every coordinate is kept, depth included: a leader of a 3-D note does not lie in z = 0.
    auto at = [&](int32_t i) {
        // Missing coordinates become zero: a stride of 2 gives x and y with z = 0. The offset is
        // worked out in `size_t` so that a long list does not overflow 32 bits.
        const double* p = record.points.items + size_t(stride) * size_t(i);
        return SPAposition(p[0], stride > 1 ? p[1] : 0.0, stride > 2 ? p[2] : 0.0);
    };
    if (n > 0) made->arrowheadPoint = at(0);
    for (int32_t i = 1; i < n; ++i) made->segmentPoints.push_back(at(i));
    made->placement = matrixToAcisTransf(record.placement);
    setAcisLineStyle(made, record.lineFont);
    return made;
}

ENTITY* noteToAcisLabel(const SpTdbLABELandSYMBOL& note, const SpTviewMATRIX* occurrence)
{
    if (note.texts.count == 0) return nullptr;
    // The note's own placement acts first and the occurrence's matrix after it; swapping the two
    // would move the note wrongly inside a turned instance.
    const SpTviewMATRIX placement = occurrence ? occurrence->premultiplied(note.placement) : note.placement;
    if (note.leaders.count == 0) return acisTextOfNote(note, placement);
    auto* made = new SpTacisGENLABEL;
    // The text gets an identity placement here because the general label carries the full one for
    // text and leaders together; passing it here too would apply it twice.
    made->setText(acisTextOfNote(note, SpTviewMATRIX()));
    for (int32_t i = 0; i < note.leaders.count; ++i) made->addLeader(acisLeaderOf(note.leaders[i]));
    made->placement = matrixToAcisTransf(placement, &note);
    return made;
}

SpTdbLABELandSYMBOL* acisTextToNote(const SpTacisTEXT& text, SpTdbMODEL* model, const char16_t* name)
{
    auto* note = new SpTdbLABELandSYMBOL(kLabelNote, model, name);
    for (const SpTacisTEXTstring& s : text.strings) note->addText(lineOf(s));
    // Comes after the lines have been added, so that the placement covers them all.
    note->transform(matrixOf(text.placement));
    return note;
}

SpTdbLABELandSYMBOL* acisGeneralLabelToNote(const SpTacisGENLABEL& label, SpTdbMODEL* model, const char16_t* name)
{
    auto* note = new SpTdbLABELandSYMBOL(kLabelGeneral, model, name);
    // A label without text still gives a note, holding only its leaders.
    if (const SpTacisTEXT* text = label.text()) {
        const SpTviewMATRIX axes = matrixOf(text->placement);
        for (const SpTacisTEXTstring& s : text->strings) {
            SpTtextSTRING line = lineOf(s);
            // The text's own placement is applied to each line and not to the whole note, because
            // the leaders do not stand in the text's axes.
            transformTextPlacement(line, axes);
            note->addText(line);
        }
    }
    // Empty leader places are skipped.
    for (int i = 0; i < label.leaderCount(); ++i)
        if (const SpTacisLEADER* leader = label.leader(i)) note->leaders.append(leaderRecordOf(*leader));
    // Last of all, so that lines and leaders move together.
    note->transform(matrixOf(label.placement));
    return note;
}
