// The model's annotation written as IGES: dimensions, notes, labels and symbols, leaders,
// witness, centre and section lines and drawings, each a main entity with the general notes,
// leaders, witness lines and curves it references.
#include <algorithm>
#include <cmath>
#include <vector>

#include "algorithms/BsplineJoining.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/IgesAnnotationExport.h"
#include "iges/SpTigesANNOTATION.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesEXPORT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLINEARleader.h"

namespace {

// Subordinate-switch digits of the status number BBSSUUHH.
constexpr int32_t kSubordinateFactor = 10000;
// Value of the UU digits that marks an entity as annotation in IGES. Members of a drawing get it
// again when the drawing takes them in.
constexpr int32_t kAnnotationUse = 1;
// Axes this close to the unit axes need no matrix on their note.
constexpr double kUnitAxesTolerance = 1e-10;
// The reader's cosine tolerance for points on one line through a leader's head.
constexpr double kOnLineTolerance = 0.001;

using CurveHOLD = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Notes = std::vector<SpTigesGENERALnote*>;
using Leaders = std::vector<SpTigesLEADER*>;

// The cast is unchecked: the converters installed at the end of the file take the general context
// type but work only when it is an IGES file context.
SpTigesFILEctx& fileOf(SpTigesCONTEXT* context) { return *static_cast<SpTigesFILEctx*>(context); }

// Undoes the dependence that standFor gives to parts, for a part that no other entity ends up
// referencing.
void makeIndependent(SpTigesAent& e)
{
    // Subtracting the switch times its place value clears SS and leaves the other digits alone:
    // status 00010100 has switch 1, so 10100 - 10000 leaves 100, which is 00000100.
    e.status -= e.subordinateSwitch() * kSubordinateFactor;
}

bool isIdentity(const SpTviewMATRIX& m)
{
    return isIdentityMatrix(4, &m.m[0][0]);
}

// The directory entry of an entity made for the annotation: its name, colour (unless one is
// given), level and the given transform; annotation use; blanked with the annotation.
void standFor(SpTigesAent& e, SpTdbDRAWINGbase& owner, SpTigesFILEctx& file, const SpTviewMATRIX* transform,
              SpTcolor* color, bool dependent)
{
    // The fill comes first, so that the use, switch and blank status set below hold whatever
    // status it leaves behind.
    e.fillFromModel(owner, transform, file, color, nullptr);
    e.setEntityUse(kAnnotationUse);
    // Parts that a main entity references are made dependent; main entities pass false. A part
    // that turns out to stand alone is changed back later with makeIndependent.
    if (dependent) e.makePhysicallyDependent();
    else makeIndependent(e);
    // Leaders, notes, witness lines and curves come through here as well as the main entity, so a
    // blanked annotation has its parts blanked too.
    if (owner.blanked) e.setBlanked();
}

double dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Decides whether two texts can share one general note, which has room for a single matrix. Only
// directions are compared; the texts may lie at different places.
bool sameAxes(const SpTtextSTRING& a, const SpTtextSTRING& b)
{
    // A dot product of 1 means equal directions only for unit vectors, which the axes must be. The
    // test is loose in angle: a tilt t changes the product by about t*t/2, so a tolerance of 1e-10
    // would admit about 1.4e-5 radians.
    const double tolerance = toleranceSettings.computationalAccuracy;
    return std::abs(dot3(a.xAxis, b.xAxis) - 1.0) <= tolerance && std::abs(dot3(a.yAxis, b.yAxis) - 1.0) <= tolerance &&
           std::abs(dot3(a.zAxis, b.zAxis) - 1.0) <= tolerance;
}

// Compares the nine components instead of dot products, which makes it much stricter on tilt: an x
// axis of (1, 1e-9, 0) fails here although its dot product with the unit axis is 1 to within
// rounding.
bool hasUnitAxes(const SpTtextSTRING& t)
{
    const double unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double* axes[3] = {t.xAxis, t.yAxis, t.zAxis};
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c)
            if (std::abs(axes[a][c] - unit[a][c]) > kUnitAxesTolerance) return false;
    return true;
}

// A note for the annotation with room for n texts; a matrix of the text's axes when they are
// not the unit axes.
SpTigesGENERALnote* makeIgesNote(SpTdbDRAWINGbase& owner, SpTigesFILEctx& file, int32_t n, const SpTtextSTRING& first)
{
    auto* note = new SpTigesGENERALnote(212, &file);
    standFor(*note, owner, file, nullptr, nullptr, true);
    // Only makes room. The callers append the texts themselves, one emplace_back for each.
    note->growTextStringArray(n);
    if (hasUnitAxes(first)) return note;
    SpTviewMATRIX axes;
    // The text axes become rows 0 to 2 of the matrix; the rest keeps what a default-constructed
    // matrix holds. The annotation's placement is not included here: applyPlacementMatrix
    // multiplies it in for notes that stand alone.
    const double* rows[3] = {first.xAxis, first.yAxis, first.zAxis};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) axes.m[r][c] = rows[r][c];
    SpTigesTRANSFORMATIONmatrix* matrix = makeIgesTransformation(file);
    matrix->matrix = axes;
    note->setTransformation(matrix);
    return note;
}

void midpoint(const double* a, const double* b, double* out)
{
    for (int c = 0; c < 3; ++c) out[c] = 0.5 * (a[c] + b[c]);
}

