// The IGES entities of surfaces cut down by boundary curves: boundary (141), curve on a
// parametric surface (142), bounded surface (143) and trimmed surface (144), read, written and
// converted into one-face open bodies whose loops come from the model-space or the
// parameter-space curves the file gives.
#pragma once
#include <vector>

#include "iges/SpTigesAent.h"

class SpTdbBODY;
class SpTdbFACE;
class SpTdbLOOP;
class SpTgeomBSPLsrf;

// Own messages of the trimmed-surface reader.
constexpr int32_t msgIgesZeroBoundaryCurves = 63113;
constexpr int32_t msgIgesNoBoundaries = 63114;
constexpr int32_t msgIgesPcurvesOffEdges = 63130;
constexpr int32_t msgIgesPcurvesMissSurface = 63131;

// One curve of a boundary: its model-space curve, whether it runs reversed, its parameter-space
// curves.
struct SpTigesONEbnd {
    SpTrefHOLDER<SpTigesAent> curve;
    int32_t sense = 0;
    std::vector<SpTrefHOLDER<SpTigesAent>> pcurves;
};

class SpTigesBOUNDARY : public SpTigesAgeom {
public:
    using SpTigesAgeom::SpTigesAgeom;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;

    int32_t boundaryType = 0;
    int32_t preference = 0;
    SpTrefHOLDER<SpTigesAent> surface;
    std::vector<SpTigesONEbnd> members;
};

class SpTigesCURVEonPARAMETRICsurface : public SpTigesAcrv {
public:
    using SpTigesAcrv::SpTigesAcrv;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void validateReferences() override;
    void dropCountedLinks() override;
    // The model-space curve's B-spline, or null.
    SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint) override;

    // The model loop of this boundary of the face (count 0) on its converted surface, or null.
    SpTdbLOOP* buildLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, const SpTigesAent& face);
    // The loop from the curve the preference selects, with its error; missed as for
    // parameterSpaceLoop.
    SpTdbLOOP* buildLoopByPreference(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error, bool* missed = nullptr);

    int32_t creation = 0;
    SpTrefHOLDER<SpTigesAent> surfaceEntity;
    SpTrefHOLDER<SpTigesAent> pcurve;
    SpTrefHOLDER<SpTigesAent> modelCurve;
    // 0 unspecified, 1 parameter space, 2 model space, 3 equal.
    int32_t preference = 0;

private:
    SpTdbLOOP* ownFileLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error);
    SpTdbLOOP* parameterSpaceLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error, bool* missed);
    SpTdbLOOP* parameterSpaceAskedLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, const SpTigesAent& face);
    bool onItsEdges(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, bool* missed);
    SpTdbLOOP* evaluatedLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error);
    SpTdbLOOP* exactlyMappedLoop(SpTdbMODEL* model, SpTgeomBSPLsrf& surface, double* error);
};

class SpTigesTRIMMEDparametricSURFACE : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void validateReferences() override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    SpTrefHOLDER<SpTigesAent> baseSurface;
    bool outerGiven = false;
    int32_t innerCount = 0;
    SpTrefHOLDER<SpTigesAent> outer;
    std::vector<SpTrefHOLDER<SpTigesAent>> inner;

private:
    bool usesModelSpaceOnly() const;
    SpTdbFACE* faceOverModelLoops(SpTdbMODEL* model);
    SpTdbFACE* faceOnSurface(SpTdbMODEL* model);

    bool walking = false; // within its own validation: a base chain that comes back is refused
};

class SpTigesBOUNDEDsurface : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    int32_t representation = 0;
    SpTrefHOLDER<SpTigesAent> surface;
    std::vector<SpTrefHOLDER<SpTigesAent>> boundaries;
};

// A boundary piece checked against the surface: distance gets its mid-parameter point's distance.
// When that is not below the acceptance distance and the piece came from an IGES arc or ellipse,
// the other arc of the same circle or ellipse between the same ends replaces it if it lies closer
// by more than a fifth of the acceptance distance; else the piece itself.
SpTrefHOLDER<SpTgeomBSPLcrv> fitCompositeTrimCurve(SpTgeomBSPLcrv& piece, SpTigesAcrv* source, SpTgeomBSPLsrf& surface,
                                                   double acceptance, double* distance);
// A model loop from one model-space curve entity (a composite or a single curve), checked against
// the surface when one is given; error: the largest gap or distance from the surface. Null when
// no loop closes.
SpTdbLOOP* loopFromBoundaryCurve(SpTigesAent* curve, SpTgeomBSPLsrf* surface, const char16_t* loopName,
                                 SpTdbMODEL* model, double* error);

// The open body of one face that a surface entity becomes: the face marked with the entity's DE
// number, the body named after the entity and moved by its transformation.
SpTdbBODY* oneFaceOpenBody(SpTigesAent& entity, SpTdbFACE& face, SpTdbMODEL* model, bool topLevel,
                           const SpTigesSOURCErecorder* recorder);
