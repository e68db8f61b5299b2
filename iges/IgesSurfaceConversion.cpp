// IGES surfaces into the model: the B-spline form of every surface entity (slot 15), the patches
// that cover the trimming loops put on the unbounded ones (slot 14), top-level model surfaces,
// and the parametric spline, ruled and collapsed-span builders they share.
#include "iges/IgesSurfaceConversion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "algorithms/AnalyticPatches.h"
#include "algorithms/AxisCrossingProfile.h"
#include "algorithms/BsplineJoining.h"
#include "algorithms/SphereTorusPatches.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolvedSurfaces.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SweptSurfaces.h"
#include "iges/SpTigesBSPLSRF.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesGLOBAL.h"
#include "iges/SpTigesLN.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "iges/SpTigesSURFACES.h"
#include "iges/SpTigesTRIMMED.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"

namespace {

using SurfaceHOLD = SpTrefHOLDER<SpTgeomBSPLsrf>;
using CurveHOLD = SpTrefHOLDER<SpTgeomBSPLcrv>;
using FormHOLD = SpTrefHOLDER<SpTanalyCRV>;
using LoopARRAY = SpTbasicARRAY<SpTdbLOOP*>;

constexpr double kPi = 3.141592653589793;

// The held surface as a new one with no reference taken, as every builder answers.
SpTgeomBSPLsrf* handOver(SurfaceHOLD& held)
{
    SpTgeomBSPLsrf* s = held.detach();
    if (s) --s->count;
    return s;
}

bool isPointEntity(const SpTigesAent* e)
{
    return e && e->typeNumber == 116;
}

SpTigesAcrv* asCurve(SpTigesAent* e)
{
    return e && e->isCurve() ? static_cast<SpTigesAcrv*>(e) : nullptr;
}

// A defining curve's model B-spline with the closed hint on, held.
CurveHOLD curveForm(SpTigesAcrv* curve, bool byLength)
{
    return CurveHOLD(curve ? curve->toModelBspline(byLength, true, nullptr, true) : nullptr);
}

// Bezier points of c0 + c1 s + c2 s^2 + c3 s^3 over [0, 1] (the coefficients already scaled by
// the span), written every stride doubles.
void powerToBezier(const double* c, int stride, double* out, int outStride)
{
    const double a = c[0], b = c[stride], cc = c[2 * stride], d = c[3 * stride];
    out[0] = a;
    out[outStride] = a + b / 3.0;
    out[2 * outStride] = a + (2.0 * b + cc) / 3.0;
    out[3 * outStride] = a + b + cc + d;
}

// Knots of a Bezier chain over the break points: each three times, once more at both ends.
void bezierKnots(double* knots, const double* breaks, int32_t count)
{
    int k = 0;
    knots[k++] = breaks[0];
    for (int32_t i = 0; i <= count; ++i)
        for (int r = 0; r < 3; ++r) knots[k++] = breaks[i];
    knots[k] = breaks[count];
}

bool pointsCoincide(const double* a, const double* b, double d)
{
    return distanceSquared(a, b, 3) <= d * d;
}

// The span of direction d whose p + 1 control lines start at first collapses in every row.
bool spanCollapses(const SpTgeomBSPLsrf& s, int d, int first, double tol)
{
    const int p = s.degree(d);
    const int rows = s.n(1 - d) + 1;
    for (int r = 0; r < rows; ++r) {
        double a[3], b[3];
        d == 0 ? s.getControlPoint(first, r, a) : s.getControlPoint(r, first, a);
        for (int k = 1; k <= p; ++k) {
            d == 0 ? s.getControlPoint(first + k, r, b) : s.getControlPoint(r, first + k, b);
            if (!pointsCoincide(a, b, tol)) return false;
        }
    }
    return true;
}

// One direction of removeCollapsedSpans: a new surface, or null when no span goes.
SpTgeomBSPLsrf* dropCollapsedSpans(const SpTgeomBSPLsrf& s, int d, double tol, int32_t* removed)
{
    const SpTknotVEC& kv = s.knotVec(d);
    const int p = kv.degree, n = kv.n;
    if (n <= p) return nullptr;
    std::vector<char> keepPoint(size_t(n) + 1, 1), keepKnot(size_t(kv.knotCount()), 1);
    std::vector<double> knots(kv.knots, kv.knots + kv.knotCount());
    double shift = 0.0;
    int dropped = 0;
    for (int r = p + 1; r <= n;) {
        const double value = kv.knots[r];
        int e = r;
        while (e + 1 <= n && kv.knots[e + 1] == value) ++e;
        const bool lower = kv.knots[r - 1] < value;
        if (e - r + 1 == p && lower && spanCollapses(s, d, r - 1 - p, tol)) {
            for (int k = r; k <= e; ++k) keepKnot[size_t(k)] = 0;
            // The first point stands for the span; the joint it shares with the next one is the same point.
            for (int k = r - p; k <= r - 1; ++k) keepPoint[size_t(k)] = 0;
            shift += value - kv.knots[r - 1];
            dropped += p;
        }
        for (int k = e + 1; k < kv.knotCount(); ++k) knots[size_t(k)] = kv.knots[k] - shift;
        r = e + 1;
    }
    if (dropped == 0) return nullptr;
    int counts[2] = {s.n(0), s.n(1)};
    counts[d] -= dropped;
    const int degrees[2] = {s.degree(0), s.degree(1)};
    auto* out = new SpTgeomBSPLsrf(counts, degrees, s.nonRational, nullptr, s.uClosed, s.vClosed, s.kindCode);
    SpTknotVEC& target = out->knotVec(d);
    int k = 0;
    for (int i = 0; i < kv.knotCount(); ++i)
        if (keepKnot[size_t(i)]) target.knots[k++] = knots[size_t(i)];
    const SpTknotVEC& other = s.knotVec(1 - d);
    std::copy_n(other.knots, other.knotCount(), out->knotVec(1 - d).knots);
    int line = 0;
    for (int i = 0; i <= n; ++i) {
        if (!keepPoint[size_t(i)]) continue;
        for (int r = 0; r <= s.n(1 - d); ++r) {
            const double* from = d == 0 ? s.netPoint(i, r) : s.netPoint(r, i);
            double* to = d == 0 ? out->netPoint(line, r) : out->netPoint(r, line);
            std::copy_n(from, s.dim, to);
        }
        ++line;
    }
    *removed += dropped;
    return out;
}

// A frame of 12 doubles (origin, x, y, z) mapped by the matrix; false when an axis is lost.
bool mapFrame(const SpTviewMATRIX& m, double* frame, double* scale)
{
    m.transformPoint(frame);
    double lengths[3];
    for (int a = 1; a <= 3; ++a) {
        double* v = frame + 3 * a;
        double w[3];
        for (int j = 0; j < 3; ++j) w[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j];
        lengths[a - 1] = vectorLength(w, 3);
        if (normalizeVector(v, w, 3) != 1) return false;
    }
    // A mirror makes the mapped frame left-handed: the builders want y = z x x.
    crossProduct(frame + 6, frame + 9, frame + 3);
    *scale = (lengths[0] + lengths[1] + lengths[2]) / 3.0;
    return true;
}

// The frame of an analytic surface: origin at its location, z along its axis, x along its
// reference direction made square to z (a perpendicular of the axis without one). False when the
// axis does not normalise; a missing axis is fallback when one is given.
bool analyticFrame(const SpTigesANALYTICsrf& e, double* frame, const double* fallbackAxis)
{
    double origin[3] = {}, z[3], x[3];
    if (!e.locationOf(origin)) return false;
    double axis[3];
    const bool has = SpTigesANALYTICsrf::directionOf(e.axis, axis) && normalizeVector(z, axis, 3) == 1;
    if (!has) {
        if (!fallbackAxis) return false;
        std::copy_n(fallbackAxis, 3, z);
    }
    double ref[3];
    bool hasRef = SpTigesANALYTICsrf::directionOf(e.reference, ref);
    if (hasRef) {
        const double along = dotProduct(ref, z, 3);
        for (int i = 0; i < 3; ++i) ref[i] -= along * z[i];
        hasRef = normalizeVector(x, ref, 3) == 1;
    }
    if (!hasRef && perpendicularUnitVector(z, x) != 1) return false;
    initFrameFromZX(frame, origin, z, x);
    return true;
}

// The analytic patch builders measure the loops in model space: the frame goes there, the patch
// is built, and it comes back into the definition space that slot 14 answers in.
template <class Build>
SpTgeomBSPLsrf* patchAroundLoops(SpTigesAsrf& e, double* frame, double radiusScale, Build build)
{
    SpTviewMATRIX inverse;
    if (!e.transformation || !e.inverseTransformation(inverse)) return build(frame, radiusScale);
    double scale = 1.0;
    if (!mapFrame(e.transformation->foldedMatrix(), frame, &scale)) return nullptr;
    SurfaceHOLD s(build(frame, radiusScale * scale));
    if (!s) return nullptr;
    s->transform(inverse);
    return handOver(s);
}

// The sweep of a revolution patch: both DBL_MAX (no restriction) when it runs backwards or
// beyond a full turn by more than the file's resolution.
void revolutionSweep(double sa, double ta, double* a, double* b)
{
    *a = sa;
    *b = ta;
    if (ta - sa < 0.0 || ta - sa - 20.0 * igesRealResolution > 2.0 * kPi) *a = *b = DBL_MAX;
}

// Records the form of the revolution and turns the surface so that u runs along the generatrix.
void recogniseAndSwap(SpTigesAcrv& generatrix, SpTgeomBSPLcrv& c, const double* axisPoint, const double* d,
                      SpTgeomBSPLsrf& s)
{
    SpTtolerances& tol = toleranceSettings;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(s.largestExtent());
    FormHOLD k(generatrix.analyticForm(&c, tol, true));
    double frame[12];
    initFrameFromZ(frame, axisPoint, d);
    recogniseRevolution(c, k.get(), frame, 0, s, tol);
    s.swapUV(false);
}

} // namespace

