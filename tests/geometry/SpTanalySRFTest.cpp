// Analytic surface forms: native records against byte layouts assembled field by field from the
// record table, damaged records, transformation, comparison, apex handling and points by angle.
#include "geometry/SpTanalySRF.h"

#include "CurveFixtures.h"
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Little-endian bytes appended in the order of the record table.
struct Bytes {
    // Grows as fields are put. Since the put functions return the object itself, a whole record
    // can be written as one chain.
    std::vector<uint8_t> data;
    // The type of the argument sets the number of bytes, so a bare literal could end up with the
    // wrong width. The named functions below fix it at 4, 8 or 1.
    template <class T>
    Bytes& put(T v)
    {
        uint8_t b[sizeof(T)];
        // Copies the bytes as they lie in memory, so the little-endian order holds on a
        // little-endian host.
        std::memcpy(b, &v, sizeof(T));
        data.insert(data.end(), b, b + sizeof(T));
        return *this;
    }
    Bytes& i32(int32_t v) { return put(v); }
    Bytes& f64(double v) { return put(v); }
    Bytes& u8(uint8_t v) { return put(v); }
    Bytes& p3(const double* p) { return f64(p[0]).f64(p[1]).f64(p[2]); }
};

std::vector<uint8_t> written(const SpTanalySRF& form)
{
    // The buffer belongs to the stream, which ends with this function, so the bytes are copied
    // into a vector before returning.
    SpTdbWRITEstream out(nullptr);
    form.writeNative(out);
    auto b = out.buffer();
    return {b.begin(), b.end()};
}

// Reads a record; reports how many bytes were consumed.
std::unique_ptr<SpTanalySRF> readBack(const std::vector<uint8_t>& bytes, uint64_t* consumed = nullptr)
{
    SpTdbREADstream in(bytes.data(), bytes.size());
    std::unique_ptr<SpTanalySRF> form(SpTanalySRF::readNative(in));
    // The offset is taken whether or not a form came back, so tests can also check how far the
    // reader went into a record it refused.
    if (consumed) *consumed = in.offset();
    return form;
}

// These coordinates are exact in binary and all different, so a swapped field shows up in the byte
// comparison.
const double O[3] = {1.5, -2.25, 3.125};
const double Z[3] = {0.0, 0.0, 1.0};
const double X[3] = {1.0, 0.0, 0.0};
const double Y[3] = {0.0, 1.0, 0.0};
// A unit vector, since 0.36 + 0.64 = 1, slanted against x and z. It is perpendicular to Y, which
// serves as the major direction wherever an elliptic form has D as its axis.
const double D[3] = {0.6, 0.0, 0.8};

// One form with its expected record. Both functions build afresh on every call; make hands over a
// new object that the caller has to delete, and size is stated separately to guard the byte list
// itself.
struct GoldenCase {
    const char* name;
    std::function<SpTanalySRF*()> make;
    std::function<Bytes()> bytes;
    size_t size;
};

std::vector<GoldenCase> goldenCases()
{
    // Records open with the type code, a distinct power of two from 2 to 512, followed by the form
    // flag. For the plane the size is 4 + 4 + 24 + 24 + 1 = 57: its x direction is not stored and
    // its ortho flag takes one byte. The other forms end in a row index of four bytes.
    return {
        {"plane", [] { return new SpTplane(O, D, Y, 1, 7); },
         [] { return Bytes().i32(2).i32(7).p3(O).p3(D).u8(1); }, 57},
        {"sphere", [] { return new SpTsphere(O, 4.5, D, 1); },
         [] { return Bytes().i32(4).i32(1).p3(O).f64(4.5).p3(D).i32(1); }, 68},
        {"torus", [] { return new SpTtorus(O, D, -6.0, 1.25, 1); },
         [] { return Bytes().i32(8).i32(1).p3(O).p3(D).f64(-6.0).f64(1.25).i32(1); }, 76},
        {"circular cylinder", [] { return new SpTcirCYLINDER(O, D, 2.5, 0); },
         [] { return Bytes().i32(16).i32(1).p3(O).p3(D).f64(2.5).i32(0); }, 68},
        {"elliptic cylinder", [] { return new SpTellCYLINDER(O, Y, 3.0, 2.0, D, 1); },
         [] { return Bytes().i32(32).i32(1).p3(O).p3(Y).f64(3.0).f64(2.0).p3(D).i32(1); }, 100},
        {"circular cone", [] { return new SpTcirCONE(O, 2.0, 0.25, D, 1); },
         [] { return Bytes().i32(64).i32(1).p3(O).f64(2.0).f64(0.25).p3(D).i32(1); }, 76},
        {"elliptic cone", [] { return new SpTellCONE(O, Y, 3.0, 2.0, 0.5, 0.375, D, 0); },
         [] { return Bytes().i32(128).i32(1).p3(O).p3(Y).f64(3.0).f64(2.0).f64(0.5).f64(0.375).p3(D).i32(0); },
         116},
        {"revolution", [] { return new SpTrevolveSRF(O, D, 1); },
         [] { return Bytes().i32(256).i32(1).p3(O).p3(D).i32(1); }, 60},
        {"extrusion", [] { return new SpTextrudeSRF(D, 1); }, [] { return Bytes().i32(512).i32(1).p3(D).i32(1); }, 36},
    };
}

