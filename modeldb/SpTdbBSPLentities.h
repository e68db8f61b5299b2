// Curve and surface entities of the model (SpTdbTOPbsplCRV, SpTdbTOPbsplSRF) and the wrappers
// that hold a B-spline as an entity of its own (SpTdbBSPLcrv, SpTdbBSPLsrf).
#pragma once
#include "modeldb/SpTdbENTITY.h"

#include <cstdint>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;

class SpTdbTOPbsplCRV : public SpTdbTOPent {
public:
    SpTdbTOPbsplCRV();
    // Holds the curve; registered and named when a model is given.
    SpTdbTOPbsplCRV(SpTgeomBSPLcrv* curve, SpTdbMODEL* model, const char16_t* name);
    // A copy of the source's curve, its blanked byte and colour; line font and second setting
    // start again at 1 and 2, and the copy belongs to no dimension group.
    SpTdbTOPbsplCRV(const SpTdbTOPbsplCRV& source, SpTdbMODEL* model);
    ~SpTdbTOPbsplCRV() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    SpTdbTOPent* cloneInto(SpTdbMODEL* target) override;
    // The curve's cached box; without a curve a new empty box the caller frees.
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX& matrix) override;
    SpTdimGROUP* dimensionGroup() const override { return dimGroup; }
    void setDimensionGroup(SpTdimGROUP* group) override { dimGroup = group; }

    // Adds a reference to the new curve, then releases the old one.
    void setCurve(SpTgeomBSPLcrv* newCurve);

    uint32_t displayList = 0;
    SpTgeomBSPLcrv* curve = nullptr;
    // IGES numbering: 1 solid, 2 dashed, 3 phantom, 4 centreline, 5 dotted.
    int32_t lineFont = 1;
    int32_t secondSetting = 2;
    SpTdimGROUP* dimGroup = nullptr;
};

class SpTdbTOPbsplSRF : public SpTdbTOPent {
public:
    SpTdbTOPbsplSRF();
    SpTdbTOPbsplSRF(SpTgeomBSPLsrf* surface, SpTdbMODEL* model, const char16_t* name);
    // A clone of the source's surface (an offset stays an offset), its blanked byte and colour.
    SpTdbTOPbsplSRF(const SpTdbTOPbsplSRF& source, SpTdbMODEL* model);
    ~SpTdbTOPbsplSRF() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    SpTdbTOPent* cloneInto(SpTdbMODEL* target) override;
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX& matrix) override;

    void setSurface(SpTgeomBSPLsrf* newSurface);

    // The first of two consecutive display lists.
    uint32_t displayList = 0;
    SpTgeomBSPLsrf* surface = nullptr;
};

class SpTdbBSPLcrv : public SpTdbENTITY {
public:
    SpTdbBSPLcrv();
    SpTdbBSPLcrv(SpTgeomBSPLcrv* curve, SpTdbNAMEregistry* registry, const char16_t* name);
    SpTdbBSPLcrv(const SpTdbBSPLcrv& source, SpTdbNAMEregistry* registry);
    ~SpTdbBSPLcrv() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    void setCurve(SpTgeomBSPLcrv* newCurve);

    SpTgeomBSPLcrv* curve = nullptr;
};

// Surfaces of faces in files of version 90 and older.
class SpTdbBSPLsrf : public SpTdbENTITY {
public:
    SpTdbBSPLsrf();
    ~SpTdbBSPLsrf() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    void setSurface(SpTgeomBSPLsrf* newSurface);

    SpTgeomBSPLsrf* surface = nullptr;
};