// ---- shared builders -----------------------------------------------------------------------

SpTgeomBSPLsrf* paramSplineSurfaceToBspline(int32_t m, int32_t n, const double* tu, const double* tv,
                                            const double* coefficients, SpTtolerances& tol)
{
    // The record bounded the coefficient count already; this keeps the net indexable.
    if (m < 1 || n < 1 || m > 100000 || n > 100000 || (3.0 * m + 1) * (3.0 * n + 1) > 5e7) return nullptr;
    SurfaceHOLD s(new SpTgeomBSPLsrf(3 * m, 3 * n, 3, 3, 1, nullptr, 0, 0, kSrfUndetermined));
    bezierKnots(s->uKnots.knots, tu, m);
    bezierKnots(s->vKnots.knots, tv, n);
    for (int32_t i = 0; i < m; ++i) {
        const double hu = tu[i + 1] - tu[i];
        for (int32_t j = 0; j < n; ++j) {
            const double hv = tv[j + 1] - tv[j];
            const double* patch = coefficients + 48 * (size_t(i) * (size_t(n) + 1) + size_t(j));
            for (int c = 0; c < 3; ++c) {
                // a[t][s]: the coefficient of s^s t^t, scaled onto the unit square.
                double a[4][4], rows[4][4], net[4][4];
                for (int t = 0; t < 4; ++t)
                    for (int e = 0; e < 4; ++e) a[t][e] = patch[16 * c + 4 * t + e] * std::pow(hu, e) * std::pow(hv, t);
                for (int t = 0; t < 4; ++t) powerToBezier(a[t], 1, rows[t], 1);
                for (int k = 0; k < 4; ++k) powerToBezier(&rows[0][k], 4, &net[0][k], 4);
                for (int l = 0; l < 4; ++l)
                    for (int k = 0; k < 4; ++k) s->netPoint(3 * i + k, 3 * j + l)[c] = net[l][k];
            }
        }
    }
    s->normalizeKnots();
    s->clampEnds(2, tol);
    return handOver(s);
}

