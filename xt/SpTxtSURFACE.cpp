// Fields and references of the XT surface nodes.
#include "xt/SpTxtSURFACE.h"

#include <cmath>

#include "foundation/VectorMath.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"

namespace {

constexpr int32_t limitCode = 41;
constexpr int32_t blendCode = 56;
constexpr int32_t bsplineSurfaceCode = 66;
constexpr int32_t surfaceDataCode = 125;
constexpr int32_t nurbsSurfaceCode = 126;

const char* const planeNames[] = {"pvec", "normal", "x_axis", "sense"};
SpTxtFIELDnames planeFields(planeNames);
const char* const cylinderNames[] = {"pvec", "axis", "radius", "x_axis", "sense"};
SpTxtFIELDnames cylinderFields(cylinderNames);
const char* const coneNames[] = {"pvec", "axis", "radius", "sin_half_angle", "cos_half_angle", "x_axis", "sense"};
SpTxtFIELDnames coneFields(coneNames);
const char* const sphereNames[] = {"centre", "axis", "x_axis", "radius", "sense"};
SpTxtFIELDnames sphereFields(sphereNames);
const char* const torusNames[] = {"centre", "axis", "x_axis", "major_radius", "minor_radius", "sense"};
SpTxtFIELDnames torusFields(torusNames);
const char* const blendNames[] = {"blend_type", "surface", "spine", "range", "start", "end", "sense"};
SpTxtFIELDnames blendFields(blendNames);
const char* const blendBoundNames[] = {"boundary", "blend", "sense"};
SpTxtFIELDnames blendBoundFields(blendBoundNames);
const char* const offsetNames[] = {"surface", "offset", "sense"};
SpTxtFIELDnames offsetFields(offsetNames);
const char* const sweptNames[] = {"section", "sweep", "sense"};
SpTxtFIELDnames sweptFields(sweptNames);
const char* const spunNames[] = {"profile", "base", "axis", "start_param", "end_param", "start", "end", "x_axis", "sense"};
SpTxtFIELDnames spunFields(spunNames);
const char* const cpsNames[] = {"bspline", "sense"};
SpTxtFIELDnames cpsFields(cpsNames);
const char* const bsurfNames[] = {"nurbs", "data", "sense"};
SpTxtFIELDnames bsurfFields(bsurfNames);

const double noDirection[3] = {0, 0, 0};
// The sine and cosine of a cone must make a unit pair.
constexpr double coneAngleTolerance = 1e-9;

void defaultAxis(bool hasAxis, const double* axis, double* xAxis)
{
    if (!hasAxis) perpendicularUnitVector(axis, xAxis);
}

} // namespace

SpTxtPLANE::SpTxtPLANE() : SpTxtSURFACE(50), plane(noDirection, noDirection, noDirection, 1, 0) {}

SpTxtFIELDnames* SpTxtPLANE::fieldNames() const { return &planeFields; }

int32_t SpTxtPLANE::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeVector(plane.origin, v); break;
    case 1: takeUnitVector(plane.normal, v); break;
    case 2: hasAxis = takeOptionalAxis(plane.xDirection, v, true) || hasAxis; break;
    case 3: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtPLANE::endFields() { defaultAxis(hasAxis, plane.normal, plane.xDirection); }

SpTxtFIELDnames* SpTxtCYLINDER::fieldNames() const { return &cylinderFields; }

int32_t SpTxtCYLINDER::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeVector(pvec, v); break;
    case 1: takeUnitVector(axis, v); break;
    case 2:
        requireRange(v.reals[0] > 0);
        radius = v.reals[0];
        break;
    case 3: hasAxis = takeOptionalAxis(xAxis, v, true) || hasAxis; break;
    case 4: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtCYLINDER::endFields() { defaultAxis(hasAxis, axis, xAxis); }

SpTxtFIELDnames* SpTxtCONE::fieldNames() const { return &coneFields; }

