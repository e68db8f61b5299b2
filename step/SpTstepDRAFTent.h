// Typed entities of drafting and machining: draughting models, text literals, styles and fonts,
// composite texts, callouts, symbols and terminators, drawing sheets, and the work plans and
// tool paths of machining files, each with its parameter reader.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepPRESNent.h"

// Registers nothing: its items keep their use counts.
class SpTstepDRAUGHTINGmodel : public SpTstepMETAent {
public:
    SpTstepDRAUGHTINGmodel() : SpTstepMETAent(124) {}
    void resolve(SpTstepREADctx&) override {}
    void readParameters(SpTstepLN& in) override;
    int32_t context = 0;
};

// The part's whole list is passed over from its own '('.
class SpTstepDRAUGHTINGmodel2 : public SpTstepAent {
public:
    SpTstepDRAUGHTINGmodel2() : SpTstepAent(359) {}
    void readParameters(SpTstepLN& in) override;
};

class SpTstepDRAUGHTINGpreDEFINEDtextFONT : public SpTstepAent {
public:
    SpTstepDRAUGHTINGpreDEFINEDtextFONT() : SpTstepAent(314) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr name;
};

class SpTstepTEXTstyle : public SpTstepONEref {
public:
    explicit SpTstepTEXTstyle(int32_t code = 284) : SpTstepONEref(code, 1) {}
    int32_t characterAppearance() const { return ref; }
};

class SpTstepTEXTstyleWmirror : public SpTstepTEXTstyle {
public:
    SpTstepTEXTstyleWmirror() : SpTstepTEXTstyle(287) {}
};

class SpTstepTEXTstyleWspacing : public SpTstepTEXTstyle {
public:
    SpTstepTEXTstyleWspacing() : SpTstepTEXTstyle(288) {}
};

class SpTstepTEXTstyleWboxCHAR : public SpTstepTEXTstyle {
public:
    SpTstepTEXTstyleWboxCHAR() : SpTstepTEXTstyle(286) {}
    void readParameters(SpTstepLN& in) override;
    double boxHeight = 0, boxWidth = 0, boxSlantAngle = 0, boxRotateAngle = 0;
};

class SpTstepTEXTstyleFORdefinedFONT : public SpTstepONEref {
public:
    SpTstepTEXTstyleFORdefinedFONT() : SpTstepONEref(285, 0) {}
    int32_t textColour() const { return ref; }
};

// TEXT_LITERAL's fields; as a part of a complex instance it has no name.
class SpTstepTEXTliteral2 : public SpTstepAent {
public:
    explicit SpTstepTEXTliteral2(int32_t code = 356) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr literal;
    int32_t placement = 0;
    // 0 baseline left, 1 centre, 2 right.
    int32_t alignment = 0;
    // 0 left, 1 right, 2 up, 3 down.
    int32_t path = 0;
    int32_t font = 0;

protected:
    void readLiteral(SpTstepLN& in);
};

class SpTstepTEXTliteral : public SpTstepTEXTliteral2 {
public:
    explicit SpTstepTEXTliteral(int32_t code = 279) : SpTstepTEXTliteral2(code) {}
    void readParameters(SpTstepLN& in) override;
};

class SpTstepTEXTliteralWasscCURVES : public SpTstepTEXTliteral {
public:
    SpTstepTEXTliteralWasscCURVES() : SpTstepTEXTliteral(280) {}
};

class SpTstepTEXTliteralWdeli : public SpTstepTEXTliteral {
public:
    SpTstepTEXTliteralWdeli() : SpTstepTEXTliteral(282) {}
};

class SpTstepTEXTliteralWblankBOX : public SpTstepTEXTliteral {
public:
    SpTstepTEXTliteralWblankBOX() : SpTstepTEXTliteral(281) {}
    void readParameters(SpTstepLN& in) override;
    int32_t blanking = 0;
};

class SpTstepTEXTliteralWextent : public SpTstepTEXTliteral {
public:
    SpTstepTEXTliteralWextent() : SpTstepTEXTliteral(283) {}
    void readParameters(SpTstepLN& in) override;
    int32_t extent = 0;
};

class SpTstepTEXTliteralWblankBOX2 : public SpTstepAent {
public:
    SpTstepTEXTliteralWblankBOX2() : SpTstepAent(360) {}
    void readParameters(SpTstepLN& in) override;
    int32_t blanking = 0;
};

class SpTstepCOMPOSITEtext : public SpTstepREFlist {
public:
    explicit SpTstepCOMPOSITEtext(int32_t code = 79) : SpTstepREFlist(code, 1) {}
};

class SpTstepCOMPOSITEtextWassocCURVES : public SpTstepCOMPOSITEtext {
public:
    SpTstepCOMPOSITEtextWassocCURVES() : SpTstepCOMPOSITEtext(80) {}
};

class SpTstepCOMPOSITEtextWblankBOX : public SpTstepCOMPOSITEtext {
public:
    SpTstepCOMPOSITEtextWblankBOX() : SpTstepCOMPOSITEtext(81) {}
};

class SpTstepCOMPOSITEtextWext : public SpTstepCOMPOSITEtext {
public:
    SpTstepCOMPOSITEtextWext() : SpTstepCOMPOSITEtext(82) {}
};

// DRAUGHTING_CALLOUT exists only as a part; its contents.
class SpTstepDRAUGHTINGcallout2 : public SpTstepAent {
public:
    explicit SpTstepDRAUGHTINGcallout2(int32_t code = 353) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    SpTbasicARRAY<int32_t> contents{3};
};

class SpTstepDRAUGHTINGcallout : public SpTstepDRAUGHTINGcallout2 {
public:
    explicit SpTstepDRAUGHTINGcallout(int32_t code = 123) : SpTstepDRAUGHTINGcallout2(code) {}
    void readParameters(SpTstepLN& in) override;
};

