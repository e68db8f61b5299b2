// The reading context of one exchange file, as far as the instance table goes: the entity-name
// table, instances by number and the header entities, their creation from keywords, the
// counters of the processing summary and the lookups by reference.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepSCHEMAtable.h"

class SpTstepAent;
class SpTstepLN;

// The typed class of a code (createTypedStepEntity unless replaced); null or the skip
// instance when the code has none.
extern SpTstepAent* (*stepEntityFactory)(int32_t code, bool complexPart);

class SpTstepREADctx {
public:
    // Sizes the instance table for the expected number of instances.
    explicit SpTstepREADctx(int32_t expectedInstances = 0);
    ~SpTstepREADctx();
    SpTstepREADctx(const SpTstepREADctx&) = delete;
    SpTstepREADctx& operator=(const SpTstepREADctx&) = delete;

    // ---- Creation ----
    // True with the entry's mode and code; false with mode 1 and code 0 for unknown keywords.
    bool classifyName(const char* keyword, int32_t& mode, int32_t& code);
    // The stored instance, the skip instance (not stored), or null (duplicate, refused number or
    // no class).
    SpTstepAent* addInstance(const char* keyword, int32_t number);
    SpTstepAent* addHeaderEntity(const char* keyword);
    SpTstepAent* findHeaderEntity(int32_t code) const;
    // One DATA record after its "#n=" and keyword (empty for a complex instance, the cursor on
    // its '('): the instance is made, reads its parameters and is kept; a record that cannot be
    // kept is left to the caller's skip past ';'. Returns the kept instance or null.
    SpTstepAent* readDataRecord(SpTstepLN& in, int32_t number, const SpTstr& keyword);
    // Whether a DATA record may be stored under the number; logs the refusal.
    bool acceptsNumber(int32_t number) const;

    // ---- Counters ----
    void countInFile(int32_t code);
    void countTopLevelByCode(int32_t code);
    void countTopLevel(const SpTstepAent* entity);
    void countConverted(const SpTstepAent* entity);
    uint32_t faceCount() const;

    // ---- Lookups: 0, '$', negative and out-of-range references and empty slots give null ----
    SpTstepAent* entityById(int32_t ref) const;
    SpTstepAent* entityOfType(int32_t ref, int32_t code) const;
    SpTstepAent* shapeRepresentationById(int32_t ref) const;
    SpTstepAent* productDefinitionById(int32_t ref) const;
    SpTstepAent* placementById(int32_t ref) const;
    SpTstepAent* colourById(int32_t ref) const;

    void addBackReference(int32_t ref, SpTstepAent* referrer);
    void dropReference(int32_t& ref, SpTstepAent* referrer);

    SpTstepSCHEMAtable schema;
    SpTbasicARRAY<SpTstepAent*> instances;
    SpTbasicARRAY<SpTstepAent*> headerEntities{10};
    // Numbers from here on are refused: the table is a flat array, and one stray large number
    // must not make it allocate gigabytes.
    int32_t instanceNumberLimit;

private:
    SpTstepSCHEMAentry* entryOf(const SpTstepAent* entity) const;
    void store(int32_t number, SpTstepAent* entity);
};

SpTstepAent* createStepEntity(const char* keyword, SpTstepREADctx& ctx, bool complexPart);

bool isShapeRepresentationCode(int32_t code);
bool isPlacementRef(int32_t ref, const SpTstepREADctx& ctx);
bool isIdInList(const SpTbasicARRAY<int32_t>& ids, int32_t number);
