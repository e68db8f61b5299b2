// Entity classes and their parameter readers: every typed code of the shipped name table makes
// its class for simple instances and for parts, and records of each family fill the fields.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "StepTestSupport.h"
#include "step/SpTstepDRAFTent.h"
#include "step/SpTstepFACTORY.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepHEADER.h"
#include "step/SpTstepPRESNent.h"
#include "step/SpTstepPRODent.h"
#include "step/SpTstepTOPOent.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

namespace {

// Codes whose part differs from the simple instance: 0 none, -1 the skip instance, otherwise
// the code the part class carries. Simple instances of the codes with a part code only are none.
const std::map<int32_t, int32_t> partCodes = {
    {31, 0},    {48, 0},    {213, 0},    {76, 0},    {78, 0},    {117, 0},   {127, 0},   {128, 0},   {170, 0},
    {191, 0},   {195, 0},   {245, 0},   {291, 0},   {318, 0},   {321, 0},   {256, -1},  {46, 342},
    {47, 343},  {54, 340},  {56, 341},  {124, 359}, {159, 354}, {161, 347}, {205, 352}, {235, 344},
    {236, 345}, {257, 346}, {271, 349}, {279, 356}, {281, 360}, {292, 348}, {322, 350}, {112, 358},
    {123, 353}, {246, 357}, {278, 355}};
const int32_t partOnlyCodes[] = {112, 123, 246, 278};

bool isPartOnly(int32_t code)
{
    return std::find(std::begin(partOnlyCodes), std::end(partOnlyCodes), code) != std::end(partOnlyCodes);
}

// An entity from the factory, deleted unless it is the skip instance.
struct Made {
    Made(int32_t code, bool part) : e(createTypedStepEntity(code, part)) {}
    ~Made()
    {
        if (e != stepSkipInstance()) delete e;
    }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    SpTstepAent* e;
};

// A context over the shipped name table holding the records of a DATA section.
struct Records {
    explicit Records(const std::string& records) : text("DATA;\n" + records + "\nENDSEC;\n", &ctx)
    {
        loaded = ctx.schema.loadFile((qvxtest::dataDir() / "stepschema").string());
        read = loaded && qvxtest::readStepDataRecords(text.in, ctx);
    }
    template <class T>
    T* get(int32_t number) const
    {
        return dynamic_cast<T*>(ctx.entityById(number));
    }
    template <class T>
    T* part(int32_t number, int32_t code) const
    {
        auto* complex = dynamic_cast<SpTstepCMPLXent*>(ctx.entityById(number));
        return complex ? dynamic_cast<T*>(complex->findPart(code)) : nullptr;
    }
    SpTstepREADctx ctx;
    qvxtest::StepText text;
    bool loaded = false;
    bool read = false;
};

std::string refs(const SpTbasicARRAY<int32_t>& a)
{
    std::string s;
    for (int32_t i = 0; i < a.count; ++i) s += (i ? "," : "") + std::to_string(a[i]);
    return s;
}

} // namespace

