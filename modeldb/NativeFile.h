// The native model file: its version, the encodings every record is built from (wide text,
// array headers, entity references, reference arrays and lists, attribute lists), the settings
// it carries besides the model, and the read context that checks what a file may claim.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTstr.h"
#include "modeldb/SpTcolor.h"

#include <cstdint>
#include <vector>

class SpTattriLIST;
class SpTdbENTITY;
class SpTdbMODEL;
class SpTdbREADstream;
class SpTdbTOPent;
class SpTdbWRITEstream;

// The version this program writes ("23.0" without its dot).
constexpr int32_t kNativeVersion = 230;
// Longest tag the reader accepts (its length is one byte).
constexpr int32_t kMaxNativeTagLength = 19;

// A version text as a number: "23.0" -> 230, "9.0" -> 90; no digits -> 0.
int32_t versionNumber(const char* text);
int32_t currentVersion();

// ---- settings a file carries besides the model -------------------------------------------
// Filled by the shell: the translator options' dimension digits and the view's clear colour.
struct SpTnativeSETTINGhooks {
    int32_t* dimensionDigits = nullptr;
    void (*setClearColor)(float red, float green, float blue, float alpha) = nullptr;
};
extern SpTnativeSETTINGhooks nativeSettingHooks;
// The digits written and read: through the hook, else a value of the model database's own.
int32_t nativeDimensionDigits();
void setNativeDimensionDigits(int32_t digits);

// ---- encodings ---------------------------------------------------------------------------
// Wide text: int32 count of UTF-16 units, then the units, no terminator. Files of version 90 and
// older hold 8-bit text in the ANSI code page. Texts of maxUnits or more are refused.
void writeWideText(SpTdbWRITEstream& out, const SpTwstr& text);
bool readWideText(SpTdbREADstream& in, SpTwstr& text, int32_t maxUnits);
// Counted wide text: exactly n units, no terminator added (null for n = 0); delete[] by the caller.
void writeCountedText(SpTdbWRITEstream& out, const char16_t* units, int32_t n);
bool readCountedText(SpTdbREADstream& in, char16_t*& units, int32_t& n);

// Array header: int32 allocated, int32 count, int32 growth step, uint8 not-owned.
struct SpTarrayHEADER {
    int32_t allocated = 0;
    int32_t count = 0;
    int32_t growStep = 10;
    uint8_t notOwned = 0;
};
template <class T>
SpTarrayHEADER arrayHeaderOf(const SpTbasicARRAY<T>& array)
{
    return {array.allocated, array.count, array.growStep, static_cast<uint8_t>(array.borrowed ? 1 : 0)};
}
void writeArrayHeader(SpTdbWRITEstream& out, const SpTarrayHEADER& header);
// Checks the header against the bytes left (count items of at least itemBytes each); outside a
// read an allocation beyond the count is cut down to the count.
bool readArrayHeader(SpTdbREADstream& in, SpTarrayHEADER& header, uint64_t itemBytes);
// Charges the innermost read's budget for bytes allocated beyond an array's count; false (the
// array is then made to its count) when the budget is spent or no read is in progress.
bool takeArraySlack(int64_t bytes);
// Replaces the array's storage with the header's size, count and step (slots null).
template <class T>
void applyArrayHeader(SpTbasicARRAY<T>& array, SpTarrayHEADER header)
{
    const int64_t slack = int64_t(header.allocated) - header.count;
    if (slack > 0 && !takeArraySlack(slack * int64_t(sizeof(T)))) header.allocated = header.count;
    SpTbasicARRAY<T> fresh(header.growStep);
    if (header.allocated > 0) {
        fresh.items = new T[static_cast<size_t>(header.allocated)]();
        fresh.allocated = header.allocated;
    }
    fresh.count = header.count;
    array = std::move(fresh);
}

// Entity reference: int32 number (-1 null, 49999 the bare name), uint8 bucket, int16 position.
// An entity without a name is written as null.
void writeEntityRef(const SpTdbENTITY* entity, SpTdbWRITEstream& out);
// False for a reference that names no entry of the file (the entity is then null).
bool readEntityRef(SpTdbREADstream& in, SpTdbENTITY*& entity);
SpTdbENTITY* readEntityRef(SpTdbREADstream& in);
// A reference that must be null or a top entity (of the type when type is not 0).
bool readTopEntityRef(SpTdbREADstream& in, SpTdbTOPent*& entity, int32_t type = 0);

// Reference arrays of top entities (or any entities): header, then count references.
template <class T>
void writeRefArray(const SpTbasicARRAY<T*>& array, SpTdbWRITEstream& out)
{
    writeArrayHeader(out, arrayHeaderOf(array));
    for (int32_t i = 0; i < array.count; ++i) writeEntityRef(array.items[i], out);
}
bool readRefArray(SpTbasicARRAY<SpTdbTOPent*>& array, SpTdbREADstream& in, bool takeReferences);
bool readRefArray(SpTbasicARRAY<SpTdbENTITY*>& array, SpTdbREADstream& in);
// Reference lists: int32 count, then the references in list order.
void writeRefList(const SpTrefLIST<SpTdbTOPent>& list, SpTdbWRITEstream& out);
// Appends each entity (of the type when not 0) with a reference taken.
bool readRefList(SpTrefLIST<SpTdbTOPent>& list, SpTdbREADstream& in, int32_t type);

bool writeAttributeList(const SpTattriLIST& list, SpTdbWRITEstream& out);
bool readAttributeList(SpTattriLIST& list, SpTdbREADstream& in);

// ---- the context of one read -------------------------------------------------------------
// Lives for one read: the colours of the file by slot, the entities the factory made, and the
// allocation budget that bounds what headers may claim beyond their counts.
class SpTnativeREADcontext {
public:
    explicit SpTnativeREADcontext(SpTdbREADstream& stream);
    ~SpTnativeREADcontext();
    SpTnativeREADcontext(const SpTnativeREADcontext&) = delete;
    SpTnativeREADcontext& operator=(const SpTnativeREADcontext&) = delete;

    // The context of the stream being read, or null outside a read.
    static SpTnativeREADcontext* of(const SpTdbREADstream& stream);

    // Holds the made entity until the read ends, so that one nothing else took dies then.
    void keep(SpTdbENTITY* entity);
    // Bytes arrays may allocate beyond their counts.
    bool takeSlack(int64_t bytes);

    SpTdbREADstream& stream;
    SpTcolorSLOTmap colorSlots;
    // The active LCS the file names (applied only when the whole read succeeds).
    bool hasActiveLcs = false;
    SpTdbTOPent* activeLcs = nullptr;
    // Entities made by this read, in the order the factory made them.
    const std::vector<SpTdbENTITY*>& made() const { return m_made; }

private:
    SpTnativeREADcontext* m_outer;
    std::vector<SpTdbENTITY*> m_made;
    int64_t m_slack;
};

// Makes the entity classes of the native file known to the factory and the attribute records
// known to the entities (done by the file's entry points; tests that read records call it).
void registerNativeRecords();

// The dimension subtype (0 to 5) of a dimension entity, filled by the dimension classes; the
// type record of a dimension carries it.
extern int32_t (*dimensionSubtypeOf)(const SpTdbENTITY& dimension);
