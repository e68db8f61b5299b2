// Units of STEP representation contexts into model and radian factors, and part files named by
// document references resolved against the assembly's folder.
#include "StepTestSupport.h"
#include "modeldb/SpTdbMODEL.h"
#include "step/StepExternalFiles.h"
#include "step/StepUnits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace qvxtest;
namespace fs = std::filesystem;

namespace {

// Millimetres, radians and steradians as complex SI units, an inch of 25.4 mm, a degree, a
// unit of 2.5 mm, a nanometre and a metre.
const std::string kUnits =
    "#1=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
    "#2=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
    "#3=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());\n"
    "#4=DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
    "#5=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#1);\n"
    "#6=(CONVERSION_BASED_UNIT('INCH',#5)LENGTH_UNIT()NAMED_UNIT(#4));\n"
    "#7=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174532925),#2);\n"
    "#8=(CONVERSION_BASED_UNIT('DEGREE',#7)NAMED_UNIT(#4)PLANE_ANGLE_UNIT());\n"
    "#9=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(2.5),#1);\n"
    "#10=(CONVERSION_BASED_UNIT('TWO AND A HALF',#9)LENGTH_UNIT()NAMED_UNIT(#4));\n"
    "#11=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.NANO.,.METRE.));\n"
    "#12=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));\n"
    "#13=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#1,'distance_accuracy_value','');\n";

// Builds one complex context instance with the given id and unit list, for example context(101,
// "#12"). The text always refers to #13 and to ids from kUnits, so it has to be parsed in the same
// data as kUnits.
std::string context(int number, const std::string& units)
{
    return "#" + std::to_string(number) +
           "=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#13))"
           "GLOBAL_UNIT_ASSIGNED_CONTEXT((" + units + "))REPRESENTATION_CONTEXT('',''));\n";
}

// Same digits as the measure in #7, so the expected angle factor is the one the data states and
// not a more exact pi/180.
constexpr double kDegree = 0.0174532925;

// Each case gets its own context in one shared data section, and its two factors are read back
// from the units record of that context.
TEST(StepUnits, ContextsGiveTheirLengthFactorIntoAMillimetreModelAndTheirAngleFactor)
{
    // The length is what one unit measures in millimetres: #6 leads through #5 to 25.4 of #1,
    // giving 25.4, and the plain metre #12 gives 1000. A kind of unit missing from the list also
    // yields -1, as the angle does for "#1" alone.
    const struct {
        const char* units;
        double length, angle; // -1: not recognised
    } cases[] = {
        {"#1,#2,#3", 1.0, 1.0},       {"#6,#8,#3", 25.4, kDegree}, {"#10,#2", 2.5, 1.0},
        {"#11,#2", -1.0, 1.0},        {"#1", 1.0, -1.0},           {"#12,#8", 1000.0, kDegree},
        {"#1,#12", 1000.0, -1.0}, // a later unit of one kind replaces an earlier one
        {"#5,#1", 1.0, -1.0},     // a simple instance among the units is passed over
    };
    std::string data = kUnits;
    // Context ids start at 100 to stay clear of #1 to #13. The loop below finds case i again under
    // the same 100 + i.
    for (size_t i = 0; i < std::size(cases); ++i) data += context(100 + static_cast<int>(i), cases[i].units);
    ParsedStepData file(data);
    ASSERT_TRUE(file.ok);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].units);
        // The returned record is owned by the caller, hence the unique_ptr.
        std::unique_ptr<SpTstepUNITSinfo> u(unitsOfContext(file.ctx, 100 + static_cast<int>(i)));
        ASSERT_TRUE(u);
        SpTdbMODEL model;
        // The model's units are set before the call because a model without units would take them
        // from the context, and the length factor would then be 1 for an inch as well.
        model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
        EXPECT_NEAR(lengthFactorToModel(*u, model), cases[i].length, 1e-9);
        EXPECT_NEAR(angleFactorOfUnits(*u), cases[i].angle, 1e-12);
    }
    // A context that is not complex, or has no unit part, has no units record.
    EXPECT_EQ(unitsOfContext(file.ctx, 1), nullptr);
    // #1 is complex but has no unit part, while #13 is a simple instance.
    EXPECT_EQ(unitsOfContext(file.ctx, 13), nullptr);
    // An id that the data does not contain gives null as well.
    EXPECT_EQ(unitsOfContext(file.ctx, 999), nullptr);
}

TEST(StepUnits, TheFirstRepresentationFixesTheModelsUnitsAndLaterOnesScaleIntoThem)
{
    // Context 101 holds only a length unit, which is enough for a length factor.
    ParsedStepData file(kUnits + context(100, "#1,#2") + context(101, "#12") + context(102, "#6,#8"));
    ASSERT_TRUE(file.ok);
    std::unique_ptr<SpTstepUNITSinfo> mm(unitsOfContext(file.ctx, 100)), m(unitsOfContext(file.ctx, 101)),
        inch(unitsOfContext(file.ctx, 102));
    SpTdbMODEL model;
    // The order of calls matters here: this first call writes millimetres into the empty model,
    // and the metre context below is then measured against them, 1 m giving 1000.
    EXPECT_DOUBLE_EQ(lengthFactorToModel(*mm, model), 1.0);
    EXPECT_EQ(model.units.base, SpTlengthUNITS::Meters);
    EXPECT_EQ(model.units.prefix, SpTlengthUNITS::Milli);
    EXPECT_NEAR(lengthFactorToModel(*m, model), 1000.0, 1e-9);
    // An inch in a model without units makes the model an inch model.
    SpTdbMODEL fresh;
    EXPECT_DOUBLE_EQ(lengthFactorToModel(*inch, fresh), 1.0);
    EXPECT_EQ(fresh.units.base, SpTlengthUNITS::Inches);
    EXPECT_EQ(fresh.units.prefix, SpTlengthUNITS::NoPrefix);
    // The reverse scaling: one millimetre in an inch model is 1/25.4, about 0.03937.
    EXPECT_NEAR(lengthFactorToModel(*mm, fresh), 1.0 / 25.4, 1e-12);
}

