// Joining of B-spline curves and surfaces and compatible B-spline sets.
#include "algorithms/BsplineJoining.h"

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

template <class T>
std::vector<T*> firstItems(SpTrefLIST<T>& list, int count)
{
    std::vector<T*> items;
    for (SpTpLiter<T> it(list); static_cast<int>(items.size()) < count && it.advance();)
        if (it.item()) items.push_back(it.item());
    return items;
}

bool exceedsSameWeight(double ratio) { return std::fabs(ratio - 1.0) > toleranceSettings.sameWeightTolerance; }

void scaleDoubles(double* values, size_t count, double factor)
{
    for (size_t i = 0; i < count; ++i) values[i] *= factor;
}

// ---- curves ----

// The highest degree; rational when any curve is, 3-D when any is.
struct CommonForm {
    int degree = 0;
    bool nonRational = true, is2D = true;
    explicit CommonForm(const std::vector<SpTgeomBSPLcrv*>& curves)
    {
        for (const SpTgeomBSPLcrv* c : curves) {
            degree = std::max(degree, c->degree());
            nonRational = nonRational && c->nonRational;
            is2D = is2D && c->is2D;
        }
    }
};

void writeJoinedKnots(const SpTrefARRAY<SpTgeomBSPLcrv>& pieces, int p, bool keepAll, double* K)
{
    const SpTgeomBSPLcrv& first = *pieces[0];
    int k = 0;
    for (int i = 0; i <= first.n() + p; ++i) K[k++] = first.knots()[i];
    for (int32_t j = 1; j < pieces.count; ++j) {
        const SpTgeomBSPLcrv& c = *pieces[j];
        if (keepAll) {
            K[k] = K[k - 1];
            ++k;
        }
        const double shift = K[k - 1] - c.knots()[0];
        for (int i = p + 1; i <= c.n() + p; ++i) K[k++] = c.knots()[i] + shift;
    }
    K[k] = K[k - 1];
}

void writeJoinedPoints(const SpTrefARRAY<SpTgeomBSPLcrv>& pieces, bool keepAll, SpTgeomBSPLcrv& out)
{
    const bool matchWeights = !keepAll && !out.nonRational;
    int pos = 0;
    for (int32_t j = 0; j < pieces.count; ++j) {
        const SpTgeomBSPLcrv& c = *pieces[j];
        if (j > 0) pos += pieces[j - 1]->n() + (keepAll ? 1 : 0);
        double* at = out.controlPoint(pos);
        const double previousWeight = matchWeights && j > 0 ? at[out.dim - 1] : 1.0;
        convertControlPoints(c.points, c.is2D, c.nonRational, at, out.is2D, out.nonRational, c.n() + 1);
        if (!matchWeights || j == 0) continue;
        // Homogeneous rescaling keeps the piece's shape and makes its first weight meet the last one.
        const double ratio = previousWeight / at[out.dim - 1];
        if (exceedsSameWeight(ratio)) scaleDoubles(at, static_cast<size_t>(c.n() + 1) * out.dim, ratio);
    }
}

// ---- surfaces ----

// The surface at the target degrees (itself when it has them); null when it cannot be raised.
SpTgeomBSPLsrf* atDegrees(SpTgeomBSPLsrf* s, const int* p)
{
    if (s->degree(0) > p[0] || s->degree(1) > p[1]) return nullptr;
    if (s->degree(0) == p[0] && s->degree(1) == p[1]) return s;
    std::unique_ptr<SpTgeomBSPLsrf> first;
    SpTgeomBSPLsrf* current = s;
    for (int d = 0; d < 2; ++d) {
        if (current->degree(d) == p[d]) continue;
        SpTgeomBSPLsrf* raised = current->elevateDegree(d, p[d]);
        if (!raised) return nullptr;
        first.reset(raised);
        current = raised;
    }
    return first.release();
}

