// What the B-rep topology asks of higher layers, as hooks they fill: the curve box structure of
// loops (curve intersection), the tessellation caches of edges and uses, and the conversion marks
// of copies. Null members do nothing (a loop then builds no box structure).
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

class SpTattriLIST;
class SpTcrvCRVintsec;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTrCOUNT;
class SpTtolerances;
template <class T> class SpTrefARRAY;

struct SpTtopologyHOOKS {
    // A box structure over count 2-D curves, which it does not own; freed with freeCurveBoxes.
    SpTcrvCRVintsec* (*buildCurveBoxes)(SpTgeomBSPLcrv* const* curves, int32_t count) = nullptr;
    void (*freeCurveBoxes)(SpTcrvCRVintsec* boxes) = nullptr;
    // The tessellation's display points of an edge and polyline of a use.
    void (*freeEdgeDisplayPoints)(void* cache) = nullptr;
    void (*freeUsePolyline)(void* cache) = nullptr;
    // The surface point nearest the point, refined from *uv (the global search when that finds
    // nothing nearer than *distance, which comes back as the best distance): 1 or 8. hint is the
    // 3-D way a curve through the point runs, or null; size is the searches' length scale.
    int (*refineSurfacePoint)(SpTgeomBSPLsrf& surface, const double* point, double* uv, double* foot,
                              double* distance, SpTtolerances& tol, double size, const double* hint) = nullptr;
    // The parameters on the edge curve where the cutter crosses it within the distance tolerance,
    // away from the edge curve's ends and not tangentially: 1 with them appended, or 2 (nothing
    // appended) when the cutter runs along the edge curve or, with shallow, crosses it at a
    // shallow angle.
    int (*cutterCrossings)(SpTgeomBSPLcrv& cutter, SpTgeomBSPLcrv& edgeCurve, double distanceTolerance, bool shallow,
                           std::vector<double>& params, SpTtolerances& tol) = nullptr;
    // Marks the list "cnvtEnt" with the counterpart in the current conversion frame; false when
    // no frame is open (the counterpart is then not shared by later copies).
    bool (*markConverted)(SpTattriLIST& list, SpTrCOUNT* counterpart) = nullptr;
    // The place on a chain of count p-curve pieces (not owned) whose surface point lies nearest
    // the point, or on the plane through it normal to the direction, refined from (*t, *piece):
    // 1 converged, 4 the best place seen, 8 without pieces.
    int (*pcurveChainClosestPoint)(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv* const* pieces, int32_t count,
                                   const double* point, const double* direction, double* t, int* piece,
                                   double* distance, SpTtolerances& tol) = nullptr;
    // The curve carried into the surface's parameter space, its p-curves appended to out with a
    // reference each: 1 made, 8 no samples, else the failing step's status, with 0x40000000
    // added when the start lay at a collapsed side; error gets the largest sample distance or
    // -1. size is the closest-point searches' length scale. The curve is left as it came.
    int (*computePcurveOnSurface)(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double tolerance, double size,
                                  SpTrefARRAY<SpTgeomBSPLcrv>& out, SpTtolerances& tol, double* error) = nullptr;
    // The same marched from a start (u, v) known for the curve's start point.
    int (*computePcurveFromStart)(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double tolerance,
                                  SpTtolerances& tol, double size, SpTrefARRAY<SpTgeomBSPLcrv>& out,
                                  const double* startUv) = nullptr;
};
extern SpTtopologyHOOKS topologyHooks;

// The counterpart a conversion mark on the list names, null when unmarked.
SpTrCOUNT* convertedCounterpart(const SpTattriLIST& list);

class SpTdbENTITY;
class SpTdbREADstream;

// A reference that must be null or name an entity of the type code.
bool readRefOfType(SpTdbREADstream& in, SpTdbENTITY*& entity, int32_t type);
// A count of references, checked against the bytes left before anything is made from it.
bool readRefCount(SpTdbREADstream& in, int32_t& count);

