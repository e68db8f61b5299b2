// Every option of the batch command line: its effect on the options record, its messages on a bad
// argument, and the application of the record to the program-wide settings.
#include "app/startup/BatchRunner.h"
#include "app/startup/TranslatorOptions.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdocDATA.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> words(std::initializer_list<const char*> list)
{
    std::vector<std::u16string> out;
    for (const char* w : list) out.push_back(utf8ToUtf16(w));
    return out;
}

std::string u8(const SpTwstr& s)
{
    return s.toUtf8();
}

struct OptionCase {
    const char* label;
    std::vector<const char*> args;
    bool parses;
    std::function<bool(const BatchOptions&)> check;
    const char* log;  // the whole log text
};

const std::vector<OptionCase>& optionCases()
{
    static const std::vector<OptionCase> cases = {
        {"path", {"-path", "/opt/data"}, true, [](auto& o) { return u8(o.programFolder) == "/opt/data"; }, ""},
        {"path empty", {"-path"}, false, [](auto& o) { return o.programFolder.isEmpty(); },
         "[Warning]:Missing help file path after the -path option\n"},
        {"samepttol", {"-samepttol", "1e-8"}, true, [](auto& o) { return o.samePointTolerance == 1e-8; }, ""},
        {"samepttol missing", {"-samepttol"}, true, [](auto& o) { return o.samePointTolerance == -1; },
         "[Warning]:Missing tolerance after the -samepttol option\n"},
        {"comptol", {"-comptol", "0.0001"}, true, [](auto& o) { return o.computationTolerance == 1e-4; }, ""},
        {"comptol missing", {"-comptol"}, true, [](auto& o) { return o.computationTolerance == -1; },
         "[Warning]:Missing tolerance after the -comptol option\n"},
        {"acis version", {"-acis_write_version", "29.1"}, true, [](auto& o) { return o.acisWriteVersion == 29.1; }, ""},
        {"acis version missing", {"-acis_write_version"}, true, [](auto& o) { return o.acisWriteVersion == 31.0; },
         "[Warning]:Missing version (eg., 29.1 or 31.0) after the -acis_write_version option\n"},
        {"write_iges_solids", {"-write_iges_solids"}, true, [](auto& o) { return o.writeIgesSolids == 1; }, ""},
        {"use_psc", {"-use_psc"}, true, [](auto& o) { return o.trimCurvePreference == 2; }, ""},
        {"use_msc", {"-use_msc"}, true, [](auto& o) { return o.trimCurvePreference == 1; }, ""},
        {"write_iges_msc", {"-write_iges_msc"}, true, [](auto& o) { return o.igesTrimCurvesWritten == 1; }, ""},
        {"write_iges_psc", {"-write_iges_psc"}, true, [](auto& o) { return o.igesTrimCurvesWritten == 2; }, ""},
        {"write_ap214", {"-write_ap214"}, true, [](auto& o) { return o.stepAp214 == 1; }, ""},
        {"write_as_splines", {"-write_as_splines"}, true, [](auto& o) { return o.writeAsSplines == 1; }, ""},
        {"write_acis_assembly", {"-write_acis_assembly"}, true, [](auto& o) { return o.acisAssemblyFormat == 1; }, ""},
        {"write_acis_saaonly", {"-write_acis_saaonly"}, true, [](auto& o) { return o.saaStructureOnly == 1; }, ""},
        {"no_iges_blanked", {"-no_iges_blanked"}, true, [](auto& o) { return o.importHiddenIges == 0; }, ""},
        {"iges_orphans", {"-iges_orphans"}, true, [](auto& o) { return o.igesOrphans == 1; }, ""},
        {"write_color_index", {"-write_color_index"}, true, [](auto& o) { return o.igesColorIndex == 1; }, ""},
        {"iges_nolevel_function", {"-iges_nolevel_function"}, true, [](auto& o) { return o.igesLevelFunction == 0; }, ""},
        {"not_keep_blank", {"-not_keep_blank"}, true, [](auto& o) { return o.keepBlanked == 0; }, ""},
        {"iges_no_one_assembly", {"-iges_no_one_assembly"}, true, [](auto& o) { return o.oneIgesTopAssembly == 0; }, ""},
        {"iges_topxform", {"-iges_topxform"}, true, [](auto& o) { return o.igesTopTransformsAsLcs == 1; }, ""},
        {"write_step_old_style", {"-write_step_old_style"}, true, [](auto& o) { return o.stepAlternativeStyle == 1; }, ""},
        {"no_step_related_geometry", {"-no_step_related_geometry"}, true,
         [](auto& o) { return o.stepRelatedGeometry == 0; }, ""},
        {"write_acis_drawing", {"-write_acis_drawing"}, true, [](auto& o) { return o.writeDrawingsToSat == 1; }, ""},
        {"write_acis_exactintcur", {"-write_acis_exactintcur"}, true,
         [](auto& o) { return o.acisExactIntersectionCurves == 1; }, ""},
        {"read_acis_noofset", {"-read_acis_noofset"}, true, [](auto& o) { return o.approximateAcisOffsets == 1; }, ""},
        {"write_layeredfiles", {"-write_layeredfiles"}, true, [](auto& o) { return o.layeredFiles == 1; }, ""},
        {"stitch", {"-stitch"}, true, [](auto& o) { return o.stitchOnImport == 1; }, ""},
        {"write_vrml_assembly", {"-write_vrml_assembly"}, true, [](auto& o) { return o.vrmlAssemblyWritten == 1; }, ""},
        {"write_vrml_splinedata", {"-write_vrml_splinedata"}, true, [](auto& o) { return o.vrmlSplineData == 1; }, ""},
        {"write_vrml_edge", {"-write_vrml_edge"}, true, [](auto& o) { return o.vrmlEdges == 1; }, ""},
        {"vrml_inmeters", {"-vrml_inmeters"}, true, [](auto& o) { return o.vrmlInMeters == 1; }, ""},
        {"logacis", {"-logacis"}, true, [](auto& o) { return o.logAcis == 1; }, ""},
        {"binary_stl", {"-binary_stl"}, true, [](auto& o) { return o.binaryStl == 1; }, ""},
        {"write_step_utf16", {"-write_step_utf16"}, true, [](auto& o) { return o.stepPlainTextNames == 0; }, ""},
        {"vda_pset_ptgrp", {"-vda_pset_ptgrp"}, true, [](auto& o) { return o.vdaPsetIntoGroup == 1; }, ""},
        {"xtunits", {"-xtunits", "2"}, true, [](auto& o) { return o.exportLengthUnits == 2; }, ""},
        {"xtunits 3", {"-xtunits", "3"}, true, [](auto& o) { return o.exportLengthUnits == -1; },
         "[Warning]:Invalid unit flag after -xtunits option\n"},
        {"xtunits 12", {"-xtunits", "12"}, true, [](auto& o) { return o.exportLengthUnits == -1; },
         "[Warning]:Invalid unit flag after -xtunits option\n"},
        {"xt_write_version", {"-xt_write_version", "12"}, true, [](auto& o) { return o.xtWriteVersion == 12; }, ""},
        {"xt_write_version 16", {"-xt_write_version", "16"}, true, [](auto& o) { return o.xtWriteVersion == 15; },
         "[Warning]:Invalid Xt Writing version. Version 15 is written.\n"},
        {"author", {"-author", "Ann Lee"}, true, [](auto& o) { return u8(o.author) == "Ann Lee"; }, ""},
        {"authorOrg", {"-authorOrg", "Works"}, true, [](auto& o) { return u8(o.authorOrganization) == "Works"; }, ""},
        {"appl", {"-appl", "Tool"}, true, [](auto& o) { return u8(o.applicationName) == "Tool"; }, ""},
        {"i twice", {"-i", "a b.igs", "-i", "c.stp"}, true,
         [](auto& o) {
             return o.inputFiles.count == 2 && u8(o.inputFiles.items[0]) == "a b.igs" &&
                    u8(o.inputFiles.items[1]) == "c.stp";
         },
         ""},
        {"i missing", {"-i"}, true, [](auto& o) { return o.inputFiles.count == 0; },
         "[Warning]:Missing file name after the -i option\n"},
        {"crv_fineness out", {"-crv_fineness", "2.6"}, true, [](auto&) { return docData.curveFineness == 0.8f; },
         "[Error]:crv_fineness value out of range\n"},
        {"crv_fineness missing", {"-crv_fineness"}, true, [](auto&) { return docData.curveFineness == 0.8f; },
         "[Error]:crv_fineness value out of range\n"},
        {"srf_fineness out", {"-srf_fineness", "5.6"}, true, [](auto&) { return docData.surfaceFineness == 0.65f; },
         "[Error]:srf_fineness value out of range\n"},
        {"o", {"-o", "out.qvx"}, true, [](auto& o) { return u8(o.outputFile) == "out.qvx"; }, ""},
        {"o last", {"-i", "a.igs", "-o"}, false, [](auto& o) { return o.outputFile.isEmpty(); },
         "[Error]:Missing file name after the -o option\n"},
        {"max_num_ctlpts", {"-max_num_ctlpts", "100"}, true, [](auto& o) { return o.maxControlPoints == 100; }, ""},
        {"max_num_ctlpts 99", {"-max_num_ctlpts", "99"}, true, [](auto& o) { return o.maxControlPoints == -1; },
         "[Warning]:Invalid number after -max_num_ctlpts option\n"},
        {"max_num_ctlpts 125001", {"-max_num_ctlpts", "125001"}, true, [](auto& o) { return o.maxControlPoints == -1; },
         "[Warning]:Invalid number after -max_num_ctlpts option\n"},
        {"meter", {"-meter", "7"}, true, [](auto& o) { return o.progressPipeHandle == 7; }, ""},
        {"meter missing", {"-meter"}, true, [](auto& o) { return o.progressPipeHandle == kNoPipeHandle; }, ""},
        {"ncTol", {"-ncTol", "0.01"}, true, [](auto& o) { return o.curveExportTolerance == 0.01; }, ""},
        {"ncTol missing", {"-ncTol"}, true, [](auto& o) { return o.curveExportTolerance == -1; },
         "[Warning]:Missing tolerance after the -ncTol\n[Error]:Non-positive tolerance after the -ncTol\n"},
        {"ncTol zero", {"-ncTol", "0"}, true, [](auto& o) { return o.curveExportTolerance == 0; },
         "[Error]:Non-positive tolerance after the -ncTol\n"},
        {"tessAcc", {"-tessAcc", "0.5"}, true, [](auto& o) { return o.meshAccuracy == 0.5; }, ""},
        {"IHORAcc", {"-IHORAcc", "0.25"}, true, [](auto& o) { return o.meshAccuracy == 0.25; }, ""},
        {"tessAcc negative", {"-tessAcc", "-1"}, true, [](auto& o) { return o.meshAccuracy == -1; },
         "[Error]:Non-positive tolerance after the -tessAcc\n"},
        {"tessAccRelative", {"-tessAccRelative", "0.001"}, true, [](auto& o) { return o.relativeMeshAccuracy == 0.001; }, ""},
        {"tessAccRelative missing", {"-tessAccRelative"}, true, [](auto& o) { return o.relativeMeshAccuracy == -1; },
         "[Warning]:Missing tolerance after the -tessAccRelative\n[Error]:Non-positive tolerance after the -tessAccRelative\n"},
        {"tessAngle", {"-tessAngle", "15"}, true, [](auto& o) { return o.meshAngleDegrees == 15; }, ""},
        {"tessAngle missing", {"-tessAngle"}, true, [](auto& o) { return o.meshAngleDegrees == -1; },
         "[Warning]:Missing tolerance after the -tessAngle\n[Error]:Non-positive tolerance after the -tessAngle\n"},
        {"ithOnlyAnalytic", {"-ithOnlyAnalytic", "4"}, true, [](auto& o) { return o.analyticTestFace == 4; }, ""},
        {"unknown", {"-write_acis_layeredfiles"}, false, [](auto&) { return true; },
         "[Error]:Invalid option: -write_acis_layeredfiles\n"},
        {"case ignored", {"-WRITE_AS_SPLINES", "-Xt_Write_Version", "13"}, true,
         [](auto& o) { return o.writeAsSplines == 1 && o.xtWriteVersion == 13; }, ""},
        {"question mark ends", {"-i", "a.igs", "?", "-o", "b.qvx"}, true,
         [](auto& o) { return o.inputFiles.count == 1 && o.outputFile.isEmpty(); }, ""},
        {"real eats next option", {"-samepttol", "-stitch"}, true,
         [](auto& o) { return o.samePointTolerance == 0 && o.stitchOnImport == 0; }, ""},
        {"integer stops at letters", {"-xt_write_version", "12abc"}, false,
         [](auto& o) { return o.xtWriteVersion == 12; }, "[Error]:Invalid option: abc\n"},
        {"integer like atoi", {"-xt_write_version", "14.9"}, true, [](auto& o) { return o.xtWriteVersion == 14; }, ""},
        {"real stops at question mark", {"-comptol", "0.5?", "-stitch"}, true,
         [](auto& o) { return o.computationTolerance == 0.5 && o.stitchOnImport == 0; }, ""},
    };
    return cases;
}

