// Typed entities of geometry: points, directions, vectors, placements and transforms, curves,
// surfaces and the B-spline parts of complex instances, each with its parameter reader.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepAent.h"

// Holds the parameters of geometry records: numbers of other instances, reals, words and flags, at
// their defaults until readParameters() fills them. Each constructor hands a type code up to
// SpTstepAent, and a class whose record reads like another's derives from it and changes only that
// code. Classes built on SpTstepCURVE or SpTstepSURFACE first call readBase(), which opens the
// record and keeps the label, and go on only if it succeeds. The B-spline classes come as whole
// records and as parts of a complex instance; the parts have to be combined to get a full curve or
// surface.
class SpTstepCARTEpoint : public SpTstepAent {
public:
    // The default is the code of this class; SpTstepDIRECTION passes its own through the same
    // parameter.
    explicit SpTstepCARTEpoint(int32_t code = 58) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    double x = 0, y = 0, z = 0;
    // The converted model point; released by the converted-entity cache, not here.
    SpTrCOUNT* modelCache = nullptr;
};

// Direction ratios in x, y and z; the shared reader has no step that brings them to unit length.
class SpTstepDIRECTION : public SpTstepCARTEpoint {
public:
    SpTstepDIRECTION() : SpTstepCARTEpoint(115) {}
};

class SpTstepVECTOR : public SpTstepAent {
public:
    SpTstepVECTOR() : SpTstepAent(295) {}
    void readParameters(SpTstepLN& in) override;
    // Number of the DIRECTION instance. The length is kept apart in magnitude and is not
    // multiplied in.
    int32_t orientation = 0;
    double magnitude = 0;
};

class SpTstepAXIS2placement3D : public SpTstepAent {
public:
    explicit SpTstepAXIS2placement3D(int32_t code = 45) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    // Instance numbers; 0 means that none was read.
    int32_t location = 0, axis = 0, refDirection = 0;
};

// Derived from the 3D placement to share its fields. A cast to that base succeeds for the axis and
// 2D placements as well, so code that must tell them apart needs the type code or the exact class.
class SpTstepAXIS1placement : public SpTstepAXIS2placement3D {
public:
    SpTstepAXIS1placement() : SpTstepAXIS2placement3D(43) {}
    void readParameters(SpTstepLN& in) override;
};

class SpTstepAXIS2placement2D : public SpTstepAXIS2placement3D {
public:
    SpTstepAXIS2placement2D() : SpTstepAXIS2placement3D(44) {}
    void readParameters(SpTstepLN& in) override;
};

class SpTstepCARTExformOPER3d : public SpTstepAent {
public:
    SpTstepCARTExformOPER3d() : SpTstepAent(61) {}
    void readParameters(SpTstepLN& in) override;
    // Listed in record order, which is why axis3 does not follow axis2.
    int32_t axis1 = 0, axis2 = 0, localOrigin = 0, axis3 = 0;
};

class SpTstepITEMdefinedXFORM : public SpTstepAent {
public:
    SpTstepITEMdefinedXFORM() : SpTstepAent(157) {}
    void readParameters(SpTstepLN& in) override;
    int32_t transformItem1 = 0, transformItem2 = 0;
};

// ---- Curves ----

class SpTstepCURVE : public SpTstepAent {
public:
    explicit SpTstepCURVE(int32_t code) : SpTstepAent(code) {}
    // '(' and the name into the label.
    void readParameters(SpTstepLN& in) override;
    SpTstr label;

protected:
    bool readBase(SpTstepLN& in);
};

class SpTstepLINE : public SpTstepCURVE {
public:
    SpTstepLINE() : SpTstepCURVE(163) {}
    void readParameters(SpTstepLN& in) override;
    // dir refers to a VECTOR, not to a DIRECTION, so the direction of the line is two references
    // away.
    int32_t pnt = 0, dir = 0;
};

class SpTstepCIRCLE : public SpTstepCURVE {
public:
    SpTstepCIRCLE() : SpTstepCURVE(74) {}
    void readParameters(SpTstepLN& in) override;
    int32_t position = 0;
    double radius = 0;
};

