// Length units of a model: prefix (none, milli, centi, micro, kilo) and base unit (inches,
// feet, meters, miles or unspecified), their names, IGES flags, DXF codes and conversions.
#pragma once
#include <cstdint>

class SpTdbREADstream;
class SpTdbWRITEstream;
class SpTstr;
class SpTwstr;

class SpTlengthUNITS {
public:
    // Values of `kind`.
    static constexpr int32_t kLength = 1;
    static constexpr int32_t kPlaneAngle = 2;
    // Indices of `prefix`.
    enum Prefix : int32_t { NoPrefix = 0, Milli = 1, Centi = 2, Micro = 3, Kilo = 4 };
    // Indices of `base`; an unspecified base behaves as inches in conversions and names.
    enum Base : int32_t { Unspecified = 0, Inches = 1, Feet = 2, Meters = 3, Miles = 4 };
    static constexpr int32_t kTableSize = 5;

    explicit SpTlengthUNITS(int32_t baseIndex = Unspecified) : base(baseIndex) {}
    SpTlengthUNITS(int32_t prefixIndex, int32_t baseIndex) : prefix(prefixIndex), base(baseIndex) {}

    // Plane-angle units of the STEP unit context: the index has that reader's own meaning.
    void initAngleUnits(int32_t unitIndex);
    // Units of an IGES Global-section unit flag; a flag outside the table gives inches.
    static SpTlengthUNITS fromIgesUnitFlag(int32_t flag);

    // Base size times prefix factor.
    double sizeInMetres() const;
    bool isUnspecified() const { return base == Unspecified; }

    // "Milli Meters" (or "MilliMeters" with noBlank), "Inches"; the text stays in `name`.
    const char* getName(bool noBlank);
    // The same as wide text, cut to 64 characters with the terminator.
    const char16_t* getNameWide(bool noBlank);
    // IGES unit flag and name ("MM", "IN", ...); returns the factor that turns lengths in these
    // units into the named IGES unit (1 whenever the IGES name covers the prefix).
    double getIgesUnitName(int32_t& flag, SpTstr& name);
    // The IGES name in lower case (mm, in, ft; "centi inches" where IGES has no short name).
    void getLowerCaseName(SpTwstr& name);
    int32_t dxfUnitsCode() const;

    // Stored as three int32: kind, prefix, base; the name is not stored.
    void writeNative(SpTdbWRITEstream& out) const;
    // A record that is cut short or holds values outside the tables gives unspecified length
    // units with a warning, and false. `name` is left as it was.
    bool readNative(SpTdbREADstream& in);

    bool sameUnits(const SpTlengthUNITS& other) const
    {
        return kind == other.kind && prefix == other.prefix && base == other.base;
    }

    int32_t kind = kLength;
    int32_t prefix = NoPrefix;
    int32_t base = Unspecified;
    // 128 bytes holding the text getName or getNameWide produced last.
    union {
        char narrow[128];
        char16_t wide[64];
    } name = {};

private:
    // Table rows for the record; values outside the tables read as none / unspecified.
    int32_t prefixRow() const;
    int32_t baseRow() const;
};

// Multiplies lengths in `source` units into `target` units: size(source) / size(target).
double unitsConversionFactor(const SpTlengthUNITS& target, const SpTlengthUNITS& source);

// The units U whose factor unitsConversionFactor(units, U) matches the scale to a relative
// 1e-4, the closest one when several do; unspecified units when none does.
SpTlengthUNITS unitsForScaleFactor(const SpTlengthUNITS& units, double scale);

// The "Show Current Units" report on the message log for the given units (inches when null).
void showCurrentUnits(const SpTlengthUNITS* units);
