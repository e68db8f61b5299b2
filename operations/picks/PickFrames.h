// The local character of a picked point on a curve, edge, surface or face: the curve's kind and
// vector there (tangent, line direction or plane normal), the surface's unit normal and whether it
// is flat there, each already mapped through the pick's instance path; and where a picked point
// entity or vertex lies.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTviewMATRIX.h"

#include <cstdint>

class SpTdbFACE;
class SpTdrawPATH;
class SpTentARGitem;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTpickENTpt;
class SpToper;

// World coordinates of a picked point entity, vertex or polygon vertex, through the path's
// transform when it has one; false, leaving point as it was, for any other entity or a polygon
// vertex the polygon does not have.
bool pickedPointLocation(const SpTentARGitem* item, const SpTdrawPATH* path, double* point);

// The instance path input i of argument a was picked under (null at the top level).
const SpTdrawPATH* pickedItemPath(const SpToper& operation, int32_t argument, int32_t i);

// The curve of a pick on a curve (kind 4), composite-curve segment (8) or edge (16); null for
// other picks.
SpTgeomBSPLcrv* pickedCurve(const SpTpickENTpt& pick);

// The curve's kind at the pick (1 curved, 2 locally straight, 4 a line, 8 locally planar, 16
// planar) and its vector: the unit tangent or direction, for the planar kinds the unit plane
// normal. The vector is mapped by the path (as a normal for the planar kinds); the transform is
// the path's (null when it has none). False when the curve at the pick gives nothing usable.
bool curvePickFrame(const SpTpickENTpt& pick, SpTgeomBSPLcrv*& curve, int& kind, double* vector,
                    SpTrefHOLDER<SpTviewMATRIX>& transform);

// The unit tangent at the picked parameter, mapped by the path as a direction.
bool curvePickTangent(const SpTpickENTpt& pick, SpTgeomBSPLcrv*& curve, double* tangent,
                      SpTrefHOLDER<SpTviewMATRIX>& transform);

// The unit normal at the picked (u, v) of a pick on a surface (kind 32) or face (64), turned for a
// face used in reverse, or of a facet (256: flat, no surface), mapped by the path's normal
// transform; flat when the larger absolute principal curvature there is below the linear accuracy
// (or cannot be found). False when no normal can be formed there.
bool surfacePickFrame(const SpTpickENTpt& pick, SpTgeomBSPLsrf*& surface, bool& flat, double* normal,
                      SpTrefHOLDER<SpTviewMATRIX>& transform);

// The unit normal of a facet pick (kind 256) in the polygon's own coordinates, turned as its
// corners run; false for other picks or a facet with no area.
bool facetPickNormal(const SpTpickENTpt& pick, double* normal);

// The surface of a pick on a surface entity (kind 32) or a face (64); null for other picks.
SpTgeomBSPLsrf* pickedSurface(const SpTpickENTpt& pick);

// The face of a face pick, else null.
SpTdbFACE* pickedFace(const SpTpickENTpt& pick);

// Kind tests of curvePickFrame's kinds.
inline bool isStraightKind(int kind) { return kind == 2 || kind == 4; }
inline bool isPlanarKind(int kind) { return kind == 8 || kind == 16; }
