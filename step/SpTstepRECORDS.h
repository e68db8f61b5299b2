// DATA-section records of the writer: each function takes the next instance number from the
// writer, writes the entity object as one record at once and answers that number, so records
// are numbered in file order and refer only to records written before them.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "step/SpTstepGEOMent.h"
#include "step/SpTstepPRESNent.h"
#include "step/SpTstepPRODent.h"
#include "step/SpTstepTOPOent.h"

class SpTwriteSTEP;

// Points with three coordinates, or two for control points of parameter-space curves.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCARTEpoint& e, bool threeD = true);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepVECTOR& e);
// AXIS1_PLACEMENT and AXIS2_PLACEMENT_3D by the object's code.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepAXIS2placement3D& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepLINE& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCIRCLE& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepELLIPSE& e);
// Both trims as parameter values, master representation .PARAMETER.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepTRIMMEDcurve& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepBSPLcrvWITHknts& e);
// COMPOSITE_CURVE, BOUNDARY_CURVE and OUTER_BOUNDARY_CURVE by the object's code.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCOMPOSITEcurve& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCOMPcrvSEG& e);
// The associated geometry lists only the p-curves that are set.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSURFACEcurve& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepBSPLsrfWITHknts& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepPLANE& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepOFFSETsrf& e);
// CYLINDRICAL_SURFACE and SPHERICAL_SURFACE by the object's code.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCYLsrf& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCONICsrf& e);
// TOROIDAL_SURFACE, or DEGENERATE_TOROIDAL_SURFACE with its select_outer.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepTORUSsrf& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSRFofREV& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCRVbndedSRF& e);

int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepVERTEXpoint& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepEDGEcurve& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepORIENTEDedge& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepEDGEloop& e);
// FACE_BOUND and FACE_OUTER_BOUND by the object's code.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepFACEbound& e);
// FACE_SURFACE and ADVANCED_FACE by the object's code.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepFACEsurface& e);
// Shells, shell-based surface models, geometric sets: a name and a reference list.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepMETAent& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepORIENTEDclosedSHELL& e);
// MANIFOLD_SOLID_BREP, or BREP_WITH_VOIDS with its voids.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepMANIsolidBREP& e);

// Shape representations of every kind: name, items, context.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSHAPErepresentation& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSHAPEdefREP& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepPRODdefSHAPE& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSHAPErepRELATIONSHIP& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCONTEXTdepSHAPErep& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepITEMdefinedXFORM& e);
// The occurrence id is the name; the reference designator is always unset.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepNAUO& e);

// FILL_AREA_STYLE, SURFACE_SIDE_STYLE ('' and the list) and PRESENTATION_STYLE_ASSIGNMENT (the
// list alone) by the object's code.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepREFlist& e);
// FILL_AREA_STYLE_COLOUR ('' and the colour) and SURFACE_STYLE_FILL_AREA (the fill area).
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepONEref& e);
// Both sides always.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSURFACEstyleUSAGE& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepSTYLEDitem& e);
// The layer's name is its description too.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepPRESNlayerASS& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepMECHdesignGEOMpresnREP& e);

// The value as a LENGTH_MEASURE, then the unit.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepLENGTHmeasureWITHunit& e);
// A length uncertainty named 'closure' with its fixed description.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepUNCERTAINTYmeasureWunit& e);
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepCOLOURrgb& e);
// Colour numbers outside 1 to 8 are written as white.
int32_t writeStepRecord(SpTwriteSTEP& w, const SpTstepDRAFTpreDEFcolour& e);
// Curve styles carry the width 0.2, point styles a plus marker of size 1.
int32_t writeCurveStyleRecord(SpTwriteSTEP& w, int32_t curveFont, int32_t colour);
int32_t writePointStyleRecord(SpTwriteSTEP& w, int32_t colour);

// Parts of complex instances ("KEYWORD(" parameters ")", no number, no terminator).
void writeComplexPart(SpTwriteSTEP& w, const SpTstepBSPLcrv& e);
void writeComplexPart(SpTwriteSTEP& w, const SpTstepBSPLcrvWITHknts2& e);
void writeComplexPart(SpTwriteSTEP& w, const SpTstepRbsplCRV& e);
void writeComplexPart(SpTwriteSTEP& w, const SpTstepBSPLsrf& e);
void writeComplexPart(SpTwriteSTEP& w, const SpTstepBSPLsrfWITHknts2& e);
void writeComplexPart(SpTwriteSTEP& w, const SpTstepRbsplSRF& e);
// Prefix and name as they stand, "$" and ".METRE." for example.
void writeComplexPart(SpTwriteSTEP& w, const SpTstepSIunit& e);
// Named by the long name of the length units it holds.
void writeComplexPart(SpTwriteSTEP& w, const SpTstepCONVERSIONbasedUNIT& e);
// GLOBAL_UNIT_ASSIGNED_CONTEXT and GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT by the object's code.
void writeComplexPart(SpTwriteSTEP& w, const SpTstepGLOBALunitASSIGNEDcontext& e);
void writeComplexPart(SpTwriteSTEP& w, const SpTstepREPrelationship2& e);
void writeComplexPart(SpTwriteSTEP& w, const SpTstepREPrelationWITHxform& e);

// One record or complex-instance part written parameter by parameter, "," between them: a
// record takes the next number and ends with ");", a part has no number and ends with ")".
class SpTstepPARAMS {
public:
    static SpTstepPARAMS record(SpTwriteSTEP& w, int32_t code);
    static SpTstepPARAMS part(SpTwriteSTEP& w, int32_t code);
    // "#n=(": the head of a complex instance, whose parts follow; endComplex closes it.
    static int32_t beginComplex(SpTwriteSTEP& w);
    static int32_t endComplex(SpTwriteSTEP& w, int32_t number);

    SpTstepPARAMS& str(const char* text);
    SpTstepPARAMS& str(const SpTstr& text);
    SpTstepPARAMS& ref(int32_t ref);
    SpTstepPARAMS& refs(std::initializer_list<int32_t> refs);
    SpTstepPARAMS& refs(const SpTbasicARRAY<int32_t>& refs);
    SpTstepPARAMS& integers(const SpTbasicARRAY<int32_t>& values);
    SpTstepPARAMS& reals(std::initializer_list<double> values);
    SpTstepPARAMS& reals(const SpTbasicARRAY<double>& values);
    SpTstepPARAMS& logical(int32_t value);
    // Lists of lists: one inner list per u row.
    SpTstepPARAMS& refGrid(const SpTstepGRID<int32_t>& grid);
    SpTstepPARAMS& realGrid(const SpTstepGRID<double>& grid);
    // A trim given by its parameter: (PARAMETER_VALUE(t)).
    SpTstepPARAMS& trim(double parameter);
    SpTstepPARAMS& real(double value);
    SpTstepPARAMS& integer(int32_t value);
    // A typed real such as LENGTH_MEASURE(0.02).
    SpTstepPARAMS& typed(const char* type, double value);
    // Enumerations, '*', '$' and typed values as they stand.
    SpTstepPARAMS& raw(const char* text);
    // Ends the record or part; answers the record's number (0 for a part).
    int32_t end();

private:
    SpTstepPARAMS(SpTwriteSTEP& w, int32_t number) : w(w), number(number) {}
    void next();
    SpTwriteSTEP& w;
    int32_t number;
    bool first = true;
};
