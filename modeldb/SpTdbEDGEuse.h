// B-rep edge uses (SpTdbEDGEuse): one side of an edge in a loop, or a vertex use (sense -1), with
// its partner ring, its place in the loop ring and its chain of parameter-space curves.
#pragma once
#include "foundation/SpTgenLIST.h"
#include "modeldb/SpTdbENTITY.h"

#include <vector>

class SpTdbEDGE;
class SpTdbEDGEuse;
class SpTdbFACE;
class SpTdbLOOP;
class SpTdbVERTEX;
class SpTgeomBSPLcrv;
class SpTdbBODY;
class SpTgeomBSPLsrf;
class SpTtolerances;

// Added to computePcurve's result when the use's edge has shrunk to a point.
inline constexpr int kEdgeCollapsed = 0x40000000;

// The chain a use keeps under "splPscs" (a not-owned pointer attribute) while its own chain
// runs in another parameterisation of the face; measurements against the B-spline surface
// swap it in. The chain is the first member.
struct SpTsplitPCURVES {
    SpTrefLIST<SpTgeomBSPLcrv> pieces;
};

// The chain kept under "splPscs", null when none.
SpTsplitPCURVES* findSplitPcurves(const SpTdbEDGEuse* use);
// Keeps a copy of the use's chain (a reference per piece) under "splPscs"; false, nothing added,
// when a chain is kept already (it is the one that runs on the B-spline surface).
bool keepSplitPcurves(SpTdbEDGEuse* use);
// Frees the kept chain and removes the attribute, which does not own it; false when none.
bool releaseSplitPcurves(SpTdbEDGEuse* use);
// The same for every use of the body's faces.
void releaseSplitPcurvesOfBody(const SpTdbBODY* body);

// Swaps a use's "splPscs" chain in for its own chain (nothing when it has none) and back when it
// goes out of scope.
class SpTsplitPcurveSWAP {
public:
    explicit SpTsplitPcurveSWAP(SpTdbEDGEuse* use);
    ~SpTsplitPcurveSWAP();
    SpTsplitPcurveSWAP(const SpTsplitPcurveSWAP&) = delete;
    SpTsplitPcurveSWAP& operator=(const SpTsplitPcurveSWAP&) = delete;

private:
    SpTdbEDGEuse* m_use = nullptr;
    SpTsplitPCURVES* m_saved = nullptr;
};

class SpTdbEDGEuse : public SpTdbENTITY {
public:
    using RingNode = SpTlistNODE<SpTdbEDGEuse*>;

    SpTdbEDGEuse();
    // Sense 0 when sameDirection, else 1; appended to the loop; becomes the edge's first use.
    // inPartnerRing inserts it just before the partner in the partner's ring; without it the two
    // become partners of each other.
    SpTdbEDGEuse(SpTdbEDGE* edge, SpTdbLOOP* loop, SpTdbEDGEuse* partner, bool sameDirection,
                 SpTdbNAMEregistry* registry, const char16_t* name, bool inPartnerRing);
    // Placed right after the node's use in its loop (outside any loop without a node).
    SpTdbEDGEuse(SpTdbEDGE* edge, RingNode* after, SpTdbEDGEuse* partner, bool sameDirection,
                 SpTdbNAMEregistry* registry, const char16_t* name);
    // Vertex uses: after the node, or appended to the loop (its boxes kept).
    SpTdbEDGEuse(SpTdbVERTEX* vertex, RingNode* after, SpTgeomBSPLcrv* pcurve, SpTdbNAMEregistry* registry,
                 const char16_t* name);
    SpTdbEDGEuse(SpTdbVERTEX* vertex, SpTdbLOOP* loop, SpTgeomBSPLcrv* pcurve, SpTdbNAMEregistry* registry,
                 const char16_t* name);
    // A copy into another model; the loop copy places it.
    SpTdbEDGEuse(const SpTdbEDGEuse& source, SpTdbNAMEregistry* registry);
    ~SpTdbEDGEuse() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    // Files of version 90 and older name curve entities; their curves are taken after the read.
    void takeOldCurves();

    bool isVertexUse() const { return sense == -1; }
    // The edge, or null for a vertex use; the vertex of a vertex use.
    SpTdbEDGE* edge() const;
    SpTdbVERTEX* vertex() const;
    SpTdbENTITY* getEdge() const { return edgeOrVertex; }
    SpTdbEDGEuse* getPartner() const { return partner; }
    SpTdbFACE* getFace() const;
    SpTdbFACE* getPartnerFace() const;
    SpTgeomBSPLsrf* getSurface() const;
    SpTdbEDGEuse* getNextInLoop() const;
    SpTdbEDGEuse* getPrevInLoop() const;
    // The nearest neighbour that is not a vertex use; null in a loop of vertex uses only.
    SpTdbEDGEuse* nextEdgeUse() const;
    SpTdbEDGEuse* prevEdgeUse() const;
    // The use's start and end vertex as seen from its loop.
    SpTdbVERTEX* startVertex() const;
    SpTdbVERTEX* endVertex() const;

    bool isFree() const;
    int senseOnFace() const;
    double edgeParameter(double t) const;
    double partnerParameter(double t) const;

    void setPartner(SpTdbEDGEuse* use);
    void setEdge(SpTdbEDGE* newEdge);
    void moveToVertex(SpTdbVERTEX* target);
    void insertUseInLoop(SpTdbEDGEuse* other, bool before);
    void unlinkFromLoop();
    void reverse(SpTtolerances& tol);

