// The presentation index: surface-side priorities, plain and over-riding styled items, colours
// of the colour entities, layers by name, and the styled items of two corpus files with the
// colours their chains of style records give (worked out from the files by hand).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "StepTestSupport.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTlayer.h"
#include "step/SpTstepPRESNent.h"
#include "step/SpTstepPRESNindex.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

namespace {

// Wraps bare DATA records in the least exchange-file text that can be read, reads it from memory
// and builds the presentation index. The records go in as they stand, so tests choose the instance
// numbers and later look colours and layers up by them. The model is declared before the context,
// so it is constructed first and destroyed last.
struct Indexed {
    explicit Indexed(const std::string& data)
    {
        std::istringstream in("ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n" + data + "ENDSEC;\nEND-ISO-10303-21;\n");
        // ok holds the result of the read alone. The index is built whatever that result is, so a
        // test should assert ok before it trusts a lookup.
        ok = ctx.readStream(in, u"memory.stp", (qvxtest::dataDir() / "stepschema").string().c_str());
        buildPresentationIndex(ctx, &model);
    }
    // The colour the index gives an entity of the type made from the instance, as "r g b".
    std::string colour(int32_t type, int32_t number)
    {
        // A missing style comes back as a null pointer. Turning it into "none" lets the tests
        // compare a missing colour like any other value.
        const SpTcolor* c = indexedStyleColour(ctx, type, number);
        if (!c) return "none";
        // Default stream formatting gives six significant digits: a component of 1 prints as "1"
        // and 203/255 as "0.796078". The expected strings of the tests are written in this form.
        std::ostringstream s;
        s << c->red << " " << c->green << " " << c->blue;
        return s.str();
    }
    SpTdbMODEL model;
    SpTstepREADctx ctx;
    bool ok = false;
};

// A styled item #n on item #i with a style assignment of the given styles; colours #901 red,
// #902 green, #903 blue, #904 yellow.
const std::string colours = "#901=COLOUR_RGB('',1.,0.,0.);\n#902=COLOUR_RGB('',0.,1.,0.);\n"
                            "#903=COLOUR_RGB('',0.,0.,1.);\n#904=DRAUGHTING_PRE_DEFINED_COLOUR('yellow');\n";

// Writes a chain of three records, #n to #n+2, so the caller must leave those numbers free.
// fillArea(10, 901) gives #10, which points to the fill-area style #11, which points to #12, which
// names colour #901. A test can enter the chain at #10 from a surface side or at #11 directly.
std::string fillArea(int n, int colour)
{
    const std::string s = std::to_string(n);
    return "#" + s + "=SURFACE_STYLE_FILL_AREA(#" + std::to_string(n + 1) + ");\n#" + std::to_string(n + 1) +
           "=FILL_AREA_STYLE('',(#" + std::to_string(n + 2) + "));\n#" + std::to_string(n + 2) +
           "=FILL_AREA_STYLE_COLOUR('',#" + std::to_string(colour) + ");\n";
}

// Takes a single number, because the rendering record names its colour itself.
std::string rendering(int n, int colour)
{
    return "#" + std::to_string(n) + "=SURFACE_STYLE_RENDERING(.NORMAL_SHADING.,#" + std::to_string(colour) + ");\n";
}

} // namespace

// The first two cases differ just in the order of the side's list, (#10,#20) against (#20,#10),
// and both give red: a fill area beats a rendering wherever it stands. In the third the blue
// rendering of the positive side beats the red fill area of the negative one, so the side counts
// before the kind of style. The last enters the fill-area chain at #11, with no surface usage
// around it.
TEST(StepPresentation, SurfaceSidesChooseByPriority)
{
    struct Case {
        const char* what;
        std::string records;
        std::string expected;
    } cases[] = {
        {"fill area before rendering",
         "#1=STYLED_ITEM('',(#2),#100);\n#2=PRESENTATION_STYLE_ASSIGNMENT((#3));\n#3=SURFACE_STYLE_USAGE(.BOTH.,#4);\n"
         "#4=SURFACE_SIDE_STYLE('',(#10,#20));\n" + fillArea(10, 901) + rendering(20, 903),
         "1 0 0"},
        {"rendering before fill area",
         "#1=STYLED_ITEM('',(#2),#100);\n#2=PRESENTATION_STYLE_ASSIGNMENT((#3));\n#3=SURFACE_STYLE_USAGE(.BOTH.,#4);\n"
         "#4=SURFACE_SIDE_STYLE('',(#20,#10));\n" + fillArea(10, 901) + rendering(20, 903),
         "1 0 0"},
        {"negative fill area, positive rendering",
         "#1=STYLED_ITEM('',(#2),#100);\n#2=PRESENTATION_STYLE_ASSIGNMENT((#3,#5));\n"
         "#3=SURFACE_STYLE_USAGE(.NEGATIVE.,#4);\n#4=SURFACE_SIDE_STYLE('',(#10));\n"
         "#5=SURFACE_STYLE_USAGE(.POSITIVE.,#6);\n#6=SURFACE_SIDE_STYLE('',(#20));\n" + fillArea(10, 901) +
             rendering(20, 903),
         "0 0 1"},
        {"a fill-area style straight in the assignment",
         "#1=STYLED_ITEM('',(#2),#100);\n#2=PRESENTATION_STYLE_ASSIGNMENT((#11));\n" + fillArea(10, 902), "0 1 0"},
    };
    for (const Case& c : cases) {
        qvxtest::LogToString log;
        Indexed x(colours + c.records);
        ASSERT_TRUE(x.ok) << c.what;
        EXPECT_EQ(x.colour(kTypeFace, 100), c.expected) << c.what;
        // Faces and bodies both take the surface colour, while the curve lookup below finds
        // nothing because no case has a curve style.
        EXPECT_EQ(x.colour(kTypeBody, 100), c.expected) << c.what;
        EXPECT_EQ(x.colour(kTypeCurve, 100), "none") << c.what;
        // No record styles #99, so the lookup must not fall back to a neighbouring item's colour.
        EXPECT_EQ(x.colour(kTypeFace, 99), "none") << c.what;
    }
}

