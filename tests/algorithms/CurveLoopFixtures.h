// Face boundaries in space for the patch and angle tests: a loop whose edges are given 3-D curves
// (each use running along its curve, a vertex at every junction), held by the model that names them.
#pragma once
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace qvxtest {

// The curves run head to tail; each junction gets the vertex at the previous curve's end.
inline SpTdbLOOP* loopOfCurves(SpTdbNAMEregistry* names, const std::vector<SpTgeomBSPLcrv*>& curves)
{
    auto* loop = new SpTdbLOOP(names, nullptr);
    std::vector<SpTdbVERTEX*> starts;
    for (SpTgeomBSPLcrv* c : curves) {
        double p[3];
        c->getStartPoint(p);
        starts.push_back(new SpTdbVERTEX(p, names, nullptr));
    }
    for (size_t i = 0; i < curves.size(); ++i) {
        auto* e = new SpTdbEDGE(starts[i], starts[(i + 1) % curves.size()], curves[i], names, nullptr);
        new SpTdbEDGEuse(e, loop, nullptr, true, names, nullptr, false);
    }
    return loop;
}

inline SpTgeomBSPLcrv* segment(std::initializer_list<double> a, std::initializer_list<double> b)
{
    return makeLineBspline(a.begin(), b.begin(), 1, 3, false);
}

// Arc about the line (centre, axis) from the point at angle a0 (radians from x towards axis x x)
// over the signed sweep; x is a unit vector normal to the axis.
inline SpTgeomBSPLcrv* arcAbout(const double* centre, const double* axis, const double* x, double radius, double a0,
                                double sweep)
{
    double y[3], start[3], normal[3];
    crossProduct(y, axis, x);
    for (int k = 0; k < 3; ++k) {
        start[k] = centre[k] + radius * (std::cos(a0) * x[k] + std::sin(a0) * y[k]);
        normal[k] = sweep < 0 ? -axis[k] : axis[k];
    }
    return makeCircularArc(centre, start, normal, std::fabs(sweep));
}

// Arc of the circle of radius r at height z about the z axis, from angle a0 over sweep.
inline SpTgeomBSPLcrv* zArc(double r, double z, double a0, double sweep)
{
    const double c[3] = {0, 0, z}, axis[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    return arcAbout(c, axis, x, r, a0, sweep);
}

inline double* pointAt(double* out, double r, double angle, double z)
{
    out[0] = r * std::cos(angle);
    out[1] = r * std::sin(angle);
    out[2] = z;
    return out;
}

// The boundary of the patch of the cylinder of radius r about z over angles [a0, a0 + sweep] and
// heights [z0, z1]: bottom arc, side line, top arc back, side line down.
inline std::vector<SpTgeomBSPLcrv*> cylinderPatchBoundary(double r, double a0, double sweep, double z0, double z1)
{
    double p[4][3];
    pointAt(p[0], r, a0, z0);
    pointAt(p[1], r, a0 + sweep, z0);
    pointAt(p[2], r, a0 + sweep, z1);
    pointAt(p[3], r, a0, z1);
    return {zArc(r, z0, a0, sweep), makeLineBspline(p[1], p[2], 1, 3, false), zArc(r, z1, a0 + sweep, -sweep),
            makeLineBspline(p[3], p[0], 1, 3, false)};
}

// The loops of one face with the model that names them; frame starts as the world frame.
struct FaceLoops {
    SpTdbMODEL model;
    SpTbasicARRAY<SpTdbLOOP*> loops;
    std::vector<SpTrefHOLDER<SpTdbLOOP>> held;
    double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    void add(const std::vector<SpTgeomBSPLcrv*>& curves)
    {
        held.emplace_back(loopOfCurves(&model.names, curves));
        loops.append(held.back().get());
    }
};

} // namespace qvxtest
