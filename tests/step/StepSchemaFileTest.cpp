// The shipped "stepschema": every keyword at the type code the readers and writers use, with
// the mark that makes it a typed class or a generic entity, in both the reader's and the
// writer's tables.
#include <gtest/gtest.h>

#include <set>

#include "support/Corpus.h"
#include "step/SpTstepREADctx.h"
#include "step/SpTstepSCHEMAtable.h"
#include "step/StepTypeCodes.h"

namespace {

// One row of expected table content, checked in both directions: the reader must turn the keyword
// into the code, and the writer must turn the code back into the keyword. Rows in the two lists
// below rise by code with gaps between them, so a new keyword goes in at its place by number.
struct Anchor {
    // Compared with the reader's typeCode and also passed to the writer's keyword(), so one number
    // has to be right in both tables.
    int32_t code;
    // Compared as whole text with the writer's answer, so letter case and underscores count.
    const char* keyword;
};

// Keywords read into typed classes, at their codes.
const Anchor typedCodes[] = {
    {23, "ADVANCED_BREP_SHAPE_REPRESENTATION"}, {24, "ADVANCED_FACE"},
    {31, "APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT"}, {43, "AXIS1_PLACEMENT"}, {44, "AXIS2_PLACEMENT_2D"},
    {45, "AXIS2_PLACEMENT_3D"}, {46, "BEZIER_CURVE"}, {47, "BEZIER_SURFACE"}, {48, "BOUNDARY_CURVE"},
    {51, "BOUNDED_SURFACE_CURVE"}, {52, "BREP_WITH_VOIDS"}, {53, "B_SPLINE_CURVE"},
    {54, "B_SPLINE_CURVE_WITH_KNOTS"}, {55, "B_SPLINE_SURFACE"}, {56, "B_SPLINE_SURFACE_WITH_KNOTS"},
    {58, "CARTESIAN_POINT"}, {61, "CARTESIAN_TRANSFORMATION_OPERATOR_3D"}, {74, "CIRCLE"},
    {75, "CLOSED_SHELL"}, {76, "COMPOSITE_CURVE"}, {78, "COMPOSITE_CURVE_SEGMENT"}, {79, "COMPOSITE_TEXT"},
    {80, "COMPOSITE_TEXT_WITH_ASSOCIATED_CURVES"}, {81, "COMPOSITE_TEXT_WITH_BLANKING_BOX"},
    {82, "COMPOSITE_TEXT_WITH_EXTENT"}, {87, "CONICAL_SURFACE"}, {88, "CONNECTED_EDGE_SET"},
    {90, "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION"}, {95, "CONVERSION_BASED_UNIT"},
    {98, "CURVE_BOUNDED_SURFACE"}, {100, "CYLINDRICAL_SURFACE"}, {106, "DEFINED_SYMBOL"},
    {107, "DEFINITIONAL_REPRESENTATION"}, {112, "DIMENSION_CURVE_TERMINATOR"}, {115, "DIRECTION"},
    {117, "DOCUMENT_FILE"}, {123, "DRAUGHTING_CALLOUT"}, {124, "DRAUGHTING_MODEL"},
    {125, "DRAWING_DEFINITION"}, {127, "DRAWING_SHEET_REVISION"}, {128, "DRAWING_SHEET_REVISION_USAGE"},
    {130, "EDGE_BASED_WIREFRAME_MODEL"}, {131, "EDGE_BASED_WIREFRAME_SHAPE_REPRESENTATION"},
    {132, "EDGE_CURVE"}, {133, "EDGE_LOOP"}, {136, "ELLIPSE"}, {139, "EXTERNAL_SOURCE"},
    {141, "FACETED_BREP"}, {142, "FACETED_BREP_SHAPE_REPRESENTATION"}, {143, "FACE_BOUND"},
    {144, "FACE_OUTER_BOUND"}, {145, "FACE_SURFACE"},
    {147, "GEOMETRICALLY_BOUNDED_SURFACE_SHAPE_REPRESENTATION"},
    {148, "GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION"}, {149, "GEOMETRIC_CURVE_SET"},
    {152, "GEOMETRIC_SET"}, {153, "GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT"},
    {154, "GLOBAL_UNIT_ASSIGNED_CONTEXT"}, {155, "HYPERBOLA"}, {156, "INTERSECTION_CURVE"},
    {157, "ITEM_DEFINED_TRANSFORMATION"}, {159, "LEADER_DIRECTED_CALLOUT"}, {161, "LENGTH_MEASURE_WITH_UNIT"},
    {163, "LINE"}, {168, "MANIFOLD_SOLID_BREP"}, {169, "MANIFOLD_SURFACE_SHAPE_REPRESENTATION"},
    {170, "MAPPED_ITEM"}, {176, "NEXT_ASSEMBLY_USAGE_OCCURRENCE"}, {179, "OFFSET_SURFACE"},
    {180, "OPEN_SHELL"}, {186, "ORIENTED_CLOSED_SHELL"}, {187, "ORIENTED_EDGE"}, {188, "ORIENTED_FACE"},
    {191, "OUTER_BOUNDARY_CURVE"}, {192, "PARABOLA"}, {195, "PCURVE"}, {202, "PLANAR_EXTENT"},
    {203, "PLANAR_BOX"}, {204, "PLANE"}, {205, "PLANE_ANGLE_MEASURE_WITH_UNIT"}, {211, "POLYLINE"},
    {212, "POLY_LOOP"}, {213, "PRE_DEFINED_TERMINATOR_SYMBOL"}, {214, "PRODUCT"}, {220, "PRODUCT_DEFINITION"},
    {223, "PRODUCT_DEFINITION_FORMATION"}, {224, "PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE"},
    {226, "PRODUCT_DEFINITION_SHAPE"}, {228, "PRODUCT_DEFINITION_WITH_ASSOCIATED_DOCUMENTS"},
    {232, "PROPERTY_DEFINITION"}, {233, "PROPERTY_DEFINITION_REPRESENTATION"}, {235, "QUASI_UNIFORM_CURVE"},
    {236, "QUASI_UNIFORM_SURFACE"}, {237, "RATIONAL_B_SPLINE_CURVE"}, {238, "RATIONAL_B_SPLINE_SURFACE"},
    {240, "RECTANGULAR_TRIMMED_SURFACE"}, {242, "REPRESENTATION"}, {245, "REPRESENTATION_MAP"},
    {246, "REPRESENTATION_RELATIONSHIP"}, {247, "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION"},
    {248, "SEAM_CURVE"}, {255, "SHAPE_DEFINITION_REPRESENTATION"}, {256, "SHAPE_REPRESENTATION"},
    {257, "SHAPE_REPRESENTATION_RELATIONSHIP"}, {258, "SHELL_BASED_SURFACE_MODEL"}, {261, "SI_UNIT"},
    {266, "SPHERICAL_SURFACE"}, {271, "SURFACE_CURVE"}, {272, "SURFACE_OF_LINEAR_EXTRUSION"},
    {273, "SURFACE_OF_REVOLUTION"}, {277, "SYMBOL_TARGET"}, {278, "TERMINATOR_SYMBOL"}, {279, "TEXT_LITERAL"},
    {280, "TEXT_LITERAL_WITH_ASSOCIATED_CURVES"}, {281, "TEXT_LITERAL_WITH_BLANKING_BOX"},
    {282, "TEXT_LITERAL_WITH_DELINEATION"}, {283, "TEXT_LITERAL_WITH_EXTENT"}, {284, "TEXT_STYLE"},
    {285, "TEXT_STYLE_FOR_DEFINED_FONT"}, {286, "TEXT_STYLE_WITH_BOX_CHARACTERISTICS"},
    {287, "TEXT_STYLE_WITH_MIRROR"}, {288, "TEXT_STYLE_WITH_SPACING"}, {290, "TOROIDAL_SURFACE"},
    {291, "TRIMMED_CURVE"}, {292, "UNCERTAINTY_MEASURE_WITH_UNIT"}, {295, "VECTOR"}, {298, "VERTEX_LOOP"},
    {299, "VERTEX_POINT"}, {306, "FILE_NAME"}, {307, "FILE_SCHEMA"}, {308, "COLOUR_RGB"},
    {309, "CURVE_STYLE"}, {310, "CURVE_STYLE_RENDERING"}, {311, "DEGENERATE_TOROIDAL_SURFACE"},
    {312, "DRAUGHTING_PRE_DEFINED_COLOUR"}, {314, "DRAUGHTING_PRE_DEFINED_TEXT_FONT"},
    {315, "FILL_AREA_STYLE"}, {316, "FILL_AREA_STYLE_COLOUR"},
    {317, "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION"}, {318, "OVER_RIDING_STYLED_ITEM"},
    {319, "POINT_STYLE"}, {320, "PRESENTATION_LAYER_ASSIGNMENT"}, {321, "PRESENTATION_STYLE_ASSIGNMENT"},
    {322, "STYLED_ITEM"}, {323, "SURFACE_RENDERING_PROPERTIES"}, {324, "SURFACE_SIDE_STYLE"},
    {325, "SURFACE_STYLE_BOUNDARY"}, {326, "SURFACE_STYLE_FILL_AREA"}, {327, "SURFACE_STYLE_PARAMETER_LINE"},
    {328, "SURFACE_STYLE_RENDERING"}, {329, "SURFACE_STYLE_RENDERING_WITH_PROPERTIES"},
    {330, "SURFACE_STYLE_USAGE"}, {331, "MACHINING_WORKPLAN"},
    {332, "MACHINING_PROCESS_SEQUENCE_RELATIONSHIP"}, {333, "MACHINING_WORKSTEP"},
    {334, "MACHINING_OPERATION_RELATIONSHIP"}, {335, "FREEFORM_MILLING_OPERATION"},
    {336, "MACHINING_TOOLPATH_SEQUENCE_RELATIONSHIP"}, {337, "MACHINING_TOOLPATH"},
    {338, "ACTION_PROPERTY_REPRESENTATION"}, {339, "ACTION_PROPERTY"},
};

// Keywords kept (or written) as generic entities, at their codes.
const Anchor genericCodes[] = {
    {26, "ANNOTATION_CURVE_OCCURRENCE"}, {27, "ANNOTATION_TEXT_OCCURRENCE"}, {28, "APPLICATION_CONTEXT"},
    {30, "APPLICATION_PROTOCOL_DEFINITION"}, {32, "APPROVAL"}, {34, "APPROVAL_DATE_TIME"},
    {35, "APPROVAL_PERSON_ORGANIZATION"}, {37, "APPROVAL_ROLE"}, {38, "APPROVAL_STATUS"},
    {49, "BOUNDED_CURVE"}, {50, "BOUNDED_SURFACE"}, {57, "CALENDAR_DATE"}, {62, "CC_DESIGN_APPROVAL"},
    {65, "CC_DESIGN_DATE_AND_TIME_ASSIGNMENT"}, {66, "CC_DESIGN_PERSON_AND_ORGANIZATION_ASSIGNMENT"},
    {67, "CC_DESIGN_SECURITY_CLASSIFICATION"}, {96, "COORDINATED_UNIVERSAL_TIME_OFFSET"}, {97, "CURVE"},
    {103, "DATE_AND_TIME"}, {105, "DATE_TIME_ROLE"}, {109, "DESIGN_CONTEXT"}, {111, "DIMENSION_CURVE"},
    {150, "GEOMETRIC_REPRESENTATION_CONTEXT"}, {151, "GEOMETRIC_REPRESENTATION_ITEM"}, {158, "LEADER_CURVE"},
    {160, "LEADER_TERMINATOR"}, {162, "LENGTH_UNIT"}, {164, "LINEAR_DIMENSION"}, {165, "LOCAL_TIME"},
    {174, "PRODUCT_CONTEXT"}, {175, "NAMED_UNIT"}, {182, "ORGANIZATION"},
    {193, "PARAMETRIC_REPRESENTATION_CONTEXT"}, {196, "PERSON"}, {198, "PERSON_AND_ORGANIZATION"},
    {200, "PERSON_AND_ORGANIZATION_ROLE"}, {206, "PLANE_ANGLE_UNIT"}, {215, "PRODUCT_CATEGORY"},
    {216, "PRODUCT_CATEGORY_RELATIONSHIP"}, {221, "PRODUCT_DEFINITION_CONTEXT"},
    {229, "PRODUCT_RELATED_PRODUCT_CATEGORY"}, {231, "PROJECTION_CURVE"}, {243, "REPRESENTATION_CONTEXT"},
    {244, "REPRESENTATION_ITEM"}, {249, "SECURITY_CLASSIFICATION"}, {251, "SECURITY_CLASSIFICATION_LEVEL"},
    {263, "SOLID_ANGLE_UNIT"}, {270, "SURFACE"}, {313, "DRAUGHTING_PRE_DEFINED_CURVE_FONT"},
};

// Loads one and the same file into both tables, so a difference between them comes from how they
// keep it and not from their input. Each test builds its own instance, and no loaded state passes
// from one test to the next.
struct ShippedTables {
    // The results are stored instead of asserted, because the ASSERT macros return from the
    // enclosing function and cannot be used in a constructor. A test has to check the flags itself
    // before it relies on a table.
    ShippedTables()
    {
        const std::string path = (qvxtest::dataDir() / "stepschema").string();
        readerLoaded = reader.loadFile(path);
        writerLoaded = writer.loadFile(path);
    }
    SpTstepSCHEMAtable reader;
    SpTstepNAMEtable writer;
    bool readerLoaded = false;
    bool writerLoaded = false;
};

// Checks the half-open range [begin, end) against both tables, with one mark for the whole range.
// For {24, "ADVANCED_FACE"} the reader's lookup must return 1 and set an index whose entry has
// type code 24 and the given mode; then keyword(24) of the writer must give "ADVANCED_FACE" again.
// A failed ASSERT leaves this function only: the remaining rows of the range go unchecked, but the
// calling test carries on with its next statement.
void expectAnchors(ShippedTables& t, const Anchor* begin, const Anchor* end, int32_t mode)
{
    for (const Anchor* a = begin; a != end; ++a) {
        int32_t index = 0;
        // Fatal, because the next two lines read the entry at the index this call fills in; after
        // a failed lookup that index would say nothing about the keyword.
        ASSERT_EQ(t.reader.lookup(a->keyword, index), 1) << a->keyword;
        EXPECT_EQ(t.reader.entry(index).typeCode, a->code) << a->keyword;
        EXPECT_EQ(t.reader.entry(index).mode, mode) << a->keyword;
        ASSERT_NE(t.writer.keyword(a->code), nullptr) << a->code;
        EXPECT_STREQ(t.writer.keyword(a->code), a->keyword) << a->code;
    }
}

} // namespace

