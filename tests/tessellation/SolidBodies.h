// Closed bodies for the driver tests: a sphere or a torus as one face bounded by its natural
// boundary, a closed cylinder or frustum of a revolved band and two plane discs sharing its circle
// edges, and a block with a cylindrical through hole.
#pragma once
#include "PlateFaces.h"
#include "modeldb/BrepFixtures.h"

#include "foundation/SpTtolerances.h"
#include "geometry/RevolutionPatches.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbSHELL.h"

#include <algorithm>
#include <vector>

namespace qvxtest {

inline SpTdbBODY* oneFaceBody(SpTdbMODEL& model, SpTgeomBSPLsrf* surface, SpTtolerances& tol)
{
    return new SpTdbBODY(makeFaceFromSurface(surface, tol, &model.names, nullptr), &model, nullptr);
}

// The circle edge (a rational curve, homogeneous points) in the parameters of the plane patch
// from (-R, -R): uv = (x + R, y + R), over the edge's own parameters.
inline SpTgeomBSPLcrv* planePcurve(const SpTgeomBSPLcrv& edge, double R)
{
    const int n = edge.n(), degree = edge.degree();
    auto* c = new SpTgeomBSPLcrv(n, degree, edge.nonRational, 1);
    std::copy(edge.knots(), edge.knots() + n + degree + 2, c->knots());
    const int in = SpTgeomBSPLcrv::doublesPerPoint(edge.nonRational, edge.is2D);
    const int out = SpTgeomBSPLcrv::doublesPerPoint(edge.nonRational, true);
    for (int i = 0; i <= n; ++i) {
        const double* p = edge.points + i * in;
        const double w = edge.nonRational ? 1.0 : p[in - 1];
        double* q = c->points + i * out;
        q[0] = p[0] + R * w;
        q[1] = p[1] + R * w;
        if (!edge.nonRational) q[2] = w;
    }
    return c;
}

// A disc on the plane z of the circle edge, its loop counter-clockwise in the plane's (x, y).
inline SpTdbFACE* discOn(SpTdbMODEL& model, SpTdbEDGEuse* bandUse, double R, SpTtolerances& tol)
{
    SpTdbEDGE* edge = bandUse->edge();
    double P[6];
    edge->curve->evalDerivs(edge->curve->rangeStart(), 1, P, false, false);
    const double o[3] = {-R, -R, P[2]}, ux[3] = {1, 0, 0}, vy[3] = {0, 1, 0};
    SpTgeomBSPLsrf* plane = makePlanePatch(o, 2 * R, ux, 2 * R, vy);
    const bool counterClockwise = P[0] * P[4] - P[1] * P[3] > 0;
    auto* loop = new SpTdbLOOP(&model.names, nullptr);
    auto* use = new SpTdbEDGEuse(edge, loop, bandUse, counterClockwise, &model.names, nullptr, false);
    SpTgeomBSPLcrv* pcurve = planePcurve(*edge->curve, R);
    if (!counterClockwise) pcurve->reverse();
    use->addPcurve(pcurve);
    auto* disc = new SpTdbFACE(loop, plane, &model.names, nullptr);
    // The bottom disc faces down, against its plane's normal.
    disc->reversedSense = P[2] > 0 ? 0 : 1;
    return disc;
}

// Radius R at z = 0 and r at z = h about the z axis (a frustum of a cone unless they are equal).
inline SpTdbBODY* closedFrustum(SpTdbMODEL& model, double R, double r, double h, SpTtolerances& tol)
{
    const double C[3] = {0, 0, 0}, a[3] = {0, 0, 1}, P0[3] = {R, 0, 0}, P1[3] = {r, 0, h};
    SpTdbFACE* band = makeFaceFromSurface(makeRevolvedLineSurface(C, a, P0, P1), tol, &model.names, nullptr);
    auto* body = new SpTdbBODY(band, &model, nullptr);
    SpTdbSHELL* shell = body->shells.head->value;
    std::vector<SpTdbEDGEuse*> circles;
    for (SpTpLiter<SpTdbEDGEuse> u(band->loops.head->value->uses); u.advance();) {
        SpTdbEDGEuse* use = u.item();
        if (!use->isVertexUse() && !use->edge()->isSeam() && use->edge()->start == use->edge()->end)
            circles.push_back(use);
    }
    for (SpTdbEDGEuse* use : circles) shell->addFace(discOn(model, use, std::max(R, r), tol), true);
    return body;
}

// Two cones tip to tip about the z axis, radius R at z = 0 and z = 2h, their apexes one vertex at
// z = h: the two sides share no edge, only that vertex, where each has a vertex use.
inline SpTdbBODY* hourglass(SpTdbMODEL& model, double R, double h, SpTtolerances& tol)
{
    SpTdbBODY* body = closedFrustum(model, R, 0.0, h, tol);
    SpTdbSHELL* shell = body->shells.head->value;
    const double C[3] = {0, 0, 0}, a[3] = {0, 0, 1}, P0[3] = {0, 0, h}, P1[3] = {R, 0, 2 * h};
    SpTdbFACE* upper = makeFaceFromSurface(makeRevolvedLineSurface(C, a, P0, P1), tol, &model.names, nullptr);
    shell->addFace(upper, true);
    auto apexOf = [](SpTdbFACE* band) -> SpTdbVERTEX* {
        for (SpTpLiter<SpTdbEDGEuse> u(band->loops.head->value->uses); u.advance();)
            if (u.item()->isVertexUse()) return u.item()->vertex();
        return nullptr;
    };
    SpTdbEDGEuse* circle = nullptr;
    for (SpTpLiter<SpTdbEDGEuse> u(upper->loops.head->value->uses); u.advance();) {
        SpTdbEDGEuse* use = u.item();
        if (!use->isVertexUse() && !use->edge()->isSeam() && use->edge()->start == use->edge()->end) circle = use;
    }
    shell->addFace(discOn(model, circle, R, tol), true);
    apexOf(upper)->mergeInto(apexOf(shell->faces.head->value));
    return body;
}

// Radius R from z = 0 to z = h about the z axis.
inline SpTdbBODY* closedCylinder(SpTdbMODEL& model, double R, double h, SpTtolerances& tol)
{
    return closedFrustum(model, R, R, h, tol);
}

// The faces of every shell in order.
inline std::vector<SpTdbFACE*> facesOf(SpTdbBODY* body)
{
    std::vector<SpTdbFACE*> faces;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) faces.push_back(f.item());
    return faces;
}

