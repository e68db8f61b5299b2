// Linear dimensions: layout from the label click, orientation that reads left to right on the
// screen, witness lines, text and arrows, and the four generators.
#include "measure/LinearDimension.h"

#include "foundation/VectorMath.h"
#include "measure/DimensionPlacement.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"

#include <algorithm>
#include <cmath>

namespace {

// Lengths below this are zero for the layout.
constexpr double kTolerance = 1e-10;
constexpr int32_t kDefaultFont = 8;

double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// out = p + a u.
void along(double* out, const double* p, double a, const double* u)
{
    for (int i = 0; i < 3; ++i) out[i] = p[i] + a * u[i];
}

// out = q - p.
void minus(double* out, const double* q, const double* p)
{
    for (int i = 0; i < 3; ++i) out[i] = q[i] - p[i];
}

void scaled(double* out, double a, const double* u)
{
    for (int i = 0; i < 3; ++i) out[i] = a * u[i];
}

// v / |v| into out; the length, 0 for a vector too short to turn.
double unit(double* out, const double* v)
{
    double length = 0.0;
    // The zero length is how callers recognise a degenerate vector. They compare it with
    // kTolerance, or with 0 in buildLegDimension, and do not rely on out in that case.
    if (normalizeVectorLength(out, v, &length, 3) != kVecOk) return 0.0;
    return length;
}

// How far beyond the measured line a click may lie before the layout takes its fallback.
double layoutTolerance(const SpTlnDIMlayout& layout)
{
    // The result is the model's extent, or ten arrow lengths when a single arrow is longer than
    // the whole model. With an extent of 2 and an arrow of 3 it is 30.
    const double extent = docData.modelSize;
    return layout.text.arrowLength > extent ? 10.0 * layout.text.arrowLength : extent;
}

// F = from + t u with t = ((to - from) . u) / (u . u): the foot of `to` on the line through
// `from` along u. The parameter t.
double footOnLine(double* F, const double* from, const double* u, const double* to)
{
    double d[3];
    minus(d, to, from);
    // t is a length only when u is a unit vector, and u must not be zero. The plane and parallel
    // generators use t as the measured length, so they need a unit N or direction. The tangent
    // generator uses only F.
    const double t = dot(d, u) / dot(u, u);
    along(F, from, t, u);
    return t;
}

double fallbackPosition(bool failed, double s, double L)
{
    // All three results lie between 0.1 L and 0.9 L, so finishLayout first marks the text as
    // inside. With L = 10, a failed meeting gives 4.9, s = -30 gives 2 and s = 40 gives 8.
    if (failed) return 0.49 * L;
    return s < 0.0 ? 0.2 * L : 0.8 * L;
}

void finishLayout(SpTlnDIMlayout& layout, double t, double L)
{
    layout.textPosition = t;
    layout.textInside = 0.1 * L < t && t < 0.9 * L;
    // A gap longer than the witness line would start the line beyond the dimension line, so it
    // shrinks to half the length: gap 2 with length 1 becomes 0.5. The builders read this reduced
    // gap, so the layout has to be finished before they run.
    if (layout.text.gap > layout.witnessLength) layout.text.gap = layout.witnessLength / 2.0;
}

// Origin at base, axes x, y and x × y.
SpTviewMATRIX frameAt(const double* base, const double* x, const double* y)
{
    double frame[12];
    std::copy(base, base + 3, frame);
    std::copy(x, x + 3, frame + 3);
    std::copy(y, y + 3, frame + 6);
    crossProduct(frame + 9, x, y);
    return SpTviewMATRIX(frame, false);
}

void setWitness(SpTdbWITNESSdata& witness, const double* base, const SpTlnDIMlayout& layout, const double* O)
{
    // The local y axis runs along O, from the measured point towards the dimension line, so the
    // points appended later are (0, y, 0) with y a distance along O. The first point is always the
    // base itself.
    witness.placement = frameAt(base, layout.reading, O);
    witness.appendPoint(0, 0, 0);
}

// From g above the point to g beyond the dimension line.
void firstWitness(SpTdbWITNESSdata& witness, const double* base, const SpTlnDIMlayout& layout, const double* O)
{
    setWitness(witness, base, layout, O);
    const double g = layout.text.gap, f = layout.witnessLength;
    witness.appendPoint(0, g, 0);
    // With a witness length f of 10 and a gap g of 1 the line runs from 1 to 11, while the
    // dimension line lies at 10.
    witness.appendPoint(0, f + g, 0);
}

SpTdbLINEARdimension* newLinearDim(SpTdbLCS* lcs, SpTdbMODEL* owner)
{
    auto* dimension = new SpTdbLINEARdimension(owner, lcs, nullptr);
    // The count matches witnesses[0] and witnesses[1], which each builder fills after this call.
    dimension->witnessCount = 2;
    return dimension;
}

void leaderPoints(SpTdbLEADERdata& leader, std::initializer_list<double> xs)
{
    // Each x is a distance from lineStart along the measured direction, because the leaders'
    // frames are placed there with D as their x axis.
    for (double x : xs) leader.appendPoint(x, 0, 0);
}

} // namespace