TEST(SpTanalySRFTest, NativeRecordsMatchTheTableAndReadBackExactly)
{
    for (const GoldenCase& c : goldenCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SpTanalySRF> form(c.make());
        const std::vector<uint8_t> golden = c.bytes().data;
        // Checked first, so a slip in the expected bytes is reported as such and not as a fault of
        // the writer.
        ASSERT_EQ(golden.size(), c.size);
        EXPECT_EQ(written(*form), golden);
        uint64_t consumed = 0;
        // Reads the hand-assembled bytes and not the written ones, so an error made alike in
        // writer and reader cannot cancel out.
        std::unique_ptr<SpTanalySRF> back = readBack(golden, &consumed);
        ASSERT_TRUE(back);
        // Records follow one another in a stream, so reading a byte too few or too many would
        // spoil whatever comes next.
        EXPECT_EQ(consumed, c.size);
        EXPECT_EQ(back->count, 0);
        EXPECT_EQ(back->type, form->type);
        // Writing the form again compares the stored fields together, bit for bit, without naming
        // them for each type.
        EXPECT_EQ(written(*back), golden);
    }
}

TEST(SpTanalySRFTest, ReaderSetsTheDefaultsOfUnstoredFields)
{
    SpTtorus torus(O, D, 5.0, 1.0, 1);
    // Set to the opposite of what the reader is expected to give. The record has no place for this
    // field, so it must come back as 0.
    torus.tubeTurnsWithSpine = 1;
    auto t = readBack(written(torus));
    ASSERT_TRUE(t);
    const auto& tb = static_cast<const SpTtorus&>(*t);
    EXPECT_EQ(tb.majorRadius, 5.0);
    EXPECT_EQ(tb.minorRadius, 1.0);
    EXPECT_EQ(tb.rowIndex, 1);
    EXPECT_EQ(tb.tubeTurnsWithSpine, 0);

    // The x direction handed in is Y, but it is not part of the record; the reader puts (1, 0, 0)
    // in its place.
    SpTplane plane(O, Z, Y, 0, 1);
    auto p = readBack(written(plane));
    ASSERT_TRUE(p);
    const auto& pb = static_cast<const SpTplane&>(*p);
    EXPECT_EQ(pb.xDirection[0], 1.0);
    EXPECT_EQ(pb.xDirection[1], 0.0);
    EXPECT_EQ(pb.orthoFlag, 0);

    // A cone record of 76 bytes is filled by type, flag, point, radius, angle, axis and row index.
    // The two flags changed below have no room in it and must return to 0 and 1.
    SpTcirCONE cone(O, 2.0, 0.25, D, 1);
    cone.rulingsReversed = 1;
    cone.turnsWithAxis = 0;
    auto c = readBack(written(cone));
    ASSERT_TRUE(c);
    EXPECT_EQ(static_cast<const SpTcirCONE&>(*c).rulingsReversed, 0);
    EXPECT_EQ(static_cast<const SpTcirCONE&>(*c).turnsWithAxis, 1);
}