// Gives each test a real folder on disk, since names are resolved against files that exist.
class StepExternalFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("qvx-ext-" + std::to_string(::getpid()));
        fs::create_directories(folder / "sub");
        // A directory with a STEP extension, so that only the check for a regular file can turn it
        // down.
        fs::create_directories(folder / "dir.stp");
        // The directories must exist by now, as ofstream does not create them. The content is a
        // single letter because only names are resolved, not STEP data.
        for (const char* name : {"Part.STEP", "sub/wheel.stp", "a.stp", "x.igs"}) std::ofstream(folder / name) << "x";
        base = folder.u16string();
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    std::u16string base;
};

// resolveExternalPath rewrites its first argument to the path found and leaves it as it was when
// it returns false. Both outcomes are checked.
TEST_F(StepExternalFiles, NamesResolveToExistingStepFilesInTheAssemblysFolder)
{
    // x.igs and a.stp do exist in the folder, so they are turned down for their extension and
    // their length and not for being absent.
    const struct {
        const char16_t* name;
        const char* resolved; // relative to the folder; null: rejected
    } cases[] = {
        {u"Part.STEP", "Part.STEP"},     {u"sub\\wheel.stp", "sub/wheel.stp"}, {u"sub/wheel.stp", "sub/wheel.stp"},
        {u"/sub/wheel.stp", "sub/wheel.stp"}, // a leading separator still joins the folder
        {u"missing.stp", nullptr},       {u"x.igs", nullptr},
        {u"a.stp", nullptr},             // five characters: too short
        {u"dir.stp", nullptr},           // not a regular file
        {u"C:\\nowhere\\x.stp", nullptr},
    };
    for (const auto& c : cases) {
        // A fresh copy per case, because the call may overwrite it while c.name is still needed
        // for the comparison.
        std::u16string name = c.name;
        SCOPED_TRACE(utf16ToUtf8(name));
        ASSERT_EQ(resolveExternalPath(name, base), c.resolved != nullptr);
        // Compares the files themselves and not the spelling of the paths, so a different
        // separator does not matter.
        if (c.resolved) EXPECT_TRUE(fs::equivalent(fs::path(utf16ToUtf8(name)), folder / c.resolved));
        else EXPECT_EQ(name, c.name);
    }
    // A folder and name longer together than 2043 characters name nothing.
    std::u16string longName(2040, u'a');
    // 2040 + 4 = 2044 characters, over the limit even before the folder is added.
    longName += u".stp";
    EXPECT_FALSE(resolveExternalPath(longName, base));
}

TEST_F(StepExternalFiles, ADocumentReferenceTriesTheAssignedIdThenTheSourceThenItsOwnId)
{
    // The reference is followed from #9 through #6 to the document #1. Assignment #4 points back
    // at #1 through its item list and carries both the assigned id and, through #3, the source.
    // With listed false that item list is empty.
    const auto data = [](const char* assigned, const char* source, const char* own, bool listed) {
        return std::string("#1=DOCUMENT_FILE('") + own + "','',$,#2,'','');\n"
               "#2=DOCUMENT_TYPE('');\n"
               "#3=EXTERNAL_SOURCE(IDENTIFIER('" + source + "'));\n"
               "#4=APPLIED_EXTERNAL_IDENTIFICATION_ASSIGNMENT('" + assigned + "',#5,#3,(" + (listed ? "#1" : "") + "));\n"
               "#5=IDENTIFICATION_ROLE('',$);\n"
               "#6=PROPERTY_DEFINITION('external definition','',#1);\n"
               "#7=SHAPE_REPRESENTATION('',(),#8);\n"
               "#8=REPRESENTATION_CONTEXT('','');\n"
               "#9=PROPERTY_DEFINITION_REPRESENTATION(#6,#7);\n";
    };
    // In the first case two of the names exist and the assigned id wins. In the fourth all three
    // exist, yet nothing is found, so even the document's own id counts only when an assignment
    // lists the document.
    const struct {
        const char *assigned, *source, *own;
        bool listed;
        const char* found;
    } cases[] = {
        {"Part.STEP", "sub/wheel.stp", "missing.stp", true, "Part.STEP"},
        {"missing.stp", "sub/wheel.stp", "Part.STEP", true, "sub/wheel.stp"},
        {"x", "y", "Part.STEP", true, "Part.STEP"},
        {"Part.STEP", "sub/wheel.stp", "Part.STEP", false, nullptr}, // no assignment lists it
        {"missing.stp", "x.igs", "a.stp", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.assigned) + " " + c.source + " " + c.own);
        ParsedStepData file(data(c.assigned, c.source, c.own, c.listed));
        ASSERT_TRUE(file.ok);
        // A marker value that shows whether a failed lookup has touched the output path.
        std::u16string path = u"untouched";
        ASSERT_EQ(externalFileName(file.ctx.entityById(9), file.ctx, path, base), c.found != nullptr);
        if (c.found) EXPECT_TRUE(fs::equivalent(fs::path(utf16ToUtf8(path)), folder / c.found));
        else EXPECT_EQ(path, u"untouched");
        // The lookup has to start from the property definition representation #9. The property
        // definition #6 is refused even in the cases where #9 succeeds.
        EXPECT_FALSE(externalFileName(file.ctx.entityById(6), file.ctx, path, base));
    }
}

} // namespace
