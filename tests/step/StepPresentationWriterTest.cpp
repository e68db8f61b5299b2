// Colours and layers of the AP214 writer against hand-written text: one style chain per colour
// and kind, shared by later items, each with its own colour record; fallback colours; layers
// shared by name; face styles of a body's written faces only; nothing of it in AP203; the
// closing presentation representation, empty when nothing is styled.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../modeldb/BrepFixtures.h"
#include "StepTestSupport.h"
#include "StepWriteSupport.h"
#include "foundation/SpTlengthUNITS.h"
#include "geometry/BsplineBuilders.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"
#include "step/SpTwritePRESstyleASS.h"
#include "step/SpTwriteSTEP.h"

namespace {

std::string schemaPath()
{
    return (qvxtest::dataDir() / "stepschema").string();
}

// Builds a straight curve from (0,0,0) to (1,2,3). The tests write no geometry, so the shape is of
// no matter, just the colour and layers set on it. The result is a raw pointer, which callers put
// into a holder at once.
SpTdbTOPbsplCRV* lineEntity(SpTdbMODEL& model, const char16_t* name)
{
    const double a[3] = {0, 0, 0}, b[3] = {1, 2, 3};
    return new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), &model, name);
}

} // namespace

// Compares the whole output, so the order of the calls fixes the record numbers. The items #101 to
// #105 stand for geometry written earlier; the style functions just refer to the number they are
// given, while their own records count up from #1.
TEST(StepPresentationWriter, StyleChainsItemsAndLayers)
{
    qvxtest::PlainStrings plain(true);
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    SpTcolor* red = colorTable.predefinedColor(2);
    SpTrefHOLDER<SpTdbTOPbsplCRV> first(lineEntity(model, u"first")), second(lineEntity(model, u"second"));
    SpTrefHOLDER<SpTdbTOPbsplCRV> plainCurve(lineEntity(model, u"plain"));
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    SpTrefHOLDER<SpTdbTOPbsplSRF> sheet(new SpTdbTOPbsplSRF(makePlanePatch(O, 1, X, 1, Y), &model, u"sheet"));
    first->setColor(red);
    second->setColor(red);
    sheet->setColor(red);
    // The first curve is on A and B, the second on A, so the closing records list #101 and #102
    // under A but #101 alone under B.
    model.findOrAddLayer(u"A", 4)->addEntity(first.get());
    model.findOrAddLayer(u"B", 4)->addEntity(first.get());
    model.findOrAddLayer(u"A", 4)->addEntity(second.get());
    // The caller's layers stand in for an entity without its own.
    SpTdbMODEL other;
    SpTrefHOLDER<SpTdbTOPbsplCRV> stray(lineEntity(other, u"stray"));
    other.findOrAddLayer(u"A", 4)->addEntity(stray.get());
    // These components are exact in binary and print without rounding. The colour matches no
    // predefined one, so it is written as COLOUR_RGB.
    SpTcolor sky(0.25f, 0.5f, 1.0f);

    std::ostringstream out;
    SpTwriteSTEP w(&out, stepProtocolAp214, schemaPath().c_str());
    ASSERT_TRUE(w.nameTableLoaded);
    w.lengthUncertainty = 0.02;
    // The first red curve writes its full chain, #1 to #4, and then its styled item #5. The second
    // finds the chain and adds just #6, pointing to #4 again.
    writeCurveStyle(w, 101, *first, nullptr, nullptr, nullptr);
    // The fallback colour sky is passed but must lose to the curve's own red.
    writeCurveStyle(w, 102, *second, nullptr, &sky, nullptr);
    // The sheet is red as well, but surfaces have a chain of their own, which starts with a second
    // red record, #7.
    writeSurfaceAndFaceStyles(w, 103, *sheet, nullptr, nullptr, nullptr);
    // This curve has neither a colour nor a layer of its own, so both come from the arguments. The
    // stray's layer A belongs to another model, yet #104 joins the same record #19, because layers
    // are matched by name.
    writePointStyle(w, 104, *plainCurve, nullptr, &sky, &stray->layers);
    writeCurveStyle(w, 105, *plainCurve, nullptr, nullptr, nullptr); // no colour: no style
    // Layer assignments are gathered during the calls above and written here, as #19 and #20, when
    // their item lists are complete. The units and the context follow as #21 to #25, and the
    // return value is the number of the closing record, #26.
    EXPECT_EQ(writePresentationRepresentation(w, &model), 26);

    const std::string expected =
        "#1=DRAUGHTING_PRE_DEFINED_COLOUR('red');"
        "#2=DRAUGHTING_PRE_DEFINED_CURVE_FONT('continuous');"
        "#3=CURVE_STYLE('',#2,POSITIVE_LENGTH_MEASURE(0.2),#1);"
        "#4=PRESENTATION_STYLE_ASSIGNMENT((#3));"
        "#5=STYLED_ITEM('',(#4),#101);"
        "#6=STYLED_ITEM('',(#4),#102);"
        "#7=DRAUGHTING_PRE_DEFINED_COLOUR('red');"
        "#8=FILL_AREA_STYLE_COLOUR('',#7);"
        "#9=FILL_AREA_STYLE('',(#8));"
        "#10=SURFACE_STYLE_FILL_AREA(#9);"
        "#11=SURFACE_SIDE_STYLE('',(#10));"
        "#12=SURFACE_STYLE_USAGE(.BOTH.,#11);"
        "#13=PRESENTATION_STYLE_ASSIGNMENT((#12));"
        "#14=STYLED_ITEM('',(#13),#103);"
        "#15=COLOUR_RGB('',0.25,0.5,1.);"
        "#16=POINT_STYLE('',MARKER_TYPE(.PLUS.),POSITIVE_LENGTH_MEASURE(1.),#15);"
        "#17=PRESENTATION_STYLE_ASSIGNMENT((#16));"
        "#18=STYLED_ITEM('',(#17),#104);"
        "#19=PRESENTATION_LAYER_ASSIGNMENT('A','A',(#101,#102,#104));"
        "#20=PRESENTATION_LAYER_ASSIGNMENT('B','B',(#101));"
        "#21=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());"
        "#22=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));"
        "#23=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"
        "#24=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.02),#23,'closure',"
        "'Maximum model space distance between geometric entities');"
        "#25=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#24))"
        "GLOBAL_UNIT_ASSIGNED_CONTEXT((#23,#22,#21))REPRESENTATION_CONTEXT('',''));"
        "#26=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#5,#6,#14,#18),#25);";
    EXPECT_EQ(qvxtest::unwrapped(out.str()), expected);
}