class SpTstepELLIPSE : public SpTstepCURVE {
public:
    SpTstepELLIPSE() : SpTstepCURVE(136) {}
    void readParameters(SpTstepLN& in) override;
    int32_t position = 0;
    // In record order; nothing here makes semiAxis1 the longer one.
    double semiAxis1 = 0, semiAxis2 = 0;
};

class SpTstepHYPERBOLA : public SpTstepCURVE {
public:
    SpTstepHYPERBOLA() : SpTstepCURVE(155) {}
    void readParameters(SpTstepLN& in) override;
    int32_t position = 0;
    double semiAxis = 0, semiImagAxis = 0;
};

class SpTstepPARABOLA : public SpTstepCURVE {
public:
    SpTstepPARABOLA() : SpTstepCURVE(192) {}
    void readParameters(SpTstepLN& in) override;
    int32_t position = 0;
    double focalDist = 0;
};

class SpTstepPOLYLINE : public SpTstepCURVE {
public:
    SpTstepPOLYLINE() : SpTstepCURVE(211) {}
    void readParameters(SpTstepLN& in) override;
    // The 3 is not an element count: SpTstepSURFACEcurve::readCurveAndGeometry() makes an array
    // the same way and then tests its count for 1 or 2.
    SpTbasicARRAY<int32_t> points{3};
};

class SpTstepPCURVE : public SpTstepCURVE {
public:
    SpTstepPCURVE() : SpTstepCURVE(195) {}
    void readParameters(SpTstepLN& in) override;
    // referenceToCurve leads to a representation that holds the curve in the parameter space of
    // basisSurface, not to the curve itself.
    int32_t basisSurface = 0, referenceToCurve = 0;
};

// A trim of TRIMMED_CURVE: a parameter, a point or both.
struct SpTstepTRIMvalue {
    // Bits of flags, so a value of 3 means that both forms were given.
    static constexpr uint32_t hasParameter = 1;
    static constexpr uint32_t hasPoint = 2;
    // Valid only with hasParameter set: 0 is a possible parameter, so the value alone cannot show
    // that it is missing.
    double parameter = 0;
    int32_t point = 0;
    uint32_t flags = 0;
};

class SpTstepTRIMMEDcurve : public SpTstepCURVE {
public:
    SpTstepTRIMMEDcurve() : SpTstepCURVE(291) {}
    void readParameters(SpTstepLN& in) override;
    int32_t basisCurve = 0;
    SpTstepTRIMvalue trim1, trim2;
    // Kept as the integer that readLogical() stores; SpTstepDEGtorusSRF shows that 1 is its value
    // for true.
    int32_t senseAgreement = 0;
};

class SpTstepCOMPOSITEcurve : public SpTstepCURVE {
public:
    explicit SpTstepCOMPOSITEcurve(int32_t code = 76) : SpTstepCURVE(code) {}
    void readParameters(SpTstepLN& in) override;
    SpTbasicARRAY<int32_t> segments{3};
    int32_t selfIntersect = 0;
};

// From SpTstepCOMPOSITEcurve down to SpTstepOUTERbdryCRV no level adds fields: the four classes
// share one reader and differ in the code handed up through the constructors.
class SpTstepCOMPcrvONsrf : public SpTstepCOMPOSITEcurve {
public:
    explicit SpTstepCOMPcrvONsrf(int32_t code = 77) : SpTstepCOMPOSITEcurve(code) {}
};

class SpTstepBOUNDARYcurve : public SpTstepCOMPcrvONsrf {
public:
    explicit SpTstepBOUNDARYcurve(int32_t code = 48) : SpTstepCOMPcrvONsrf(code) {}
};

class SpTstepOUTERbdryCRV : public SpTstepBOUNDARYcurve {
public:
    SpTstepOUTERbdryCRV() : SpTstepBOUNDARYcurve(191) {}
};

class SpTstepCOMPcrvSEG : public SpTstepAent {
public:
    SpTstepCOMPcrvSEG() : SpTstepAent(78) {}
    void readParameters(SpTstepLN& in) override;
    // Tells whether the segment runs along its parent curve or against it.
    int32_t sameSense = 0;
    int32_t parentCurve = 0;
};

