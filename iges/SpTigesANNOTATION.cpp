// Parameter records of the annotation entities and the text-string record of the general note:
// what the reader accepts and stores, what the writer emits, the font codes and text encodings.
#include "iges/SpTigesANNOTATION.h"

#include <algorithm>
#include <cmath>

#include "display/TextConversions.h"
#include "foundation/SpTtolerances.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesLN.h"
#include "modeldb/SpTdbDRAWINGbase.h"

namespace {

// The null test comes first, so callers can pass a pointer straight from the reader, and a
// predicate built on this one rejects null without its own test.
bool isType(const SpTigesAent* e, int32_t type)
{
    return e && e->typeNumber == type;
}

// The form number is read only after isType has passed, which also rules out null.
bool isWitnessLine(const SpTigesAent* e)
{
    return isType(e, 106) && e->formNumber == 40;
}

bool isNote(const SpTigesAent* e) { return isType(e, 212); }
bool isLeader(const SpTigesAent* e) { return isType(e, 214); }

// A required pointer stored when it passes; false (slot cleared) when it does not.
template <class ACCEPT>
bool readRequired(SpTigesLN& reader, SpTigesREF& slot, ACCEPT&& accept)
{
    // The argument is the flag that readOptional calls allowZero: a zero pointer is not acceptable
    // here. The field is consumed even when the entity is then rejected, so the next read starts
    // at the right field.
    SpTigesAent* e = reader.readPointer(false);
    slot.set(accept(e) ? e : nullptr);
    return slot.get() != nullptr;
}

// A null, or an entity of the wrong kind, leaves the slot empty and the caller is not told. A
// second read of the same entity thus never keeps an old link. With allowZero false a zero is
// still stored as null; only the reader treats it differently.
template <class ACCEPT>
void readOptional(SpTigesLN& reader, SpTigesREF& slot, ACCEPT&& accept, bool allowZero = true)
{
    SpTigesAent* e = reader.readPointer(allowZero);
    slot.set(accept(e) ? e : nullptr);
}

// A count from the file; every item it announces must still lie in the record, else the entity
// is skipped (checked item by item, so nothing is allocated ahead of the data).
int32_t readCount(SpTigesLN& reader)
{
    // Starts at 0 so that a field the reader leaves unset counts as an empty list. A negative
    // count also becomes 0, so loops over it do not run.
    int32_t n = 0;
    reader.readInt(n);
    return std::max(n, 0);
}

// Called before each item rather than once per list: a count of 1000 with three items present ends
// at the fourth instead of filling the list with empty entries.
void needMore(const SpTigesLN& reader)
{
    if (!reader.moreInRecord()) throw SpTigesSKIPthrow{};
}

// Every announced pointer is consumed, but only accepted ones are kept. The list can therefore be
// shorter than the count in the file, and an index in it need not match the position in the
// record.
template <class ACCEPT>
void readPointerList(SpTigesLN& reader, SpTigesREFlist& list, ACCEPT&& accept)
{
    list.clear();
    const int32_t n = readCount(reader);
    for (int32_t i = 0; i < n; ++i) {
        needMore(reader);
        SpTigesAent* e = reader.readPointer(true);
        if (accept(e)) list.append(e);
    }
}

// The count is taken from the stored list, not from the count once read, so it agrees with the
// pointers that follow even after some were rejected.
void writePointerList(SpTigesLN& writer, const SpTigesREFlist& list)
{
    writer.writeInt(list.size());
    writer.writePointerList(list.all());
}

// Accepted as a sectioned area's boundary.
bool isAreaCurve(const SpTigesAent* e)
{
    // Unlike the predicates built on isType, this one dereferences e directly and needs its own
    // null test.
    if (!e) return false;
    switch (e->typeNumber) {
    case 100:
    case 102:
    case 126: return true;
    // Types 104 and 106 cover several kinds of curve, so the form decides: only the ellipse (form
    // 1) and the simple closed planar curve (form 63) pass.
    case 104: return e->formNumber == 1;
    case 106: return e->formNumber == 63;
    default: return false;
    }
}

void keepAreaCurve(SpTigesAent* e)
{
    // Part of the area only: it is not converted on its own.
    if (e) e->makePhysicallyDependent();
}

// Solves x X + y Y + z Z = p by elimination with partial pivoting; false (p as the elimination
// left it) when a pivot is below the computational accuracy.
bool expressInAxes(const double* x, const double* y, const double* z, double* p)
{
    // The axes are the columns and p is the right-hand side. For x = (0,1,0), y = (-1,0,0), z =
    // (0,0,1) and p = (2,3,0) the rows are {0,-1,0,2}, {1,0,0,3}, {0,0,1,0}. Rows 0 and 1 swap in
    // the first column, and the result is (3,-2,0). The work is done on this copy, so p changes
    // only on success.
    double a[3][4] = {{x[0], y[0], z[0], p[0]}, {x[1], y[1], z[1], p[1]}, {x[2], y[2], z[2], p[2]}};
    const double tiny = toleranceSettings.computationalAccuracy;
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        // Without the search for the largest entry, independent axes with a zero in the first
        // place, such as a quarter turn about z, would be reported as dependent.
        for (int r = c + 1; r < 3; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        // The limit is absolute, not scaled by the axis lengths, so very short axes are refused as
        // well as dependent ones. It also guards the divisions by a[c][c] and a[r][r] below.
        if (std::abs(a[pivot][c]) < tiny) return false;
        std::swap(a[c], a[pivot]);
        for (int r = c + 1; r < 3; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 4; ++k) a[r][k] -= f * a[c][k];
        }
    }
    double solution[3];
    // Back substitution runs from the last row up, because row r needs the solution values of the
    // rows below it.
    for (int r = 2; r >= 0; --r) {
        double s = a[r][3];
        for (int k = r + 1; k < 3; ++k) s -= a[r][k] * solution[k];
        solution[r] = s / a[r][r];
    }
    std::copy(solution, solution + 3, p);
    return true;
}

} // namespace