class BatchOptionRows : public ::testing::TestWithParam<size_t> {};

TEST_P(BatchOptionRows, ParsesAndReports)
{
    const OptionCase& c = optionCases()[GetParam()];
    docData.curveFineness = 0.8f;
    docData.surfaceFineness = 0.65f;
    std::vector<std::u16string> args;
    for (const char* a : c.args) args.push_back(utf8ToUtf16(a));
    qvxtest::LogToString log;
    BatchOptions options;
    EXPECT_EQ(parseBatchOptions(options, args), c.parses) << c.label;
    EXPECT_TRUE(c.check(options)) << c.label;
    EXPECT_EQ(log.str(), c.log) << c.label;
}

INSTANTIATE_TEST_SUITE_P(AllOptions, BatchOptionRows, ::testing::Range<size_t>(0, optionCases().size()),
                         [](const auto& info) {
                             std::string name = optionCases()[info.param].label;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(BatchOptions, FinenessActsOnTheDocumentAtOnce)
{
    docData.curveFineness = 0.8f;
    docData.surfaceFineness = 0.65f;
    qvxtest::LogToString log;
    BatchOptions options;
    ASSERT_TRUE(parseBatchOptions(options, words({"-crv_fineness", "2.5", "-srf_fineness", "1e-6"})));
    EXPECT_EQ(docData.curveFineness, 2.5f);
    EXPECT_EQ(docData.surfaceFineness, 1e-6f);
    EXPECT_EQ(log.str(), "");
    docData.curveFineness = 0.8f;
    docData.surfaceFineness = 0.65f;
}

TEST(BatchOptions, StartValues)
{
    BatchOptions o;
    EXPECT_EQ(o.stepAp214, 1);
    EXPECT_EQ(o.acisWriteVersion, 31.0);
    EXPECT_EQ(o.importHiddenIges, 1);
    EXPECT_EQ(o.xtWriteVersion, 15);
    EXPECT_EQ(o.maxControlPoints, 125000);
    EXPECT_EQ(o.progressPipeHandle, ~uint64_t(0));
    EXPECT_EQ(o.analyticTestFace, -2);
    EXPECT_EQ(o.exportLengthUnits, -1);
}

class ApplyBatchOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = toleranceSettings.samePointTolerance;
        savedFolder = programFolder();
    }
    void TearDown() override
    {
        toleranceSettings.samePointTolerance = saved;
        translatorOptions = TranslatorOptions();
        // "-path" moves the folder the STEP schema and the children's "-path" come from.
        setProgramFolder(savedFolder.buffer);
    }
    double saved = 0;
    SpTwstr savedFolder;
};

