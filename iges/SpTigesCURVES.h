// The IGES curve entities: circular arc (100), composite (102), conic arc (104), copious data
// (106), line (110), parametric spline (112), rational B-spline (126) and offset curve (130), with
// their parameter records, the services of the curve slots and their B-spline forms.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "iges/SpTigesAent.h"

class SpTtolerances;
class SpTgeomBSPLsrf;

class SpTigesCIRCULARarc : public SpTigesAcrv {
public:
    using SpTigesAcrv::SpTigesAcrv;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    bool isSimpleCurve() const override { return true; }
    bool isClosed() const override;
    double paramLength() const override { return endParam() - startParam(); }
    double startParam() const override;
    double endParam() const override;
    void startPoint(double* point) const override;
    void endPoint(double* point) const override;
    void evalPoint(double t, bool derivative, double* out) const override;
    void addToBox(SpTboxREC* box) const override;
    SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint) override;
    void centreInModel(double* point) const;
    double meanRadius() const;

    double zt = 0.0;
    double start[3] = {};
    double centre[3] = {};
    double end[3] = {};
};

class SpTigesCOMPOSITEcurve : public SpTigesAcrv {
public:
    using SpTigesAcrv::SpTigesAcrv;
    ~SpTigesCOMPOSITEcurve() override;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void validateReferences() override;
    void dropCountedLinks() override;
    bool isSimpleCurve() const override;
    bool isClosed() const override;
    bool keepsParamAsBspline() const override;
    double paramLength() const override;
    double endParam() const override { return paramLength(); }
    void startPoint(double* point) const override;
    void endPoint(double* point) const override;
    void evalPoint(double t, bool derivative, double* out) const override;
    void addToBox(SpTboxREC* box) const override;
    SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint) override;
    void collectMemberNames(std::vector<std::u16string>& names) override;

    // The curve members in order, up to the first empty one.
    std::vector<SpTigesAcrv*> curveMembers() const;
    // Re-entry while the composite is being walked: a member leads back to it. The composite
    // becomes invalid with a warning.
    bool enterWalk() const;
    void leaveWalk() const { walking = false; }

    // Counted; null where a pointer did not resolve.
    std::vector<SpTigesAent*> members;

private:
    mutable bool walking = false;
};

class SpTigesCONICarc : public SpTigesAcrv {
public:
    using SpTigesAcrv::SpTigesAcrv;
    bool readParameters(SpTigesLN& reader) override;
    bool isSimpleCurve() const override { return true; }
    bool isClosed() const override;
    double paramLength() const override { return endParam() - startParam(); }
    double startParam() const override;
    double endParam() const override;
    void startPoint(double* point) const override;
    void endPoint(double* point) const override;
    void evalPoint(double t, bool derivative, double* out) const override;
    void addToBox(SpTboxREC* box) const override;
    SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint) override;
    // 1 ellipse, 2 parabola, 3 hyperbola, 4 degenerate, 5 two lines (not the form number).
    // Classified on the first demand and kept: later changes of the computational accuracy do
    // not move an arc from one kind to another.
    int32_t conicForm() const;
    int32_t conicClass() const { return conicForm(); }

    double coefficients[6] = {};
    double zt = 0.0;
    double start[3] = {};
    double end[3] = {};

private:
    // Start and end parameters of the classes that have them.
    void paramRange(double& a, double& b) const;
    // Filled from evaluation, which pool threads run at once; every writer stores the same value.
    mutable std::atomic<int32_t> cachedClass{-1};
};

class SpTigesCOPIOUSdata : public SpTigesAcrv {
public:
    using SpTigesAcrv::SpTigesAcrv;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL*, bool, const SpTigesSOURCErecorder*) override { return nullptr; }
    void toModelEntities(SpTrefLIST<SpTdbTOPent>& results, SpTdbMODEL* model, bool topLevel,
                         const SpTigesSOURCErecorder* recorder) override;
    bool isSimpleCurve() const override { return true; }
    bool isClosed() const override;
    bool keepsParamAsBspline() const override { return true; }
    double paramLength() const override { return n > 1 ? double(n - 1) : 0.0; }
    double endParam() const override { return paramLength(); }
    void startPoint(double* point) const override;
    void endPoint(double* point) const override;
    void evalPoint(double t, bool derivative, double* out) const override;
    void addToBox(SpTboxREC* box) const override;
    SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint) override;
    // Tuple i as a point: (x, y, zt) for IP 1, else its first three values.
    void tuplePoint(int32_t i, double* point) const;
    // The annotation forms: witness and centre lines (20, 21, 40), section lines (31 to 38).
    SpTdbTOPent* toWitnessLine(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder);
    SpTdbTOPent* toSectionLines(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder);

    int32_t ip = 0;
    int32_t n = 0;
    int32_t tupleSize = 0;
    double zt = 0.0;
    std::vector<double> data;
};