SpTgeomBSPLsrf* makeRuledBsplSurface(SpTgeomBSPLcrv* const* curves, int direction, SpTtolerances& tol)
{
    if (!curves[0] || !curves[1]) return nullptr;
    SpTrefLIST<SpTgeomBSPLcrv> in, out;
    in.append(curves[0]);
    in.append(curves[1]);
    makeCurvesCompatible(2, in, out, tol);
    if (out.count() != 2) return nullptr;
    SpTgeomBSPLcrv* a = out.head->value;
    SpTgeomBSPLcrv* b = out.head->next->value;
    if (!a || !b || a->n() != b->n()) return nullptr;
    const int along = direction == 1 ? 0 : 1;
    int counts[2], degrees[2];
    counts[along] = a->n();
    degrees[along] = a->degree();
    counts[1 - along] = 1;
    degrees[1 - along] = 1;
    uint8_t closed[2] = {0, 0};
    closed[along] = a->isClosed() ? 1 : 0;
    SurfaceHOLD s(new SpTgeomBSPLsrf(counts, degrees, a->nonRational, nullptr, closed, kSrfRuled));
    std::copy_n(a->knots(), a->knotVector.knotCount(), s->knotVec(along).knots);
    setSingleSpanKnots(s->knotVec(1 - along), 0.0, 1.0);
    for (int i = 0; i <= a->n(); ++i) {
        double* first = along == 0 ? s->netPoint(i, 0) : s->netPoint(0, i);
        double* second = along == 0 ? s->netPoint(i, 1) : s->netPoint(1, i);
        convertControlPoints(a->controlPoint(i), a->is2D, a->nonRational, first, false, s->nonRational, 1);
        convertControlPoints(b->controlPoint(i), b->is2D, b->nonRational, second, false, s->nonRational, 1);
    }
    return handOver(s);
}

