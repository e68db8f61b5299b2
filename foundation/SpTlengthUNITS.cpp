// Length units: the prefix and base tables, names, IGES and DXF codes, conversions and the
// native record.
#include "foundation/SpTlengthUNITS.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "foundation/StringTable.h"

namespace {

constexpr const char* kPrefixWord[SpTlengthUNITS::kTableSize] = {"", "Milli", "Centi", "Micro", "Kilo"};
constexpr double kPrefixFactor[SpTlengthUNITS::kTableSize] = {1.0, 0.001, 0.01, 1e-6, 1000.0};

constexpr const char* kBaseWord[SpTlengthUNITS::kTableSize] = {"Inches", "Inches", "Feet", "Meters", "Miles"};
// The mile is the double just above 1609.344, kept so that factors match those of earlier
// releases bit for bit.
constexpr double kBaseSize[SpTlengthUNITS::kTableSize] = {0.0254, 0.0254, 0.3048, 1.0, 1609.3440000000003};

struct IgesUnit {
    int32_t flag;
    const char* name;
    int32_t prefix;
    int32_t base;
};

// The IGES Global-section unit flags; 3 (units named elsewhere) has no row and reads as inches.
constexpr IgesUnit kIgesUnits[] = {
    {1, "IN", SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches},
    {2, "MM", SpTlengthUNITS::Milli, SpTlengthUNITS::Meters},
    {4, "FT", SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Feet},
    {5, "MI", SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Miles},
    {6, "M", SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Meters},
    {7, "KM", SpTlengthUNITS::Kilo, SpTlengthUNITS::Meters},
    {8, "MIL", SpTlengthUNITS::Milli, SpTlengthUNITS::Inches},
    {9, "UM", SpTlengthUNITS::Micro, SpTlengthUNITS::Meters},
    {10, "CM", SpTlengthUNITS::Centi, SpTlengthUNITS::Meters},
    {11, "UIN", SpTlengthUNITS::Micro, SpTlengthUNITS::Inches},
};

const IgesUnit* findIgesUnit(int32_t prefix, int32_t base)
{
    for (const IgesUnit& unit : kIgesUnits)
        if (unit.prefix == prefix && unit.base == base)
            return &unit;
    return nullptr;
}

bool inTable(int32_t index) { return index >= 0 && index < SpTlengthUNITS::kTableSize; }

// "No Units specified.  Default to Inches." and "Current Units is %1".
constexpr int32_t kNoUnitsMessage = 62529;
constexpr int32_t kCurrentUnitsMessage = 62530;

// Matches closer than this (relative) name the unit of a scale factor.
constexpr double kScaleMatch = 1e-4;

} // namespace

int32_t SpTlengthUNITS::prefixRow() const { return inTable(prefix) ? prefix : NoPrefix; }
int32_t SpTlengthUNITS::baseRow() const { return inTable(base) ? base : Unspecified; }

void SpTlengthUNITS::initAngleUnits(int32_t unitIndex)
{
    kind = kPlaneAngle;
    prefix = NoPrefix;
    base = unitIndex;
}

SpTlengthUNITS SpTlengthUNITS::fromIgesUnitFlag(int32_t flag)
{
    for (const IgesUnit& unit : kIgesUnits)
        if (unit.flag == flag)
            return SpTlengthUNITS(unit.prefix, unit.base);
    return SpTlengthUNITS(Inches);
}

double SpTlengthUNITS::sizeInMetres() const
{
    return kBaseSize[baseRow()] * kPrefixFactor[prefixRow()];
}

const char* SpTlengthUNITS::getName(bool noBlank)
{
    char* out = name.narrow;
    std::strcpy(out, kPrefixWord[prefixRow()]);
    if (*out && !noBlank)
        std::strcat(out, " ");
    std::strcat(out, kBaseWord[baseRow()]);
    return out;
}

const char16_t* SpTlengthUNITS::getNameWide(bool noBlank)
{
    char text[sizeof name.narrow];
    std::strcpy(text, getName(noBlank));
    constexpr size_t limit = sizeof name.wide / sizeof name.wide[0] - 1;
    size_t n = 0;
    for (; text[n] && n < limit; ++n)
        name.wide[n] = static_cast<unsigned char>(text[n]);
    name.wide[n] = 0;
    return name.wide;
}

