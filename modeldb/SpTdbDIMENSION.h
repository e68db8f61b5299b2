// Dimensions: value texts with the leaders, arcs and witness lines of angular, diameter,
// linear, ordinate, point and radius dimensions; text refresh after units or digit changes.
#pragma once
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbLEADERdata.h"
#include "modeldb/SpTdimGENinfo.h"

#include <memory>
#include <string>

class SpTdimGROUP;
class SpTgeomBSPLcrv;

enum SpTdimSUBTYPE : int32_t {
    kDimAngular = 0,
    kDimDiameter = 1,
    kDimLinear = 2,
    kDimOrdinate = 3,
    kDimPoint = 4,
    kDimRadius = 5,
};

class SpTdbDIMENSION : public SpTdbDRAWINGbase {
public:
    SpTdbDIMENSION(int32_t subtype, SpTdbMODEL* owner, SpTdbENTITY* dimensioned, const char16_t* name);
    ~SpTdbDIMENSION() override;

    // Refreshes the value text from "lndim" or "ptdim" (factor > 0 also rescales them; the
    // dimension digits set the decimals). True when the generation record rebuilt the dimension.
    bool updateText(double factor);
    void updateDimensionText(double factor) override { updateText(factor); }
    SpTdbTOPent* referenceLcs() const override;
    SpTdimGROUP* dimensionGroup() const override { return group; }
    void setDimensionGroup(SpTdimGROUP* g) override { group = g; }
    void setDimensionedEntity(SpTdbENTITY* entity);
    SpTdbENTITY* dimensionedEntity() const { return dimensioned; }

    bool writeNative(SpTdbWRITEstream& out) override;
    bool readNative(SpTdbREADstream& in) override;
    // Texts, then the pieces.
    void drawAnnotation() override;
    void collectExtentPoints(SpTpolylineSET& set) override;
    SpTboxREC* annotationBox(bool& ownedByCaller) override;
    // Texts, the text refresh, then (unless the record rebuilt it) the pieces.
    void scaleAnnotation(double factor) override;

    const int32_t subtype;
    SpTbasicARRAY<SpTtextSTRING> texts{1};
    std::unique_ptr<SpTdimGENinfo> generation;
    SpTdimGROUP* group = nullptr;

protected:
    virtual void drawPieces() = 0;
    virtual void appendPieces(SpTpolylineSET& set) = 0;
    virtual void widenBoxByPieces(SpTboxREC& box) = 0;
    virtual void scalePieces(double factor) = 0;
    virtual bool writePieces(SpTdbWRITEstream& out) = 0;
    virtual bool readPieces(SpTdbREADstream& in) = 0;

private:
    SpTdbENTITY* dimensioned = nullptr;
};

// The value text printed with the digits: "%.Nf", "R %.Nf", "Rc %.Nf" or "(%.Nf,%.Nf,%.Nf)".
std::string formatDimensionValue(const char* prefix, double value, int32_t digits);
std::string formatDimensionPoint(const double* point, int32_t digits);

class SpTdbLINEARdimension : public SpTdbDIMENSION {
public:
    explicit SpTdbLINEARdimension(SpTdbMODEL* owner = nullptr, SpTdbENTITY* dimensioned = nullptr,
                                  const char16_t* name = nullptr);

    uint8_t hasSecondLeader = 0;
    SpTdbLEADERdata leaders[2];
    int32_t witnessCount = 0;
    SpTdbWITNESSdata witnesses[2];

protected:
    void drawPieces() override;
    void appendPieces(SpTpolylineSET& set) override;
    void widenBoxByPieces(SpTboxREC& box) override;
    void scalePieces(double factor) override;
    bool writePieces(SpTdbWRITEstream& out) override;
    bool readPieces(SpTdbREADstream& in) override;
};

class SpTdbANGULARdimension : public SpTdbDIMENSION {
public:
    explicit SpTdbANGULARdimension(SpTdbMODEL* owner = nullptr, SpTdbENTITY* dimensioned = nullptr,
                                   const char16_t* name = nullptr);
    void scaleAnnotation(double factor) override;

