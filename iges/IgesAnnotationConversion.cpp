// IGES annotation into the model: notes, labels and symbols, dimensions, leaders, witness and
// centre lines, section lines, sectioned areas and drawings, each one model annotation filled
// from the notes, leaders and witness lines its entity points to.
#include <algorithm>
#include <cmath>
#include <vector>

#include "display/TextConversions.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/SpTigesANNOTATION.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLINEARleader.h"
#include "modeldb/SpTdbMODEL.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Cosines and angles this close count as on the line or at the same angle.
constexpr double kLineTolerance = 0.001;
// The flag's point leans back by this angle.
constexpr double kFlagTipAngle = 35.0 * kPi / 180.0;

using CurveHOLD = SpTrefHOLDER<SpTgeomBSPLcrv>;

double dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double distance3(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(dot3(d, d));
}

// The unit direction from a to b; false when they coincide.
bool unitFrom(const double* a, const double* b, double* out)
{
    // Leaves out untouched when it returns false, which lets fillArcLeaderRecord preset a default
    // direction and ignore the result.
    const double len = distance3(a, b);
    if (len < toleranceSettings.computationalAccuracy) return false;
    for (int c = 0; c < 3; ++c) out[c] = (b[c] - a[c]) / len;
    return true;
}

// The cosine of the angle between p - h and the unit q; 2 when p coincides with h.
double cosineFrom(const double* h, const double* p, const double* q)
{
    // A real cosine stays within -1 to 1, so 2 can't pass for one: it lies 1 away from "same
    // direction" and 3 away from "opposite direction", both far outside kLineTolerance.
    double u[3];
    return unitFrom(h, p, u) ? dot3(u, q) : 2.0;
}

// The model entity's name from the IGES entity's; the clash recorded once it is made.
struct EntityNAME {
    SpTwstr name;
    bool taken = false;
    EntityNAME(const SpTigesAent& e, SpTdbMODEL* model) : name(wideEntityName(e.entityName(), model, taken)) {}
    // An entity without a name hands null to the constructors rather than an empty string.
    const char16_t* wanted() const { return name.isEmpty() ? nullptr : name.buffer; }
    template <class T>
    T* record(const SpTigesSOURCErecorder* recorder, T* made) const
    {
        recordRenamed(recorder, name, taken, made);
        return made;
    }
};

// Null means the entity has no transformation; callers then skip the transform or leave the
// record's placement as it was.
const SpTviewMATRIX* matrixOf(const SpTigesAent& e)
{
    return e.transformation ? &e.transformation->foldedMatrix() : nullptr;
}

// A dimension, label, symbol or section moves as a whole by its entity's matrix.
SpTdbTOPent* finishWhole(SpTigesAent& e, SpTdbTOPent* made, SpTdbMODEL* model, bool topLevel)
{
    // This has to be the last step of a conversion, since the transform can only move texts,
    // leaders, witness lines and curves that were already put in. Records with a placement of
    // their own already hold the matrix of the leader or witness line they came from; this one is
    // the matrix of the entity pointing to it.
    if (const SpTviewMATRIX* m = matrixOf(e)) made->transform(*m);
    recordConversion(e, made, model, topLevel);
    return made;
}

void copyArrowSettings(const SpTigesLEADER& leader, SpTdbARROWdata& arrow)
{
    // Forms 1 to 12 pass straight through as the arrow kind; a form of 0 or 13 becomes kind 1.
    arrow.kind = leader.formNumber >= 1 && leader.formNumber <= 12 ? leader.formNumber : 1;
    arrow.length = leader.arrowHeight;
    arrow.width = leader.arrowWidth;
}

int32_t recordLineFont(const SpTigesAent& e)
{
    // Pattern 5 is kept, while 6 and above fall back to 0.
    return e.lineFontPattern < 6 ? e.lineFontPattern : 0;
}

void appendLeaderPoint(SpTdbLEADERdata& record, const double* p)
{
    record.appendPoint(p[0], p[1], p[2]);
}