TEST_F(ApplyBatchOptions, CopiesIntoTranslatorOptions)
{
    qvxtest::LogToString log;
    BatchOptions o;
    ASSERT_TRUE(parseBatchOptions(o, words({"-write_iges_solids", "-write_acis_saaonly", "-use_psc", "-write_iges_psc",
                                            "-vda_pset_ptgrp", "-tessAcc", "0.2", "-tessAngle", "90",
                                            "-acis_write_version", "29.1", "-xt_write_version", "12",
                                            "-max_num_ctlpts", "99", "-o", "part.STL"})));
    TranslatorOptions t;
    EXPECT_EQ(applyBatchOptions(o, t), fileTypeStl);
    EXPECT_EQ(t.batchOutputType, fileTypeStl);
    EXPECT_EQ(t.igesSolidForm, 1);
    EXPECT_EQ(t.saaStructureOnly, 1);
    EXPECT_EQ(t.acisAssemblyFormat, 1) << "saa structure only forces the assembly format";
    EXPECT_EQ(t.trimCurvePreference, 2);
    EXPECT_EQ(t.igesTrimCurvesWritten, 2);
    EXPECT_EQ(t.vdaPsetApart, 0);
    EXPECT_EQ(t.meshAccuracy, 0.2);
    EXPECT_NEAR(t.meshAngle, 1.5707963267948966, 1e-15);
    EXPECT_EQ(t.acisMajorVersion, 29);
    EXPECT_EQ(t.acisMinorVersion, 1);
    EXPECT_EQ(t.xtWriteVersion, 12);
    EXPECT_EQ(t.maxControlPoints, -1);
    EXPECT_EQ(t.generateLogFile, 1);
    // Batch defaults, not the window's.
    EXPECT_EQ(t.writeDrawingsToSat, 0);
    EXPECT_EQ(t.vrmlInMeters, 0);
}

