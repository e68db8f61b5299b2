// The composite curve: a top entity made of a chain of B-spline segments kept apart, turned head
// to tail by the importers, measured by length and joined into one curve on request.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "modeldb/SpTdbENTITY.h"

#include <cstdint>

class SpTdbBSPLcrv;
class SpTgeomBSPLcrv;
class SpTtolerances;

class SpTdbCOMPOSITE : public SpTdbTOPent {
public:
    SpTdbCOMPOSITE();
    // Registered and named (automatic "CompCrv" name for null).
    SpTdbCOMPOSITE(SpTdbMODEL* model, const char16_t* name);
    // Copies of the segments' curves (named in the model, with their own colours), the blanked
    // byte and the composite's colour; layers, occurrence states and the two settings start anew.
    SpTdbCOMPOSITE(const SpTdbCOMPOSITE& source, SpTdbMODEL* model);
    ~SpTdbCOMPOSITE() override;

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    bool isInModelDisplayList() const override { return true; }
    SpTdbTOPent* cloneInto(SpTdbMODEL* target) override;
    SpTboxREC* getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path) override;
    void transform(const SpTviewMATRIX& matrix) override;

    // Takes a reference; the segment goes last.
    void appendSegment(SpTdbBSPLcrv* segment);
    // Turns the segments head to tail and snaps each joint to its midpoint. False, changing
    // nothing, when two consecutive segments do not meet within the tolerance.
    bool orientSegments(SpTtolerances& tol);
    // A new curve of the segments joined end to end; null without segments or a curve join.
    SpTgeomBSPLcrv* joinSegments() const;
    void segmentLengths(SpTbasicARRAY<double>& lengths, SpTtolerances& tol) const;
    // 1 with the point written, 8 when the length could not be inverted.
    int pointAtLengthFraction(double fraction, double* point, SpTtolerances& tol) const;
    void getStartPoint(double* point) const;
    void getEndPoint(double* point) const;
    // The first segment's colour (the default colour when it has none); null without segments.
    SpTcolor* getSegmentColor() const;

    uint32_t displayList = 0;
    SpTbasicARRAY<SpTdbBSPLcrv*> segments{5};
    int32_t lineFont = 1;
    int32_t lineSetting = 2;

protected:
    void visitPathChildren(const SpTdrawPATH* prefix, const SpTpathVISITOR& visit) override;

private:
    SpTgeomBSPLcrv* curveAt(int32_t i) const;
};