void SpTlnDIMlayout::offsetDirection(double* out) const
{
    // Valid only once textUp and witnessSide are set by orientLinearDimLayout. The sign undoes the
    // choice of text side, so the result points to the side where the label was clicked even when
    // the text's up direction is opposite.
    scaled(out, witnessSide ? 1.0 : -1.0, textUp);
}

// Turns the rough witness vector into the layout's axes. S is the plane normal facing the viewer,
// reading is D or its reverse, and textUp is S × reading. With the default view and up, D =
// (-1,0,0) and a witness pointing down give S = (0,0,1), reading (1,0,0), flag 0, textUp (0,1,0)
// and side 0, so offsetDirection points down again.
void orientLinearDimLayout(SpTlnDIMlayout& layout, const double* witness, const double* D, const double* view,
                           const double* up)
{
    double W[3];
    double f = unit(W, witness);
    if (f < kTolerance) {
        // A click on the measured line itself gives no direction. The witness line then becomes
        // three text heights long, perpendicular to D on the screen and on the side of screen up.
        // When D runs along the view that cross product vanishes and up is taken.
        f = 3.0 * layout.text.textHeight;
        double across[3];
        crossProduct(across, view, D);
        if (dot(across, up) < 0.0) scaled(across, -1.0, across);
        if (unit(W, across) < kTolerance) std::copy(up, up + 3, W);
    }
    layout.witnessLength = f;
    double S[3];
    crossProduct(S, D, W);
    // The view direction points into the screen, so a positive product means that S faces away
    // from the viewer and the text would appear mirrored.
    if (dot(S, view) > 0.0) scaled(S, -1.0, S);
    unit(S, S);
    // Screen right in the dimension's plane decides the reading direction.
    double right[3], inPlane[3];
    crossProduct(right, view, up);
    along(inPlane, right, -dot(right, S), S);
    // Nothing of screen right is left in the plane when it runs along S, so another direction
    // perpendicular to S has to stand in for it.
    if (unit(inPlane, inPlane) < kTolerance) perpendicularUnitVector(S, inPlane);
    // A tie counts as not forward. A vertical D = (0,1,0) in the default view has a zero product,
    // so its text reads along (0,-1,0).
    const bool forward = dot(inPlane, D) > 0.0;
    scaled(layout.reading, forward ? 1.0 : -1.0, D);
    // Reading may be reversed against D. The flag records this, and measuredDirection needs it to
    // recover D, from which the line end and leaders are built.
    layout.readingFlag = forward ? 1 : 0;
    crossProduct(layout.textUp, S, layout.reading);
    layout.witnessSide = dot(layout.textUp, W) > 0.0 ? 1 : 0;
}

