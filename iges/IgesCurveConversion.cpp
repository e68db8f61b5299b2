// IGES curves into the model: the B-spline form of every curve type (slot 20), the model curves
// and composites made of them, copious-data point sets, the planar offset of a curve and the
// conversion of parametric splines into cubic B-splines.
#include "iges/SpTigesCURVES.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "algorithms/BsplineJoining.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/KnotRefinement.h"
#include "geometry/LinearSolvers.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SubCurves.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"

// Turns IGES curve entities into B-splines and places the results in the model as curves,
// composites or points. A model request runs from toModelEntity through makeModelCurve to
// toModelBspline, which calls the class's toBsplineCurve and then applies the entity's
// transformation. Composites and offsets call toModelBspline again on the curves they refer to, so
// inner matrices act before outer ones. New curves travel as pointers without a counted reference
// and are put in a holder by the receiver. The tolerances and the composite piece counter are
// global state shared by the conversions.
int32_t igesCompositePieceCounter = 10;

namespace {

using CurveHOLD = SpTrefHOLDER<SpTgeomBSPLcrv>;

// The held curve as a new one with no reference taken, the form every B-spline builder answers.
SpTgeomBSPLcrv* handOver(CurveHOLD& held)
{
    SpTgeomBSPLcrv* c = held.detach();
    // Lowers the count directly, so reaching zero here does not destroy the curve. The receiver
    // has to take its own reference.
    if (c) --c->count;
    return c;
}

constexpr int32_t msgParamOutside = 62560;
constexpr int32_t msgStartAboveEnd = 62561;
// Copious-data tuples closer than this (squared) to the last kept one add no polyline point.
constexpr double kSameTupleDistance2 = 1e-16;
// Bounds of the offset refinement: passes, and control points against the base curve's.
constexpr int kOffsetPasses = 20;
constexpr int kOffsetPointCap = 125000;

void transformCurve(SpTigesTRANSFORMATIONmatrix* m, SpTgeomBSPLcrv& curve, bool make3D)
{
    if (!m) return;
    // A matrix that refers to a further matrix is collapsed first, because only this one matrix is
    // applied to the curve below.
    if (m->transformation) m->collapseChain();
    curve.transform(m->matrix, make3D);
}

double distance2(const double* a, const double* b, int dim)
{
    // Stays squared to save the root, so callers compare it with squared tolerances. With dim 2 a
    // difference in z has no effect.
    double s = 0.0;
    for (int i = 0; i < dim; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}

// Line font pattern and weight of the entity on a model curve or composite.
template <class T>
void copyDisplaySettings(const SpTigesAent& e, T& made, int32_t T::*second)
{
    // Only patterns 0 to 5 are carried over. A pattern of 7 or a negative value becomes 0.
    made.lineFont = e.lineFontPattern >= 0 && e.lineFontPattern <= 5 ? e.lineFontPattern : 0;
    // The weight goes through a member pointer because the two model classes keep it under
    // different names, lineSetting and secondSetting.
    made.*second = e.lineWeight;
}

void logNotContinuous(const SpTigesAent& e)
{
    msgLog.appendWarningTag().appendText(u"Illegal Composite Curve ").appendInt(e.deNumber).appendText(u" is not C0");
    msgLog.endLine();
}

// Adds the composite's members to the model composite as segments, nested composites flattened,
// and applies the composite's transformation to what it added.
void addCompositeSegments(SpTigesCOMPOSITEcurve& c, SpTdbCOMPOSITE& k, SpTdbMODEL* model,
                          const SpTigesSOURCErecorder* recorder)
{
    progressMeter.advance(1);
    // A refused enterWalk must return without leaveWalk, since no walk was begun. After a
    // successful one, leaveWalk has to be reached.
    if (!c.valid || !c.enterWalk()) return;
    // Remembers where this composite's own segments begin. With 2 segments present and 3 added,
    // only indices 2 to 4 get this matrix, while those added earlier by siblings or the parent
    // stay untouched.
    const int32_t before = k.segments.count;
    for (SpTigesAcrv* m : c.curveMembers()) {
        if (m->typeNumber == 102) {
            addCompositeSegments(*static_cast<SpTigesCOMPOSITEcurve*>(m), k, model, recorder);
            continue;
        }
        // No closed hint: a lone arc member stays the arc it is unless its own ends meet.
        CurveHOLD b(m->toModelBspline(false, true, nullptr, false));
        // A member that gives no curve is left out, and the rest of the composite is still built.
        if (!b) continue;
        bool taken = false;
        const SpTwstr name = wideEntityName(m->entityName(), model, taken);
        auto* segment = new SpTdbBSPLcrv(b.get(), &model->names, name.isEmpty() ? nullptr : name.buffer);
        recordRenamed(recorder, name, taken, segment);
        segment->setColor(entityColor(*m));
        k.appendSegment(segment);
    }
    c.leaveWalk();
    // Runs after nested composites have applied their own matrices, so a nested segment gets the
    // inner matrix first and this one second.
    if (!c.transformation) return;
    for (int32_t i = before; i < k.segments.count; ++i)
        if (SpTgeomBSPLcrv* s = k.segments.items[i]->curve) transformCurve(c.transformation, *s, true);
}

// The value checked against the range [s, e] as a read B-spline's V(0) and V(1) are.
void checkOffsetRange(SpTigesAent& e, double s, double end, double& a, double& b, SpTtolerances& tol)
{
    // The finite test is needed for NaN, which passes both comparisons. With a range of 0 to 10, a
    // start of -2 is reported and becomes 0.
    if (a < s || a > end || !std::isfinite(a)) {
        e.reportWarning(msgParamOutside);
        a = s;
    }
    if (b < s || b > end || !std::isfinite(b)) {
        e.reportWarning(msgParamOutside);
        b = end;
    }
    // Tested after both ends have been brought into range. A reversed or nearly empty interval is
    // dropped for the whole range: 7 to 3 within 0 to 10 becomes 0 to 10.
    if (b < a + tol.sameKnotTolerance) {
        e.reportWarning(msgStartAboveEnd);
        a = s;
        b = end;
    }
}

} // namespace

// ---- generic conversion -------------------------------------------------------------------

SpTgeomBSPLcrv* SpTigesAcrv::toBsplineCurve(bool, bool, SpTrefLIST<SpTgeomBSPLcrv>*, bool)
{
    // The fallback for a curve class without a B-spline form; callers treat null as no curve.
    return nullptr;
}

// Answers either one curve or, when a piece list is given, possibly null with the parts in that
// list. The list must be empty on entry, because without a single curve the matrix is applied to
// everything in it.
SpTgeomBSPLcrv* SpTigesAcrv::toModelBspline(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                            bool closedHint)
{
    progressMeter.advance(1);
    if (!valid) return nullptr;
    CurveHOLD b(toBsplineCurve(byLength, modelUse, pieces, closedHint));
    if (transformation) {
        if (b) transformCurve(transformation, *b, modelUse);
        else if (pieces) forEachItem(*pieces, [&](SpTgeomBSPLcrv* p) { if (p) transformCurve(transformation, *p, modelUse); });
    }
    // Reversal applies to a single curve in model use. Parts delivered through the piece list keep
    // their direction here.
    if (modelUse && b && findAttribute(attributes, kReverseAttr).present()) b->reverse();
    return handOver(b);
}

SpTdbTOPent* SpTigesAcrv::makeModelCurve(SpTdbMODEL* model, const SpTigesSOURCErecorder* recorder)
{
    if (!isSupportedType() || !valid || isUnsupported()) return nullptr;
    // Blanked entities give no curve unless the option to import hidden ones is on.
    if (!translatorOptions.importHiddenIges && isBlanked()) return nullptr;
    bool taken = false;
    const SpTwstr name = wideEntityName(entityName(), model, taken);
    const char16_t* wanted = name.isEmpty() ? nullptr : name.buffer;
    SpTdbTOPent* made = nullptr;
    if (typeNumber == 102) {
        auto* k = new SpTdbCOMPOSITE(model, wanted);
        addCompositeSegments(*static_cast<SpTigesCOMPOSITEcurve*>(this), *k, model, recorder);
        // The composite was created in the model before its segments were known, so an empty one
        // has to be taken out again.
        if (k->segments.count == 0) {
            model->removeEntity(k);
            return nullptr;
        }
        // Segments that cannot be put end to end only cause a warning; the composite is kept.
        if (!k->orientSegments(toleranceSettings)) logNotContinuous(*this);
        copyDisplaySettings(*this, *k, &SpTdbCOMPOSITE::lineSetting);
        made = k;
    } else {
        CurveHOLD b(toModelBspline(false, true, nullptr, false));
        if (!b) return nullptr;
        auto* c = new SpTdbTOPbsplCRV(b.get(), model, wanted);
        copyDisplaySettings(*this, *c, &SpTdbTOPbsplCRV::secondSetting);
        made = c;
    }
    recordRenamed(recorder, name, taken, made);
    return made;
}

SpTdbTOPent* SpTigesAcrv::toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    // A negative verdict ends here with nothing made or recorded. After a positive one the outcome
    // is recorded even when no curve came out and made is null.
    if (!conversionVerdict(*this)) return nullptr;
    SpTdbTOPent* made = makeModelCurve(model, recorder);
    recordConversion(*this, made, model, topLevel);
    return made;
}