class SpTstepLEADERdirectedCALLOUT : public SpTstepDRAUGHTINGcallout {
public:
    SpTstepLEADERdirectedCALLOUT() : SpTstepDRAUGHTINGcallout(159) {}
};

class SpTstepLEADERdirectedCALLOUT2 : public SpTstepMARKERpart {
public:
    SpTstepLEADERdirectedCALLOUT2() : SpTstepMARKERpart(354) {}
};

class SpTstepDEFINEDsymbol : public SpTstepAent {
public:
    SpTstepDEFINEDsymbol() : SpTstepAent(106) {}
    void readParameters(SpTstepLN& in) override;
    int32_t definition = 0, target = 0;
};

class SpTstepSYMBOLtarget : public SpTstepAent {
public:
    SpTstepSYMBOLtarget() : SpTstepAent(277) {}
    void readParameters(SpTstepLN& in) override;
    int32_t placement = 0;
    double xScale = 0, yScale = 0;
};

class SpTstepPREdefinedTermSymbol : public SpTstepAent {
public:
    SpTstepPREdefinedTermSymbol() : SpTstepAent(213) {}
    void readParameters(SpTstepLN& in) override;
    // 0 blanked arrow to 10 unfilled arrow.
    int32_t symbol = 0;
};

class SpTstepTERMINATORsymbol2 : public SpTstepAent {
public:
    SpTstepTERMINATORsymbol2() : SpTstepAent(355) {}
    void readParameters(SpTstepLN& in) override;
    int32_t annotatedCurve = 0;
};

class SpTstepDIMcrvTERMINATOR2 : public SpTstepAent {
public:
    SpTstepDIMcrvTERMINATOR2() : SpTstepAent(358) {}
    void readParameters(SpTstepLN& in) override;
    // 0 origin, 1 target.
    int32_t role = 0;
};

class SpTstepPLANARextent : public SpTstepAent {
public:
    explicit SpTstepPLANARextent(int32_t code = 202) : SpTstepAent(code) {}
    void readParameters(SpTstepLN& in) override;
    double sizeInX = 0, sizeInY = 0;
};

class SpTstepPLANARbox : public SpTstepPLANARextent {
public:
    SpTstepPLANARbox() : SpTstepPLANARextent(203) {}
};

class SpTstepDRAWdefinition : public SpTstepAent {
public:
    SpTstepDRAWdefinition() : SpTstepAent(125) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr drawingNumber, drawingType;
};

class SpTstepDRAWsheetREV : public SpTstepAent {
public:
    SpTstepDRAWsheetREV() : SpTstepAent(127) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr name;
    SpTbasicARRAY<int32_t> items{3};
    int32_t context = 0;
};

class SpTstepDRAWsheetREVusage : public SpTstepAent {
public:
    SpTstepDRAWsheetREVusage() : SpTstepAent(128) {}
    void readParameters(SpTstepLN& in) override;
    int32_t area = 0, inSet = 0;
    SpTstr sheetNumber;
};

// ---- Machining ----

// Work plans, work steps, operations and tool paths: the machining conversion fills their
// lists from the relationship instances; the reader reads nothing.
class SpTstepMACHlistENT : public SpTstepAent {
public:
    SpTstepMACHlistENT(int32_t code, int32_t growStep) : SpTstepAent(code), entities(growStep) {}
    void readParameters(SpTstepLN&) override {}
    SpTbasicARRAY<SpTstepAent*> entities;
};

class SpTstepMACHworkplan : public SpTstepMACHlistENT {
public:
    SpTstepMACHworkplan() : SpTstepMACHlistENT(331, 5) {}
};

class SpTstepMACHworkstep : public SpTstepMACHlistENT {
public:
    SpTstepMACHworkstep() : SpTstepMACHlistENT(333, 6) {}
};

class SpTstepFFMillingOper : public SpTstepMACHlistENT {
public:
    SpTstepFFMillingOper() : SpTstepMACHlistENT(335, 5) {}
};

class SpTstepMACHtoolpath : public SpTstepMACHlistENT {
public:
    SpTstepMACHtoolpath() : SpTstepMACHlistENT(337, 6) {}
};

// Relating and related instances after a name and a description, and for the sequence
// relationships a fifth real.
class SpTstepMACHrelationship : public SpTstepAent {
public:
    SpTstepMACHrelationship(int32_t code, bool withValue) : SpTstepAent(code), hasValue(withValue) {}
    void readParameters(SpTstepLN& in) override;
    int32_t relating = 0, related = 0;
    double value = 0;

private:
    bool hasValue;
};

class SpTstepMACHprocSEQrelship : public SpTstepMACHrelationship {
public:
    SpTstepMACHprocSEQrelship() : SpTstepMACHrelationship(332, true) {}
};

class SpTstepMACHoperRELSHIP : public SpTstepMACHrelationship {
public:
    SpTstepMACHoperRELSHIP() : SpTstepMACHrelationship(334, false) {}
};

class SpTstepMACHtoolpathSEQrelship : public SpTstepMACHrelationship {
public:
    SpTstepMACHtoolpathSEQrelship() : SpTstepMACHrelationship(336, true) {}
};

class SpTstepACTIONpropertyREP : public SpTstepAent {
public:
    SpTstepACTIONpropertyREP() : SpTstepAent(338) {}
    void readParameters(SpTstepLN& in) override;
    int32_t property = 0, representation = 0;
};

class SpTstepACTIONproperty : public SpTstepAent {
public:
    SpTstepACTIONproperty() : SpTstepAent(339) {}
    void readParameters(SpTstepLN& in) override;
    SpTstr label;
    int32_t definition = 0;
};