SpTgeomBSPLsrf* removeCollapsedSpans(SpTgeomBSPLsrf& surface, int direction, SpTtolerances& tol, int32_t* removed)
{
    *removed = 0;
    const double size = std::max(tol.computationalAccuracy, surface.maxAbsCoordinate());
    const double d = std::min(1e-6, size * tol.currentAccuracy());
    SurfaceHOLD result;
    if (direction == 1 || direction == 2) result.reset(dropCollapsedSpans(surface, 1, d, removed));
    if (direction != 1) {
        SpTgeomBSPLsrf& from = result ? *result : surface;
        SurfaceHOLD u(dropCollapsedSpans(from, 0, d, removed));
        if (u) result = u;
    }
    return handOver(result);
}

// ---- surface base ----------------------------------------------------------------------------

bool SpTigesAsrf::inverseTransformation(SpTviewMATRIX& m)
{
    if (!transformation) return false;
    const SpTviewMATRIX& forward = transformation->foldedMatrix();
    SpTviewMATRIX inverse;
    if (invertMatrix(4, &forward.m[0][0], 4, &inverse.m[0][0])) {
        inverse.kind = forward.kind;
        m = inverse;
    } else {
        m = SpTviewMATRIX();
    }
    return true;
}

SpTgeomBSPLsrf* SpTigesAsrf::modelBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    progressMeter.advance(1);
    if (!valid) return nullptr;
    SpTgeomBSPLsrf* surface = toBsplinePatch(loops);
    if (surface && transformation) surface->transform(transformation->foldedMatrix());
    return surface;
}

SpTdbTOPent* SpTigesAsrf::toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    if (typeNumber >= igesUnsupportedOffset || !conversionVerdict(*this)) return nullptr;
    SurfaceHOLD s(modelBsplineSurface());
    if (!s) return nullptr;
    if (typeNumber == 114) {
        int32_t removed = 0;
        SurfaceHOLD compact(removeCollapsedSpans(*s, 2, toleranceSettings, &removed));
        if (compact) s = compact;
    }
    bool taken = false;
    const SpTwstr name = wideEntityName(entityName(), model, taken);
    auto* made = new SpTdbTOPbsplSRF(s.get(), model, name.isEmpty() ? nullptr : name.buffer);
    recordRenamed(recorder, name, taken, made);
    recordConversion(*this, made, model, topLevel);
    return made;
}

// ---- 108 and 190 -------------------------------------------------------------------------------

SpTgeomBSPLsrf* SpTigesPLANE::planePatch(const SpTboxREC* box)
{
    SpTboxREC own(3);
    if (!box) {
        CurveHOLD c = curveForm(asCurve(boundary), false);
        if (!c) return nullptr;
        extendBoxByBox(&own, c->getBoundingBox());
        box = &own;
    }
    if (box->isEmpty()) return nullptr;
    double n[3];
    const double abc[3] = {a, b, c};
    const double length = vectorLength(abc, 3);
    if (normalizeVector(n, abc, 3) != 1) return nullptr;
    const double plane[4] = {n[0], n[1], n[2], -d / length};
    double centre[3], t = 0.0, origin[3];
    for (int i = 0; i < 3; ++i) centre[i] = 0.5 * (box->minCorner[i] + box->maxCorner[i]);
    if (intersectLineWithPlaneEquation(plane, centre, n, true, &t, origin) != 1) return nullptr;
    double x[3], y[3];
    if (makeOrthonormalFrame(n, x, y) != 1) return nullptr;
    return makePlanePatchOverBox(origin, x, y, *box);
}

namespace {

// The loops' box in the entity's definition space.
void loopBoxInDefinitionSpace(SpTigesAsrf& e, const LoopARRAY& loops, SpTboxREC& box)
{
    boxOfLoopEdges(loops, box);
    SpTviewMATRIX inverse;
    if (e.inverseTransformation(inverse)) transformBox(&box, inverse);
}

} // namespace