// Each option alone, applied to fresh settings: the field it reaches, without and with it.
TEST_F(ApplyBatchOptions, EveryOptionReachesItsField)
{
    using Field = std::function<double(const TranslatorOptions&)>;
    auto byte = [](uint8_t TranslatorOptions::*m) { return Field([m](const TranslatorOptions& t) { return t.*m; }); };
    auto whole = [](int32_t TranslatorOptions::*m) { return Field([m](const TranslatorOptions& t) { return t.*m; }); };
    const struct {
        std::vector<const char*> args;
        Field field;
        double without, with;
    } rows[] = {
        {{"-write_iges_solids"}, whole(&TranslatorOptions::igesSolidForm), 0, 1},
        {{"-use_psc"}, whole(&TranslatorOptions::trimCurvePreference), 0, 2},
        {{"-use_msc"}, whole(&TranslatorOptions::trimCurvePreference), 0, 1},
        {{"-write_iges_msc"}, whole(&TranslatorOptions::igesTrimCurvesWritten), 0, 1},
        {{"-write_iges_psc"}, whole(&TranslatorOptions::igesTrimCurvesWritten), 0, 2},
        {{"-write_ap214"}, byte(&TranslatorOptions::stepAp214), 1, 1},
        {{"-write_as_splines"}, byte(&TranslatorOptions::writeAsSplines), 0, 1},
        {{"-write_acis_assembly"}, byte(&TranslatorOptions::acisAssemblyFormat), 0, 1},
        {{"-write_acis_saaonly"}, byte(&TranslatorOptions::saaStructureOnly), 0, 1},
        {{"-no_iges_blanked"}, byte(&TranslatorOptions::importHiddenIges), 1, 0},
        {{"-iges_orphans"}, byte(&TranslatorOptions::igesOrphans), 0, 1},
        {{"-write_color_index"}, byte(&TranslatorOptions::igesColorIndex), 0, 1},
        {{"-iges_nolevel_function"}, byte(&TranslatorOptions::igesLevelFunction), 1, 0},
        {{"-not_keep_blank"}, byte(&TranslatorOptions::keepBlanked), 1, 0},
        {{"-iges_no_one_assembly"}, byte(&TranslatorOptions::oneIgesTopAssembly), 1, 0},
        {{"-iges_topxform"}, byte(&TranslatorOptions::igesTopTransformsAsLcs), 0, 1},
        {{"-write_step_old_style"}, byte(&TranslatorOptions::stepAlternativeStyle), 0, 1},
        {{"-no_step_related_geometry"}, byte(&TranslatorOptions::stepRelatedGeometry), 1, 0},
        {{"-write_acis_drawing"}, byte(&TranslatorOptions::writeDrawingsToSat), 0, 1},
        {{"-write_acis_exactintcur"}, byte(&TranslatorOptions::acisExactIntersectionCurves), 0, 1},
        {{"-read_acis_noofset"}, byte(&TranslatorOptions::approximateAcisOffsets), 0, 1},
        {{"-write_layeredfiles"}, byte(&TranslatorOptions::layeredFiles), 0, 1},
        {{"-stitch"}, byte(&TranslatorOptions::stitchOnImport), 0, 1},
        {{"-write_vrml_assembly"}, byte(&TranslatorOptions::vrmlAssemblyWritten), 0, 1},
        {{"-write_vrml_splinedata"}, byte(&TranslatorOptions::vrmlSplineData), 0, 1},
        {{"-write_vrml_edge"}, byte(&TranslatorOptions::vrmlEdges), 0, 1},
        {{"-vrml_inmeters"}, byte(&TranslatorOptions::vrmlInMeters), 0, 1},
        {{"-logacis"}, byte(&TranslatorOptions::logAcis), 0, 1},
        {{"-binary_stl"}, byte(&TranslatorOptions::binaryStl), 0, 1},
        {{"-write_step_utf16"}, byte(&TranslatorOptions::stepPlainTextNames), 1, 0},
        {{"-vda_pset_ptgrp"}, byte(&TranslatorOptions::vdaPsetApart), 1, 0},
        {{"-xt_write_version", "13"}, whole(&TranslatorOptions::xtWriteVersion), 15, 13},
        {{"-max_num_ctlpts", "500"}, whole(&TranslatorOptions::maxControlPoints), 125000, 500},
        {{"-acis_write_version", "6.0"}, byte(&TranslatorOptions::acisMajorVersion), 31, 6},
        {{"-acis_write_version", "7.1"}, byte(&TranslatorOptions::acisMinorVersion), 0, 1},
        {{"-tessAcc", "0.3"}, [](const TranslatorOptions& t) { return t.meshAccuracy; }, -1, 0.3},
        {{"-IHORAcc", "0.4"}, [](const TranslatorOptions& t) { return t.meshAccuracy; }, -1, 0.4},
        // 45 degrees in radians: pi / 4.
        {{"-tessAngle", "45"}, [](const TranslatorOptions& t) { return t.meshAngle; }, -1 * M_PI / 180, 0.7853981633974483},
        {{"-o", "x.igs"}, whole(&TranslatorOptions::batchOutputType), 9, 0},
    };
    qvxtest::LogToString log;
    for (const auto& row : rows) {
        BatchOptions plain, given;
        std::vector<std::u16string> args;
        for (const char* a : row.args) args.push_back(utf8ToUtf16(a));
        ASSERT_TRUE(parseBatchOptions(given, args)) << row.args[0];
        TranslatorOptions before, after;
        applyBatchOptions(plain, before);
        applyBatchOptions(given, after);
        EXPECT_DOUBLE_EQ(row.field(before), row.without) << row.args[0];
        EXPECT_DOUBLE_EQ(row.field(after), row.with) << row.args[0];
    }
}

