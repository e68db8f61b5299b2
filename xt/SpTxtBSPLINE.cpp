// Fields and references of the XT B-spline data nodes.
#include "xt/SpTxtBSPLINE.h"

#include <algorithm>
#include <cmath>

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/CurveExtension.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"

#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"

namespace {

constexpr int32_t knotVectorCode = 44;
constexpr int32_t verticesCode = 45;
constexpr int32_t knotMultCode = 127;
constexpr int32_t knotSetCode = 128;

const char* const bsplineCurveNames[] = {"knot_vector", "vertex_dimension", "vertex_count", "order", "bspline_vertices"};
SpTxtFIELDnames bsplineCurveFields(bsplineCurveNames);
const char* const knotVectorNames[] = {"periodic", "knot_count", "knots"};
SpTxtFIELDnames knotVectorFields(knotVectorNames);
const char* const verticesNames[] = {"vertices"};
SpTxtFIELDnames verticesFields(verticesNames);
const char* const bsplineSurfaceNames[] = {"row_knots", "col_knots", "vertex_dimension", "col_count",
                                           "row_count", "u_order",   "v_order",          "bspline_vertices"};
SpTxtFIELDnames bsplineSurfaceFields(bsplineSurfaceNames);
const char* const surfaceDataNames[] = {"original_uint",    "original_vint",  "extended_uint",    "extended_vint",
                                        "original_u_start", "original_u_end", "original_v_start", "original_v_end"};
SpTxtFIELDnames surfaceDataFields(surfaceDataNames);
const char* const nurbsSurfaceNames[] = {"u_periodic",   "v_periodic",   "rational",     "u_closed",         "v_closed",
                                         "u_degree",     "v_degree",     "n_u_vertices", "n_v_vertices",     "n_u_knots",
                                         "n_v_knots",    "u_knot_type",  "v_knot_type",  "surface_form",     "vertex_dim",
                                         "bspline_vertices", "u_knot_mult", "v_knot_mult", "u_knots", "v_knots"};
SpTxtFIELDnames nurbsSurfaceFields(nurbsSurfaceNames);
const char* const knotMultNames[] = {"mult"};
SpTxtFIELDnames knotMultFields(knotMultNames);
const char* const knotSetNames[] = {"knots"};
SpTxtFIELDnames knotSetFields(knotSetNames);
const char* const nurbsCurveNames[] = {"degree",   "n_vertices", "n_knots",  "vertex_dim",       "knot_type", "periodic",
                                       "closed",   "rational",   "curve_form", "bspline_vertices", "knots",   "knot_mult"};
SpTxtFIELDnames nurbsCurveFields(nurbsCurveNames);

// The degrees and orders a B-spline may have, the knot types and forms the format names.
constexpr int32_t largestOrder = 20;
constexpr int32_t largestKnotCount = 10000;

int32_t within(int32_t value, int32_t low, int32_t high)
{
    if (value < low || value > high) throw SpTxtIOthrow();
    return value;
}

void takeInterval(SpTxtINTERVAL& member, const SpTxtVALUE& v)
{
    member.low = v.reals[0];
    member.high = v.reals[1];
}

} // namespace

SpTxtFIELDnames* SpTxtBSPLINEcrv::fieldNames() const { return &bsplineCurveFields; }

int32_t SpTxtBSPLINEcrv::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0: takePointer(knotVector, v, context, knotVectorCode); break;
    case 1: vertexDimension = within(v.integer, 2, 4); break;
    case 2: vertexCount = v.integer; break;
    case 3:
        requireRange(v.integer <= largestOrder);
        order = v.integer;
        break;
    case 4: takePointer(bsplineVertices, v, context, verticesCode); break;
    }
    return 1;
}

void SpTxtBSPLINEcrv::resolvePointers(SpTxtFILEcontext& context)
{
    knotVector.resolve(context, XtFamily::of(knotVectorCode), *this, "knot_vector");
    bsplineVertices.resolve(context, XtFamily::of(verticesCode), *this, "bspline_vertices");
}

SpTxtFIELDnames* SpTxtKNOTvector::fieldNames() const { return &knotVectorFields; }

int32_t SpTxtKNOTvector::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: periodic = v.logical ? 1 : 0; break;
    case 1:
        knotCount = within(v.integer, 0, largestKnotCount);
        knots.growStep = std::max(1, knotCount);
        break;
    case 2: knots.append(v.reals[0]); break;
    }
    return 1;
}

SpTxtFIELDnames* SpTxtBvertices::fieldNames() const { return &verticesFields; }

void SpTxtBvertices::beginField(int32_t, int32_t n) { vertices.growStep = std::max(1, n); }

