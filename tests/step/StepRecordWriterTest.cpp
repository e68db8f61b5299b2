// Records of the writer against hand-written text: the fixed literals of styles, colours and
// trimmed curves, 2-D control points, complex-instance parts; numbering that rises by one; and
// written curves read back by our reader and by Open CASCADE (occt-draw).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "StepTestSupport.h"
#include "StepWriteSupport.h"
#include "foundation/SpTlengthUNITS.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepPRODent.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepRECORDS.h"
#include "step/SpTwriteSTEP.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

std::string schemaPath()
{
    return (qvxtest::dataDir() / "stepschema").string();
}

template <class T>
void fill(SpTbasicARRAY<T>& array, std::initializer_list<T> values)
{
    for (const T& v : values)
        array.append(v);
}

} // namespace

TEST(StepRecordWriter, RecordTexts)
{
    struct Case {
        const char* what;
        std::function<void(SpTwriteSTEP&)> write;
        const char* expected;
    };
    const Case cases[] = {
        {"point", [](SpTwriteSTEP& w) { SpTstepCARTEpoint p; p.x = 1; p.y = 0.2; p.z = -3e-7; writeStepRecord(w, p); },
         "#1=CARTESIAN_POINT('',(1.,0.2,-3.E-07));\n"},
        {"2-D control point", [](SpTwriteSTEP& w) { SpTstepCARTEpoint p; p.x = 0.5; p.y = 12.5; p.z = 9; writeStepRecord(w, p, false); },
         "#1=CARTESIAN_POINT('',(0.5,12.5));\n"},
        {"direction", [](SpTwriteSTEP& w) { SpTstepDIRECTION d; d.z = 1; writeStepRecord(w, d); },
         "#1=DIRECTION('',(0.,0.,1.));\n"},
        {"vector", [](SpTwriteSTEP& w) { SpTstepVECTOR v; v.orientation = 7; v.magnitude = 2; writeStepRecord(w, v); },
         "#1=VECTOR('',#7,2.);\n"},
        {"axis2", [](SpTwriteSTEP& w) { SpTstepAXIS2placement3D a; a.location = 1; a.axis = 2; a.refDirection = 3; writeStepRecord(w, a); },
         "#1=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n"},
        {"axis1", [](SpTwriteSTEP& w) { SpTstepAXIS1placement a; a.location = 4; a.axis = 5; writeStepRecord(w, a); },
         "#1=AXIS1_PLACEMENT('',#4,#5);\n"},
        {"line", [](SpTwriteSTEP& w) { SpTstepLINE l; l.label = SpTstr("it's"); l.pnt = 1; l.dir = 2; writeStepRecord(w, l); },
         "#1=LINE('it''s',#1,#2);\n"},
        {"circle", [](SpTwriteSTEP& w) { SpTstepCIRCLE c; c.position = 4; c.radius = 12.5; writeStepRecord(w, c); },
         "#1=CIRCLE('',#4,12.5);\n"},
        {"ellipse", [](SpTwriteSTEP& w) { SpTstepELLIPSE e; e.position = 4; e.semiAxis1 = 3; e.semiAxis2 = 1; writeStepRecord(w, e); },
         "#1=ELLIPSE('',#4,3.,1.);\n"},
        {"trimmed", [](SpTwriteSTEP& w) {
             SpTstepTRIMMEDcurve t; t.basisCurve = 5; t.trim2.parameter = 3.14159; t.senseAgreement = 1; writeStepRecord(w, t); },
         "#1=TRIMMED_CURVE('',#5,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(3.14159)),.T.,\n.PARAMETER.);\n"},
        {"b-spline", [](SpTwriteSTEP& w) {
             SpTstepBSPLcrvWITHknts b; b.degree = 3; fill(b.controlPoints, {1, 2, 3, 4, 5});
             b.curveForm = SpTstr(".UNSPECIFIED."); fill(b.knotMultiplicities, {4, 1, 4}); fill(b.knots, {0.0, 0.5, 1.0});
             writeStepRecord(w, b); },
         "#1=B_SPLINE_CURVE_WITH_KNOTS('',3,(#1,#2,#3,#4,#5),.UNSPECIFIED.,.F.,.F.,(4,1,\n4),(0.,0.5,1.),.UNSPECIFIED.);\n"},
        {"composite", [](SpTwriteSTEP& w) { SpTstepCOMPOSITEcurve c; fill(c.segments, {2, 3}); writeStepRecord(w, c); },
         "#1=COMPOSITE_CURVE('',(#2,#3),.F.);\n"},
        {"outer boundary", [](SpTwriteSTEP& w) { SpTstepOUTERbdryCRV c; fill(c.segments, {2}); writeStepRecord(w, c); },
         "#1=OUTER_BOUNDARY_CURVE('',(#2),.F.);\n"},
        {"segment", [](SpTwriteSTEP& w) { SpTstepCOMPcrvSEG c; c.sameSense = 1; c.parentCurve = 4; writeStepRecord(w, c); },
         "#1=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#4);\n"},
        {"surface curve, one p-curve", [](SpTwriteSTEP& w) { SpTstepSURFACEcurve c; c.curve3d = 2; c.associated1 = 3; writeStepRecord(w, c); },
         "#1=SURFACE_CURVE('',#2,(#3),.CURVE_3D.);\n"},
        {"surface curve, none", [](SpTwriteSTEP& w) { SpTstepSURFACEcurve c; c.curve3d = 2; writeStepRecord(w, c); },
         "#1=SURFACE_CURVE('',#2,(),.CURVE_3D.);\n"},
        {"offset surface", [](SpTwriteSTEP& w) { SpTstepOFFSETsrf o; o.basisSurface = 2; o.distance = -1.5; writeStepRecord(w, o); },
         "#1=OFFSET_SURFACE('',#2,-1.5,.F.);\n"},
        {"b-spline surface", [](SpTwriteSTEP& w) {
             SpTstepBSPLsrfWITHknts b; b.uDegree = 1; b.vDegree = 2; fill(b.controlPoints.values, {1, 2, 3, 4, 5, 6});
             b.controlPoints.uUpper = 1; b.controlPoints.vUpper = 2; b.surfaceForm = SpTstr(".PLANE_SURF.");
             fill(b.uMultiplicities, {2, 2}); fill(b.vMultiplicities, {3, 3}); fill(b.uKnots, {0.0, 1.0}); fill(b.vKnots, {0.0, 2.0});
             writeStepRecord(w, b); },
         "#1=B_SPLINE_SURFACE_WITH_KNOTS('',1,2,((#1,#2,#3),(#4,#5,#6)),.PLANE_SURF.,.F.,.F.,.F.,"
         "(2,2),(3,3),(0.,1.),(0.,2.),.UNSPECIFIED.);"},
        {"rational surface parts", [](SpTwriteSTEP& w) {
             SpTstepBSPLsrf b; b.uDegree = 1; b.vDegree = 1; fill(b.controlPoints.values, {1, 2, 3, 4});
             b.controlPoints.uUpper = 1; b.controlPoints.vUpper = 1; b.surfaceForm = SpTstr(".UNSPECIFIED.");
             SpTstepBSPLsrfWITHknts2 k; fill(k.uMultiplicities, {2, 2}); fill(k.vMultiplicities, {2, 2});
             fill(k.uKnots, {0.0, 1.0}); fill(k.vKnots, {0.0, 1.0});
             SpTstepRbsplSRF r; fill(r.weights.values, {1.0, 0.5, 0.5, 1.0}); r.weights.uUpper = 1; r.weights.vUpper = 1;
             w.writeRefNumber(w.takeInstance()); w.writeText("=(");
             writeComplexPart(w, b); writeComplexPart(w, k); writeComplexPart(w, r);
             SpTstepAent::endRecord(w); },
         "#1=(B_SPLINE_SURFACE(1,1,((#1,#2),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.)"
         "B_SPLINE_SURFACE_WITH_KNOTS((2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)"
         "RATIONAL_B_SPLINE_SURFACE(((1.,0.5),(0.5,1.))));"},
        {"plane", [](SpTwriteSTEP& w) { SpTstepPLANE p; p.position = 3; writeStepRecord(w, p); }, "#1=PLANE('',#3);\n"},
        {"cylinder", [](SpTwriteSTEP& w) { SpTstepCYLsrf c; c.position = 3; c.radius = 2; writeStepRecord(w, c); },
         "#1=CYLINDRICAL_SURFACE('',#3,2.);\n"},
        {"sphere", [](SpTwriteSTEP& w) { SpTstepSPHEREsrf s; s.position = 3; s.radius = 2; writeStepRecord(w, s); },
         "#1=SPHERICAL_SURFACE('',#3,2.);\n"},
        {"cone", [](SpTwriteSTEP& w) { SpTstepCONICsrf c; c.position = 3; c.radius = 1; c.semiAngle = 0.25; writeStepRecord(w, c); },
         "#1=CONICAL_SURFACE('',#3,1.,0.25);\n"},
        {"torus", [](SpTwriteSTEP& w) { SpTstepTORUSsrf t; t.position = 3; t.majorRadius = 5; t.minorRadius = 1; writeStepRecord(w, t); },
         "#1=TOROIDAL_SURFACE('',#3,5.,1.);\n"},
        {"degenerate torus", [](SpTwriteSTEP& w) {
             SpTstepDEGtorusSRF t; t.position = 3; t.majorRadius = 1; t.minorRadius = 5; t.selectOuter = true; writeStepRecord(w, t); },
         "#1=DEGENERATE_TOROIDAL_SURFACE('',#3,1.,5.,.T.);\n"},
        {"revolution", [](SpTwriteSTEP& w) { SpTstepSRFofREV r; r.sweptCurve = 2; r.axisPosition = 3; writeStepRecord(w, r); },
         "#1=SURFACE_OF_REVOLUTION('',#2,#3);\n"},
        {"vertex", [](SpTwriteSTEP& w) { SpTstepVERTEXpoint v; v.vertexGeometry = 2; writeStepRecord(w, v); },
         "#1=VERTEX_POINT('',#2);\n"},
        {"edge", [](SpTwriteSTEP& w) {
             SpTstepEDGEcurve e; e.edgeStart = 2; e.edgeEnd = 3; e.edgeGeometry = 4; e.sameSense = 1; writeStepRecord(w, e); },
         "#1=EDGE_CURVE('',#2,#3,#4,.T.);\n"},
        {"oriented edge", [](SpTwriteSTEP& w) { SpTstepORIENTEDedge e; e.edgeElement = 5; writeStepRecord(w, e); },
         "#1=ORIENTED_EDGE('',*,*,#5,.F.);\n"},
        {"loop", [](SpTwriteSTEP& w) { SpTstepEDGEloop l; fill(l.edgeList, {2, 3, 4}); writeStepRecord(w, l); },
         "#1=EDGE_LOOP('',(#2,#3,#4));\n"},
        {"outer bound", [](SpTwriteSTEP& w) { SpTstepFACEouterBOUND b; b.bound = 6; b.orientation = 1; writeStepRecord(w, b); },
         "#1=FACE_OUTER_BOUND('',#6,.T.);\n"},
        {"advanced face", [](SpTwriteSTEP& w) {
             SpTstepADVANCEDface f; fill(f.bounds, {7, 8}); f.faceGeometry = 9; f.sameSense = 1; writeStepRecord(w, f); },
         "#1=ADVANCED_FACE('',(#7,#8),#9,.T.);\n"},
        {"closed shell", [](SpTwriteSTEP& w) { SpTstepCLOSEDshell s; fill(s.refs, {2, 3}); writeStepRecord(w, s); },
         "#1=CLOSED_SHELL('',(#2,#3));\n"},
        {"oriented shell", [](SpTwriteSTEP& w) { SpTstepORIENTEDclosedSHELL s; s.closedShellElement = 2; writeStepRecord(w, s); },
         "#1=ORIENTED_CLOSED_SHELL('',*,#2,.F.);\n"},
        {"solid", [](SpTwriteSTEP& w) { SpTstepMANIsolidBREP b; b.outer = 2; writeStepRecord(w, b); },
         "#1=MANIFOLD_SOLID_BREP('',#2);\n"},
        {"solid with voids", [](SpTwriteSTEP& w) { SpTstepBREPwithVOIDS b; b.outer = 2; fill(b.voids, {3}); writeStepRecord(w, b); },
         "#1=BREP_WITH_VOIDS('',#2,(#3));\n"},
        {"shape representation", [](SpTwriteSTEP& w) {
             SpTstepSHAPErepresentation r(23); fill(r.refs, {2, 3}); r.context = 4; writeStepRecord(w, r); },
         "#1=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#2,#3),#4);\n"},
        {"shape definition", [](SpTwriteSTEP& w) { SpTstepSHAPEdefREP d; d.definition = 2; d.usedRepresentation = 3; writeStepRecord(w, d); },
         "#1=SHAPE_DEFINITION_REPRESENTATION(#2,#3);\n"},
        {"usage", [](SpTwriteSTEP& w) {
             SpTstepNAUO u; u.id = SpTstr("NAUO1"); u.relatingProductDefinition = 2; u.relatedProductDefinition = 3; writeStepRecord(w, u); },
         "#1=NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO1','','',#2,#3,$);\n"},
        {"fill style", [](SpTwriteSTEP& w) { SpTstepFILLareaSTYLE f; fill(f.refs, {2}); writeStepRecord(w, f); },
         "#1=FILL_AREA_STYLE('',(#2));\n"},
        {"style assignment", [](SpTwriteSTEP& w) { SpTstepPRESNstyleASS a; fill(a.refs, {2}); writeStepRecord(w, a); },
         "#1=PRESENTATION_STYLE_ASSIGNMENT((#2));\n"},
        {"fill colour", [](SpTwriteSTEP& w) { SpTstepFILLareaSTYLEcolour c; c.ref = 2; writeStepRecord(w, c); },
         "#1=FILL_AREA_STYLE_COLOUR('',#2);\n"},
        {"surface fill", [](SpTwriteSTEP& w) { SpTstepSURFACEstyleFILLarea f; f.ref = 2; writeStepRecord(w, f); },
         "#1=SURFACE_STYLE_FILL_AREA(#2);\n"},
        {"style usage", [](SpTwriteSTEP& w) { SpTstepSURFACEstyleUSAGE u; u.style = 2; writeStepRecord(w, u); },
         "#1=SURFACE_STYLE_USAGE(.BOTH.,#2);\n"},
        {"styled item", [](SpTwriteSTEP& w) { SpTstepSTYLEDitem s; fill(s.styles, {2}); s.item = 3; writeStepRecord(w, s); },
         "#1=STYLED_ITEM('',(#2),#3);\n"},
        {"layer", [](SpTwriteSTEP& w) { SpTstepPRESNlayerASS l; l.name = SpTstr("L7"); fill(l.assignedItems, {2, 3}); writeStepRecord(w, l); },
         "#1=PRESENTATION_LAYER_ASSIGNMENT('L7','L7',(#2,#3));\n"},
        {"presentation", [](SpTwriteSTEP& w) { SpTstepMECHdesignGEOMpresnREP m; fill(m.items, {2}); m.context = 3; writeStepRecord(w, m); },
         "#1=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#2),#3);\n"},
        {"rgb", [](SpTwriteSTEP& w) { SpTstepCOLOURrgb c; c.red = 1; c.green = 0.5; writeStepRecord(w, c); },
         "#1=COLOUR_RGB('',1.,0.5,0.);\n"},
        {"colour 3", [](SpTwriteSTEP& w) { SpTstepDRAFTpreDEFcolour c; c.colourNumber = 3; writeStepRecord(w, c); },
         "#1=DRAUGHTING_PRE_DEFINED_COLOUR('green');\n"},
        // Beyond the eight named colours: white.
        {"colour 9", [](SpTwriteSTEP& w) { SpTstepDRAFTpreDEFcolour c; c.colourNumber = 9; writeStepRecord(w, c); },
         "#1=DRAUGHTING_PRE_DEFINED_COLOUR('white');\n"},
        {"curve style", [](SpTwriteSTEP& w) { writeCurveStyleRecord(w, 2, 3); },
         "#1=CURVE_STYLE('',#2,POSITIVE_LENGTH_MEASURE(0.2),#3);\n"},
        {"point style", [](SpTwriteSTEP& w) { writePointStyleRecord(w, 3); },
         "#1=POINT_STYLE('',MARKER_TYPE(.PLUS.),POSITIVE_LENGTH_MEASURE(1.),#3);\n"},
        {"rational parts", [](SpTwriteSTEP& w) {
             SpTstepBSPLcrv b; b.degree = 2; fill(b.controlPoints, {1, 2, 3}); b.curveForm = SpTstr(".CIRCULAR_ARC.");
             SpTstepBSPLcrvWITHknts2 k; fill(k.knotMultiplicities, {3, 3}); fill(k.knots, {0.0, 1.0});
             SpTstepRbsplCRV r; fill(r.weights, {1.0, 0.5, 1.0});
             w.writeRefNumber(w.takeInstance()); w.writeText("=(");
             writeComplexPart(w, b); writeComplexPart(w, k); writeComplexPart(w, r);
             SpTstepAent::endRecord(w); },
         "#1=(B_SPLINE_CURVE(2,(#1,#2,#3),.CIRCULAR_ARC.,.F.,.F.)\nB_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),.UNSPECIFIED.)\n"
         "RATIONAL_B_SPLINE_CURVE((1.,0.5,1.)));\n"},
        {"length measure", [](SpTwriteSTEP& w) { SpTstepLENGTHmeasureWITHunit m; m.valueComponent = 0.0254; m.unitComponent = 3; writeStepRecord(w, m); },
         "#1=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.0254),#3);\n"},
        {"uncertainty", [](SpTwriteSTEP& w) { SpTstepUNCERTAINTYmeasureWunit m; m.valueComponent = 0.02; m.unitComponent = 4; writeStepRecord(w, m); },
         "#1=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.02),#4,'closure',\n'Maximum model space distance between geometric entities');\n"},
        {"item defined transformation", [](SpTwriteSTEP& w) { SpTstepITEMdefinedXFORM t; t.transformItem1 = 5; t.transformItem2 = 6; writeStepRecord(w, t); },
         "#1=ITEM_DEFINED_TRANSFORMATION('','',#5,#6);\n"},
        {"curve bounded surface", [](SpTwriteSTEP& w) { SpTstepCRVbndedSRF b; b.label = SpTstr("b"); b.basisSurface = 2; fill(b.boundaries, {3, 4}); writeStepRecord(w, b); },
         "#1=CURVE_BOUNDED_SURFACE('b',#2,(#3,#4),.F.);\n"},
        {"unit, context and relationship parts",
         [](SpTwriteSTEP& w) {
             w.writeRefNumber(w.takeInstance()); w.writeText("=(");
             SpTstepSIunit si; si.prefix = SpTstr("$"); si.name = SpTstr(".METRE."); writeComplexPart(w, si);
             SpTlengthUNITS units(SpTlengthUNITS::Milli, SpTlengthUNITS::Inches);
             SpTstepCONVERSIONbasedUNIT c; c.lengthUnits = &units; c.conversionFactor = 2; writeComplexPart(w, c);
             SpTstepGLOBALuncertaintyASSIGNEDcontext g; fill(g.units, {3}); writeComplexPart(w, g);
             SpTstepGLOBALunitASSIGNEDcontext u; fill(u.units, {3, 4}); writeComplexPart(w, u);
             SpTstepREPrelationship2 r; r.rep1 = 4; r.rep2 = 5; writeComplexPart(w, r);
             SpTstepREPrelationWITHxform x; x.transformationOperator = 6; writeComplexPart(w, x);
             SpTstepAent::endRecord(w); },
         "#1=(SI_UNIT($,.METRE.)CONVERSION_BASED_UNIT('MilliInches',#2)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#3))"
         "GLOBAL_UNIT_ASSIGNED_CONTEXT((#3,#4))REPRESENTATION_RELATIONSHIP('','',#4,#5)"
         "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#6));\n"},
    };
    qvxtest::PlainStrings plain(true);
    for (const Case& c : cases) {
        std::ostringstream out;
        SpTwriteSTEP w(&out, stepProtocolAp214, schemaPath().c_str());
        ASSERT_TRUE(w.nameTableLoaded);
        c.write(w);
        std::string expected = c.expected;
        std::erase(expected, '\n');
        EXPECT_EQ(qvxtest::unwrapped(out.str()), expected) << c.what;
        EXPECT_EQ(w.nextInstance, 2u) << c.what;
    }
}

