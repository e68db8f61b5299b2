// The model entities of VRML geometry, shared by the VRML 2 and VRML 1 nodes: box meshes, exact
// cone, cylinder and sphere bodies (axis along y, centred at the origin), face-set meshes,
// line-set polylines and point-set points.
#pragma once
#include "formats/vrml/SpTvrmlREADLN.h"

#include <cstdint>
#include <string>
#include <vector>

class SpTdbMODEL;
class SpTdbTOPent;
class SpTpolyMESH;

SpTdbTOPent* makeBoxPolygon(SpTdbMODEL* model, double x, double y, double z, const std::u16string& name);
// One solid (side and bottom), or one open body of the face kept.
std::vector<SpTdbTOPent*> makeConeBodies(SpTdbMODEL* model, double r, double h, bool side, bool bottom);
// One body with the side and the discs kept; without the side one body per disc.
std::vector<SpTdbTOPent*> makeCylinderBodies(SpTdbMODEL* model, double r, double h, bool side, bool bottom, bool top);
SpTdbTOPent* makeSphereBody(SpTdbMODEL* model, double r, const std::u16string& name);
// Faces split at -1 entries; a face holding an index outside the points adds nothing.
void addFaceSetFacets(SpTpolyMESH& mesh, const std::vector<int32_t>& coordIndex, bool convex);
// Null when no face gives a facet.
SpTdbTOPent* makeFaceSetPolygon(SpTdbMODEL* model, const SpTvrmlTUPLES& points, const std::vector<int32_t>& coordIndex,
                                bool convex, const std::u16string& name);
void makeLineSetCurves(SpTdbMODEL* model, std::vector<SpTdbTOPent*>& out, const std::vector<int32_t>& coordIndex,
                       const SpTvrmlTUPLES& points);
void makePointSetPoints(SpTdbMODEL* model, std::vector<SpTdbTOPent*>& out, int32_t start, int32_t count,
                        const SpTvrmlTUPLES& points);
