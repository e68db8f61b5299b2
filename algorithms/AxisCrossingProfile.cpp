// The piece of a conic profile between its crossings of the spin axis that a face of revolution
// lies on.
#include "algorithms/AxisCrossingProfile.h"

#include "algorithms/AnalyticPatches.h"
#include "foundation/VectorMath.h"
#include "geometry/Conics.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int kPieceSamples = 256;
constexpr int kEdgeSamples = 8;
// Shares of the conic's size: an edge point this near a piece lies on it (the pieces are measured
// as polygons), this far from the other lies clear of it.
constexpr double kOnPiece = 1e-3;
constexpr double kOffPiece = 1e-2;

// The conic's plane through the axis: m, in the plane and square to the axis, measures the side
// of the axis a point lies on.
struct Meridian {
    const ProfileConic& c;
    const double* Q;
    const double* A;
    double m[3];

    void point(double t, double* P) const
    {
        for (int k = 0; k < 3; ++k) P[k] = c.centre[k] + c.a * std::cos(t) * c.x[k] + c.b * std::sin(t) * c.y[k];
    }
    // Signed distance from the axis and height along it.
    void place(const double* P, double* side, double* height) const
    {
        const double v[3] = {P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]};
        *side = dotProduct(v, m, 3);
        *height = dotProduct(v, A, 3);
    }
};

// Distance in the half plane from (rho, h) to the piece [t0, t1] turned onto it.
double distanceToPiece(const Meridian& g, double t0, double t1, double rho, double h)
{
    double best = DBL_MAX, prev[2] = {0, 0};
    for (int j = 0; j <= kPieceSamples; ++j) {
        double P[3], s = 0, z = 0;
        g.point(t0 + (t1 - t0) * j / kPieceSamples, P);
        g.place(P, &s, &z);
        const double cur[2] = {std::fabs(s), z};
        if (j > 0) {
            const double d[2] = {cur[0] - prev[0], cur[1] - prev[1]};
            const double len = d[0] * d[0] + d[1] * d[1];
            double f = len > 0 ? ((rho - prev[0]) * d[0] + (h - prev[1]) * d[1]) / len : 0.0;
            f = std::clamp(f, 0.0, 1.0);
            best = std::min(best, std::hypot(prev[0] + f * d[0] - rho, prev[1] + f * d[1] - h));
        }
        prev[0] = cur[0], prev[1] = cur[1];
    }
    return best;
}

// Which pieces the loops' edges run on: bit k set when some edge point lies on piece k and clear
// of the other (points by the axis lie on both, points of edges along the axis on neither).
int piecesOfLoops(const Meridian& g, const double (&range)[2][2], const SpTbasicARRAY<SpTdbLOOP*>& loops, double size)
{
    int pieces = 0;
    sampleLoopUses(loops, kEdgeSamples, [&](const double* S) {
        double side = 0, h = 0;
        g.place(S, &side, &h);
        const double w[3] = {S[0] - g.Q[0] - h * g.A[0], S[1] - g.Q[1] - h * g.A[1], S[2] - g.Q[2] - h * g.A[2]};
        const double rho = vectorLength(w, 3);
        const double d[2] = {distanceToPiece(g, range[0][0], range[0][1], rho, h),
                             distanceToPiece(g, range[1][0], range[1][1], rho, h)};
        for (int k = 0; k < 2; ++k)
            if (d[k] <= kOnPiece * size && d[1 - k] > kOffPiece * size) pieces |= 1 << k;
    });
    return pieces;
}

// The piece whose spun normal, at its point farthest from the axis, points away from the axis
// (the other way when the face is turned): there the solid it bounds lies towards the axis.
int outwardPiece(const Meridian& g, double farthest, bool turned)
{
    double P[3], s = 0, h = 0;
    g.point(farthest, P);
    g.place(P, &s, &h);
    const double v[3] = {P[0] - g.Q[0], P[1] - g.Q[1], P[2] - g.Q[2]};
    double T[3], spin[3], n[3];
    for (int k = 0; k < 3; ++k) T[k] = -g.c.a * std::sin(farthest) * g.c.x[k] + g.c.b * std::cos(farthest) * g.c.y[k];
    crossProduct(spin, g.A, v);
    crossProduct(n, spin, T);
    const bool out = (dotProduct(n, g.m, 3) * s > 0) != turned;
    return out ? 0 : 1;
}

} // namespace