// Every typed keyword of the shipped table, simple and as a part.
TEST(StepEntityClass, EveryTypedCodeMakesItsClass)
{
    SpTstepSCHEMAtable table;
    ASSERT_TRUE(table.loadFile((qvxtest::dataDir() / "stepschema").string()));
    int32_t typed = 0;
    for (int32_t code = 14; code < SpTstepNAMEtable::firstPartCode; ++code) {
        const SpTstepSCHEMAentry* entry = table.entryOfCode(code);
        if (!entry || entry->mode != stepModeTyped) continue;
        ++typed;
        Made simple(code, false), part(code, true);
        // The formation keywords share one class that carries 224.
        const int32_t own = code == 223 ? 224 : code;
        if (isPartOnly(code)) {
            EXPECT_EQ(simple.e, nullptr) << code;
        } else {
            ASSERT_NE(simple.e, nullptr) << code;
            ASSERT_NE(simple.e, stepSkipInstance()) << code;
            EXPECT_EQ(simple.e->typeCode, own) << code;
        }
        auto p = partCodes.find(code);
        if (p == partCodes.end()) {
            ASSERT_NE(part.e, nullptr) << code;
            ASSERT_NE(part.e, stepSkipInstance()) << code;
            EXPECT_EQ(typeid(*part.e), typeid(*simple.e)) << code;
            EXPECT_EQ(part.e->typeCode, own) << code;
        } else if (p->second == 0) {
            EXPECT_EQ(part.e, nullptr) << code;
        } else if (p->second < 0) {
            EXPECT_EQ(part.e, stepSkipInstance()) << code;
        } else {
            ASSERT_NE(part.e, nullptr) << code;
            EXPECT_EQ(part.e->typeCode, p->second) << code;
        }
    }
    EXPECT_GT(typed, 0);
    for (int32_t code : {0, 12, 22, 25, 30, 32, 42, 340, 400}) {
        EXPECT_EQ(createTypedStepEntity(code, false), stepSkipInstance()) << code;
        EXPECT_EQ(createTypedStepEntity(code, true), stepSkipInstance()) << code;
    }
}