// Brings every piece's knots in direction e onto one vector on [0, 1]. Pieces that are still the
// caller's surfaces are copied first: their parametrisation stays theirs.
bool unifyKnots(SpTrefARRAY<SpTgeomBSPLsrf>& pieces, SpTgeomBSPLsrf* const* inputs, int e)
{
    std::vector<const SpTknotVEC*> vectors;
    for (int32_t j = 0; j < pieces.count; ++j) {
        if (pieces[j] == inputs[j]) pieces.storeAt(j, cloneBsplSurface(*inputs[j]));
        reparametrizeKnotsFlagged(pieces[j]->knotVec(e), 0.0, 1.0);
        pieces[j]->clearBreakpoints();
        vectors.push_back(&pieces[j]->knotVec(e));
    }
    int m = 0;
    std::unique_ptr<double[]> merged = mergeNormalizedKnotVectors(vectors.data(), pieces.count, &m);
    for (int32_t j = 0; j < pieces.count; ++j) {
        SpTgeomBSPLsrf* refined = pieces[j]->insertMissingKnots(e, m, merged.get());
        if (!refined) return false;
        pieces.storeAt(j, refined);
    }
    return true;
}

void writeJoinedSurfaceKnots(const SpTrefARRAY<SpTgeomBSPLsrf>& pieces, int d, SpTknotVEC& out)
{
    const int p = out.degree;
    const SpTknotVEC& first = pieces[0]->knotVec(d);
    int k = 0;
    for (int i = 0; i <= p; ++i) out.knots[k++] = first.knots[i];
    double G = first.knots[0];
    for (int32_t j = 0; j < pieces.count; ++j) {
        const SpTknotVEC& kv = pieces[j]->knotVec(d);
        for (int i = p + 1; i <= kv.n + p; ++i) out.knots[k++] = kv.knots[i] - kv.knots[0] + G;
        G += kv.knots[kv.lastIndex()] - kv.knots[0];
    }
    out.knots[k] = out.knots[k - 1];
}

// Row r (across d) of a piece, point c along it, in the result's layout.
struct NetRow {
    const SpTgeomBSPLsrf& s;
    int d;
    void point(int r, int c, const SpTgeomBSPLsrf& out, double* to) const
    {
        const double* from = d == 0 ? s.netPoint(r, c) : s.netPoint(c, r);
        convertControlPoints(from, false, s.nonRational, to, false, out.nonRational, 1);
    }
};

double* resultPoint(SpTgeomBSPLsrf& out, int d, int r, int c) { return d == 0 ? out.netPoint(r, c) : out.netPoint(c, r); }

// The factor that makes the piece's first row meet the row already written at r in weight; 0 when
// the weights along the row are in no one ratio, so no rescaling of the piece can keep its shape.
double weightRatio(const NetRow& piece, SpTgeomBSPLsrf& out, int d, int r)
{
    const int e = 1 - d, w = out.dim - 1;
    double ratio = 0.0, point[4];
    for (int c = 0; c <= out.n(e); ++c) {
        piece.point(0, c, out, point);
        const double q = resultPoint(out, d, r, c)[w] / point[w];
        if (c == 0) ratio = q;
        else if (std::fabs(q / ratio - 1.0) > toleranceSettings.sameWeightTolerance) return 0.0;
    }
    return ratio;
}

bool writeJoinedNet(const SpTrefARRAY<SpTgeomBSPLsrf>& pieces, int d, SpTgeomBSPLsrf& out)
{
    const int e = 1 - d, dim = out.dim;
    int offset = 0;
    for (int32_t j = 0; j < pieces.count; ++j) {
        const NetRow piece{*pieces[j], d};
        double factor = 1.0;
        if (j > 0 && !out.nonRational) {
            factor = weightRatio(piece, out, d, offset);
            if (factor == 0.0) return false;
            if (!exceedsSameWeight(factor)) factor = 1.0;
        }
        for (int r = 0; r <= pieces[j]->n(d); ++r)
            for (int c = 0; c <= out.n(e); ++c) {
                double point[4];
                piece.point(r, c, out, point);
                scaleDoubles(point, dim, factor);
                double* to = resultPoint(out, d, offset + r, c);
                const bool shared = j > 0 && r == 0;
                for (int k = 0; k < dim; ++k) to[k] = shared ? 0.5 * (to[k] + point[k]) : point[k];
            }
        offset += pieces[j]->n(d);
    }
    return true;
}

// ---- compatible sets ----

bool onUnitRange(const SpTknotVEC& kv) { return kv.knots[0] == 0.0 && kv.knots[kv.lastIndex()] == 1.0; }