TEST(SpTanalySRFTest, CodesThatNameNoFormConsumeFourBytes)
{
    // 1 and 1024 lie just outside the range of codes, 3 has two bits set, and 0 and -2 are no
    // single positive bit.
    for (int32_t code : {1, 3, 0, 1024, -2}) {
        // More data follows the code, so the refusal is due to the code and not to a stream that
        // ends early.
        const std::vector<uint8_t> bytes = Bytes().i32(code).i32(1).f64(2.0).data;
        qvxtest::LogToString log;
        uint64_t consumed = 0;
        EXPECT_FALSE(readBack(bytes, &consumed)) << code;
        // Only the code itself has been read, which leaves the stream at the first byte after it.
        EXPECT_EQ(consumed, 4u) << code;
        // An unknown code is passed over silently, unlike the damaged records of the next test,
        // which leave a warning.
        EXPECT_EQ(log.str(), "") << code;
    }
}

TEST(SpTanalySRFTest, DamagedRecordsDropTheFormWithAWarning)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Three records end too early, two have a row index other than 0 or 1, and two hold a number
    // that is not finite. Apart from the empty one they start with a valid type code, so the
    // reader gets past the check of the code.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"short", [] {
             // Cuts the last two of 68 bytes, so the row index is only half there. The vector is
             // named because both iterators must come from the same object.
             const auto b = Bytes().i32(16).i32(1).p3(O).p3(D).f64(2.5).i32(0).data;
             return std::vector<uint8_t>(b.begin(), b.end() - 2);
         }()},
        {"type only", Bytes().i32(4).data},
        {"empty", {}},
        {"row index 2", Bytes().i32(16).i32(1).p3(O).p3(D).f64(2.5).i32(2).data},
        {"row index -1", Bytes().i32(256).i32(1).p3(O).p3(D).i32(-1).data},
        {"NaN radius", Bytes().i32(4).i32(1).p3(O).f64(nan).p3(D).i32(0).data},
        {"infinite point", Bytes().i32(512).i32(1).f64(inf).f64(0).f64(1).i32(0).data},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        qvxtest::LogToString log;
        EXPECT_FALSE(readBack(bytes));
        // Checks a fixed part of the message only, so the rest of its wording can change without
        // breaking the test.
        EXPECT_NE(log.str().find("Analytic surface record"), std::string::npos);
    }
}

TEST(SpTanalySRFTest, CloneCopiesFieldsButNotTheProfile)
{
    SpTrevolveSRF rev(O, D, 1);
    // The golden records show 1 for a newly built revolution, so 0 proves that the clone copies
    // the flag and does not just construct it anew.
    rev.formFlag = 0;
    auto* profile = qvxtest::makeCurve(1, {0, 0, 1, 1}, {1, 0, 0, 2, 0, 1}, false, false);
    rev.setProfile(profile);
    // The surface now holds a counted reference to the curve, so the test keeps a plain pointer
    // and does not delete it.
    EXPECT_EQ(profile->count, 1);
    std::unique_ptr<SpTanalySRF> copy(rev.clone());
    const auto& c = static_cast<const SpTrevolveSRF&>(*copy);
    // The clone starts without a profile, so the curve is not shared; code that needs one has to
    // call setProfile on the copy.
    EXPECT_EQ(c.profile, nullptr);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.formFlag, 0);
    EXPECT_EQ(c.rowIndex, 1);
    EXPECT_EQ(std::memcmp(c.axisPoint, O, sizeof O), 0);
    EXPECT_EQ(std::memcmp(c.axis, D, sizeof D), 0);
}