class SpTigesLINE : public SpTigesAcrv {
public:
    using SpTigesAcrv::SpTigesAcrv;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    bool isSimpleCurve() const override { return true; }
    bool keepsParamAsBspline() const override { return true; }
    double paramLength() const override { return 1.0; }
    void startPoint(double* point) const override;
    void endPoint(double* point) const override;
    void evalPoint(double t, bool derivative, double* out) const override;
    void addToBox(SpTboxREC* box) const override;
    SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint) override;

    double p1[3] = {};
    double p2[3] = {};
};

class SpTigesPARAMsplineCRV : public SpTigesAcrv {
public:
    using SpTigesAcrv::SpTigesAcrv;
    bool readParameters(SpTigesLN& reader) override;
    bool isSimpleCurve() const override { return true; }
    bool isClosed() const override;
    bool keepsParamAsBspline() const override { return true; }
    double paramLength() const override { return endParam() - startParam(); }
    double startParam() const override { return breakPoints.empty() ? 0.0 : breakPoints.front(); }
    double endParam() const override { return breakPoints.empty() ? 1.0 : breakPoints.back(); }
    void startPoint(double* point) const override;
    void endPoint(double* point) const override;
    void evalPoint(double t, bool derivative, double* out) const override;
    void addToBox(SpTboxREC* box) const override;
    SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint) override;

    int32_t ctype = 0;
    int32_t h = 0;
    int32_t ndim = 3;
    int32_t n = 0;
    std::vector<double> breakPoints;
    // Twelve per segment: AX BX CX DX AY BY CY DY AZ BZ CZ DZ.
    std::vector<double> coefficients;
    double terminal[12] = {};
};

class SpTigesBSPLcrv : public SpTigesAcrv {
public:
    using SpTigesAcrv::SpTigesAcrv;
    ~SpTigesBSPLcrv() override;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    bool isSimpleCurve() const override { return true; }
    bool isClosed() const override;
    bool keepsParamAsBspline() const override { return true; }
    double paramLength() const override { return endParam() - startParam(); }
    double startParam() const override;
    double endParam() const override;
    void startPoint(double* point) const override;
    void endPoint(double* point) const override;
    void evalPoint(double t, bool derivative, double* out) const override;
    void addToBox(SpTboxREC* box) const override;
    SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint) override;
    // Replaces the curve (reference added, the old one released).
    void setCurve(SpTgeomBSPLcrv* replacement);

    SpTgeomBSPLcrv* curve = nullptr;  // counted
    bool planar = false;
    bool periodic = false;
    bool closed = false;
    double normal[3] = {};

private:
    // The representation, knot, range, clamping and end checks after reading; false fails.
    bool checkCurve(double v0, double v1);
};

class SpTigesOFFSETcurve : public SpTigesAcrv {
public:
    using SpTigesAcrv::SpTigesAcrv;
    ~SpTigesOFFSETcurve() override;
    bool readParameters(SpTigesLN& reader) override;
    void validateReferences() override;
    void dropCountedLinks() override;
    SpTgeomBSPLcrv* toBsplineCurve(bool byLength, bool modelUse, SpTrefLIST<SpTgeomBSPLcrv>* pieces,
                                   bool closedHint) override;

    SpTigesAent* baseCurve = nullptr;         // counted
    int32_t flag = 0;
    SpTigesAent* distanceFunction = nullptr;  // counted, may be null
    int32_t ndim = 0;
    int32_t pf = 0;
    double d1 = 0.0, td1 = 0.0, d2 = 0.0, td2 = 0.0;
    double normal[3] = {};
    double tt1 = 0.0, tt2 = 0.0;

private:
    // The offset of one base piece cut to [tt1, tt2]; null when it cannot be made.
    SpTgeomBSPLcrv* offsetPiece(SpTgeomBSPLcrv& base);
    mutable bool walking = false;
};

// ---- B-spline forms owned by the curve conversion ----

// The planar offset of a curve by d along unit(N x tangent): the control polygon once for degree
// 1 and circular arcs, else refined until the exact offset is met within the current accuracy.
// secondsCap bounds the wall-clock time of the refinement (tests pass their own).
SpTgeomBSPLcrv* offsetInPlane(SpTgeomBSPLcrv& curve, const double* normal, double distance, SpTtolerances& tol,
                              double secondsCap = 15.0);
// Cubic B-spline of n parametric spline segments: break points n + 1, coefficients 12 n.
SpTgeomBSPLcrv* paramSplineToBspline(int32_t n, const double* breakPoints, const double* coefficients,
                                     SpTtolerances& tol);

// The composite piece-marking counter: pieces get "_igscrv" only while it is 0.
extern int32_t igesCompositePieceCounter;
// Named attributes of the curve conversion.
constexpr const char* kReverseAttr = "rvse";
constexpr const char* kSourceCurveAttr = "_igscrv";