TEST_F(ApplyBatchOptions, DefaultsAndVersions)
{
    BatchOptions o;
    TranslatorOptions t;
    EXPECT_EQ(applyBatchOptions(o, t), fileTypeUnknown);
    EXPECT_EQ(t.igesSolidForm, 0) << "absent -write_iges_solids leaves the form unchanged";
    EXPECT_EQ(t.acisMajorVersion, 31);
    EXPECT_EQ(t.acisMinorVersion, 0);
    EXPECT_LT(t.meshAngle, 0) << "an unset angle stays negative";
    EXPECT_EQ(t.vdaPsetApart, 1);
}

TEST_F(ApplyBatchOptions, SamePointToleranceOnlyAbove1e7)
{
    BatchOptions o;
    TranslatorOptions t;
    o.samePointTolerance = 1e-8;
    applyBatchOptions(o, t);
    EXPECT_EQ(toleranceSettings.samePointTolerance, saved);
    o.samePointTolerance = 0.002;
    applyBatchOptions(o, t);
    EXPECT_EQ(toleranceSettings.samePointTolerance, 0.002);
}

TEST_F(ApplyBatchOptions, ComputationToleranceReplacesTheTop)
{
    BatchOptions o;
    TranslatorOptions t;
    o.computationTolerance = 1e-5;
    const int32_t depth = toleranceSettings.accuracyStack.count;
    applyBatchOptions(o, t);
    ASSERT_GT(toleranceSettings.accuracyStack.count, 0);
    EXPECT_EQ(toleranceSettings.accuracyStack.count, std::max(depth, 1));
    EXPECT_EQ(toleranceSettings.currentAccuracy(), 1e-5);
}

