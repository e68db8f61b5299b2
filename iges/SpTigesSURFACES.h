// The IGES surface entities besides the B-spline, trimmed and bounded surfaces: plane, parametric
// spline surface, ruled surface, surface of revolution, tabulated cylinder, offset surface and the
// analytic surfaces, with their parameter data, evaluation and interpolation sizes.
#pragma once
#include <cstdint>
#include <vector>

#include "iges/SpTigesAent.h"

class SpTbsplOFFSET;
class SpTcirCONE;
class SpTcirCYLINDER;
class SpTdbTOPbsplSRF;
class SpTplane;
class SpTrevolveSRF;
class SpTsphere;
class SpTtorus;

// Messages of the surface readers.
constexpr int32_t msgIgesBadAnalyticRadius = 62549;
constexpr int32_t msgIgesParamSplineSegments = 62562;
constexpr int32_t msgIgesBadConeAngle = 62579;
constexpr int32_t msgIgesMissingOffsetBase = 62580;
constexpr int32_t msgIgesOffsetLoop = 63102;

// Offset surfaces nested deeper than this are refused like a chain that comes back to itself.
constexpr int32_t igesOffsetChainLimit = 64;

class SpTigesPLANE : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    ~SpTigesPLANE() override;
    // Forms -1 (hole), 0 (unbounded) and 1 (bounded).
    bool isUnsupported() const override { return formNumber < -1 || formNumber > 1; }
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;

    // A x + B y + C z = D.
    double a = 0, b = 0, c = 0, d = 0;
    double symbolLocation[3] = {};
    double symbolSize = 0;
    SpTigesAent* boundary = nullptr;  // counted curve or null

    // A bounded plane becomes a one-face open body, its holes from the hole planes; an unbounded
    // one nothing.
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;
    SpTgeomBSPLsrf* toBsplineSurface() override { return planePatch(nullptr); }
    SpTgeomBSPLsrf* toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops) override;
    // The plane's patch over the box (definition space), or over the bounding curve without one.
    SpTgeomBSPLsrf* planePatch(const SpTboxREC* box);
    // Hole planes (form -1, same coefficients) of the 402 form 9 associativities this plane heads.
    bool collectHolePlanes(std::vector<SpTigesPLANE*>& out);
};

class SpTigesPARAMsplineSRF : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    bool readParameters(SpTigesLN& reader) override;
    bool keepsParamAsBspline() override { return true; }
    bool isSimpleSurface() override { return true; }
    SpTgeomBSPLsrf* toBsplineSurface() override;
    bool modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                   SpTgeomBSPLsrf* surface) override;

    int32_t ctype = 0;
    int32_t ptype = 0;
    int32_t m = 0;
    int32_t n = 0;
    std::vector<double> tu;
    std::vector<double> tv;
    // 48 per breakpoint pair, in file order.
    std::vector<double> coefficients;
};

class SpTigesRULEDsurface : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    ~SpTigesRULEDsurface() override;
    bool readParameters(SpTigesLN& reader) override;
    void dropCountedLinks() override;
    bool keepsParamAsBspline() override;
    bool isSimpleSurface() override;
    // Over the unit square, u along the rails and v from the first rail to the second.
    bool evalPoint(const double* uv, int order, double* out) override;
    double interpolationSize() override;
    SpTgeomBSPLsrf* toBsplineSurface() override;
    bool modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                   SpTgeomBSPLsrf* surface) override;

    SpTigesAent* rails[2] = {};  // counted curves or points
    bool reversed = false;      // DIRFLG
    bool developable = false;   // DEVFLG, kept
};

