// DATA-section records of the writer, one function per entity kind.
#include "step/SpTstepRECORDS.h"

#include "foundation/SpTlengthUNITS.h"
#include "step/SpTwriteSTEP.h"

namespace {

using P = SpTstepPARAMS;

// Codes of the kinds that add or drop a parameter of their base kind.
constexpr int32_t axis1Code = 43;
constexpr int32_t degenerateTorusCode = 311;
constexpr int32_t brepWithVoidsCode = 52;
constexpr int32_t presentationStyleAssignmentCode = 321;
constexpr int32_t fillAreaStyleColourCode = 316;

} // namespace

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCARTEpoint& e, bool threeD)
{
    P p = P::record(w, e.typeCode).str("");
    if (threeD)
        return p.reals({e.x, e.y, e.z}).end();
    return p.reals({e.x, e.y}).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepVECTOR& e)
{
    return P::record(w, e.typeCode).str("").ref(e.orientation).real(e.magnitude).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepAXIS2placement3D& e)
{
    P p = P::record(w, e.typeCode).str("").ref(e.location).ref(e.axis);
    if (e.typeCode != axis1Code)
        p.ref(e.refDirection);
    return p.end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepLINE& e)
{
    return P::record(w, e.typeCode).str(e.label).ref(e.pnt).ref(e.dir).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCIRCLE& e)
{
    return P::record(w, e.typeCode).str(e.label).ref(e.position).real(e.radius).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepELLIPSE& e)
{
    return P::record(w, e.typeCode).str(e.label).ref(e.position).real(e.semiAxis1).real(e.semiAxis2).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepTRIMMEDcurve& e)
{
    return P::record(w, e.typeCode)
        .str(e.label)
        .ref(e.basisCurve)
        .trim(e.trim1.parameter)
        .trim(e.trim2.parameter)
        .logical(e.senseAgreement)
        .raw(".PARAMETER.")
        .end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepBSPLcrvWITHknts& e)
{
    return P::record(w, e.typeCode)
        .str(e.label)
        .integer(e.degree)
        .refs(e.controlPoints)
        .raw(e.curveForm.text())
        .logical(e.closedCurve)
        .raw(".F.")
        .integers(e.knotMultiplicities)
        .reals(e.knots)
        .raw(".UNSPECIFIED.")
        .end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCOMPOSITEcurve& e)
{
    return P::record(w, e.typeCode).str(e.label).refs(e.segments).logical(e.selfIntersect).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCOMPcrvSEG& e)
{
    return P::record(w, e.typeCode).raw(".CONTINUOUS.").logical(e.sameSense).ref(e.parentCurve).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSURFACEcurve& e)
{
    SpTbasicARRAY<int32_t> associated{2};
    for (int32_t ref : {e.associated1, e.associated2})
        if (ref != 0)
            associated.append(ref);
    return P::record(w, e.typeCode).str("").ref(e.curve3d).refs(associated).raw(".CURVE_3D.").end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepOFFSETsrf& e)
{
    return P::record(w, e.typeCode).str(e.label).ref(e.basisSurface).real(e.distance).raw(".F.").end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepBSPLsrfWITHknts& e)
{
    return P::record(w, e.typeCode)
        .str(e.label)
        .integer(e.uDegree)
        .integer(e.vDegree)
        .refGrid(e.controlPoints)
        .raw(e.surfaceForm.text())
        .logical(e.uClosed)
        .logical(e.vClosed)
        .raw(".F.")
        .integers(e.uMultiplicities)
        .integers(e.vMultiplicities)
        .reals(e.uKnots)
        .reals(e.vKnots)
        .raw(".UNSPECIFIED.")
        .end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepPLANE& e)
{
    return P::record(w, e.typeCode).str(e.label).ref(e.position).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCYLsrf& e)
{
    return P::record(w, e.typeCode).str(e.label).ref(e.position).real(e.radius).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCONICsrf& e)
{
    return P::record(w, e.typeCode).str(e.label).ref(e.position).real(e.radius).real(e.semiAngle).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepTORUSsrf& e)
{
    P p = P::record(w, e.typeCode).str(e.label).ref(e.position).real(e.majorRadius).real(e.minorRadius);
    if (e.typeCode == degenerateTorusCode)
        p.logical(static_cast<const SpTstepDEGtorusSRF&>(e).selectOuter ? 1 : 0);
    return p.end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSRFofREV& e)
{
    return P::record(w, e.typeCode).str(e.label).ref(e.sweptCurve).ref(e.axisPosition).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCRVbndedSRF& e)
{
    return P::record(w, e.typeCode)
        .str(e.label)
        .ref(e.basisSurface)
        .refs(e.boundaries)
        .logical(e.implicitOuter)
        .end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepVERTEXpoint& e)
{
    return P::record(w, e.typeCode).str(e.label).ref(e.vertexGeometry).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepEDGEcurve& e)
{
    return P::record(w, e.typeCode)
        .str(e.label)
        .ref(e.edgeStart)
        .ref(e.edgeEnd)
        .ref(e.edgeGeometry)
        .logical(e.sameSense)
        .end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepORIENTEDedge& e)
{
    return P::record(w, e.typeCode).str(e.label).raw("*").raw("*").ref(e.edgeElement).logical(e.orientation).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepEDGEloop& e)
{
    return P::record(w, e.typeCode).str(e.label).refs(e.edgeList).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepFACEbound& e)
{
    return P::record(w, e.typeCode).str("").ref(e.bound).logical(e.orientation).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepFACEsurface& e)
{
    return P::record(w, e.typeCode).str(e.label).refs(e.bounds).ref(e.faceGeometry).logical(e.sameSense).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepMETAent& e)
{
    return P::record(w, e.typeCode).str(e.name).refs(e.refs).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepORIENTEDclosedSHELL& e)
{
    return P::record(w, e.typeCode).str(e.label).raw("*").ref(e.closedShellElement).logical(e.orientation).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepMANIsolidBREP& e)
{
    P p = P::record(w, e.typeCode).str(e.label).ref(e.outer);
    if (e.typeCode == brepWithVoidsCode)
        p.refs(static_cast<const SpTstepBREPwithVOIDS&>(e).voids);
    return p.end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSHAPErepresentation& e)
{
    return P::record(w, e.typeCode).str(e.name).refs(e.refs).ref(e.context).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSHAPEdefREP& e)
{
    return P::record(w, e.typeCode).ref(e.definition).ref(e.usedRepresentation).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepPRODdefSHAPE& e)
{
    return P::record(w, e.typeCode).str("").str("").ref(e.definition).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSHAPErepRELATIONSHIP& e)
{
    return P::record(w, e.typeCode).str("").str("").ref(e.rep1).ref(e.rep2).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCONTEXTdepSHAPErep& e)
{
    return P::record(w, e.typeCode).ref(e.representationRelation).ref(e.representedProductRelation).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepITEMdefinedXFORM& e)
{
    return P::record(w, e.typeCode).str("").str("").ref(e.transformItem1).ref(e.transformItem2).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepNAUO& e)
{
    return P::record(w, e.typeCode)
        .str(e.id)
        .str("")
        .str("")
        .ref(e.relatingProductDefinition)
        .ref(e.relatedProductDefinition)
        .raw("$")
        .end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepREFlist& e)
{
    P p = P::record(w, e.typeCode);
    if (e.typeCode != presentationStyleAssignmentCode)
        p.str("");
    return p.refs(e.refs).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepONEref& e)
{
    P p = P::record(w, e.typeCode);
    if (e.typeCode == fillAreaStyleColourCode)
        p.str("");
    return p.ref(e.ref).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSURFACEstyleUSAGE& e)
{
    return P::record(w, e.typeCode).raw(".BOTH.").ref(e.style).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSTYLEDitem& e)
{
    return P::record(w, e.typeCode).str("").refs(e.styles).ref(e.item).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepPRESNlayerASS& e)
{
    return P::record(w, e.typeCode).str(e.name).str(e.name).refs(e.assignedItems).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepMECHdesignGEOMpresnREP& e)
{
    return P::record(w, e.typeCode).str("").refs(e.items).ref(e.context).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepLENGTHmeasureWITHunit& e)
{
    return P::record(w, e.typeCode).typed("LENGTH_MEASURE", e.valueComponent).ref(e.unitComponent).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepUNCERTAINTYmeasureWunit& e)
{
    return P::record(w, e.typeCode)
        .typed("LENGTH_MEASURE", e.valueComponent)
        .ref(e.unitComponent)
        .str("closure")
        .str("Maximum model space distance between geometric entities")
        .end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCOLOURrgb& e)
{
    return P::record(w, e.typeCode).str("").real(e.red).real(e.green).real(e.blue).end();
}

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepDRAFTpreDEFcolour& e)
{
    static const char* const names[] = {"black", "red", "green", "blue", "yellow", "magenta", "cyan", "white"};
    const int32_t index = e.colourNumber >= 1 && e.colourNumber <= 8 ? e.colourNumber : 8;
    return P::record(w, e.typeCode).str(names[index - 1]).end();
}

