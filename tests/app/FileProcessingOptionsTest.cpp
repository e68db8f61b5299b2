// The File Processing Options dialog's values: what the defaults show, what each list position
// stores, the ranges OK refuses, and the mesh angle carried through degrees.
#include "app/dialogs/FileProcessingOptions.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(FileProcessingOptions, DefaultsShowAsTheDialogOpensThem)
{
    const TranslatorOptions defaults;
    const SpTtolerances tolerances;
    const SpTfileOPTIONvalues v = loadFileOptions(defaults, tolerances);
    EXPECT_EQ(v.trimming, 0) << "Use Specification in File";
    EXPECT_EQ(v.igesSolidForm, 0) << "Write Solids As Trimmed Srfs (144)";
    EXPECT_EQ(v.xtVersionIndex, 4) << "Parasolid 15";
    EXPECT_STREQ(satVersionText(v.satIndex), "16.0");
    EXPECT_EQ(v.vrmlVersionIndex, 1) << "VRML 2";
    EXPECT_TRUE(v.importHiddenIges);
    EXPECT_FALSE(v.showHiddenIges);
    EXPECT_FALSE(v.stepUtf16Names);
    EXPECT_TRUE(v.vrmlInMeters);
    EXPECT_EQ(v.distanceToSurface, 0);
    EXPECT_TRUE(checkFileOptions(v).empty());
}

TEST(FileProcessingOptions, SatVersionsStoreTheirMajorAndMinorZero)
{
    // The list runs 2021.0 (31) to 2016.0 (26), 25.0 to 10.0, then 8.0 to 3.0: no 9.0.
    EXPECT_EQ(satVersionMajor(0), 31);
    EXPECT_EQ(satVersionIndex(9), -1);
    EXPECT_EQ(satVersionIndex(2), -1);
    for (const auto& [text, major] : {std::pair{"2016.0", 26}, {"8.0", 8}, {"10.0", 10}, {"3.0", 3}}) {
        SCOPED_TRACE(text);
        TranslatorOptions o;
        o.acisMinorVersion = 7;
        SpTtolerances t;
        SpTfileOPTIONvalues v = loadFileOptions(o, t);
        v.satIndex = satVersionIndex(major);
        EXPECT_STREQ(satVersionText(v.satIndex), text);
        storeFileOptions(v, o, t, 0);
        EXPECT_EQ(o.acisMajorVersion, major);
        EXPECT_EQ(o.acisMinorVersion, 0);
    }
    // A stored version without a text shows none selected and stays as it was.
    TranslatorOptions o;
    o.acisMajorVersion = 9;
    o.acisMinorVersion = 1;
    SpTtolerances t;
    const SpTfileOPTIONvalues v = loadFileOptions(o, t);
    EXPECT_EQ(v.satIndex, -1);
    storeFileOptions(v, o, t, 0);
    EXPECT_EQ(o.acisMajorVersion, 9);
    EXPECT_EQ(o.acisMinorVersion, 1);
}

TEST(FileProcessingOptions, OkRefusesValuesOutOfRange)
{
    const struct {
        float samePoint;
        double distance;
        bool accepted;
    } cases[] = {
        {0.02f, 0, false}, {0.01f, 0, true}, {1e-6f, 0, true}, {1e-7f, 0, false},
        {1e-4f, -1, false}, {1e-4f, 1e9, true}, {1e-4f, 2e9, false}, {1e-4f, NAN, false},
    };
    for (const auto& c : cases) {
        SpTfileOPTIONvalues v = loadFileOptions(TranslatorOptions{}, SpTtolerances{});
        v.samePointTolerance = c.samePoint;
        v.distanceToSurface = c.distance;
        EXPECT_EQ(checkFileOptions(v).empty(), c.accepted) << c.samePoint << " " << c.distance;
    }
}

TEST(FileProcessingOptions, StoringKeepsTheMeshAngleAndWarnsOfATinyAccuracy)
{
    TranslatorOptions o;
    o.meshAngle = 0.3;
    o.meshAccuracy = -1;
    o.keepBlanked = 1;
    o.stepPlainTextNames = 1;
    SpTtolerances t;
    SpTfileOPTIONvalues v = loadFileOptions(o, t);
    EXPECT_NEAR(v.meshAngleDegrees, 0.3 * 180 / std::numbers::pi, 1e-12);
    EXPECT_FALSE(storeFileOptions(v, o, t, 1000));
    EXPECT_NEAR(o.meshAngle, 0.3, 1e-15);
    EXPECT_EQ(o.meshAccuracy, -1) << "a distance of 0 stays unset";

    // 0.001 on a model of size 1000 (limit 0.01): stored, with the warning.
    v.distanceToSurface = 0.001;
    v.showHiddenIges = true;
    v.stepUtf16Names = true;
    v.samePointTolerance = 0.005f;
    EXPECT_TRUE(storeFileOptions(v, o, t, 1000));
    EXPECT_EQ(o.meshAccuracy, 0.001);
    EXPECT_EQ(o.keepBlanked, 0) << "the inverted tick";
    EXPECT_EQ(o.stepPlainTextNames, 0);
    EXPECT_EQ(t.samePointTolerance, double(0.005f)) << "widened from the float the edit holds";
    EXPECT_FALSE(storeFileOptions(v, o, t, 10)) << "0.001 is not below 1e-5 of 10";
}

} // namespace