class SpTigesSURFACEofREVOLUTION : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    ~SpTigesSURFACEofREVOLUTION() override;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    bool isSimpleSurface() override;
    // u the generatrix's own parameter, v the angle in radians.
    bool evalPoint(const double* uv, int order, double* out) override;
    double interpolationSize() override;
    double paramLength(int direction) override;
    // The axis line's start and unit direction; false unless the axis is a line of some length.
    bool axisPointAndDirection(double* point, double* direction);
    SpTgeomBSPLsrf* toBsplineSurface() override;
    SpTgeomBSPLsrf* toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops) override;
    bool modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                   SpTgeomBSPLsrf* surface) override;

    // The exact mapping into the B-spline surface's parameters applies (a circular or elliptic arc,
    // or a generatrix that keeps its parameters).
    bool hasMappableGeneratrix();
    // Appends 2-D curves in the parameter space of surface (u along the generatrix, v about the
    // axis) for a curve given over (generatrix parameter, angle); false on failure.
    bool mapParamCurveToBspline(SpTigesAcrv& pcurve, SpTgeomBSPLsrf& surface, SpTrefLIST<SpTgeomBSPLcrv>& out);

    // Writer side: the revolution's profile turned through the surface's sweep from angle 0, the
    // profile written as a line, an arc or a B-spline curve running so that the entity's normal is
    // the surface's; null without a profile or a positive sweep. Only an initialised directory
    // entry. profileForm, when given, gets the line or circle the profile was written as (null for
    // a B-spline curve), whose parameters the generatrix takes.
    static SpTigesSURFACEofREVOLUTION* fromRevolution(const SpTrevolveSRF& revolution, const SpTgeomBSPLsrf& surface,
                                                      SpTigesFILEctx& file,
                                                      SpTrefHOLDER<SpTanalyCRV>* profileForm = nullptr);
    // Writer side: a free model surface that turns a profile about an axis, standing for it
    // (name, colour, level, blanking); null as above.
    static SpTigesSURFACEofREVOLUTION* fromModelSurface(SpTdbTOPbsplSRF& model, const SpTrevolveSRF& revolution,
                                                        SpTigesFILEctx& file, SpTcolor* color);

    SpTigesAcrv* axis = nullptr;        // counted
    SpTigesAcrv* generatrix = nullptr;  // counted
    double startAngle = 0;
    double endAngle = 0;
};

class SpTigesTABULATEDcylinder : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    ~SpTigesTABULATEDcylinder() override;
    bool readParameters(SpTigesLN& reader) override;
    void dropCountedLinks() override;
    bool keepsParamAsBspline() override;
    // u over [0, 1] along the directrix's range, v over [0, 1] along the generatrix.
    bool evalPoint(const double* uv, int order, double* out) override;
    double interpolationSize() override;
    double paramLength(int direction) override { return 1.0; }
    SpTgeomBSPLsrf* toBsplineSurface() override;
    bool modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                   SpTgeomBSPLsrf* surface) override;

    // A circular or elliptic arc directrix: the exact mapping applies.
    bool hasConicDirectrix();
    // The same for a curve over (s in [0, 1] along the directrix, v).
    bool mapParamCurveToBspline(SpTigesAcrv& pcurve, SpTgeomBSPLsrf& surface, SpTrefLIST<SpTgeomBSPLcrv>& out);

    SpTigesAcrv* directrix = nullptr;  // counted
    double end[3] = {};                 // LX, LY, LZ
};

class SpTigesOFFSETsurface : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    // For writing, on a new B-spline base entity holding a plain copy of the offset's underlying
    // surface (built with the B-spline surface entity).
    SpTigesOFFSETsurface(SpTbsplOFFSET& offset, SpTigesFILEctx* writer);
    // The same for a model surface entity whose surface is an offset, with its blanking.
    SpTigesOFFSETsurface(SpTdbTOPbsplSRF& model, SpTigesFILEctx* writer);
    ~SpTigesOFFSETsurface() override;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    // A base chain that comes back to itself or runs too deep makes the entity invalid.
    void validateReferences() override;
    void dropCountedLinks() override;
    bool keepsParamAsBspline() override;
    // The base's point moved by D along the base's unit Su x Sv; the base's derivatives.
    bool evalPoint(const double* uv, int order, double* out) override;
    double interpolationSize() override;
    double paramLength(int direction) override;
    // The first surface down the base chain that is not an offset; null when the chain comes
    // back to an offset it passed or runs deeper than the limit.
    SpTigesAsrf* innermostBase();
    // The offsets from this one down (chain of igesOffsetChainLimit entries) and the innermost
    // base; the number of offsets, 0 for a chain without such an end.
    int baseChain(SpTigesOFFSETsurface** chain, SpTigesAsrf** inner);
    SpTgeomBSPLsrf* toBsplineSurface() override;
    SpTgeomBSPLsrf* toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops) override;
    bool modelCurvesFromParamCurve(SpTgeomBSPLcrv& pcurve, SpTrefLIST<SpTgeomBSPLcrv>& out,
                                   SpTgeomBSPLsrf* surface) override;

    double indicator[3] = {};  // NX, NY, NZ
    double distance = 0;
    SpTigesAsrf* base = nullptr;  // counted

