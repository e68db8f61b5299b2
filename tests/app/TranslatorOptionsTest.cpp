// The translator options record: the values every run starts from, and the stitch stage the
// progress meter plans after a read when stitch on import is set.
#include "app/startup/TranslatorOptions.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTprogressMETER.h"

#include <gtest/gtest.h>

namespace {

TEST(TranslatorOptions, StartValues)
{
    // A fresh local record is checked, not the shared translatorOptions, so values left there by
    // other tests cannot alter the result.
    const TranslatorOptions t;
    // Widening to double lets one table hold whole-number and fractional fields; without the cast,
    // an integer field inside the braces would be a narrowing error.
    const struct {
        const char* field;
        double value, expected;
    } rows[] = {
        {"trim curve preference", double(t.trimCurvePreference), 0},
        {"IGES trim curves written", double(t.igesTrimCurvesWritten), 0},
        {"IGES solid form", double(t.igesSolidForm), 0},
        {"STEP AP214", double(t.stepAp214), 1},
        {"dimension digits", double(t.dimensionDigits), 2},
        {"text size", double(t.textSize), 18},
        {"import hidden IGES", double(t.importHiddenIges), 1},
        {"generate log file", double(t.generateLogFile), 0},
        {"XT write version", double(t.xtWriteVersion), 15},
        {"batch mode", double(t.batchMode), 1},
        {"ACIS major", double(t.acisMajorVersion), 16},
        {"ACIS minor", double(t.acisMinorVersion), 0},
        {"keep blanked", double(t.keepBlanked), 1},
        {"drawings to SAT", double(t.writeDrawingsToSat), 1},
        {"one IGES top assembly", double(t.oneIgesTopAssembly), 1},
        {"VDA PSET apart", double(t.vdaPsetApart), 1},
        {"STEP related geometry", double(t.stepRelatedGeometry), 1},
        {"stitch on import", double(t.stitchOnImport), 0},
        {"maximum control points", double(t.maxControlPoints), 125000},
        {"VRML write version", double(t.vrmlWriteVersion), 2},
        {"VRML in meters", double(t.vrmlInMeters), 1},
        {"STEP plain-text names", double(t.stepPlainTextNames), 1},
        {"mesh accuracy", t.meshAccuracy, -1},
        {"mesh angle", t.meshAngle, -1},
        {"IGES level function", double(t.igesLevelFunction), 1},
        {"batch output type", double(t.batchOutputType), 9},
        {"sending system", double(t.sendingSystemCode), 0},
    };
    // Exact comparison works because the expected values are whole numbers a double holds exactly.
    // A mismatch does not stop the loop, so one run names each wrong field.
    for (const auto& row : rows) EXPECT_EQ(row.value, row.expected) << row.field;
}

TEST(TranslatorOptions, StitchOnImportAddsAStitchStage)
{
    connectTranslatorOptions();
    // The meter is passed only a callback and a file type, so the flag goes into the shared record
    // before the start. The callback ignores progress.
    auto stagesFor = [](uint8_t stitch) {
        translatorOptions.stitchOnImport = stitch;
        progressMeter.startForFileType([](unsigned int) {}, fileTypeIges);
        return progressMeter.boundaries.count;
    };
    const int32_t plain = stagesFor(0);
    // Comparing with the plain count keeps the test independent of how many stages IGES has. Each
    // start must also replace the earlier plan: with 3 plain stages this expects 4, while
    // appending would give 7.
    EXPECT_EQ(stagesFor(1), plain + 1);
    // The record and the meter outlive this test, so both are reset for later ones; a failed
    // EXPECT_EQ still reaches these lines.
    translatorOptions = TranslatorOptions();
    progressMeter.callback = nullptr;
}

} // namespace