void SpTigesAcrv::collectMemberNames(std::vector<std::u16string>& names)
{
    bool taken = false;
    const SpTwstr name = wideEntityName(entityName(), nullptr, taken);
    // An unnamed curve adds an empty string, so the list keeps one entry for it and positions
    // still match the curves.
    names.emplace_back(name.buffer ? name.buffer : u"");
}

void SpTigesCOMPOSITEcurve::collectMemberNames(std::vector<std::u16string>& names)
{
    // Adds the names of the members in their order, going down into nested composites, but not the
    // composite's own name.
    if (!enterWalk()) return;
    for (SpTigesAcrv* m : curveMembers()) m->collectMemberNames(names);
    leaveWalk();
}

// ---- slot 20 per class --------------------------------------------------------------------

SpTgeomBSPLcrv* SpTigesLINE::toBsplineCurve(bool byLength, bool, SpTrefLIST<SpTgeomBSPLcrv>*, bool)
{
    // A line shorter than the computational accuracy gives no curve. The length is taken in space,
    // so a line along z counts in full.
    if (std::sqrt(distance2(p1, p2, 3)) < toleranceSettings.computationalAccuracy) return nullptr;
    // Two coordinates suffice only when both ends have z exactly 0; any other z, even a common
    // one, needs three.
    const int dim = p1[2] == 0.0 && p2[2] == 0.0 ? 2 : 3;
    return byLength ? makeLineBsplineByLength(p1, p2, 1, dim, false) : makeLineBspline(p1, p2, 1, dim, false);
}

