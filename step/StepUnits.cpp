// The units of STEP representation contexts: SI and conversion-based length and plane-angle
// units, their prefixes, and the factors into the model's units and radians.
#include "step/StepUnits.h"

#include "modeldb/SpTdbMODEL.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepPRODent.h"
#include "step/SpTstepREADctx.h"

#include <memory>
#include <string_view>

namespace {

// These codes are compared with typeCode or handed to findPart, and the static_casts below rely on
// the match, so each code must stay paired with the class its result is cast to.
constexpr int32_t kGlobalUnitContext = 154;
constexpr int32_t kConversionBasedUnit = 95;
constexpr int32_t kSiUnit = 261;
constexpr int32_t kLengthUnit = 162;
constexpr int32_t kPlaneAngleUnit = 206;
constexpr int32_t kLengthMeasure = 161;
constexpr int32_t kPlaneAngleMeasure = 205;

// An enumeration word with or without its periods.
std::string_view bareWord(const SpTstr& word)
{
    // A null text reads as an empty word. The view points into the word's own text, so the word
    // must outlive it.
    std::string_view w(word.text() ? word.text() : "");
    if (w.size() >= 2 && w.front() == '.' && w.back() == '.') w = w.substr(1, w.size() - 2);
    return w;
}

// The prefix index of an SI unit: 0 unset, 1 milli, 2 centi, 3 micro, 4 kilo; -1 any other.
int32_t prefixIndex(const SpTstepSIunit& si)
{
    const std::string_view p = bareWord(si.prefix);
    if (p.empty() || p == "$") return SpTlengthUNITS::NoPrefix;
    if (p == "MILLI") return SpTlengthUNITS::Milli;
    if (p == "CENTI") return SpTlengthUNITS::Centi;
    if (p == "MICRO") return SpTlengthUNITS::Micro;
    if (p == "KILO") return SpTlengthUNITS::Kilo;
    // An unlisted prefix makes acceptLength and acceptAngle refuse the unit, instead of reading it
    // with a factor of 1.
    return -1;
}

double prefixFactor(int32_t index)
{
    // Ordered by the index prefixIndex returns: KILO gives 4, which picks 1000.0.
    static constexpr double factors[] = {1.0, 0.001, 0.01, 1e-6, 1000.0};
    return index >= 0 && index < 5 ? factors[index] : 1.0;
}

const SpTstepSIunit* siPart(const SpTstepAent* unit)
{
    // The type code is tested first because the cast is valid only for a complex instance. Null
    // results are fine for the callers: acceptLength and acceptAngle ignore them.
    if (!unit || unit->typeCode != stepComplexCode) return nullptr;
    return static_cast<const SpTstepSIunit*>(static_cast<const SpTstepCMPLXent*>(unit)->findPart(kSiUnit));
}

// Sets the SI unit and the found flag when the SI part has the expected name and a known prefix.
void acceptLength(SpTstepUNITSinfo& u, const SpTstepSIunit* si)
{
    if (!si || bareWord(si->name) != "METRE") return;
    const int32_t prefix = prefixIndex(*si);
    if (prefix < 0) return;
    u.lengthSI = SpTlengthUNITS(prefix, SpTlengthUNITS::Meters);
    u.lengthFound = 1;
}

void acceptAngle(SpTstepUNITSinfo& u, const SpTstepSIunit* si)
{
    if (!si || bareWord(si->name) != "RADIAN") return;
    const int32_t prefix = prefixIndex(*si);
    if (prefix < 0) return;
    // Angles reuse the length unit record, so its unit stays Unspecified and the kind set next
    // marks it as an angle; angleFactorOfUnits insists on that kind.
    u.angleSI = SpTlengthUNITS(prefix, SpTlengthUNITS::Unspecified);
    u.angleSI.kind = SpTlengthUNITS::kPlaneAngle;
    u.angleFound = 1;
}

void readConversionBased(const SpTstepREADctx& ctx, const SpTstepCONVERSIONbasedUNIT& unit, SpTstepUNITSinfo& u)
{
    const SpTstepAent* factor = ctx.entityById(unit.conversionFactor);
    if (!factor || (factor->typeCode != kLengthMeasure && factor->typeCode != kPlaneAngleMeasure)) return;
    const auto& measure = *static_cast<const SpTstepMEASUREwithUNIT*>(factor);
    // The factor is kept even when its unit is not recognised.
    if (factor->typeCode == kLengthMeasure) {
        // A unit defined as 25.4 MILLI METRE leaves 25.4 here and the millimetre in lengthSI;
        // lengthFactorToModel combines the two.
        u.lengthFactor = measure.valueComponent;
        acceptLength(u, siPart(ctx.entityById(measure.unitComponent)));
    } else {
        u.angleFactor = measure.valueComponent;
        acceptAngle(u, siPart(ctx.entityById(measure.unitComponent)));
    }
}

void readUnit(const SpTstepREADctx& ctx, const SpTstepCMPLXent& unit, SpTstepUNITSinfo& u)
{
    // A conversion-based part settles the unit alone: even if its measure cannot be read, an SI
    // part of the same instance is not tried.
    if (const SpTstepAent* c = unit.findPart(kConversionBasedUnit)) {
        readConversionBased(ctx, *static_cast<const SpTstepCONVERSIONbasedUNIT*>(c), u);
        return;
    }
    const auto* si = static_cast<const SpTstepSIunit*>(unit.findPart(kSiUnit));
    if (!si) return;
    if (unit.findPart(kLengthUnit)) {
        u.lengthFactor = 1.0;
        acceptLength(u, si);
    } else if (unit.findPart(kPlaneAngleUnit)) {
        // Replaces the default of degrees; without it, plain radians would be scaled by 0.01745.
        u.angleFactor = 1.0;
        acceptAngle(u, si);
    }
}

} // namespace