SpTgeomBSPLsrf* SpTigesPLANE::toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    SpTboxREC box(3);
    loopBoxInDefinitionSpace(*this, loops, box);
    return planePatch(box.isEmpty() ? nullptr : &box);
}

bool SpTigesPLANE::collectHolePlanes(std::vector<SpTigesPLANE*>& out)
{
    bool stop = false;
    forEachItem(associativities, [&](SpTigesAent* g) {
        if (stop || !g || g->typeNumber != 402 || g->formNumber != 9) {
            stop = true;
            return;
        }
        forEachItem(static_cast<SpTigesASSOCIATIVITYinstance*>(g)->members, [&](SpTigesAent* member) {
            if (!member || member->typeNumber != 108 || member->formNumber != -1) return;
            auto* hole = static_cast<SpTigesPLANE*>(member);
            const double da = hole->a - a, db = hole->b - b, dc = hole->c - c, dd = hole->d - d;
            if (da * da + db * db + dc * dc + dd * dd < 1e-7) out.push_back(hole);
        });
    });
    return !out.empty();
}

// The face is built in the plane's definition space and the body moved by its transformation.
SpTdbTOPent* SpTigesPLANE::toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder)
{
    if (!conversionVerdict(*this) || !boundary) return nullptr;
    SurfaceHOLD surface(planePatch(nullptr));
    if (!surface) return nullptr;
    double error = 0.0;
    SpTrefHOLDER<SpTdbLOOP> outer(loopFromBoundaryCurve(boundary, surface.get(), nullptr, model, &error));
    if (!outer) return nullptr;
    SpTrefHOLDER<SpTdbFACE> face(new SpTdbFACE(outer.get(), surface.get(), &model->names, nullptr));
    std::vector<SpTigesPLANE*> holes;
    if (collectHolePlanes(holes))
        for (SpTigesPLANE* hole : holes)
            if (SpTrefHOLDER<SpTdbLOOP> loop{loopFromBoundaryCurve(hole->boundary, surface.get(), nullptr, model, &error)})
                face->addLoop(loop.get());
    return oneFaceOpenBody(*this, *face, model, topLevel, recorder);
}

SpTgeomBSPLsrf* SpTigesPLANEsrf::toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    if (!valid) return nullptr;
    SpTboxREC box(3);
    loopBoxInDefinitionSpace(*this, loops, box);
    if (box.isEmpty()) return nullptr;
    double origin[3] = {}, n[3], x[3], y[3], raw[3];
    if (!locationOf(origin) || !directionOf(axis, raw) || normalizeVector(n, raw, 3) != 1) return nullptr;
    bool hasRef = directionOf(reference, raw) && normalizeVector(x, raw, 3) == 1;
    if (hasRef) hasRef = completeOrthonormalFrame(n, x, y) == 1;
    if (!hasRef && makeOrthonormalFrame(n, x, y) != 1) return nullptr;
    return makePlanePatchOverBox(origin, x, y, box);
}

// ---- 192 to 198 --------------------------------------------------------------------------------

SpTgeomBSPLsrf* SpTigesRIGHTcylSRF::toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    double frame[12];
    if (!valid || !analyticFrame(*this, frame, nullptr)) return nullptr;
    return patchAroundLoops(*this, frame, radius, [&](double* f, double r) {
        return makeCylinderPatch(f, r, loops, 1.0, toleranceSettings);
    });
}

SpTgeomBSPLsrf* SpTigesRIGHTconicSRF::toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    double frame[12];
    if (!valid || !analyticFrame(*this, frame, nullptr)) return nullptr;
    return patchAroundLoops(*this, frame, radius, [&](double* f, double r) {
        return makeConePatch(f, semiAngle, r, loops, nullptr, 1.0, toleranceSettings);
    });
}

SpTgeomBSPLsrf* SpTigesSPHEREsrf::toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    // Without an axis the poles lie on the x axis.
    static const double xAxis[3] = {1.0, 0.0, 0.0};
    double frame[12];
    // A sphere of radius 0 is read but bounds no face.
    if (!valid || !(radius > 0.0) || !analyticFrame(*this, frame, xAxis)) return nullptr;
    return patchAroundLoops(*this, frame, radius, [&](double* f, double r) {
        return makeSpherePatch(f, r, loops, nullptr, toleranceSettings);
    });
}

