// The Edit menu's stitch operations: Auto Stitch by Picking, Stitch by Picking and Stitch Polygons
// by Picking, their common base that the stitch dialogs drive, the whole-model Auto Stitch All
// and the commands and title ids that start them.
#pragma once
#include "display/pick/SpToper.h"
#include "repair/SpTstitchPOLYGONS.h"
#include "repair/SpTstitchREQUEST.h"

#include <cstdint>
#include <memory>
#include <vector>

class SpTdbMODEL;
class SpTdbTOPent;
class SpTdrawPATH;
class SpTtolerances;

enum SpTstitchID : int32_t {
    kCmdStitchByPicking = 33057,
    kCmdAutoStitchByPicking = 33059,
    kCmdAutoStitchAll = 33060,
    kCmdStitchPolygons = 33220,
    kTitleAutoStitch = 61271,
    kTitlePickStitch = 61272,
    kTitlePolygonStitch = 63031,
};

class SpTstitchBASE : public SpToper {
public:
    SpTstitchBASE(int32_t titleId, int32_t argumentCount);
    // Only asks for a redraw.
    bool execute() override;
    // A fresh request (or polygon record) over the picked objects; an unapplied pass is lost.
    virtual void makeStitchRequest() {}

    bool isPolygonStitch() const { return titleId == kTitlePolygonStitch; }
    double defaultVertexTolerance() const;
    double defaultEdgeTolerance(double vertexTolerance) const;
    int32_t countOneSidedEdges() const;
    // One pass (polygons: the vertex tolerance only); false when the stitcher failed.
    bool stitchPass(double vertexTolerance, double edgeTolerance);
    // Makes the pass permanent and redisplays it: the number of result bodies (1 for polygons).
    int32_t applyStitchResult();

    std::vector<SpTdbTOPent*> picked;
    SpTstitchREQUESTptr request;
    std::unique_ptr<SpTstitchPOLYGONS> polygonState;

protected:
    // The picks become the picked objects under one common path, and the request is made. False
    // when the operation was cancelled: the manager has deleted it, so the caller returns at once.
    bool prepareRequest(const SpTdrawPATH*& commonPath, bool needOneSidedEdges);
};

class SpTautoSTITCHpick : public SpTstitchBASE {
public:
    SpTautoSTITCHpick();
    bool execute() override;
    void makeStitchRequest() override;
    bool prepare() { return prepareRequest(commonPath, true); }

    // The path under which the first object was picked; null at the top level. Not owned.
    const SpTdrawPATH* commonPath = nullptr;

protected:
    SpTautoSTITCHpick(int32_t titleId, int32_t argumentCount);
};

class SpTpickSTITCH : public SpTautoSTITCHpick {
public:
    SpTpickSTITCH();
    bool execute() override;
};

class SpTpickpolySTITCH : public SpTstitchBASE {
public:
    SpTpickpolySTITCH();
    bool execute() override;
    void makeStitchRequest() override;
    bool prepare() { return prepareRequest(commonPath, false); }

    const SpTdrawPATH* commonPath = nullptr;
};

// The import post-processing's stitch of the model's non-assembly part, filled by the shell.
extern void (*stitchWholeModel)(SpTdbMODEL* model, SpTtolerances& tol);
// Auto Stitch All (33060): every shown body and surface of the model, no operation.
void autoStitchAll();
// The four stitch commands and the three title ids.
void registerStitchCommands();