void appendArcPoint(SpTdbARCdata& record, const double* p)
{
    record.appendPoint(p[0], p[1], p[2]);
}

// The angle of p - v from q towards the perpendicular p of q, in [0, 2 pi).
double angleAbout(const double* v, const double* point, const double* q, const double* perpendicular)
{
    // The z difference is dropped, so the angle is measured in the xy plane even when the point
    // lies at another depth than the vertex.
    const double w[3] = {point[0] - v[0], point[1] - v[1], 0.0};
    double a = std::atan2(dot3(w, perpendicular), dot3(w, q));
    // atan2 gives values from -pi to pi; a point a quarter turn clockwise from q comes out as
    // -pi/2 and is returned as 3 pi/2.
    if (a < 0.0) a += kTwoPi;
    return a;
}

const SpTigesLEADER* validLeader(const SpTigesAent* e)
{
    // The type number is tested before the cast, so an entity of another type yields null instead
    // of being read as a leader. Callers use the null both to skip a leader and to decide which
    // slot the next one takes.
    return e && e->valid && e->typeNumber == 214 ? static_cast<const SpTigesLEADER*>(e) : nullptr;
}

const SpTigesCOPIOUSdata* validWitness(const SpTigesAent* e)
{
    // Only the entity type is tested, not its form, so copious data of another form than a witness
    // line passes here too.
    return e && e->valid && e->typeNumber == 106 ? static_cast<const SpTigesCOPIOUSdata*>(e) : nullptr;
}

// A leader record appended to a label for every valid leader.
void appendLeaderRecords(const SpTigesREFlist& leaders, SpTbasicARRAY<SpTdbLEADERdata>& records)
{
    for (SpTigesAent* e : leaders.all()) {
        const SpTigesLEADER* leader = validLeader(e);
        if (!leader) continue;
        SpTdbLEADERdata record;
        fillLeaderRecord(*leader, record);
        records.append(record);
    }
}

// The curve entity's B-spline form in model space, or null.
SpTgeomBSPLcrv* modelBsplineOf(SpTigesAent* e)
{
    // Callers put the result in a CurveHOLD and test it, because null is an ordinary outcome: no
    // entity, or one that isn't a curve.
    if (!e || !e->isCurve()) return nullptr;
    return static_cast<SpTigesAcrv*>(e)->toModelBspline(false, true, nullptr, false);
}

// Witness lines into the first and second record: both valid, only one, or none.
template <class DIM>
void fillWitnessPair(DIM& dim, const SpTigesAent* w1, const SpTigesAent* w2)
{
    const SpTigesCOPIOUSdata* first = validWitness(w1);
    const SpTigesCOPIOUSdata* second = validWitness(w2);
    // A lone witness line goes into slot 0, whichever argument it came from. With w1 null and w2
    // valid, the swap gives witnessCount 1 and fills witnesses[0] from w2; with both valid nothing
    // is swapped and the count is 2.
    if (!first) std::swap(first, second);
    dim.witnessCount = first ? (second ? 2 : 1) : 0;
    if (first) fillWitnessRecord(*first, dim.witnesses[0]);
    if (second) fillWitnessRecord(*second, dim.witnesses[1]);
}

