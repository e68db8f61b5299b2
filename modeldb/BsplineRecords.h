// The inline native records of B-spline curves and surfaces: the form of every curve and surface
// held by an entity, edge, edge use, face or annotation in the native model file.
#pragma once
#include <cstdint>

class SpTdbREADstream;
class SpTdbWRITEstream;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;

// The form or kind code that stands for an absent curve or surface (files after version 90).
constexpr int32_t kAbsentGeometryCode = 255;

// A null curve is the int32 255 alone.
bool writeBsplineCurve(SpTdbWRITEstream& out, const SpTgeomBSPLcrv* curve);
// False for a record that is cut short or holds sizes, flags or knots no curve can have; the
// curve is then null. A null curve with true is the absent form. The new curve has count 0.
bool readBsplineCurve(SpTdbREADstream& in, SpTgeomBSPLcrv*& curve);
SpTgeomBSPLcrv* readBsplineCurve(SpTdbREADstream& in);

bool writeBsplineSurface(SpTdbWRITEstream& out, const SpTgeomBSPLsrf* surface);
// As for curves; an offset surface comes back as an offset surface.
bool readBsplineSurface(SpTdbREADstream& in, SpTgeomBSPLsrf*& surface);
SpTgeomBSPLsrf* readBsplineSurface(SpTdbREADstream& in);