TEST(StepEntityClass, GeometryReaders)
{
    qvxtest::LogToString log;
    Records r("#1=CARTESIAN_POINT('',(1.,2.));\n"
              "#2=DIRECTION('',(0.,0.6,0.8));\n"
              "#3=AXIS2_PLACEMENT_2D('',#1,#2);\n"
              "#4=AXIS1_PLACEMENT('',#1,#2);\n"
              "#5=AXIS2_PLACEMENT_3D('',#1,#2,#6);\n"
              "#6=TRIMMED_CURVE('',#7,(PARAMETER_VALUE(0.),#12),(#12),.T.,.PARAMETER.);\n"
              "#7=TRIMMED_CURVE('',#8,(0.5),(CARTESIAN_POINT(#13),PARAMETER_VALUE(2.5)),.F.,.CARTESIAN.);\n"
              "#8=SURFACE_CURVE('',#9,(#10,#11,#12),.CURVE_3D.);\n"
              "#9=SEAM_CURVE('',#9,(#10,#11),.PCURVE_S1.);\n"
              "#10=B_SPLINE_SURFACE_WITH_KNOTS('NONE',2,1,((#1,#1),(#1,#1),(#1,#1),(#1,#1)),.UNSPECIFIED.,.F.,.T.,"
              ".F.,(3,1),(2,2),(0.,1.),(-1.,1.),.UNSPECIFIED.);\n"
              "#11=DEGENERATE_TOROIDAL_SURFACE('t',#5,10.,2.,.U.);\n"
              "#12=CIRCLE('  ',#5,12.5);\n"
              "#13=(BOUNDED_CURVE() B_SPLINE_CURVE(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.) "
              "B_SPLINE_CURVE_WITH_KNOTS((4,4),(0.,1.),.UNSPECIFIED.) CURVE() GEOMETRIC_REPRESENTATION_ITEM() "
              "RATIONAL_B_SPLINE_CURVE((1.,0.5,0.5,1.)) REPRESENTATION_ITEM(''));\n"
              "#14=(BOUNDED_SURFACE() B_SPLINE_SURFACE(1,1,((#1,#1),(#1,#1)),.UNSPECIFIED.,.F.,.F.,.F.) "
              "B_SPLINE_SURFACE_WITH_KNOTS((2),(2),(0.,1.),(0.,1.),.UNSPECIFIED.) "
              "RATIONAL_B_SPLINE_SURFACE(((1.,2.),(3.,4.))) REPRESENTATION_ITEM('') SURFACE());\n"
              "#15=CONICAL_SURFACE('c',#5,3.,0.25);\n"
              "#16=RECTANGULAR_TRIMMED_SURFACE('',#15,0.,1.,2.,3.,.T.,.F.);\n");
    ASSERT_TRUE(r.loaded);
    ASSERT_TRUE(r.read);
    auto* p = r.get<SpTstepCARTEpoint>(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 1.0);
    EXPECT_EQ(p->y, 2.0);
    EXPECT_EQ(p->z, 0.0);
    ASSERT_NE(r.get<SpTstepDIRECTION>(2), nullptr);
    EXPECT_EQ(r.get<SpTstepDIRECTION>(2)->z, 0.8);
    auto* a2 = r.get<SpTstepAXIS2placement2D>(3);
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->location, 1);
    EXPECT_EQ(a2->refDirection, 2);
    EXPECT_EQ(a2->axis, 0);
    auto* a1 = r.get<SpTstepAXIS1placement>(4);
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->axis, 2);
    EXPECT_EQ(a1->refDirection, 0);
    auto* a3 = r.get<SpTstepAXIS2placement3D>(5);
    EXPECT_EQ(a3->refDirection, 6);

    struct Trim {
        int32_t number;
        uint32_t flags1;
        double parameter1;
        int32_t point1;
        uint32_t flags2;
        double parameter2;
        int32_t point2;
        int32_t sense;
    } trims[] = {{6, 3, 0.0, 12, 2, 0.0, 12, 1}, {7, 1, 0.5, 0, 3, 2.5, 13, 0}};
    for (const Trim& t : trims) {
        auto* c = r.get<SpTstepTRIMMEDcurve>(t.number);
        ASSERT_NE(c, nullptr) << t.number;
        EXPECT_EQ(c->trim1.flags, t.flags1) << t.number;
        EXPECT_EQ(c->trim1.parameter, t.parameter1) << t.number;
        EXPECT_EQ(c->trim1.point, t.point1) << t.number;
        EXPECT_EQ(c->trim2.flags, t.flags2) << t.number;
        EXPECT_EQ(c->trim2.parameter, t.parameter2) << t.number;
        EXPECT_EQ(c->trim2.point, t.point2) << t.number;
        EXPECT_EQ(c->senseAgreement, t.sense) << t.number;
    }
    auto* three = r.get<SpTstepSURFACEcurve>(8);
    EXPECT_EQ(three->curve3d, 9);
    EXPECT_EQ(three->associated1, 0);
    EXPECT_EQ(three->associated2, 0);
    auto* seam = r.get<SpTstepSEAMcrv>(9);
    ASSERT_NE(seam, nullptr);
    EXPECT_EQ(seam->associated1, 10);
    EXPECT_EQ(seam->associated2, 11);

    auto* s = r.get<SpTstepBSPLsrfWITHknts>(10);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->label.isEmpty());
    EXPECT_EQ(s->uDegree, 2);
    EXPECT_EQ(s->vDegree, 1);
    EXPECT_EQ(s->controlPoints.values.count, 8);
    EXPECT_EQ(s->controlPoints.uUpper, 3);
    EXPECT_EQ(s->controlPoints.vUpper, 1);
    EXPECT_EQ(s->surfaceForm.toStdString(), ".UNSPECIFIED.");
    EXPECT_EQ(s->uClosed, 0);
    EXPECT_EQ(s->vClosed, 1);
    EXPECT_EQ(refs(s->uMultiplicities), "3,1");
    EXPECT_EQ(refs(s->vMultiplicities), "2,2");
    EXPECT_EQ(s->vKnots[0], -1.0);

    auto* torus = r.get<SpTstepDEGtorusSRF>(11);
    ASSERT_NE(torus, nullptr);
    EXPECT_EQ(torus->minorRadius, 2.0);
    EXPECT_FALSE(torus->selectOuter);
    EXPECT_TRUE(r.get<SpTstepCIRCLE>(12)->label.isEmpty());
    EXPECT_EQ(r.get<SpTstepCIRCLE>(12)->radius, 12.5);

    auto* curve = r.part<SpTstepBSPLcrv>(13, 53);
    auto* knots = r.part<SpTstepBSPLcrvWITHknts2>(13, 340);
    auto* weights = r.part<SpTstepRbsplCRV>(13, 237);
    ASSERT_TRUE(curve && knots && weights);
    EXPECT_EQ(curve->degree, 3);
    EXPECT_EQ(refs(curve->controlPoints), "1,2,3,4");
    EXPECT_EQ(refs(knots->knotMultiplicities), "4,4");
    EXPECT_EQ(knots->knots[1], 1.0);
    EXPECT_EQ(weights->weights.count, 4);
    EXPECT_EQ(weights->weights[1], 0.5);
    auto* surface = r.part<SpTstepBSPLsrf>(14, 55);
    auto* surfaceWeights = r.part<SpTstepRbsplSRF>(14, 238);
    ASSERT_TRUE(surface && surfaceWeights);
    EXPECT_EQ(surface->controlPoints.uUpper, 1);
    EXPECT_EQ(surfaceWeights->weights.values[3], 4.0);
    EXPECT_EQ(surfaceWeights->weights.vUpper, 1);
    EXPECT_EQ(r.get<SpTstepCONICsrf>(15)->semiAngle, 0.25);
    auto* rect = r.get<SpTstepRECtrimmedSRF>(16);
    EXPECT_EQ(rect->v2, 3.0);
    EXPECT_EQ(rect->usense, 1);
    EXPECT_EQ(rect->vsense, 0);
    EXPECT_EQ(log.str().find("[Error]"), std::string::npos) << log.str();
}