bool conicPieceOffAxis(const ProfileConic& conic, const double* spinFrame, const SpTbasicARRAY<SpTdbLOOP*>& loops,
                       bool turned, double* t0, double* t1)
{
    const double* Q = spinFrame;
    const double* A = spinFrame + 9;
    if (!(conic.a > 0) || !(conic.b > 0)) return false;
    double N[3], rel[3] = {conic.centre[0] - Q[0], conic.centre[1] - Q[1], conic.centre[2] - Q[2]};
    crossProduct(N, conic.x, conic.y);
    if (normalizeVector(N, N, 3) != kVecOk) return false;
    const double size = std::max(conic.a, conic.b) + vectorLength(rel, 3);
    // Only a plane through the axis folds the turned conic onto itself.
    if (std::fabs(dotProduct(N, A, 3)) > 1e-6 || std::fabs(dotProduct(rel, N, 3)) > 1e-6 * size) return false;
    Meridian g{conic, Q, A, {}};
    crossProduct(g.m, A, N);
    if (normalizeVector(g.m, g.m, 3) != kVecOk) return false;
    // side(t) = c0 + R cos(t - phi): the conic crosses the axis where that is nought.
    const double c0 = dotProduct(rel, g.m, 3);
    const double alpha = conic.a * dotProduct(conic.x, g.m, 3), beta = conic.b * dotProduct(conic.y, g.m, 3);
    const double R = std::hypot(alpha, beta);
    // A conic that only touches the axis turns into one surface whole.
    if (!(R - std::fabs(c0) > 1e-9 * size)) return false;
    const double phi = std::atan2(beta, alpha), delta = std::acos(std::clamp(-c0 / R, -1.0, 1.0));
    // Piece 0 on the side m points to, piece 1 across the axis; each farthest out at its middle.
    const double range[2][2] = {{phi - delta, phi + delta}, {phi + delta, phi - delta + kTwoPi}};
    // Loops on both pieces bound a face of the whole surface, as a whole spindle torus is.
    const int pieces = piecesOfLoops(g, range, loops, size);
    if (pieces == 3) return false;
    const int pick = pieces ? pieces - 1 : outwardPiece(g, phi, turned);
    *t0 = range[pick][0];
    *t1 = range[pick][1];
    return true;
}

SpTgeomBSPLcrv* makeConicPiece(const ProfileConic& conic, double t0, double t1)
{
    SpTgeomBSPLcrv* c = nullptr;
    if (conic.a == conic.b) {
        double start[3], normal[3];
        for (int k = 0; k < 3; ++k)
            start[k] = conic.centre[k] + conic.a * (std::cos(t0) * conic.x[k] + std::sin(t0) * conic.y[k]);
        crossProduct(normal, conic.x, conic.y);
        c = makeCircularArc(conic.centre, start, normal, t1 - t0);
    } else {
        double U[3], V[3];
        for (int k = 0; k < 3; ++k) U[k] = conic.a * conic.x[k], V[k] = conic.b * conic.y[k];
        c = makeEllipticArcByAngles(conic.centre, U, V, t0, t1 - t0);
    }
    return splitSingleSpan(c);
}

SpTgeomBSPLcrv* splitSingleSpan(SpTgeomBSPLcrv* arc)
{
    if (!arc || arc->n() != arc->degree()) return arc;
    const double middle = 0.5 * (arc->rangeStart() + arc->rangeEnd());
    SpTgeomBSPLcrv* split = insertKnots(*arc, 1, &middle);
    if (!split) return arc;
    SpTrCOUNT::release(arc);
    return split;
}
