// B-rep loops (SpTdbLOOP): a ring of counted edge uses in traversal order with the curve box
// structure over their p-curves, the loop marks, and the edge boxes of loop sets.
#pragma once
#include "modeldb/SpTdbEDGEuse.h"

#include <vector>

class SpTcrvCRVintsec;
class SpTlistedPAIRS;
class SpTviewMATRIX;
struct SpTboxREC;

class SpTdbLOOP : public SpTdbENTITY {
public:
    using RingNode = SpTdbEDGEuse::RingNode;

    SpTdbLOOP();
    // Named only when a registry is given.
    SpTdbLOOP(SpTdbNAMEregistry* registry, const char16_t* name);
    // The face copy's loop: every use copied in order, marks cleared, no face.
    SpTdbLOOP(const SpTdbLOOP& source, SpTdbNAMEregistry* registry);
    ~SpTdbLOOP() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    bool checkNativeLinks(const SpTlistedPAIRS& listed) const;

    RingNode* appendEdgeUse(SpTdbEDGEuse* use);
    // Null-safe; releases the node's use.
    static void removeRingNode(SpTdbLOOP* loop, RingNode* node);
    static SpTpLiter<SpTdbEDGEuse> beginEdgeUses(const SpTdbLOOP* loop);
    SpTgeomBSPLsrf* getSurface() const;
    int32_t countEdgeUses() const;
    bool hasVertexUse() const;
    bool hasPcurves() const;
    bool allUsesHavePcurves() const;
    SpTdbEDGEuse* edgeUseOfPcurvePiece(int32_t n) const;
    SpTcrvCRVintsec* getPcurveBoxes();
    void freeCurveBoxCache();
    double largestExtent() const;
    double signedArea(double accuracy) const;
    bool isDegenerateOnOwnFace() const;
    static void markTinyArea(SpTdbLOOP* loop);
    // Sets the all-seam mark when every use of the loop lies on a seam edge.
    static void markIfAllSeams(SpTdbLOOP* loop);
    static void reverse(SpTdbLOOP* loop, SpTtolerances& tol);
    // Whether every use of the loop has p-curves and each chain starts where the one before ended
    // (the last is not compared with the first), a gap allowed only between two points of one
    // collapsed side. The loop's p-curves are dropped by the caller when it answers false.
    static bool hasChainedPcurves(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface);
    void clearPcurves();
    void removeVertexUses();
    void removeSeamAndVertexUses();
    void stripPcurves(SpTtolerances& tol, bool reverseLoop);
    // Gives the loop, and the uses, edges and vertices it reaches, an automatic name in the
    // registry where they have none: a face of a model calls it when it takes the loop, since the
    // native file can refer to named entities only.
    void nameUnnamedIn(SpTdbNAMEregistry* registry);
    // Splits, once each, the edges that pass within max(2 distance, the use's local tolerance) of
    // the point away from their ends; their p-curves are dropped. True when an edge was split.
    bool splitAtPoint(const double* point, SpTdbMODEL* model, double distance, SpTtolerances& tol,
                      double meshTolerance);
    // Splits the loop's edges where curve A (and, for count 2, curve B) crosses them, after every
    // use is examined; a seam is cut through its other use and not along the seam the cutter
    // follows. True, with nothing split, when a cutter runs along an edge or (tangency) crosses
    // one at a shallow angle.
    bool splitAtCurves(int count, SpTgeomBSPLcrv* curveA, SpTgeomBSPLcrv* curveB, SpTdbMODEL* model, bool tangency,
                       SpTtolerances& tol);

    SpTrefLIST<SpTdbEDGEuse> uses;
    SpTdbFACE* face = nullptr;
    SpTcrvCRVintsec* curveBoxes = nullptr;
    uint8_t tinyArea = 0;
    uint8_t broken = 0;
    uint8_t allSeams = 0;

private:
    template <class Test>
    void removeUsesWhere(Test test);
};

// The 3-D box of the edge curves of every non-vertex use of the loops (empty: DBL_MAX, -DBL_MAX).
// How far a use's edge may stray from its p-curves: five times their accuracy, at least 1e-6; an
// unknown (negative) accuracy gives the same-point distance of the current scale.
double localUseTolerance(const SpTdbEDGEuse* use, const SpTtolerances& tol);

// Closes the parameter-space gap after each listed use (closeGapAfter) and drops its loop's box
// structure; the side list runs in step with the uses.
void closeGapsAfterUses(const SpTbasicARRAY<SpTdbEDGEuse*>& uses, const SpTbasicARRAY<int32_t>& sides);
void boxOfLoopEdges(const SpTbasicARRAY<SpTdbLOOP*>& loops, SpTboxREC& box);
void boxOfLoopEdgesInFrame(const SpTbasicARRAY<SpTdbLOOP*>& loops, SpTboxREC& box, const SpTviewMATRIX& matrix);

// Checks the links of the vertices, edges, uses and loops a native read made, once every record is
// read, and links the partner rings; false (nothing linked) when a record contradicts another.
bool finishTopologyRead(const std::vector<SpTdbENTITY*>& made);
