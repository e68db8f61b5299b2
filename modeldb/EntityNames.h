// Entity names: the model's name registry (128 buckets of base-text entries, each holding the
// entities named by that text and a trailing number), name references, name records, and the
// splitting of a name into base text and number.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"
#include "modeldb/EntityTypes.h"

#include <cstdint>
#include <vector>

class SpTdbENTITY;
class SpTdbMODEL;
class SpTdbNAMEregistry;

// Number of the bare name (the base text alone).
constexpr int32_t kBareNameNumber = 49999;
// Largest trailing number a name may carry. Automatic names go past 49999, so the split
// accepts every number up to this bound (far above what the bare-name marker excludes) while
// keeping the holder array of one base text bounded against hostile names.
constexpr int32_t kMaxNameNumber = 4194303;
// Numbers below this always take a slot of their entry's holder array. Above it a number takes
// one only while the array stays within twice the entry's holders; otherwise the name is filed
// as a bare name of its whole text, so that memory and files grow with the number of names and
// never with the value of a suffix.
constexpr int32_t kDenseNumberFloor = 1024;
// Registered names take at most this many characters.
constexpr int32_t kMaxNameLength = 510;
constexpr int32_t kRegistryBuckets = 128;

// A base-text entry of the registry.
class SpTdbTXTelmt {
public:
    explicit SpTdbTXTelmt(const SpTwstr& text, bool seededEntry);
    SpTwstr base;
    int32_t seeded = -1;            // position in its bucket when seeded, else -1
    SpTdbENTITY* bare = nullptr;    // holder of the bare name
    SpTbasicARRAY<SpTdbENTITY*> numbered; // holders by number; count is one past the highest
    int32_t numberedHolders = 0;    // occupied slots of `numbered`
    int32_t bucket = 0;
    bool isSeeded() const { return seeded >= 0; }
};

// The name an entity carries, owned by the entity.
struct SpTdbNAMEref {
    SpTdbNAMEregistry* registry = nullptr;
    int32_t number = kBareNameNumber;
    SpTdbTXTelmt* entry = nullptr;
};

// How other records refer to an entity by name.
struct SpTnameRECORD {
    SpTwstr base;
    int32_t number = kBareNameNumber;
};

// Splits a name into base text and number (leading zeros lost; digits only or no digits, a
// number beyond kMaxNameNumber, and 49999 itself all give the whole text as a bare name);
// cuts the result to kMaxNameLength characters.
void splitTrailingNumber(const char16_t* text, int32_t length, SpTwstr& base, int32_t& number);
// The registry bucket of a base text.
int32_t registryBucket(const char16_t* text, int32_t length);

class SpTdbNAMEregistry {
public:
    // Seeded with the non-empty names of the table up to "NoType", in table order.
    explicit SpTdbNAMEregistry(const SpTtypeNAMEtable& typeNames = entityTypeNames);
    ~SpTdbNAMEregistry();
    SpTdbNAMEregistry(const SpTdbNAMEregistry&) = delete;
    SpTdbNAMEregistry& operator=(const SpTdbNAMEregistry&) = delete;

    // A new reference for the name, or null when exactly that name is carried already.
    SpTdbNAMEref* registerName(const char16_t* text, SpTdbENTITY* entity);
    // Registration under an explicit base text and number (null when taken).
    SpTdbNAMEref* registerBaseAndNumber(const SpTwstr& base, int32_t number, SpTdbENTITY* entity);
    // The next automatic name under the base text; never fails.
    SpTdbNAMEref* autoName(const SpTwstr& base, SpTdbENTITY* entity);
    // Frees the reference and its registration; unseeded entries die with their last holder.
    static void releaseEntityName(SpTdbNAMEref* reference);
    // Base text followed by the number ("%u"), without a number for the bare name.
    static SpTwstr getNameText(const SpTdbNAMEref& reference);

    SpTdbENTITY* findEntityByName(const char16_t* text) const;
    SpTdbENTITY* findEntityByBaseAndNumber(const SpTwstr& base, int32_t number) const;
    // True for a null or empty text, or when an entity carries the name.
    bool isNameTaken(const char16_t* text) const;
    // Appends "_" (unless already there) and the count of the entry of the result (1 when none).
    void suggestUniqueName(SpTwstr& text) const;
    // Re-registers every holder in the target (same base and number, or the next automatic
    // number when taken there); this registry is left without names.
    void moveNames(SpTdbNAMEregistry& target);

    // Access for the native file: entries in ring order per bucket.
    SpTdbTXTelmt* findEntry(const SpTwstr& base) const;
    SpTdbTXTelmt* findOrAddEntry(const SpTwstr& base);
    // The entry of the text in the given bucket's ring, appended there when absent: old files
    // file 8-bit names under the hash of their bytes, which is not the hash of their characters.
    SpTdbTXTelmt* findOrAddEntryIn(int32_t bucket, const SpTwstr& base);
    int32_t bucketSize(int32_t bucket) const;
    SpTdbTXTelmt* entryAt(int32_t bucket, int32_t position) const;
    int32_t positionOf(const SpTdbTXTelmt* entry) const;

    // Saved and restored with the native file; no behaviour of its own.
    int32_t reservedWord = 0;
    // The model the registry belongs to (null for a registry of its own).
    SpTdbMODEL* ownerModel = nullptr;

private:
    // The holder of the name's other filing: the bare name of the whole text for a numbered name
    // at or above kDenseNumberFloor, the numbered slot for a bare name whose text splits so.
    SpTdbENTITY* holderOfOtherFiling(const SpTwstr& base, int32_t number) const;
    SpTdbNAMEref* makeReference(SpTdbTXTelmt* entry, int32_t number);
    SpTdbNAMEref* storeHolder(SpTdbTXTelmt* entry, int32_t number, SpTdbENTITY* entity);
    void dropEntryIfUnused(SpTdbTXTelmt* entry);
    static int32_t nextAutoNumber(const SpTdbTXTelmt& entry);

    std::vector<SpTdbTXTelmt*> m_buckets[kRegistryBuckets];
};