TEST(SpTanalySRFTest, UniformScaleScalesRadiiAndKeepsAngles)
{
    const SpTviewMATRIX twice(2.0, 2.0, 2.0);
    SpTsphere sphere(O, 4.5, D, 0);
    SpTellCYLINDER ell(O, Y, 3.0, 2.0, D, 0);
    SpTcirCONE cone(O, 2.0, 0.25, D, 1);
    SpTtorus torus(O, D, 5.0, 1.0, 0);
    // The calls go through base pointers, so they reach the transform of the actual type, as they
    // would in code that knows only the base class.
    for (SpTanalySRF* f : std::initializer_list<SpTanalySRF*>{&sphere, &ell, &cone, &torus}) f->transform(twice);
    EXPECT_DOUBLE_EQ(sphere.radius, 9.0);
    EXPECT_DOUBLE_EQ(sphere.centre[0], 3.0);
    EXPECT_DOUBLE_EQ(ell.majorRadius, 6.0);
    EXPECT_DOUBLE_EQ(ell.minorRadius, 4.0);
    EXPECT_DOUBLE_EQ(cone.baseRadius, 4.0);
    // Compared exactly: an even scale leaves the angle as it is, so it should not be recomputed
    // from scaled lengths.
    EXPECT_EQ(cone.halfAngle, 0.25);
    EXPECT_DOUBLE_EQ(torus.majorRadius, 10.0);
    EXPECT_DOUBLE_EQ(torus.minorRadius, 2.0);
    // The axis scaled by 2 would be (1.2, 0, 1.6) with length 2, so it has to be brought back to
    // unit length.
    EXPECT_NEAR(std::hypot(cone.axis[0], cone.axis[1], cone.axis[2]), 1.0, 1e-15);
    EXPECT_NEAR(std::hypot(ell.majorDirection[0], ell.majorDirection[1], ell.majorDirection[2]), 1.0, 1e-15);
}

TEST(SpTanalySRFTest, RotationMovesPointsAndDirectionsAndKeepsRadiiBitIdentical)
{
    // A quarter turn about z through the origin: (x, y, z) -> (-y, x, z).
    const SpTviewMATRIX turn(kPi / 2, 2);
    const double radius = 0.1 + 0.2; // not representable exactly: any rescaling would show
    SpTcirCYLINDER cyl(O, X, radius, 0);
    cyl.transform(turn);
    EXPECT_EQ(cyl.radius, radius);
    // The axis point (1.5, -2.25, 3.125) goes to (2.25, 1.5, 3.125). The margins are there because
    // the sine and cosine of a rounded quarter turn are not exactly 1 and 0.
    EXPECT_NEAR(cyl.axisPoint[0], 2.25, 1e-12);
    EXPECT_NEAR(cyl.axisPoint[1], 1.5, 1e-12);
    EXPECT_NEAR(cyl.axisPoint[2], 3.125, 1e-12);
    EXPECT_NEAR(cyl.axis[0], 0.0, 1e-15);
    EXPECT_NEAR(cyl.axis[1], 1.0, 1e-15);

    SpTplane plane(O, X, Y, 1, 1);
    // A pure translation: the origin goes from 3.125 to 13.125 while the normal must not pick up
    // the offset.
    plane.transform(SpTviewMATRIX::makeTranslation(0.0, 0.0, 10.0));
    EXPECT_DOUBLE_EQ(plane.origin[2], 13.125);
    EXPECT_DOUBLE_EQ(plane.normal[0], 1.0);
}

TEST(SpTanalySRFTest, RevolutionTransformMovesItsProfile)
{
    SpTrevolveSRF rev(O, Z, 0);
    auto* profile = qvxtest::makeCurve(1, {0, 0, 1, 1}, {1, 0, 0, 2, 0, 1}, false, false);
    rev.setProfile(profile);
    // Axis and profile have to move together. Were the curve left behind, its distance from the
    // axis would change, and with it the shape of the surface.
    rev.transform(SpTviewMATRIX::makeTranslation(0.0, 5.0, 0.0));
    double p[3];
    rev.profile->getControlPoint(1, p);
    // The control point (2, 0, 1) arrives at y = 5, and the axis point goes from -2.25 to 2.75,
    // the same shift of 5.
    EXPECT_DOUBLE_EQ(p[1], 5.0);
    EXPECT_DOUBLE_EQ(rev.axisPoint[1], 2.75);
}

// One pair of surfaces with the expected verdict. Flag 1 lets opposite axes or normals count as
// equal where the form allows it; 0 demands the same sense.
struct SameCase {
    const char* name;
    std::function<SpTanalySRF*()> a;
    std::function<SpTanalySRF*()> b;
    int flags;
    bool same;
};