// The flag note's texts laid out along the flag and its outline.
void layOutFlag(const SpTigesFLAGnote& flag, SpTdbLABELandSYMBOL& label)
{
    // The flag is sized from its texts, so they must be in the label before this runs. Without
    // texts there is nothing to measure and no outline is added.
    const int32_t n = label.texts.count;
    if (n == 0) return;
    double h = -1.0, w = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        h = std::max(h, label.texts[j].height);
        w += label.texts[j].width;
        if (j > 0) w += label.texts[j].origin[0] - label.texts[j - 1].origin[0];
    }
    // One text of height 2 and width 10 gives h = 2, length = 10 + 0.8 = 10.8 and a full height of
    // 4. The text then starts at x = 0.4, y = 1 in the flag's own axes, which leaves a margin of
    // 0.2 h before it and 0.5 h below it.
    const double length = w + 0.4 * h, height2 = 2.0 * h;
    const double c = std::cos(flag.angle), s = std::sin(flag.angle);
    // Maps a position in the flag's own axes to the drawing: turned by the flag's angle, then
    // shifted to its corner. The depth is the corner's, so a text's earlier z is replaced.
    auto place = [&](double x, double y, double* out) {
        out[0] = flag.corner[0] + c * x - s * y;
        out[1] = flag.corner[1] + s * x + c * y;
        out[2] = flag.corner[2];
    };
    // The steps between texts come from the start points as the file gave them.
    std::vector<double> startX(static_cast<size_t>(n), 0.0);
    // Copied first because place overwrites the origins in the loop below, and the step to text j
    // needs the unmoved x of text j - 1.
    for (int32_t j = 0; j < n; ++j) startX[size_t(j)] = label.texts[j].origin[0];
    double x = 0.2 * h;
    for (int32_t j = 0; j < n; ++j) {
        if (j > 0) x += startX[size_t(j)] - startX[size_t(j - 1)];
        // Replaces the angle the text came with rather than adding to it, so every text runs along
        // the flag.
        label.texts[j].rotationAngle = flag.angle;
        place(x, 0.5 * h, label.texts[j].origin);
    }
    // Six points of three coordinates, the last repeating the first to close the outline. For h =
    // 2 and length = 10.8 the tip lies at x = 10.8 + 2 / tan(35 degrees), about 13.66, halfway up
    // at y = 2.
    double outline[18];
    const double corners[6][2] = {{0, 0}, {length, 0}, {length + h / std::tan(kFlagTipAngle), h},
                                  {length, height2}, {0, height2}, {0, 0}};
    for (int k = 0; k < 6; ++k) place(corners[k][0], corners[k][1], outline + 3 * k);
    CurveHOLD curve = CurveHOLD(makePolylineBspline(outline, 6, 3, false, 3));
    if (curve) label.addCurve(curve.get());
}

} // namespace

// ---- shared steps -------------------------------------------------------------------------

void appendNoteTexts(SpTigesAent* note, SpTbasicARRAY<SpTtextSTRING>& texts, bool applyNoteMatrix)
{
    // A null, invalid or differently typed note adds no texts, so callers can pass their note
    // reference without testing it.
    if (!note || !note->valid || note->typeNumber != 212) return;
    auto* general = static_cast<SpTigesGENERALnote*>(note);
    // Sized for the whole note before the first append; the minimum of 1 keeps the step positive
    // for a note without texts.
    texts.growStep = std::max<int32_t>(1, int32_t(general->texts.size()));
    const SpTviewMATRIX* m = applyNoteMatrix && note->transformation && note->transformation->valid
                                 ? &note->transformation->foldedMatrix()
                                 : nullptr;
    for (const SpTigesTEXTstring& source : general->texts) {
        // The font code is rewritten on a copy, so the note keeps the code it was read with and
        // can be converted again through another entity that points to it.
        SpTigesTEXTstring record = source;
        fontIndexFromIgesCode(record);
        SpTtextSTRING line;
        textLineFromRecord(record, line);
        // Only the placement of the finished line is moved; the matrix of the entity that points
        // to the note comes later, in finishWhole.
        if (m) transformTextPlacement(line, *m);
        texts.append(line);
    }
}

