// VDA-FS statements as format entities: points, point sets, MDI, polynomial curves and circles,
// surfaces, curves on surfaces, trimmed faces, groups, sets and matrices, with the reading of
// their parameters and the resolution of the names they refer to.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTviewMATRIX.h"

#include <cstdint>
#include <vector>

class SpTvdaLN;
class SpTvdaREADER;

enum SpTvdaTYPE : int32_t {
    vdaSet = 0,
    vdaPoint = 1,
    vdaPset = 2,
    vdaMdi = 3,
    vdaCurve = 4,
    vdaSurf = 5,
    vdaCons = 6,
    vdaFace = 7,
    vdaGroup = 8,
    vdaTop = 9,
    vdaCircle = 10,
    vdaTmat = 11,
};

class SpTvdaAent : public SpTrCOUNT {
public:
    explicit SpTvdaAent(int32_t type) : typeCode(type) {}
    ~SpTvdaAent() override = default;
    SpTvdaAent(const SpTvdaAent&) = delete;
    SpTvdaAent& operator=(const SpTvdaAent&) = delete;

    // Reads the parameters after the '/'; false makes the statement invalid.
    virtual bool parseParameters(SpTvdaLN& line);
    // Looks up the names the entity refers to; false makes it invalid.
    virtual bool resolveNames(SpTvdaREADER& reader);

    int32_t sequenceNumber = 0;
    int32_t typeCode;
    SpTstr name;
    SpTvdaREADER* reader = nullptr;
    bool valid = true;
};

using SpTvdaREF = SpTrefHOLDER<SpTvdaAent>;

// A polynomial segment: order k and k coefficients per coordinate, lowest power first.
struct SpTvdaSEGMENT {
    int32_t order = 0;
    std::vector<double> coefficients;
};

// A patch: orders ku, kv and per coordinate kv runs of ku coefficients (u^i v^j at j*ku + i).
struct SpTvdaPATCH {
    int32_t orderU = 0, orderV = 0;
    std::vector<double> coefficients;
};

class SpTvdaCONS;

struct SpTvdaBOUNDARY {
    std::vector<SpTstr> consNames;
    std::vector<SpTrefHOLDER<SpTvdaCONS>> cons;
    std::vector<double> parameters; // begin and end per CONS
};

class SpTvdaSET : public SpTvdaAent {
public:
    SpTvdaSET() : SpTvdaAent(vdaSet) {}
    std::vector<SpTvdaREF> members;
};

class SpTvdaPOINT : public SpTvdaAent {
public:
    SpTvdaPOINT() : SpTvdaAent(vdaPoint) {}
    bool parseParameters(SpTvdaLN& line) override;
    double x = 0, y = 0, z = 0;
};

// PSET (3 values per point) and MDI (6: a point and a direction).
class SpTvdaPSET : public SpTvdaAent {
public:
    SpTvdaPSET() : SpTvdaAent(vdaPset) {}
    bool parseParameters(SpTvdaLN& line) override;
    std::vector<double> values;
    int32_t valuesPerPoint = 3;

protected:
    SpTvdaPSET(int32_t type, int32_t perPoint) : SpTvdaAent(type), valuesPerPoint(perPoint) {}
};

class SpTvdaMDI : public SpTvdaPSET {
public:
    SpTvdaMDI() : SpTvdaPSET(vdaMdi, 6) {}
    bool parseParameters(SpTvdaLN& line) override;
};

class SpTvdaCURVES : public SpTvdaAent {
public:
    using SpTvdaAent::SpTvdaAent;
    bool usedByFace = false;
};

class SpTvdaPOLYcurve : public SpTvdaCURVES {
public:
    SpTvdaPOLYcurve() : SpTvdaCURVES(vdaCurve) {}
    bool parseParameters(SpTvdaLN& line) override;
    std::vector<double> parameters;
    std::vector<SpTvdaSEGMENT> segments;
};

class SpTvdaCIRCLE : public SpTvdaCURVES {
public:
    SpTvdaCIRCLE() : SpTvdaCURVES(vdaCircle) {}
    bool parseParameters(SpTvdaLN& line) override;
    double centre[3] = {0, 0, 0};
    double radius = 0;
    double axis1[3] = {0, 0, 0}, axis2[3] = {0, 0, 0};
    // Radians.
    double startAngle = 0, endAngle = 0;
};

class SpTvdaSURF : public SpTvdaAent {
public:
    SpTvdaSURF() : SpTvdaAent(vdaSurf) {}
    bool parseParameters(SpTvdaLN& line) override;
    bool usedByFace = false;
    int32_t countU = 0, countV = 0;
    std::vector<double> parametersU, parametersV;
    // Row j, column i at j * countU + i.
    std::vector<SpTvdaPATCH> patches;
};

class SpTvdaCONS : public SpTvdaAent {
public:
    SpTvdaCONS() : SpTvdaAent(vdaCons) {}
    bool parseParameters(SpTvdaLN& line) override;
    bool resolveNames(SpTvdaREADER& reader) override;
    bool usedByFace = false;
    SpTstr surfaceName, curveName;
    SpTrefHOLDER<SpTvdaSURF> surface;
    SpTrefHOLDER<SpTvdaCURVES> curve;
    double s1 = 0, s2 = 0;
    std::vector<double> parameters;
    // Two coordinates (u, v) per segment.
    std::vector<SpTvdaSEGMENT> segments;
};

class SpTvdaFACE : public SpTvdaAent {
public:
    SpTvdaFACE() : SpTvdaAent(vdaFace) {}
    bool parseParameters(SpTvdaLN& line) override;
    bool resolveNames(SpTvdaREADER& reader) override;
    SpTstr surfaceName;
    SpTrefHOLDER<SpTvdaSURF> surface;
    std::vector<SpTvdaBOUNDARY> boundaries;
};

class SpTvdaGROUP : public SpTvdaAent {
public:
    SpTvdaGROUP() : SpTvdaAent(vdaGroup) {}
    bool parseParameters(SpTvdaLN& line) override;
    bool resolveNames(SpTvdaREADER& reader) override;
    std::vector<SpTstr> memberNames;
    // Not counted: groups may name each other (or themselves), and the reader's table holds
    // every entity for as long as the group is used.
    std::vector<SpTvdaAent*> members;
};

class SpTvdaTOP : public SpTvdaAent {
public:
    SpTvdaTOP() : SpTvdaAent(vdaTop) {}
};

class SpTvdaTMAT : public SpTvdaAent {
public:
    SpTvdaTMAT() : SpTvdaAent(vdaTmat) {}
    bool parseParameters(SpTvdaLN& line) override;
    SpTviewMATRIX matrix;
};

// The entity of a command word (exact case); null for any other word.
SpTvdaAent* createVdaEntity(const char* word);