TEST(SpTanalySRFTest, SameSurfaceRules)
{
    const double minusZ[3] = {0, 0, -1};
    const double shifted[3] = {O[0] + 3 * D[0], O[1] + 3 * D[1], O[2] + 3 * D[2]}; // along the axis
    // Moves the point by 0.01 along x. Seen across the axis D that is 0.01 * 0.8 = 0.008, still
    // eight times the linear accuracy; on a plane with normal z it stays within the plane.
    const double off[3] = {O[0] + 0.01, O[1], O[2]};
    // The lambdas refer to the arrays above, so the list must not outlive this function. The cone
    // with a shifted base keeps its apex: 3 along the axis costs 3 * tan(0.25), about 0.77, of the
    // radius 2. Opposite cones stay different even with flag 1, because they open the other way.
    // Spheres and cylinders with different row indices still count as the same surface.
    const std::vector<SameCase> cases = {
        {"cylinders, opposite axes", [] { return new SpTcirCYLINDER(O, Z, 2, 0); },
         [&] { return new SpTcirCYLINDER(O, minusZ, 2, 0); }, 0, false},
        {"cylinders, opposite axes accepted", [] { return new SpTcirCYLINDER(O, Z, 2, 0); },
         [&] { return new SpTcirCYLINDER(O, minusZ, 2, 1); }, 1, true},
        {"cylinders, axis point moved along the axis", [] { return new SpTcirCYLINDER(O, D, 2, 0); },
         [&] { return new SpTcirCYLINDER(shifted, D, 2, 0); }, 0, true},
        {"cylinders, axis moved aside", [] { return new SpTcirCYLINDER(O, D, 2, 0); },
         [&] { return new SpTcirCYLINDER(off, D, 2, 0); }, 0, false},
        {"cones, opposite axes", [] { return new SpTcirCONE(O, 2, 0.3, Z, 0); },
         [&] { return new SpTcirCONE(O, 2, 0.3, minusZ, 0); }, 1, false},
        {"cones, same apex from another base", [] { return new SpTcirCONE(O, 2, 0.25, D, 0); },
         [&] { return new SpTcirCONE(shifted, 2 - 3 * std::tan(0.25), 0.25, D, 0); }, 0, true},
        {"tori, different axes", [] { return new SpTtorus(O, Z, 5, 1, 0); },
         [&] { return new SpTtorus(O, D, 5, 1, 0); }, 0, true},
        {"tori, other minor radius", [] { return new SpTtorus(O, Z, 5, 1, 0); },
         [&] { return new SpTtorus(O, Z, 5, 1.1, 0); }, 0, false},
        {"planes, opposite normals", [] { return new SpTplane(O, Z, X, 1, 1); },
         [&] { return new SpTplane(off, minusZ, X, 1, 1); }, 0, false},
        {"planes, opposite normals accepted", [] { return new SpTplane(O, Z, X, 1, 1); },
         [&] { return new SpTplane(off, minusZ, Y, 1, 1); }, 1, true},
        {"sphere and cylinder", [] { return new SpTsphere(O, 2, Z, 0); },
         [&] { return new SpTcirCYLINDER(O, Z, 2, 0); }, 1, false},
        {"revolutions", [] { return new SpTrevolveSRF(O, Z, 0); },
         [&] { return new SpTrevolveSRF(O, Z, 0); }, 1, false},
        {"elliptic cones, opposite axes", [] { return new SpTellCONE(O, X, 3, 2, 0.5, 0.4, Z, 0); },
         [&] { return new SpTellCONE(O, X, 3, 2, 0.5, 0.4, minusZ, 0); }, 1, false},
        {"elliptic cylinders", [] { return new SpTellCYLINDER(O, X, 3, 2, D, 0); },
         [&] { return new SpTellCYLINDER(shifted, Y, 3, 2, D, 1); }, 0, true},
        {"spheres", [] { return new SpTsphere(O, 2, Z, 0); }, [&] { return new SpTsphere(O, 2, D, 1); }, 0, true},
    };
    SpTtolerances tol;
    tol.pushScale(10.0);
    tol.pushAccuracy(1e-4); // linear accuracy 1e-3
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case and owned here, so the two surfaces are released before the
        // next case begins.
        std::unique_ptr<SpTanalySRF> a(c.a()), b(c.b());
        EXPECT_EQ(a->isSameSurface(*b, tol, c.flags), c.same);
    }
}

