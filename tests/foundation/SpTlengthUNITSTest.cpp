// Length units: sizes and conversions against hand-computed factors, IGES and DXF tables,
// names, scale-factor matching and the native record.
#include "foundation/SpTlengthUNITS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTstr.h"
#include "support/LogCapture.h"

namespace {

using U = SpTlengthUNITS;

U units(int32_t prefix, int32_t base) { return U(prefix, base); }

void expectUnits(const U& got, int32_t prefix, int32_t base)
{
    EXPECT_EQ(got.kind, U::kLength);
    EXPECT_EQ(got.prefix, prefix);
    EXPECT_EQ(got.base, base);
}

void expectRelNear(double got, double want)
{
    EXPECT_NEAR(got / want, 1.0, 1e-14) << got << " vs " << want;
}

std::u16string wide(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

} // namespace

TEST(SpTlengthUNITS, NewUnitsAreUnspecifiedLength)
{
    U u;
    EXPECT_EQ(u.kind, U::kLength);
    EXPECT_EQ(u.prefix, U::NoPrefix);
    EXPECT_EQ(u.base, U::Unspecified);
    EXPECT_EQ(u.name.narrow[0], 0);
}

TEST(SpTlengthUNITS, SizeInMetres)
{
    struct Case {
        int32_t prefix, base;
        double metres;
    };
    const Case cases[] = {
        {U::NoPrefix, U::Unspecified, 0.0254}, {U::NoPrefix, U::Inches, 0.0254}, {U::Milli, U::Inches, 2.54e-5},
        {U::Micro, U::Inches, 2.54e-8},        {U::NoPrefix, U::Feet, 0.3048},    {U::Kilo, U::Feet, 304.8},
        {U::NoPrefix, U::Meters, 1.0},         {U::Milli, U::Meters, 0.001},      {U::Centi, U::Meters, 0.01},
        {U::Micro, U::Meters, 1e-6},           {U::Kilo, U::Meters, 1000.0},
    };
    for (const Case& c : cases)
        expectRelNear(units(c.prefix, c.base).sizeInMetres(), c.metres);
    // The mile is the double just above 1609.344, exactly.
    EXPECT_EQ(units(U::NoPrefix, U::Miles).sizeInMetres(), std::nextafter(1609.344, 2000.0));
}

TEST(SpTlengthUNITS, ConversionFactors)
{
    struct Case {
        int32_t targetPrefix, targetBase, sourcePrefix, sourceBase;
        double factor; // lengths in source units times factor = lengths in target units
    };
    const Case cases[] = {
        {U::Milli, U::Meters, U::NoPrefix, U::Inches, 25.4},     // 1 in = 25.4 mm exactly
        {U::NoPrefix, U::Inches, U::Milli, U::Meters, 1 / 25.4},
        {U::NoPrefix, U::Inches, U::NoPrefix, U::Feet, 12.0},
        {U::NoPrefix, U::Feet, U::NoPrefix, U::Miles, 5280.0},
        {U::NoPrefix, U::Inches, U::NoPrefix, U::Miles, 63360.0},
        {U::Milli, U::Meters, U::NoPrefix, U::Meters, 1000.0},
        {U::Kilo, U::Meters, U::Centi, U::Meters, 1e-5},
        {U::Micro, U::Meters, U::Milli, U::Inches, 25.4},        // 1 mil = 25.4 um
        {U::NoPrefix, U::Inches, U::NoPrefix, U::Unspecified, 1.0},
    };
    for (const Case& c : cases)
        expectRelNear(unitsConversionFactor(units(c.targetPrefix, c.targetBase), units(c.sourcePrefix, c.sourceBase)),
                      c.factor);
    EXPECT_EQ(unitsConversionFactor(units(U::Milli, U::Meters), units(U::NoPrefix, U::Inches)), 25.4);
    EXPECT_EQ(unitsConversionFactor(units(U::NoPrefix, U::Meters), units(U::NoPrefix, U::Miles)),
              1609.3440000000003);
}

TEST(SpTlengthUNITS, FromIgesUnitFlag)
{
    struct Case {
        int32_t flag, prefix, base;
    };
    const Case cases[] = {
        {1, U::NoPrefix, U::Inches}, {2, U::Milli, U::Meters},    {3, U::NoPrefix, U::Inches},
        {4, U::NoPrefix, U::Feet},   {5, U::NoPrefix, U::Miles},  {6, U::NoPrefix, U::Meters},
        {7, U::Kilo, U::Meters},     {8, U::Milli, U::Inches},    {9, U::Micro, U::Meters},
        {10, U::Centi, U::Meters},   {11, U::Micro, U::Inches},   {0, U::NoPrefix, U::Inches},
        {12, U::NoPrefix, U::Inches}, {-1, U::NoPrefix, U::Inches},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        const U u = U::fromIgesUnitFlag(c.flag);
        expectUnits(u, c.prefix, c.base);
        EXPECT_EQ(u.name.narrow[0], 0);
    }
}

TEST(SpTlengthUNITS, IgesUnitNames)
{
    struct Case {
        int32_t prefix, base;
        int32_t flag;
        const char* name;
        double factor;
    };
    const Case cases[] = {
        {U::NoPrefix, U::Unspecified, 1, "IN", 1.0}, {U::NoPrefix, U::Inches, 1, "IN", 1.0},
        {U::Milli, U::Inches, 8, "MIL", 1.0},        {U::Micro, U::Inches, 11, "UIN", 1.0},
        {U::Centi, U::Inches, 1, "Centi Inches", 0.01}, {U::Kilo, U::Inches, 1, "Kilo Inches", 1000.0},
        {U::NoPrefix, U::Feet, 4, "FT", 1.0},        {U::Kilo, U::Feet, 4, "FT", 1000.0},
        {U::Milli, U::Feet, 4, "FT", 0.001},         {U::NoPrefix, U::Meters, 6, "M", 1.0},
        {U::Milli, U::Meters, 2, "MM", 1.0},         {U::Centi, U::Meters, 10, "CM", 1.0},
        {U::Micro, U::Meters, 9, "UM", 1.0},         {U::Kilo, U::Meters, 7, "KM", 1.0},
        {U::NoPrefix, U::Miles, 5, "MI", 1.0},       {U::Micro, U::Miles, 5, "MI", 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        U u = units(c.prefix, c.base);
        int32_t flag = 0;
        SpTstr name;
        EXPECT_EQ(u.getIgesUnitName(flag, name), c.factor);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(name.toStdString(), c.name);
    }
}

TEST(SpTlengthUNITS, IgesFlagsRoundTrip)
{
    for (int32_t flag = 1; flag <= 11; ++flag) {
        if (flag == 3)
            continue;
        U u = U::fromIgesUnitFlag(flag);
        int32_t back = 0;
        SpTstr name;
        EXPECT_EQ(u.getIgesUnitName(back, name), 1.0);
        EXPECT_EQ(back, flag);
    }
}

TEST(SpTlengthUNITS, Names)
{
    struct Case {
        int32_t prefix, base;
        const char* spaced;
        const char* joined;
        const char* lower;
    };
    const Case cases[] = {
        {U::NoPrefix, U::Unspecified, "Inches", "Inches", "in"},
        {U::Milli, U::Meters, "Milli Meters", "MilliMeters", "mm"},
        {U::Centi, U::Meters, "Centi Meters", "CentiMeters", "cm"},
        {U::NoPrefix, U::Feet, "Feet", "Feet", "ft"},
        {U::Micro, U::Meters, "Micro Meters", "MicroMeters", "um"},
        {U::Centi, U::Inches, "Centi Inches", "CentiInches", "centi inches"},
        {U::Kilo, U::Miles, "Kilo Miles", "KiloMiles", "mi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spaced);
        U u = units(c.prefix, c.base);
        EXPECT_STREQ(u.getName(false), c.spaced);
        EXPECT_STREQ(u.getName(true), c.joined);
        EXPECT_EQ(std::u16string(u.getNameWide(false)), wide(c.spaced));
        EXPECT_EQ(std::u16string(u.name.wide), wide(c.spaced)); // kept in the record's buffer
        SpTwstr lower;
        u.getLowerCaseName(lower);
        EXPECT_EQ(std::u16string(lower.view()), wide(c.lower));
    }
}

TEST(SpTlengthUNITS, DxfUnitsCodes)
{
    // Rows: base unspecified, inches, feet, meters, miles; columns: prefix none, milli, centi, micro, kilo.
    const int32_t expected[5][5] = {
        {1, 9, 1, 8, 1}, {1, 9, 1, 8, 1}, {2, 2, 2, 2, 2}, {6, 4, 5, 13, 7}, {3, 3, 3, 3, 3},
    };
    for (int32_t b = 0; b < 5; ++b)
        for (int32_t p = 0; p < 5; ++p)
            EXPECT_EQ(units(p, b).dxfUnitsCode(), expected[b][p]) << "base " << b << " prefix " << p;
}

TEST(SpTlengthUNITS, UnitsForScaleFactor)
{
    struct Case {
        int32_t prefix, base; // the given units
        double scale;
        int32_t wantPrefix, wantBase;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {U::Milli, U::Meters, 25.4, U::NoPrefix, U::Inches},
        {U::Milli, U::Meters, 25.40005, U::NoPrefix, U::Inches},
        {U::Milli, U::Meters, 25.5, U::NoPrefix, U::Unspecified},
        {U::NoPrefix, U::Inches, 12.0, U::NoPrefix, U::Feet},
        {U::NoPrefix, U::Meters, 0.001, U::Milli, U::Meters},
        // A millimetre seen from kilometres is millimetres, not inches (2.54e-5 is not 1e-6).
        {U::Kilo, U::Meters, 1e-6, U::Milli, U::Meters},
        {U::NoPrefix, U::Meters, 1e-6, U::Micro, U::Meters},
        {U::NoPrefix, U::Inches, 1 / 25.4, U::Milli, U::Meters},
        {U::Milli, U::Meters, 1.0, U::Milli, U::Meters},
        {U::NoPrefix, U::Meters, 1609.344, U::NoPrefix, U::Miles},
        {U::NoPrefix, U::Meters, 1.00011, U::NoPrefix, U::Unspecified},
        {U::NoPrefix, U::Meters, 0.0, U::NoPrefix, U::Unspecified},
        {U::NoPrefix, U::Meters, -0.001, U::NoPrefix, U::Unspecified},
        {U::NoPrefix, U::Meters, nan, U::NoPrefix, U::Unspecified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " from " << c.prefix << "/" << c.base);
        expectUnits(unitsForScaleFactor(units(c.prefix, c.base), c.scale), c.wantPrefix, c.wantBase);
    }
}

TEST(SpTlengthUNITS, AngleUnits)
{
    U u(U::Meters);
    u.getName(false);
    u.initAngleUnits(7);
    EXPECT_EQ(u.kind, U::kPlaneAngle);
    EXPECT_EQ(u.prefix, U::NoPrefix);
    EXPECT_EQ(u.base, 7);
    EXPECT_STREQ(u.name.narrow, "Meters"); // the name is left alone
    // An index beyond the length tables is never used to index them.
    EXPECT_EQ(u.sizeInMetres(), 0.0254);
    EXPECT_EQ(u.dxfUnitsCode(), 1);
}

TEST(SpTlengthUNITS, NativeRecordIsThreeInt32)
{
    SpTdbWRITEstream out(nullptr, nullptr);
    units(U::Milli, U::Meters).writeNative(out);
    const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    ASSERT_EQ(std::vector<std::uint8_t>(out.buffer().begin(), out.buffer().end()), expected);

    SpTdbREADstream in(expected.data(), expected.size());
    U u;
    u.getName(false);
    EXPECT_TRUE(u.readNative(in));
    expectUnits(u, U::Milli, U::Meters);
    EXPECT_STREQ(u.name.narrow, "Inches"); // not stored, not touched
    EXPECT_EQ(in.offset(), in.size());

    const std::vector<std::uint8_t> angle = {2, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
    SpTdbREADstream angleIn(angle.data(), angle.size());
    EXPECT_TRUE(u.readNative(angleIn));
    EXPECT_EQ(u.kind, U::kPlaneAngle);
    EXPECT_EQ(u.base, U::Miles);
}

TEST(SpTlengthUNITS, BadNativeRecordsGiveUnspecifiedUnits)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> fields;
    };
    const Case cases[] = {
        {"kind 0", {0, 1, 3}},          {"kind 3", {3, 1, 3}},
        {"prefix 5", {1, 5, 3}},        {"prefix -1", {1, -1, 3}},
        {"base 5", {1, 1, 5}},          {"base INT32_MIN", {1, 1, std::numeric_limits<std::int32_t>::min()}},
        {"cut short", {1, 1}},          {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTdbREADstream in(c.fields.data(), c.fields.size() * sizeof(std::int32_t));
        U u(U::Milli, U::Feet);
        u.getName(false);
        qvxtest::LogToString log;
        EXPECT_FALSE(u.readNative(in));
        expectUnits(u, U::NoPrefix, U::Unspecified);
        EXPECT_STREQ(u.name.narrow, "Milli Feet");
        EXPECT_EQ(log.str().rfind("[Warning]:", 0), 0u) << log.str();
    }
}

TEST(SpTlengthUNITS, ShowCurrentUnits)
{
    const U milli(U::Milli, U::Meters);
    const U unspecified;
    struct Case {
        const U* units;
        const char* line;
    };
    const Case cases[] = {
        {&milli, "Current Units is Milli Meters\n"},
        {nullptr, "Current Units is Inches\n"},
        {&unspecified, "No Units specified.  Default to Inches.\n"},
    };
    for (const Case& c : cases) {
        qvxtest::LogToString log;
        showCurrentUnits(c.units);
        EXPECT_EQ(log.str(), c.line);
    }
}
