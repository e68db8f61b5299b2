// The writer's application contexts and product definitions, and the units and geometric
// context of each shape representation.
#include "foundation/SpTlengthUNITS.h"
#include "modeldb/SpTdbMODEL.h"
#include "step/SpTstepRECORDS.h"
#include "step/SpTstepTEXT.h"
#include "step/SpTwriteSTEP.h"

namespace {

using P = SpTstepPARAMS;

// Texts that differ between the two protocols. The application text goes into the application
// context, the other three into the protocol definition that refers to it.
struct ProtocolTexts {
    const char* application;
    const char* status;
    const char* schema;
    int32_t year;
};

const ProtocolTexts ap203Texts = {"CONFIGURATION CONTROLLED 3D DESIGNS OF MECHANICAL PARTS AND ASSEMBLIES",
                                  "INTERNATIONAL STANDARD", "config_control_design", 1994};
const ProtocolTexts ap214Texts = {"AUTOMOTIVE_DESIGN", "DISTRIBUTED INTERNATIONAL STANDARD", "AUTOMOTIVE_DESIGN_CC2",
                                  1999};

void markerPart(SpTwriteSTEP& w, int32_t code)
{
    P::part(w, code).end();
}

// An SI unit passes 0 and gets an asterisk, the STEP mark for a derived value, since its
// dimensions follow from the unit. A converted unit has to refer to a dimensions record.
void namedUnitPart(SpTwriteSTEP& w, int32_t exponents)
{
    P named = P::part(w, 175);
    if (exponents)
        named.ref(exponents);
    else
        named.raw("*");
    named.end();
}

// Both texts are handed on as STEP tokens, so enumeration values carry their dots and "$" stands
// for no prefix.
void siUnitPart(SpTwriteSTEP& w, const char* prefix, const char* name)
{
    SpTstepSIunit unit;
    unit.prefix = SpTstr(prefix);
    unit.name = SpTstr(name);
    writeComplexPart(w, unit);
}

// The prefix number is the index into the table, so 2 gives ".CENTI.". Zero, numbers above 4 and
// bases other than metres give the plain metre, which conversion factors are measured in.
const char* metrePrefix(const SpTlengthUNITS& units)
{
    static const char* const prefixes[] = {"$", ".MILLI.", ".CENTI.", ".MICRO.", ".KILO."};
    if (units.base != SpTlengthUNITS::Meters || units.prefix < 1 || units.prefix > 4)
        return "$";
    return prefixes[units.prefix];
}

} // namespace

SpTshapeDEFinfo::SpTshapeDEFinfo(const SpTshapeDEFinfo& other)
    : SpTrCOUNT(other)
{
    copyFrom(other);
}

// Usages are appended to whatever the target holds, which suits the copy constructor, where both
// arrays start empty. They are copied in step to keep each usage paired with its assembly.
void SpTshapeDEFinfo::copyFrom(const SpTshapeDEFinfo& other)
{
    placementId = other.placementId;
    representationId = other.representationId;
    definitionId = other.definitionId;
    productId = other.productId;
    sourcedFormationId = other.sourcedFormationId;
    formationId = other.formationId;
    parameterContextId = other.parameterContextId;
    for (int32_t i = 0; i < other.usageIds.count; ++i)
        usageIds.append(other.usageIds[i]);
    for (int32_t i = 0; i < other.usageAssemblies.count; ++i)
        usageAssemblies.append(other.usageAssemblies[i]);
}

// Writes the chain from application context through product, formation and definition to the
// definition's shape, each record referring to earlier ones. The ids go into the caller's record,
// and the returned shape id is what the caller's representation is tied to. Each call writes its
// own contexts.
int32_t SpTwriteSTEP::writeProductDefinition(const char16_t* productName, SpTshapeDEFinfo& record)
{
    const bool ap203 = protocol == stepProtocolAp203;
    const ProtocolTexts& texts = ap203 ? ap203Texts : ap214Texts;
    const int32_t ac = P::record(*this, 28).str(texts.application).end();
    P::record(*this, 30).str(texts.status).str(texts.schema).integer(texts.year).ref(ac).end();
    const int32_t pc = P::record(*this, 174).str("").ref(ac).str("mechanical").end();
    const SpTstr name = encodedStepString(productName);
    record.productId = P::record(*this, 214).str(name).str(name).str("").refs({pc}).end();
    int32_t formation = 0;
    // Only one of the two formation ids is set. AP203 uses the formation that also states the
    // source, here made in-house rather than bought.
    if (ap203) {
        formation = P::record(*this, 224).str("").str("").ref(record.productId).raw(".MADE.").end();
        record.sourcedFormationId = formation;
    } else {
        formation = P::record(*this, 223).str("").str("").ref(record.productId).end();
        record.formationId = formation;
    }
    const int32_t dc = P::record(*this, ap203 ? 109 : 221).str("").ref(ac).str("design").end();
    record.definitionId = P::record(*this, 220).str("design").str("").ref(formation).ref(dc).end();
    return P::record(*this, 226).str("").str("").ref(record.definitionId).end();
}