int32_t writeCurveStyleRecord(SpTwriteSTEP& w, int32_t curveFont, int32_t colour)
{
    return P::record(w, SpTstepCURVEstyle().typeCode)
        .str("")
        .ref(curveFont)
        .typed("POSITIVE_LENGTH_MEASURE", 0.2)
        .ref(colour)
        .end();
}

int32_t writePointStyleRecord(SpTwriteSTEP& w, int32_t colour)
{
    return P::record(w, SpTstepPOINTstyle().typeCode)
        .str("")
        .raw("MARKER_TYPE(.PLUS.)")
        .typed("POSITIVE_LENGTH_MEASURE", 1.0)
        .ref(colour)
        .end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepBSPLcrv& e)
{
    P::part(w, e.typeCode)
        .integer(e.degree)
        .refs(e.controlPoints)
        .raw(e.curveForm.text())
        .logical(e.closedCurve)
        .raw(".F.")
        .end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepBSPLcrvWITHknts2& e)
{
    P::part(w, e.typeCode).integers(e.knotMultiplicities).reals(e.knots).raw(".UNSPECIFIED.").end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepRbsplCRV& e)
{
    P::part(w, e.typeCode).reals(e.weights).end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepBSPLsrf& e)
{
    P::part(w, e.typeCode)
        .integer(e.uDegree)
        .integer(e.vDegree)
        .refGrid(e.controlPoints)
        .raw(e.surfaceForm.text())
        .logical(e.uClosed)
        .logical(e.vClosed)
        .raw(".F.")
        .end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepBSPLsrfWITHknts2& e)
{
    P::part(w, e.typeCode)
        .integers(e.uMultiplicities)
        .integers(e.vMultiplicities)
        .reals(e.uKnots)
        .reals(e.vKnots)
        .raw(".UNSPECIFIED.")
        .end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepRbsplSRF& e)
{
    P::part(w, e.typeCode).realGrid(e.weights).end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepSIunit& e)
{
    P::part(w, e.typeCode).raw(e.prefix.text()).raw(e.name.text()).end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepCONVERSIONbasedUNIT& e)
{
    const auto* units = static_cast<const SpTlengthUNITS*>(e.lengthUnits);
    SpTlengthUNITS named = units ? *units : SpTlengthUNITS();
    P::part(w, e.typeCode).str(units ? named.getName(true) : "").ref(e.conversionFactor).end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepGLOBALunitASSIGNEDcontext& e)
{
    P::part(w, e.typeCode).refs(e.units).end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepREPrelationship2& e)
{
    P::part(w, e.typeCode).str("").str("").ref(e.rep1).ref(e.rep2).end();
}

