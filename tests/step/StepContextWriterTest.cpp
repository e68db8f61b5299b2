// Product definitions, units and contexts against the texts written out by hand: AP203 and
// AP214 products, millimetres, metres, kilometres, inches and unspecified units, two contexts
// in one file, the records of an empty AP214 file, and a product read by Open CASCADE.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "StepTestSupport.h"
#include "StepWriteSupport.h"
#include "foundation/SpTlengthUNITS.h"
#include "modeldb/SpTdbMODEL.h"
#include "step/SpTstepRECORDS.h"
#include "step/SpTwritePRESstyleASS.h"
#include "step/SpTwriteSTEP.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

// Compares the records that SpTwriteSTEP puts into a memory stream with literal STEP text, and
// ends with a real file that Open CASCADE reads where it is installed. Most cases go through
// Output, which owns the stream and the writer and fixes the protocol and the first instance
// number, so that the expected text can name each record by number. A test calls the writer first
// and takes the text afterwards, because a line still being filled is missing from the stream
// until it is flushed. The numbers the writer returns are checked against the same text.
std::string schemaPath()
{
    return (qvxtest::dataDir() / "stepschema").string();
}

// The stream is declared before the writer that takes its address: members are built in that order
// and destroyed in reverse, so the stream exists for the whole life of the writer.
struct Output {
    std::ostringstream out;
    SpTwriteSTEP w;
    // The first number is set after construction, so it replaces what the writer began with: with
    // 10 the first record is #10.
    Output(int32_t protocol, uint32_t first) : w(&out, protocol, schemaPath().c_str()) { w.nextInstance = first; }
    // Gives what was written so far without its line breaks, so that an expected string is one run
    // of records. A test that checks the breaks themselves reads out.str() instead.
    std::string text()
    {
        // A column above 0 means a line has been begun; without the flush its records would be
        // missing from the string.
        if (w.cursorColumn() > 0)
            w.flushLine();
        return qvxtest::unwrapped(out.str());
    }
};

} // namespace

TEST(StepContextWriter, ProductDefinitions)
{
    qvxtest::PlainStrings plain(true);
    {
        // Starting at 10 shows that the numbers follow nextInstance: eight records take #10 to
        // #17, and the number returned is that of the last, the shape that a representation is
        // tied to.
        Output o(stepProtocolAp203, 10);
        SpTshapeDEFinfo record;
        EXPECT_EQ(o.w.writeProductDefinition(u"bracket", record), 17);
        EXPECT_EQ(o.text(),
                  "#10=APPLICATION_CONTEXT('CONFIGURATION CONTROLLED 3D DESIGNS OF MECHANICAL PARTS AND ASSEMBLIES');"
                  "#11=APPLICATION_PROTOCOL_DEFINITION('INTERNATIONAL STANDARD','config_control_design',1994,#10);"
                  "#12=PRODUCT_CONTEXT('',#10,'mechanical');"
                  "#13=PRODUCT('bracket','bracket','',(#12));"
                  "#14=PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE('','',#13,.MADE.);"
                  "#15=DESIGN_CONTEXT('',#10,'design');"
                  "#16=PRODUCT_DEFINITION('design','',#14,#15);"
                  "#17=PRODUCT_DEFINITION_SHAPE('','',#16);");
        // The ids point back into the text above: product #13, formation #14, definition #16.
        // AP203 writes the formation with a specified source, so its number goes to
        // sourcedFormationId and formationId stays 0; AP214 below is the other way round.
        EXPECT_EQ(record.productId, 13);
        EXPECT_EQ(record.sourcedFormationId, 14);
        EXPECT_EQ(record.formationId, 0);
        EXPECT_EQ(record.definitionId, 16);
    }
    {
        Output o(stepProtocolAp214, 1);
        SpTshapeDEFinfo record;
        // A null name is written as empty strings in PRODUCT, and the set still has its eight
        // records, #1 to #8.
        EXPECT_EQ(o.w.writeProductDefinition(nullptr, record), 8);
        EXPECT_EQ(o.text(), "#1=APPLICATION_CONTEXT('AUTOMOTIVE_DESIGN');"
                            "#2=APPLICATION_PROTOCOL_DEFINITION('DISTRIBUTED INTERNATIONAL STANDARD',"
                            "'AUTOMOTIVE_DESIGN_CC2',1999,#1);"
                            "#3=PRODUCT_CONTEXT('',#1,'mechanical');"
                            "#4=PRODUCT('','','',(#3));"
                            "#5=PRODUCT_DEFINITION_FORMATION('','',#4);"
                            "#6=PRODUCT_DEFINITION_CONTEXT('',#1,'design');"
                            "#7=PRODUCT_DEFINITION('design','',#5,#6);"
                            "#8=PRODUCT_DEFINITION_SHAPE('','',#7);");
        EXPECT_EQ(record.formationId, 5);
        EXPECT_EQ(record.sourcedFormationId, 0);
    }
}