// The closest approach of the measured line and the label ray gives both results: s is the text
// position from P1, and the vector from the line to the ray is the witness vector. D and the view
// direction need unit length for these parameters to be distances.
void layoutLinearDimOnLine(SpTlnDIMlayout& layout, const double* P1, const double* second, const double* D, double L,
                           const SpTclickREC& click)
{
    double middle[3], s = 0.0, u = 0.0, gap = 0.0;
    const bool failed =
        closestApproachOfLines(P1, D, click.label, click.view, true, middle, &s, &u, &gap) != kVecOk;
    const double tol = layoutTolerance(layout);
    // When the line is within about 37 degrees of the view direction, a small move of the click
    // shifts s far along the line. Such a position is rejected only if it also lies beyond the
    // ends by more than the tolerance.
    const bool endOn = std::fabs(dot(D, click.view)) > 0.8 && (s < -tol || s > L + tol);
    double witness[3], t = s;
    if (!failed && !endOn) {
        double onRay[3], onLine[3];
        along(onRay, click.label, u, click.view);
        along(onLine, P1, s, D);
        minus(witness, onRay, onLine);
    } else {
        double M[3], toM[3], foot[3];
        for (int i = 0; i < 3; ++i) M[i] = 0.5 * (P1[i] + second[i]);
        // The fallback uses the midpoint of the measured segment and its foot on the label ray, so
        // the dimension line still passes near the click although s is unusable.
        minus(toM, M, click.label);
        along(foot, click.label, dot(toM, click.view), click.view);
        minus(witness, foot, M);
        t = fallbackPosition(failed, s, L);
    }
    orientLinearDimLayout(layout, witness, D, click.view, click.up);
    finishLayout(layout, t, L);
}

// Works in the plane through P1 spanned by D and E. The label ray meets it at X, the part of X -
// P1 along D is the text position, and the rest is the witness vector. This keeps the witness
// lines in that plane, whereas layoutLinearDimOnLine lets the click choose the plane.
void layoutLinearDimInPlane(SpTlnDIMlayout& layout, const double* P1, const double* foot, const double* D, double L,
                            const double* E, const SpTclickREC& click)
{
    double n[3], X[3], r = 0.0;
    crossProduct(n, D, E);
    bool failed = unit(n, n) < kTolerance;
    // The intersection is tried only with a usable normal. Parallel D and E span no plane and go
    // straight to the fallback.
    if (!failed) failed = intersectLineWithPlane(P1, n, click.label, click.view, true, &r, X) != kVecOk;
    const double tol = layoutTolerance(layout);
    double fromP1[3] = {0, 0, 0};
    if (!failed) minus(fromP1, X, P1);
    const double s = failed ? 0.0 : dot(fromP1, D);
    // The plane is seen nearly edge-on, within about 12 degrees, so the ray may meet it far from
    // the measured points.
    const bool edgeOn = std::fabs(dot(n, click.view)) < 0.2 && (s < -tol || s > L + tol);
    double witness[3], t = s;
    if (!failed && !edgeOn) {
        double onLine[3];
        along(onLine, P1, s, D);
        minus(witness, X, onLine);
    } else {
        double M[3], middle[3], w = 0.0, u = 0.0, gap = 0.0;
        for (int i = 0; i < 3; ++i) M[i] = 0.5 * (P1[i] + foot[i]);
        // The fallback moves from the midpoint along E to where it passes closest to the label
        // ray. If that fails too, w = 0 gives a zero witness vector, and orientLinearDimLayout
        // picks a default direction and length.
        if (closestApproachOfLines(M, E, click.label, click.view, false, middle, &w, &u, &gap) != kVecOk) w = 0.0;
        scaled(witness, w, E);
        t = fallbackPosition(failed, s, L);
    }
    orientLinearDimLayout(layout, witness, D, click.view, click.up);
    finishLayout(layout, t, L);
}

SpTdbLINEARdimension* buildTwoPointLinearDim(const double* P1, const double* P2, SpTlnDIMlayout& layout,
                                             SpTdbLCS* lcs, SpTdbMODEL* owner)
{
    double O[3];
    layout.offsetDirection(O);
    // Both ends are offset by the same vector, so the dimension line is parallel to P1P2. They
    // must be set before placeLinearDimTextAndArrows, which takes its length and positions from
    // them.
    along(layout.lineStart, P1, layout.witnessLength, O);
    along(layout.lineEnd, P2, layout.witnessLength, O);
    SpTdbLINEARdimension* dimension = newLinearDim(lcs, owner);
    firstWitness(dimension->witnesses[0], P1, layout, O);
    firstWitness(dimension->witnesses[1], P2, layout, O);
    placeLinearDimTextAndArrows(*dimension, layout);
    return dimension;
}

