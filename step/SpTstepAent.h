// Entity instances of exchange files: the base SpTstepAent, generic entities kept as values,
// complex instances of several parts, entities of a name and a reference list, the one skip
// instance, and the process-wide cache of converted points, vertices and edges.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepITEM.h"

class SpTstepLN;
class SpTstepREADctx;

// Type code of complex instances.
constexpr int32_t stepComplexCode = 12;

class SpTstepAent {
public:
    static constexpr uint16_t useCountCeiling = 0xFFFF;

    explicit SpTstepAent(int32_t code) : typeCode(static_cast<uint16_t>(code)) {}
    SpTstepAent(const SpTstepAent&) = delete;
    SpTstepAent& operator=(const SpTstepAent&) = delete;
    virtual ~SpTstepAent() = default;

    // Registers the references of this instance once the DATA section is read.
    virtual void resolve(SpTstepREADctx& ctx);
    // Reads (here: skips) the parameter record; the cursor is on its '('.
    virtual void readParameters(SpTstepLN& in);
    // Writes the instance as one part of a complex instance; nothing here.
    virtual void writeComplexPart(SpTstepLN& out);

    // "#n=" keyword "(" and ");" with the line flushed.
    void beginRecord(SpTstepLN& out, int32_t number) const;
    static void endRecord(SpTstepLN& out);

    // A count held at the ceiling stays there: past it the true count is unknown, and an
    // instance used that often must never look unused.
    void addUse()
    {
        if (useCount < useCountCeiling)
            ++useCount;
    }
    void dropUse()
    {
        if (useCount > 0 && useCount < useCountCeiling)
            --useCount;
    }

    uint8_t mark = 0;
    uint16_t useCount = 0;
    uint16_t typeCode;
};

// An entity carried as its parameter values.
class SpTstepGENent : public SpTstepAent {
public:
    explicit SpTstepGENent(int32_t code) : SpTstepAent(code) {}
    ~SpTstepGENent() override;

    void readParameters(SpTstepLN& in) override;
    void writeComplexPart(SpTstepLN& out) override;
    void writeRecord(SpTstepLN& out, int32_t number);

    SpTbasicARRAY<SpTstepITEM*> parameters{5};
};

// Several entity parts in one record, in file order.
class SpTstepCMPLXent : public SpTstepAent {
public:
    SpTstepCMPLXent() : SpTstepAent(stepComplexCode) {}
    ~SpTstepCMPLXent() override;

    void readParameters(SpTstepLN& in) override;
    void writeRecord(SpTstepLN& out, int32_t number);
    // The first part with the code, or null.
    SpTstepAent* findPart(int32_t code) const;

    SpTbasicARRAY<SpTstepAent*> parts{5};
};

// Entities made of a name and a list of references (shells, sets, representations).
class SpTstepMETAent : public SpTstepAent {
public:
    explicit SpTstepMETAent(int32_t code) : SpTstepAent(code) {}

    void resolve(SpTstepREADctx& ctx) override;
    // '(' the name into the label, then the items.
    void readParameters(SpTstepLN& in) override;

    SpTstr name;
    SpTbasicARRAY<int32_t> refs{10};

protected:
    bool readBase(SpTstepLN& in);
};

// Shape representations also learn which instances refer to them, and the links made after
// the DATA section: the shape definition that uses them and the relationships and property
// definitions attached to them.
class SpTstepSHAPErepresentation : public SpTstepMETAent {
public:
    explicit SpTstepSHAPErepresentation(int32_t code = 256) : SpTstepMETAent(code) {}
    void readParameters(SpTstepLN& in) override;

    int32_t context = 0;
    SpTstepAent* definingShapeDef = nullptr;
    SpTbasicARRAY<SpTstepAent*> relationships{4};
    SpTbasicARRAY<SpTstepAent*> properties{4};
    SpTbasicARRAY<SpTstepAent*> referrers{4};
};

// Parts of complex instances that only mark the instance's kind: their list is passed over.
class SpTstepMARKERpart : public SpTstepAent {
public:
    explicit SpTstepMARKERpart(int32_t code) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
};

// The one instance standing for every record that is not kept.
class SpTstepDOnotPROCESSent : public SpTstepAent {
public:
    SpTstepDOnotPROCESSent() : SpTstepAent(0) {}
};

SpTstepAent* stepSkipInstance();

// Converted-entity cache: instances whose slot holds a counted model object (converted points,
// vertices, edges). Clearing releases each object once, from the last entry to the first, and
// nulls the instance's slot.
void cacheConvertedEntity(SpTstepAent* entity, SpTrCOUNT** slot);
void clearConvertedEntityCache();
int32_t convertedEntityCacheCount();

// One "[Warning]:" line with the text.
void logStepWarning(const char16_t* text);
