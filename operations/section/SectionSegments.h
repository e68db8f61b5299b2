// The cut of a model by a plane: one set of straight float segments per crossed face or polygon
// occurrence, made by cutting the face mesher's triangles or the polygon's facets.
#pragma once
#include "algorithms/SectionChaining.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdrawPATH.h"

#include <cstdint>
#include <memory>
#include <vector>

class SpTdbBODY;
class SpTdbENTITY;
class SpTdbFACE;
class SpTdbMODEL;
class SpTdbPOLYGON;
class SpTdbTOPent;
class SpTtolerances;
struct SpTboxREC;

// The segments of one cut face or polygon occurrence, in the entity's own coordinates. Ends of
// kind 4 carry their edge parameter in edgeParams (two per segment, in end order).
struct SpTclipSEGset {
    std::vector<SpTsectionSEGMENT> segments;
    std::vector<float> edgeParams;
    int32_t kind = 0; // 0 face, 1 polygon facets
    SpTdbENTITY* source = nullptr;
    // Into world coordinates; null for the identity.
    SpTrefHOLDER<SpTviewMATRIX> transform;
    // The instances of the occurrence followed by the cut top entity (body, polygon or surface).
    std::unique_ptr<SpTdrawPATH> path;

    // A new slot and its parameter pair; drop it again with giveBack when it held nothing.
    SpTsectionSEGMENT& takeSlot();
    void giveBack();
};

// a x + b y + c z + d = 0 in the occurrence's coordinates (the transform maps them to world).
void transformPlane(const double* world, const SpTviewMATRIX* transform, double* local);
// True when the box's corners are not all strictly on one side; touching counts. False for an
// empty box.
bool planeStraddlesBox(const double* plane, const SpTboxREC* box);

// One triangle: the two ends where it crosses the plane (interpolated parameters), false unless
// there are exactly two.
bool cutTriangle(const double* plane, const double* const P[3], const double* const uv[3], SpTsectionSEGMENT& out);

// Faces of the body whose surface box the local plane crosses, meshed and cut; one set each,
// appended with the face as source. Returns the number added.
int32_t cutBodyFaces(SpTdbBODY& body, const double* localPlane, const SpTdrawPATH* path,
                     std::vector<SpTclipSEGset>& sets, SpTtolerances& tol);
// The facets of the polygon; true (a set appended) when any crossed.
bool cutFacets(SpTdbPOLYGON& polygon, const double* localPlane, std::vector<SpTclipSEGset>& sets);

// The cut of every shown body, polygon and free surface of the model, through instances once each.
// A free surface is cut through a single-face body made on its first cut; with a list, the body
// stays on the surface ("clipbody") for later cuts and the surface is listed once, until
// releaseClipBodies; without one, the body lives for this cut only.
std::vector<SpTclipSEGset> computeSectionSegments(SpTdbMODEL& model, const double* plane, SpTtolerances& tol,
                                                  std::vector<SpTrefHOLDER<SpTdbTOPent>>* clipSurfaces = nullptr);
// Takes the kept bodies off the listed surfaces and empties the list.
void releaseClipBodies(std::vector<SpTrefHOLDER<SpTdbTOPent>>& clipSurfaces);