SpTgeomBSPLcrv* SpTigesCIRCULARarc::toBsplineCurve(bool, bool, SpTrefLIST<SpTgeomBSPLcrv>*, bool closedHint)
{
    // The hint can only add closedness: an arc whose own ends meet is built closed even when the
    // caller did not ask for it.
    if (!closedHint) closedHint = isClosed();
    SpTtolerances& tol = toleranceSettings;
    const double normal[3] = {0.0, 0.0, 1.0};
    CurveHOLD c(makeArcFromCentreStartEnd(centre, start, end, closedHint, tol, normal));
    if (!c) return nullptr;
    c->simplifyRepresentation(false, true, false, tol);
    // Shifts the parameter range by the arc's start parameter without changing its shape. Knots
    // from 0 to 1.5 with a start of 0.5 become 0.5 to 2.
    const double a = startParam();
    for (int i = 0; i < c->knotVector.knotCount(); ++i) c->knots()[i] += a;
    // Breakpoints gathered before the shift would belong to the old knot values.
    c->clearBreakpoints();
    return handOver(c);
}

namespace {

bool isArcOrEllipse(const SpTigesAcrv& c)
{
    return c.typeNumber == 100 || (c.typeNumber == 104 && static_cast<const SpTigesCONICarc&>(c).conicClass() == 1);
}

// A boundary piece remembers the arc it came from, so the loop builder can try the other arc of
// the same circle when this one misses the surface.
void markSourceCurve(SpTgeomBSPLcrv& piece, SpTigesAcrv* source)
{
    SpTattriLIST list;
    list.head = piece.attributes;
    // An earlier mark is removed first, so marking a piece again replaces its source.
    removeAttribute(list, kSourceCurveAttr);
    addAttribute(list, kSourceCurveAttr, kAttriPointer, SpTattriVALUE::ofPointer(source));
    // Adding and removing can change the head of the chain, so it is written back. The local list
    // then lets go of it, leaving the piece as the holder.
    piece.attributes = list.head;
    list.head = nullptr;
}

} // namespace

// With a piece list the members' curves are handed out separately and the result is null; without
// one they are joined into a single curve.
SpTgeomBSPLcrv* SpTigesCOMPOSITEcurve::toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                                      bool closedHint)
{
    if (!enterWalk()) return nullptr;
    const bool reversed = modelUse && findAttribute(attributes, kReverseAttr).present();
    // Reverses the entity's own member list in place, before curveMembers reads it. The same
    // reversal near the end restores it, so no return may be placed in between.
    if (reversed) std::reverse(members.begin(), members.end());
    const std::vector<SpTigesAcrv*> curves = curveMembers();
    // A closed hint makes sense only for a lone member; one of several arcs must not be turned
    // into a full circle.
    const bool hint = closedHint && members.size() == 1;
    SpTgeomBSPLcrv* result = nullptr;
    if (pieces) {
        // Incremented before the members are visited, and again by each nested composite given a
        // list, so the test for 0 below sees the raised value.
        ++igesCompositePieceCounter;
        for (SpTigesAcrv* m : curves) {
            // Each member needs a fresh list, since toModelBspline transforms the whole list it is
            // given. Sharing pieces would apply a later member's matrix to earlier members too.
            SpTrefLIST<SpTgeomBSPLcrv> own;
            CurveHOLD b(m->toModelBspline(byLength, modelUse, &own, hint));
            if (b && modelUse && igesCompositePieceCounter == 0 && isArcOrEllipse(*m)) markSourceCurve(*b, m);
            if (b) pieces->append(b.get());
            else forEachItem(own, [&](SpTgeomBSPLcrv* p) { if (p) pieces->append(p); });
        }
    } else {
        SpTrefLIST<SpTgeomBSPLcrv> chain;
        int count = 0;
        SpTgeomBSPLcrv* previous = nullptr;
        SpTtolerances& tol = toleranceSettings;
        // The point tolerance is multiplied by the current scale only in model use;
        // parameter-space curves use it as it is.
        const double same = tol.samePointTolerance * (modelUse ? tol.currentScale() : 1.0);
        for (SpTigesAcrv* m : curves) {
            CurveHOLD b(m->toModelBspline(byLength, modelUse, nullptr, hint));
            if (!b) continue;
            if (previous) {
                double pe[3], s[3], e[3];
                previous->getEndPoint(pe);
                b->getStartPoint(s);
                b->getEndPoint(e);
                const double ds = distance2(pe, s, 3), de = distance2(pe, e, 3);
                // Turns a member round when its end, not its start, meets the previous end. After
                // an end at (0,0,0), a piece from (5,0,0) to (0,0,0) has ds 25 and de 0 and is
                // reversed. The first member is never turned, and gaps beyond the tolerance are
                // left alone.
                if (de < ds && de <= same * same) b->reverse();
            }
            chain.append(b.get());
            // Stays usable after the holder goes out of scope because the chain keeps the curve.
            previous = b.get();
            ++count;
        }
        if (count > 0) {
            CurveHOLD joined(joinBsplineCurves(count, chain, 0));
            if (joined) {
                const double length = joined->rangeEnd() - joined->rangeStart();
                // Keeps the length of the parameter range but starts it at 0: 3 to 8 becomes 0 to
                // 5.
                reparametrizeKnots(joined->knotVector, 0.0, length);
                joined->clearBreakpoints();
                result = handOver(joined);
            }
        }
    }
    if (reversed) std::reverse(members.begin(), members.end());
    leaveWalk();
    return result;
}