// ---- text strings -------------------------------------------------------------------------

int32_t igesFontCodeOf(int32_t fontIndex)
{
    // Not one to one: 4 and 8 share 3001, and indices without a case get 1. Reading 3001 back
    // gives 4, which decodeTextString turns into 8 once the text is decoded.
    switch (fontIndex) {
    case 1: return 1001;
    case 2: return 1002;
    case 3: return 1003;
    case 4:
    case 8: return 3001;
    case 5: return 2001;
    default: return 1;
    }
}

// readParameters of the general note stores only fontCode, so this has to run before
// textLineFromRecord, which works from fontIndex. Until then fontIndex holds its default of 8.
void fontIndexFromIgesCode(SpTigesTEXTstring& record)
{
    switch (record.fontCode) {
    case 1001: record.fontIndex = 1; break;
    case 1002: record.fontIndex = 2; break;
    case 1003: record.fontIndex = 3; break;
    case 2001: record.fontIndex = 5; break;
    case 3001: record.fontIndex = 4; break;
    default: record.fontIndex = 0; break;
    }
}

// The axes are copied in, used to re-express the start point, and then zeroed. A caller that needs
// them for the note's matrix must take them from the line, not from the record.
void fillTextStringFromSegment(SpTigesTEXTstring& record, const SpTtextSTRING& line)
{
    record.text = line.text;
    std::copy(line.origin, line.origin + 3, record.start);
    std::copy(line.xAxis, line.xAxis + 3, record.xAxis);
    std::copy(line.yAxis, line.yAxis + 3, record.yAxis);
    std::copy(line.zAxis, line.zAxis + 3, record.zAxis);
    record.fontIndex = line.font;
    record.slantAngle = line.slantAngle;
    record.rotationAngle = line.rotationAngle;
    record.pointSize = line.pointSize;
    record.height = line.height;
    record.width = line.width;
    record.mirror = int32_t(line.mirrorCode);
    record.rotateInternal = line.verticalFlag;
    // Linearly dependent axes keep the origin as it is: the note's matrix cannot place it anyway.
    double start[3] = {record.start[0], record.start[1], record.start[2]};
    // The solve works on a copy of the start point, and the record is overwritten only if it
    // succeeds. With x = (0,1,0) and y = (-1,0,0), an origin of (2,3,0) becomes (3,-2,0).
    if (expressInAxes(record.xAxis, record.yAxis, record.zAxis, start)) std::copy(start, start + 3, record.start);
    // Must follow the solve above, which still needs the axes.
    for (double* axis : {record.xAxis, record.yAxis, record.zAxis}) std::fill(axis, axis + 3, 0.0);
    record.fontCode = igesFontCodeOf(record.fontIndex);
    // The encoding follows the font index, not the IGES code. An index without a case gets empty
    // bytes, although record.text keeps the characters.
    switch (record.fontIndex) {
    case 0:
    case 1:
    case 2:
    case 3: record.textBytes = encodeNarrowText(record.text); break;
    case 4:
    case 7:
    case 8: record.textBytes = encodePairText(record.text); break;
    case 5: record.textBytes = encodeJisHexText(record.text); break;
    default: record.textBytes = SpTstr(); break;
    }
}

