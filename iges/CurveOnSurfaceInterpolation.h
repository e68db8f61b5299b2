// Curves given in a surface's parameter space made into model-space curves (or re-fitted p-curves)
// by adaptive sampling and interpolation, one member per surface kind; the sample record kept on
// curves made for an Irit tessellation request; the p-curve refit the geometry calls.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/SpTgenLIST.h"
#include "foundation/SpTrCOUNT.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTigesOFFSETsurface;
class SpTigesRULEDsurface;
class SpTigesSURFACEofREVOLUTION;
class SpTigesTABULATEDcylinder;
class SpTtolerances;

// The samples a fitted model-space curve went through, hung on it under kInterpInfoAttr (a counted
// attribute) when an Irit tessellation request is in force.
class SpTmscINTERPinfo : public SpTrCOUNT {
public:
    // -1: no iso-parameter curve; 0 or 1: an iso-curve of its surface running in u or in v.
    int32_t index = -1;
    std::vector<double> parameters;
    std::vector<double> uvSamples;
    std::vector<double> modelPoints;
    std::vector<double> tangents;
    int32_t uvDimension = 3;
    int32_t pointDimension = 3;
    int32_t tangentDimension = 3;
};

constexpr const char* kInterpInfoAttr = "mscIntpIf";

// The file read is from Irit (sending system 17) and a tessellation accuracy is set.
bool hasIritTessRequest();

// out = du dS/du + dv dS/dv from an evaluation of point, dS/du and dS/dv (nine doubles).
void tangentFromUvDirection(const double* eval, const double* duv, double* out);

// The arguments every member takes: the curve's samples are read as (u, v); scale multiplies the
// surface size and parameter lengths; fitted pieces are appended to out with a reference each.
// guide and startGuide (parameter-space mode only) parameterise the pieces by a model-space curve.
// False when the sampling, a surface evaluation or a model-space tangent fails; the pieces
// finished before stay in out.
struct SpTinterpARGS {
    double scale = 1.0;
    SpTgeomBSPLcrv* guide = nullptr;
    const double* startGuide = nullptr;
    double meshTolerance = 0.0;
    bool parameterSpace = false;
    bool tangentsFromPoints = false;
};

bool interpolateOnOffsetSurface(SpTgeomBSPLcrv& curve, SpTigesOFFSETsurface& surface, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                SpTtolerances& tol, const SpTinterpARGS& args = {});
bool interpolateOnRuledSurface(SpTgeomBSPLcrv& curve, SpTigesRULEDsurface& surface, SpTrefLIST<SpTgeomBSPLcrv>& out,
                               SpTtolerances& tol, const SpTinterpARGS& args = {});
bool interpolateOnRevolutionSurface(SpTgeomBSPLcrv& curve, SpTigesSURFACEofREVOLUTION& surface,
                                    SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol,
                                    const SpTinterpARGS& args = {});
bool interpolateOnTabulatedCylinder(SpTgeomBSPLcrv& curve, SpTigesTABULATEDcylinder& surface,
                                    SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol,
                                    const SpTinterpARGS& args = {});
bool interpolateOnBsplineSurface(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                 SpTtolerances& tol, const SpTinterpARGS& args = {});

// A surface known to the caller only through its evaluation (point, dS/du, dS/dv at order 1, the
// point alone at order 0), its size, its parameter lengths and the parameter scale to push.
struct SpTinterpSURFACE {
    std::function<bool(const double* uv, int order, double* out)> eval;
    double size = 1.0;
    double lengthU = 1.0, lengthV = 1.0;
    double parameterScale = 1.0;
};
bool interpolateOnEvaluatedSurface(SpTgeomBSPLcrv& curve, const SpTinterpSURFACE& surface,
                                   SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol, const SpTinterpARGS& args = {});

// Degree-2 p-curves following the curve on the surface, parameterised by the curve's parameter
// or, with a guide, by the guide's: the B-spline member in parameter-space mode.
bool refitPcurve(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double scale, SpTrefLIST<SpTgeomBSPLcrv>& out,
                 SpTtolerances& tol, double meshTolerance, SpTgeomBSPLcrv* guide, const double* startGuide);

// Fills the geometry's p-curve refit hook with refitPcurve.
void installIgesGeometryHooks();