// A leader's directory entry and arrowhead; its head and segment points follow.
SpTigesLEADER* startLeader(SpTdbDRAWINGbase& owner, SpTigesFILEctx& file, const SpTviewMATRIX& placement,
                           int32_t lineFont, const SpTdbARROWdata& arrow, const double* head, bool withArrow)
{
    // Both straight and arc leaders begin here, so that font, arrowhead and depth are set in one
    // place. The caller must add the segment points afterwards, as they take their depth from this
    // head.
    auto* leader = new SpTigesLEADER(214, &file);
    standFor(*leader, owner, file, &placement, nullptr, true);
    leader->setLineFont(lineFont);
    // The form number of an IGES leader tells the arrowhead kind. An end without an arrowhead gets
    // kArrowNone, while height and width are still filled in from the record.
    leader->formNumber = withArrow ? arrow.kind : kArrowNone;
    leader->arrowHeight = arrow.length;
    leader->arrowWidth = arrow.width;
    std::copy(head, head + 3, leader->head);
    // An IGES leader has one depth for all its points, and the head's z is taken for it.
    leader->zt = head[2];
    return leader;
}

// The point's own z is dropped for the leader's common depth: with a head at z 5, the point (1, 2,
// 7) goes in as (1, 2, 5). The depth must therefore be set before the first call.
void addSegmentPoint(SpTigesLEADER& leader, const double* p)
{
    const double q[3] = {p[0], p[1], leader.zt};
    leader.appendPoint(q);
}

// P[from], ..., P[n-1], the last one halfway back to its neighbour when the record carries a
// third arrowhead there, which an IGES leader cannot.
void addTail(SpTigesLEADER& leader, const SpTdbLEADERdata& r, int32_t from)
{
    // With four points, from = 1 and a third arrowhead, the segment points are P1, P2 and the
    // middle of P2 and P3. When from is not below n nothing is added.
    const int32_t n = r.pointCount();
    for (int32_t i = from; i < n; ++i) {
        if (i == n - 1 && r.arrowAtLast && n >= 2) {
            double m[3];
            midpoint(r.point(n - 1), r.point(n - 2), m);
            addSegmentPoint(leader, m);
        } else {
            addSegmentPoint(leader, r.point(i));
        }
    }
}

// True when P[2] lies beyond the head on the line from the first point through it.
bool runsOnBeyond(const double* first, const double* head, const SpTdbLEADERdata& r)
{
    // Without a P[2] there is no tail, and the caller then starts its tail at P[1].
    if (r.pointCount() < 3) return false;
    const double* next = r.point(2);
    // Measured in x and y only, because the leader is written flat at the depth of its head.
    const double a[3] = {head[0] - first[0], head[1] - first[1], 0.0};
    const double b[3] = {next[0] - head[0], next[1] - head[1], 0.0};
    const double la = std::sqrt(dot3(a, a)), lb = std::sqrt(dot3(b, b));
    const double tiny = toleranceSettings.computationalAccuracy;
    // The length tests come first and keep the division away from zero-length pieces. A cosine
    // within 0.001 of 1 allows a bend of about 2.6 degrees; a tail that doubles back has a cosine
    // near -1 and does not count as running on.
    return la > tiny && lb > tiny && std::abs(dot3(a, b) / (la * lb) - 1.0) <= kOnLineTolerance;
}

// The index end is 0 or 1 and names the record point that is the head. When both of these points
// carry arrowheads, the piece between them is shared by two leaders that meet at its middle.
SpTigesLEADER* makeLeader(SpTdbDRAWINGbase& owner, SpTigesFILEctx& file, const SpTdbLEADERdata& r, int32_t end,
                          bool withArrow)
{
    const double* head = r.point(end);
    SpTigesLEADER* leader = startLeader(owner, file, r.placement, r.lineFont, r.arrows[end], head, withArrow);
    // The second point has a leader of its own, which also takes the tail, so this one stops
    // halfway. With P0 (0, 0) and P1 (10, 0) it runs from (0, 0) to (5, 0), and the other one
    // starts its line at (5, 0).
    if (end == 0 && r.arrowAtSecond) {
        double m[3];
        midpoint(r.point(0), r.point(1), m);
        addSegmentPoint(*leader, m);
        return leader;
    }
    // With no arrowhead at the second point this leader carries the whole record, from the head at
    // P0 through all the points after it.
    if (end == 0) {
        addTail(*leader, r, 1);
        return leader;
    }
    // From here the head is P1. The line first goes back toward P0, or just to the middle when P0
    // has its own leader, and then on to the tail.
    double first[3];
    if (r.arrowAtFirst) midpoint(r.point(0), head, first);
    else std::copy(r.point(0), r.point(0) + 3, first);
    // With first (0, 0), head (10, 0) and P2 (20, 0) in a three-point record, the segment points
    // are (0, 0) and (20, 0). With P2 at (10, 10) they are (0, 0), (10, 0) and (10, 10).
    addSegmentPoint(*leader, first);
    // A tail going on beyond the head along the first piece is written without passing the head
    // again: the reader takes the bend at the head only from such a line.
    addTail(*leader, r, runsOnBeyond(first, head, r) ? 2 : 1);
    return leader;
}