TEST_F(ApplyBatchOptions, ComputationToleranceOutOfRangeIsRefusedAloud)
{
    TranslatorOptions t;
    for (double refused : {0.05, 5e-8}) {
        applyBatchOptions(BatchOptions(), t);
        const double before = toleranceSettings.currentAccuracy();
        BatchOptions o;
        o.computationTolerance = refused;
        qvxtest::LogToString log;
        applyBatchOptions(o, t);
        EXPECT_EQ(toleranceSettings.currentAccuracy(), before) << refused;
        EXPECT_NE(log.str().find("[Warning]:Computation accuracy after the -comptol option is out of range ("),
                  std::string::npos)
            << log.str();
    }
}

TEST_F(ApplyBatchOptions, HeaderNamesAndProgramFolder)
{
    BatchOptions o;
    TranslatorOptions t;
    o.author = SpTwstr(u"Ann");
    o.authorOrganization = SpTwstr(u"Works");
    o.applicationName = SpTwstr(u"Tool");
    o.programFolder = SpTwstr(u"/tmp/qvx-data");
    applyBatchOptions(o, t);
    EXPECT_EQ(std::u16string(defaultAuthor()), u"Ann");
    EXPECT_EQ(std::u16string(defaultOrganization()), u"Works");
    EXPECT_EQ(std::u16string(defaultApplicationName()), u"Tool");
    EXPECT_EQ(programFolder().toUtf8(), "/tmp/qvx-data/");
}

} // namespace