// Not derived from SpTstepCURVE: the name is passed over and no label is kept, so code that looks
// for curves by a cast to SpTstepCURVE does not find this class or those derived from it.
class SpTstepSURFACEcurve : public SpTstepAent {
public:
    explicit SpTstepSURFACEcurve(int32_t code = 271) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    int32_t curve3d = 0;
    // Kept only when the list holds one or two.
    int32_t associated1 = 0, associated2 = 0;

protected:
    void readCurveAndGeometry(SpTstepLN& in);
};

class SpTstepINTERSECTIONcrv : public SpTstepSURFACEcurve {
public:
    SpTstepINTERSECTIONcrv() : SpTstepSURFACEcurve(156) {}
};

class SpTstepSEAMcrv : public SpTstepSURFACEcurve {
public:
    SpTstepSEAMcrv() : SpTstepSURFACEcurve(248) {}
};

class SpTstepBNDEDsrfCRV : public SpTstepSURFACEcurve {
public:
    SpTstepBNDEDsrfCRV() : SpTstepSURFACEcurve(51) {}
};

// Code 349 sets the part apart from the simple form with 271, while curve3d and the associated
// references stay reachable through the base class.
class SpTstepSURFACEcurve2 : public SpTstepSURFACEcurve {
public:
    SpTstepSURFACEcurve2() : SpTstepSURFACEcurve(349) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr masterRepresentation;
};

// ---- B-spline curves ----

class SpTstepBSPLcrvWITHknts : public SpTstepCURVE {
public:
    SpTstepBSPLcrvWITHknts() : SpTstepCURVE(54) {}
    void readParameters(SpTstepLN& in) override;
    int32_t degree = 0;
    SpTbasicARRAY<int32_t> controlPoints{3};
    SpTstr curveForm;
    int32_t closedCurve = 0;
    // knotMultiplicities[i] belongs to knots[i]. A cubic with 4 control points can have
    // multiplicities (4,4) and knots (0,1): the sum 8 is degree 3 plus 4 points plus 1. The reader
    // checks neither that sum nor that both lists are equally long.
    SpTbasicARRAY<int32_t> knotMultiplicities{3};
    SpTbasicARRAY<double> knots{3};
};

class SpTstepBSPLcrvWITHknts2 : public SpTstepAent {
public:
    SpTstepBSPLcrvWITHknts2() : SpTstepAent(340) {}
    void readParameters(SpTstepLN& in) override;
    SpTbasicARRAY<int32_t> knotMultiplicities{3};
    SpTbasicARRAY<double> knots{3};
};

// Carries the degree and control points of a curve given in parts. The part beside it settles the
// knots: SpTstepBSPLcrvWITHknts2 lists them, while SpTstepBEZIERcrv2 only names the rule.
class SpTstepBSPLcrv : public SpTstepAent {
public:
    SpTstepBSPLcrv() : SpTstepAent(53) {}
    void readParameters(SpTstepLN& in) override;
    int32_t degree = 0;
    SpTbasicARRAY<int32_t> controlPoints{3};
    SpTstr curveForm;
    int32_t closedCurve = 0;
};

// No knots are stored because they follow from the degree and the number of points. With degree 3
// and 6 points the multiplicities are 4, 1, 1, 4, whose sum 10 is 3 + 6 + 1.
class SpTstepQUASIuniformCURVE : public SpTstepCURVE {
public:
    explicit SpTstepQUASIuniformCURVE(int32_t code = 235) : SpTstepCURVE(code) {}
    void readParameters(SpTstepLN& in) override;
    int32_t degree = 0;
    SpTbasicARRAY<int32_t> controlPoints{3};
    SpTstr curveForm;
    int32_t closedCurve = 0;
};

// Same record but another knot rule: degree 3 with 7 points means two pieces and multiplicities 4,
// 3, 4. A cast to the base also matches this class, so test for it before applying the
// quasi-uniform rule.
class SpTstepBEZIERcrv : public SpTstepQUASIuniformCURVE {
public:
    SpTstepBEZIERcrv() : SpTstepQUASIuniformCURVE(46) {}
};