TEST(StepEntityClass, TopologyProductAndUnitReaders)
{
    qvxtest::LogToString log;
    Records r("#1=VERTEX_POINT('',#50);\n"
              "#2=EDGE_CURVE('e',#1,#1,#51,.F.);\n"
              "#3=ORIENTED_EDGE('',*,*,#2,.T.);\n"
              "#4=EDGE_LOOP('',(#3,#3));\n"
              "#5=FACE_OUTER_BOUND('',#4,.T.);\n"
              "#6=ADVANCED_FACE('f',(#5),#52,.F.);\n"
              "#7=CLOSED_SHELL('',(#6));\n"
              "#8=BREP_WITH_VOIDS('b',#7,(#9));\n"
              "#9=ORIENTED_CLOSED_SHELL('',*,#7,.F.);\n"
              "#10=ADVANCED_BREP_SHAPE_REPRESENTATION('a',(#8,#53),#54);\n"
              "#11=NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO1','n','none',#12,#13,$);\n"
              "#12=PRODUCT_DEFINITION('d','',#14,#55);\n"
              "#13=PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE('','',#15,.NOT_KNOWN.);\n"
              "#14=PRODUCT_DEFINITION_FORMATION('','',#15);\n"
              "#15=PRODUCT('P1','Part',' ',(#56));\n"
              "#16=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#5);\n"
              "#17=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#5,'distance_accuracy_value','');\n"
              "#18=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
              "#19=(NAMED_UNIT(*) SI_UNIT($,.METRE.) LENGTH_UNIT());\n"
              "#20=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#17)) "
              "GLOBAL_UNIT_ASSIGNED_CONTEXT((#18,#19)) REPRESENTATION_CONTEXT('',''));\n"
              "#21=(REPRESENTATION_RELATIONSHIP('','',#10,#22) REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#23) "
              "SHAPE_REPRESENTATION_RELATIONSHIP());\n"
              "#22=SHAPE_REPRESENTATION('s',(#5),#20);\n"
              "#24=DOCUMENT_FILE('NONE','',$,#57,'',$);\n"
              "#25=EXTERNAL_SOURCE(IDENTIFIER('part.stp'));\n"
              "#26=APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT('a.stp',#58,#25,(#24));\n"
              "#27=LENGTH_MEASURE_WITH_UNIT(25.4,#5);\n"
              "#28=MANIFOLD_SOLID_BREP('m',#7);\n");
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.get<SpTstepVERTEXpoint>(1)->vertexGeometry, 50);
    auto* edge = r.get<SpTstepEDGEcurve>(2);
    EXPECT_EQ(edge->label.toStdString(), "e");
    EXPECT_EQ(edge->edgeGeometry, 51);
    EXPECT_EQ(edge->sameSense, 0);
    EXPECT_EQ(r.get<SpTstepORIENTEDedge>(3)->edgeElement, 2);
    EXPECT_EQ(r.get<SpTstepORIENTEDedge>(3)->orientation, 1);
    EXPECT_EQ(refs(r.get<SpTstepEDGEloop>(4)->edgeList), "3,3");
    EXPECT_EQ(r.get<SpTstepFACEouterBOUND>(5)->bound, 4);
    auto* face = r.get<SpTstepADVANCEDface>(6);
    EXPECT_EQ(refs(face->bounds), "5");
    EXPECT_EQ(face->faceGeometry, 52);
    EXPECT_EQ(refs(r.get<SpTstepCLOSEDshell>(7)->refs), "6");
    auto* brep = r.get<SpTstepBREPwithVOIDS>(8);
    EXPECT_EQ(brep->outer, 7);
    EXPECT_EQ(refs(brep->voids), "9");
    EXPECT_EQ(r.get<SpTstepORIENTEDclosedSHELL>(9)->closedShellElement, 7);
    auto* rep = r.get<SpTstepADVbrepSHAPErep>(10);
    EXPECT_EQ(refs(rep->refs), "8,53");
    EXPECT_EQ(rep->context, 54);
    auto* nauo = r.get<SpTstepNAUO>(11);
    EXPECT_EQ(nauo->id.toStdString(), "NAUO1");
    EXPECT_TRUE(nauo->description.isEmpty());
    EXPECT_EQ(nauo->relatedProductDefinition, 13);
    EXPECT_EQ(r.get<SpTstepPRODdefinition>(12)->formation, 14);
    EXPECT_EQ(r.get<SpTstepPRODdefFORMATION>(13)->typeCode, 224);
    EXPECT_EQ(r.get<SpTstepPRODdefFORMATION>(14)->ofProduct, 15);
    EXPECT_EQ(r.get<SpTstepPRODUCT>(15)->id.toStdString(), "P1");
    auto* length = r.get<SpTstepLENGTHmeasureWITHunit>(16);
    EXPECT_EQ(length->valueComponent, 25.4);
    EXPECT_EQ(length->unitComponent, 5);
    auto* uncertainty = r.get<SpTstepUNCERTAINTYmeasureWunit>(17);
    EXPECT_EQ(uncertainty->measureType.toStdString(), "LENGTH_MEASURE");
    EXPECT_EQ(uncertainty->valueComponent, 1e-7);
    EXPECT_EQ(uncertainty->unitComponent, 5);
    auto* milli = r.part<SpTstepSIunit>(18, 261);
    ASSERT_NE(milli, nullptr);
    EXPECT_EQ(milli->prefix.toStdString(), ".MILLI.");
    EXPECT_EQ(milli->name.toStdString(), ".METRE.");
    EXPECT_EQ(r.part<SpTstepSIunit>(19, 261)->prefix.toStdString(), "$");
    EXPECT_EQ(refs(r.part<SpTstepGLOBALunitASSIGNEDcontext>(20, 154)->units), "18,19");
    EXPECT_EQ(refs(r.part<SpTstepGLOBALuncertaintyASSIGNEDcontext>(20, 153)->units), "17");
    auto* relation = r.part<SpTstepREPrelationship2>(21, 357);
    ASSERT_NE(relation, nullptr);
    EXPECT_EQ(relation->rep1, 10);
    EXPECT_EQ(relation->rep2, 22);
    EXPECT_EQ(r.part<SpTstepREPrelationWITHxform>(21, 247)->transformationOperator, 23);
    EXPECT_NE(r.part<SpTstepAent>(21, 346), nullptr);
    EXPECT_EQ(r.get<SpTstepSHAPErepresentation>(22)->context, 20);
    EXPECT_EQ(r.get<SpTstepDOCUMENTfile>(24)->id.toStdString(), "NONE");
    EXPECT_EQ(r.get<SpTstepEXTERNALsource>(25)->sourceId.toStdString(), "part.stp");
    auto* assign = r.get<SpTstepAPPLIEDextIDassign>(26);
    EXPECT_EQ(assign->assignedId.toStdString(), "a.stp");
    EXPECT_EQ(assign->source, 25);
    EXPECT_EQ(refs(assign->items), "24");
    // A bare number where the typed measure belongs: the value and unit stay unread.
    EXPECT_EQ(r.get<SpTstepLENGTHmeasureWITHunit>(27)->unitComponent, 0);
    EXPECT_EQ(r.get<SpTstepMANIsolidBREP>(28)->outer, 7);
}

