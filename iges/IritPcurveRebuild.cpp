// Irit p-curve rebuild: bicubic face surfaces fitted on adaptive grids, then the p-curves, edge
// curves and first-loop vertices of the faces rebuilt on them.
#include "iges/IritPcurveRebuild.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "algorithms/ConicFit.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "algorithms/TangentPlaneSteps.h"
#include "algorithms/BsplineJoining.h"
#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/SpTigesCONVERT.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

SpTgeomBSPLsrf* (*igesSurfaceGridFit)(SpTgeomBSPLsrf&, int, const std::vector<double>&,
                                      const std::vector<double>&) = nullptr;

namespace {

using SurfHOLD = SpTrefHOLDER<SpTgeomBSPLsrf>;
using CurveHOLD = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Grid = std::vector<double>;

constexpr int kMaxFits = 5;
// Cells straying by more than this many accuracies are refined (a little slack over the fit's
// own error keeps a nearly good fit from growing its grid).
constexpr double kRefineFactor = 4.2;
constexpr int kMaxInsertions = 10;
constexpr double kShortestInterval = 2e-5;

// The first and last breakpoints and every knot line between of multiplicity degree - 1 or more.
Grid splitValues(const SpTknotVEC& kv)
{
    const double lo = kv.rangeStart(), hi = kv.rangeEnd();
    const double same = 1e-12 * std::max(1.0, hi - lo);
    Grid out{lo};
    const int need = std::max(1, kv.degree - 1);
    for (int k = kv.degree + 1; k <= kv.n;) {
        int m = 1;
        while (k + m <= kv.n && kv.knots[k + m] - kv.knots[k] <= same) ++m;
        const double t = kv.knots[k];
        if (m >= need && t > lo + same && t < hi - same) out.push_back(t);
        k += m;
    }
    out.push_back(hi);
    return out;
}

double sampleFactor(double acc, double modelSize, double extent)
{
    const double ratio = modelSize > 0.0 ? std::min(extent / modelSize, 1.0) : 1.0;
    if (acc <= 0.0 || ratio <= 0.0) return 3.0;
    const double f = 3.0 * (0.25 * std::log10(1.0 / acc)) * std::sqrt(1.0 / (1.0 - std::log10(ratio)));
    return std::clamp(f, 1.0, 3.0);
}

// Each span of the direction cut evenly: finer for higher degrees and larger factors; a linear
// single span keeps its two ends.
Grid initialGrid(const SpTknotVEC& kv, double f)
{
    const double lo = kv.rangeStart(), hi = kv.rangeEnd();
    Grid breaks{lo};
    for (int k = kv.degree + 1; k <= kv.n; ++k)
        if (kv.knots[k] > breaks.back() && kv.knots[k] < hi) breaks.push_back(kv.knots[k]);
    breaks.push_back(hi);
    const int cuts = kv.degree <= 1 ? 1 : std::max(2, static_cast<int>(std::ceil(f * kv.degree)));
    Grid out{lo};
    for (size_t s = 0; s + 1 < breaks.size(); ++s)
        for (int c = 1; c <= cuts; ++c) out.push_back(breaks[s] + (breaks[s + 1] - breaks[s]) * c / cuts);
    return out;
}

Grid uniformGrid(double lo, double hi, size_t count)
{
    Grid out(std::max<size_t>(count, 2));
    for (size_t i = 0; i < out.size(); ++i) out[i] = lo + (hi - lo) * double(i) / double(out.size() - 1);
    out.back() = hi;
    return out;
}

SpTgeomBSPLsrf* fitOnGrids(SpTgeomBSPLsrf& patch, const Grid& u, const Grid& v)
{
    return igesSurfaceGridFit ? igesSurfaceGridFit(patch, 0, u, v) : nullptr;
}

double cellDeviation(SpTgeomBSPLsrf& patch, SpTgeomBSPLsrf& fit, double u, double v, SpTtolerances& tol, double size)
{
    double q[3], p[3];
    fit.evalDerivs(u, v, 0, q, nullptr, false);
    double uv[2] = {u, v}, foot[3], distance = DBL_MAX;
    if (refineClosestPointOnSurface(patch, q, uv, foot, &distance, tol, size, nullptr, false, nullptr, nullptr,
                                    nullptr) == 1)
        return distance;
    patch.evalDerivs(u, v, 0, p, nullptr, false);
    return std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
}

// Insertions per interval from the worst cell of each column and row: about the square root of
// the deviation in accuracies, at most 10 and never below the shortest interval; directions of
// degree 1 are not refined (their fit is exact).
bool planInsertions(SpTgeomBSPLsrf& patch, SpTgeomBSPLsrf& fit, const Grid& u, const Grid& v, double acc,
                    SpTtolerances& tol, double size, std::vector<int>& qu, std::vector<int>& qv)
{
    qu.assign(u.size() - 1, 0);
    qv.assign(v.size() - 1, 0);
    bool any = false;
    for (size_t j = 0; j + 1 < v.size(); ++j)
        for (size_t i = 0; i + 1 < u.size(); ++i) {
            const double d = cellDeviation(patch, fit, 0.5 * (u[i] + u[i + 1]), 0.5 * (v[j] + v[j + 1]), tol, size);
            if (!(d > kRefineFactor * acc)) continue;
            const int q = std::clamp(static_cast<int>(std::sqrt(std::min(250.0, std::sqrt(d / acc)))), 1, kMaxInsertions);
            if (fit.degree(0) > 1) qu[i] = std::max(qu[i], q);
            if (fit.degree(1) > 1) qv[j] = std::max(qv[j], q);
            any = true;
        }
    return any;
}

bool insertValues(Grid& g, const std::vector<int>& q)
{
    Grid out{g.front()};
    bool grew = false;
    for (size_t i = 0; i + 1 < g.size(); ++i) {
        const double a = g[i], b = g[i + 1];
        const int n = static_cast<int>(std::min(double(q[i]), std::floor((b - a) / kShortestInterval)));
        for (int s = 1; s <= n; ++s) out.push_back(a + s * (b - a) / (n + 1));
        grew = grew || n > 0;
        out.push_back(b);
    }
    g.swap(out);
    return grew;
}

// Fits grown where the fit strays, at most five; a fit over the control-point cap ends the
// growth with the previous one. The grids of the returned fit are left in u and v.
SurfHOLD approximatePatchAdaptive(SpTgeomBSPLsrf& patch, double acc, double f, SpTtolerances& tol, double size,
                                  Grid& u, Grid& v)
{
    u = initialGrid(patch.knotVec(0), f);
    v = initialGrid(patch.knotVec(1), f);
    const double cap = 0.1 * translatorOptions.maxControlPoints;
    SurfHOLD previous;
    Grid previousU, previousV;
    for (int k = 1; k <= kMaxFits; ++k) {
        SurfHOLD fit(fitOnGrids(patch, u, v));
        if (!fit || double(fit->n(0) + 1) * (fit->n(1) + 1) > cap) {
            u.swap(previousU);
            v.swap(previousV);
            return previous;
        }
        previous = fit;
        previousU = u;
        previousV = v;
        if (k == kMaxFits) break;
        std::vector<int> qu, qv;
        if (!planInsertions(patch, *fit, u, v, acc, tol, size, qu, qv)) break;
        const bool grewU = insertValues(u, qu), grewV = insertValues(v, qv);
        if (!grewU && !grewV) break;
    }
    u.swap(previousU);
    v.swap(previousV);
    return previous;
}

SpTgeomBSPLsrf* copyOf(SpTgeomBSPLsrf& s) { return cloneBsplSurface(s); }

SurfHOLD patchOf(SpTgeomBSPLsrf& s, const Grid& su, const Grid& sv, size_t col, size_t row, SpTtolerances& tol)
{
    SurfHOLD inRow(sv.size() > 2 ? subSurface(s, sv[row], sv[row + 1], 1, tol) : copyOf(s));
    if (!inRow) return {};
    if (su.size() <= 2) return inRow;
    return SurfHOLD(subSurface(*inRow, su[col], su[col + 1], 0, tol));
}

SpTgeomBSPLsrf* joinRow(std::vector<SurfHOLD>& pieces, int direction)
{
    std::vector<SpTgeomBSPLsrf*> raw;
    for (auto& p : pieces) raw.push_back(p.get());
    return joinSurfaces(raw.data(), static_cast<int>(raw.size()), direction, true);
}

SpTgeomBSPLsrf* approximateSeveral(SpTgeomBSPLsrf& s, const Grid& su, const Grid& sv, double acc, double f,
                                   SpTtolerances& tol, double extent)
{
    const size_t nu = su.size() - 1, nv = sv.size() - 1;
    std::vector<size_t> colCount(nu, 2), rowCount(nv, 2);
    std::vector<SurfHOLD> patches;
    for (size_t row = 0; row < nv; ++row)
        for (size_t col = 0; col < nu; ++col) {
            SurfHOLD patch(patchOf(s, su, sv, col, row, tol));
            if (!patch) return nullptr;
            Grid u, v;
            if (!approximatePatchAdaptive(*patch, acc, f, tol, extent, u, v)) return nullptr;
            colCount[col] = std::max(colCount[col], u.size());
            rowCount[row] = std::max(rowCount[row], v.size());
            patches.push_back(patch);
        }
    std::vector<SurfHOLD> rows;
    for (size_t row = 0; row < nv; ++row) {
        std::vector<SurfHOLD> fits;
        for (size_t col = 0; col < nu; ++col) {
            SpTgeomBSPLsrf& patch = *patches[row * nu + col];
            SurfHOLD fit(fitOnGrids(patch, uniformGrid(su[col], su[col + 1], colCount[col]),
                                    uniformGrid(sv[row], sv[row + 1], rowCount[row])));
            if (!fit) return nullptr;
            fits.push_back(fit);
        }
        SurfHOLD joined(joinRow(fits, 0));
        if (!joined) return nullptr;
        rows.push_back(joined);
    }
    return joinRow(rows, 1);
}

// ---- the use steps ----

SpTmscINTERPinfo* interpInfoOf(SpTgeomBSPLcrv* curve)
{
    if (!curve || !curve->attributes) return nullptr;
    SpTattriLIST list;
    list.head = curve->attributes;
    SpTattriVALUE value = findAttribute(list, kInterpInfoAttr);
    list.head = nullptr;
    return static_cast<SpTmscINTERPinfo*>(value.counted());
}

struct UseStep {
    SpTgeomBSPLsrf& surface;
    double acc;
    double loopExtent;
    double oldExtent;
    SpTtolerances& tol;
};

void reproject(const UseStep& st, SpTmscINTERPinfo& info, int count)
{
    for (int i = 0; i < count; ++i) {
        double* q = &info.modelPoints[3 * i];
        double uv[2] = {info.uvSamples[info.uvDimension * i], info.uvSamples[info.uvDimension * i + 1]};
        double foot[3], distance = 10.0 * st.acc;
        // A foot beyond the bound came from the global search elsewhere on the surface.
        if (refineClosestPointOnSurface(st.surface, q, uv, foot, &distance, st.tol, st.oldExtent,
                                        &info.tangents[3 * i], false, nullptr, nullptr, nullptr) != 1 ||
            distance > 10.0 * st.acc)
            continue;
        std::copy_n(foot, 3, q);
        info.uvSamples[info.uvDimension * i] = uv[0];
        info.uvSamples[info.uvDimension * i + 1] = uv[1];
    }
}

// Keeps the old p-curve and edge curve when either fit fails.
void refitFromInterpInfo(SpTdbEDGEuse& use, SpTmscINTERPinfo& info, const UseStep& st)
{
    const int count = static_cast<int>(info.parameters.size());
    if (count < 2 || info.modelPoints.size() < size_t(3 * count) || info.tangents.size() < size_t(3 * count) ||
        info.uvDimension < 2 || info.uvSamples.size() < size_t(info.uvDimension) * count)
        return;
    reproject(st, info, count);
    std::vector<double> uv(2 * count), tangents(2 * count);
    for (int i = 0; i < count; ++i) std::copy_n(&info.uvSamples[info.uvDimension * i], 2, &uv[2 * i]);
    polylineUnitTangents(uv.data(), count, 2, tangents.data());
    for (int i = 0; i < count; ++i) {
        double eval[9], duv[2];
        st.surface.evalDerivs(uv[2 * i], uv[2 * i + 1], 1, eval, nullptr, false);
        if (tangentCoefficients(eval, &info.tangents[3 * i], duv, 1e-10) == 1 && normalizeVector(duv, duv, 2) == 1)
            std::copy_n(duv, 2, &tangents[2 * i]);
    }
    const double extent = st.surface.largestExtent();
    const double r = extent > 0.0 ? st.loopExtent / extent : 1.0;
    const double relative = st.tol.currentAccuracy();
    const double tolerances[2] = {(st.surface.rangeEnd(0) - st.surface.rangeStart(0)) * r * relative,
                                  (st.surface.rangeEnd(1) - st.surface.rangeStart(1)) * r * relative};
    const SpTfitCHECK3d check{&st.surface, info.modelPoints.data(), 5.0 * st.acc};
    CurveHOLD pcurve(fitPcurveThroughPointsChecked(uv.data(), tangents.data(), info.parameters.data(), count,
                                                   tolerances, st.tol, &check));
    if (!pcurve || !interpolateCurveThroughPoints) return;
    CurveHOLD curve(interpolateCurveThroughPoints(info.modelPoints.data(), info.tangents.data(), count, st.acc,
                                                  info.parameters.data()));
    if (!curve) return;
    curve->reparametrize(pcurve->rangeStart(), pcurve->rangeEnd(), st.tol);
    use.clearPcurves();
    use.addPcurve(pcurve.get());
    use.edge()->setCurve(curve.get());
}

bool projectEnd(const UseStep& st, SpTgeomBSPLcrv& curve, double t, const double* guess, double* uv)
{
    double eval[6], unit[3];
    curve.evalDerivs(t, 1, eval, false, false);
    if (normalizeVector(unit, eval + 3, 3) != 1) std::fill_n(unit, 3, 0.0);
    uv[0] = guess[0];
    uv[1] = guess[1];
    double foot[3], distance = 10.0 * st.acc;
    if (refineClosestPointOnSurface(st.surface, eval, uv, foot, &distance, st.tol, st.oldExtent, unit, false,
                                    nullptr, nullptr, nullptr) == 1 &&
        distance <= 10.0 * st.acc)
        return true;
    uv[0] = guess[0];
    uv[1] = guess[1];
    return false;
}

void refitIsoLine(SpTdbEDGEuse& use, int d, const UseStep& st)
{
    SpTgeomBSPLcrv* edgeCurve = use.edge()->curve;
    SpTpLiter<SpTgeomBSPLcrv> first(use.pcurves);
    if (!edgeCurve || !first.advance() || !first.item()) return;
    SpTgeomBSPLcrv& piece = *first.item();
    double a[6], b[6];
    piece.evalDerivs(piece.rangeStart(), 0, a, false, false);
    piece.evalDerivs(piece.rangeEnd(), 0, b, false, false);
    double uvS[2], uvE[2];
    projectEnd(st, *edgeCurve, edgeCurve->rangeStart(), a, uvS);
    projectEnd(st, *edgeCurve, edgeCurve->rangeEnd(), b, uvE);
    const int c = 1 - d;
    const double mean = 0.5 * (uvS[c] + uvE[c]);
    uvS[c] = uvE[c] = mean;
    if (!(uvS[d] < uvE[d]) && !(uvS[d] > uvE[d])) return;
    const bool reversed = uvS[d] > uvE[d];
    CurveHOLD iso(st.surface.isoCurveSegment(mean, d, std::min(uvS[d], uvE[d]), std::max(uvS[d], uvE[d])));
    CurveHOLD line(makeLineBspline(uvS, uvE, 2, 2, true));
    if (!iso || !line) return;
    // The iso-curve runs with growing parameter; an edge running the other way takes it turned.
    if (reversed) iso->reverse();
    line->reparametrize(iso->rangeStart(), iso->rangeEnd(), st.tol);
    use.clearPcurves();
    use.addPcurve(line.get());
    use.edge()->setCurve(iso.get());
}

void refitUse(SpTdbEDGEuse& use, const UseStep& st)
{
    if (use.isVertexUse() || use.sense != 0 || !use.edge()) return;
    SpTmscINTERPinfo* info = interpInfoOf(use.edge()->curve);
    if (!info) return;
    SpTrefHOLDER<SpTmscINTERPinfo> hold(info);
    if (info->index == 0 || info->index == 1) {
        refitIsoLine(use, info->index, st);
        return;
    }
    refitFromInterpInfo(use, *info, st);
}

void curveEnd(SpTdbEDGEuse& use, bool atStart, double* out)
{
    SpTgeomBSPLcrv* c = use.edge()->curve;
    const bool start = (use.sense == 0) == atStart;
    c->evalDerivs(start ? c->rangeStart() : c->rangeEnd(), 0, out, false, false);
}

// At each joint of the first loop the vertex goes to the mean of the two curve ends meeting there.
void averageVertices(SpTdbLOOP& loop)
{
    std::vector<SpTdbEDGEuse*> uses;
    for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(&loop); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (use && !use->isVertexUse() && use->edge() && use->edge()->curve) uses.push_back(use);
    }
    for (size_t k = 0; k < uses.size(); ++k) {
        SpTdbEDGEuse& prev = *uses[(k + uses.size() - 1) % uses.size()];
        SpTdbEDGEuse& next = *uses[k];
        double e[3], s[3], m[3];
        curveEnd(prev, false, e);
        curveEnd(next, true, s);
        for (int i = 0; i < 3; ++i) m[i] = 0.5 * (e[i] + s[i]);
        if (SpTdbVERTEX* v = next.startVertex()) v->moveTo(m);
    }
}