double SpTlengthUNITS::getIgesUnitName(int32_t& flag, SpTstr& iges)
{
    iges.assignText(getName(false));
    const int32_t p = prefixRow();
    const int32_t b = baseRow() == Unspecified ? Inches : baseRow();
    // Feet and miles have no prefixed IGES names: the prefix goes into the factor.
    const int32_t lookupPrefix = (b == Feet || b == Miles) ? NoPrefix : p;
    if (const IgesUnit* unit = findIgesUnit(lookupPrefix, b)) {
        flag = unit->flag;
        iges.assignText(unit->name);
        return lookupPrefix == p ? 1.0 : kPrefixFactor[p];
    }
    // Centi and kilo inches: flag of inches, the long name stays.
    flag = 1;
    return kPrefixFactor[p];
}

void SpTlengthUNITS::getLowerCaseName(SpTwstr& out)
{
    int32_t flag = 0;
    SpTstr iges;
    getIgesUnitName(flag, iges);
    std::string lower = iges.toStdString();
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out = SpTwstr(lower.c_str());
}

int32_t SpTlengthUNITS::dxfUnitsCode() const
{
    const int32_t p = prefixRow();
    switch (baseRow()) {
    case Feet:
        return 2;
    case Miles:
        return 3;
    case Meters: {
        constexpr int32_t metric[kTableSize] = {6, 4, 5, 13, 7};
        return metric[p];
    }
    default: {
        constexpr int32_t inch[kTableSize] = {1, 9, 1, 8, 1};
        return inch[p];
    }
    }
}

void SpTlengthUNITS::writeNative(SpTdbWRITEstream& out) const
{
    out.writeValue(kind);
    out.writeValue(prefix);
    out.writeValue(base);
}

bool SpTlengthUNITS::readNative(SpTdbREADstream& in)
{
    int32_t stored[3] = {};
    const bool complete = in.readBytes(stored, sizeof stored);
    const bool valid = complete && (stored[0] == kLength || stored[0] == kPlaneAngle) && inTable(stored[1]) &&
                       inTable(stored[2]);
    if (valid) {
        kind = stored[0];
        prefix = stored[1];
        base = stored[2];
        return true;
    }
    kind = kLength;
    prefix = NoPrefix;
    base = Unspecified;
    msgLog.appendWarningTag()
        .appendNarrowText("Units record of the model file is not valid; units are unspecified.")
        .endLine();
    return false;
}

double unitsConversionFactor(const SpTlengthUNITS& target, const SpTlengthUNITS& source)
{
    return source.sizeInMetres() / target.sizeInMetres();
}

SpTlengthUNITS unitsForScaleFactor(const SpTlengthUNITS& units, double scale)
{
    // Relative, closest match: an absolute tolerance with first-match-wins names the wrong unit
    // for small scales (a millimetre scale seen from kilometres matched inches).
    SpTlengthUNITS best;
    double bestMiss = kScaleMatch;
    if (!(scale > 0.0) || !std::isfinite(scale))
        return best;
    for (int32_t b = SpTlengthUNITS::Inches; b <= SpTlengthUNITS::Miles; ++b) {
        for (int32_t p = SpTlengthUNITS::NoPrefix; p <= SpTlengthUNITS::Kilo; ++p) {
            const SpTlengthUNITS candidate(p, b);
            const double miss = std::fabs(scale / unitsConversionFactor(units, candidate) - 1.0);
            if (miss < bestMiss) {
                bestMiss = miss;
                best = candidate;
            }
        }
    }
    return best;
}

void showCurrentUnits(const SpTlengthUNITS* units)
{
    SpTlengthUNITS shown = units ? *units : SpTlengthUNITS(SpTlengthUNITS::Inches);
    if (shown.base != SpTlengthUNITS::Unspecified) {
        msgLog.appendText(formatMessage(kCurrentUnitsMessage, shown.getNameWide(false)));
    } else {
        msgLog.appendStringId(kNoUnitsMessage);
    }
    msgLog.endLine();
}