void decodeTextString(const SpTigesTEXTstring& record, SpTtextSTRING& line)
{
    // The choice rests on line.font, not on the record, so the caller sets that first. Only index
    // 4 reaches the pair decoder; an 8 already in place takes the default branch.
    switch (line.font) {
    case 4:
        line.text = decodePairText(record.textBytes);
        // Changed only after decoding. Calling this again on the same line would find 8 and widen
        // the bytes as narrow text.
        line.font = 8;
        break;
    case 5: line.text = decodeJisHexText(record.textBytes); break;
    default: line.text = widenNarrowText(record.textBytes); break;
    }
}

void textLineFromRecord(const SpTigesTEXTstring& record, SpTtextSTRING& line)
{
    std::copy(record.start, record.start + 3, line.origin);
    std::copy(record.xAxis, record.xAxis + 3, line.xAxis);
    std::copy(record.yAxis, record.yAxis + 3, line.yAxis);
    std::copy(record.zAxis, record.zAxis + 3, line.zAxis);
    // Has to be set before decodeTextString, which picks the decoder by it and may replace it.
    // After the call line.font can thus differ from record.fontIndex: 4 in the record, 8 in the
    // line.
    line.font = record.fontIndex;
    line.slantAngle = record.slantAngle;
    line.rotationAngle = record.rotationAngle;
    line.pointSize = record.pointSize;
    line.height = record.height;
    line.width = record.width;
    line.mirrorCode = uint32_t(record.mirror);
    line.verticalFlag = record.rotateInternal;
    decodeTextString(record, line);
}

// ---- 212 ----------------------------------------------------------------------------------

void SpTigesGENERALnote::growTextStringArray(int32_t n)
{
    // Only capacity is reserved; the number of texts does not change. A reservation can move the
    // records, so pointers and references into texts do not survive it.
    if (int32_t(texts.capacity()) >= n) return;
    // growthStep is a public member, so a zero or negative value is lifted to 1 to keep the growth
    // positive.
    const int32_t step = std::max(growthStep, 1);
    // Grows by the step or by the shortfall, whichever is larger, so n always fits. From empty, n
    // = 1 asks for 1 and sets the step to 2; if the capacity is then 1, n = 2 asks for 1 + 2 = 3
    // and sets the step to 4.
    texts.reserve(texts.capacity() + size_t(std::max(step, n - int32_t(texts.capacity()))));
    growthStep = 2 * step;
}

bool SpTigesGENERALnote::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    texts.clear();
    int32_t ns = 0;
    reader.readInt(ns);
    // A note with no strings is accepted as valid and stays empty.
    if (ns <= 0) return true;
    for (int32_t i = 0; i < ns; ++i) {
        needMore(reader);
        SpTigesTEXTstring& t = texts.emplace_back();
        // Read only to step over the field; the count is not stored or compared with the string
        // read below.
        int32_t characters = 0;
        reader.readInt(characters);
        reader.readReal(t.width);
        reader.readReal(t.height);
        reader.readInt(t.fontCode);
        reader.readReal(t.slantAngle);
        reader.readReal(t.rotationAngle);
        reader.readInt(t.mirror);
        // Goes through a bool because the record field is a byte; it ends up as exactly 0 or 1.
        bool vertical = false;
        reader.readLogical(vertical);
        t.rotateInternal = vertical ? 1 : 0;
        for (double& c : t.start) reader.readReal(c);
        reader.readString(t.textBytes);
    }
    return true;
}