TEST(SpTanalySRFTest, ConeWithoutHalfAngleHasNoApexAndComparesAsCylinder)
{
    // The apex lies at radius / tan(half angle) from the base, which does not exist for a half
    // angle of 0.
    SpTcirCONE flat(O, 2.0, 0.0, Z, 0);
    double apex[3] = {7, 7, 7};
    EXPECT_FALSE(flat.apex(apex));
    // A refused apex leaves the output as it was, so callers must test the result before using the
    // point.
    EXPECT_EQ(apex[0], 7.0);
    // Even with radius 0, where the base has shrunk to a point, an angle of 0 gives no apex.
    SpTcirCONE point(O, 0.0, 0.0, Z, 0);
    EXPECT_FALSE(point.apex(apex));
    // One of the two half angles being 0 is enough to leave an elliptic cone without an apex.
    SpTellCONE ell(O, X, 3.0, 2.0, 0.0, 0.3, Z, 0);
    EXPECT_FALSE(ell.apex(apex));

    SpTtolerances tol;
    tol.pushScale(1.0);
    tol.pushAccuracy(1e-6);
    // The last cone differs by an angle of only 1e-8, yet has an apex about 2e8 away. It must not
    // match the cone without one, however close the angles are.
    SpTcirCONE same(O, 2.0, 0.0, Z, 0), wider(O, 2.5, 0.0, Z, 0), real(O, 2.0, 1e-8, Z, 0);
    EXPECT_TRUE(flat.isSameSurface(same, tol, 0));
    EXPECT_FALSE(flat.isSameSurface(wider, tol, 0));
    EXPECT_FALSE(flat.isSameSurface(real, tol, 0));

    // Without an apex there is nothing to keep away from, so centre and radius must come through
    // unchanged.
    flat.keepBaseOffApex();
    EXPECT_EQ(flat.baseRadius, 2.0);
    EXPECT_EQ(flat.baseCentre[2], O[2]);
}

TEST(SpTanalySRFTest, ApexAndKeepingTheBaseOffIt)
{
    const double h = 0.5;
    // The radius is chosen so that radius / tan(h) = 3, which puts the apex exactly 3 along the
    // axis from the base.
    SpTcirCONE cone(O, 3.0 * std::tan(h), h, D, 0);
    double apex[3];
    ASSERT_TRUE(cone.apex(apex));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(apex[k], O[k] + 3.0 * D[k], 1e-14);

    // Base circle 5e-5 from the apex: moved 5e-5 further away.
    SpTcirCONE close(O, 5e-5 * std::tan(h), h, D, 0);
    // The base moves back against the axis until it is 1e-4 from the apex, and the radius grows in
    // step to tan(h) * 1e-4.
    close.keepBaseOffApex();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(close.baseCentre[k], O[k] - 5e-5 * D[k], 1e-15);
    EXPECT_DOUBLE_EQ(close.baseRadius, std::tan(h) * 1e-4);
    // The apex must not have moved: changing the base centre without matching the radius would
    // describe a different cone.
    ASSERT_TRUE(close.apex(apex));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(apex[k], O[k] + 5e-5 * D[k], 1e-15);

    // At 2e-4 the base is already beyond the distance of 1e-4, so the cone must stay the same bit
    // for bit.
    SpTcirCONE far(O, 2e-4 * std::tan(h), h, D, 0);
    const SpTcirCONE before(far);
    far.keepBaseOffApex();
    EXPECT_EQ(std::memcmp(far.baseCentre, before.baseCentre, sizeof O), 0);
    EXPECT_EQ(far.baseRadius, before.baseRadius);

    // Both radii belong to the same apex, 4e-5 from the base. The base therefore moves by the
    // missing 6e-5, and each radius is set from its own half angle.
    SpTellCONE ell(O, X, 4e-5 * std::tan(0.5), 4e-5 * std::tan(0.3), 0.5, 0.3, Z, 0);
    ell.keepBaseOffApex();
    EXPECT_NEAR(ell.baseCentre[2], O[2] - 6e-5, 1e-15);
    EXPECT_DOUBLE_EQ(ell.majorRadius, std::tan(0.5) * 1e-4);
    EXPECT_DOUBLE_EQ(ell.minorRadius, std::tan(0.3) * 1e-4);
}

