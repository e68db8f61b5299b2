// Parameter values of exchange-file records: strings, '*' and '$', references, lists,
// enumerations, logicals, reals, integers, binaries and typed values. Each value is owned by
// the list, typed value or entity that holds it.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"

enum SpTstepITEMkind : int32_t {
    stepString = 1,
    stepDerived = 2,
    stepUnset = 3,
    stepReference = 4,
    stepList = 5,
    stepEnumeration = 6,
    stepLogical = 7,
    stepReal = 8,
    stepInteger = 9,
    stepBinary = 10,
    stepTyped = 11,
};

// The plain value ('*' or '$'); the base of the others.
class SpTstepITEM {
public:
    explicit SpTstepITEM(int32_t itemKind) : kind(itemKind) {}
    SpTstepITEM(const SpTstepITEM&) = delete;
    SpTstepITEM& operator=(const SpTstepITEM&) = delete;
    virtual ~SpTstepITEM() = default;

    // 0 (or null) for values of another kind.
    int32_t intValue() const;
    double realValue() const;
    const SpTstr* stringValue() const;

    int32_t kind;
};

class SpTstepCHARstring : public SpTstepITEM {
public:
    SpTstepCHARstring() : SpTstepITEM(stepString) {}
    SpTstr text;
};

class SpTstepPTRitem : public SpTstepITEM {
public:
    explicit SpTstepPTRitem(int32_t number) : SpTstepITEM(stepReference), ref(number) {}
    int32_t ref;
};

class SpTstepITEMlst : public SpTstepITEM {
public:
    SpTstepITEMlst() : SpTstepITEM(stepList) {}
    ~SpTstepITEMlst() override;
    SpTbasicARRAY<SpTstepITEM*> items{3};
};

// Text with both periods.
class SpTstepENUMvalue : public SpTstepITEM {
public:
    SpTstepENUMvalue() : SpTstepITEM(stepEnumeration) {}
    SpTstr text;
};

// 0 false, 1 true, 3 unknown.
class SpTstepBOOLlog : public SpTstepITEM {
public:
    explicit SpTstepBOOLlog(int32_t v) : SpTstepITEM(stepLogical), value(v) {}
    int32_t value;
};

class SpTstepREALnum : public SpTstepITEM {
public:
    explicit SpTstepREALnum(double v) : SpTstepITEM(stepReal), value(v) {}
    double value;
};

class SpTstepINTnum : public SpTstepITEM {
public:
    explicit SpTstepINTnum(int32_t v) : SpTstepITEM(stepInteger), value(v) {}
    int32_t value;
};

// The characters between the double quotes.
class SpTstepBINARYnum : public SpTstepITEM {
public:
    SpTstepBINARYnum() : SpTstepITEM(stepBinary) {}
    SpTstr text;
};

// TYPE_NAME(value); the inner value may be null.
class SpTstepSELECTtype : public SpTstepITEM {
public:
    SpTstepSELECTtype() : SpTstepITEM(stepTyped) {}
    ~SpTstepSELECTtype() override;
    void setInner(SpTstepITEM* value);

    SpTstr typeName;
    SpTstepITEM* inner = nullptr;
};

// Deletes the used values of an owning array (null entries tolerated), unless it is borrowed.
void deleteStepItems(SpTbasicARRAY<SpTstepITEM*>& items);