int32_t findLeaderBend(const SpTigesLEADER& leader, int32_t& k)
{
    // Looks for a leader whose line runs on through its arrowhead. On return, k is the point the
    // record should start from on the near side, and the result is the first point beyond the
    // head, or -1 when there is none. One point, or a first point lying on the head, gives no
    // direction to compare with, so the answer is -1 with k = 0.
    k = 0;
    const int32_t n = leader.pointCount();
    if (n <= 1) return -1;
    double q[3];
    if (!unitFrom(leader.point(0), leader.head, q)) return -1;
    int32_t i = 1;
    for (; i < n; ++i) {
        const double* p = leader.point(i);
        // A point on the head has no direction, and cosineFrom would answer 2 and end the walk; it
        // is passed over as lying on the line.
        const bool atHead = distance3(p, leader.head) < toleranceSettings.computationalAccuracy;
        // q points from the first point to the head, so points on the same side as the first one
        // see the head from behind and give a cosine of -1. With head (0,0) and points (5,0),
        // (8,0), (-3,0), q is (-1,0): the second point gives -1 and is passed, the third gives 1
        // and stops the walk.
        if (!atHead && std::abs(cosineFrom(leader.head, p, q) + 1.0) > kLineTolerance) break;
    }
    if (i == n) {
        // All points lie on one side in a straight line, so the last one alone is enough to draw
        // it with the head.
        k = n - 1;
        return -1;
    }
    // A point off the line is a plain bend, not a passage through the head: k stays 0 and all the
    // points are kept. In the example above, (-3,0) is in line, so the result is 2 with k = 1.
    if (std::abs(cosineFrom(leader.head, leader.point(i), q) - 1.0) > kLineTolerance) return -1;
    k = i - 1;
    return i;
}

void fillLeaderRecord(const SpTigesLEADER& leader, SpTdbLEADERdata& record)
{
    record.lineFont = recordLineFont(leader);
    const int32_t n = leader.pointCount();
    // Cleared before the early return, so a leader without points leaves a record that shows no
    // arrow.
    record.arrowAtFirst = record.arrowAtSecond = 0;
    if (n <= 0) return;
    // Three coordinates for each of the n points and for the head.
    record.points.growStep = 3 * n + 3;
    int32_t k = 0;
    const int32_t r = findLeaderBend(leader, k);
    if (r < 0) {
        // The arrow sits at the record's first point and the line runs from the head outwards.
        // Starting at k drops the points in between on a straight leader: head (0,0) with (5,0)
        // and (8,0) is stored as (0,0), (8,0).
        record.arrowAtFirst = 1;
        copyArrowSettings(leader, record.arrows[0]);
        appendLeaderPoint(record, leader.head);
        for (int32_t i = k; i < n; ++i) appendLeaderPoint(record, leader.point(i));
    } else {
        // The head lies inside the line, so it is stored as the second point with the second
        // arrow. Head (0,0) with (5,0), (8,0), (-3,0) becomes (8,0), (0,0), (-3,0); point 0 is
        // dropped because it lies between the other two.
        record.arrowAtSecond = 1;
        copyArrowSettings(leader, record.arrows[1]);
        appendLeaderPoint(record, leader.point(k));
        appendLeaderPoint(record, leader.head);
        for (int32_t i = r; i < n; ++i) appendLeaderPoint(record, leader.point(i));
    }
    // The matrix is stored beside the points, which stay in the leader's own coordinates. Callers
    // must not transform the points by it again.
    if (const SpTviewMATRIX* m = matrixOf(leader)) record.placement = *m;
}