int32_t SpTxtBvertices::storeField(int32_t, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    vertices.append(v.reals[0]);
    return 1;
}

SpTxtFIELDnames* SpTxtBSPLINEsurf::fieldNames() const { return &bsplineSurfaceFields; }

int32_t SpTxtBSPLINEsurf::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0: takeUntested(rowKnots, v); break;
    case 1: takeUntested(colKnots, v); break;
    case 2: vertexDimension = within(v.integer, 3, 4); break;
    case 3: colCount = v.integer; break;
    case 4: rowCount = v.integer; break;
    case 5: uOrder = within(v.integer, 2, largestOrder); break;
    case 6: vOrder = within(v.integer, 2, largestOrder); break;
    case 7: takePointer(bsplineVertices, v, context, verticesCode); break;
    }
    return 1;
}

void SpTxtBSPLINEsurf::resolvePointers(SpTxtFILEcontext& context)
{
    rowKnots.resolve(context, XtFamily::of(knotVectorCode), *this, "row_knots");
    colKnots.resolve(context, XtFamily::of(knotVectorCode), *this, "col_knots");
    bsplineVertices.resolve(context, XtFamily::of(verticesCode), *this, "bspline_vertices");
}

SpTxtFIELDnames* SpTxtSURFACEdata::fieldNames() const { return &surfaceDataFields; }

int32_t SpTxtSURFACEdata::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeInterval(originalUint, v); break;
    case 1: takeInterval(originalVint, v); break;
    case 2: takeInterval(extendedUint, v); break;
    case 3: takeInterval(extendedVint, v); break;
    case 4: originalUStart = v.character; break;
    case 5: originalUEnd = v.character; break;
    case 6: originalVStart = v.character; break;
    case 7: originalVEnd = v.character; break;
    }
    return 1;
}

SpTxtFIELDnames* SpTxtNURBSsrf::fieldNames() const { return &nurbsSurfaceFields; }

int32_t SpTxtNURBSsrf::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    const uint8_t logical = v.logical ? 1 : 0;
    switch (position) {
    case 0: uPeriodic = logical; break;
    case 1: vPeriodic = logical; break;
    case 2: rational = logical; break;
    case 3: uClosed = logical; break;
    case 4: vClosed = logical; break;
    case 5: uDegree = within(v.integer, 1, largestOrder); break;
    case 6: vDegree = within(v.integer, 1, largestOrder); break;
    case 7: nUVertices = v.integer; break;
    case 8: nVVertices = v.integer; break;
    case 9: nUKnots = v.integer; break;
    case 10: nVKnots = v.integer; break;
    case 11: uKnotType = within(v.integer, 1, 6); break;
    case 12: vKnotType = within(v.integer, 1, 6); break;
    case 13: surfaceForm = within(v.integer, 1, 20); break;
    case 14: vertexDim = within(v.integer, 3, 4); break;
    case 15: takePointer(bsplineVertices, v, context, verticesCode); break;
    case 16: takePointer(uKnotMult, v, context, knotMultCode); break;
    case 17: takePointer(vKnotMult, v, context, knotMultCode); break;
    case 18: takePointer(uKnots, v, context, knotSetCode); break;
    case 19: takePointer(vKnots, v, context, knotSetCode); break;
    }
    return 1;
}

void SpTxtNURBSsrf::resolvePointers(SpTxtFILEcontext& context)
{
    bsplineVertices.resolve(context, XtFamily::of(verticesCode), *this, "bspline_vertices");
    uKnotMult.resolve(context, XtFamily::of(knotMultCode), *this, "u_knot_mult");
    vKnotMult.resolve(context, XtFamily::of(knotMultCode), *this, "v_knot_mult");
    uKnots.resolve(context, XtFamily::of(knotSetCode), *this, "u_knots");
    vKnots.resolve(context, XtFamily::of(knotSetCode), *this, "v_knots");
}

SpTxtFIELDnames* SpTxtKNOTmult::fieldNames() const { return &knotMultFields; }

void SpTxtKNOTmult::beginField(int32_t, int32_t n) { mult.growStep = std::max(1, n); }

int32_t SpTxtKNOTmult::storeField(int32_t, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    mult.append(v.integer);
    return 1;
}

SpTxtFIELDnames* SpTxtKNOTset::fieldNames() const { return &knotSetFields; }

void SpTxtKNOTset::beginField(int32_t, int32_t n) { knots.growStep = std::max(1, n); }

int32_t SpTxtKNOTset::storeField(int32_t, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    knots.append(v.reals[0]);
    return 1;
}