int32_t SpTwriteSTEP::writeRepresentationContext(SpTdbMODEL* model)
{
    return writeRepresentationContext(model ? model->units : SpTlengthUNITS());
}

// Writes the three units, then the uncertainty, and last the context that refers to them all. The
// order of calls within a complex record is the order of its parts in the file.
int32_t SpTwriteSTEP::writeRepresentationContext(const SpTlengthUNITS& modelUnits)
{
    SpTlengthUNITS units = modelUnits;
    int32_t n = P::beginComplex(*this);
    namedUnitPart(*this, 0);
    siUnitPart(*this, "$", ".STERADIAN.");
    markerPart(*this, 263);
    const int32_t solidAngle = P::endComplex(*this, n);

    n = P::beginComplex(*this);
    namedUnitPart(*this, 0);
    markerPart(*this, 206);
    siUnitPart(*this, "$", ".RADIAN.");
    const int32_t planeAngle = P::endComplex(*this, n);

    n = P::beginComplex(*this);
    markerPart(*this, 162);
    namedUnitPart(*this, 0);
    siUnitPart(*this, metrePrefix(units), ".METRE.");
    int32_t length = P::endComplex(*this, n);

    // Other units are defined by their size in metres; unspecified ones count as inches.
    if (units.base != SpTlengthUNITS::Meters) {
        // The factor is measured in the plain metre just written: an inch gives 0.0254. After this
        // block, length refers to the converted unit, which the uncertainty and the context then
        // use.
        SpTstepLENGTHmeasureWITHunit measure;
        measure.valueComponent = units.sizeInMetres();
        measure.unitComponent = length;
        SpTstepCONVERSIONbasedUNIT conversion;
        conversion.conversionFactor = writeStepRecord(*this, measure);
        conversion.lengthUnits = &units;
        // Exponent 1 for length and 0 for the other six base quantities. The record is finished
        // before beginComplex, so its text does not fall inside the complex record that refers to
        // it.
        const int32_t exponents = takeInstance();
        writeRefNumber(exponents);
        writeText("=DIMENSIONAL_EXPONENTS(1.E0,0.E0,0.E0,0.E0,0.E0,0.E0,0.E0);");
        flushLine();
        n = P::beginComplex(*this);
        writeComplexPart(*this, conversion);
        markerPart(*this, 162);
        namedUnitPart(*this, exponents);
        length = P::endComplex(*this, n);
    }

    SpTstepUNCERTAINTYmeasureWunit uncertainty;
    uncertainty.valueComponent = lengthUncertainty;
    uncertainty.unitComponent = length;
    SpTstepGLOBALuncertaintyASSIGNEDcontext uncertainties;
    uncertainties.units.append(writeStepRecord(*this, uncertainty));
    SpTstepGLOBALunitASSIGNEDcontext unitsAssigned;
    for (int32_t unit : {length, planeAngle, solidAngle})
        unitsAssigned.units.append(unit);
    n = P::beginComplex(*this);
    P::part(*this, 150).integer(3).end();
    writeComplexPart(*this, uncertainties);
    writeComplexPart(*this, unitsAssigned);
    P::part(*this, 243).str("").str("").end();
    return P::endComplex(*this, n);
}

// Writes just an application context and its protocol definition, with no product. The texts are
// spelled out here, so changes to the protocol tables above do not reach them.
void SpTwriteSTEP::writeEmptyFileContext()
{
    const int32_t context = takeInstance();
    writeRefNumber(context);
    writeText("=APPLICATION_CONTEXT('automotive_design');");
    flushLine();
    writeRefNumber(takeInstance());
    writeText("=APPLICATION_PROTOCOL_DEFINITION('draft international standard',");
    flushLine();
    writeText("'automotive_design',1998,");
    writeRefNumber(context);
    writeText(");");
    flushLine();
}
