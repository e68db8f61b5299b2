// Closed bodies for the driver tests: a sphere or a torus as one face bounded by its natural
// boundary, and a closed cylinder of a revolved band and two plane discs sharing its circle edges.
#pragma once
#include "PlateFaces.h"

#include "foundation/SpTtolerances.h"
#include "geometry/RevolutionPatches.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbSHELL.h"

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

// Radius R from z = 0 to z = h about the z axis.
inline SpTdbBODY* closedCylinder(SpTdbMODEL& model, double R, double h, SpTtolerances& tol)
{
    const double C[3] = {0, 0, 0}, a[3] = {0, 0, 1}, P0[3] = {R, 0, 0}, P1[3] = {R, 0, h};
    SpTdbFACE* band = makeFaceFromSurface(makeRevolvedLineSurface(C, a, P0, P1), tol, &model.names, nullptr);
    auto* body = new SpTdbBODY(band, &model, nullptr);
    SpTdbSHELL* shell = body->shells.head->value;
    std::vector<SpTdbEDGEuse*> circles;
    for (SpTpLiter<SpTdbEDGEuse> u(band->loops.head->value->uses); u.advance();) {
        SpTdbEDGEuse* use = u.item();
        if (!use->isVertexUse() && !use->edge()->isSeam() && use->edge()->start == use->edge()->end)
            circles.push_back(use);
    }
    for (SpTdbEDGEuse* use : circles) shell->addFace(discOn(model, use, R, tol), true);
    return body;
}

// The faces of every shell in order.
inline std::vector<SpTdbFACE*> facesOf(SpTdbBODY* body)
{
    std::vector<SpTdbFACE*> faces;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) faces.push_back(f.item());
    return faces;
}

} // namespace qvxtest