// The arc counterpart of makeLeader: end is again 0 or 1, and two arrowheads split the record
// between two leaders. Here the split point is the record's own midPoint, not the middle of a
// straight piece.
SpTigesLEADER* makeArcLeader(SpTdbDRAWINGbase& owner, SpTigesFILEctx& file, const SpTdbARCdata& r, int32_t end,
                             bool withArrow)
{
    const int32_t n = r.pointCount();
    const double* head = r.point(end);
    SpTigesLEADER* leader = startLeader(owner, file, r.placement, r.lineFont, r.arrows[end], head, withArrow);
    double middle[3];
    r.midPoint(middle);
    auto tail = [&](int32_t from) {
        for (int32_t i = from; i < n; ++i) addSegmentPoint(*leader, r.point(i));
    };
    // For a head at P1 in a three-point record without extension or arrowhead at the start, the
    // points are P0, P1, P2; with extension set they are P0, P2, so the line does not pass the
    // head again.
    if (end == 1) {
        addSegmentPoint(*leader, r.arrowAtStart ? middle : r.point(0));
        if (!r.extension && n >= 3) addSegmentPoint(*leader, head);
        tail(2);
        return leader;
    }
    // The other end has an arrowhead too, so this leader covers only the stretch from its head to
    // the middle and leaves the tail to the leader of that end.
    if (r.arrowAtEnd) {
        addSegmentPoint(*leader, middle);
        return leader;
    }
    // Without the middle-point flag the second point would be written twice; the reader takes
    // the points once just as well.
    tail(1);
    return leader;
}

// A copious data entity of n points: x, y pairs with a common z when every z is the first's,
// else triples.
SpTigesCOPIOUSdata* makeIgesCopious(SpTdbDRAWINGbase& owner, SpTigesFILEctx& file, const double* points, int32_t n,
                                    const SpTviewMATRIX* placement, SpTcolor* color, int32_t form, bool dependent)
{
    // The points array must hold 3 * n doubles. A count of zero or less reads none of them and
    // gives an entity with n = 0.
    auto* copious = new SpTigesCOPIOUSdata(106, &file);
    standFor(*copious, owner, file, placement, color, dependent);
    copious->formNumber = form;
    const double tolerance = toleranceSettings.computationalAccuracy;
    const double z0 = n > 0 ? points[2] : 0.0;
    bool flat = true;
    // Each z is compared with the first one, not with its neighbour, so a slow drift along the
    // points cannot pass as flat.
    for (int32_t i = 1; i < n && flat; ++i) flat = std::abs(points[3 * i + 2] - z0) <= tolerance;
    // In IGES 106 data, ip 1 stands for x, y pairs with a common z and ip 2 for x, y, z triples.
    // Three points at z 5, 5, 5 give ip 1, zt 5 and six numbers; at z 5, 5, 6 they give ip 2 and
    // nine numbers.
    copious->ip = flat ? 1 : 2;
    copious->tupleSize = flat ? 2 : 3;
    // A common z within tolerance of zero is written as exactly 0. For triples zt has no part to
    // play, as each point brings its own z.
    copious->zt = flat && std::abs(z0) > tolerance ? z0 : 0.0;
    copious->n = std::max(n, 0);
    for (int32_t i = 0; i < n; ++i)
        copious->data.insert(copious->data.end(), points + 3 * i, points + 3 * i + copious->tupleSize);
    return copious;
}

// The count is passed apart from the record because a second witness line may be written without
// its last two points. The record's placement goes into the directory entry; the annotation's
// reaches the line through its main entity.
SpTigesCOPIOUSdata* makeWitnessLine(SpTdbDRAWINGbase& owner, SpTigesFILEctx& file, const SpTdbWITNESSdata& w,
                                    int32_t count)
{
    return makeIgesCopious(owner, file, w.points.items, count, &w.placement, nullptr, kWitnessLineForm, true);
}

// The curve is made as a dependent part for a symbol, a composite or the like. A caller that
// leaves it without a parent has to make it independent and place it, as linearToIges does.
SpTigesBSPLcrv* makeAnnotationCurve(SpTdbDRAWINGbase& owner, SpTigesFILEctx& file, SpTgeomBSPLcrv* curve)
{
    SpTigesBSPLcrv* made = makeIgesBspline(file, curve, true);
    standFor(*made, owner, file, nullptr, nullptr, true);
    return made;
}

// A null list or entity is passed over, so a caller may convert without collecting results; the
// entities are still made and marked.
void append(SpTigesOUTlist* out, SpTigesAent* entity)
{
    if (out && entity) out->append(entity);
}

// The main entity stands alone for the annotation, moved by its placement; it is marked and
// heads the result list, the notes that stand alone after it.
void finishMain(SpTdbDRAWINGbase& owner, SpTigesAent& main, SpTigesFILEctx& file, SpTigesOUTlist* out,
                const Notes& notes)
{
    // This must run once for an entity: a second call would multiply the placement in again and
    // move it twice.
    applyPlacementMatrix(owner, main, file);
    // The mark is what lets takeConverted answer a later request for the same annotation with this
    // entity.
    file.markConverted(&owner, &main);
    append(out, &main);
    // Starts at 1 because the first note is referenced by the main entity, or is the main entity,
    // and moves with it. The others have no parent and need the placement themselves.
    for (size_t i = 1; i < notes.size(); ++i) {
        applyPlacementMatrix(owner, *notes[i], file);
        append(out, notes[i]);
    }
}