SpTgeomBSPLcrv* SpTigesCONICarc::toBsplineCurve(bool, bool, SpTrefLIST<SpTgeomBSPLcrv>*, bool closedHint)
{
    // Class 1 becomes an elliptic arc, classes 2 and 3 a quadratic with one middle control point,
    // class 4 a straight line, and other classes give no curve.
    SpTtolerances& tol = toleranceSettings;
    const double A = coefficients[0], B = coefficients[1], C = coefficients[2];
    const double D = coefficients[3], E = coefficients[4], F = coefficients[5];
    const double P0[3] = {start[0], start[1], zt}, P1[3] = {end[0], end[1], zt};
    CurveHOLD c;
    const int32_t kind = conicClass();
    if (kind == 1) {
        if (!closedHint) closedHint = isClosed();
        const double origin[3] = {0.0, 0.0, zt}, u[3] = {1.0, 0.0, 0.0}, v[3] = {0.0, 1.0, 0.0};
        // The semi-axes come from A, C and F alone, so the ellipse must be centred on the origin
        // with its axes along x and y. A = 1, C = 4, F = -4 gives 2 and 1.
        c.reset(makeEllipticArcBetweenPoints(origin, u, v, std::sqrt(std::fabs(F / A)), std::sqrt(std::fabs(F / C)),
                                             P0, P1, closedHint, tol, -1.0));
    } else if (kind == 2 || kind == 3) {
        // The tangent direction at each end is the conic's gradient turned by a quarter. The
        // tangents meet in q, the middle control point. For y = x² (A = 1, E = -1) from (0,0) to
        // (1,1) they are (1,0) and (1,2), and q is (0.5, 0).
        const double d0[2] = {-(B * P0[0] + 2 * C * P0[1] + E), 2 * A * P0[0] + B * P0[1] + D};
        const double d1[2] = {-(B * P1[0] + 2 * C * P1[1] + E), 2 * A * P1[0] + B * P1[1] + D};
        double q[3] = {0.0, 0.0, zt}, t1 = 0.0, t2 = 0.0;
        bool straight = intersectLines2d(P0, d0, P1, d1, false, q, &t1, &t2, 1e-10) != kVecOk;
        double rho = 0.5;
        if (!straight && kind == 3) {
            // Puts the point M + s(Q - M), on the line from the chord's midpoint to q, into the
            // conic equation; its root s is where the curve crosses that line. For xy = 1 from
            // (0.5,2) to (2,0.5), M is (1.25,1.25), q is (0.8,0.8) and the roots are 5/9 and 5.
            const double m[2] = {0.5 * (P0[0] + P1[0]), 0.5 * (P0[1] + P1[1])};
            const double dx = q[0] - m[0], dy = q[1] - m[1];
            const double qa = A * dx * dx + B * dx * dy + C * dy * dy;
            const double qb = 2 * A * m[0] * dx + B * (m[0] * dy + m[1] * dx) + 2 * C * m[1] * dy + D * dx + E * dy;
            const double qc = A * m[0] * m[0] + B * m[0] * m[1] + C * m[1] * m[1] + D * m[0] + E * m[1] + F;
            double r[2] = {-1.0, -1.0};
            int status = 0;
            const int roots = solveQuadratic(qa, qb, qc, tol.computationalAccuracy, &r[0], &r[1], &status);
            // Exactly one root between 0 and 1 identifies the arc's shoulder. With none or two the
            // shape is undecided and a straight line is used.
            int inside = 0;
            double s = 0.0;
            for (int i = 0; i < roots; ++i)
                if (r[i] >= 0.0 && r[i] <= 1.0) {
                    ++inside;
                    s = r[i];
                }
            // |S - M| / |Q - M| is the root itself.
            if (inside == 1) rho = std::clamp(s, 0.001, 0.999);
            else straight = true;
        }
        // Parallel tangents or an undecided shoulder end here with a line of degree 2, bypassing
        // the end point and simplification steps below.
        if (straight) return makeLineBspline(P0, P1, 2, 3, false);
        // The weight of the middle point. Class 2 keeps rho at 0.5, giving weight 1 and a
        // polynomial parabola; a rho of 5/9 gives 1.25, a hyperbolic arc. The clamp on rho keeps
        // the divisor at 0.001 or more.
        const double w = rho / (1.0 - rho);
        const bool poly = std::fabs(w - 1.0) < tol.sameWeightTolerance;
        const bool flat = std::fabs(zt) <= tol.zTolerance;
        c.reset(new SpTgeomBSPLcrv(2, 2, poly, flat, nullptr, poly ? kFormParabolicArc : w > 1.0 ? kFormHyperbolicArc
                                                                                                : kFormEllipticArc));
        const double knots[6] = {0, 0, 0, 1, 1, 1};
        std::copy(knots, knots + 6, c->knots());
        const double* cps[3] = {P0, q, P1};
        for (int i = 0; i < 3; ++i) {
            // Rational control points are stored multiplied by their weight, with the weight after
            // the last coordinate: (0.8, 0.8) with weight 1.25 is stored as (1, 1, 1.25).
            const double weight = i == 1 && !poly ? w : 1.0;
            double* p = c->controlPoint(i);
            int j = 0;
            for (; j < (flat ? 2 : 3); ++j) p[j] = cps[i][j] * weight;
            if (!poly) p[j] = weight;
        }
        forgetKnotOrder(c->knotVector);
    } else if (kind != 4) {
        return nullptr;
    }
    // Reached without a curve by class 4, and also by class 1 when no elliptic arc could be built.
    if (!c) c.reset(makeLineBspline(P0, P1, 1, std::fabs(zt) < tol.computationalAccuracy ? 2 : 3, false));
    if (!c) return nullptr;
    // Puts the stored end points back exactly, so rounding in the construction opens no gap to
    // neighbouring curves.
    c->setStartPoint(P0);
    c->setEndPoint(P1);
    c->simplifyRepresentation(true, true, false, tol);
    return handOver(c);
}