    // ---- the p-curve chain ----
    void addPcurve(SpTgeomBSPLcrv* curve);
    // Also drops the loop's box structure.
    void clearPcurves();
    // Reverses the order and each piece; the pieces are laid end to end over the same interval.
    void reversePcurves(SpTtolerances& tol);
    int32_t countPcurves() const { return pcurves.count(); }
    // ---- chain ends, the joined chain and gap bridges (PcurveJunctions.cpp) ----
    // The first piece's first and the last piece's last control point (z = 0) and parameter;
    // the setters move those points, weights kept. Nothing happens on an empty chain.
    void getPcurveStart(double* point) const;
    void getPcurveEnd(double* point) const;
    double pcurveStartParam() const;
    double pcurveEndParam() const;
    void setPcurveStart(const double* point);
    void setPcurveEnd(const double* point);
    // A new curve (no reference taken): a copy of the only piece or the pieces joined in order;
    // null for an empty chain.
    SpTgeomBSPLcrv* joinedPcurve() const;
    // Closes the parameter-space gap to the next use of the loop: a vertex use moves its chain's
    // end onto the next chain's start; an edge use gets a vertex use at its end vertex right
    // after it, with a straight segment across the gap, which it returns (null otherwise).
    SpTdbEDGEuse* closeGapAfter();
    // ---- chain evaluation, fitting and splitting (UsePcurves.cpp) ----
    // The first piece not ending before t, evaluated at t clamped into it (the last piece past
    // the end); 3 (order + 1) doubles. The index is 0 for an empty chain (nothing written).
    void evalPcurves(double t, double* out, int order, int* index);
    // The first piece whose end is not below t (the last beyond the end); null and -1 when empty.
    SpTgeomBSPLcrv* pcurvePieceAt(double t, int* index) const;
    // Refines (*t, *piece) to the chain place whose surface point is nearest the 3-D point (or on
    // the plane through it normal to the direction); a negative piece starts at pcurvePieceAt.
    // distance, when given, gets the found surface point's distance from the point (NaN when the
    // search did not run).
    void closestPointOnPcurves(const double* point, const double* direction, double* t, double* uv, int* piece,
                               SpTtolerances& tol, double* distance = nullptr);
    // Lays the pieces onto the edge curve's range in proportion to their own.
    void fitPcurvesToEdgeRange(SpTtolerances& tol);
    // Hands the chain, cut at the edge parameters, to the count + 1 new uses that follow from
    // firstNode in loop order; 1, or 8 / the lookup's code when a cut fails.
    int splitPcurves(RingNode* firstNode, const double* params, int count, SpTtolerances& tol);
    // ---- chains from projection and their place on the surface (PcurveComputation.cpp) ----
    // Projects a copy of the edge curve, turned to run with the use, onto the face's surface when
    // the chain is empty: 1 computed or already there, 8 (plus 1 absent) when nothing came back;
    // kEdgeCollapsed is added when the projection started at a collapsed side and the edge curve
    // shrinks to a point there. The projection's error becomes the p-curve accuracy.
    int computePcurve(double loopSize, SpTtolerances& tol);
    // Projects the edge curve itself from a known start (u, v): 1, or 8 when nothing came back.
    // The curve of a reversed use is turned for the projection and put back on every way out.
    int projectPcurve(double tolerance, const double* startUv, SpTtolerances& tol);
    // The side of the surface's parameter rectangle (0 v min, 1 u max, 2 v max, 3 u min) that
    // the whole chain runs along within the tolerance; -1 for none.
    int findSurfaceBoundary(double tolerance, SpTtolerances& tol);
    // The side a chain standing for a collapsed boundary lies on, from its end points; -1 empty.
    int degenerateSide() const;
    // Every piece's control polygon straight and all pieces parallel (point pieces passed over).
    bool isStraightPcurveChain() const;
    // The face's "acsSORsv" surface when it carries one, else its own surface.
    SpTgeomBSPLsrf* evaluationSurface() const;

    SpTdbEDGEuse* partner = nullptr;
    SpTdbENTITY* edgeOrVertex = nullptr;
    int32_t sense = 0;
    SpTdbLOOP* loop = nullptr;
    double pcurveAccuracy = -1.0;
    RingNode* ringNode = nullptr;
    SpTrefLIST<SpTgeomBSPLcrv> pcurves;
    // The tessellation's polyline (freed through its hook).
    void* polyline = nullptr;

private:
    void becomeFirstUse();
    void joinPartnerRing(SpTdbEDGEuse* given, bool inRing);
    void leavePartnerRing();
    void startVertexUse(SpTdbVERTEX* vertex, SpTgeomBSPLcrv* pcurve, SpTdbNAMEregistry* registry,
                        const char16_t* name);
    // The partner read from the file, linked once the ring is checked.
    SpTdbEDGEuse* storedPartner = nullptr;
    std::vector<SpTdbENTITY*> oldCurveEntities;
    friend bool finishTopologyRead(const std::vector<SpTdbENTITY*>& made);
};

// The directions leaving a junction along its two edge uses: flag 1 takes the end of the use and
// the start of the next edge use, otherwise the end of the previous edge use and the start of this
// one. directions gets the arriving use's (pointing back along it), then the leaving use's. Where
// they agree within the dot tolerance the curves are stepped into until they part; false when
// they never do within half the curves' ranges.
bool junctionTangents(SpTdbEDGEuse* use, int flag, double* directions, double dotTolerance);
// Whether the angular sectors of the two junctions' faces overlap by more than the angle
// tolerance around the vertex where they lie: *overlap 0 when they are disjoint, else 1. False
// (overlap left 1) when a junction has no tangents, both are straight, or their planes disagree.
bool sectorsOverlapAtVertex(SpTdbEDGEuse* useA, int flagA, SpTdbEDGEuse* useB, int flagB, double angleTolerance,
                            double dotTolerance, uint8_t* overlap);