void fillArcLeaderRecord(const SpTigesLEADER& leader, SpTdbARCdata& record, const double* vertex)
{
    record.lineFont = recordLineFont(leader);
    // Set before the point count is tested, so the centre is known even for a leader without
    // points.
    std::copy(vertex, vertex + 3, record.centre);
    const int32_t n = leader.pointCount();
    if (n <= 0) return;
    record.points.growStep = 3 * n + 3;
    // The x direction stands in when the head coincides with the vertex, since unitFrom then
    // leaves q as it is.
    double q[3] = {1, 0, 0};
    // The head is brought to the vertex's depth so that q lies in the xy plane and p, a quarter
    // turn counterclockwise from it, is its perpendicular.
    const double flatHead[3] = {leader.head[0], leader.head[1], vertex[2]};
    unitFrom(vertex, flatHead, q);
    const double p[3] = {-q[1], q[0], 0.0};
    // d and f are the angles of the first and second points about the vertex, counted
    // counterclockwise from the head, which is therefore at 0. With a single point f isn't used,
    // because n == 1 decides the case first.
    const double d = angleAbout(vertex, leader.point(0), q, p);
    const double f = n > 1 ? angleAbout(vertex, leader.point(1), q, p) : 0.0;
    // Angles just either side of the head's direction differ by nearly a full turn, so the tests
    // below accept a gap near 2 pi as well as one near 0.
    const double gap = std::abs(d - f);
    auto tail = [&](int32_t from) {
        for (int32_t i = from; i < n; ++i) appendArcPoint(record, leader.point(i));
    };
    auto arrowAtStart = [&](int32_t from) {
        record.arrowAtStart = 1;
        record.extension = 0;
        // The arc runs from the head to the first point, so it is counterclockwise when that point
        // lies at most half a turn ahead. With d = 30 degrees the flag is 1, with d = 330 degrees
        // it is 0.
        record.counterClockwise = d <= kPi ? 1 : 0;
        copyArrowSettings(leader, record.arrows[0]);
        appendArcPoint(record, leader.head);
        appendArcPoint(record, leader.point(0));
        tail(from);
    };
    auto arrowAtEnd = [&](bool middle) {
        record.arrowAtEnd = 1;
        // The extension flag marks an arc that continues past the head to the second point.
        // Without it the second point is at the head's own angle and is left out, so the tail
        // starts at point 2.
        record.extension = middle ? 1 : 0;
        // Here the arc runs from the first point to the head, so the sense is the reverse of
        // arrowAtStart: a point at 330 degrees reaches the head by a further 30 degrees
        // counterclockwise.
        record.counterClockwise = d >= kPi ? 1 : 0;
        copyArrowSettings(leader, record.arrows[1]);
        appendArcPoint(record, leader.point(0));
        appendArcPoint(record, leader.head);
        tail(middle ? 1 : 2);
    };
    // The order of the tests matters. A second point at the first one's angle adds no arc and is
    // skipped; one at the head's angle ends the arc there. After that, d = 30 and f = 60 degrees
    // lie on one side of the head, which starts the arc, while d = 330 and f = 40 lie on opposite
    // sides, so the arc passes through the head.
    if (n == 1 || gap < kLineTolerance || std::abs(gap - kTwoPi) < kLineTolerance) arrowAtStart(2);
    else if (f < kLineTolerance || std::abs(f - kTwoPi) < kLineTolerance) arrowAtEnd(false);
    else if ((d <= kPi) == (f <= kPi)) arrowAtStart(1);
    else arrowAtEnd(true);
    if (const SpTviewMATRIX* m = matrixOf(leader)) record.placement = *m;
}

void fillWitnessRecord(const SpTigesCOPIOUSdata& source, SpTdbWITNESSdata& record)
{
    // An invalid source leaves the record untouched, placement included.
    if (!source.valid) return;
    if (source.n > 0) record.points.growStep = 3 * source.n;
    for (int32_t i = 0; i < source.n; ++i) {
        double p[3];
        source.tuplePoint(i, p);
        record.appendPoint(p[0], p[1], p[2]);
    }
    if (source.transformation) record.placement = source.transformation->foldedMatrix();
}

void fillCentreLineRecord(const SpTigesCOPIOUSdata& source, SpTdbWITNESSdata& record)
{
    if (!source.valid) return;
    if (source.n > 0) record.points.growStep = 3 * source.n;
    for (int32_t i = 0; i < source.n; ++i) {
        double p[3];
        source.tuplePoint(i, p);
        // Unlike a witness line, a centre line takes the common depth zt for every point and
        // ignores the z that tuplePoint gave.
        record.appendPoint(p[0], p[1], source.zt);
    }
    if (source.transformation) record.placement = source.transformation->foldedMatrix();
}

// ---- notes, labels and symbols ------------------------------------------------------------

SpTdbTOPent* SpTigesGENERALnote::toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    // The verdict comes before the name and the entity, so a refused note leaves nothing half made
    // behind.
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* label = name.record(recorder, new SpTdbLABELandSYMBOL(kLabelNote, model, name.wanted()));
    // False because the note is itself the entity here: finishWhole moves the label by this note's
    // matrix, and applying it to the texts as well would move them twice.
    appendNoteTexts(this, label->texts, false);
    return finishWhole(*this, label, model, topLevel);
}