// An annotation without texts gives null here, and its note reference is then set to null.
SpTigesAent* firstOf(const Notes& notes)
{
    return notes.empty() ? nullptr : notes.front();
}

// Keeps an annotation that is reached twice, for instance through a drawing and by itself, from
// being written twice. A repeat adds only the one marked entity to the list, not the extra notes
// or values that went with it.
bool takeConverted(SpTdbTOPent& entity, SpTigesFILEctx& file, SpTigesOUTlist* out)
{
    if (!file.isConverted(&entity)) return false;
    append(out, file.convertedOf(&entity));
    return true;
}

// ---- per class ----------------------------------------------------------------------------

void angularToIges(SpTdbANGULARdimension& dim, SpTigesFILEctx& file, SpTigesOUTlist* out)
{
    // The parts are built first and only then referenced by the 202. Vertex and radius are copied
    // unplaced, since finishMain puts the placement on the main entity as a matrix.
    const SpTigesANGULARparts parts = makeAngularIgesParts(dim, file);
    auto* main = new SpTigesANGULARdimension(202, &file);
    standFor(*main, dim, file, nullptr, nullptr, false);
    main->note.set(firstOf(parts.notes));
    main->witness1.set(parts.witness1);
    main->witness2.set(parts.witness2);
    std::copy(dim.vertex, dim.vertex + 3, main->vertex);
    main->radius = dim.radius;
    main->leader1.set(parts.leader1);
    main->leader2.set(parts.leader2);
    finishMain(dim, *main, file, out, parts.notes);
}

// Witness lines of a dimension; the second one without its extra segment's last two points.
template <class DIM>
void makeWitnessPair(DIM& dim, SpTigesFILEctx& file, SpTigesCOPIOUSdata*& w1, SpTigesCOPIOUSdata*& w2)
{
    // Both results are cleared first, so a dimension with one witness line, or none, hands null on
    // to its references.
    w1 = w2 = nullptr;
    if (dim.witnessCount >= 1) w1 = makeWitnessLine(dim, file, dim.witnesses[0], dim.witnesses[0].pointCount());
    if (dim.witnessCount < 2) return;
    const SpTdbWITNESSdata& second = dim.witnesses[1];
    // Two points are held back when exportByte is set: five points give a witness line of three,
    // and linearToIges writes points 3 and 4 as a curve of their own. The clamp below turns a
    // negative count into an empty line.
    const int32_t n = second.pointCount() - (second.exportByte ? 2 : 0);
    w2 = makeWitnessLine(dim, file, second, std::max(n, 0));
}

// One or two leaders are referenced, none when there are more.
void referenceLeaders(const Leaders& leaders, SpTigesREF& l1, SpTigesREF& l2)
{
    // A record gives up to two leaders, so two records can give four. With three or more, both
    // references stay unset.
    if (leaders.size() > 2) return;
    if (!leaders.empty()) l1.set(leaders[0]);
    if (leaders.size() == 2) l2.set(leaders[1]);
}

void linearToIges(SpTdbLINEARdimension& dim, SpTigesFILEctx& file, SpTigesOUTlist* out)
{
    // The leaders of both records go into one list, first record first; referenceLeaders looks at
    // that total, not at the records.
    Leaders leaders = makeLeaderRecordLeaders(dim, dim.leaders[0], file);
    if (dim.hasSecondLeader) {
        const Leaders more = makeLeaderRecordLeaders(dim, dim.leaders[1], file);
        leaders.insert(leaders.end(), more.begin(), more.end());
    }
    SpTigesCOPIOUSdata *w1 = nullptr, *w2 = nullptr;
    makeWitnessPair(dim, file, w1, w2);
    const Notes notes = makeIgesNotes(dim, dim.texts, file);
    auto* main = new SpTigesLINEARdimension(216, &file);
    standFor(*main, dim, file, nullptr, nullptr, false);
    main->note.set(firstOf(notes));
    referenceLeaders(leaders, main->leader1, main->leader2);
    main->witness1.set(w1);
    main->witness2.set(w2);
    finishMain(dim, *main, file, out, notes);
    const SpTdbWITNESSdata& second = dim.witnesses[1];
    // The extra segment reads points 3 and 4, so the second witness line must have at least five
    // points.
    if (dim.witnessCount < 2 || !second.exportByte || second.pointCount() < 5) return;
    double ends[6];
    for (int k = 0; k < 2; ++k) {
        const double* p = second.points.items + 3 * (3 + k);
        std::copy(p, p + 3, ends + 3 * k);
        // The curve gets no matrix from the witness record, so that placement is worked into the
        // end points here. The annotation's own placement follows as a matrix below.
        second.placement.transformPoint(ends + 3 * k);
    }
    // The holder keeps the temporary curve alive while the IGES curve is made from it and lets go
    // of it on return.
    CurveHOLD segment = CurveHOLD(makeLineBspline(ends, ends + 3, 1, 3, false));
    if (!segment) return;
    SpTigesBSPLcrv* extra = makeAnnotationCurve(dim, file, segment.get());
    // No entity references this segment, so it is made independent, takes the placement itself and
    // goes on the result list beside the dimension.
    makeIndependent(*extra);
    applyPlacementMatrix(dim, *extra, file);
    append(out, extra);
}