// The circle edge in the parameters of a plane patch O + u U + v V (U and V orthogonal), over the
// edge's own parameters; homogeneous points map with their weight.
inline SpTgeomBSPLcrv* pcurveOnPlane(const SpTgeomBSPLcrv& edge, const double* O, const double* U, const double* V)
{
    const int n = edge.n(), degree = edge.degree();
    auto* c = new SpTgeomBSPLcrv(n, degree, edge.nonRational, 1);
    std::copy(edge.knots(), edge.knots() + n + degree + 2, c->knots());
    const int in = SpTgeomBSPLcrv::doublesPerPoint(edge.nonRational, edge.is2D);
    const int out = SpTgeomBSPLcrv::doublesPerPoint(edge.nonRational, true);
    const double uu = U[0] * U[0] + U[1] * U[1] + U[2] * U[2], vv = V[0] * V[0] + V[1] * V[1] + V[2] * V[2];
    for (int i = 0; i <= n; ++i) {
        const double* p = edge.points + i * in;
        const double w = edge.nonRational ? 1.0 : p[in - 1];
        const double d[3] = {p[0] - w * O[0], p[1] - w * O[1], p[2] - w * O[2]};
        double* q = c->points + i * out;
        q[0] = (d[0] * U[0] + d[1] * U[1] + d[2] * U[2]) / uu;
        q[1] = (d[0] * V[0] + d[1] * V[1] + d[2] * V[2]) / vv;
        if (!edge.nonRational) q[2] = w;
    }
    return c;
}

// A hole through a block along z: its centre and radius.
struct BlockHole {
    double x, y, r;
};

// The block [0, a] x [0, b] x [0, c] with holes through it along z: the box's top and bottom get
// a circular inner loop per hole on the edges of a revolved band facing the hole's axis.
inline SpTdbBODY* blockWithHoles(SpTdbMODEL& model, double a, double b, double c, const std::vector<BlockHole>& holes,
                                 SpTtolerances& tol)
{
    Polyhedron box = boxBody(model, a, b, c);
    for (const BlockHole& hole : holes) {
        const double r = hole.r;
        const double C[3] = {hole.x, hole.y, 0}, axis[3] = {0, 0, 1}, P0[3] = {hole.x + r, hole.y, 0},
                     P1[3] = {hole.x + r, hole.y, c};
        SpTdbFACE* band = makeFaceFromSurface(makeRevolvedLineSurface(C, axis, P0, P1), tol, &model.names, nullptr);
        band->reversedSense = 1; // the solid lies outside the cylinder
        std::vector<SpTdbEDGEuse*> circles;
        for (SpTpLiter<SpTdbEDGEuse> u(band->loops.head->value->uses); u.advance();) {
            SpTdbEDGEuse* use = u.item();
            if (!use->isVertexUse() && !use->edge()->isSeam() && use->edge()->start == use->edge()->end)
                circles.push_back(use);
        }
        box.shell->addFace(band, true);
        for (SpTdbEDGEuse* bandUse : circles) {
            SpTdbEDGE* edge = bandUse->edge();
            double P[6];
            edge->curve->evalDerivs(edge->curve->rangeStart(), 1, P, false, false);
            // The box's bottom face comes first, its top second; each plane is O + u U + v V.
            SpTdbFACE* face = box.faces[P[2] > 0 ? 1 : 0];
            const double O[3] = {0, 0, P[2]}, X[3] = {a, 0, 0}, Y[3] = {0, b, 0};
            const double* U = P[2] > 0 ? X : Y;
            const double* V = P[2] > 0 ? Y : X;
            // The hole runs clockwise in the face's (u, v).
            const double du = P[3] * U[0] + P[4] * U[1], dv = P[3] * V[0] + P[4] * V[1];
            const double ru = (P[0] - C[0]) * U[0] + (P[1] - C[1]) * U[1], rv = (P[0] - C[0]) * V[0] + (P[1] - C[1]) * V[1];
            const bool clockwise = ru * dv - rv * du < 0;
            auto* loop = new SpTdbLOOP(&model.names, nullptr);
            auto* use = new SpTdbEDGEuse(edge, loop, bandUse, clockwise, &model.names, nullptr, false);
            SpTgeomBSPLcrv* pcurve = pcurveOnPlane(*edge->curve, O, U, V);
            if (!clockwise) pcurve->reverse();
            use->addPcurve(pcurve);
            face->addLoop(loop);
        }
    }
    return box.body;
}

// The block [0, a] x [0, a] x [0, c] with a hole of radius r through its middle along z.
inline SpTdbBODY* blockWithHole(SpTdbMODEL& model, double a, double c, double r, SpTtolerances& tol)
{
    return blockWithHoles(model, a, a, c, {{a / 2, a / 2, r}}, tol);
}

} // namespace qvxtest