TEST(StepEntityClass, PresentationAndDraftingReaders)
{
    qvxtest::LogToString log;
    Records r("#1=DRAUGHTING_PRE_DEFINED_COLOUR('Red');\n"
              "#2=DRAUGHTING_PRE_DEFINED_COLOUR('grey');\n"
              "#3=DRAUGHTING_PRE_DEFINED_COLOUR($);\n"
              "#4=PRE_DEFINED_TERMINATOR_SYMBOL('Filled Arrow');\n"
              "#5=PRE_DEFINED_TERMINATOR_SYMBOL('dimension origin');\n"
              "#6=PRE_DEFINED_TERMINATOR_SYMBOL('arrow');\n"
              "#7=TEXT_LITERAL('','ABC',#10,'baseline centre',.RIGHT.,#20);\n"
              "#8=TEXT_LITERAL('','D',#10,'middle centre',.DOWN.,#20);\n"
              "#9=TEXT_STYLE_WITH_BOX_CHARACTERISTICS('',#5,(BOX_HEIGHT(3.5),BOX_WIDTH(2.)));\n"
              "#11=(ANNOTATION_TEXT_OCCURRENCE() TEXT_LITERAL('x',#10,'baseline right',.UP.,#20) "
              "TEXT_LITERAL_WITH_BLANKING_BOX(#7) STYLED_ITEM((#3,#4),#9) REPRESENTATION_ITEM(''));\n"
              "#12=STYLED_ITEM('',(#3,#4),#9);\n"
              "#13=OVER_RIDING_STYLED_ITEM('',(#3),#9,#12);\n"
              "#14=COLOUR_RGB('',0.1,0.2,0.3);\n"
              "#15=CURVE_STYLE('',#16,POSITIVE_LENGTH_MEASURE(0.1),#14);\n"
              "#16=SURFACE_STYLE_USAGE(.NEGATIVE.,#17);\n"
              "#17=SURFACE_SIDE_STYLE('',(#18,#19));\n"
              "#18=SURFACE_STYLE_FILL_AREA(#21);\n"
              "#19=SURFACE_STYLE_RENDERING_WITH_PROPERTIES(.NORMAL_SHADING.,#14,(#22));\n"
              "#21=FILL_AREA_STYLE('',(#23));\n"
              "#23=FILL_AREA_STYLE_COLOUR('',#14);\n"
              "#24=PRESENTATION_LAYER_ASSIGNMENT('  L1','d',(#12,#6));\n"
              "#25=PRESENTATION_STYLE_ASSIGNMENT((#15,#16));\n"
              "#26=MACHINING_WORKPLAN('w',(#1,#2),$);\n"
              "#27=MACHINING_TOOLPATH_SEQUENCE_RELATIONSHIP('','',#26,#28,2.5);\n"
              "#28=(DIMENSION_CURVE_TERMINATOR(.TARGET.) TERMINATOR_SYMBOL(#31) GEOMETRIC_REPRESENTATION_ITEM());\n"
              "#29=DRAWING_SHEET_REVISION_USAGE(#1,#2,'A1');\n"
              "#32=POINT_STYLE('',#33,POSITIVE_LENGTH_MEASURE(1.),#14);\n");
    ASSERT_TRUE(r.read);
    struct Colour {
        int32_t number;
        int32_t expected;
    } colours[] = {{1, 2}, {2, 0}, {3, 0}};
    for (const Colour& c : colours)
        EXPECT_EQ(r.get<SpTstepDRAFTpreDEFcolour>(c.number)->colourNumber, c.expected) << c.number;
    struct Symbol {
        int32_t number;
        int32_t expected;
    } symbols[] = {{4, 4}, {5, 3}, {6, 8}};
    for (const Symbol& s : symbols)
        EXPECT_EQ(r.get<SpTstepPREdefinedTermSymbol>(s.number)->symbol, s.expected) << s.number;
    auto* text = r.get<SpTstepTEXTliteral>(7);
    EXPECT_EQ(text->literal.toStdString(), "ABC");
    EXPECT_EQ(text->placement, 10);
    EXPECT_EQ(text->alignment, 1);
    EXPECT_EQ(text->path, 1);
    EXPECT_EQ(text->font, 20);
    EXPECT_EQ(r.get<SpTstepTEXTliteral>(8)->alignment, 0);
    EXPECT_EQ(r.get<SpTstepTEXTliteral>(8)->path, 3);
    auto* box = r.get<SpTstepTEXTstyleWboxCHAR>(9);
    EXPECT_EQ(box->characterAppearance(), 5);
    EXPECT_EQ(box->boxHeight, 3.5);
    EXPECT_EQ(box->boxWidth, 2.0);
    EXPECT_EQ(box->boxSlantAngle, 0.0);
    auto* literal = r.part<SpTstepTEXTliteral2>(11, 356);
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->alignment, 2);
    EXPECT_EQ(literal->path, 2);
    EXPECT_EQ(r.part<SpTstepTEXTliteralWblankBOX2>(11, 360)->blanking, 7);
    auto* styledPart = r.part<SpTstepSTYLEDitem2>(11, 350);
    ASSERT_NE(styledPart, nullptr);
    EXPECT_EQ(styledPart->item, 9);
    auto* styled = r.get<SpTstepSTYLEDitem>(12);
    EXPECT_EQ(refs(styled->styles), "3,4");
    EXPECT_EQ(styled->item, 9);
    EXPECT_EQ(r.get<SpTstepOVERRIDINGstyledITEM>(13)->overriddenStyle, 12);
    EXPECT_EQ(r.get<SpTstepCOLOURrgb>(14)->blue, 0.3);
    EXPECT_EQ(r.get<SpTstepCURVEstyle>(15)->curveColour(), 14);
    EXPECT_TRUE(r.get<SpTstepSURFACEstyleUSAGE>(16)->isNegative());
    EXPECT_EQ(refs(r.get<SpTstepSURFACEsideSTYLE>(17)->refs), "18,19");
    EXPECT_EQ(r.get<SpTstepSURFACEstyleFILLarea>(18)->fillArea(), 21);
    EXPECT_EQ(r.get<SpTstepSURFACEstyleRENDERING>(19)->surfaceColour(), 14);
    EXPECT_EQ(r.get<SpTstepFILLareaSTYLEcolour>(23)->fillColour(), 14);
    auto* layer = r.get<SpTstepPRESNlayerASS>(24);
    EXPECT_EQ(layer->name.toStdString(), "  L1");
    EXPECT_EQ(refs(layer->assignedItems), "12,6");
    EXPECT_EQ(refs(r.get<SpTstepPRESNstyleASS>(25)->refs), "15,16");
    EXPECT_EQ(r.get<SpTstepMACHworkplan>(26)->entities.count, 0);
    auto* sequence = r.get<SpTstepMACHtoolpathSEQrelship>(27);
    EXPECT_EQ(sequence->related, 28);
    EXPECT_EQ(sequence->value, 2.5);
    EXPECT_EQ(r.part<SpTstepDIMcrvTERMINATOR2>(28, 358)->role, 1);
    EXPECT_EQ(r.part<SpTstepTERMINATORsymbol2>(28, 355)->annotatedCurve, 31);
    EXPECT_EQ(r.get<SpTstepDRAWsheetREVusage>(29)->sheetNumber.toStdString(), "A1");
    EXPECT_EQ(r.get<SpTstepPOINTstyle>(32)->markerColour(), 14);
    EXPECT_EQ(log.str().find("[Error]"), std::string::npos) << log.str();
}