void diameterToIges(SpTdbDIAMETERdimension& dim, SpTigesFILEctx& file, SpTigesOUTlist* out)
{
    Leaders leaders = makeLeaderRecordLeaders(dim, dim.leaders[0], file);
    if (dim.hasSecondLeader) {
        const Leaders more = makeLeaderRecordLeaders(dim, dim.leaders[1], file);
        leaders.insert(leaders.end(), more.begin(), more.end());
    }
    const Notes notes = makeIgesNotes(dim, dim.texts, file);
    auto* main = new SpTigesDIAMETERdimension(206, &file);
    standFor(*main, dim, file, nullptr, nullptr, false);
    main->note.set(firstOf(notes));
    // Unlike the linear dimension, this one references the first two leaders however many there
    // are.
    if (!leaders.empty()) main->leader1.set(leaders[0]);
    if (leaders.size() > 1) main->leader2.set(leaders[1]);
    std::copy(dim.centre, dim.centre + 3, main->centre);
    finishMain(dim, *main, file, out, notes);
}

void radiusToIges(SpTdbRADIUSdimension& dim, SpTigesFILEctx& file, SpTigesOUTlist* out)
{
    const Leaders first = makeLeaderRecordLeaders(dim, dim.leaders[0], file);
    Leaders second;
    if (dim.hasSecondLeader && dim.leaders[1].pointCount() > 0) second = makeLeaderRecordLeaders(dim, dim.leaders[1], file);
    const Notes notes = makeIgesNotes(dim, dim.texts, file);
    auto* main = new SpTigesRADIUSdimension(222, &file);
    standFor(*main, dim, file, nullptr, nullptr, false);
    main->note.set(firstOf(notes));
    if (!first.empty()) main->leader1.set(first[0]);
    // Form 1 of the radius dimension carries a second leader, which comes from the second record.
    // Each record contributes only its first leader: two arrowheads on the first record alone
    // still give form 0.
    main->formNumber = second.empty() ? 0 : 1;
    if (!second.empty()) main->leader2.set(second[0]);
    std::copy(dim.centre, dim.centre + 3, main->centre);
    finishMain(dim, *main, file, out, notes);
}

// Applies the placement itself but neither marks nor lists the entity. That is left to the caller,
// which makes several for one dimension and marks just one.
SpTigesORDINATEdimension* makeOrdinate(SpTdbORDINATEdimension& dim, SpTigesFILEctx& file, SpTigesAent* note,
                                       SpTigesAent* second, SpTigesAent* leader)
{
    auto* main = new SpTigesORDINATEdimension(218, &file);
    standFor(*main, dim, file, nullptr, nullptr, false);
    main->note.set(note);
    main->second.set(second);
    main->leader.set(leader);
    main->formNumber = leader ? 1 : 0;
    applyPlacementMatrix(dim, *main, file);
    return main;
}

// One 218 per value: its witness line and a note of its one text.
void ordinateValuesToIges(SpTdbORDINATEdimension& dim, SpTigesFILEctx& file, SpTigesOUTlist* out)
{
    // The bound is inclusive: value 0 uses the dimension's own witness and value v the further
    // witness v - 1, so two further witnesses give three entities.
    for (int32_t v = 0; v <= dim.furtherWitnesses.count; ++v) {
        const SpTdbWITNESSdata& w = v == 0 ? dim.witness : dim.furtherWitnesses[v - 1];
        SpTigesCOPIOUSdata* line = makeWitnessLine(dim, file, w, w.pointCount());
        SpTigesGENERALnote* note = nullptr;
        // Texts are matched to values by index. A value beyond the last text is written with a
        // null note.
        if (v < dim.texts.count) {
            note = makeIgesNote(dim, file, 1, dim.texts[v]);
            fillTextStringFromSegment(note->texts.emplace_back(), dim.texts[v]);
        }
        SpTigesORDINATEdimension* made = makeOrdinate(dim, file, note, line, nullptr);
        // The file keeps the first value as the one entity that stands for the dimension.
        if (v == 0) file.markConverted(&dim, made);
        append(out, made);
    }
}

void ordinateToIges(SpTdbORDINATEdimension& dim, SpTigesFILEctx& file, SpTigesOUTlist* out)
{
    // Further witnesses mean several values, and one 218 has a single note and witness line. This
    // path does not look at partsCode.
    if (dim.furtherWitnesses.count > 0) {
        ordinateValuesToIges(dim, file, out);
        return;
    }
    // Codes 1, 2 and 3 stand for the witness line, the leader and both; with another code neither
    // is written.
    const bool withLeader = dim.partsCode == 2 || dim.partsCode == 3;
    const bool withWitness = dim.partsCode == 1 || dim.partsCode == 3;
    const Leaders leaders = withLeader ? makeLeaderRecordLeaders(dim, dim.leader, file) : Leaders{};
    SpTigesCOPIOUSdata* witness = withWitness ? makeWitnessLine(dim, file, dim.witness, dim.witness.pointCount()) : nullptr;
    const Notes notes = makeIgesNotes(dim, dim.texts, file);
    SpTigesLEADER* leader = leaders.empty() ? nullptr : leaders[0];
    auto* main = new SpTigesORDINATEdimension(218, &file);
    standFor(*main, dim, file, nullptr, nullptr, false);
    main->note.set(firstOf(notes));
    main->formNumber = witness && leader ? 1 : 0;
    // Form 0 has one reference for either the witness line or the leader, form 1 has both. Code 2
    // puts the leader in second with form 0; code 3 puts the witness line in second and the leader
    // in its own field, with form 1. The cast gives the two pointer types a common one.
    main->second.set(witness ? static_cast<SpTigesAent*>(witness) : leader);
    if (witness && leader) main->leader.set(leader);
    finishMain(dim, *main, file, out, notes);
}