namespace {

// The sign of the second witness line: towards the dimension line.
double towards(const double* from, const double* to, const double* O, double& e)
{
    double d[3];
    minus(d, to, from);
    // e is the full distance, not only the part along O. It equals the witness line's length when
    // both points lie on one line along O.
    e = vectorLength(d, 3);
    return dot(d, O) < 0.0 ? -1.0 : 1.0;
}

// P2' one distance along D from P1'.
void secondLineEnd(SpTlnDIMlayout& layout, const double* P1, double distance, const double* D, const double* O)
{
    along(layout.lineStart, P1, layout.witnessLength, O);
    // The line's length comes from the passed distance, so it agrees with the displayed value and
    // does not depend on where P2 lies.
    along(layout.lineEnd, layout.lineStart, distance, D);
}

// D as the layout holds it: the reading direction with its flag undone.
void measuredDirection(const SpTlnDIMlayout& layout, double* D)
{
    scaled(D, layout.readingFlag ? 1.0 : -1.0, layout.reading);
}

} // namespace

// The first witness line starts at P1 and the second at P2, which can lie anywhere along the
// tangent, even beyond the dimension line. The second therefore gets its own length and sign.
SpTdbLINEARdimension* buildTangentLinearDim(const double* P1, const double* P2, double distance,
                                            SpTlnDIMlayout& layout, SpTdbLCS* lcs, SpTdbMODEL* owner)
{
    double O[3], D[3];
    layout.offsetDirection(O);
    measuredDirection(layout, D);
    secondLineEnd(layout, P1, distance, D, O);
    SpTdbLINEARdimension* dimension = newLinearDim(lcs, owner);
    firstWitness(dimension->witnesses[0], P1, layout, O);
    SpTdbWITNESSdata& second = dimension->witnesses[1];
    setWitness(second, P2, layout, O);
    double e = 0.0;
    const double k = towards(P2, layout.lineEnd, O, e), g = layout.text.gap;
    // The gap is dropped when P2 is closer to the dimension line than the gap itself. With g = 1,
    // e = 5 and k = -1 the line runs from -1 to -6; with e = 0.5 and k = 1 it runs from 0 to 1.5.
    second.appendPoint(0, e < g ? 0.0 : k * g, 0);
    second.appendPoint(0, (e + g) * k, 0);
    placeLinearDimTextAndArrows(*dimension, layout);
    return dimension;
}

// Used when P2 need not lie opposite P1 across the measured distance. The second witness line
// starts at Q, the point at the distance along D from P1, and a further segment joins Q to P2
// where they differ.
SpTdbLINEARdimension* buildOffsetLinearDim(const double* P1, const double* P2, double distance,
                                           SpTlnDIMlayout& layout, SpTdbLCS* lcs, SpTdbMODEL* owner)
{
    double O[3], D[3], Q[3];
    layout.offsetDirection(O);
    measuredDirection(layout, D);
    secondLineEnd(layout, P1, distance, D, O);
    along(Q, P1, distance, D);
    SpTdbLINEARdimension* dimension = newLinearDim(lcs, owner);
    firstWitness(dimension->witnesses[0], P1, layout, O);
    SpTdbWITNESSdata& second = dimension->witnesses[1];
    setWitness(second, Q, layout, O);
    double e = 0.0;
    // lineEnd is Q moved by the witness length along O, so k is 1 here and e is that length.
    const double k = towards(Q, layout.lineEnd, O, e), g = layout.text.gap;
    second.appendPoint(0, 0, 0);
    second.appendPoint(0, (e + g) * k, 0);
    double toP2[3], RxO[3];
    minus(toP2, P2, Q);
    // Offsets up to a fifth of the gap are not drawn. The end point is given in the witness frame,
    // with y along O and z along reading × O; any part of the offset along the reading direction
    // is left out.
    if (vectorLength(toP2, 3) > 0.2 * g) {
        crossProduct(RxO, layout.reading, O);
        second.appendPoint(0, 0, 0);
        second.appendPoint(0, dot(toP2, O), dot(toP2, RxO));
        second.exportByte = 1;
    }
    placeLinearDimTextAndArrows(*dimension, layout);
    return dimension;
}

