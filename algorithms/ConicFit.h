// Fitting a chain of conic arcs and straight pieces (one rational quadratic 2-D B-spline)
// through an ordered run of 2-D points, within a per-axis tolerance.
#pragma once

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// Asks that every conic piece also stays within tol3d in space: the surface evaluated at the
// fitted 2-D points against the run's own 3-D points (3 doubles each, same numbering).
struct SpTfitCHECK3d {
    SpTgeomBSPLsrf* surface;
    const double* points3d;
    double tol3d;
};

// points and tangents: count 2-D points and unit tangents; params: the parameter each point
// gets, or null for chord lengths; tolerances: (u, v). A new curve with no reference taken;
// null only for fewer than two points. ctx serves the 3-D check alone. The geometry reaches it
// without the check through the fitPcurveThroughPoints hook.
SpTgeomBSPLcrv* fitPcurveThroughPointsChecked(const double* points, const double* tangents, const double* params,
                                       int count, const double* tolerances, SpTtolerances& ctx,
                                       const SpTfitCHECK3d* check3d);