namespace {

int32_t point(SpTwriteSTEP& w, double x, double y, double z)
{
    SpTstepCARTEpoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    return writeStepRecord(w, p);
}

int32_t direction(SpTwriteSTEP& w, double x, double y, double z)
{
    SpTstepDIRECTION d;
    d.x = x;
    d.y = y;
    d.z = z;
    return writeStepRecord(w, d);
}

// Four curves in a set of a shape representation: a whole circle, a trimmed circle, an
// ellipse and a cubic B-spline with knots (4,1,4).
bool writeCurveFile(SpTwriteSTEP& w, const char16_t* path)
{
    w.beginFile(nullptr, path);
    SpTstepAXIS2placement3D axes;
    axes.location = point(w, 0, 0, 0);
    axes.axis = direction(w, 0, 0, 1);
    axes.refDirection = direction(w, 1, 0, 0);
    const int32_t frame = writeStepRecord(w, axes);
    SpTstepCIRCLE circle;
    circle.position = frame;
    circle.radius = 10;
    const int32_t whole = writeStepRecord(w, circle);
    SpTstepTRIMMEDcurve arc;
    arc.basisCurve = whole;
    arc.trim2.parameter = 3.14159;
    arc.senseAgreement = 1;
    const int32_t trimmed = writeStepRecord(w, arc);
    SpTstepELLIPSE ellipse;
    ellipse.position = frame;
    ellipse.semiAxis1 = 6;
    ellipse.semiAxis2 = 2;
    const int32_t oval = writeStepRecord(w, ellipse);
    SpTstepBSPLcrvWITHknts spline;
    spline.degree = 3;
    for (int32_t i = 0; i < 5; ++i)
        spline.controlPoints.append(point(w, i, i % 2, 1));
    spline.curveForm = SpTstr(".UNSPECIFIED.");
    fill(spline.knotMultiplicities, {4, 1, 4});
    fill(spline.knots, {0.0, 0.5, 1.0});
    const int32_t bspline = writeStepRecord(w, spline);
    const int32_t ctx = qvxtest::literalContext(w);
    const auto ref = qvxtest::stepRef;
    using qvxtest::literalRecord;
    const int32_t set = literalRecord(w, "GEOMETRIC_CURVE_SET(''," + std::string("(") + ref(whole) + "," +
                                             ref(trimmed) + "," + ref(oval) + "," + ref(bspline) + "));");
    const int32_t shape =
        literalRecord(w, "SHAPE_REPRESENTATION('',(" + ref(set) + "," + ref(frame) + ")," + ref(ctx) + ");");
    qvxtest::literalProduct(w, shape);
    w.endFile();
    return true;
}

} // namespace