// Requires lineStart, lineEnd, the axes, the flag and textPosition. It may clear textInside, then
// places the text and shapes the leaders to stop one arrow length short of it.
bool placeLinearDimTextAndArrows(SpTdbLINEARdimension& dimension, SpTlnDIMlayout& layout)
{
    const SpTdimTEXTinfo& info = layout.text;
    const double A = info.arrowLength, h = info.textHeight;
    double chord[3];
    minus(chord, layout.lineEnd, layout.lineStart);
    const double a = vectorLength(chord, 3);
    const double t = layout.textPosition;
    // Below four arrow lengths the arrows go outside the witness lines, and outside text starts at
    // least three arrow lengths away instead of two.
    const bool narrow = 4.0 * A > a;
    const double b = narrow ? 3.0 * A : 2.0 * A;

    SpTtextSTRING line;
    line.text = info.text;
    line.pointSize = info.textSize;
    line.font = kDefaultFont;
    line.height = h;
    std::copy(layout.reading, layout.reading + 3, line.xAxis);
    std::copy(layout.textUp, layout.textUp + 3, line.yAxis);
    crossProduct(line.zAxis, layout.reading, layout.textUp);
    const double w = line.currentWidth();
    line.width = w;
    // Inside text needs its width plus six arrow lengths. With A = 1, w = 5 and a = 10 the sum is
    // 11, so the text moves out. A narrow line always fails this test, so the narrow case below
    // never meets inside text.
    if (6.0 * A + w > a) layout.textInside = 0;

    const bool forward = layout.readingFlag != 0;
    const double* R = layout.reading;
    if (layout.textInside) {
        // Inside text is centred whatever the exact click position. Reading starts from lineEnd
        // when it runs against D.
        along(line.origin, forward ? layout.lineStart : layout.lineEnd, (a - w) / 2.0, R);
    } else if (t < a / 2.0) {
        // s is the clear distance from lineStart to the text. With b = 2, t = -5 gives 5 and t = 1
        // gives 2. The text's width is added when reading runs towards the line, because the
        // origin is where the text begins.
        const double s = t > -b ? b : -t;
        along(line.origin, layout.lineStart, forward ? -(s + w) : s, R);
    } else {
        const double s = t < a + b ? b : t - a;
        along(line.origin, layout.lineEnd, forward ? s : -(s + w), R);
    }
    // Lowers the origin by half the text height so that the dimension line runs through the middle
    // of the text.
    along(line.origin, line.origin, -h / 2.0, layout.textUp);
    dimension.texts.append(line);

    double D[3];
    measuredDirection(layout, D);
    SpTdbLEADERdata* leaders = dimension.leaders;
    for (int i = 0; i < 2; ++i) leaders[i].placement = frameAt(layout.lineStart, D, layout.textUp);
    if (narrow) {
        dimension.hasSecondLeader = 1;
        initDimArrowLeader(leaders[0], layout.text);
        // The leader on the text's side reaches out to the text, the other only two arrow lengths.
        // With A = 1, a = 3 and t = -5 the first runs from 0 to -4, before text starting at -5,
        // and the second from 3 to 5.
        leaderPoints(leaders[0], {0.0, t < a / 2.0 ? -(std::max(b, -t) - A) : -2.0 * A});
        initDimArrowLeader(leaders[1], layout.text);
        leaderPoints(leaders[1], {a, t >= a / 2.0 ? std::max(a + b, t) - A : a + 2.0 * A});
    } else if (layout.textInside) {
        dimension.hasSecondLeader = 1;
        initDimArrowLeader(leaders[0], layout.text);
        // With a = 20, w = 4 and A = 1 the text covers 8 to 12, and the leaders run from 0 to 7
        // and from 20 to 13.
        leaderPoints(leaders[0], {0.0, (a - w) / 2.0 - A});
        initDimArrowLeader(leaders[1], layout.text);
        leaderPoints(leaders[1], {a, a - (a - w) / 2.0 + A});
    } else {
        dimension.hasSecondLeader = 0;
        initDimArrowLeader(leaders[0], layout.text);
        leaders[0].arrowAtSecond = 1;
        // One leader carries both arrows and continues past the nearer end to the text: with a =
        // 20, A = 1 and t = -5 it runs 20, 0, -4. The copy must follow initDimArrowLeader, which
        // sets up the first arrow.
        leaders[0].arrows[1] = leaders[0].arrows[0];
        if (t < a / 2.0)
            leaderPoints(leaders[0], {a, 0.0, -(std::max(b, -t) - A)});
        else
            leaderPoints(leaders[0], {0.0, a, std::max(a + b, t) - A});
    }
    return true;
}

