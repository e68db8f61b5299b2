// Untwisting a loop's p-curves where two edges leave a vertex along each other: one chain's
// control points are pushed across, off the other chain, by the most each of them must carry.
#include "algorithms/LoopCuspUntwisting.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Tangents within 5 degrees of each other leave the vertex along each other.
constexpr double kCuspCosine = 0.9961946980917455;
// Samples per knot span of the chain that moves, and of the chain it keeps off (its polyline
// must follow it well within the margin).
constexpr int kSamplesPerSpan = 16;
constexpr int kReferencePerSpan = 64;
constexpr int kMaxReferencePoints = 8192;
// A chain has parted from the other once it lies this many margins away.
constexpr double kPartingMargins = 10.0;
// Each round pushes a quarter more than the samples lack; a chain still short after these rounds
// is put back.
constexpr int kRounds = 4;
constexpr double kPushFactor = 1.25;

struct Piece {
    SpTgeomBSPLcrv* curve;
    std::vector<double> saved; // Cartesian control points, three doubles each
};

struct Sample {
    size_t piece;
    double t;
    double uv[2];
};

// The point of the polyline nearest a point: the signed distance (positive on the polyline's
// left), the polyline's unit left normal there, and whether it is the polyline's far end.
struct Foot {
    double distance = DBL_MAX;
    double normal[2] = {0.0, 0.0};
    bool past = false;
};

std::vector<SpTgeomBSPLcrv*> chainOf(SpTdbEDGEuse& use)
{
    std::vector<SpTgeomBSPLcrv*> pieces;
    for (SpTpLiter<SpTgeomBSPLcrv> it(use.pcurves); it.advance();)
        if (it.item()) pieces.push_back(it.item());
    return pieces;
}

int spanCount(const SpTgeomBSPLcrv& c)
{
    int count = 0;
    for (int i = c.degree(); i <= c.n(); ++i) count += c.knots()[i + 1] > c.knots()[i] ? 1 : 0;
    return count;
}

// Parameters through every knot span of the piece, perSpan to a span, the piece's end last.
void spanParams(const SpTgeomBSPLcrv& c, int perSpan, std::vector<double>& out)
{
    const double* k = c.knots();
    for (int i = c.degree(); i <= c.n(); ++i) {
        const double a = k[i], b = k[i + 1];
        if (!(b > a)) continue;
        for (int j = 0; j < perSpan; ++j) out.push_back(a + (b - a) * j / perSpan);
    }
    out.push_back(c.rangeEnd());
}

void pointAt(SpTgeomBSPLcrv& c, double t, double* uv)
{
    double P[3];
    c.evalDerivs(t, 0, P, false, false);
    uv[0] = P[0];
    uv[1] = P[1];
}

// The (u, v) tangent at one end of a piece; false when it vanishes.
bool endTangent(SpTgeomBSPLcrv& c, bool atEnd, double* d)
{
    double D[6];
    c.evalDerivs(atEnd ? c.rangeEnd() : c.rangeStart(), 1, D, atEnd, false);
    d[0] = atEnd ? -D[3] : D[3];
    d[1] = atEnd ? -D[4] : D[4];
    return std::hypot(d[0], d[1]) > 0.0;
}

// The fixed chain as a polyline from the shared vertex along it (back along it when it ends there).
std::vector<double> referencePolyline(const std::vector<SpTgeomBSPLcrv*>& pieces, bool endsAtVertex)
{
    int spans = 0;
    for (const SpTgeomBSPLcrv* c : pieces) spans += spanCount(*c);
    const int perSpan = std::clamp(kMaxReferencePoints / std::max(spans, 1), 4, kReferencePerSpan);
    std::vector<double> points;
    for (SpTgeomBSPLcrv* c : pieces) {
        std::vector<double> ts;
        spanParams(*c, perSpan, ts);
        for (double t : ts) {
            double uv[2];
            pointAt(*c, t, uv);
            points.insert(points.end(), uv, uv + 2);
        }
    }
    if (!endsAtVertex) return points;
    std::vector<double> reversed(points.size());
    for (size_t i = 0; i < points.size() / 2; ++i) {
        reversed[2 * i] = points[points.size() - 2 * i - 2];
        reversed[2 * i + 1] = points[points.size() - 2 * i - 1];
    }
    return reversed;
}

Foot footOn(const std::vector<double>& Q, const double* X)
{
    Foot foot;
    double best = DBL_MAX;
    const size_t segments = Q.size() / 2 - 1;
    for (size_t i = 0; i < segments; ++i) {
        const double* A = &Q[2 * i];
        const double d[2] = {Q[2 * i + 2] - A[0], Q[2 * i + 3] - A[1]};
        const double length2 = d[0] * d[0] + d[1] * d[1];
        if (!(length2 > 0.0)) continue;
        const double f = std::clamp(((X[0] - A[0]) * d[0] + (X[1] - A[1]) * d[1]) / length2, 0.0, 1.0);
        const double w[2] = {X[0] - A[0] - f * d[0], X[1] - A[1] - f * d[1]};
        const double distance2 = w[0] * w[0] + w[1] * w[1];
        if (distance2 >= best) continue;
        best = distance2;
        const double length = std::sqrt(length2);
        foot.normal[0] = -d[1] / length;
        foot.normal[1] = d[0] / length;
        foot.distance = (d[0] * w[1] - d[1] * w[0] >= 0.0 ? 1.0 : -1.0) * std::sqrt(distance2);
        foot.past = i + 1 == segments && f >= 1.0;
    }
    return foot;
}

