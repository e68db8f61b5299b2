// Typed entities of representations and product structure: shape representations and their
// relationships, products and their definitions, units and measures, and external references.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepAent.h"

class SpTstepADVbrepSHAPErep : public SpTstepSHAPErepresentation {
public:
    SpTstepADVbrepSHAPErep() : SpTstepSHAPErepresentation(23) {}
};

class SpTstepMANIsrfSHAPErep : public SpTstepSHAPErepresentation {
public:
    SpTstepMANIsrfSHAPErep() : SpTstepSHAPErepresentation(169) {}
};

class SpTstepGEOMbndedSRFshape : public SpTstepSHAPErepresentation {
public:
    SpTstepGEOMbndedSRFshape() : SpTstepSHAPErepresentation(147) {}
};

class SpTstepGEOMbndedWIREshape : public SpTstepSHAPErepresentation {
public:
    SpTstepGEOMbndedWIREshape() : SpTstepSHAPErepresentation(148) {}
};

class SpTstepFACETEDbrepSHAPErep : public SpTstepSHAPErepresentation {
public:
    SpTstepFACETEDbrepSHAPErep() : SpTstepSHAPErepresentation(142) {}
};

class SpTstepEDGEbasedWIREshape : public SpTstepSHAPErepresentation {
public:
    SpTstepEDGEbasedWIREshape() : SpTstepSHAPErepresentation(131) {}
};

class SpTstepREPRESENTATION : public SpTstepAent {
public:
    SpTstepREPRESENTATION() : SpTstepAent(242) {}
    void readParameters(SpTstepLN& in) override;
    SpTbasicARRAY<int32_t> items{3};
    int32_t context = 0;
};

class SpTstepDEFINITIONALrep : public SpTstepAent {
public:
    SpTstepDEFINITIONALrep() : SpTstepAent(107) {}
    void readParameters(SpTstepLN& in) override;
    SpTbasicARRAY<int32_t> items{3};
};

class SpTstepMAPPEDitem : public SpTstepAent {
public:
    SpTstepMAPPEDitem() : SpTstepAent(170) {}
    void readParameters(SpTstepLN& in) override;
    int32_t mappingSource = 0, mappingTarget = 0;
    // Filled by the conversion.
    void* converted = nullptr;
    SpTbasicARRAY<SpTstepAent*> conversionList{6};
};

class SpTstepREPmap : public SpTstepAent {
public:
    SpTstepREPmap() : SpTstepAent(245) {}
    void resolve(SpTstepREADctx& ctx) override;
    void readParameters(SpTstepLN& in) override;
    int32_t mappingOrigin = 0, mappedRepresentation = 0;
};

class SpTstepSHAPErepRELATIONSHIP : public SpTstepAent {
public:
    SpTstepSHAPErepRELATIONSHIP() : SpTstepAent(257) {}
    void resolve(SpTstepREADctx& ctx) override;
    void readParameters(SpTstepLN& in) override;
    int32_t rep1 = 0, rep2 = 0;
    int32_t number = 0;
};

class SpTstepSHAPErepRELATIONSHIP2 : public SpTstepMARKERpart {
public:
    SpTstepSHAPErepRELATIONSHIP2() : SpTstepMARKERpart(346) {}
};

// The REPRESENTATION_RELATIONSHIP part of a complex instance (an assembly placement).
class SpTstepREPrelationship2 : public SpTstepAent {
public:
    SpTstepREPrelationship2() : SpTstepAent(357) {}
    void resolve(SpTstepREADctx& ctx) override;
    void readParameters(SpTstepLN& in) override;
    int32_t rep1 = 0, rep2 = 0;
};

class SpTstepREPrelationWITHxform : public SpTstepAent {
public:
    SpTstepREPrelationWITHxform() : SpTstepAent(247) {}
    void readParameters(SpTstepLN& in) override;
    int32_t transformationOperator = 0;
};

class SpTstepCONTEXTdepSHAPErep : public SpTstepAent {
public:
    SpTstepCONTEXTdepSHAPErep() : SpTstepAent(90) {}
    void resolve(SpTstepREADctx& ctx) override;
    void readParameters(SpTstepLN& in) override;
    int32_t representationRelation = 0, representedProductRelation = 0;
    // Conversion fields.
    void* converted = nullptr;
    uint16_t conversionValue = 0;
    // Links made after the DATA section.
    int32_t number = 0;
    SpTstepAent* assemblySide = nullptr;
    bool swapped = false;
    bool rejected = false;
};

class SpTstepSHAPEdefREP : public SpTstepAent {
public:
    SpTstepSHAPEdefREP() : SpTstepAent(255) {}
    void resolve(SpTstepREADctx& ctx) override;
    void readParameters(SpTstepLN& in) override;
    int32_t definition = 0, usedRepresentation = 0;
    bool flag = false;
    SpTbasicARRAY<SpTstepAent*> components{5};
    SpTbasicARRAY<SpTstepAent*> mappedItems{5};
    int32_t number = 0;
    bool unusable = false;
};

class SpTstepPRODUCT : public SpTstepAent {
public:
    SpTstepPRODUCT() : SpTstepAent(214) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr id;
};

// Both formation keywords make this class, which carries 224.
class SpTstepPRODdefFORMATION : public SpTstepAent {
public:
    SpTstepPRODdefFORMATION() : SpTstepAent(224) {}
    void readParameters(SpTstepLN& in) override;
    int32_t ofProduct = 0;
};