SpTdbTOPent* SpTigesGENERALlabel::toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* label = name.record(recorder, new SpTdbLABELandSYMBOL(kLabelGeneral, model, name.wanted()));
    // The note's own matrix is applied to its texts first, then the label's in finishWhole.
    appendNoteTexts(note, label->texts, true);
    appendLeaderRecords(leaders, label->leaders);
    return finishWhole(*this, label, model, topLevel);
}

SpTdbTOPent* SpTigesGENERALsymbol::toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* label = name.record(recorder, new SpTdbLABELandSYMBOL(kLabelSymbol, model, name.wanted()));
    appendNoteTexts(note, label->texts, true);
    for (SpTigesAent* e : geometry.all()) {
        // Geometry that can't be given as a B-spline is left out; the symbol still gets its texts,
        // leaders and remaining curves.
        CurveHOLD curve = CurveHOLD(modelBsplineOf(e));
        if (curve) label->addCurve(curve.get());
    }
    appendLeaderRecords(leaders, label->leaders);
    return finishWhole(*this, label, model, topLevel);
}

SpTdbTOPent* SpTigesFLAGnote::toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* label = name.record(recorder, new SpTdbLABELandSYMBOL(kLabelFlagNote, model, name.wanted()));
    // The note's matrix is left out because layOutFlag reads the steps between texts from their x
    // values as stored, and then sets every origin and angle itself.
    appendNoteTexts(note, label->texts, false);
    layOutFlag(*this, *label);
    appendLeaderRecords(leaders, label->leaders);
    return finishWhole(*this, label, model, topLevel);
}

SpTdbTOPent* SpTigesLEADER::toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* made = name.record(recorder, new SpTdbLINEARleader(model, name.wanted()));
    fillLeaderRecord(*this, made->leader);
    // No transform here, unlike the dimensions and labels: fillLeaderRecord has already stored
    // this leader's matrix as the record's placement, and finishWhole would apply it a second
    // time.
    recordConversion(*this, made, model, topLevel);
    return made;
}

// ---- dimensions ---------------------------------------------------------------------------

SpTdbTOPent* SpTigesANGULARdimension::toModelEntity(SpTdbMODEL* model, bool topLevel,
                                                    const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* dim = name.record(recorder, new SpTdbANGULARdimension(model, nullptr, name.wanted()));
    dim->radius = radius;
    std::copy(vertex, vertex + 3, dim->vertex);
    appendNoteTexts(note, dim->texts, true);
    const SpTigesLEADER* first = validLeader(leader1);
    const SpTigesLEADER* second = validLeader(leader2);
    if (first) fillArcLeaderRecord(*first, dim->arcs[0], vertex);
    if (second) {
        // A lone second leader moves down to slot 0 and hasSecondArc stays 0, so slot 1 is only
        // filled when slot 0 is. Both arcs take the dimension's vertex as centre.
        dim->hasSecondArc = first ? 1 : 0;
        fillArcLeaderRecord(*second, dim->arcs[first ? 1 : 0], vertex);
    }
    fillWitnessPair(*dim, witness1, witness2);
    return finishWhole(*this, dim, model, topLevel);
}

SpTdbTOPent* SpTigesDIAMETERdimension::toModelEntity(SpTdbMODEL* model, bool topLevel,
                                                     const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* dim = name.record(recorder, new SpTdbDIAMETERdimension(model, nullptr, name.wanted()));
    appendNoteTexts(note, dim->texts, true);
    const SpTigesLEADER* second = validLeader(leader2);
    // The leaders keep their slots here, unlike in the angular and linear dimensions: a lone
    // second leader still goes to slot 1 with hasSecondLeader set, and slot 0 stays unfilled.
    dim->hasSecondLeader = second ? 1 : 0;
    if (const SpTigesLEADER* first = validLeader(leader1)) fillLeaderRecord(*first, dim->leaders[0]);
    if (second) fillLeaderRecord(*second, dim->leaders[1]);
    std::copy(centre, centre + 3, dim->centre);
    return finishWhole(*this, dim, model, topLevel);
}