int32_t SpTxtCONE::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    const double x = v.reals[0];
    switch (position) {
    case 0: takeVector(pvec, v); break;
    case 1: takeUnitVector(axis, v); break;
    case 2:
        requireRange(x >= 0);
        radius = x;
        break;
    case 3:
        requireRange(x >= 0 && x <= 1);
        sinHalfAngle = x;
        break;
    case 4:
        requireRange(x >= 0 && x <= 1 && std::fabs(sinHalfAngle * sinHalfAngle + x * x - 1.0) <= coneAngleTolerance);
        cosHalfAngle = x;
        break;
    case 5: hasAxis = takeOptionalAxis(xAxis, v, true) || hasAxis; break;
    case 6: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtCONE::endFields() { defaultAxis(hasAxis, axis, xAxis); }

SpTxtFIELDnames* SpTxtSPHERE::fieldNames() const { return &sphereFields; }

int32_t SpTxtSPHERE::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeVector(centre, v); break;
    case 1: takeVector(axis, v); break;
    case 2: hasAxis = takeOptionalAxis(xAxis, v, false) || hasAxis; break;
    case 3:
        requireRange(v.reals[0] > 0);
        radius = v.reals[0];
        break;
    case 4: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtSPHERE::endFields() { defaultAxis(hasAxis, axis, xAxis); }

SpTxtFIELDnames* SpTxtTORUS::fieldNames() const { return &torusFields; }

int32_t SpTxtTORUS::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeVector(centre, v); break;
    case 1: takeUnitVector(axis, v); break;
    case 2: hasAxis = takeOptionalAxis(xAxis, v, true) || hasAxis; break;
    case 3: majorRadius = v.reals[0]; break;
    case 4:
        requireRange(v.reals[0] >= 0);
        minorRadius = v.reals[0];
        break;
    case 5: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtTORUS::endFields() { defaultAxis(hasAxis, axis, xAxis); }

SpTxtFIELDnames* SpTxtBLENDedge::fieldNames() const { return &blendFields; }

int32_t SpTxtBLENDedge::storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0:
        // Rolling ball or envelope.
        requireRange(v.character == 'R' || v.character == 'E');
        blendType = v.character;
        break;
    case 1:
        if (valueIndex < 2) takeUntested(surface[valueIndex], v);
        break;
    case 2: takeUntested(spine, v); break;
    case 3:
        if (valueIndex < 2) range[valueIndex] = v.reals[0];
        break;
    case 4: takePointer(start, v, context, limitCode); break;
    case 5: takePointer(end, v, context, limitCode); break;
    case 6: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtBLENDedge::resolvePointers(SpTxtFILEcontext& context)
{
    surface[0].resolve(context, XtFamily::surfaces(), *this, "surface");
    surface[1].resolve(context, XtFamily::surfaces(), *this, "surface");
    spine.resolve(context, XtFamily::curves(), *this, "spine");
    start.resolve(context, XtFamily::of(limitCode), *this, "start");
    end.resolve(context, XtFamily::of(limitCode), *this, "end");
}

SpTxtFIELDnames* SpTxtBLENDbound::fieldNames() const { return &blendBoundFields; }

int32_t SpTxtBLENDbound::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0: boundary = v.integer; break;
    case 1: takePointer(blend, v, context, blendCode); break;
    case 2: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtBLENDbound::resolvePointers(SpTxtFILEcontext& context)
{
    blend.resolve(context, XtFamily::of(blendCode), *this, "blend");
}

SpTxtFIELDnames* SpTxtOFFSET::fieldNames() const { return &offsetFields; }

int32_t SpTxtOFFSET::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeUntested(surface, v); break;
    case 1: offset = v.reals[0]; break;
    case 2: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtOFFSET::resolvePointers(SpTxtFILEcontext& context)
{
    surface.resolve(context, XtFamily::surfaces(), *this, "surface");
}

SpTxtFIELDnames* SpTxtSWEPT::fieldNames() const { return &sweptFields; }

int32_t SpTxtSWEPT::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeUntested(section, v); break;
    case 1: takeUnitVector(sweep, v); break;
    case 2: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtSWEPT::resolvePointers(SpTxtFILEcontext& context)
{
    section.resolve(context, XtFamily::curves(), *this, "section");
}

SpTxtFIELDnames* SpTxtSPUN::fieldNames() const { return &spunFields; }

int32_t SpTxtSPUN::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeUntested(profile, v); break;
    case 1: takeVector(base, v); break;
    case 2: takeUnitVector(axis, v); break;
    case 3: startParam = v.reals[0]; break;
    case 4: endParam = v.reals[0]; break;
    case 5: takeVector(start, v); break;
    case 6: takeVector(end, v); break;
    // Kept as read, the null real included: the spun conversion decides.
    case 7: takeVector(xAxis, v); break;
    case 8: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtSPUN::resolvePointers(SpTxtFILEcontext& context)
{
    profile.resolve(context, XtFamily::curves(), *this, "profile");
}

SpTxtFIELDnames* SpTxtCPS::fieldNames() const { return &cpsFields; }

int32_t SpTxtCPS::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    if (position == 0)
        takePointer(bspline, v, context, bsplineSurfaceCode);
    else
        takeSense(sense, v);
    return 1;
}

void SpTxtCPS::resolvePointers(SpTxtFILEcontext& context)
{
    bspline.resolve(context, XtFamily::of(bsplineSurfaceCode), *this, "bspline");
}

SpTxtFIELDnames* SpTxtBsurf::fieldNames() const { return &bsurfFields; }

int32_t SpTxtBsurf::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0: takePointer(nurbs, v, context, nurbsSurfaceCode); break;
    case 1: takePointer(data, v, context, surfaceDataCode); break;
    case 2: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtBsurf::resolvePointers(SpTxtFILEcontext& context)
{
    nurbs.resolve(context, XtFamily::of(nurbsSurfaceCode), *this, "nurbs");
    data.resolve(context, XtFamily::of(surfaceDataCode), *this, "data");
}