class SpTstepPRODdefinition : public SpTstepAent {
public:
    explicit SpTstepPRODdefinition(int32_t code = 220) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    int32_t formation = 0;
    // The shape representations of this definition, filled after the DATA section.
    SpTbasicARRAY<SpTstepAent*> representations{4};
};

class SpTstepPRODdefWITHdocs : public SpTstepPRODdefinition {
public:
    SpTstepPRODdefWITHdocs() : SpTstepPRODdefinition(228) {}
};

class SpTstepPRODdefSHAPE : public SpTstepAent {
public:
    SpTstepPRODdefSHAPE() : SpTstepAent(226) {}
    void readParameters(SpTstepLN& in) override;
    int32_t definition = 0;
};

class SpTstepNAUO : public SpTstepAent {
public:
    SpTstepNAUO() : SpTstepAent(176) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr id, description;
    int32_t relatingProductDefinition = 0, relatedProductDefinition = 0;
};

class SpTstepPROPERTYdefinition : public SpTstepAent {
public:
    SpTstepPROPERTYdefinition() : SpTstepAent(232) {}
    void readParameters(SpTstepLN& in) override;
    int32_t definition = 0;
};

class SpTstepPROPERTYdefinitionREPRESENTATION : public SpTstepAent {
public:
    SpTstepPROPERTYdefinitionREPRESENTATION() : SpTstepAent(233) {}
    void resolve(SpTstepREADctx& ctx) override;
    void readParameters(SpTstepLN& in) override;
    int32_t definition = 0, usedRepresentation = 0;
};

// ---- External references ----

class SpTstepAPPLIEDextIDassign : public SpTstepAent {
public:
    SpTstepAPPLIEDextIDassign() : SpTstepAent(31) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr assignedId;
    int32_t source = 0;
    SpTbasicARRAY<int32_t> items{3};
};

class SpTstepEXTERNALsource : public SpTstepAent {
public:
    SpTstepEXTERNALsource() : SpTstepAent(139) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr sourceId;
};

class SpTstepDOCUMENTfile : public SpTstepAent {
public:
    SpTstepDOCUMENTfile() : SpTstepAent(117) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr id;
    // The identification assignment that names this file, set after the DATA section.
    SpTstepAent* assignment = nullptr;
};

// ---- Units and measures ----

// LENGTH_MEASURE_WITH_UNIT and PLANE_ANGLE_MEASURE_WITH_UNIT.
class SpTstepMEASUREwithUNIT : public SpTstepAent {
public:
    explicit SpTstepMEASUREwithUNIT(int32_t code) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    double valueComponent = 0;
    int32_t unitComponent = 0;

protected:
    // The typed value (its type name into the text) and the unit.
    void readMeasure(SpTstepLN& in, SpTstr& typeName);
};

class SpTstepLENGTHmeasureWITHunit : public SpTstepMEASUREwithUNIT {
public:
    SpTstepLENGTHmeasureWITHunit() : SpTstepMEASUREwithUNIT(161) {}
};

class SpTstepPLANEangleMEASwithUNIT : public SpTstepMEASUREwithUNIT {
public:
    SpTstepPLANEangleMEASwithUNIT() : SpTstepMEASUREwithUNIT(205) {}
};

class SpTstepUNCERTAINTYmeasureWunit : public SpTstepMEASUREwithUNIT {
public:
    SpTstepUNCERTAINTYmeasureWunit() : SpTstepMEASUREwithUNIT(292) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr measureType;
};

class SpTstepCONVERSIONbasedUNIT : public SpTstepAent {
public:
    SpTstepCONVERSIONbasedUNIT() : SpTstepAent(95) {}
    void readParameters(SpTstepLN& in) override;
    int32_t conversionFactor = 0;
    // Writer side: the length units whose name is written; not owned.
    const void* lengthUnits = nullptr;
};

class SpTstepSIunit : public SpTstepAent {
public:
    SpTstepSIunit() : SpTstepAent(261) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr prefix, name;
};

// GLOBAL_UNIT_ASSIGNED_CONTEXT and GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT.
class SpTstepGLOBALunitASSIGNEDcontext : public SpTstepAent {
public:
    explicit SpTstepGLOBALunitASSIGNEDcontext(int32_t code = 154) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    SpTbasicARRAY<int32_t> units{3};
};

class SpTstepGLOBALuncertaintyASSIGNEDcontext : public SpTstepGLOBALunitASSIGNEDcontext {
public:
    SpTstepGLOBALuncertaintyASSIGNEDcontext() : SpTstepGLOBALunitASSIGNEDcontext(153) {}
};

class SpTstepLENGTHmeasureWITHunit2 : public SpTstepMARKERpart {
public:
    SpTstepLENGTHmeasureWITHunit2() : SpTstepMARKERpart(347) {}
};

class SpTstepPLANEangleMEASwithUNIT2 : public SpTstepMARKERpart {
public:
    SpTstepPLANEangleMEASwithUNIT2() : SpTstepMARKERpart(352) {}
};

class SpTstepUNCERTAINTYmeasureWunit2 : public SpTstepMARKERpart {
public:
    SpTstepUNCERTAINTYmeasureWunit2() : SpTstepMARKERpart(348) {}
};