SpTdbLINEARdimension* generateTwoPointDim(const double* P1, const double* P2, const SpTclickREC& click,
                                          SpTdbLCS* lcs, double textSize, SpTdbMODEL* owner)
{
    SpTlnDIMlayout layout;
    double d[3], D[3];
    minus(d, P2, P1);
    const double L = vectorLength(d, 3);
    formatDimValue(layout.text, L, textSize);
    if (L < kTolerance) {
        // Coincident points have no direction, so the dimension runs along screen right with a
        // zero value.
        crossProduct(D, click.view, click.up);
    } else {
        scaled(D, 1.0 / L, d);
    }
    layoutLinearDimOnLine(layout, P1, P2, D, L, click);
    return buildTwoPointLinearDim(P1, P2, layout, lcs, owner);
}

SpTdbLINEARdimension* generateTangentDistanceDim(double distance, const double* P1, const double* E,
                                                 const double* P2, const SpTclickREC& click, SpTdbLCS* lcs,
                                                 double textSize, SpTdbMODEL* owner)
{
    SpTlnDIMlayout layout;
    formatDimValue(layout.text, distance, textSize);
    double F[3], d[3], D[3];
    // F is the point of the tangent line nearest P1, so F - P1 is perpendicular to E. For P1 =
    // (0,0,0), E = (0,1,0) and P2 = (10,7,0), F is (10,0,0), D is (1,0,0) and L is 10. L serves
    // only the layout; the text shows the passed distance.
    footOnLine(F, P2, E, P1);
    minus(d, F, P1);
    const double L = vectorLength(d, 3);
    if (L >= kTolerance) {
        scaled(D, 1.0 / L, d);
    } else {
        // P1 lies on the tangent line, so a direction perpendicular to E is chosen: from screen
        // up, or from the view when E runs along up.
        crossProduct(d, E, click.up);
        if (unit(D, d) < kTolerance) {
            crossProduct(d, E, click.view);
            unit(D, d);
        }
    }
    layoutLinearDimInPlane(layout, P1, F, D, L, E, click);
    return buildTangentLinearDim(P1, P2, distance, layout, lcs, owner);
}

SpTdbLINEARdimension* generatePlaneDistanceDim(double distance, const double* A, const double* EA, const double* B,
                                               const double* N, const SpTclickREC& click, SpTdbLCS* lcs,
                                               double textSize, SpTdbMODEL* owner)
{
    SpTlnDIMlayout layout;
    formatDimValue(layout.text, distance, textSize);
    double F[3], AF[3], D[3];
    const double t = footOnLine(F, A, N, B);
    minus(AF, F, A);
    // D points from A towards B's side. With A at the origin, N = (0,0,1) and B = (3,4,-6), t is
    // -6, D is (0,0,-1) and the layout length is 6. For a distance of 6, buildOffsetLinearDim then
    // adds a segment of length 5 to reach B.
    scaled(D, dot(AF, N) > 0.0 ? 1.0 : -1.0, N);
    layoutLinearDimInPlane(layout, A, F, D, std::fabs(t), EA, click);
    return buildOffsetLinearDim(A, B, distance, layout, lcs, owner);
}