private:
    void buildOn(SpTbsplOFFSET& offset, SpTigesFILEctx* writer);
};

// The analytic surfaces keep the point (116) and direction (123) entities they name.
class SpTigesANALYTICsrf : public SpTigesAsrf {
public:
    using SpTigesAsrf::SpTigesAsrf;
    ~SpTigesANALYTICsrf() override;
    void dropCountedLinks() override;

    // Stored coordinates of the named entities, without their own transformations; false for none.
    bool locationOf(double* out) const;
    static bool directionOf(const SpTigesAent* entity, double* out);

    SpTigesAent* location = nullptr;   // counted 116
    SpTigesAent* axis = nullptr;       // counted 123 (the plane's normal)
    SpTigesAent* reference = nullptr;  // counted 123 or null

protected:
    // The reference direction of the parameterised form (form 1).
    void writeReference(SpTigesLN& writer);
    // Required point and direction fields: anything else skips the record.
    void readLocation(SpTigesLN& reader);
    void readAxis(SpTigesLN& reader);
    // A form-1 optional direction: kept when a 123.
    void readOptionalDirection(SpTigesLN& reader, SpTigesAent*& field, bool allowZero);
};

class SpTigesPLANEsrf : public SpTigesANALYTICsrf {
public:
    using SpTigesANALYTICsrf::SpTigesANALYTICsrf;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    SpTgeomBSPLsrf* toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops) override;
    // Writer side (as all the analytic surfaces' builders below): form 1, physically dependent,
    // with new point and direction entities and only an initialised directory entry.
    static SpTigesPLANEsrf* fromPlane(const SpTplane& plane, SpTigesFILEctx& file);
};

class SpTigesRIGHTcylSRF : public SpTigesANALYTICsrf {
public:
    using SpTigesANALYTICsrf::SpTigesANALYTICsrf;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    SpTgeomBSPLsrf* toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops) override;
    // Null for a radius not above 0.
    static SpTigesRIGHTcylSRF* fromCylinder(const SpTcirCYLINDER& cylinder, const SpTgeomBSPLsrf& surface,
                                            SpTigesFILEctx& file);

    double radius = 0;
};

class SpTigesRIGHTconicSRF : public SpTigesANALYTICsrf {
public:
    using SpTigesANALYTICsrf::SpTigesANALYTICsrf;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    SpTgeomBSPLsrf* toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops) override;
    // Null unless the cone widens along its axis at a semi-angle strictly between 0 and 90 degrees.
    static SpTigesRIGHTconicSRF* fromCone(const SpTcirCONE& cone, const SpTgeomBSPLsrf& surface, SpTigesFILEctx& file);

    double radius = 0;
    // Radians (the file holds degrees).
    double semiAngle = 0;
};

class SpTigesSPHEREsrf : public SpTigesANALYTICsrf {
public:
    using SpTigesANALYTICsrf::SpTigesANALYTICsrf;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    SpTgeomBSPLsrf* toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops) override;
    // Null for a radius not above 0.
    static SpTigesSPHEREsrf* fromSphere(const SpTsphere& sphere, const SpTgeomBSPLsrf& surface, SpTigesFILEctx& file);

    double radius = 0;
};

class SpTigesTORUSsrf : public SpTigesANALYTICsrf {
public:
    using SpTigesANALYTICsrf::SpTigesANALYTICsrf;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    SpTgeomBSPLsrf* toBsplinePatch(const SpTbasicARRAY<SpTdbLOOP*>& loops) override;
    // Null for anything but a ring torus (a tube radius above 0 and not above the major radius).
    static SpTigesTORUSsrf* fromTorus(const SpTtorus& torus, const SpTgeomBSPLsrf& surface, SpTigesFILEctx& file);

    double majorRadius = 0;
    double minorRadius = 0;
};

// Down the bases of offset surfaces: true when the surface reached is a surface of revolution or
// an analytic surface; false for a chain without such an end.
bool isAnalyticSurfaceEntity(const SpTigesAent* surface);