SpTgeomBSPLsrf* SpTigesTORUSsrf::toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    double frame[12];
    if (!valid || !analyticFrame(*this, frame, nullptr)) return nullptr;
    if (minorRadius <= 0.0) {
        reportWarning(msgIgesBadAnalyticRadius);
        return nullptr;
    }
    if (majorRadius <= 0.0) reportWarning(msgIgesBadAnalyticRadius);
    SpTviewMATRIX inverse;
    const SpTviewMATRIX* placement = inverseTransformation(inverse) ? &inverse : nullptr;
    if (majorRadius >= minorRadius)
        return makeTorusPatch(frame, majorRadius, minorRadius, loops, false, placement, toleranceSettings);
    return makeSpindleTorusPatch(majorRadius, minorRadius, frame, loops, placement, toleranceSettings);
}

// ---- 114, 118, 122, 128 -------------------------------------------------------------------------

SpTgeomBSPLsrf* SpTigesPARAMsplineSRF::toBsplineSurface()
{
    const size_t patches = 48 * (size_t(m) + 1) * (size_t(n) + 1);
    if (tu.size() != size_t(m) + 1 || tv.size() != size_t(n) + 1 || coefficients.size() != patches) return nullptr;
    return paramSplineSurfaceToBspline(m, n, tu.data(), tv.data(), coefficients.data(), toleranceSettings);
}

SpTgeomBSPLsrf* SpTigesRULEDsurface::toBsplineSurface()
{
    const bool byLength = formNumber == 0;
    CurveHOLD c[2];
    const int order[2] = {isPointEntity(rails[0]) ? 1 : 0, isPointEntity(rails[0]) ? 0 : 1};
    for (int k : order) {
        if (isPointEntity(rails[k])) {
            const SpTgeomBSPLcrv* other = c[1 - k].get();
            if (!other) return nullptr;
            c[k].reset(makePointCurveLike(static_cast<SpTigesPOINT*>(rails[k])->point, *other));
        } else {
            c[k] = curveForm(asCurve(rails[k]), byLength);
        }
        if (!c[k]) return nullptr;
    }
    if (reversed) c[1]->reverse();
    SpTgeomBSPLcrv* const pair[2] = {c[0].get(), c[1].get()};
    return makeRuledBsplSurface(pair, 1, toleranceSettings);
}

SpTgeomBSPLsrf* SpTigesTABULATEDcylinder::toBsplineSurface()
{
    CurveHOLD dc = curveForm(directrix, false);
    if (!dc) return nullptr;
    double start[3], g[3], unit[3];
    dc->getStartPoint(start);
    for (int i = 0; i < 3; ++i) g[i] = end[i] - start[i];
    if (vectorLength(g, 3) < 1e-8 || normalizeVector(unit, g, 3) != 1) return nullptr;
    SpTtolerances& tol = toleranceSettings;
    FormHOLD k(directrix->analyticForm(dc.get(), tol, true));
    SurfaceHOLD s(dc->extrudeByVector(g));
    if (!s) return nullptr;
    recogniseExtrusion(*dc, k.get(), unit, 1, *s);
    return handOver(s);
}

// ---- 120 ----------------------------------------------------------------------------------------

SpTgeomBSPLsrf* SpTigesSURFACEofREVOLUTION::toBsplineSurface()
{
    double A[3], d[3];
    if (!generatrix || !axisPointAndDirection(A, d)) return nullptr;
    CurveHOLD c = curveForm(generatrix, false);
    if (!c) return nullptr;
    const double E[3] = {A[0] + d[0], A[1] + d[1], A[2] + d[2]};
    SurfaceHOLD s(makeRevolvedBsplSurface(*c, A, E, startAngle, endAngle, false));
    if (!s) return nullptr;
    recogniseAndSwap(*generatrix, *c, A, d, *s);
    return handOver(s);
}