SpTdbLINEARdimension* generateParallelDistanceDim(double distance, const double* P1, const double* P2,
                                                  const double* direction, const SpTclickREC& click, SpTdbLCS* lcs,
                                                  double textSize, SpTdbMODEL* owner)
{
    SpTlnDIMlayout layout;
    formatDimValue(layout.text, distance, textSize);
    double F[3], D[3];
    double t = footOnLine(F, P1, direction, P2);
    // The direction is turned towards P2 so that the length passed on is not negative. A zero t
    // keeps the given direction.
    scaled(D, t < 0.0 ? -1.0 : 1.0, direction);
    t = std::fabs(t);
    layoutLinearDimOnLine(layout, P1, F, D, t, click);
    return buildOffsetLinearDim(P1, P2, distance, layout, lcs, owner);
}

namespace {

// Where the leg's text goes along the leg from the corner B: under the label when the label ray
// crosses the leg's line near enough, else at the contact point's end or the corner's.
double legTextPosition(const SpTlnDIMlayout& layout, const double* A, const double* B, const double* u, double s,
                       const SpTclickREC& click)
{
    double mid[3], g = 0.0, t2 = 0.0, apart = 0.0;
    const bool meets = closestApproachOfLines(B, u, click.label, click.view, true, mid, &g, &t2, &apart) == kVecOk;
    const double e = layoutTolerance(layout);
    const bool steep = std::fabs(dot(u, click.view)) > 0.9;
    // A leg seen well across the view takes the meeting even beyond its ends. One within about 26
    // degrees of the view takes it only near the leg.
    if (meets && (!steep || (-e <= g && g <= s + e))) return g;
    double toLabel[3], toCorner[3];
    minus(toLabel, click.label, A);
    minus(toCorner, B, A);
    // The contact end is chosen when the label is closer to A than the leg is long.
    return vectorLength(toLabel, 3) < vectorLength(toCorner, 3) ? s : 0.0;
}

// A short witness line across the leg's end, centred on it.
void legWitness(SpTdbWITNESSdata& witness, const double* base, const SpTlnDIMlayout& layout)
{
    witness.placement = frameAt(base, layout.reading, layout.textUp);
    const double w = layout.witnessLength;
    witness.appendPoint(0, 0, 0);
    witness.appendPoint(0, -w / 2.0, 0);
    witness.appendPoint(0, w / 2.0, 0);
}

} // namespace

// The dimension line lies on the leg itself, with no offset, so this sets the layout directly
// instead of calling orientLinearDimLayout. It runs from B to A, which makes u the measured
// direction and textPosition a distance from the corner.
SpTdbLINEARdimension* buildLegDimension(const double* A, const double* B, const double* n, const SpTclickREC& click,
                                        SpTdbLCS* lcs, double textSize, SpTdbMODEL* owner)
{
    double u[3], AB[3];
    minus(AB, A, B);
    const double s = unit(u, AB);
    // Checked before the dimension is created, so nothing is left behind; callers have to expect a
    // null result.
    if (s <= 0.0) return nullptr;
    SpTlnDIMlayout layout;
    formatDimValue(layout.text, s, textSize);
    const double g = legTextPosition(layout, A, B, u, s, click);
    layout.textPosition = g;
    layout.textInside = 0.1 * s < g && g < 0.9 * s;
    // Limited to half the leg so that the cross strokes stay short on a small leg: text height 4
    // and a leg of 6 give 3.
    layout.witnessLength = std::min(layout.text.textHeight, s / 2.0);
    // The text faces the viewer and reads left to right on the screen.
    double N[3], R[3];
    scaled(N, dot(n, click.view) < 0.0 ? 1.0 : -1.0, n);
    crossProduct(R, click.view, click.up);
    layout.readingFlag = dot(u, R) > 0.0 ? 1 : 0;
    scaled(layout.reading, layout.readingFlag ? 1.0 : -1.0, u);
    crossProduct(layout.textUp, N, layout.reading);
    if (layout.witnessLength < layout.text.gap) layout.text.gap = layout.witnessLength / 2.0;
    std::copy(B, B + 3, layout.lineStart);
    std::copy(A, A + 3, layout.lineEnd);
    SpTdbLINEARdimension* dimension = newLinearDim(lcs, owner);
    legWitness(dimension->witnesses[0], A, layout);
    legWitness(dimension->witnesses[1], B, layout);
    placeLinearDimTextAndArrows(*dimension, layout);
    return dimension;
}