// One direction of the compatible surface set: pieces of one degree and knot vector in k.
bool surfacesCompatibleIn(const std::vector<SpTgeomBSPLsrf*>& in, int k, SpTrefARRAY<SpTgeomBSPLsrf>& out)
{
    int p = 0;
    for (SpTgeomBSPLsrf* s : in) p = std::max(p, s->degree(k));
    SpTrefARRAY<SpTgeomBSPLsrf> pieces;
    std::vector<const SpTknotVEC*> vectors;
    for (SpTgeomBSPLsrf* s : in) {
        SpTgeomBSPLsrf* piece = s;
        if (s->degree(k) < p) piece = s->elevateDegree(k, p);
        else if (!onUnitRange(s->knotVec(k))) piece = cloneBsplSurface(*s);
        if (!piece) return false;
        pieces.append(piece);
        if (piece != s) {
            reparametrizeKnotsFlagged(piece->knotVec(k), 0.0, 1.0);
            piece->clearBreakpoints();
        }
        vectors.push_back(&piece->knotVec(k));
    }
    int m = 0;
    std::unique_ptr<double[]> merged = mergeNormalizedKnotVectors(vectors.data(), pieces.count, &m);
    for (int32_t j = 0; j < pieces.count; ++j) {
        SpTgeomBSPLsrf* refined = pieces[j]->insertMissingKnots(k, m, merged.get());
        if (!refined) return false;
        out.append(refined);
    }
    return true;
}

SpTgeomBSPLsrf* withNonRationalFlag(SpTgeomBSPLsrf* s, bool nonRational)
{
    if (static_cast<bool>(s->nonRational) == nonRational) return s;
    const int n[2] = {s->n(0), s->n(1)}, p[2] = {s->degree(0), s->degree(1)};
    auto* out = new SpTgeomBSPLsrf(n, p, nonRational ? 1 : 0, nullptr, s->uClosed, s->vClosed, s->kindCode);
    std::copy_n(s->uKnots.knots, s->uKnots.knotCount(), out->uKnots.knots);
    std::copy_n(s->vKnots.knots, s->vKnots.knotCount(), out->vKnots.knots);
    s->copyControlPointsInto(*out);
    return out;
}

SpTgeomBSPLcrv* withLayout(SpTgeomBSPLcrv* c, bool nonRational, bool is2D)
{
    if (static_cast<bool>(c->nonRational) == nonRational && static_cast<bool>(c->is2D) == is2D) return c;
    auto* out = new SpTgeomBSPLcrv(c->n(), c->degree(), nonRational ? 1 : 0, is2D ? 1 : 0, nullptr, c->form);
    std::copy_n(c->knots(), c->knotVector.knotCount(), out->knots());
    c->copyControlPointsInto(*out);
    return out;
}

} // namespace

SpTgeomBSPLcrv* joinBsplineCurves(int count, SpTrefLIST<SpTgeomBSPLcrv>& curves, int keepAll)
{
    const std::vector<SpTgeomBSPLcrv*> in = firstItems(curves, count);
    if (in.empty()) return nullptr;
    if (in.size() == 1) return new SpTgeomBSPLcrv(*in[0]);
    const CommonForm form(in);
    const int p = form.degree;
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    int n = keepAll ? -1 : 0;
    for (SpTgeomBSPLcrv* c : in) {
        SpTgeomBSPLcrv* piece = c->degree() < p ? elevateDegree(*c, p) : c;
        if (!piece) return nullptr;
        pieces.append(piece);
        n += piece->n() + (keepAll ? 1 : 0);
    }
    std::unique_ptr<SpTgeomBSPLcrv> out(new SpTgeomBSPLcrv(n, p, form.nonRational, form.is2D, nullptr, kFormGeneral));
    writeJoinedKnots(pieces, p, keepAll != 0, out->knots());
    writeJoinedPoints(pieces, keepAll != 0, *out);
    return out.release();
}