// The body is white and faces 2 and 3 are blue. A face gets a styled item of its own if it has a
// colour and the writer knows its instance number.
TEST(StepPresentationWriter, WrittenFacesOfABodyAndAp203)
{
    qvxtest::PlainStrings plain(true);
    SpTdbMODEL model;
    qvxtest::Polyhedron box = qvxtest::boxBody(model);
    box.body->setColor(colorTable.predefinedColor(8));
    box.faces[2]->setColor(colorTable.predefinedColor(4));
    box.faces[3]->setColor(colorTable.predefinedColor(4));
    model.findOrAddLayer(u"skin", 4)->addEntity(box.faces[2]);
    std::ostringstream out;
    SpTwriteSTEP w(&out, stepProtocolAp214, schemaPath().c_str());
    // Faces 2 and 5 were written as #40 and #41; face 3, blue too, was not.
    w.markWritten(box.faces[2], 40);
    // Face 5 was written but has no colour of its own, so it must add no styled item.
    w.markWritten(box.faces[5], 41);
    writeSurfaceAndFaceStyles(w, 50, *box.body, nullptr, nullptr, nullptr);
    const std::string text = qvxtest::unwrapped(out.str());
    // One item is for the body and one for face 2.
    EXPECT_EQ(qvxtest::countOf(text, "STYLED_ITEM("), 2) << text;
    EXPECT_NE(text.find("DRAUGHTING_PRE_DEFINED_COLOUR('white')"), std::string::npos) << text;
    EXPECT_NE(text.find("DRAUGHTING_PRE_DEFINED_COLOUR('blue')"), std::string::npos) << text;
    // A surface chain takes seven records from the colour to the assignment. The body's is #1 to
    // #7 with its item at #8; the face's blue chain is then #9 to #15, which gives the #15 looked
    // for below.
    EXPECT_NE(text.find("STYLED_ITEM('',(#7),#50);"), std::string::npos) << text;
    EXPECT_NE(text.find("STYLED_ITEM('',(#15),#40);"), std::string::npos) << text;
    // The closing function is not called here, so the layer is checked in the writer's own list:
    // "skin" with face 2 as its one item.
    ASSERT_EQ(w.layerAssignments.size(), 1u);
    EXPECT_EQ(w.layerAssignments[0]->assignedItems.count, 1);

    // The body's first face is styled like any other.
    std::ostringstream first;
    // Written marks belong to a writer, so this new one knows nothing of faces 2 and 5 and numbers
    // its records from #1 again.
    SpTwriteSTEP w2(&first, stepProtocolAp214, schemaPath().c_str());
    box.faces[0]->setColor(colorTable.predefinedColor(2));
    w2.markWritten(box.faces[0], 39);
    writeSurfaceAndFaceStyles(w2, 50, *box.body, nullptr, nullptr, nullptr);
    const std::string firstText = qvxtest::unwrapped(first.str());
    EXPECT_NE(firstText.find("DRAUGHTING_PRE_DEFINED_COLOUR('red')"), std::string::npos) << firstText;
    // Searches for the end of the styled item, so the check does not depend on the number of the
    // style chain before it.
    EXPECT_NE(firstText.find("),#39);"), std::string::npos) << firstText;

    // AP203 files carry no presentation at all.
    std::ostringstream none;
    SpTwriteSTEP ap203(&none, stepProtocolAp203, schemaPath().c_str());
    writeSurfaceAndFaceStyles(ap203, 50, *box.body, nullptr, nullptr, nullptr);
    // A fallback colour must not bring a style in either: both calls have a colour at hand and
    // still write nothing.
    writeCurveStyle(ap203, 51, *box.body, nullptr, colorTable.predefinedColor(2), nullptr);
    EXPECT_EQ(writePresentationRepresentation(ap203, &model), 0);
    EXPECT_EQ(none.str(), "");
    // Not even an instance number may be used up, or the records that follow in such a file would
    // be numbered with a gap.
    EXPECT_EQ(ap203.nextInstance, 1u);
}