SpTdbTOPent* SpTigesLINEARdimension::toModelEntity(SpTdbMODEL* model, bool topLevel,
                                                   const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* dim = name.record(recorder, new SpTdbLINEARdimension(model, nullptr, name.wanted()));
    appendNoteTexts(note, dim->texts, true);
    const SpTigesLEADER* first = validLeader(leader1);
    const SpTigesLEADER* second = validLeader(leader2);
    if (first) fillLeaderRecord(*first, dim->leaders[0]);
    if (second) {
        // With only the second leader valid, it is stored in slot 0 and hasSecondLeader is 0; with
        // both valid, each keeps its own slot.
        dim->hasSecondLeader = first ? 1 : 0;
        fillLeaderRecord(*second, dim->leaders[first ? 1 : 0]);
    }
    fillWitnessPair(*dim, witness1, witness2);
    return finishWhole(*this, dim, model, topLevel);
}

SpTdbTOPent* SpTigesORDINATEdimension::toModelEntity(SpTdbMODEL* model, bool topLevel,
                                                     const SpTigesSOURCErecorder* recorder)
{
    // The reference to the leader or witness line is tested first, so a dimension without it is
    // dropped before conversionVerdict is asked.
    if (!second.isValid() || !conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* dim = name.record(recorder, new SpTdbORDINATEdimension(model, nullptr, name.wanted()));
    appendNoteTexts(note, dim->texts, true);
    // The type of the entity decides what the dimension shows: part 2 goes with the leader record,
    // part 1 with the witness record. An entity that is neither adds no part.
    if (const SpTigesLEADER* l = validLeader(second)) {
        dim->addPart(2);
        fillLeaderRecord(*l, dim->leader);
    } else if (const SpTigesCOPIOUSdata* w = validWitness(second)) {
        dim->addPart(1);
        fillWitnessRecord(*w, dim->witness);
    }
    // The separate leader is read for form 1 only; with a witness line in second, the dimension
    // then has both parts.
    if (const SpTigesLEADER* l = formNumber == 1 ? validLeader(leader) : nullptr) {
        dim->addPart(2);
        fillLeaderRecord(*l, dim->leader);
    }
    return finishWhole(*this, dim, model, topLevel);
}

SpTdbTOPent* SpTigesPOINTdimension::toModelEntity(SpTdbMODEL* model, bool topLevel,
                                                  const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* dim = name.record(recorder, new SpTdbPOINTdimension(model, nullptr, name.wanted()));
    appendNoteTexts(note, dim->texts, true);
    if (const SpTigesLEADER* l = validLeader(leader)) fillLeaderRecord(*l, dim->leader);
    // The enclosing geometry is optional: null, or anything but a curve, leaves the dimension with
    // its text and leader alone.
    CurveHOLD curve = CurveHOLD(modelBsplineOf(geometry));
    if (curve) dim->addCurve(curve.get());
    return finishWhole(*this, dim, model, topLevel);
}

SpTdbTOPent* SpTigesRADIUSdimension::toModelEntity(SpTdbMODEL* model, bool topLevel,
                                                   const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* dim = name.record(recorder, new SpTdbRADIUSdimension(model, nullptr, name.wanted()));
    std::copy(centre, centre + 3, dim->centre);
    appendNoteTexts(note, dim->texts, true);
    if (const SpTigesLEADER* l = validLeader(leader1)) fillLeaderRecord(*l, dim->leaders[0]);
    // A second leader counts for form 1 only; in another form leader2 is not looked at.
    if (const SpTigesLEADER* l = formNumber == 1 ? validLeader(leader2) : nullptr) {
        dim->hasSecondLeader = 1;
        fillLeaderRecord(*l, dim->leaders[1]);
    }
    return finishWhole(*this, dim, model, topLevel);
}

// ---- witness, centre and section lines ----------------------------------------------------

SpTdbTOPent* SpTigesCOPIOUSdata::toWitnessLine(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* made = name.record(recorder, new SpTdbWITNESSctrline(model, name.wanted()));
    made->form = formNumber;
    // Form 40 keeps each point's own depth. The other forms are stored as centre lines, with
    // useFirstPoint set and all points at the depth zt.
    if (formNumber == 40) {
        fillWitnessRecord(*this, made->lines);
    } else {
        made->lines.useFirstPoint = 1;
        fillCentreLineRecord(*this, made->lines);
    }
    // The matrix is already in the record's placement, so the entity isn't transformed as a whole
    // as finishWhole would do.
    recordConversion(*this, made, model, topLevel);
    return made;
}

SpTdbTOPent* SpTigesCOPIOUSdata::toSectionLines(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    // Asks for room for at least one point, so an entity without points doesn't pass a size of
    // zero.
    auto* made = name.record(recorder, new SpTdbEXPLICITsection(model, name.wanted(), std::max(n, 1)));
    for (int32_t i = 0; i < n; ++i) {
        double p[3];
        tuplePoint(i, p);
        made->appendPoint(p[0], p[1], zt);
    }
    made->form = formNumber;
    // The points were appended in the entity's own coordinates and no placement was stored, so the
    // matrix must be applied to the whole section here.
    return finishWhole(*this, made, model, topLevel);
}

// ---- sectioned areas and drawings ---------------------------------------------------------

void SpTigesSECTIONEDarea::toModelEntities(SpTrefLIST<SpTdbTOPent>& results, SpTdbMODEL* model, bool topLevel,
                                           const SpTigesSOURCErecorder* recorder)
{
    // Blanked areas are passed over unless hidden entities are to be imported; results then stays
    // as it was and the progress meter isn't advanced.
    if (!valid || (!translatorOptions.importHiddenIges && isBlanked())) return;
    progressMeter.advance(1);
    // The outer boundary goes first, so it leads the results when it converts. It may be null,
    // which the loop skips along with entities that aren't curves.
    std::vector<SpTigesAent*> curves{exterior.get()};
    curves.insert(curves.end(), islands.all().begin(), islands.all().end());
    for (SpTigesAent* e : curves) {
        if (!e || !e->isCurve()) continue;
        SpTdbTOPent* made = static_cast<SpTigesAcrv*>(e)->makeModelCurve(model, recorder);
        if (!made) continue;
        results.append(made);
        // Each curve is recorded as made from the area, not from the curve entity it was built
        // from, so one area can have several model curves to its name.
        recordConversion(*this, made, model, topLevel);
    }
}

SpTdbDRAWING* SpTigesDRAWING::toModelDrawing(SpTdbMODEL* model, const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this)) return nullptr;
    const EntityNAME name(*this, model);
    auto* drawing = name.record(recorder, new SpTdbDRAWING(&model->names, name.wanted(), views.size(), annotations.size()));
    for (int32_t i = 0; i < views.size(); ++i) {
        SpTigesAent* v = views[i];
        // Skipping by continue keeps i in step with the file's lists, so a view left out doesn't
        // shift the origins and angles of those after it. Origins come three to a view, of which x
        // and y are used: view 2 reads entries 6 and 7.
        if (!v->valid || v->isUnsupported()) continue;
        if (SpTview* view = static_cast<SpTigesVIEW*>(v)->toModelView(model))
            drawing->addView(view, origins[3 * size_t(i)], origins[3 * size_t(i) + 1], angles[size_t(i)]);
    }
    for (SpTigesAent* e : annotations.all()) {
        if (!e->valid) continue;
        SpTrefLIST<SpTdbTOPent> made;
        // One annotation can give several model entities, as a sectioned area does, so they are
        // gathered in a list. They are converted as not top level, since the drawing takes them.
        convertInto(e, made, model, false, recorder);
        if (made.isEmpty()) continue;
        // Counted once per annotation that gave something, however many model entities came of it.
        if (fileContext)
            if (SpTsummaryROW* row = fileContext->summary.rowOf(e->typeNumber)) ++row->converted;
        forEachItem(made, [&](SpTdbTOPent* m) { if (m) drawing->addEntity(m); });
    }
    recordConversion(*this, drawing, model, false);
    return drawing;
}
