// B-rep edges (SpTdbEDGE): a 3-D curve between two counted vertices, the entry to the partner
// ring of its uses, and the questions other subsystems ask of an edge.
#pragma once
#include "modeldb/SpTdbENTITY.h"

#include <vector>

class SpTcolor;
class SpTdbEDGEuse;
class SpTdrawPATH;
class SpTdbFACE;
class SpTdbLOOP;
class SpTdbVERTEX;
template <class T> class SpTbasicARRAY;
class SpTgeomBSPLcrv;
class SpTtolerances;
struct SpTboxREC;

class SpTdbEDGE : public SpTdbENTITY {
public:
    SpTdbEDGE();
    // References both vertices and the curve and enters the edge in the vertices' edge lists
    // (once for a closed edge).
    SpTdbEDGE(SpTdbVERTEX* start, SpTdbVERTEX* end, SpTgeomBSPLcrv* curve, SpTdbNAMEregistry* registry,
              const char16_t* name);
    // A copy into another model: deep copy of the curve, shared vertices through cloneShared.
    SpTdbEDGE(const SpTdbEDGE& source, SpTdbNAMEregistry* registry);
    ~SpTdbEDGE() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    bool isInModelDisplayList() const override { return true; }
    bool checkNativeLinks() const;
    // Files of version 90 and older name a curve entity; its curve is taken after the read.
    void takeOldCurve();

    SpTdbEDGE* cloneShared(SpTdbNAMEregistry* registry);

    // The first use and its partner (each may be null); returns the partner.
    SpTdbEDGEuse* getUses(SpTdbEDGEuse*& first, SpTdbEDGEuse*& partner) const;
    SpTdbEDGEuse* otherUse(const SpTdbEDGEuse* use) const;
    SpTdbEDGEuse* findUseOnFace(const SpTdbFACE* face) const;
    // The highlight of the edge on the path, from its faces' picks: the face of the partner use
    // when that one is picked there, else the face of the first use (-1 when neither is). Kept in
    // colorIndex until the drawing resets it.
    void updateHighlightIndex(const SpTdrawPATH* path);
    // The pick colour of colorIndex, or null when it is -1.
    SpTcolor* highlightColor() const;
    bool isFree() const;
    bool isSeam() const;
    bool isNonManifold() const;
    SpTdbENTITY* getTopEntity() const;
    SpTboxREC* getCurveBox() const;
    double maxPcurveDeviation(int which, SpTtolerances& tol);
    // The largest distance of six curve points from the sampled uses' faces near their chains;
    // -1 when a use to be sampled has no chain.
    double maxSurfaceDistance(int which, SpTtolerances& tol);
    // True when, at one of six samples, the two faces' normals agree within about a degree (and
    // for a seam or a use without chain); distance gets the chains' largest stray from the curve.
    bool isSmoothAcrossFaces(double* distance, SpTtolerances& tol);

    void setCurve(SpTgeomBSPLcrv* newCurve);
    void setStartVertex(SpTdbVERTEX* vertex);
    void setEndVertex(SpTdbVERTEX* vertex);
    // Swaps the ends, reverses the curve and flips the sense of every use of the partner ring.
    void reverse();
    // Turns the curve in place when its ends lie at the opposite vertices (EdgeCurveOrientation.cpp);
    // nothing for an edge whose ends are one vertex. Only this edge's curve changes.
    void orientCurveToVertices(double accuracy);

    // ---- topology edits (EdgeSplitting.cpp) ----
    // Unlinks the use from the partner ring; it no longer names this edge or a partner.
    void removeUse(SpTdbEDGEuse* use);
    // Moves the first use onto the other (free) edge as its first use's partner, flipped for
    // relation 1; its chain is fitted to the other edge's range (refit) or cleared. Returns other.
    SpTdbEDGE* moveUseOnto(int relation, SpTdbEDGE* other, bool refit, SpTtolerances& tol);
    // Splits the curve at the parameters into a chain of new edges and new vertices (named in the
    // model's registry), replacing the first use and its partner by chains of new uses; false
    // when a split failed (nothing changed at the first parameter, split up to a later one).
    bool splitAtParameters(const double* params, int count, SpTdbMODEL* model, SpTtolerances& tol,
                           SpTbasicARRAY<SpTdbVERTEX*>* newVertices, SpTbasicARRAY<SpTdbEDGE*>* newEdges);
    // Removes an edge whose curve shrank to a point: faces left without a loop leave their shell
    // and loops left without a use leave their face. Each face and loop reported carries one
    // reference for the caller to release.
    void collapse(SpTdbFACE* faces[2], SpTdbLOOP* loops[2]);

    uint32_t displayList = 0;
    SpTdbVERTEX* start = nullptr;
    SpTdbVERTEX* end = nullptr;
    SpTdbEDGEuse* firstUse = nullptr;
    uint8_t visited = 0;
    int8_t colorIndex = -1;
    SpTgeomBSPLcrv* curve = nullptr;
    // The tessellation's display points (freed through its hook).
    void* displayPoints = nullptr;

protected:
    bool blankedOnPathOwn(const SpTdrawPATH* path) const override;

private:
    SpTdbENTITY* oldCurveEntity = nullptr;
    void rebindEnd(SpTdbVERTEX*& slot, SpTdbVERTEX*& other, SpTdbVERTEX* vertex, bool atStart);
};

// Where the edge point at t lies on the use's face, refined on the surface from the use's chain
// (EdgeQueries.cpp): 1 with uv, foot point and distance; 8 without a chain (uv the surface's
// lower corner, nothing else written).
int findFaceUvOfEdgePoint(double t, SpTdbEDGEuse* use, double* uv, double* foot, double* distance,
                          SpTtolerances& tol);
// distance: as closestPointOnPcurves gives it.
int findPcurveUvOfEdgePoint(double t, SpTdbEDGEuse* use, double* uv, SpTtolerances& tol, double* pcurveParam,
                            int* pieceIndex, double* distance = nullptr);
// The uses whose chains the edge samples (which: 1 first, 2 partner, 3 both; one use of a seam);
// false when a use to be sampled has no chain.
bool usesToSample(const SpTdbEDGE& edge, int which, std::vector<SpTdbEDGEuse*>& out);