TEST(StepRecordWriter, WrittenCurvesReadBack)
{
    qvxtest::LogToString log;
    const fs::path folder = fs::temp_directory_path() / ("qvx-step-curves-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path target = folder / "curves.stp";
    const std::u16string path = utf8ToUtf16(target.string());
    ASSERT_TRUE(writeStepFileSafely(
        path.c_str(), stepProtocolAp214, [&](SpTwriteSTEP& w) { return writeCurveFile(w, path.c_str()); },
        schemaPath().c_str()));

    // Our reader finds every record under its number with the values written.
    {
        std::ifstream in(target, std::ios::binary);
        SpTstepREADctx ctx;
        ASSERT_TRUE(ctx.readStream(in, path.c_str(), schemaPath().c_str()));
        const auto* circle = dynamic_cast<const SpTstepCIRCLE*>(ctx.entityById(5));
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->radius, 10.0);
        const auto* arc = dynamic_cast<const SpTstepTRIMMEDcurve*>(ctx.entityById(6));
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(arc->basisCurve, 5);
        EXPECT_EQ(arc->trim2.parameter, 3.14159);
        const auto* spline = dynamic_cast<const SpTstepBSPLcrvWITHknts*>(ctx.entityById(13));
        ASSERT_NE(spline, nullptr);
        EXPECT_EQ(spline->controlPoints.count, 5);
        EXPECT_EQ(spline->knotMultiplicities.count, 3);
    }

    if (!qvxtest::haveOcctDraw()) {
        fs::remove_all(folder);
        GTEST_SKIP() << "occt-draw absent";
    }
    const std::string draw = qvxtest::occtReadStep(target, folder);
    EXPECT_EQ(draw.find("FAILED"), std::string::npos) << draw;
    EXPECT_NE(draw.find("EDGE      : 4"), std::string::npos) << draw;
    fs::remove_all(folder);
}