void initContextUnits(SpTstepUNITSinfo& units) { units = SpTstepUNITSinfo{}; }

SpTstepUNITSinfo* unitsOfContext(const SpTstepREADctx& ctx, int32_t context)
{
    const SpTstepAent* e = ctx.entityById(context);
    if (!e || e->typeCode != stepComplexCode) return nullptr;
    const SpTstepAent* part = static_cast<const SpTstepCMPLXent*>(e)->findPart(kGlobalUnitContext);
    if (!part) return nullptr;
    auto units = std::make_unique<SpTstepUNITSinfo>();
    initContextUnits(*units);
    const auto& list = static_cast<const SpTstepGLOBALunitASSIGNEDcontext*>(part)->units;
    // Units are read in list order, so a later length or angle unit overwrites an earlier one.
    // References that are not complex instances are skipped.
    for (int32_t i = 0; i < list.count; ++i) {
        const SpTstepAent* unit = ctx.entityById(list[i]);
        if (unit && unit->typeCode == stepComplexCode)
            readUnit(ctx, *static_cast<const SpTstepCMPLXent*>(unit), *units);
    }
    return units.release();
}

double angleFactorOfUnits(const SpTstepUNITSinfo& units)
{
    if (!units.angleFound || units.angleSI.kind != SpTlengthUNITS::kPlaneAngle) return -1.0;
    // MILLI RADIAN gives 0.001 * 1.0; a degree defined on plain RADIAN gives 1.0 * 0.01745.
    return prefixFactor(units.angleSI.prefix) * units.angleFactor;
}

double lengthFactorToModel(const SpTstepUNITSinfo& units, SpTdbMODEL& model)
{
    if (!units.lengthFound) return -1.0;
    // When SI unit and factor together make a named unit, the factor is already part of it and
    // must not be multiplied in again. Otherwise the SI unit is converted and the factor applied
    // after.
    const SpTlengthUNITS named = unitsForScaleFactor(units.lengthSI, units.lengthFactor);
    if (!named.isUnspecified()) return model.unitConversionFactor(named);
    return model.unitConversionFactor(units.lengthSI) * units.lengthFactor;
}

double representationUnitFactor(SpTstepREADctx& ctx, int32_t context, SpTdbMODEL& model)
{
    std::unique_ptr<SpTstepUNITSinfo> units(unitsOfContext(ctx, context));
    if (!units) return 1.0;
    const double angle = angleFactorOfUnits(*units);
    // Written only when positive, so a context without a recognised angle unit leaves the reader's
    // current factor in force.
    if (angle > 0) ctx.angleFactor = angle;
    const double f = lengthFactorToModel(*units, model);
    return f > 0 ? f : 1.0;
}