double firstLoopExtent(SpTdbFACE& face, SpTdbLOOP** first)
{
    SpTpLiter<SpTdbLOOP> it(face.loops);
    *first = it.advance() ? it.item() : nullptr;
    return *first ? (*first)->largestExtent() : 0.0;
}

void approximateSurfaceForTess(SpTdbFACE& face, double acc, double modelSize, SpTtolerances& tol)
{
    SpTgeomBSPLsrf* old = face.surface;
    if (!old) return;
    SurfHOLD fresh(approximateSurfaceCubic(*old, acc, tol, modelSize));
    if (!fresh) return;
    SpTdbLOOP* first = nullptr;
    const UseStep st{*fresh, acc, firstLoopExtent(face, &first), face.getSurfaceExtent(), tol};
    SpTdbBREPiter walk;
    walk.startOnFace(&face);
    while (SpTdbEDGEuse* use = walk.nextEdgeUse()) refitUse(*use, st);
    face.setSurface(fresh.get());
    if (first) averageVertices(*first);
}

} // namespace

SpTgeomBSPLsrf* approximateSurfaceCubic(SpTgeomBSPLsrf& s, double acc, SpTtolerances& tol, double modelSize)
{
    const Grid su = splitValues(s.knotVec(0)), sv = splitValues(s.knotVec(1));
    const double extent = s.largestExtent();
    const double f = sampleFactor(acc, modelSize, extent);
    SpTgeomBSPLsrf* result = nullptr;
    if (su.size() == 2 && sv.size() == 2) {
        Grid u, v;
        // Handed over without the holder's reference, as the joined and copied results are.
        result = approximatePatchAdaptive(s, acc, f, tol, extent, u, v).detach();
        if (result) --result->count;
    } else {
        result = approximateSeveral(s, su, sv, acc, f, tol, extent);
    }
    return result ? result : copyOf(s);
}

void rebuildIritPcurves(SpTrefLIST<SpTdbTOPent>& results, double acc, double modelSize, SpTtolerances& tol)
{
    if (acc <= 0.0) return;
    forEachItem(results, [&](SpTdbTOPent* e) {
        if (!e || e->type != kTypeBody) return;
        std::vector<SpTdbFACE*> faces;
        SpTdbBREPiter walk;
        walk.startOnBody(static_cast<SpTdbBODY*>(e));
        for (SpTdbFACE* face = walk.currentFace(); face; face = walk.nextFace()) faces.push_back(face);
        for (SpTdbFACE* face : faces) {
            SpTgeomBSPLsrf* s = face->surface;
            if (s && (s->degree(0) > 3 || s->degree(1) > 3)) approximateSurfaceForTess(*face, acc, modelSize, tol);
        }
    });
}