void writeComplexPart(SpTwriteSTEP& w, const SpTstepREPrelationWITHxform& e)
{
    P::part(w, e.typeCode).ref(e.transformationOperator).end();
}

SpTstepPARAMS SpTstepPARAMS::record(SpTwriteSTEP& w, int32_t code)
{
    const int32_t n = w.takeInstance();
    w.writeRefNumber(n);
    w.writeText("=");
    w.writeText(w.keywordOf(code));
    w.writeText("(");
    return SpTstepPARAMS(w, n);
}

SpTstepPARAMS SpTstepPARAMS::part(SpTwriteSTEP& w, int32_t code)
{
    w.writeText(w.keywordOf(code));
    w.writeText("(");
    return SpTstepPARAMS(w, 0);
}

int32_t SpTstepPARAMS::beginComplex(SpTwriteSTEP& w)
{
    const int32_t n = w.takeInstance();
    w.writeRefNumber(n);
    w.writeText("=(");
    return n;
}

int32_t SpTstepPARAMS::endComplex(SpTwriteSTEP& w, int32_t number)
{
    SpTstepAent::endRecord(w);
    return number;
}

void SpTstepPARAMS::next()
{
    if (!first)
        w.writeText(",");
    first = false;
}

SpTstepPARAMS& SpTstepPARAMS::str(const char* text)
{
    w.scratch = SpTstr(text);
    return str(w.scratch);
}

SpTstepPARAMS& SpTstepPARAMS::str(const SpTstr& text)
{
    next();
    w.writeString(text);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::ref(int32_t ref)
{
    next();
    w.writeRef(ref);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::refs(std::initializer_list<int32_t> refs)
{
    SpTbasicARRAY<int32_t> list{static_cast<int32_t>(refs.size())};
    for (int32_t r : refs)
        list.append(r);
    next();
    w.writeRefList(list);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::refs(const SpTbasicARRAY<int32_t>& refs)
{
    next();
    w.writeRefList(refs);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::integers(const SpTbasicARRAY<int32_t>& values)
{
    next();
    w.writeIntList(values);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::reals(std::initializer_list<double> values)
{
    next();
    w.writeRealList(values.begin(), static_cast<int32_t>(values.size()));
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::reals(const SpTbasicARRAY<double>& values)
{
    next();
    w.writeRealArray(values);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::logical(int32_t value)
{
    next();
    w.writeLogical(value);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::refGrid(const SpTstepGRID<int32_t>& grid)
{
    next();
    w.writeRefMatrix(grid.values, grid.uUpper + 1, grid.vUpper + 1);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::realGrid(const SpTstepGRID<double>& grid)
{
    next();
    w.writeRealMatrix(grid.values.items, grid.uUpper + 1, grid.vUpper + 1);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::trim(double parameter)
{
    next();
    w.writeText("(PARAMETER_VALUE(");
    w.writeReal(parameter);
    w.writeText("))");
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::real(double value)
{
    next();
    w.writeReal(value);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::integer(int32_t value)
{
    next();
    w.writeInt(value);
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::typed(const char* type, double value)
{
    next();
    w.writeText(type);
    w.writeText("(");
    w.writeReal(value);
    w.writeText(")");
    return *this;
}

SpTstepPARAMS& SpTstepPARAMS::raw(const char* text)
{
    next();
    w.writeText(text);
    return *this;
}

int32_t SpTstepPARAMS::end()
{
    if (number == 0) {
        w.writeText(")");
        return 0;
    }
    SpTstepAent::endRecord(w);
    return number;
}