// The one curve, or all of them joined (a new curve without references).
SpTgeomBSPLcrv* joinedCurve(const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves)
{
    // Null entries are left out, so the count below covers real curves only and decides between no
    // result, the curve itself and a join.
    SpTrefLIST<SpTgeomBSPLcrv> list;
    for (int32_t i = 0; i < curves.count; ++i)
        if (curves[i]) list.append(curves[i]);
    const int count = list.count();
    if (count == 0) return nullptr;
    // This curve still belongs to the dimension, whereas a joined one is new. The caller keeps
    // either in a reference holder and need not tell them apart.
    if (count == 1) return list.head->value;
    return joinBsplineCurves(count, list, 0);
}

void pointToIges(SpTdbPOINTdimension& dim, SpTigesFILEctx& file, SpTigesOUTlist* out)
{
    const Leaders leaders = makeLeaderRecordLeaders(dim, dim.leader, file);
    const Notes notes = makeIgesNotes(dim, dim.texts, file);
    // A null result, as for a dimension without curves, leaves the geometry reference null.
    CurveHOLD curve = CurveHOLD(joinedCurve(dim.curves));
    SpTigesAent* geometry = nullptr;
    if (curve) {
        // A point dimension's geometry is an arc, a composite or closed copious data: the curve
        // goes in as the one member of a composite.
        SpTigesBSPLcrv* member = makeAnnotationCurve(dim, file, curve.get());
        auto* composite = new SpTigesCOMPOSITEcurve(102, &file);
        standFor(*composite, dim, file, nullptr, nullptr, true);
        // The composite's reference to its member is counted by hand before the pointer goes into
        // the list.
        SpTrCOUNT::addRef(member);
        composite->members.push_back(member);
        geometry = composite;
    }
    auto* main = new SpTigesPOINTdimension(220, &file);
    standFor(*main, dim, file, nullptr, nullptr, false);
    main->note.set(firstOf(notes));
    if (!leaders.empty()) main->leader.set(leaders[0]);
    main->geometry.set(geometry);
    finishMain(dim, *main, file, out, notes);
}

// Reached through the service table. The subtype decides which class the entity is cast to, so the
// two must agree; an unlisted subtype writes nothing and leaves the entity unmarked.
void dimensionToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH*)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(entity, file, out)) return;
    auto& dim = static_cast<SpTdbDIMENSION&>(entity);
    switch (dim.subtype) {
    case kDimAngular: angularToIges(static_cast<SpTdbANGULARdimension&>(dim), file, out); break;
    case kDimDiameter: diameterToIges(static_cast<SpTdbDIAMETERdimension&>(dim), file, out); break;
    case kDimLinear: linearToIges(static_cast<SpTdbLINEARdimension&>(dim), file, out); break;
    case kDimOrdinate: ordinateToIges(static_cast<SpTdbORDINATEdimension&>(dim), file, out); break;
    case kDimPoint: pointToIges(static_cast<SpTdbPOINTdimension&>(dim), file, out); break;
    case kDimRadius: radiusToIges(static_cast<SpTdbRADIUSdimension&>(dim), file, out); break;
    default: break;
    }
}

// The IGES entity follows from the parts that come out: curves make a general symbol, leaders
// without curves a general label, and texts alone are written as the note itself.
void labelToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH*)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(entity, file, out)) return;
    auto& label = static_cast<SpTdbLABELandSYMBOL&>(entity);
    Leaders leaders;
    for (int32_t i = 0; i < label.leaders.count; ++i) {
        const Leaders more = makeLeaderRecordLeaders(label, label.leaders[i], file);
        leaders.insert(leaders.end(), more.begin(), more.end());
    }
    std::vector<SpTigesAent*> curves;
    for (int32_t i = 0; i < label.curves.count; ++i)
        if (label.curves[i]) curves.push_back(makeAnnotationCurve(label, file, label.curves[i]));
    const Notes notes = makeIgesNotes(label, label.texts, file);
    // Curves are tested first because the symbol can carry leaders as well, while the label below
    // has no place for curves.
    if (!curves.empty()) {
        auto* symbol = new SpTigesGENERALsymbol(228, &file);
        standFor(*symbol, label, file, nullptr, nullptr, false);
        symbol->note.set(firstOf(notes));
        for (SpTigesAent* c : curves) symbol->geometry.append(c);
        for (SpTigesLEADER* l : leaders) symbol->leaders.append(l);
        finishMain(label, *symbol, file, out, notes);
        return;
    }
    if (!leaders.empty()) {
        auto* general = new SpTigesGENERALlabel(210, &file);
        standFor(*general, label, file, nullptr, nullptr, false);
        general->note.set(firstOf(notes));
        for (SpTigesLEADER* l : leaders) general->leaders.append(l);
        finishMain(label, *general, file, out, notes);
        return;
    }
    // With no curves, leaders or texts nothing is written, and the entity is not marked as
    // converted.
    if (notes.empty()) return;
    // The first note was made as a dependent part. Here it is the main entity, so its switch is
    // cleared before finishMain places, marks and lists it.
    makeIndependent(*notes.front());
    finishMain(label, *notes.front(), file, out, notes);
}