void SpTigesGENERALnote::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(int32_t(texts.size()));
    for (const SpTigesTEXTstring& t : texts) {
        const std::u16string_view chars = t.text.view();
        // The count is in UTF-16 units of the text up to its first null, not in bytes of
        // textBytes. When there is no null, find returns the largest value and the minimum falls
        // back to the full length.
        writer.writeInt(int32_t(std::min(chars.find(u'\0'), chars.size())));
        writer.writeReal(t.width);
        writer.writeReal(t.height);
        writer.writeInt(t.fontCode);
        writer.writeReal(t.slantAngle);
        writer.writeReal(t.rotationAngle);
        writer.writeInt(t.mirror);
        writer.writeInt(t.rotateInternal ? 1 : 0);
        for (double c : t.start) writer.writeReal(c);
        writer.writeString(t.textBytes);
    }
}

// ---- 214 ----------------------------------------------------------------------------------

void SpTigesLEADER::appendPoint(const double* p)
{
    // Appends three doubles, since pointCount and point rely on the vector's length being a
    // multiple of 3.
    points.insert(points.end(), p, p + 3);
}

bool SpTigesLEADER::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    points.clear();
    // The count comes first in the record, but the points come after the arrow sizes, zt and the
    // head, so it is held until then.
    const int32_t n = readCount(reader);
    reader.readReal(arrowHeight);
    reader.readReal(arrowWidth);
    reader.readReal(zt);
    reader.readReal(head[0]);
    reader.readReal(head[1]);
    // The record gives the head only x and y; its z is the common depth, which must have been read
    // by now.
    head[2] = zt;
    for (int32_t i = 0; i < n; ++i) {
        needMore(reader);
        double p[3] = {0, 0, zt};
        reader.readReal(p[0]);
        // Checked again between x and y so that a record ending in the middle of a point skips the
        // entity. With n = 3 and five coordinates, the third point passes the first check and
        // fails this one, and no point with a made-up y is appended.
        needMore(reader);
        reader.readReal(p[1]);
        appendPoint(p);
    }
    return true;
}

void SpTigesLEADER::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(pointCount());
    writer.writeReal(arrowHeight);
    writer.writeReal(arrowWidth);
    writer.writeReal(zt);
    writer.writeReal(head[0]);
    writer.writeReal(head[1]);
    // Only x and y go out per point; the single zt written above stands for every z, which is how
    // readParameters restores them.
    for (int32_t i = 0; i < pointCount(); ++i) {
        writer.writeReal(point(i)[0]);
        writer.writeReal(point(i)[1]);
    }
}

// ---- dimensions ---------------------------------------------------------------------------

bool SpTigesANGULARdimension::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    bool ok = readRequired(reader, note, isNote);
    readOptional(reader, witness1, isWitnessLine);
    readOptional(reader, witness2, isWitnessLine);
    reader.readReal(vertex[0]);
    reader.readReal(vertex[1]);
    // The record holds only x and y of the vertex.
    vertex[2] = 0.0;
    reader.readReal(radius);
    // The read stands to the left of && on purpose. With ok first, an earlier failure would
    // short-circuit the call, leaving the pointer unread and every later field shifted by one.
    ok = readRequired(reader, leader1, isLeader) && ok;
    return readRequired(reader, leader2, isLeader) && ok;
}

void SpTigesANGULARdimension::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(note);
    writer.writePointer(witness1);
    writer.writePointer(witness2);
    writer.writeReal(vertex[0]);
    writer.writeReal(vertex[1]);
    writer.writeReal(radius);
    writer.writePointer(leader1);
    writer.writePointer(leader2);
}

// Clearing a slot releases its reference and leaves null, so the slot's destructor does not
// release the same entity again. A counted slot added to the class belongs in this list too.
void SpTigesANGULARdimension::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    for (SpTigesREF* r : {&note, &witness1, &witness2, &leader1, &leader2}) r->clear();
}

bool SpTigesDIAMETERdimension::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    bool ok = readRequired(reader, note, isNote);
    // The first leader is required and the second optional. A missing required link makes the
    // result false, but the remaining fields are still read.
    ok = readRequired(reader, leader1, isLeader) && ok;
    readOptional(reader, leader2, isLeader);
    reader.readReal(centre[0]);
    reader.readReal(centre[1]);
    centre[2] = 0.0;
    return ok;
}

void SpTigesDIAMETERdimension::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(note);
    writer.writePointer(leader1);
    writer.writePointer(leader2);
    writer.writeReal(centre[0]);
    writer.writeReal(centre[1]);
}