    uint8_t hasSecondArc = 0;
    SpTdbARCdata arcs[2];
    double vertex[3] = {0, 0, 0};
    double radius = 0.0;
    int32_t witnessCount = 0;
    SpTdbWITNESSdata witnesses[2];

protected:
    void drawPieces() override;
    void appendPieces(SpTpolylineSET& set) override;
    void widenBoxByPieces(SpTboxREC& box) override;
    void scalePieces(double factor) override;
    bool writePieces(SpTdbWRITEstream& out) override;
    bool readPieces(SpTdbREADstream& in) override;
};

// Diameter and radius dimensions: one or two leaders and the circle's centre.
class SpTdbDIAMETERdimension : public SpTdbDIMENSION {
public:
    explicit SpTdbDIAMETERdimension(SpTdbMODEL* owner = nullptr, SpTdbENTITY* dimensioned = nullptr,
                                    const char16_t* name = nullptr);
    // Texts, leaders and centre only: no text refresh.
    void scaleAnnotation(double factor) override;

    uint8_t hasSecondLeader = 0;
    SpTdbLEADERdata leaders[2];
    double centre[3] = {0, 0, 0};

protected:
    SpTdbDIAMETERdimension(int32_t subtype, SpTdbMODEL* owner, SpTdbENTITY* dimensioned, const char16_t* name);
    void drawPieces() override;
    void appendPieces(SpTpolylineSET& set) override;
    void widenBoxByPieces(SpTboxREC& box) override;
    void scalePieces(double factor) override;
    bool writePieces(SpTdbWRITEstream& out) override;
    bool readPieces(SpTdbREADstream& in) override;
};

class SpTdbRADIUSdimension : public SpTdbDIAMETERdimension {
public:
    explicit SpTdbRADIUSdimension(SpTdbMODEL* owner = nullptr, SpTdbENTITY* dimensioned = nullptr,
                                  const char16_t* name = nullptr);
    void scaleAnnotation(double factor) override { SpTdbDIMENSION::scaleAnnotation(factor); }

protected:
    bool writePieces(SpTdbWRITEstream& out) override;
    bool readPieces(SpTdbREADstream& in) override;
};

class SpTdbORDINATEdimension : public SpTdbDIMENSION {
public:
    explicit SpTdbORDINATEdimension(SpTdbMODEL* owner = nullptr, SpTdbENTITY* dimensioned = nullptr,
                                    const char16_t* name = nullptr);
    // 1 witness line, 2 leader: the code becomes the part, or 3 once both are there.
    void addPart(int32_t part);
    void drawAnnotation() override;

    int32_t partsCode = 0;
    SpTdbWITNESSdata witness;
    SpTdbLEADERdata leader;
    SpTbasicARRAY<SpTdbWITNESSdata> furtherWitnesses{10};

protected:
    void drawPieces() override;
    void appendPieces(SpTpolylineSET& set) override;
    void widenBoxByPieces(SpTboxREC& box) override;
    void scalePieces(double factor) override;
    bool writePieces(SpTdbWRITEstream& out) override;
    bool readPieces(SpTdbREADstream& in) override;
};

class SpTdbPOINTdimension : public SpTdbDIMENSION {
public:
    explicit SpTdbPOINTdimension(SpTdbMODEL* owner = nullptr, SpTdbENTITY* dimensioned = nullptr,
                                 const char16_t* name = nullptr);
    ~SpTdbPOINTdimension() override;
    // Takes a reference.
    void addCurve(SpTgeomBSPLcrv* curve);

    SpTdbLEADERdata leader;
    SpTbasicARRAY<SpTgeomBSPLcrv*> curves{2};

protected:
    void drawPieces() override;
    void appendPieces(SpTpolylineSET& set) override;
    void widenBoxByPieces(SpTboxREC& box) override;
    void scalePieces(double factor) override;
    bool writePieces(SpTdbWRITEstream& out) override;
    bool readPieces(SpTdbREADstream& in) override;
};

// The dimension of a subtype as the native reader's factory makes it (null outside 0 to 5).
SpTdbDIMENSION* makeDimension(int32_t subtype);
// Curve arrays of annotations: header, then a curve record per slot (the absent form for null).
bool writeCurveArray(SpTdbWRITEstream& out, const SpTbasicARRAY<SpTgeomBSPLcrv*>& curves);
bool readCurveArray(SpTdbREADstream& in, SpTbasicARRAY<SpTgeomBSPLcrv*>& curves);