// A plain and an over-riding styled item of one item: the plain one wins for the face, the
// over-riding one for the curve; an over-riding item outside a presentation is not indexed.
TEST(StepPresentation, PlainAndOverRidingStyledItems)
{
    qvxtest::LogToString log;
    // Plain item #1 gives #100 a green fill through #11 and a green curve style #30; over-riding
    // item #3 gives it yellow for both, through #21 and #40. The two colours therefore tell which
    // item won. Presentation #50 lists #1 and #3 but not #60. No record defines #31, #51, #62 or
    // the styled items' targets, so the read has to succeed with those references open.
    Indexed x(colours +
              "#1=STYLED_ITEM('',(#2),#100);\n#2=PRESENTATION_STYLE_ASSIGNMENT((#11,#30));\n" + fillArea(10, 902) +
              "#30=CURVE_STYLE('',#31,POSITIVE_LENGTH_MEASURE(0.1),#902);\n"
              "#3=OVER_RIDING_STYLED_ITEM('',(#4),#100,#1);\n#4=PRESENTATION_STYLE_ASSIGNMENT((#21,#40));\n" +
              fillArea(20, 904) + "#40=CURVE_STYLE('',#31,POSITIVE_LENGTH_MEASURE(0.1),#904);\n"
              "#50=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#1,#3),#51);\n"
              "#60=OVER_RIDING_STYLED_ITEM('',(#4),#101,#1);\n"
              "#61=POINT_STYLE('',#62,POSITIVE_LENGTH_MEASURE(1.),#903);\n"
              "#63=STYLED_ITEM('',(#64),#102);\n#64=PRESENTATION_STYLE_ASSIGNMENT((#61));\n");
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.colour(kTypeFace, 100), "0 1 0");
    EXPECT_EQ(x.colour(kTypeCurve, 100), "1 1 0");
    // #60 uses the same assignment as #3, so #101 would come out yellow if #60 were indexed.
    EXPECT_EQ(x.colour(kTypeFace, 101), "none");
    EXPECT_EQ(x.colour(kTypePoint, 102), "0 0 1");
    // The three are #1, #3 and #63. The plain item #63 counts although no presentation lists it;
    // that condition applies to the over-riding #60.
    EXPECT_EQ(x.ctx.styledItems.count, 3);

    // Style colours only fill in: an entity with a colour of its own keeps it.
    SpTrefHOLDER<SpTdbENTITY> plain(new SpTdbENTITY(kTypeFace));
    SpTrefHOLDER<SpTdbENTITY> coloured(new SpTdbENTITY(kTypeFace));
    SpTcolor* own = findOrAddColor(0.25, 0.5, 0.75, 1e-4, 1.0);
    coloured.get()->setColor(own);
    applyStyleColour(x.ctx, plain.get(), 100);
    applyStyleColour(x.ctx, coloured.get(), 100);
    EXPECT_EQ(plain.get()->getColor()->green, 1.0f);
    // Comparing pointers shows that the entity still holds the very same colour object, not merely
    // an equal one.
    EXPECT_EQ(coloured.get()->getColor(), own);
}