// A leader on its own has no main entity around it: each IGES leader of the record is made
// independent, placed and listed by itself.
void leaderToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH*)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(entity, file, out)) return;
    auto& leader = static_cast<SpTdbLINEARleader&>(entity);
    const Leaders made = makeLeaderRecordLeaders(leader, leader.leader, file);
    for (SpTigesLEADER* l : made) {
        makeIndependent(*l);
        applyPlacementMatrix(leader, *l, file);
        append(out, l);
    }
    // Only the first leader can stand for the entity in the file's record, and an empty record has
    // none to mark.
    if (!made.empty()) file.markConverted(&entity, made.front());
}

// The path's colour when it has one of its own, else the entity's.
SpTcolor* occurrenceColor(SpTdbTOPent& entity, SpTdrawPATH* path)
{
    // A path colour equal to predefined colour 0 counts as none of its own, and the entity's
    // colour is used.
    if (path)
        if (SpTcolor* c = entity.getPathColor(path); c && c != colorTable.predefinedColor(0)) return c;
    return entity.getColor();
}

// The record's placement goes in as the transform and finishMain then combines the annotation's
// with it. The colour is given explicitly because it may depend on the path by which the entity
// was reached.
void witnessToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(entity, file, out)) return;
    auto& line = static_cast<SpTdbWITNESSctrline&>(entity);
    SpTigesCOPIOUSdata* made = makeIgesCopious(line, file, line.lines.points.items, line.lines.pointCount(),
                                               &line.lines.placement, occurrenceColor(line, path), line.form, false);
    finishMain(line, *made, file, out, {});
}

void sectionToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    if (takeConverted(entity, file, out)) return;
    auto& section = static_cast<SpTdbEXPLICITsection&>(entity);
    // The points of a section have no placement of their own, hence the null transform; only the
    // annotation's placement applies.
    SpTigesCOPIOUSdata* made = makeIgesCopious(section, file, section.points.items, section.pointCount(), nullptr,
                                               occurrenceColor(section, path), section.form, false);
    finishMain(section, *made, file, out, {});
}

// Makes a new drawing on each call: there is no check for an earlier conversion and no mark
// afterwards.
void drawingToIges(SpTdbTOPent& entity, SpTigesOUTlist* out, SpTigesCONTEXT* context, SpTdrawPATH* path)
{
    SpTigesFILEctx& file = fileOf(context);
    auto& drawing = static_cast<SpTdbDRAWING&>(entity);
    auto* made = new SpTigesDRAWING(404, &file);
    made->fillFromModel(drawing, nullptr, file, nullptr, nullptr);
    // Set after the fill, which would otherwise decide the level.
    made->level = 0;
    for (int32_t i = 0; i < drawing.viewCount(); ++i) {
        SpTview* view = nullptr;
        const double* origin = nullptr;
        double angle = 0.0;
        drawing.getView(i, view, origin, angle);
        SpTigesAent* shown = view ? viewToIges(*view, file, file.model) : nullptr;
        // A view that is missing or gives no entity is skipped together with its origin and angle.
        // The three lists stay in step this way: view k has its origin at origins[3 * k] and its
        // angle at angles[k].
        if (!shown) continue;
        shown->makePhysicallyDependent();
        made->views.append(shown);
        made->origins.insert(made->origins.end(), {origin[0], origin[1], 0.0});
        made->angles.push_back(angle);
    }
    for (int32_t i = 0; i < drawing.members.count; ++i) {
        SpTdbTOPent* member = drawing.members[i];
        if (!member) continue;
        SpTigesOUTlist parts;
        // Goes through the member's own converter, which lists even an annotation converted
        // before, so the drawing still gets its reference to it.
        member->toIges(&parts, &file, path);
        // Every entity a member stands for is referenced: the extra notes and ordinate values
        // would be dependent orphans otherwise.
        forEachItem(parts, [&](SpTigesAent* e) {
            e->makePhysicallyDependent();
            e->setEntityUse(kAnnotationUse);
            made->annotations.append(e);
        });
        parts.clear();
    }
    // Form 1 adds an angle per view; without views it is form 0, as Open CASCADE expects.
    made->formNumber = made->views.size() > 0 ? 1 : 0;
    append(out, made);
}

} // namespace

// Neighbouring texts with equal axes share a note. Each text is compared with the one before it,
// so axes A, A, B, A give three notes with two, one and one texts. The order of the texts is kept,
// and callers reference the first note.
Notes makeIgesNotes(SpTdbDRAWINGbase& owner, const SpTbasicARRAY<SpTtextSTRING>& texts, SpTigesFILEctx& file)
{
    Notes notes;
    for (int32_t i = 0; i < texts.count; ++i) {
        // The test for an empty list comes first and keeps i - 1 from being read at the first
        // text. The room asked for is the number of texts left, the most this note could receive.
        if (notes.empty() || !sameAxes(texts[i - 1], texts[i]))
            notes.push_back(makeIgesNote(owner, file, texts.count - i, texts[i]));
        fillTextStringFromSegment(notes.back()->texts.emplace_back(), texts[i]);
    }
    // Notes past the first are referenced by nobody: standing alone, the reader keeps their texts.
    for (size_t i = 1; i < notes.size(); ++i) makeIndependent(*notes[i]);
    return notes;
}