SpTgeomBSPLcrv* SpTigesCOPIOUSdata::toBsplineCurve(bool, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>*, bool)
{
    if (n < 1) return nullptr;
    const int dim = modelUse ? 3 : 2;
    double p[3];
    if (n == 1) {
        tuplePoint(0, p);
        return makePointBspline(p, dim, 1, true);
    }
    // Nearness is measured in the plane for IP 1 (z is common) and in parameter-space use.
    const int nearDim = ip == 1 || !modelUse ? 2 : 3;
    std::vector<double> kept;
    kept.reserve(size_t(n) * 3);
    for (int32_t i = 0; i < n; ++i) {
        tuplePoint(i, p);
        // The first and last tuples are kept whatever their distance. Others are compared with the
        // last kept tuple, so small steps add up: for x = 0, 6e-9, 1.2e-8 with more to follow, the
        // second is dropped and the third kept.
        if (i > 0 && i < n - 1 && distance2(p, &kept[kept.size() - 3], nearDim) < kSameTupleDistance2) continue;
        kept.insert(kept.end(), p, p + 3);
    }
    const int k = int(kept.size() / 3);
    SpTgeomBSPLcrv* c = makePolylineBspline(kept.data(), k, dim, false, 3);
    if (c) c->form = kFormGeneral;
    return c;
}

SpTgeomBSPLcrv* SpTigesPARAMsplineCRV::toBsplineCurve(bool, bool, SpTrefLIST<SpTgeomBSPLcrv>*, bool)
{
    // Checks the array sizes before raw pointers are passed on: 2 segments need 3 break points and
    // 24 coefficients.
    if (n < 1 || breakPoints.size() < size_t(n) + 1 || coefficients.size() < size_t(n) * 12) return nullptr;
    return paramSplineToBspline(n, breakPoints.data(), coefficients.data(), toleranceSettings);
}

SpTgeomBSPLcrv* SpTigesBSPLcrv::toBsplineCurve(bool, bool, SpTrefLIST<SpTgeomBSPLcrv>*, bool)
{
    // Hands out a copy, since the caller may transform or reverse it and the entity's own curve
    // must stay as read.
    return curve ? new SpTgeomBSPLcrv(*curve) : nullptr;
}