TEST(SpTanalySRFTest, PointsAtAngles)
{
    SpTsphere sphere(O, 2.0, Z, 0);
    // Pairs hold u, the turn about the axis from the reference direction, then v, the height
    // angle. At v = 90 degrees the point is the pole, whatever u is.
    const double top[2] = {0.0, kPi / 2};
    double P[3], N[3];
    sphere.pointAtAngles(top, X, P, N);
    EXPECT_NEAR(P[0], O[0], 1e-15);
    EXPECT_NEAR(P[2], O[2] + 2.0, 1e-15);
    EXPECT_NEAR(N[2], 1.0, 1e-15);

    // Torus about z: at u = 90 degrees, v = 0 the outer equator point on +y; v = 90 on top of the tube.
    SpTtorus torus(O, Z, 5.0, 1.0, 0);
    const double side[2] = {kPi / 2, 0.0}, over[2] = {0.0, kPi / 2};
    torus.pointAtAngles(side, X, P, N);
    EXPECT_NEAR(P[0], O[0], 1e-14);
    // On the outer equator the distance from the axis is 5 + 1 = 6; on top of the tube it is 5,
    // with the height raised by the tube radius 1.
    EXPECT_NEAR(P[1], O[1] + 6.0, 1e-14);
    EXPECT_NEAR(N[1], 1.0, 1e-15);
    // The normal is optional: a null pointer asks for the point alone.
    torus.pointAtAngles(over, X, P, nullptr);
    EXPECT_NEAR(P[0], O[0] + 5.0, 1e-14);
    EXPECT_NEAR(P[2], O[2] + 1.0, 1e-14);

    SpTcirCYLINDER cyl(O, Z, 1.0, 0);
    // A marker value. Cylinders give no point by two angles, and the call must leave the output
    // untouched.
    P[0] = 99.0;
    cyl.pointAtAngles(top, X, P, N);
    EXPECT_EQ(P[0], 99.0);
}