class CuspUntwister {
public:
    // leaves: the moving chain starts at the vertex where the fixed one ends; otherwise it ends
    // where the fixed one starts.
    CuspUntwister(SpTdbEDGEuse& fixed, SpTdbEDGEuse& moving, bool leaves, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
        : fixed(fixed), moving(moving), leaves(leaves), surface(surface), tol(tol)
    {
    }

    bool run()
    {
        if (!setUp() || !findParting()) return false;
        for (int round = 0;; ++round) {
            const std::vector<double> lack = shortfall();
            if (std::all_of(lack.begin(), lack.end(), [](double g) { return g <= 0.0; })) return round > 0;
            if (round == kRounds) break;
            push(lack);
        }
        restore();
        return false;
    }

private:
    bool setUp()
    {
        std::vector<SpTgeomBSPLcrv*> kept = chainOf(fixed), moved = chainOf(moving);
        if (kept.empty() || moved.empty()) return false;
        SpTgeomBSPLcrv& keptNear = leaves ? *kept.back() : *kept.front();
        SpTgeomBSPLcrv& near = leaves ? *moved.front() : *moved.back();
        pointAt(keptNear, leaves ? keptNear.rangeEnd() : keptNear.rangeStart(), vertex);
        // Most vertices end here: the chains leave them at an angle.
        double E[9];
        if (!leaveAlong(keptNear, near, E)) return false;
        for (SpTgeomBSPLcrv* c : moved) {
            // A piece another use holds as well would move under it too.
            if (c->count > 1 || c->is2D == 0 || spanCount(*c) == 0) return false;
            Piece piece{c, {}};
            for (int i = 0; i <= c->n(); ++i) {
                double P[3];
                c->getControlPoint(i, P);
                piece.saved.insert(piece.saved.end(), P, P + 3);
            }
            pieces.push_back(std::move(piece));
        }
        reference = referencePolyline(kept, leaves);
        if (reference.size() < 4) return false;
        // The margin: a tenth of the linear accuracy across the fixed chain at the vertex.
        const Foot start = footOn(reference, &reference[2]);
        double across[3];
        for (int k = 0; k < 3; ++k) across[k] = E[3 + k] * start.normal[0] + E[6 + k] * start.normal[1];
        const double speed = std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
        if (!(speed > 0.0)) return false;
        margin = 0.1 * tol.linearAccuracy() / speed;
        double first[2];
        pointAt(near, leaves ? near.rangeStart() : near.rangeEnd(), first);
        if (!(margin > 0.0) || std::hypot(first[0] - vertex[0], first[1] - vertex[1]) > margin) return false;
        takeSamples();
        // Near the vertex, which stays, the margin grows over the chain's span there.
        double spanEnd[2];
        pointAt(near, near.knots()[leaves ? near.degree() + 1 : near.n()], spanEnd);
        ramp = std::hypot(spanEnd[0] - vertex[0], spanEnd[1] - vertex[1]);
        return ramp > 0.0;
    }

    // Whether the two chains leave the vertex along each other on the surface; E receives the
    // surface's first derivatives there.
    bool leaveAlong(SpTgeomBSPLcrv& keptNear, SpTgeomBSPLcrv& near, double* E)
    {
        double dKept[2], dMoved[2];
        if (!endTangent(keptNear, leaves, dKept) || !endTangent(near, !leaves, dMoved)) return false;
        surface.evalDerivs(vertex[0], vertex[1], 1, E, nullptr, false);
        double a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = E[3 + k] * dKept[0] + E[6 + k] * dKept[1];
            b[k] = E[3 + k] * dMoved[0] + E[6 + k] * dMoved[1];
        }
        const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        return la > 0.0 && lb > 0.0 && (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb) >= kCuspCosine;
    }

    // Samples of the moving chain outwards from the vertex, which is left out.
    void takeSamples()
    {
        const size_t count = pieces.size();
        for (size_t k = 0; k < count; ++k) {
            const size_t p = leaves ? k : count - 1 - k;
            std::vector<double> ts;
            spanParams(*pieces[p].curve, kSamplesPerSpan, ts);
            if (!leaves) std::reverse(ts.begin(), ts.end());
            for (size_t j = k == 0 ? 1 : 0; j < ts.size(); ++j) samples.push_back({p, ts[j], {0.0, 0.0}});
        }
    }