// Makes one leader for each arrowhead at the first two points, the first point's ahead of the
// second's; several callers reference only element 0. An arrowhead at the last point gets no
// leader and merely shortens the tail.
Leaders makeLeaderRecordLeaders(SpTdbDRAWINGbase& owner, const SpTdbLEADERdata& record, SpTigesFILEctx& file)
{
    Leaders leaders;
    const int32_t n = record.pointCount();
    if (n == 0) return leaders;
    if (record.arrowAtFirst) leaders.push_back(makeLeader(owner, file, record, 0, true));
    if (record.arrowAtSecond && n >= 2) leaders.push_back(makeLeader(owner, file, record, 1, true));
    // A record without arrowheads is still a line: written as a leader without one.
    if (leaders.empty() && n >= 2) leaders.push_back(makeLeader(owner, file, record, 0, false));
    return leaders;
}

void arcMidpointOfRecord(const SpTdbARCdata& record, double* out)
{
    record.midPoint(out);
}

SpTigesANGULARparts makeAngularIgesParts(SpTdbANGULARdimension& dim, SpTigesFILEctx& file)
{
    SpTigesANGULARparts parts;
    // Leaders of a record: each arrowhead's end; the first is the one referenced.
    auto arcLeaders = [&](const SpTdbARCdata& r, Leaders& out) {
        const int32_t n = r.pointCount();
        if (n == 0) return;
        if (r.arrowAtStart) out.push_back(makeArcLeader(dim, file, r, 0, true));
        if (r.arrowAtEnd && n >= 2) out.push_back(makeArcLeader(dim, file, r, 1, true));
    };
    Leaders first, second;
    // Each arc record gives up to two leaders, start before end. The steps below fill the gaps so
    // that two leaders can be referenced when the records have points.
    arcLeaders(dim.arcs[0], first);
    if (dim.hasSecondArc) arcLeaders(dim.arcs[1], second);
    const SpTdbARCdata& r0 = dim.arcs[0];
    // The reader wants both leaders: a record without an arrowhead, or a single record with one,
    // gets a leader of its remaining end without an arrowhead.
    if (first.empty() && r0.pointCount() > 0) first.push_back(makeArcLeader(dim, file, r0, 0, false));
    if (dim.hasSecondArc && second.empty() && dim.arcs[1].pointCount() > 0)
        second.push_back(makeArcLeader(dim, file, dim.arcs[1], 0, false));
    if (!dim.hasSecondArc && first.size() == 1) {
        // Finds the end at which the single leader already has its head. An arrowhead only at the
        // end gives used 1 and other 0; one only at the start, or none at all, gives used 0 and
        // other 1. A one-point record has just point 0 for both.
        const int32_t used = !r0.arrowAtStart && r0.arrowAtEnd ? 1 : 0;
        const int32_t other = used == 0 && r0.pointCount() >= 2 ? 1 : 0;
        first.push_back(makeArcLeader(dim, file, r0, other, false));
    }
    parts.leader1 = first.empty() ? nullptr : first[0];
    // A second arc supplies the second leader; without one it is the other end of the first arc.
    parts.leader2 = dim.hasSecondArc ? (second.empty() ? nullptr : second[0]) : (first.size() > 1 ? first[1] : nullptr);
    SpTigesCOPIOUSdata *w1 = nullptr, *w2 = nullptr;
    makeWitnessPair(dim, file, w1, w2);
    parts.witness1 = w1;
    parts.witness2 = w2;
    parts.notes = makeIgesNotes(dim, dim.texts, file);
    return parts;
}

void applyPlacementMatrix(SpTdbDRAWINGbase& annotation, SpTigesAent& entity, SpTigesFILEctx& file)
{
    // With an identity placement the entity is left as it is, so an entity without a matrix gets
    // none.
    if (isIdentity(annotation.placement)) return;
    if (entity.transformation) {
        // The entity's own matrix, such as a note's text axes or a leader record's placement, goes
        // in front of the annotation's in the product, and swapping them would change the result.
        // The matrix is changed in place, so it must not be shared with another entity.
        entity.transformation->matrix = annotation.placement.premultiplied(entity.transformation->matrix);
        return;
    }
    SpTigesTRANSFORMATIONmatrix* matrix = makeIgesTransformation(file);
    matrix->matrix = annotation.placement;
    entity.setTransformation(matrix);
}

// Has to run before these types are exported, as it enters their converters in the service table.
// Each converter casts to the class of its type without a check, so a type must be paired with the
// converter written for it; two types share labelToIges.
void installIgesAnnotationExport()
{
    entityServices(kTypeNoteSym).toIges = labelToIges;
    entityServices(kTypeMarkup).toIges = labelToIges;
    entityServices(kTypeDimension).toIges = dimensionToIges;
    entityServices(kTypeWitCtrLn).toIges = witnessToIges;
    entityServices(kTypeLnLeader).toIges = leaderToIges;
    entityServices(kTypeSection).toIges = sectionToIges;
    entityServices(kTypeDrawing).toIges = drawingToIges;
}