// Which owner lists which item after a native read (shells their faces, faces their loops), so
// that an item's owner pointer is checked against its owner's list in constant time.
class SpTlistedPAIRS {
public:
    void add(const void* owner, const void* item) { m_pairs.emplace(owner, item); }
    bool has(const void* owner, const void* item) const { return m_pairs.count({owner, item}) > 0; }

private:
    struct Hash {
        size_t operator()(const std::pair<const void*, const void*>& p) const
        {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    std::unordered_set<std::pair<const void*, const void*>, Hash> m_pairs;
};

// ---- what faces, shells and bodies ask of higher layers -------------------------------------
class SpTdbBODY;
class SpTdbFACE;
class SpTdbLOOP;
class SpTdbSHELL;
class SpTdrawPATH;
class SpTdbNAMEregistry;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTviewMATRIX;
class SpTwstr;
class SpTworkPOOL;
class SpTahole;
template <class T> class SpTbasicARRAY;

struct SpTbrepHOOKS {
    // The natural boundary of the surface's parameter rectangle as a new loop (count 0).
    SpTdbLOOP* (*makeSurfaceBoundaryLoop)(SpTgeomBSPLsrf& surface, SpTtolerances& tol, double matchTolerance,
                                          SpTdbNAMEregistry* registry) = nullptr;
    // A loop from ordered 3-D curves (ends paired, vertices merged, free edges reused unless
    // keepJointsDistinct); null when no usable curve is given.
    SpTdbLOOP* (*makeLoopFromCurves)(const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves, SpTbasicARRAY<SpTwstr>& edgeNames,
                                     const char16_t* loopName, SpTdbNAMEregistry* registry, double* largestGap,
                                     SpTtolerances& tol, double sampling, const SpTbasicARRAY<SpTgeomBSPLcrv*>* pcurves,
                                     bool keepJointsDistinct) = nullptr;
    // The p-curve and loop preparation of a new body: 1 when the body is usable.
    int (*preparePcurvesAndLoops)(SpTdbBODY& body, bool keepTopology, int readerMode, SpTtolerances& tol) = nullptr;
    // Adds the face's integral of the quantity to sums (broken or degenerate faces are skipped by
    // the caller); the matrix, when given, applies to a copy of the surface.
    void (*integrateFace)(SpTdbFACE& face, const SpTviewMATRIX* matrix, int quantity, double accuracy,
                          double* sums, SpTtolerances& tol) = nullptr;
    // Adds the shell's faces' integrals to sums on the pool, faces sharing an edge never at once;
    // the shell belongs to a body.
    void (*integrateShellFaces)(SpTdbSHELL& shell, const SpTviewMATRIX* matrix, int quantity, double accuracy,
                                double* sums, SpTworkPOOL& pool, SpTtolerances& tol) = nullptr;
    // The area centroid (x, y, z) and the area of one face, through the path's transform when
    // given; false when the face cannot be measured.
    bool (*faceAreaCentroid)(SpTdbFACE& face, const SpTdrawPATH* path, double* out, SpTtolerances& tol) = nullptr;
    // The meshes integration over meshes reads, and their removal.
    void (*tessellateBodyFaces)(SpTdbBODY& body, double extent, SpTworkPOOL& pool) = nullptr;
    // The same for the listed faces alone: the others get no grid, and an edge between two of
    // them no points.
    void (*tessellateBodyFaceList)(SpTdbBODY& body, double extent, SpTworkPOOL& pool,
                                   const std::vector<SpTdbFACE*>& faces) = nullptr;
    void (*clearBodyTessellation)(SpTdbBODY& body) = nullptr;
    void (*freeFaceMesh)(void* mesh) = nullptr;
    // A frame of conversion marks around a body copy, so that shared vertices and edges are copied once.
    void (*pushConversionFrame)(int32_t growStep) = nullptr;
    void (*popConversionFrame)() = nullptr;
    // The hole search: the recognised surface of a face that can bound a hole (counted; null
    // otherwise) with its type bits; a hole grown from a candidate face (null when it forms
    // none); its faces; the completion of the found holes.
    SpTrCOUNT* (*classifyHoleFace)(SpTdbFACE& face, SpTtolerances& tol, int32_t* typeBits) = nullptr;
    SpTahole* (*growHoleFromFace)(SpTdbFACE& face, SpTtolerances& tol) = nullptr;
    void (*holeFaces)(SpTahole* hole, SpTbasicARRAY<SpTdbFACE*>& faces) = nullptr;
    void (*completeHoleArray)(SpTbasicARRAY<SpTahole*>& holes, SpTtolerances& tol) = nullptr;
};
extern SpTbrepHOOKS brepHooks;