    // The samples up to where the moving chain lies clear of the fixed one, and the side it lies
    // on there; false when it never parts while beside it.
    bool findParting()
    {
        evaluate();
        for (size_t i = 0; i < samples.size(); ++i) {
            const Foot foot = footOn(reference, samples[i].uv);
            if (foot.past) return false;
            if (std::fabs(foot.distance) >= kPartingMargins * margin) {
                side = foot.distance > 0.0 ? 1.0 : -1.0;
                parting = i;
                return parting > 0;
            }
        }
        return false;
    }

    void evaluate()
    {
        for (Sample& s : samples) pointAt(*pieces[s.piece].curve, s.t, s.uv);
    }

    // How far each sample before the parting lies short of the margin on the parting side (half
    // the margin passes, so that a round's answer is final); the push direction as it goes.
    std::vector<double> shortfall()
    {
        evaluate();
        std::vector<double> lack(parting, 0.0);
        direction[0] = direction[1] = 0.0;
        for (size_t i = 0; i < parting; ++i) {
            const Foot foot = footOn(reference, samples[i].uv);
            const double grow = std::min(1.0, std::hypot(samples[i].uv[0] - vertex[0], samples[i].uv[1] - vertex[1]) / ramp);
            const double wanted = margin * grow, have = side * foot.distance;
            if (have >= 0.5 * wanted) continue;
            lack[i] = wanted - have;
            direction[0] += lack[i] * side * foot.normal[0];
            direction[1] += lack[i] * side * foot.normal[1];
        }
        return lack;
    }

    // Every control point carries the largest push a sample of its span needs: a point of the
    // chain is a convex combination of the control points of its span, so it moves at least that
    // far. Pieces keep meeting end to start.
    void push(const std::vector<double>& lack)
    {
        const double length = std::hypot(direction[0], direction[1]);
        if (!(length > 0.0)) return;
        const double n[2] = {direction[0] / length, direction[1] / length};
        std::vector<std::vector<double>> moves(pieces.size());
        for (size_t p = 0; p < pieces.size(); ++p) moves[p].assign(size_t(pieces[p].curve->n() + 1), 0.0);
        for (size_t i = 0; i < lack.size(); ++i) {
            if (lack[i] <= 0.0) continue;
            const Sample& s = samples[i];
            const SpTgeomBSPLcrv& c = *pieces[s.piece].curve;
            const double* k = c.knots();
            for (int j = 0; j <= c.n(); ++j)
                if (k[j] <= s.t && s.t <= k[j + c.degree() + 1])
                    moves[s.piece][size_t(j)] = std::max(moves[s.piece][size_t(j)], kPushFactor * lack[i]);
        }
        // Both ends of the chain stay on their vertices.
        moves.front().front() = moves.back().back() = 0.0;
        for (size_t p = 0; p + 1 < pieces.size(); ++p) {
            const double shared = std::max(moves[p].back(), moves[p + 1].front());
            moves[p].back() = moves[p + 1].front() = shared;
        }
        for (size_t p = 0; p < pieces.size(); ++p) {
            SpTgeomBSPLcrv& c = *pieces[p].curve;
            for (int j = 0; j <= c.n(); ++j) {
                const double m = moves[p][size_t(j)];
                if (m <= 0.0) continue;
                double P[3];
                c.getControlPoint(j, P);
                P[0] += m * n[0];
                P[1] += m * n[1];
                c.setControlPoint(j, P);
            }
            c.clearCaches(true);
        }
    }

    void restore()
    {
        for (Piece& piece : pieces) {
            for (int i = 0; i <= piece.curve->n(); ++i) piece.curve->setControlPoint(i, &piece.saved[3 * size_t(i)]);
            piece.curve->clearCaches(true);
        }
    }

    SpTdbEDGEuse& fixed;
    SpTdbEDGEuse& moving;
    bool leaves;
    SpTgeomBSPLsrf& surface;
    SpTtolerances& tol;
    std::vector<Piece> pieces;
    std::vector<Sample> samples;
    std::vector<double> reference;
    double vertex[2] = {0.0, 0.0};
    double margin = 0.0;
    double ramp = 0.0;
    double side = 0.0;
    size_t parting = 0;
    double direction[2] = {0.0, 0.0};
};

} // namespace

int untwistLoopCusps(SpTdbLOOP& loop, SpTtolerances& tol)
{
    SpTgeomBSPLsrf* surface = loop.face ? loop.face->surface : nullptr;
    if (!surface) return 0;
    std::vector<SpTdbEDGEuse*> uses;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) uses.push_back(it.item());
    if (uses.size() < 2) return 0;
    int moved = 0;
    for (size_t i = 0; i < uses.size(); ++i) {
        SpTdbEDGEuse* previous = uses[(i + uses.size() - 1) % uses.size()];
        SpTdbEDGEuse* use = uses[i];
        if (!previous || !use || previous->isVertexUse() || use->isVertexUse()) continue;
        // The later chain moves; one that cannot bend near the vertex (a span too long to part
        // within it) leaves the earlier one to move.
        if (CuspUntwister(*previous, *use, true, *surface, tol).run() ||
            CuspUntwister(*use, *previous, false, *surface, tol).run())
            ++moved;
    }
    if (moved > 0) loop.freeCurveBoxCache();
    return moved;
}