// The unit sizes in metres are the definitions of the units (1 in = 0.0254 m exactly).
TEST(StepContextWriter, UnitsOfEveryKind)
{
    // Each case starts at #20, so the two angle units take #20 and #21 whatever the length unit
    // is, and the length records follow from #22.
    const std::string steradian = "#20=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());";
    const std::string radian = "#21=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));";
    // Starts behind the unit reference, because that number differs: #22 for metric units, #25 for
    // the conversion-based ones.
    const std::string uncertaintyTail = ",'closure','Maximum model space distance between geometric entities');";
    const std::string metric = "REPRESENTATION_CONTEXT('',''));";
    struct Case {
        SpTlengthUNITS units;
        std::string expected;
    };
    // A metric unit is one SI record, so the set ends at #24. An inch needs four (metre, measure,
    // exponents, conversion unit), which moves the uncertainty to #26 and the context to #27.
    const Case cases[] = {
        {SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters),
         steradian + radian + "#22=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));" +
             "#23=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.02),#22" + uncertaintyTail +
             "#24=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#23))"
             "GLOBAL_UNIT_ASSIGNED_CONTEXT((#22,#21,#20))" + metric},
        {SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Meters),
         steradian + radian + "#22=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));" +
             "#23=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.02),#22" + uncertaintyTail +
             "#24=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#23))"
             "GLOBAL_UNIT_ASSIGNED_CONTEXT((#22,#21,#20))" + metric},
        {SpTlengthUNITS(SpTlengthUNITS::Kilo, SpTlengthUNITS::Meters),
         steradian + radian + "#22=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.KILO.,.METRE.));" +
             "#23=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.02),#22" + uncertaintyTail +
             "#24=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#23))"
             "GLOBAL_UNIT_ASSIGNED_CONTEXT((#22,#21,#20))" + metric},
        {SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches),
         steradian + radian + "#22=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));" +
             "#23=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.0254),#22);"
             "#24=DIMENSIONAL_EXPONENTS(1.E0,0.E0,0.E0,0.E0,0.E0,0.E0,0.E0);"
             "#25=(CONVERSION_BASED_UNIT('Inches',#23)LENGTH_UNIT()NAMED_UNIT(#24));"
             "#26=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.02),#25" + uncertaintyTail +
             "#27=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#26))"
             "GLOBAL_UNIT_ASSIGNED_CONTEXT((#25,#21,#20))" + metric},
        // Unspecified units are written as inches.
        {SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Unspecified),
         steradian + radian + "#22=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));" +
             "#23=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.0254),#22);"
             "#24=DIMENSIONAL_EXPONENTS(1.E0,0.E0,0.E0,0.E0,0.E0,0.E0,0.E0);"
             "#25=(CONVERSION_BASED_UNIT('Inches',#23)LENGTH_UNIT()NAMED_UNIT(#24));"
             "#26=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.02),#25" + uncertaintyTail +
             "#27=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#26))"
             "GLOBAL_UNIT_ASSIGNED_CONTEXT((#25,#21,#20))" + metric},
        // 0.0254 * 0.001.
        {SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Inches),
         steradian + radian + "#22=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));" +
             "#23=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(2.54E-05),#22);"
             "#24=DIMENSIONAL_EXPONENTS(1.E0,0.E0,0.E0,0.E0,0.E0,0.E0,0.E0);"
             "#25=(CONVERSION_BASED_UNIT('MilliInches',#23)LENGTH_UNIT()NAMED_UNIT(#24));"
             "#26=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.02),#25" + uncertaintyTail +
             "#27=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#26))"
             "GLOBAL_UNIT_ASSIGNED_CONTEXT((#25,#21,#20))" + metric},
    };
    for (const Case& c : cases) {
        Output o(stepProtocolAp214, 20);
        // The uncertainty of a model 250 units across: 250 * 8e-5.
        o.w.lengthUncertainty = 0.02;
        const int32_t context = o.w.writeRepresentationContext(c.units);
        // The context is the last record of its set, so it is one below the next free number: 24
        // with 25 to follow, or 27 with 28.
        EXPECT_EQ(context, int32_t(o.w.nextInstance) - 1);
        EXPECT_EQ(o.text(), c.expected) << c.units.base << " " << c.units.prefix;
    }
    // A second representation gets a set of its own.
    Output o(stepProtocolAp214, 1);
    // Five records each time, #1 to #5 and #6 to #10. The second length unit is therefore #8,
    // which would be missing if the first set were used again.
    EXPECT_EQ(o.w.writeRepresentationContext(cases[0].units), 5);
    EXPECT_EQ(o.w.writeRepresentationContext(cases[0].units), 10);
    EXPECT_NE(o.text().find("#8=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"), std::string::npos);
}