TEST(SpTanalySRFTest, AxesRowIndicesAndFrames)
{
    SpTcirCONE cone(O, 1.0, 0.3, D, 1);
    const double *p = nullptr, *d = nullptr;
    ASSERT_TRUE(cone.axisOf(&p, &d));
    // The pointers lead into the cone itself and are not copies, so they hold only while the cone
    // exists and follow later changes to it.
    EXPECT_EQ(p, cone.baseCentre);
    EXPECT_EQ(d, cone.axis);
    SpTplane plane(O, Z, X, 1, 1);
    EXPECT_FALSE(plane.axisOf(&p, &d));
    SpTextrudeSRF ext(D, 0);
    EXPECT_FALSE(ext.axisOf(&p, &d));

    // A plane has no row index and reports -1; flipping must not turn that into a 0 or 1.
    EXPECT_EQ(plane.getRowIndex(), -1);
    plane.flipRowIndex();
    EXPECT_EQ(plane.getRowIndex(), -1);
    EXPECT_EQ(cone.getRowIndex(), 1);
    cone.flipRowIndex();
    EXPECT_EQ(cone.getRowIndex(), 0);

    // z (0, 0, 2), x (1, 1, 0) slanted: z normalised, x made perpendicular, y completes.
    double frame[12] = {9, 8, 7, 1, 1, 0, 5, 5, 5, 0, 0, 2};
    // The twelve numbers are origin, x, y and z. The y passed in, (5, 5, 5), has no influence: it
    // is replaced by z x x, and the origin is left as it is.
    orthonormalizeFrame(frame);
    const double expected[12] = {9, 8, 7, std::sqrt(0.5), std::sqrt(0.5), 0, -std::sqrt(0.5), std::sqrt(0.5), 0,
                                 0, 0, 1};
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(frame[k], expected[k], 1e-15) << k;

    // The axes are permuted, with x along y and z along x, so taking the normal or the x direction
    // from the wrong triple would show.
    const double f[12] = {1, 2, 3, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    SpTplane fromFrame(f);
    EXPECT_EQ(fromFrame.normal[0], 1.0);
    EXPECT_EQ(fromFrame.xDirection[1], 1.0);
    EXPECT_EQ(fromFrame.origin[2], 3.0);
    EXPECT_EQ(fromFrame.orthoFlag, 1);
    EXPECT_EQ(fromFrame.formFlag, 1);
}

TEST(SpTanalySRFTest, PlaneOfABilinearPatch)
{
    // Corners (0,0,1), (2,0,1), (0,3,1), (2,3,1): u fastest.
    const int n[2] = {1, 1}, p[2] = {1, 1};
    double* block = new double[SpTgeomBSPLsrf::blockSize(1, 1, 1, 1, 3)];
    // Four knots in u, four in v, then four points of three coordinates: 4 + 4 + 12 = 20 numbers,
    // the size of the block.
    const double data[] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 2, 0, 1, 0, 3, 1, 2, 3, 1};
    std::copy(std::begin(data), std::end(data), block);
    SpTrefHOLDER<SpTgeomBSPLsrf> s(new SpTgeomBSPLsrf(n, p, 1, block, 0, 0, 0));
    SpTplane plane(*s);
    // The origin is the middle of the four corners: (0 + 2) / 2 = 1 and (0 + 3) / 2 = 1.5. The x
    // direction follows u, and u x v gives the normal +z.
    EXPECT_EQ(plane.origin[0], 1.0);
    EXPECT_EQ(plane.origin[1], 1.5);
    EXPECT_EQ(plane.origin[2], 1.0);
    EXPECT_EQ(plane.normal[2], 1.0);
    EXPECT_EQ(plane.xDirection[0], 1.0);
    EXPECT_EQ(plane.orthoFlag, 1);
    EXPECT_EQ(plane.formFlag, 1);

    // A surface that carries a plane gives that plane.
    s->setAnalyticForm(new SpTplane(O, D, Y, 0, 3), true);
    SpTplane attached(*s);
    // The attached plane takes precedence over the corners, which would again have given x = 1;
    // its ortho flag of 0 is carried over as well.
    EXPECT_EQ(attached.origin[0], O[0]);
    EXPECT_EQ(attached.normal[2], D[2]);
    EXPECT_EQ(attached.orthoFlag, 0);
}

// The patch over a face's boundary box: the box's corners projected into the plane, 5 % wider on
// every side; the box's flat z plays no part, and an empty box gives no patch.
TEST(SpTanalySRFTest, PlanePatchCoversTheBoundaryBox)
{
    // The plane's x direction runs along y, so the patch's own axes are swapped against those of
    // the box. Sizes assigned to the wrong axis would show, because the box is 10 by 4.
    const double origin[3] = {1, 1, 2}, up[3] = {0, 0, 1}, alongY[3] = {0, 1, 0};
    const SpTplane plane(origin, up, alongY, 1, 1);
    // A new box is empty, as the last check of this test relies on; it gains its extent from the
    // two points added below.
    SpTboxREC box;
    const double a[3] = {0, 0, 2}, b[3] = {10, 4, 2};
    extendBoxByPoint(&box, a);
    extendBoxByPoint(&box, b);
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(plane.makePatch(box));
    ASSERT_TRUE(patch);
    // Starts inverted so that the first corner sets both limits. Taking extremes makes the test
    // independent of which patch corner lands where.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 1; ++j) {
            double p[3];
            patch->cornerPoint(i, j, p);
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        }
    // Five percent of 10 is 0.5 and of 4 is 0.2, added on both sides. In z both limits stay at the
    // plane's height of 2.
    const double wantLo[3] = {-0.5, -0.2, 2}, wantHi[3] = {10.5, 4.2, 2};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lo[k], wantLo[k], 1e-12) << k;
        EXPECT_NEAR(hi[k], wantHi[k], 1e-12) << k;
    }
    EXPECT_EQ(plane.makePatch(SpTboxREC()), nullptr);
}

} // namespace