// A surface whose control-point or weight rows differ in length is lost with its record, and only
// it: the records around it, and a complex surface whose rows agree, are read.
TEST(StepEntityClass, ARaggedControlNetLosesOnlyItsSurface)
{
    qvxtest::LogToString log;
    Records r("#1=CARTESIAN_POINT('',(1.,2.,3.));\n"
              "#10=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#1,#1),(#1)),.UNSPECIFIED.,.F.,.F.,.F.,(2),(2),(0.,1.),"
              "(0.,1.),.UNSPECIFIED.);\n"
              "#11=(BOUNDED_SURFACE() B_SPLINE_SURFACE(1,1,((#1,#1),(#1,#1)),.UNSPECIFIED.,.F.,.F.,.F.) "
              "B_SPLINE_SURFACE_WITH_KNOTS((2),(2),(0.,1.),(0.,1.),.UNSPECIFIED.) "
              "RATIONAL_B_SPLINE_SURFACE(((1.,2.),(3.))) REPRESENTATION_ITEM('') SURFACE());\n"
              "#12=(BOUNDED_SURFACE() B_SPLINE_SURFACE(1,1,((#1,#1),(#1,#1)),.UNSPECIFIED.,.F.,.F.,.F.) "
              "B_SPLINE_SURFACE_WITH_KNOTS((2),(2),(0.,1.),(0.,1.),.UNSPECIFIED.) "
              "RATIONAL_B_SPLINE_SURFACE(((1.,2.),(3.,4.))) REPRESENTATION_ITEM('') SURFACE());\n"
              "#13=CARTESIAN_POINT('',(4.,5.,6.));\n");
    ASSERT_TRUE(r.loaded);
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.ctx.entityById(10), nullptr);
    EXPECT_EQ(r.ctx.entityById(11), nullptr);
    EXPECT_NE(r.part<SpTstepAent>(12, 238), nullptr);
    ASSERT_NE(r.get<SpTstepCARTEpoint>(13), nullptr);
    EXPECT_EQ(r.get<SpTstepCARTEpoint>(13)->z, 6.0);
    const std::string out = log.str();
    size_t warnings = 0;
    for (size_t at = out.find("[Warning]:Not enough items in list."); at != std::string::npos;
         at = out.find("[Warning]:Not enough items in list.", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << out;
    EXPECT_EQ(out.find("[Error]"), std::string::npos) << out;
}

// Simple instances of part-only keywords and parts of simple-only keywords keep nothing, and
// a record without its '(' keeps the entity with its fields at zero.
TEST(StepEntityClass, RecordsWithoutAClassOrTheirOpeningAreSkipped)
{
    qvxtest::LogToString log;
    Records r("#1=REPRESENTATION_RELATIONSHIP('','',#2,#3);\n"
              "#2=TERMINATOR_SYMBOL(#5);\n"
              "#3=(MAPPED_ITEM('',#4,#5) TRIMMED_CURVE('',#6,(0.),(1.),.T.,.PARAMETER.) "
              "SHAPE_REPRESENTATION('',(#1),#2) REPRESENTATION_ITEM(''));\n"
              "#4=CIRCLE;\n"
              "#5=CARTESIAN_POINT('',(1.,2.,3.));\n");
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.ctx.entityById(1), nullptr);
    EXPECT_EQ(r.ctx.entityById(2), nullptr);
    auto* complex = r.get<SpTstepCMPLXent>(3);
    ASSERT_NE(complex, nullptr);
    EXPECT_EQ(complex->parts.count, 1) << "only the generic REPRESENTATION_ITEM part is kept";
    auto* circle = r.get<SpTstepCIRCLE>(4);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->position, 0);
    EXPECT_EQ(r.get<SpTstepCARTEpoint>(5)->z, 3.0);
    EXPECT_NE(log.str().find("[Error]:Missing ("), std::string::npos) << log.str();
}