SpTxtFIELDnames* SpTxtNURBScrv::fieldNames() const { return &nurbsCurveFields; }

int32_t SpTxtNURBScrv::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    const uint8_t logical = v.logical ? 1 : 0;
    switch (position) {
    case 0: degree = v.integer; break;
    case 1: nVertices = v.integer; break;
    case 2: nKnots = v.integer; break;
    case 3: vertexDim = within(v.integer, 2, 4); break;
    case 4: knotType = within(v.integer, 1, 6); break;
    case 5: periodic = logical; break;
    case 6: closed = logical; break;
    case 7: rational = logical; break;
    case 8: curveForm = within(v.integer, 1, 10); break;
    case 9: takeUntested(bsplineVertices, v); break;
    case 10: takeUntested(knots, v); break;
    case 11: takePointer(knotMult, v, context, knotMultCode); break;
    }
    return 1;
}

void SpTxtNURBScrv::resolvePointers(SpTxtFILEcontext& context)
{
    bsplineVertices.resolve(context, XtFamily::of(verticesCode), *this, "bspline_vertices");
    knotMult.resolve(context, XtFamily::of(knotMultCode), *this, "knot_mult");
    knots.resolve(context, XtFamily::of(knotSetCode), *this, "knots");
}

// ---- Model curves of the B-spline data --------------------------------------------------------

namespace {

constexpr int32_t msgInvalidKnots = 62536;
// Degrees beyond this are no curve a file means.
constexpr int32_t largestDegree = 25;

using CurveHolder = SpTrefHOLDER<SpTgeomBSPLcrv>;

// The vertices node's first values as the control points of a new curve of the layout; null
// when the node holds too few or the layout does not fit the values per point.
CurveHolder curveWithPoints(int32_t n, int32_t degree, bool rational, bool is2D, int32_t perPoint,
                            const SpTxtBvertices* vertices)
{
    if (n < 1 || degree < 1 || degree > largestDegree || n < degree) return {};
    if (perPoint != SpTgeomBSPLcrv::doublesPerPoint(!rational, is2D)) return {};
    if (!vertices || int64_t(vertices->vertices.count) < int64_t(n + 1) * perPoint) return {};
    CurveHolder curve(new SpTgeomBSPLcrv(n, degree, !rational, is2D));
    std::copy_n(vertices->vertices.items, size_t(n + 1) * size_t(perPoint), curve->points);
    return curve;
}

// Knots out of order end the conversion with the error line.
void requireOrderedKnots(const double* knots, int32_t count)
{
    for (int32_t i = 1; i < count; ++i) {
        if (knots[i] >= knots[i - 1]) continue;
        msgLog.appendErrorTag().appendStringId(msgInvalidKnots).endLine();
        throw SpTxtCONVERSIONthrow();
    }
}

// Clamped, and its knots in order (else the error line and the conversion's end).
CurveHolder finished(CurveHolder curve)
{
    requireOrderedKnots(curve->knots(), curve->n() + curve->degree() + 2);
    SpTgeomBSPLcrv* clamped = asClamped(*curve);
    if (!clamped) return {};
    if (clamped == curve.get()) return curve;
    return CurveHolder(clamped);
}

// The curve for the caller, who takes the reference (count 0).
SpTgeomBSPLcrv* handOver(CurveHolder curve)
{
    SpTgeomBSPLcrv* c = curve.detach();
    if (c) --c->count;
    return c;
}

} // namespace

SpTgeomBSPLcrv* SpTxtNURBScrv::toBsplineCurve(bool noSnap) const
{
    const bool is2D = vertexDim - (rational ? 1 : 0) == 2;
    CurveHolder curve =
        curveWithPoints(nVertices - 1, degree, rational != 0, is2D, vertexDim, bsplineVertices.as<SpTxtBvertices>());
    const auto* distinct = knots.as<SpTxtKNOTset>();
    const auto* multiplicities = knotMult.as<SpTxtKNOTmult>();
    if (!curve || !distinct || !multiplicities) return nullptr;
    // Every distinct knot repeated by its multiplicity must fill the vector exactly.
    const int32_t count = curve->n() + curve->degree() + 2;
    double* out = curve->knots();
    int32_t filled = 0;
    for (int32_t i = 0; i < distinct->knots.count && filled < count; ++i) {
        const int32_t times = i < multiplicities->mult.count ? multiplicities->mult[i] : 0;
        if (times < 0 || times > count - filled) return nullptr;
        std::fill_n(out + filled, times, distinct->knots[i]);
        filled += times;
    }
    if (filled != count) return nullptr;
    CurveHolder made = finished(std::move(curve));
    if (made && closed && !noSnap) made->snapClosed();
    return handOver(std::move(made));
}