namespace {

// The torus road of a circular-arc generatrix in a plane through the axis: a torus or sphere
// patch (u along the arc, v about the axis); taken tells whether the road applied.
SpTgeomBSPLsrf* torusRoad(SpTigesCIRCULARarc& arc, const double* A, const double* d, const LoopARRAY& loops,
                          const SpTviewMATRIX* placement, bool* taken)
{
    *taken = false;
    // 2 pi (1 - 5e-6): a sweep above it is a whole circle, whose ends need not touch the axis.
    if (arc.endParam() - arc.startParam() <= 6.2831538912530505) {
        double s[3], e[3];
        arc.startPointInModel(s);
        arc.endPointInModel(e);
        if (distanceSquaredToLine(A, d, s) > 1e-13 || distanceSquaredToLine(A, d, e) > 1e-13) return nullptr;
    }
    double Cc[3], F[3], dist = 0.0, t = 0.0;
    arc.centreInModel(Cc);
    projectPointOnLine(A, d, Cc, &dist, &t, F);
    double radial[3] = {Cc[0] - F[0], Cc[1] - F[1], Cc[2] - F[2]};
    const double r0 = vectorLength(radial, 3);
    double frame[12];
    initFrameFromZ(frame, F, d);
    if (r0 >= 1e-5) {
        normalizeVector(frame + 3, radial, 3);
    } else {
        CurveHOLD c = curveForm(&arc, false);
        double radius = 0.0;
        if (!c || !setXTowardsFarthestPoint(frame, *c, &radius)) return nullptr;
    }
    // A part of a spindle torus's meridian circle (radius above the distance of its centre from the
    // axis) may be the outer part or the inner one across the axis; the spindle patch is always
    // the outer part, so such an arc is revolved as it is, and so is the whole circle of a face on
    // both parts.
    if (r0 >= 1e-5 && arc.meanRadius() > r0 + 1e-6) return nullptr;
    crossProduct(frame + 6, d, frame + 3);
    double normal[3] = {0.0, 0.0, 1.0};
    if (arc.transformation) arc.transformation->foldedMatrix().transformDirection(normal, 3);
    const double g = dotProduct(normal, frame + 6, 3);
    if (std::abs(1.0 - std::abs(g)) > 100.0 * igesRealResolution) return nullptr;
    *taken = true;
    SurfaceHOLD s(makeTorusPatch(frame, r0, arc.meanRadius(), loops, g < 0.0, placement, toleranceSettings));
    if (!s) return nullptr;
    s->swapUV(false);
    if (g >= 0.0) s->reverseU();
    return handOver(s);
}

bool isPartialArc(SpTigesAcrv& c)
{
    return c.typeNumber == 100 && !c.isClosed();
}

// A whole circle or ellipse generatrix as a conic: frame its centre, x, y and normal, ab its
// semi-axes along x and y. False for other generatrices.
bool wholeConicGeneratrix(SpTigesAcrv& g, SpTgeomBSPLcrv& c, double* frame, double* ab)
{
    const bool ellipse = g.typeNumber == 104 && static_cast<SpTigesCONICarc&>(g).conicClass() == 1;
    if ((g.typeNumber != 100 && !ellipse) || !g.isClosed() || !c.isClosed()) return false;
    SpTtolerances& tol = toleranceSettings;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(c.largestExtent());
    FormHOLD k(g.analyticForm(&c, tol, true));
    double* x = frame + 3;
    double* y = frame + 6;
    double* n = frame + 9;
    if (k && k->type == kAnalyCircle) {
        const auto& circle = static_cast<const SpTcircle&>(*k);
        std::copy(circle.centre, circle.centre + 3, frame);
        if (normalizeVector(n, circle.normal, 3) != kVecOk || perpendicularUnitVector(n, x) != 1) return false;
        ab[0] = ab[1] = circle.radius;
    } else if (k && k->type == kAnalyEllipse) {
        const auto& e = static_cast<const SpTellipse&>(*k);
        std::copy(e.centre, e.centre + 3, frame);
        std::copy(e.normal, e.normal + 3, n);
        std::copy(e.majorDirection, e.majorDirection + 3, x);
        ab[0] = e.majorRadius, ab[1] = e.minorRadius;
    } else {
        return false;
    }
    crossProduct(y, n, x);
    return true;
}

// The point at frame and the count vectors after it carried by m; scale how m stretches the
// first vector.
void carryFrame(const SpTviewMATRIX& m, double* frame, int count, double* scale)
{
    m.transformPoint(frame);
    for (int a = 1; a <= count; ++a) {
        double* v = frame + 3 * a;
        double w[3];
        for (int j = 0; j < 3; ++j) w[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j];
        if (a == 1) *scale = vectorLength(w, 3);
        normalizeVector(v, w, 3);
    }
}

// A whole circle or ellipse through the axis turned whole would cover two surfaces, one inside the
// other: as in STEP, the piece between its crossings that the loops (in model space) run on is
// turned alone, the definition space's piece. Null when the generatrix is no such conic or the
// loops run on both pieces.
SpTgeomBSPLcrv* generatrixPieceForLoops(SpTigesAcrv& g, SpTgeomBSPLcrv& c, const double* A, const double* d,
                                        const LoopARRAY& loops, const SpTigesAent& surface)
{
    double conic[12], ab[2], spin[12];
    if (!wholeConicGeneratrix(g, c, conic, ab)) return nullptr;
    initFrameFromZ(spin, A, d);
    double model[12], modelSpin[12], scale = 1.0, ignored = 1.0;
    std::copy(conic, conic + 12, model);
    std::copy(spin, spin + 12, modelSpin);
    if (surface.transformation) {
        const SpTviewMATRIX& m = surface.transformation->foldedMatrix();
        carryFrame(m, model, 3, &scale);
        carryFrame(m, modelSpin, 3, &ignored);
    }
    const ProfileConic there{model, model + 3, model + 6, ab[0] * scale, ab[1] * scale};
    double t0 = 0.0, t1 = 0.0;
    if (!conicPieceOffAxis(there, modelSpin, loops, false, &t0, &t1)) return nullptr;
    const ProfileConic here{conic, conic + 3, conic + 6, ab[0], ab[1]};
    return makeConicPiece(here, t0, t1);
}

} // namespace

