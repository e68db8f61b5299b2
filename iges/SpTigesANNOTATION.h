// The IGES annotation entities: dimensions (202, 206, 216, 218, 220, 222), notes (208, 210,
// 212), the leader (214), the general symbol (228), the sectioned area (230) and the drawing
// (404), with the text-string record of the general note and its font codes.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "iges/SpTigesAent.h"

class SpTdbARCdata;
class SpTdbDRAWING;
class SpTdbLEADERdata;
class SpTdbWITNESSdata;
class SpTigesCOPIOUSdata;
class SpTtextSTRING;

// A counted reference to another entity of the file; null when not stored.
class SpTigesREF {
public:
    SpTigesREF() = default;
    ~SpTigesREF() { SpTrCOUNT::release(entity); }
    SpTigesREF(const SpTigesREF&) = delete;
    SpTigesREF& operator=(const SpTigesREF&) = delete;
    void set(SpTigesAent* e)
    {
        SpTrCOUNT::addRef(e);
        SpTrCOUNT::release(std::exchange(entity, e));
    }
    void clear() { set(nullptr); }
    SpTigesAent* get() const { return entity; }
    operator SpTigesAent*() const { return entity; }
    SpTigesAent* operator->() const { return entity; }
    // Stored and read whole.
    bool isValid() const { return entity && entity->valid; }

private:
    SpTigesAent* entity = nullptr;
};

// Counted references in order.
class SpTigesREFlist {
public:
    SpTigesREFlist() = default;
    ~SpTigesREFlist() { clear(); }
    SpTigesREFlist(const SpTigesREFlist&) = delete;
    SpTigesREFlist& operator=(const SpTigesREFlist&) = delete;
    void append(SpTigesAent* e)
    {
        SpTrCOUNT::addRef(e);
        items.push_back(e);
    }
    void clear()
    {
        for (SpTigesAent* e : std::exchange(items, {})) SpTrCOUNT::release(e);
    }
    int32_t size() const { return int32_t(items.size()); }
    SpTigesAent* operator[](int32_t i) const { return items[size_t(i)]; }
    const std::vector<SpTigesAent*>& all() const { return items; }

private:
    std::vector<SpTigesAent*> items;
};

// One text string of a general note; fields 1 to 11 are those of the model's text line.
struct SpTigesTEXTstring {
    SpTwstr text;
    double start[3] = {0, 0, 0};
    double xAxis[3] = {1, 0, 0};
    double yAxis[3] = {0, 1, 0};
    double zAxis[3] = {0, 0, 1};
    int32_t fontIndex = 8;
    double slantAngle = 1.5707963267948966;
    double rotationAngle = 0.0;
    // Negative: height and width are given.
    double pointSize = -1.0;
    double height = 0.0;
    double width = 0.0;
    int32_t mirror = 0;
    uint8_t rotateInternal = 0;
    int32_t fontCode = 1;
    SpTstr textBytes;
};

// For export: the line's fields, its start point in its own axes (the axes zeroed; the caller
// puts them into the note's matrix), the font code and the encoded text.
void fillTextStringFromSegment(SpTigesTEXTstring& record, const SpTtextSTRING& line);
int32_t igesFontCodeOf(int32_t fontIndex);
// 1001, 1002, 1003, 2001 and 3001 give 1, 2, 3, 5 and 4; any other code 0.
void fontIndexFromIgesCode(SpTigesTEXTstring& record);
// The record's text into the line's text by the line's font index (4 becomes 8).
void decodeTextString(const SpTigesTEXTstring& record, SpTtextSTRING& line);
// Fields 1 to 11 of the record into the line, then its decoded text.
void textLineFromRecord(const SpTigesTEXTstring& record, SpTtextSTRING& line);

class SpTigesGENERALnote : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;
    // Makes room for at least n records; the step doubles each time.
    void growTextStringArray(int32_t n);

    std::vector<SpTigesTEXTstring> texts;
    int32_t growthStep = 1;
};

class SpTigesLEADER : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;
    int32_t pointCount() const { return int32_t(points.size() / 3); }
    const double* point(int32_t i) const { return points.data() + 3 * size_t(i); }
    void appendPoint(const double* p);

    double arrowHeight = 0.0;
    double arrowWidth = 0.0;
    double zt = 0.0;
    double head[3] = {0, 0, 0};
    // Three per point, z = zt.
    std::vector<double> points;
};

class SpTigesANGULARdimension : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    SpTigesREF note, witness1, witness2, leader1, leader2;
    double vertex[3] = {0, 0, 0};
    double radius = 0.0;
};

class SpTigesDIAMETERdimension : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    SpTigesREF note, leader1, leader2;
    double centre[3] = {0, 0, 0};
};

class SpTigesFLAGnote : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    double corner[3] = {0, 0, 0};
    double angle = 0.0;
    SpTigesREF note;
    SpTigesREFlist leaders;
};

class SpTigesGENERALlabel : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    SpTigesREF note;
    SpTigesREFlist leaders;
};

class SpTigesLINEARdimension : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    SpTigesREF note, leader1, leader2, witness1, witness2;
};

class SpTigesORDINATEdimension : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    SpTigesREF note;
    // Form 0: a witness line or a leader; form 1: the witness line.
    SpTigesREF second;
    // Form 1 only.
    SpTigesREF leader;
};

class SpTigesPOINTdimension : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    SpTigesREF note, leader, geometry;
};

class SpTigesRADIUSdimension : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    SpTigesREF note, leader1, leader2;
    double centre[3] = {0, 0, 0};
};

class SpTigesGENERALsymbol : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbTOPent* toModelEntity(SpTdbMODEL* model, bool topLevel, const SpTigesSOURCErecorder* recorder) override;

    SpTigesREF note;
    SpTigesREFlist geometry, leaders;
};

class SpTigesSECTIONEDarea : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    void toModelEntities(SpTrefLIST<SpTdbTOPent>& results, SpTdbMODEL* model, bool topLevel,
                         const SpTigesSOURCErecorder* recorder) override;

    SpTigesREF exterior;
    int32_t pattern = 0;
    double referencePoint[3] = {0, 0, 0};
    double distance = 0.0;
    double angle = 0.0;
    SpTigesREFlist islands;
};

class SpTigesDRAWING : public SpTigesAannot {
public:
    using SpTigesAannot::SpTigesAannot;
    bool readParameters(SpTigesLN& reader) override;
    void writeParameters(SpTigesLN& writer) override;
    void dropCountedLinks() override;
    SpTdbDRAWING* toModelDrawing(SpTdbMODEL* model, const SpTigesSOURCErecorder* recorder);

    SpTigesREFlist views;
    // Three per view (z = 0), and one angle per view.
    std::vector<double> origins;
    std::vector<double> angles;
    SpTigesREFlist annotations;
};

// The shared steps of the conversion into the model.
void appendNoteTexts(SpTigesAent* note, SpTbasicARRAY<SpTtextSTRING>& texts, bool applyNoteMatrix);
void fillLeaderRecord(const SpTigesLEADER& leader, SpTdbLEADERdata& record);
void fillArcLeaderRecord(const SpTigesLEADER& leader, SpTdbARCdata& record, const double* vertex);
// -1 with k for an arrowhead at point 0; else the index of the first point beyond the head.
int32_t findLeaderBend(const SpTigesLEADER& leader, int32_t& k);
void fillWitnessRecord(const SpTigesCOPIOUSdata& source, SpTdbWITNESSdata& record);
void fillCentreLineRecord(const SpTigesCOPIOUSdata& source, SpTdbWITNESSdata& record);