void SpTigesDIAMETERdimension::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    for (SpTigesREF* r : {&note, &leader1, &leader2}) r->clear();
}

bool SpTigesLINEARdimension::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    const bool ok = readRequired(reader, note, isNote);
    // Required, so a zero is reported, yet the dimension stays without them.
    readOptional(reader, leader1, isLeader, false);
    readOptional(reader, leader2, isLeader, false);
    readOptional(reader, witness1, isWitnessLine);
    readOptional(reader, witness2, isWitnessLine);
    return ok;
}

void SpTigesLINEARdimension::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    // The list holds plain pointers because SpTigesREF cannot be copied. Its order is the field
    // order of the record and must match readParameters.
    for (SpTigesAent* e : {note.get(), leader1.get(), leader2.get(), witness1.get(), witness2.get()})
        writer.writePointer(e);
}

void SpTigesLINEARdimension::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    for (SpTigesREF* r : {&note, &leader1, &leader2, &witness1, &witness2}) r->clear();
}

bool SpTigesORDINATEdimension::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    bool ok = readRequired(reader, note, isNote);
    // Form 0 has no such field, so a leader from an earlier read must not remain.
    leader.clear();
    // The form decides how many pointers follow the note: one for form 0, which may be a leader or
    // a witness line, and two for form 1, the witness line before the leader. Any other form is
    // refused with only the note read.
    if (formNumber == 0)
        return readRequired(reader, second, [](const SpTigesAent* e) { return isLeader(e) || isWitnessLine(e); }) && ok;
    if (formNumber != 1) return false;
    ok = readRequired(reader, second, isWitnessLine) && ok;
    return readRequired(reader, leader, isLeader) && ok;
}

void SpTigesORDINATEdimension::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(note);
    writer.writePointer(second);
    // Uses the same form test as the reader; a third pointer in form 0 would not belong to the
    // layout it reads.
    if (formNumber == 1) writer.writePointer(leader);
}

void SpTigesORDINATEdimension::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    for (SpTigesREF* r : {&note, &second, &leader}) r->clear();
}

bool SpTigesPOINTdimension::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    bool ok = readRequired(reader, note, isNote);
    ok = readRequired(reader, leader, isLeader) && ok;
    // Geometry of another type is dropped without failing the dimension, as ok depends on the note
    // and the leader alone.
    readOptional(reader, geometry, [](const SpTigesAent* e) {
        return isType(e, 100) || isType(e, 102) || (isType(e, 106) && e->formNumber == 63);
    });
    return ok;
}

void SpTigesPOINTdimension::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(note);
    writer.writePointer(leader);
    writer.writePointer(geometry);
}

void SpTigesPOINTdimension::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    for (SpTigesREF* r : {&note, &leader, &geometry}) r->clear();
}

bool SpTigesRADIUSdimension::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    bool ok = readRequired(reader, note, isNote);
    ok = readRequired(reader, leader1, isLeader) && ok;
    reader.readReal(centre[0]);
    reader.readReal(centre[1]);
    centre[2] = 0.0;
    // Cleared for every form, because only form 1 carries the second leader and reads the slot
    // anew.
    leader2.clear();
    if (formNumber == 1) readOptional(reader, leader2, isLeader);
    return ok;
}

void SpTigesRADIUSdimension::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(note);
    writer.writePointer(leader1);
    writer.writeReal(centre[0]);
    writer.writeReal(centre[1]);
    if (formNumber == 1) writer.writePointer(leader2);
}

void SpTigesRADIUSdimension::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    for (SpTigesREF* r : {&note, &leader1, &leader2}) r->clear();
}

// ---- notes and symbols --------------------------------------------------------------------

bool SpTigesFLAGnote::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    for (double& c : corner) reader.readReal(c);
    reader.readReal(angle);
    // The result depends on the note alone. The leaders are read either way, and those of a wrong
    // type are just left out.
    const bool ok = readRequired(reader, note, isNote);
    readPointerList(reader, leaders, isLeader);
    return ok;
}

void SpTigesFLAGnote::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    for (double c : corner) writer.writeReal(c);
    writer.writeReal(angle);
    writer.writePointer(note);
    writePointerList(writer, leaders);
}

void SpTigesFLAGnote::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    note.clear();
    leaders.clear();
}