// The two lists show what must be present, and the closing loop shows that nothing else is. A
// keyword added to the shipped file at a code below firstPartCode therefore needs a row in one of
// the lists, or the loop fails at its code.
TEST(StepSchemaFile, EveryCodeCarriesItsKeywordAndMark)
{
    ShippedTables t;
    ASSERT_TRUE(t.readerLoaded);
    ASSERT_TRUE(t.writerLoaded);
    // The list a row stands in decides the mark it is held to, so a keyword that changes from
    // generic to typed has to move to the other list.
    expectAnchors(t, std::begin(typedCodes), std::end(typedCodes), stepModeTyped);
    expectAnchors(t, std::begin(genericCodes), std::end(genericCodes), stepModeGeneric);

    // Every other code is a bare mark: no keyword in either table.
    std::set<int32_t> named;
    for (const Anchor& a : typedCodes) named.insert(a.code);
    for (const Anchor& a : genericCodes) named.insert(a.code);
    // Stops before firstPartCode, since codes from there on carry keywords in the writer but have
    // no entry in the reader; they have their own test. Code 25, for example, stands in neither
    // list, so the writer must give no keyword for it and the reader no entry.
    for (int32_t code = 0; code < SpTstepNAMEtable::firstPartCode; ++code) {
        if (named.count(code)) continue;
        EXPECT_EQ(t.writer.keyword(code), nullptr) << code;
        EXPECT_EQ(t.reader.entryOfCode(code), nullptr) << code;
    }
}