// A component outside 0 to 1, such as 1.2 or -0.1, is not clamped: the whole colour becomes
// predefined colour 0. The unknown name 'orange' ends there too. The equal records #3 and #4 must
// give one shared colour object, which is why pointers are compared.
TEST(StepPresentation, ColourEntities)
{
    qvxtest::LogToString log;
    Indexed x("#1=COLOUR_RGB('',1.2,0.,0.);\n#2=COLOUR_RGB('',-0.1,0.,0.);\n#3=COLOUR_RGB('',1.,0.,0.);\n"
              "#4=COLOUR_RGB('',1.,0.,0.);\n#5=DRAUGHTING_PRE_DEFINED_COLOUR('blue');\n"
              "#6=DRAUGHTING_PRE_DEFINED_COLOUR('orange');\n");
    // The static_cast makes no run-time check, so n must be the number of a colour record.
    auto colourOf = [&](int32_t n) { return static_cast<SpTstepCOLOUR*>(x.ctx.colourById(n))->modelColour(); };
    SpTcolor* fallback = colorTable.predefinedColor(0);
    EXPECT_EQ(colourOf(1), fallback);
    EXPECT_EQ(colourOf(2), fallback);
    EXPECT_EQ(colourOf(3), colourOf(4));
    EXPECT_EQ(colourOf(3)->red, 1.0f);
    EXPECT_EQ(colourOf(5), colorTable.predefinedColor(4));
    EXPECT_EQ(colourOf(6), fallback);
}

// '  Holes' and 'Holes' must meet in one layer, so leading blanks do not count, and the blank name
// of #3 makes no layer. With 'Ribs' that leaves two. #1 lists the styled item #2 rather than
// geometry, and the layer must pass on to that item's target, #101.
TEST(StepPresentation, LayersByName)
{
    qvxtest::LogToString log;
    Indexed x("#1=PRESENTATION_LAYER_ASSIGNMENT('  Holes','',(#100,#2));\n"
              "#2=STYLED_ITEM('',(),#101);\n"
              "#3=PRESENTATION_LAYER_ASSIGNMENT('   ','',(#102));\n"
              "#4=PRESENTATION_LAYER_ASSIGNMENT('Holes','',(#102,#100));\n"
              "#5=PRESENTATION_LAYER_ASSIGNMENT('Ribs','',(#100));\n");
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.model.countLayers(), 2);
    // The three points are alike on purpose: the instance number given to applyStyleLayers decides
    // which layers each one gets.
    SpTrefHOLDER<SpTdbTOPent> a(new SpTdbTOPpt(0, 0, 0, nullptr, nullptr));
    SpTrefHOLDER<SpTdbTOPent> b(new SpTdbTOPpt(0, 0, 0, nullptr, nullptr));
    SpTrefHOLDER<SpTdbTOPent> c(new SpTdbTOPpt(0, 0, 0, nullptr, nullptr));
    applyStyleLayers(x.ctx, a.get(), 100);
    applyStyleLayers(x.ctx, b.get(), 101);
    applyStyleLayers(x.ctx, c.get(), 102);
    auto names = [](SpTdbTOPent* e) {
        std::string s;
        // The layer list is circular, so the walk stops when next is the head again; an empty list
        // has a null head and gives an empty string.
        for (auto* n = e->layers.head; n; n = n->next == e->layers.head ? nullptr : n->next)
            s += SpTwstr(n->value->getName()).toUtf8() + ";";
        return s;
    };
    // #100 is listed under Holes twice, in #1 and #4, yet the layer appears once. #102 gets Holes
    // from #4 alone, as its other assignment, #3, is blank.
    EXPECT_EQ(names(a.get()), "Holes;Ribs;");
    EXPECT_EQ(names(b.get()), "Holes;");
    EXPECT_EQ(names(c.get()), "Holes;");
}

// Each styled item of the files gets the fill-area colour its records give; their layer
// assignments have blank names and make no layer.
TEST(StepPresentation, CorpusStyledItemsGetTheirColours)
{
    struct Styled {
        const char* file;
        int32_t item;
        const char* colour;
    } cases[] = {
        {"trj2_io1-ec-214.stp", 10, "1 1 0"},  {"trj2_io1-ec-214.stp", 137, "1 0 0"},
        {"trj2_io1-ec-214.stp", 287, "0 0 1"}, {"trj2_io1-ec-214.stp", 866, "0 0 1"},
        {"trj2_io1-ec-214.stp", 11, "none"},   {"bug24283_spheres.stp", 7, "1 1 0"},
        {"bug24283_spheres.stp", 65, "0 1 1"}, {"bug24283_spheres.stp", 8, "0.796078 0.823529 0.937255"},
    };
    for (const Styled& s : cases) {
        const auto path = qvxtest::corpusFile(std::string("step/") + s.file);
        // A file that is absent from the corpus skips its cases instead of failing them.
        if (path.empty()) continue;
        qvxtest::LogToString log;
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // Cuts out the records between the first "DATA;" and the last "ENDSEC", since Indexed adds
        // its own frame. With "DATA;" at 100 and "ENDSEC" at 400 the text starts at 105 and is 400
        // - 100 - 5 = 295 long. This relies on a single DATA section.
        Indexed x(text.substr(text.find("DATA;") + 5, text.rfind("ENDSEC") - text.find("DATA;") - 5));
        ASSERT_TRUE(x.ok) << s.file;
        EXPECT_EQ(x.colour(kTypeFace, s.item), s.colour) << s.file << " #" << s.item;
        EXPECT_EQ(x.model.countLayers(), 0) << s.file;
    }
}