// The keyword has no parameters of its own, so the presence of the part is all it tells; the net
// is in SpTstepBSPLcrv.
class SpTstepQUASIuniformCURVE2 : public SpTstepMARKERpart {
public:
    SpTstepQUASIuniformCURVE2() : SpTstepMARKERpart(344) {}
};

class SpTstepBEZIERcrv2 : public SpTstepMARKERpart {
public:
    SpTstepBEZIERcrv2() : SpTstepMARKERpart(342) {}
};

class SpTstepRbsplCRV : public SpTstepAent {
public:
    SpTstepRbsplCRV() : SpTstepAent(237) {}
    void readParameters(SpTstepLN& in) override;
    // One weight for each control point of the SpTstepBSPLcrv part, in the same order.
    SpTbasicARRAY<double> weights{3};
};

// ---- Surfaces ----

class SpTstepSURFACE : public SpTstepAent {
public:
    explicit SpTstepSURFACE(int32_t code) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr label;

protected:
    bool readBase(SpTstepLN& in);
};

class SpTstepPLANE : public SpTstepSURFACE {
public:
    SpTstepPLANE() : SpTstepSURFACE(204) {}
    void readParameters(SpTstepLN& in) override;
    int32_t position = 0;
};

class SpTstepCYLsrf : public SpTstepSURFACE {
public:
    explicit SpTstepCYLsrf(int32_t code = 100) : SpTstepSURFACE(code) {}
    void readParameters(SpTstepLN& in) override;
    int32_t position = 0;
    double radius = 0;
};

// Position and radius read as for the cylinder. A cast to SpTstepCYLsrf matches a sphere too, so
// the sphere has to be tested first.
class SpTstepSPHEREsrf : public SpTstepCYLsrf {
public:
    SpTstepSPHEREsrf() : SpTstepCYLsrf(266) {}
};

class SpTstepCONICsrf : public SpTstepSURFACE {
public:
    SpTstepCONICsrf() : SpTstepSURFACE(87) {}
    void readParameters(SpTstepLN& in) override;
    int32_t position = 0;
    // radius is measured at position and not at the apex, so both values are needed to find the
    // apex.
    double radius = 0, semiAngle = 0;
};

class SpTstepTORUSsrf : public SpTstepSURFACE {
public:
    explicit SpTstepTORUSsrf(int32_t code = 290) : SpTstepSURFACE(code) {}
    void readParameters(SpTstepLN& in) override { readTorus(in); }
    int32_t position = 0;
    double majorRadius = 0, minorRadius = 0;

protected:
    bool readTorus(SpTstepLN& in);
};

class SpTstepDEGtorusSRF : public SpTstepTORUSsrf {
public:
    SpTstepDEGtorusSRF() : SpTstepTORUSsrf(311) {}
    void readParameters(SpTstepLN& in) override;
    bool selectOuter = false;
};

class SpTstepSRFofREV : public SpTstepSURFACE {
public:
    SpTstepSRFofREV() : SpTstepSURFACE(273) {}
    void readParameters(SpTstepLN& in) override;
    int32_t sweptCurve = 0, axisPosition = 0;
};

class SpTstepSRFlinEXTRUDE : public SpTstepSURFACE {
public:
    SpTstepSRFlinEXTRUDE() : SpTstepSURFACE(272) {}
    void readParameters(SpTstepLN& in) override;
    // extrusionAxis refers to a VECTOR, so it brings a length as well as a direction.
    int32_t sweptCurve = 0, extrusionAxis = 0;
};

class SpTstepOFFSETsrf : public SpTstepSURFACE {
public:
    SpTstepOFFSETsrf() : SpTstepSURFACE(179) {}
    void readParameters(SpTstepLN& in) override;
    int32_t basisSurface = 0;
    // Signed: a negative distance offsets against the surface normal.
    double distance = 0;
};

class SpTstepRECtrimmedSRF : public SpTstepSURFACE {
public:
    SpTstepRECtrimmedSRF() : SpTstepSURFACE(240) {}
    void readParameters(SpTstepLN& in) override;
    int32_t basisSurface = 0;
    double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
    int32_t usense = 0, vsense = 0;
};