SpTgeomBSPLcrv* SpTigesOFFSETcurve::toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                                   bool closedHint)
{
    // Handles only flag 1, with the single distance d1. The walking mark stops an offset whose
    // base leads back to itself from recursing without end.
    if (flag != 1 || !baseCurve || !baseCurve->isCurve() || walking) return nullptr;
    walking = true;
    auto* base = static_cast<SpTigesAcrv*>(baseCurve);
    SpTgeomBSPLcrv* result = nullptr;
    if (!pieces || base->typeNumber != 102) {
        CurveHOLD b(base->toModelBspline(byLength, modelUse, nullptr, closedHint));
        if (b) result = offsetPiece(*b);
    } else {
        SpTrefLIST<SpTgeomBSPLcrv> own;
        // The return value can be ignored: a composite given a list answers null and leaves its
        // parts in it.
        base->toModelBspline(byLength, modelUse, &own, closedHint);
        forEachItem(own, [&](SpTgeomBSPLcrv* p) {
            if (!p) return;
            CurveHOLD o(offsetPiece(*p));
            if (o) pieces->append(o.get());
        });
    }
    walking = false;
    return result;
}

SpTgeomBSPLcrv* SpTigesOFFSETcurve::offsetPiece(SpTgeomBSPLcrv& base)
{
    SpTtolerances& tol = toleranceSettings;
    CurveHOLD o(offsetInPlane(base, normal, d1, tol));
    if (!o) return nullptr;
    const double s = o->rangeStart(), e = o->rangeEnd();
    // The entity's parameter limits are checked against the offset curve itself, whose range is
    // that of the base.
    double a = tt1, b = tt2;
    checkOffsetRange(*this, s, e, a, b, tol);
    // Cuts only if the checked limits lie inside the range; otherwise the full offset is handed
    // over.
    if (a > s || b < e) o.reset(subCurve(*o, a, b, tol));
    return handOver(o);
}

// ---- copious data -------------------------------------------------------------------------

void SpTigesCOPIOUSdata::toModelEntities(SpTrefLIST<SpTdbTOPent>& results, SpTdbMODEL* model, bool topLevel,
                                         const SpTigesSOURCErecorder* recorder)
{
    if (formNumber >= 1 && formNumber <= 3) {
        if (!conversionVerdict(*this)) return;
        // Forms 1 to 3 make one model point per tuple, each recorded as a conversion of this same
        // entity.
        for (int32_t i = 0; i < n; ++i) {
            double p[3];
            tuplePoint(i, p);
            if (transformation) transformation->transformPoints(p, 1, 3);
            auto* point = new SpTdbTOPpt(p[0], p[1], p[2], model, nullptr);
            recordConversion(*this, point, model, topLevel);
            results.append(point);
        }
        return;
    }
    SpTdbTOPent* annotation = nullptr;
    if (formNumber == 20 || formNumber == 21 || formNumber == 40) annotation = toWitnessLine(model, topLevel, recorder);
    if (formNumber >= 31 && formNumber <= 38) annotation = toSectionLines(model, topLevel, recorder);
    if (annotation) results.append(annotation);
    // Annotation forms stop here even when no annotation was made, so they are not converted a
    // second time as polylines.
    if (formNumber == 20 || formNumber == 21 || formNumber == 40 || (formNumber >= 31 && formNumber <= 38)) return;
    if (SpTdbTOPent* made = SpTigesAcrv::toModelEntity(model, topLevel, recorder)) results.append(made);
}

// ---- parametric splines -------------------------------------------------------------------

SpTgeomBSPLcrv* paramSplineToBspline(int32_t n, const double* breakPoints, const double* coefficients,
                                     SpTtolerances& tol)
{
    // Rejects segment counts for which three control points per segment plus the degree would
    // overflow a 32-bit index.
    if (n < 1 || n > (INT32_MAX - kMaxBasisDegree) / 3 - 1) return nullptr;
    CurveHOLD c(new SpTgeomBSPLcrv(3 * n, 3, 1, 0));
    double* knots = c->knots();
    int k = 0;
    // End knots appear four times and inner ones three times. Two segments with breaks 0, 1, 2
    // give 0,0,0,0,1,1,1,2,2,2,2, that is 3n + 5 knots for 3n + 1 control points.
    knots[k++] = breakPoints[0];
    for (int32_t i = 0; i <= n; ++i)
        for (int r = 0; r < 3; ++r) knots[k++] = breakPoints[i];
    knots[k++] = breakPoints[n];
    for (int32_t i = 0; i < n; ++i) {
        const double h = breakPoints[i + 1] - breakPoints[i];
        const double* q = coefficients + size_t(i) * 12;
        for (int j = 0; j < 3; ++j) {
            // Each segment holds four coefficients per coordinate, x then y then z, with the
            // constant term first and the parameter counted from the segment's start.
            const double a = q[4 * j], b = q[4 * j + 1], cc = q[4 * j + 2], d = q[4 * j + 3];
            const double endValue = a + h * (b + h * (cc + h * d));
            double* p0 = c->controlPoint(3 * i);
            // From the second segment on, p0 already holds the previous segment's end value, so
            // segments must be visited in ascending order. An end of 1.00 and a start of 1.02 meet
            // at 1.01.
            p0[j] = i == 0 ? a : 0.5 * (p0[j] + a);
            // Power form to Bézier points over the length h. With a = 0, b = 3, no higher terms
            // and h = 2, the four points are 0, 2, 4 and 6.
            c->controlPoint(3 * i + 1)[j] = a + b * h / 3.0;
            c->controlPoint(3 * i + 2)[j] = a + (2.0 * b + cc * h) * h / 3.0;
            // The next joint starts from this end value and is averaged with the next segment.
            c->controlPoint(3 * i + 3)[j] = endValue;
        }
    }
    forgetKnotOrder(c->knotVector);
    c->simplifyRepresentation(false, true, true, tol);
    return handOver(c);
}