// The first keyword is the beginning of the second, so a table that compared only a leading part
// could mix them up. Both must be found under their full text and marked typed, and the writer
// must keep 223 and 224 apart.
TEST(StepSchemaFile, BothFormationKeywordsAreTyped)
{
    ShippedTables t;
    ASSERT_TRUE(t.readerLoaded);
    for (const char* keyword : {"PRODUCT_DEFINITION_FORMATION", "PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE"}) {
        int32_t index = 0;
        ASSERT_EQ(t.reader.lookup(keyword, index), 1) << keyword;
        EXPECT_EQ(t.reader.entry(index).mode, stepModeTyped) << keyword;
    }
    EXPECT_STREQ(t.writer.keyword(223), "PRODUCT_DEFINITION_FORMATION");
    EXPECT_STREQ(t.writer.keyword(224), "PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE");
}

// Part codes are second codes for keywords that have an ordinary one as well:
// "B_SPLINE_CURVE_WITH_KNOTS" is written for 54 and again for the first part code. The writer
// therefore maps two codes to one text, while the reader, which goes from text to code, can give
// only the ordinary code.
TEST(StepSchemaFile, PartCodesCarryTheirSourceKeywordsInTheWriterOnly)
{
    ShippedTables t;
    ASSERT_TRUE(t.writerLoaded);
    // 340 to 358 stand for these keywords, in order; 351's source code has no keyword.
    const char* expected[SpTstepNAMEtable::partCodeCount] = {
        "B_SPLINE_CURVE_WITH_KNOTS", "B_SPLINE_SURFACE_WITH_KNOTS", "BEZIER_CURVE",
        "BEZIER_SURFACE", "QUASI_UNIFORM_CURVE", "QUASI_UNIFORM_SURFACE",
        "SHAPE_REPRESENTATION_RELATIONSHIP", "LENGTH_MEASURE_WITH_UNIT", "UNCERTAINTY_MEASURE_WITH_UNIT",
        "SURFACE_CURVE", "STYLED_ITEM", nullptr, "PLANE_ANGLE_MEASURE_WITH_UNIT", "DRAUGHTING_CALLOUT",
        "LEADER_DIRECTED_CALLOUT", "TERMINATOR_SYMBOL", "TEXT_LITERAL", "REPRESENTATION_RELATIONSHIP",
        "DIMENSION_CURVE_TERMINATOR"};
    // Position in the array gives the code, so the order of the keywords matters and an entry put
    // in the middle would shift those after it. "DIMENSION_CURVE_TERMINATOR" at index 18 belongs
    // to 340 + 18 = 358.
    for (int32_t i = 0; i < SpTstepNAMEtable::partCodeCount; ++i) {
        const int32_t code = SpTstepNAMEtable::firstPartCode + i;
        // The null entry keeps its place in the array so that later keywords stay at their codes;
        // for it the writer must answer with a null pointer, not with an empty text.
        if (expected[i])
            EXPECT_STREQ(t.writer.keyword(code), expected[i]) << code;
        else
            EXPECT_EQ(t.writer.keyword(code), nullptr) << code;
        // Holds for the null entry too: the reader must have nothing under a part code, whether or
        // not the writer has a keyword for it.
        EXPECT_EQ(t.reader.entryOfCode(code), nullptr) << code;
    }
    // The two codes just past the last part code must also give a null pointer, which pins down
    // the upper end of the writer's range.
    EXPECT_EQ(t.writer.keyword(359), nullptr);
    EXPECT_EQ(t.writer.keyword(360), nullptr);
}

// Ties the named constants to the shipped file. The generic list has the same five keywords at
// 111, 158, 160, 193 and 231, so this test and the first one can both pass only while the
// constants hold those values.
TEST(StepSchemaFile, ChosenCodesHoldTheirKeywordsAsGenericParts)
{
    ShippedTables t;
    ASSERT_TRUE(t.readerLoaded);
    // The codes come from the constants and not from literals, so changing a constant without the
    // file, or the file without the constant, fails here.
    const Anchor chosen[] = {{stepCodeDimensionCurve, "DIMENSION_CURVE"},
                             {stepCodeLeaderCurve, "LEADER_CURVE"},
                             {stepCodeLeaderTerminator, "LEADER_TERMINATOR"},
                             {stepCodeParametricContext, "PARAMETRIC_REPRESENTATION_CONTEXT"},
                             {stepCodeProjectionCurve, "PROJECTION_CURVE"}};
    expectAnchors(t, std::begin(chosen), std::end(chosen), stepModeGeneric);
}