class SpTstepCRVbndedSRF : public SpTstepSURFACE {
public:
    SpTstepCRVbndedSRF() : SpTstepSURFACE(98) {}
    void readParameters(SpTstepLN& in) override;
    int32_t basisSurface = 0;
    SpTbasicARRAY<int32_t> boundaries{3};
    // When true, the natural edge of the basis surface is the outer boundary, so boundaries need
    // not contain one.
    int32_t implicitOuter = 0;
};

// ---- B-spline surfaces ----

// Control points (or weights) in row order with the upper indices of rows (u) and of a row (v).
template <class T>
struct SpTstepGRID {
    // The item in row i and column j is values[i * (vUpper + 1) + j]: with vUpper 2, row 1 and
    // column 2 is values[5].
    SpTbasicARRAY<T> values{3};
    // Highest indices, not counts, so loops include them. Both are 0 before a read, which is also
    // what a 1 by 1 grid gives.
    int32_t uUpper = 0, vUpper = 0;
};

class SpTstepBSPLsrfWITHknts : public SpTstepSURFACE {
public:
    SpTstepBSPLsrfWITHknts() : SpTstepSURFACE(56) {}
    void readParameters(SpTstepLN& in) override;
    int32_t uDegree = 0, vDegree = 0;
    SpTstepGRID<int32_t> controlPoints;
    SpTstr surfaceForm;
    int32_t uClosed = 0, vClosed = 0;
    // Each multiplicity list goes with the knot list of its own direction, and u runs over the
    // rows of controlPoints.
    SpTbasicARRAY<int32_t> uMultiplicities{3}, vMultiplicities{3};
    SpTbasicARRAY<double> uKnots{3}, vKnots{3};
};

class SpTstepBSPLsrfWITHknts2 : public SpTstepAent {
public:
    SpTstepBSPLsrfWITHknts2() : SpTstepAent(341) {}
    void readParameters(SpTstepLN& in) override;
    SpTbasicARRAY<int32_t> uMultiplicities{3}, vMultiplicities{3};
    SpTbasicARRAY<double> uKnots{3}, vKnots{3};
};

// Surface counterpart of SpTstepBSPLcrv: the net of a surface given in parts, with knots and
// weights left to the parts beside it.
class SpTstepBSPLsrf : public SpTstepAent {
public:
    SpTstepBSPLsrf() : SpTstepAent(55) {}
    void readParameters(SpTstepLN& in) override;
    int32_t uDegree = 0, vDegree = 0;
    SpTstepGRID<int32_t> controlPoints;
    SpTstr surfaceForm;
    int32_t uClosed = 0, vClosed = 0;
};

// As with the quasi-uniform curve, knots follow from the net, separately per direction: uDegree
// with uUpper + 1 points, vDegree with vUpper + 1.
class SpTstepQUASIuniformSURFACE : public SpTstepSURFACE {
public:
    explicit SpTstepQUASIuniformSURFACE(int32_t code = 236) : SpTstepSURFACE(code) {}
    void readParameters(SpTstepLN& in) override;
    int32_t uDegree = 0, vDegree = 0;
    SpTstepGRID<int32_t> controlPoints;
    SpTstr surfaceForm;
    int32_t uClosed = 0, vClosed = 0;
};

class SpTstepBEZIERsrf : public SpTstepQUASIuniformSURFACE {
public:
    SpTstepBEZIERsrf() : SpTstepQUASIuniformSURFACE(47) {}
};

class SpTstepQUASIuniformSURFACE2 : public SpTstepMARKERpart {
public:
    SpTstepQUASIuniformSURFACE2() : SpTstepMARKERpart(345) {}
};

class SpTstepBEZIERsrf2 : public SpTstepMARKERpart {
public:
    SpTstepBEZIERsrf2() : SpTstepMARKERpart(343) {}
};

class SpTstepRbsplSRF : public SpTstepAent {
public:
    SpTstepRbsplSRF() : SpTstepAent(238) {}
    void readParameters(SpTstepLN& in) override;
    // Needs the same uUpper and vUpper as controlPoints in the SpTstepBSPLsrf part, since weight
    // and point are matched by index.
    SpTstepGRID<double> weights;
};