SpTgeomBSPLcrv* SpTxtBSPLINEcrv::toBsplineCurve() const
{
    const bool is2D = vertexDimension == 2;
    CurveHolder curve = curveWithPoints(vertexCount - 1, order - 1, false, is2D, is2D ? 2 : 3,
                                        bsplineVertices.as<SpTxtBvertices>());
    const auto* vector = knotVector.as<SpTxtKNOTvector>();
    if (!curve || !vector) return nullptr;
    const int32_t count = curve->n() + curve->degree() + 2;
    if (vector->knots.count < count) return nullptr;
    std::copy_n(vector->knots.items, size_t(count), curve->knots());
    return handOver(finished(std::move(curve)));
}

bool SpTxtBSPLINEcrv::isClosed() const
{
    const auto* values = bsplineVertices.as<SpTxtBvertices>();
    const int32_t d = vertexDimension;
    if (!values || d < 1 || values->vertices.count < d) return false;
    int64_t last = int64_t(vertexCount - 1) * d;
    if (last < 0 || last + d > values->vertices.count) last = values->vertices.count - d;
    double gap = 0;
    for (int32_t i = 0; i < d; ++i) {
        const double delta = values->vertices[int32_t(last) + i] - values->vertices[i];
        gap += delta * delta;
    }
    // Squared: a distance of 1e-8.
    return gap < 1e-16;
}

void SpTxtBvertices::scaleByDiagonal(const SpTviewMATRIX& matrix, int32_t d, bool rational)
{
    if (d < 1) return;
    // A vertex's third value is a weight (plane curves with weights) or none (plane curves).
    const bool secondIsCoordinate = d >= 2;
    const bool thirdIsCoordinate = d >= 4 || (d == 3 && !rational);
    for (int32_t i = 0; i < vertices.count; i += d) {
        vertices[i] *= matrix.m[0][0];
        if (secondIsCoordinate && i + 1 < vertices.count) vertices[i + 1] *= matrix.m[1][1];
        if (thirdIsCoordinate && i + 2 < vertices.count) vertices[i + 2] *= matrix.m[2][2];
    }
}

// ---- Model surfaces of the B-spline data --------------------------------------------------

namespace {

using SurfaceHolder = SpTrefHOLDER<SpTgeomBSPLsrf>;

// An empty surface of the layout; null for degrees or counts no file means. Sizes are counted
// in 64 bits: a damaged count must not wrap into a small block.
SurfaceHolder surfaceOfLayout(int32_t nU, int32_t nV, int32_t pU, int32_t pV, bool rational, uint8_t uClosed,
                              uint8_t vClosed, const SpTxtBvertices* vertices)
{
    if (pU < 1 || pV < 1 || pU > largestDegree || pV > largestDegree || nU < pU || nV < pV) return {};
    const int64_t points = int64_t(nU + 1) * int64_t(nV + 1);
    if (!vertices || points * (rational ? 4 : 3) > vertices->vertices.count) return {};
    return SurfaceHolder(new SpTgeomBSPLsrf(nU, nV, pU, pV, rational ? 0 : 1, nullptr, uClosed, vClosed, kSrfUndetermined));
}

// The distinct knots, each written its multiplicity times, must fill the vector exactly; only
// as many knots as both arrays hold are read, whatever the count field says.
bool fillKnots(SpTknotVEC& vector, int32_t distinctCount, const SpTxtKNOTset* distinct, const SpTxtKNOTmult* multiplicities)
{
    if (!distinct || !multiplicities) return false;
    const int32_t count = vector.knotCount();
    const int32_t known = std::min({distinctCount, distinct->knots.count, multiplicities->mult.count});
    int32_t filled = 0;
    for (int32_t i = 0; i < known; ++i) {
        const int32_t times = multiplicities->mult[i];
        if (times <= 0 || times > count - filled) return false;
        std::fill_n(vector.knots + filled, times, distinct->knots[i]);
        filled += times;
    }
    return filled == count;
}

// Clamped, and its knots in order (else the error line and the conversion's end).
SurfaceHolder finishedSurface(SurfaceHolder surface)
{
    for (int direction = 0; direction < 2; ++direction)
        requireOrderedKnots(surface->knotVec(direction).knots, surface->knotVec(direction).knotCount());
    SpTgeomBSPLsrf* clamped = asClamped(*surface);
    if (!clamped) return {};
    if (clamped == surface.get()) return surface;
    return SurfaceHolder(clamped);
}

SpTgeomBSPLsrf* handOverSurface(SurfaceHolder surface)
{
    SpTgeomBSPLsrf* s = surface.detach();
    if (s) --s->count;
    return s;
}

// Amounts of one direction: the side code, or -1 when neither end reaches beyond the original.
int32_t directionAmounts(const SpTxtINTERVAL& original, const SpTxtINTERVAL& extended, int32_t startForm,
                         int32_t endForm, double& startAmount, double& endAmount)
{
    startAmount = endAmount = 0;
    if (extended.low == nullReal || extended.high == nullReal) return -1;
    // Differences below this are the same interval written twice; 'P' marks a periodic end.
    constexpr double sameEnd = 1e-6;
    const bool atStart = std::fabs(original.low - extended.low) >= sameEnd && startForm != 'P';
    const bool atEnd = std::fabs(original.high - extended.high) >= sameEnd && endForm != 'P';
    if (atStart) startAmount = std::fabs(original.low - extended.low);
    if (atEnd) endAmount = std::fabs(original.high - extended.high);
    if (atStart && atEnd) return 2;
    return atStart ? 0 : (atEnd ? 1 : -1);
}

} // namespace