bool SpTigesGENERALlabel::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    const bool ok = readRequired(reader, note, isNote);
    readPointerList(reader, leaders, isLeader);
    return ok;
}

void SpTigesGENERALlabel::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(note);
    writePointerList(writer, leaders);
}

void SpTigesGENERALlabel::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    note.clear();
    leaders.clear();
}

bool SpTigesGENERALsymbol::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    // The note is optional here and the result is always true, so a symbol can be kept with
    // geometry and leaders only, or even with all three empty.
    readOptional(reader, note, isNote);
    readPointerList(reader, geometry, [](const SpTigesAent* e) {
        // The null test guards the member calls, since a zero pointer reaches this predicate as
        // null.
        return e && (e->isCurve() || e->isGeometry() || e->isSurface());
    });
    readPointerList(reader, leaders, isLeader);
    return true;
}

void SpTigesGENERALsymbol::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(note);
    writePointerList(writer, geometry);
    writePointerList(writer, leaders);
}

void SpTigesGENERALsymbol::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    note.clear();
    geometry.clear();
    leaders.clear();
}

bool SpTigesSECTIONEDarea::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    // Only form 1 may have a zero exterior. The area is kept in either case, so users of exterior
    // have to allow for null.
    readOptional(reader, exterior, isAreaCurve, formNumber == 1);
    keepAreaCurve(exterior);
    reader.readInt(pattern);
    for (double& c : referencePoint) reader.readReal(c);
    reader.readReal(distance);
    reader.readReal(angle);
    readPointerList(reader, islands, isAreaCurve);
    // Runs over the accepted islands only; a rejected entity is not made dependent on the area.
    for (SpTigesAent* island : islands.all()) keepAreaCurve(island);
    return true;
}

void SpTigesSECTIONEDarea::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(exterior);
    writer.writeInt(pattern);
    for (double c : referencePoint) writer.writeReal(c);
    writer.writeReal(distance);
    writer.writeReal(angle);
    writePointerList(writer, islands);
}

void SpTigesSECTIONEDarea::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    exterior.clear();
    islands.clear();
}

// ---- 404 ----------------------------------------------------------------------------------

bool SpTigesDRAWING::readParameters(SpTigesLN& reader)
{
    readParameterType(reader);
    views.clear();
    origins.clear();
    angles.clear();
    const int32_t n = readCount(reader);
    for (int32_t i = 0; i < n; ++i) {
        // Checks only that the view's pointer is present, once per view and not per coordinate.
        needMore(reader);
        SpTigesAent* view = reader.readPointer(true);
        double x = 0.0, y = 0.0, a = 0.0;
        reader.readReal(x);
        reader.readReal(y);
        // The angle field exists only in form 1. In other forms a stays 0, so angles still gets
        // one entry per view.
        if (formNumber == 1) reader.readReal(a);
        // The test follows the reads so that a rejected view's fields are consumed as well.
        // Skipping all three appends keeps the lists in step: of 3 views with the second rejected,
        // 2 views, 6 origin values and 2 angles remain.
        if (!isType(view, 410)) continue;
        views.append(view);
        origins.insert(origins.end(), {x, y, 0.0});
        angles.push_back(a);
    }
    readPointerList(reader, annotations, [](const SpTigesAent* e) { return e != nullptr; });
    // The search keeps a drawing that is read twice from being listed twice. It is entered even if
    // none of its views were accepted.
    if (reader.fileContext && reader.fileContext->drawingList.indexOf(this) < 0)
        reader.fileContext->drawingList.appendToList(this);
    return true;
}

void SpTigesDRAWING::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(views.size());
    for (int32_t i = 0; i < views.size(); ++i) {
        writer.writePointer(views[i]);
        // Origins are stored in threes but written in pairs: view 1 takes entries 3 and 4, and the
        // z in entry 5 is left out.
        writer.writeReal(origins[3 * size_t(i)]);
        writer.writeReal(origins[3 * size_t(i) + 1]);
        if (formNumber == 1) writer.writeReal(angles[size_t(i)]);
    }
    writePointerList(writer, annotations);
}

void SpTigesDRAWING::dropCountedLinks()
{
    SpTigesAannot::dropCountedLinks();
    // Only the counted lists are emptied. The origins and angles stay behind without their views,
    // so views.size() is the count to loop by, as writeParameters does.
    views.clear();
    annotations.clear();
}