// ---- planar offset ------------------------------------------------------------------------

namespace {

// The control polygon of the curve offset in the plane of normal nrm, on the curve's knots.
SpTgeomBSPLcrv* offsetControlPolygon(const SpTgeomBSPLcrv& curve, const double* nrm, double d)
{
    const int n = curve.n();
    std::vector<double> p(size_t(n + 1) * 3), q(size_t(n + 1) * 3);
    for (int i = 0; i <= n; ++i) curve.getControlPoint(i, &p[size_t(i) * 3]);
    std::vector<double> legNormal(size_t(std::max(n, 1)) * 3, 0.0);
    for (int i = 0; i < n; ++i) {
        double leg[3], m[3];
        for (int j = 0; j < 3; ++j) leg[j] = p[size_t(i + 1) * 3 + j] - p[size_t(i) * 3 + j];
        // The order of the product fixes the side: with the normal along z and a leg along x, a
        // positive distance moves towards y.
        crossProduct(m, nrm, leg);
        normalizeVector(&legNormal[size_t(i) * 3], m, 3);
    }
    for (int i = 0; i <= n; ++i) {
        const double* P = &p[size_t(i) * 3];
        double* Q = &q[size_t(i) * 3];
        const double* nb = &legNormal[size_t(std::max(i - 1, 0)) * 3];
        const double* na = &legNormal[size_t(std::min(i, n - 1)) * 3];
        // An end point has only one leg, so it moves straight along that leg's normal.
        if (i == 0 || i == n) {
            for (int j = 0; j < 3; ++j) Q[j] = P[j] + d * (i == 0 ? na[j] : nb[j]);
            continue;
        }
        double a[3], b[3], da[3], db[3], mid[3], t1, t2, gap;
        for (int j = 0; j < 3; ++j) {
            a[j] = P[j] + d * nb[j];
            b[j] = P[j] + d * na[j];
            da[j] = P[j] - p[size_t(i - 1) * 3 + j];
            db[j] = p[size_t(i + 1) * 3 + j] - P[j];
        }
        // An inner point goes where its two shifted legs meet. For (0,0), (1,0), (1,1) with normal
        // z and distance 0.1, the corner moves to (0.9, 0.1). Legs without a usable meeting point,
        // such as parallel ones, fall back to the shift along the earlier leg.
        if (closestApproachOfLines(a, da, b, db, false, mid, &t1, &t2, &gap) == kVecOk) std::copy(mid, mid + 3, Q);
        else std::copy(a, a + 3, Q);
    }
    auto* o = new SpTgeomBSPLcrv(curve);
    for (int i = 0; i <= n; ++i) {
        double* dst = o->controlPoint(i);
        // The offset was worked out on plain coordinates, so a rational curve needs them
        // multiplied by the weight again; the copied weights themselves stay unchanged.
        const double w = curve.nonRational ? 1.0 : curve.controlPoint(i)[curve.dim - 1];
        for (int j = 0; j < 3 - curve.is2D; ++j) dst[j] = q[size_t(i) * 3 + j] * w;
    }
    // The copy started from the base curve, so anything cached for the old control points has to
    // go.
    o->clearCaches(true);
    return o;
}

// Largest squared distance of the offset from the exact offset point at the quarter points of
// the span [a, b].
double spanDeviation2(SpTgeomBSPLcrv& base, SpTgeomBSPLcrv& offset, const double* nrm, double d, double a, double b)
{
    double worst = 0.0;
    for (double f : {0.25, 0.5, 0.75}) {
        const double t = a + f * (b - a);
        double e[6], o[3], m[3], u[3];
        base.evalDerivs(t, 1, e, false, false);
        offset.evalDerivs(t, 0, o, false, false);
        crossProduct(m, nrm, e + 3);
        // Where the tangent vanishes or runs along the normal there is no offset direction, and
        // that sample is skipped.
        if (normalizeVector(u, m, 3) != kVecOk) continue;
        for (int j = 0; j < 3; ++j) m[j] = e[j] + d * u[j] - o[j];
        worst = std::max(worst, m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    }
    return worst;
}

} // namespace

// Offsets the control polygon, measures the error in each span against the exact offset, inserts
// knots where it is too large and repeats. A normal of zero length gives null.
SpTgeomBSPLcrv* offsetInPlane(SpTgeomBSPLcrv& curve, const double* normal, double d, SpTtolerances& tol,
                              double secondsCap)
{
    double nrm[3];
    if (normalizeVector(nrm, normal, 3) != kVecOk) return nullptr;
    // Polylines and circular arcs need no refinement, because shifting their polygon already gives
    // parallel legs or a concentric arc.
    if (curve.degree() == 1 || curve.form == kFormCircularArc) return offsetControlPolygon(curve, nrm, d);
    const double size = std::max(tol.computationalAccuracy, curve.largestExtent());
    // The allowed deviation grows with the curve's extent, which is kept from falling below the
    // computational accuracy.
    const double t = tol.currentAccuracy() * size;
    const auto started = std::chrono::steady_clock::now();
    const int baseLast = curve.n();
    CurveHOLD refined(new SpTgeomBSPLcrv(curve));
    // Error ratio per span of the refined curve, keyed by the span's start parameter.
    std::vector<std::pair<double, double>> ratios;
    // No error has been measured in the first pass, so each span starts with this assumed ratio of
    // at least 10 and gets at least one knot.
    const double firstRatio = std::max(10.0, 1.0 / (tol.currentAccuracy() * tol.currentAccuracy()));
    CurveHOLD offset;
    for (int pass = 0; pass < kOffsetPasses; ++pass) {
        SpTknotVEC& kv = refined->knotVector;
        std::vector<double> inserts;
        std::vector<std::pair<double, double>> spans;
        for (int i = kv.degree; i <= kv.n; ++i) {
            const double a = kv.knots[i], b = kv.knots[i + 1];
            // Repeated knots form empty spans, which have nothing to refine.
            if (!(b > a)) continue;
            double e = firstRatio;
            if (pass > 0) {
                e = 0.0;
                for (const auto& r : ratios)
                    if (r.first >= a && r.first < b) e = std::max(e, r.second);
            }
            spans.emplace_back(a, b);
            // A ratio of 1 or less is within tolerance, so the span gets no knots. It also ensures
            // that the logarithm below is positive.
            if (!(e > 1.0)) continue;
            double p0[3], p1[3], p2[3];
            refined->getControlPoint(std::max(i - kv.degree, 0), p0);
            refined->getControlPoint(std::min(i - kv.degree + 1, kv.n), p1);
            refined->getControlPoint(std::min(i - kv.degree + 2, kv.n), p2);
            double l1[3], l2[3];
            for (int j = 0; j < 3; ++j) {
                l1[j] = p1[j] - p0[j];
                l2[j] = p2[j] - p1[j];
            }
            const double lambda = std::max(vectorLength(l1, 3), tol.computationalAccuracy);
            // The clamp keeps rounding from pushing the cosine outside the range of acos, and the
            // lower bounds avoid division by zero for coinciding control points.
            const double c = std::clamp(dotProduct(l1, l2, 3) / (lambda * std::max(vectorLength(l2, 3), 1e-300)), -1.0, 1.0);
            const double alpha = std::acos(c);
            const double l = i == kv.degree || i == kv.n ? 6.5 : 5.5;
            // More knots for a larger distance, sharper turn, shorter leg or larger error. With l
            // = 5.5, d = 1, alpha = 0.1, lambda = 0.8 and e = 10, the product is about 3.8, so 3
            // knots. The lower limit of 1 keeps a failing span with a straight polygon improving.
            const int k = std::clamp(int(l * std::cbrt(std::fabs(d * alpha / lambda)) * std::pow(std::log(e), 0.4)), 1, 50);
            // Spaces the new knots evenly and strictly inside the span: 3 knots on 0 to 1 fall at
            // 0.25, 0.5 and 0.75.
            for (int j = 1; j <= k; ++j) inserts.push_back(a + (b - a) * j / (k + 1));
        }
        if (!inserts.empty()) {
            CurveHOLD next(insertKnots(*refined, int(inserts.size()), inserts.data()));
            if (next) refined = next;
        }
        offset.reset(offsetControlPolygon(*refined, nrm, d));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const int last = offset->n();
        // Checked after the offset is built, so stopping on time or size still hands back the
        // latest curve, possibly outside the tolerance. A base whose last index is 5 stops once
        // the offset's reaches 600.
        if (elapsed > secondsCap || last >= kOffsetPointCap || last >= 100 * baseLast + 100) break;
        ratios.clear();
        bool more = false;
        SpTknotVEC& rk = refined->knotVector;
        for (int i = rk.degree; i <= rk.n; ++i) {
            const double a = rk.knots[i], b = rk.knots[i + 1];
            if (!(b > a)) continue;
            // Measured against the original curve, not the refined copy. Both parts are squared,
            // so a deviation of twice the tolerance gives 4.
            const double ratio = spanDeviation2(curve, *offset, nrm, d, a, b) / (t * t);
            ratios.emplace_back(a, ratio);
            more = more || ratio > 1.0;
        }
        if (!more) break;
    }
    // Also reached when the passes run out, with the last offset made.
    return handOver(offset);
}