TEST(StepContextWriter, EmptyAp214FileRecords)
{
    Output o(stepProtocolAp214, 1);
    o.w.lengthUncertainty = 0.02;
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    // The context takes #1 to #5, so the representation is #6; the model has no entities and its
    // item list is empty. The two protocol records that follow are #7 and #8, which leaves 9 as
    // the next number.
    EXPECT_EQ(writePresentationRepresentation(o.w, &model), 6);
    o.w.writeEmptyFileContext();
    EXPECT_EQ(o.w.nextInstance, 9u);
    // Read without a flush and without unwrapping, so the line breaks count here, also the one
    // inside #8. The protocol is spelt in small letters with 1998, unlike the records of a
    // product.
    const std::string text = o.out.str();
    const std::string tail = "#6=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(),#5);\n"
                             "#7=APPLICATION_CONTEXT('automotive_design');\n"
                             "#8=APPLICATION_PROTOCOL_DEFINITION('draft international standard',\n"
                             "'automotive_design',1998,#7);\n";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap round
    // and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(StepContextWriter, ProductWithCurvesReadsInOpenCascade)
{
    qvxtest::LogToString log;
    // The process number keeps test programs that run at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("qvx-step-product-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path target = folder / "product.stp";
    const std::u16string path = utf8ToUtf16(target.string());
    ASSERT_TRUE(writeStepFileSafely(
        path.c_str(), stepProtocolAp203,
        [&](SpTwriteSTEP& w) {
            w.beginFile(nullptr, path.c_str());
            SpTshapeDEFinfo record;
            const int32_t shapeDefinition = w.writeProductDefinition(u"bracket", record);
            const int32_t context =
                w.writeRepresentationContext(SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches));
            // Each record is written before the ones that refer to it, because a reference needs
            // the number its writing returned: points and directions, then the frame, the circle,
            // the set and the shape.
            const int32_t origin = qvxtest::literalRecord(w, "CARTESIAN_POINT('',(0.,0.,0.));");
            const int32_t z = qvxtest::literalRecord(w, "DIRECTION('',(0.,0.,1.));");
            const int32_t x = qvxtest::literalRecord(w, "DIRECTION('',(1.,0.,0.));");
            const int32_t frame = SpTstepPARAMS::record(w, 45).str("").ref(origin).ref(z).ref(x).end();
            const int32_t circle = SpTstepPARAMS::record(w, 74).str("").ref(frame).real(2).end();
            const int32_t set = SpTstepPARAMS::record(w, 152).str("").refs({circle}).end();
            const int32_t shape = SpTstepPARAMS::record(w, 256).str("").refs({set, frame}).ref(context).end();
            // Ties the product's shape definition to the representation that holds the circle;
            // nothing refers to this record, so its number is dropped.
            SpTstepPARAMS::record(w, 255).ref(shapeDefinition).ref(shape).end();
            w.endFile();
            return true;
        },
        schemaPath().c_str()));
    // The writing has been checked by now even where the reader is absent. GTEST_SKIP returns from
    // the test, so the folder has to go first.
    if (!qvxtest::haveOcctDraw()) {
        fs::remove_all(folder);
        GTEST_SKIP() << "occt-draw absent";
    }
    const std::string draw = qvxtest::occtReadStep(target, folder);
    EXPECT_NE(draw.find("file read"), std::string::npos) << draw;
    // The circle of radius 2 is the only curve in the file, and a full circle is a single edge.
    EXPECT_NE(draw.find("EDGE      : 1"), std::string::npos) << draw;
    fs::remove_all(folder);
}
