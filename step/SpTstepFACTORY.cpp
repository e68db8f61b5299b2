// One switch from type code to class: a case either makes one class whatever the kind of
// instance, picks between the simple and the part class, or refuses one of the two kinds.
#include "step/SpTstepFACTORY.h"

#include "step/SpTstepDRAFTent.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepHEADER.h"
#include "step/SpTstepPRESNent.h"
#include "step/SpTstepPRODent.h"
#include "step/SpTstepTOPOent.h"

namespace {

// Each class is built by its default constructor, so the type code in the object comes from the
// class and not from the code looked up. For example code 46 gives an object of code 46 for a
// simple instance and of code 342 for a part.
template <class Simple, class Part>
SpTstepAent* either(bool complexPart)
{
    // Two returns rather than one conditional expression: Simple and Part are mostly unrelated
    // classes, whose pointers ?: cannot bring to a common type, while each return converts to the
    // base on its own.
    if (complexPart)
        return new Part;
    return new Simple;
}

// Refuses a part with null. This is not the skip instance that a code without a class gets, so
// callers have to check for null before they use the result.
template <class T>
SpTstepAent* simpleOnly(bool complexPart)
{
    return complexPart ? nullptr : new T;
}

// Mirror of simpleOnly: here the simple instance gets null, so a class written for the parameter
// layout of a part is not built for a simple record.
template <class T>
SpTstepAent* partOnly(bool complexPart)
{
    return complexPart ? new T : nullptr;
}

// Last link of the lookup chain drafting, presentation, product, topology, geometry. A code
// arrives here only after the other four switches found no case for it, so the decision that a
// code in range has no class falls here. Cases that call new directly ignore the part flag and
// build one class for both kinds.
SpTstepAent* geometry(int32_t code, bool part)
{
    switch (code) {
    case 43: return new SpTstepAXIS1placement;
    case 44: return new SpTstepAXIS2placement2D;
    case 45: return new SpTstepAXIS2placement3D;
    case 46: return either<SpTstepBEZIERcrv, SpTstepBEZIERcrv2>(part);
    case 47: return either<SpTstepBEZIERsrf, SpTstepBEZIERsrf2>(part);
    case 48: return simpleOnly<SpTstepBOUNDARYcurve>(part);
    case 51: return new SpTstepBNDEDsrfCRV;
    case 53: return new SpTstepBSPLcrv;
    case 54: return either<SpTstepBSPLcrvWITHknts, SpTstepBSPLcrvWITHknts2>(part);
    case 55: return new SpTstepBSPLsrf;
    case 56: return either<SpTstepBSPLsrfWITHknts, SpTstepBSPLsrfWITHknts2>(part);
    case 58: return new SpTstepCARTEpoint;
    case 61: return new SpTstepCARTExformOPER3d;
    case 74: return new SpTstepCIRCLE;
    case 76: return simpleOnly<SpTstepCOMPOSITEcurve>(part);
    case 78: return simpleOnly<SpTstepCOMPcrvSEG>(part);
    case 87: return new SpTstepCONICsrf;
    case 98: return new SpTstepCRVbndedSRF;
    case 100: return new SpTstepCYLsrf;
    case 115: return new SpTstepDIRECTION;
    case 136: return new SpTstepELLIPSE;
    case 155: return new SpTstepHYPERBOLA;
    case 156: return new SpTstepINTERSECTIONcrv;
    case 157: return new SpTstepITEMdefinedXFORM;
    case 163: return new SpTstepLINE;
    case 179: return new SpTstepOFFSETsrf;
    case 191: return simpleOnly<SpTstepOUTERbdryCRV>(part);
    case 192: return new SpTstepPARABOLA;
    case 195: return simpleOnly<SpTstepPCURVE>(part);
    case 204: return new SpTstepPLANE;
    case 211: return new SpTstepPOLYLINE;
    case 235: return either<SpTstepQUASIuniformCURVE, SpTstepQUASIuniformCURVE2>(part);
    case 236: return either<SpTstepQUASIuniformSURFACE, SpTstepQUASIuniformSURFACE2>(part);
    case 237: return new SpTstepRbsplCRV;
    case 238: return new SpTstepRbsplSRF;
    case 240: return new SpTstepRECtrimmedSRF;
    case 248: return new SpTstepSEAMcrv;
    case 266: return new SpTstepSPHEREsrf;
    case 271: return either<SpTstepSURFACEcurve, SpTstepSURFACEcurve2>(part);
    case 272: return new SpTstepSRFlinEXTRUDE;
    case 273: return new SpTstepSRFofREV;
    case 290: return new SpTstepTORUSsrf;
    case 291: return simpleOnly<SpTstepTRIMMEDcurve>(part);
    case 295: return new SpTstepVECTOR;
    case 311: return new SpTstepDEGtorusSRF;
    // Code 50, for example, is within the limits of createTypedStepEntity() but has no case in the
    // five switches, so it ends here.
    default: return stepSkipInstance();
    }
}

// Asked after drafting(), presentation() and product(). No case here looks at part; it is carried
// along for geometry(), where it can change the class.
SpTstepAent* topology(int32_t code, bool part)
{
    switch (code) {
    case 24: return new SpTstepADVANCEDface;
    case 52: return new SpTstepBREPwithVOIDS;
    case 75: return new SpTstepCLOSEDshell;
    case 88: return new SpTstepCONNECTEDedgeSET;
    case 130: return new SpTstepEDGEbasedWIREmodel;
    case 132: return new SpTstepEDGEcurve;
    case 133: return new SpTstepEDGEloop;
    case 141: return new SpTstepFACETEDbrep;
    case 143: return new SpTstepFACEbound;
    case 144: return new SpTstepFACEouterBOUND;
    case 145: return new SpTstepFACEsurface;
    case 149: return new SpTstepGEOMETRICcrvSET;
    case 152: return new SpTstepGEOMETRICset;
    case 168: return new SpTstepMANIsolidBREP;
    case 180: return new SpTstepOPENshell;
    case 186: return new SpTstepORIENTEDclosedSHELL;
    case 187: return new SpTstepORIENTEDedge;
    case 188: return new SpTstepORIENTEDface;
    case 212: return new SpTstepPOLYloop;
    case 258: return new SpTstepSHELLbasedSRFmodel;
    case 298: return new SpTstepVERTEXloop;
    case 299: return new SpTstepVERTEXpoint;
    default: return geometry(code, part);
    }
}

// Third in the chain. A null from one of the helpers goes straight back to the caller: only the
// default label asks topology(), so a refused kind is not looked up any further.
SpTstepAent* product(int32_t code, bool part)
{
    switch (code) {
    case 23: return new SpTstepADVbrepSHAPErep;
    case 31: return simpleOnly<SpTstepAPPLIEDextIDassign>(part);
    case 90: return new SpTstepCONTEXTdepSHAPErep;
    case 95: return new SpTstepCONVERSIONbasedUNIT;
    case 107: return new SpTstepDEFINITIONALrep;
    case 117: return simpleOnly<SpTstepDOCUMENTfile>(part);
    case 131: return new SpTstepEDGEbasedWIREshape;
    case 139: return new SpTstepEXTERNALsource;
    case 142: return new SpTstepFACETEDbrepSHAPErep;
    case 147: return new SpTstepGEOMbndedSRFshape;
    case 148: return new SpTstepGEOMbndedWIREshape;
    case 153: return new SpTstepGLOBALuncertaintyASSIGNEDcontext;
    case 154: return new SpTstepGLOBALunitASSIGNEDcontext;
    case 161: return either<SpTstepLENGTHmeasureWITHunit, SpTstepLENGTHmeasureWITHunit2>(part);
    case 169: return new SpTstepMANIsrfSHAPErep;
    case 170: return simpleOnly<SpTstepMAPPEDitem>(part);
    case 176: return new SpTstepNAUO;
    case 205: return either<SpTstepPLANEangleMEASwithUNIT, SpTstepPLANEangleMEASwithUNIT2>(part);
    case 214: return new SpTstepPRODUCT;
    case 220: return new SpTstepPRODdefinition;
    // Both formation keywords: the lookups go by 224 only.
    case 223:
    // The constructor gets no code, so an object made for 223 cannot be told from one made for
    // 224.
    case 224: return new SpTstepPRODdefFORMATION;
    case 226: return new SpTstepPRODdefSHAPE;
    case 228: return new SpTstepPRODdefWITHdocs;
    case 232: return new SpTstepPROPERTYdefinition;
    case 233: return new SpTstepPROPERTYdefinitionREPRESENTATION;
    case 242: return new SpTstepREPRESENTATION;
    case 245: return simpleOnly<SpTstepREPmap>(part);
    case 246: return partOnly<SpTstepREPrelationship2>(part);
    case 247: return new SpTstepREPrelationWITHxform;
    case 255: return new SpTstepSHAPEdefREP;
    // Written out rather than with simpleOnly because a part gives the skip instance here, not
    // null.
    case 256: return part ? stepSkipInstance() : new SpTstepSHAPErepresentation;
    case 257: return either<SpTstepSHAPErepRELATIONSHIP, SpTstepSHAPErepRELATIONSHIP2>(part);
    case 261: return new SpTstepSIunit;
    case 292: return either<SpTstepUNCERTAINTYmeasureWunit, SpTstepUNCERTAINTYmeasureWunit2>(part);
    case 306: return new SpTstepFILEname;
    case 307: return new SpTstepFILEschema;
    default: return topology(code, part);
    }
}

// Second in the chain. Code 311 falls between the cases listed here but belongs to geometry(), so
// from here it passes three default labels before it finds SpTstepDEGtorusSRF.
SpTstepAent* presentation(int32_t code, bool part)
{
    switch (code) {
    case 308: return new SpTstepCOLOURrgb;
    case 309: return new SpTstepCURVEstyle;
    case 310: return new SpTstepCURVEstyleRENDERING;
    case 312: return new SpTstepDRAFTpreDEFcolour;
    case 315: return new SpTstepFILLareaSTYLE;
    case 316: return new SpTstepFILLareaSTYLEcolour;
    case 317: return new SpTstepMECHdesignGEOMpresnREP;
    case 318: return simpleOnly<SpTstepOVERRIDINGstyledITEM>(part);
    case 319: return new SpTstepPOINTstyle;
    case 320: return new SpTstepPRESNlayerASS;
    case 321: return simpleOnly<SpTstepPRESNstyleASS>(part);
    case 322: return either<SpTstepSTYLEDitem, SpTstepSTYLEDitem2>(part);
    case 323: return new SpTstepSURFACErenderingPROPERTIES;
    case 324: return new SpTstepSURFACEsideSTYLE;
    case 325: return new SpTstepSURFACEstyleBDRY;
    case 326: return new SpTstepSURFACEstyleFILLarea;
    case 327: return new SpTstepSURFACEstylePARAMline;
    case 328: return new SpTstepSURFACEstyleRENDERING;
    case 329: return new SpTstepSURFACEstyleRENDERINGwPROP;
    case 330: return new SpTstepSURFACEstyleUSAGE;
    default: return product(code, part);
    }
}

// Start of the chain, so a code listed both here and in a later switch would get the class named
// here. The compiler rejects a duplicate label only within one switch; a code added to one of the
// five has to be checked against the other four by hand.
SpTstepAent* drafting(int32_t code, bool part)
{
    switch (code) {
    case 79: return new SpTstepCOMPOSITEtext;
    case 80: return new SpTstepCOMPOSITEtextWassocCURVES;
    case 81: return new SpTstepCOMPOSITEtextWblankBOX;
    case 82: return new SpTstepCOMPOSITEtextWext;
    case 106: return new SpTstepDEFINEDsymbol;
    case 112: return partOnly<SpTstepDIMcrvTERMINATOR2>(part);
    case 123: return partOnly<SpTstepDRAUGHTINGcallout2>(part);
    case 124: return either<SpTstepDRAUGHTINGmodel, SpTstepDRAUGHTINGmodel2>(part);
    case 125: return new SpTstepDRAWdefinition;
    case 127: return simpleOnly<SpTstepDRAWsheetREV>(part);
    case 128: return simpleOnly<SpTstepDRAWsheetREVusage>(part);
    case 159: return either<SpTstepLEADERdirectedCALLOUT, SpTstepLEADERdirectedCALLOUT2>(part);
    case 202: return new SpTstepPLANARextent;
    case 203: return new SpTstepPLANARbox;
    case 213: return simpleOnly<SpTstepPREdefinedTermSymbol>(part);
    case 277: return new SpTstepSYMBOLtarget;
    case 278: return partOnly<SpTstepTERMINATORsymbol2>(part);
    case 279: return either<SpTstepTEXTliteral, SpTstepTEXTliteral2>(part);
    case 280: return new SpTstepTEXTliteralWasscCURVES;
    case 281: return either<SpTstepTEXTliteralWblankBOX, SpTstepTEXTliteralWblankBOX2>(part);
    case 282: return new SpTstepTEXTliteralWdeli;
    case 283: return new SpTstepTEXTliteralWextent;
    case 284: return new SpTstepTEXTstyle;
    case 285: return new SpTstepTEXTstyleFORdefinedFONT;
    case 286: return new SpTstepTEXTstyleWboxCHAR;
    case 287: return new SpTstepTEXTstyleWmirror;
    case 288: return new SpTstepTEXTstyleWspacing;
    case 314: return new SpTstepDRAUGHTINGpreDEFINEDtextFONT;
    case 331: return new SpTstepMACHworkplan;
    case 332: return new SpTstepMACHprocSEQrelship;
    case 333: return new SpTstepMACHworkstep;
    case 334: return new SpTstepMACHoperRELSHIP;
    case 335: return new SpTstepFFMillingOper;
    case 336: return new SpTstepMACHtoolpathSEQrelship;
    case 337: return new SpTstepMACHtoolpath;
    case 338: return new SpTstepACTIONpropertyREP;
    case 339: return new SpTstepACTIONproperty;
    default: return presentation(code, part);
    }
}

} // namespace

// Each switch hands an unlisted code to the next through its default label. The caller has three
// outcomes to handle: a new object to which nothing here keeps a pointer, null, and the skip
// instance, which comes from stepSkipInstance() and not from a new in these functions. Code 48,
// for example, gives a SpTstepBOUNDARYcurve for a simple instance and null for a part.
SpTstepAent* createTypedStepEntity(int32_t code, bool complexPart)
{
    // The limits are the lowest and highest codes with a case in the switches, so a case added
    // outside them also needs the limit moved. Part classes built with higher codes, such as 340,
    // are reached through the code of their simple form, here 54.
    if (code < 23 || code > 339)
        return stepSkipInstance();
    return drafting(code, complexPart);
}