SpTgeomBSPLsrf* SpTigesSURFACEofREVOLUTION::toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    if (loops.count == 0) return toBsplineSurface();
    double sa, ta;
    revolutionSweep(startAngle, endAngle, &sa, &ta);
    double A[3], d[3];
    if (!generatrix || !axisPointAndDirection(A, d)) return nullptr;
    SpTviewMATRIX inverse;
    const SpTviewMATRIX* placement = inverseTransformation(inverse) ? &inverse : nullptr;
    SpTtolerances& tol = toleranceSettings;
    double origin[3] = {A[0], A[1], A[2]};
    CurveHOLD c = curveForm(generatrix, false);
    if (!c) return nullptr;
    if (CurveHOLD piece = CurveHOLD(generatrixPieceForLoops(*generatrix, *c, A, d, loops, *this))) {
        SurfaceHOLD s(makeTrimmedRevolutionPatch(*piece, A, d, loops, placement, sa, ta, tol, 0.0, origin));
        if (!s) return toBsplineSurface();
        recogniseAndSwap(*generatrix, *piece, origin, d, *s);
        return handOver(s);
    }
    if (generatrix->typeNumber == 100) {
        bool taken = false;
        SpTgeomBSPLsrf* s = torusRoad(*static_cast<SpTigesCIRCULARarc*>(generatrix), A, d, loops, placement, &taken);
        if (taken) return s ? s : toBsplineSurface();
    }
    const int32_t type = generatrix->typeNumber;
    const bool conicOk = type != 104 || static_cast<SpTigesCONICarc*>(generatrix)->conicClass() == 1;
    const bool whole = type != 110 && conicOk && !isPartialArc(*generatrix) && c->isClosed();
    SurfaceHOLD s(whole ? makeRevolutionPatch(*c, A, d, loops, placement, sa, ta, tol)
                        : makeTrimmedRevolutionPatch(*c, A, d, loops, placement, sa, ta, tol, 0.0, origin));
    if (!s) return toBsplineSurface();
    recogniseAndSwap(*generatrix, *c, origin, d, *s);
    return handOver(s);
}

// ---- 140 ----------------------------------------------------------------------------------------

SpTgeomBSPLsrf* SpTigesOFFSETsurface::toBsplineSurface()
{
    if (!valid || !innermostBase()) return nullptr;
    SurfaceHOLD b(base->modelBsplineSurface());
    if (!b) return nullptr;
    double dist = distance;
    const int32_t t = base->typeNumber;
    const bool signTested = t == 114 || t == 118 || t == 120 || t == 122 || t == 128;
    // Senders other than XPlus ACIS write the indicator as the side to offset towards.
    if (translatorOptions.sendingSystemCode != senderXplusAcis && signTested) {
        double P[3], N[3], unit[3];
        const double u = 0.5 * (b->rangeStart(0) + b->rangeEnd(0)), v = 0.5 * (b->rangeStart(1) + b->rangeEnd(1));
        int degenerate = 0;
        b->evalPointNormalRobust(u, v, P, N, &degenerate);
        if (normalizeVector(unit, indicator, 3) == 1) {
            const double g = dotProduct(N, unit, 3);
            if (std::abs(g) > 0.8 && g < 0.0) dist = -distance;
        }
    }
    return b->approximateOffset(dist, toleranceSettings, 0.0);
}

SpTgeomBSPLsrf* SpTigesOFFSETsurface::toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    if (!valid || !innermostBase()) return nullptr;
    SurfaceHOLD b(base->modelBsplinePatch(loops));
    if (!b) return nullptr;
    return b->approximateOffset(distance, toleranceSettings, 0.0);
}