int32_t SpTxtSURFACEdata::extensionAmounts(int32_t* sides, double* startAmounts, double* endAmounts) const
{
    sides[0] = directionAmounts(originalUint, extendedUint, originalUStart, originalUEnd, startAmounts[0], endAmounts[0]);
    sides[1] = directionAmounts(originalVint, extendedVint, originalVStart, originalVEnd, startAmounts[1], endAmounts[1]);
    if (sides[0] >= 0 && sides[1] >= 0) return 2;
    return sides[0] >= 0 ? 0 : (sides[1] >= 0 ? 1 : -1);
}

SpTgeomBSPLsrf* SpTxtNURBSsrf::toBsplineSurface(const SpTxtSURFACEdata* data) const
{
    const auto* vertices = bsplineVertices.as<SpTxtBvertices>();
    SurfaceHolder surface = surfaceOfLayout(nUVertices - 1, nVVertices - 1, uDegree, vDegree, rational != 0, uClosed,
                                            vClosed, vertices);
    if (!surface) return nullptr;
    // The file runs v fastest; the net runs u fastest.
    const int32_t d = surface->dim;
    for (int32_t i = 0; i < nUVertices; ++i)
        for (int32_t j = 0; j < nVVertices; ++j)
            std::copy_n(vertices->vertices.items + (int64_t(i) * nVVertices + j) * d, d, surface->netPoint(i, j));
    if (!fillKnots(surface->uKnots, nUKnots, uKnots.as<SpTxtKNOTset>(), uKnotMult.as<SpTxtKNOTmult>()) ||
        !fillKnots(surface->vKnots, nVKnots, vKnots.as<SpTxtKNOTset>(), vKnotMult.as<SpTxtKNOTmult>()))
        return nullptr;
    forgetKnotOrder(surface->uKnots);
    forgetKnotOrder(surface->vKnots);
    surface = finishedSurface(std::move(surface));
    if (!surface || !data) return handOverSurface(std::move(surface));
    int32_t sides[2];
    double starts[2], ends[2];
    const int32_t directions = data->extensionAmounts(sides, starts, ends);
    if (directions < 0) return handOverSurface(std::move(surface));
    int orders[2] = {1, 1};
    SurfaceHolder longer(extended(*surface, directions, orders, starts, ends, sides));
    return handOverSurface(longer ? std::move(longer) : std::move(surface));
}

SpTgeomBSPLsrf* SpTxtBSPLINEsurf::toBsplineSurface() const
{
    const auto* vertices = bsplineVertices.as<SpTxtBvertices>();
    SurfaceHolder surface = surfaceOfLayout(colCount - 1, rowCount - 1, uOrder - 1, vOrder - 1, false, 0, 0, vertices);
    const auto* uVector = rowKnots.as<SpTxtKNOTvector>();
    const auto* vVector = colKnots.as<SpTxtKNOTvector>();
    if (!surface || !uVector || !vVector) return nullptr;
    // Both the net and the file run u fastest.
    std::copy_n(vertices->vertices.items, size_t(surface->pointCount()) * 3, surface->net);
    for (int direction = 0; direction < 2; ++direction) {
        const SpTxtKNOTvector& from = direction == 0 ? *uVector : *vVector;
        SpTknotVEC& to = surface->knotVec(direction);
        if (std::min(from.knotCount, from.knots.count) < to.knotCount()) return nullptr;
        std::copy_n(from.knots.items, size_t(to.knotCount()), to.knots);
        forgetKnotOrder(to);
    }
    return handOverSurface(finishedSurface(std::move(surface)));
}