SpTgeomBSPLsrf* joinSurfaces(SpTgeomBSPLsrf* const* surfaces, int count, int d, bool compatible)
{
    if (count <= 0 || !surfaces) return nullptr;
    if (count == 1) return new SpTgeomBSPLsrf(*surfaces[0]);
    if (d != 0 && d != 1) return nullptr;
    const int e = 1 - d;
    int p[2] = {surfaces[0]->degree(0), surfaces[0]->degree(1)};
    bool nonRational = surfaces[0]->nonRational;
    for (int j = 0; j < count; ++j) {
        if (compatible) {
            p[0] = std::max(p[0], surfaces[j]->degree(0));
            p[1] = std::max(p[1], surfaces[j]->degree(1));
            nonRational = nonRational && surfaces[j]->nonRational;
        } else if (!surfaces[j]->nonRational && nonRational) {
            return nullptr; // a rational piece cannot keep its shape in a polynomial result
        }
    }
    SpTrefARRAY<SpTgeomBSPLsrf> pieces;
    for (int j = 0; j < count; ++j) {
        SpTgeomBSPLsrf* piece = atDegrees(surfaces[j], p);
        if (!piece) return nullptr;
        pieces.append(piece);
    }
    if (compatible && !unifyKnots(pieces, surfaces, e)) return nullptr;
    const SpTknotVEC& across = pieces[0]->knotVec(e);
    int n[2] = {0, 0};
    n[e] = across.n;
    for (int32_t j = 0; j < pieces.count; ++j) {
        // Rows of unequal length cannot be laid side by side.
        if (pieces[j]->n(e) != n[e]) return nullptr;
        n[d] += pieces[j]->n(d);
    }
    std::unique_ptr<SpTgeomBSPLsrf> out(new SpTgeomBSPLsrf(n, p, nonRational ? 1 : 0, nullptr, 0, 0, kSrfUndetermined));
    std::copy_n(across.knots, across.knotCount(), out->knotVec(e).knots);
    writeJoinedSurfaceKnots(pieces, d, out->knotVec(d));
    if (!writeJoinedNet(pieces, d, *out)) return nullptr;
    return out.release();
}

void makeCurvesCompatible(int count, SpTrefLIST<SpTgeomBSPLcrv>& in, SpTrefLIST<SpTgeomBSPLcrv>& out,
                          SpTtolerances& tol)
{
    const std::vector<SpTgeomBSPLcrv*> items = firstItems(in, count);
    if (items.empty()) return;
    const CommonForm form(items);
    const int p = form.degree;
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    std::vector<const SpTknotVEC*> vectors;
    for (SpTgeomBSPLcrv* c : items) {
        SpTgeomBSPLcrv* piece = c;
        if (c->degree() < p) piece = elevateDegree(*c, p);
        else if (!onUnitRange(c->knotVector)) piece = new SpTgeomBSPLcrv(*c);
        if (!piece) return;
        pieces.append(piece);
        if (piece != c) piece->normalizeParamRange(tol);
        vectors.push_back(&piece->knotVector);
    }
    int m = 0;
    std::unique_ptr<double[]> merged = mergeNormalizedKnotVectors(vectors.data(), pieces.count, &m);
    SpTrefARRAY<SpTgeomBSPLcrv> results;
    for (int32_t j = 0; j < pieces.count; ++j) {
        SpTgeomBSPLcrv* refined = insertMissingKnots(*pieces[j], m, merged.get());
        if (!refined) return;
        results.append(refined);
        results.storeAt(j, withLayout(refined, form.nonRational, form.is2D));
    }
    for (int32_t j = 0; j < results.count; ++j) out.append(results[j]);
}

int makeSurfacesCompatible(int count, SpTrefLIST<SpTgeomBSPLsrf>& in, SpTrefLIST<SpTgeomBSPLsrf>& out)
{
    const std::vector<SpTgeomBSPLsrf*> items = firstItems(in, count);
    if (count <= 0) return 1;
    bool nonRational = true;
    for (const SpTgeomBSPLsrf* s : items) nonRational = nonRational && s->nonRational;
    SpTrefARRAY<SpTgeomBSPLsrf> alongU, both;
    if (items.empty() || !surfacesCompatibleIn(items, 0, alongU)) return count;
    if (!surfacesCompatibleIn(std::vector<SpTgeomBSPLsrf*>(alongU.items, alongU.items + alongU.count), 1, both))
        return count;
    for (int32_t j = 0; j < both.count; ++j) {
        SpTrefHOLDER<SpTgeomBSPLsrf> result(withNonRationalFlag(both[j], nonRational));
        out.append(result.get());
    }
    return count;
}
