// Model curves and surfaces written as STEP geometry: the entity chosen for each kind, with and
// without write-as-splines; hand-written text for the B-spline records and trims; every written
// record read back through our reader and converters and compared by sampling; the reversed
// flag against the normal the file's surface has by its definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "StepTestSupport.h"
#include "StepWriteSupport.h"
#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/RevolvedSurfaces.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTlayer.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepRECORDS.h"
#include "step/SpTwritePRESstyleASS.h"
#include "step/SpTwriteSTEP.h"
#include "step/StepCurveConversion.h"
#include "step/StepSurfaceConversion.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

using CurveRef = SpTrefHOLDER<SpTgeomBSPLcrv>;
using SurfaceRef = SpTrefHOLDER<SpTgeomBSPLsrf>;

std::string schemaPath()
{
    return (qvxtest::dataDir() / "stepschema").string();
}

// Sets the global write-as-splines option for one scope and puts the former value back when it
// ends, also when a failed ASSERT leaves the test early. Copying is deleted because a second copy
// would restore the option a second time, perhaps over a later setting.
class SplinesOnly {
public:
    // The member initializer reads the option before the constructor body overwrites it; reading
    // it in the body after the assignment would save the new value.
    explicit SplinesOnly(bool on) : saved(translatorOptions.writeAsSplines) { translatorOptions.writeAsSplines = on; }
    ~SplinesOnly() { translatorOptions.writeAsSplines = saved; }
    SplinesOnly(const SplinesOnly&) = delete;
    SplinesOnly& operator=(const SplinesOnly&) = delete;

private:
    uint8_t saved;
};

// What one write leaves behind: the whole output text, the instance number the write returned, and
// the reversed flag it set. The flag stays false for writes that do not touch it.
struct Written {
    std::string text;
    int32_t id = 0;
    bool reversed = false;
};

// Runs one write against a fresh in-memory writer, so instance numbers start again for each call
// and the expected texts can name them outright. The callback returns the number of the record
// under test and may set the flag it is handed.
Written writeWith(const std::function<int32_t(SpTwriteSTEP&, bool&)>& write)
{
    std::ostringstream out;
    Written result;
    {
        // The writer lives in a block of its own, so it is gone before the stream's text is taken
        // and before the stream itself is destroyed.
        SpTwriteSTEP w(&out, stepProtocolAp214, schemaPath().c_str());
        EXPECT_TRUE(w.nameTableLoaded);
        result.id = write(w, result.reversed);
        // The returned record has to be the last one written: records it refers to come before it
        // and nothing follows. A curve on three points returns 4, so the next free number must be
        // 5.
        EXPECT_EQ(static_cast<int32_t>(w.nextInstance), result.id + 1);
    }
    result.text = out.str();
    return result;
}

// The largest distance from samples of a to b.
double sampledDeviation(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, double size)
{
    // The measure runs one way only: if a covers just a part of b, the result is still 0. A caller
    // that needs both curves to cover each other has to call it twice with the arguments swapped.
    // A failed search gives 1e300, which is above every tolerance used here.
    double worst = 0;
    for (int i = 0; i <= 24; ++i) {
        // Dividing by 24.0 keeps the fraction in floating point, and i running to 24 inclusive
        // puts samples on both ends of the range, 25 in all.
        const double t = a.rangeStart() + i / 24.0 * (a.rangeEnd() - a.rangeStart());
        double p[3], foot[3], s = 0, d = 1.7976931348623157e308;
        a.evalDerivs(t, 0, p, false, false);
        if (closestPoint(b, p, &s, foot, &d, toleranceSettings, size) != kGeomFound)
            return 1e300;
        worst = std::max(worst, d);
    }
    return worst;
}

// The same one-way measure for surfaces, on a 9 by 9 grid that includes the borders of the
// parameter range. A part of b that a does not reach goes unnoticed.
double sampledDeviation(SpTgeomBSPLsrf& a, SpTgeomBSPLsrf& b, double size)
{
    double worst = 0;
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) {
            const double u = a.rangeStart(0) + i / 8.0 * (a.rangeEnd(0) - a.rangeStart(0));
            const double v = a.rangeStart(1) + j / 8.0 * (a.rangeEnd(1) - a.rangeStart(1));
            double p[3], uv[2] = {0, 0}, foot[3], d = 1.7976931348623157e308;
            a.evalDerivs(u, v, 0, p, nullptr, false);
            // The search returns a set of bits, so failure is tested with a mask; other bits may
            // be set on a result that is still good to use.
            const int found = closestPoint(b, p, uv, foot, &d, toleranceSettings, size, nullptr, nullptr, nullptr,
                                           nullptr, true);
            if (found & kSearchFailureBits)
                return 1e300;
            worst = std::max(worst, d);
        }
    }
    return worst;
}

// Reads the records back as an exchange file whose plane angles are radians, as the writer's
// contexts say.
struct ReadBack : qvxtest::ParsedStepData {
    // The factor is set after the base class has parsed the text, since the context belongs to the
    // base. With 1.0 an angle counts as it stands in the file: 1.5707963267949 is a quarter turn.
    explicit ReadBack(const std::string& text) : ParsedStepData(text) { ctx.angleFactor = 1.0; }
};

// Builds a non-rational cubic in space from plain arrays. The knot array must hold count + 4
// values, the number of points plus the degree plus one, so 5 points need 9 knots; nothing checks
// this. The caller takes the new curve, and each use here hands it on at once to a holder or an
// entity.
SpTgeomBSPLcrv* cubic(const double (*points)[3], int count, const double* knots)
{
    auto* c = new SpTgeomBSPLcrv(count - 1, 3, 1, 0);
    // Copies count + 4 knots straight into the curve's own storage, so the curve must have been
    // created with the matching point count and degree first.
    std::copy(knots, knots + count + 4, c->knots());
    for (int i = 0; i < count; ++i)
        c->setControlPoint(i, points[i]);
    return c;
}

const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
constexpr double kPi = 3.141592653589793;

} // namespace

// Each table row is built, written, searched for texts that must and must not occur, then read
// back and compared with the model curve by distance. The text checks pin the choice of entity;
// the distances show that its numbers describe the same shape.
TEST(StepGeometryWriter, CurvesChooseTheirEntityAndReadBack)
{
    installAlgorithmHooks();
    qvxtest::PlainStrings plain(true);
    // The start point lies 5 from the centre along x, which is the circle's radius, and the tilted
    // axis has length 1 because 0.36 + 0.64 = 1.
    const double C[3] = {1, 2, 3}, start[3] = {6, 2, 3}, tilted[3] = {0, 0.6, 0.8};
    // U has length 4 and V length 2, at right angles to each other, which is where the semi-axes
    // 4. and 2. expected in the ELLIPSE record come from.
    const double U[3] = {4, 0, 0}, V[3] = {0, 0.6 * 2, 0.8 * 2}, A[3] = {-1, 2, 0.5}, B[3] = {3, -1, 2.5};
    const double wiggle[5][3] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 0}, {4, 0, 1}};
    const double clamped[9] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    struct Case {
        const char* what;
        // A factory rather than a finished curve: it runs inside the loop, after the row's spline
        // setting is in force, and its result goes straight into a holder.
        std::function<SpTgeomBSPLcrv*()> make;
        // Passed on to the writer as the closed state. 0 stands for open, 1 for closed and 3 for
        // undetermined; the free cubic with 3 shows it as .U. in its record.
        int32_t closed;
        // Asks for the bounds to be written as a trimmed curve. It is a request only: the free
        // whole circle sets it and still has to come out without TRIMMED_CURVE.
        bool trim;
        bool splines;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // The name goes to the outermost record. An untrimmed circle is CIRCLE('c', but once trimmed
    // the circle has an empty name and TRIMMED_CURVE carries the 'c'. In the rational spline form
    // the name moves to the REPRESENTATION_ITEM part.
    const Case cases[] = {
        {"whole circle of an edge", [&] { return makeCircularArc(C, start, Z, 2 * kPi); }, 1, false, false,
         {"CIRCLE('c',"}, {"TRIMMED_CURVE", "B_SPLINE"}},
        {"quarter circle of a composite",
         [&] { return makeCircularArc(C, start, Z, kPi / 2); }, 0, true, false,
         {"CIRCLE('',",
          "TRIMMED_CURVE('c',#5,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.5707963267949)),.T.,.PARAMETER.)"},
         {"B_SPLINE"}},
        {"free whole circle, closed undetermined", [&] { return makeCircularArc(C, start, tilted, 2 * kPi); }, 3, true,
         false, {"CIRCLE('c',"}, {"TRIMMED_CURVE", "B_SPLINE"}},
        {"arc as splines", [&] { return makeCircularArc(C, start, tilted, 2.5); }, 0, true, true,
         {"RATIONAL_B_SPLINE_CURVE", "REPRESENTATION_ITEM('c')"}, {"CIRCLE", "TRIMMED_CURVE"}},
        {"ellipse arc", [&] { return makeEllipticArcByAngles(C, U, V, 0.3, 2.0); }, 0, true, false,
         {"ELLIPSE('',", ",4.,2.)", "TRIMMED_CURVE('c',"}, {"B_SPLINE"}},
        {"whole ellipse", [&] { return makeEllipticArcByAngles(C, U, V, 0, 2 * kPi); }, 1, false, false,
         {"ELLIPSE('c',"}, {"TRIMMED_CURVE"}},
        {"ellipse as splines", [&] { return makeEllipticArcByAngles(C, U, V, 0.3, 2.0); }, 0, true, true,
         {"RATIONAL_B_SPLINE_CURVE", ".ELLIPTIC_ARC."}, {"ELLIPSE(", "TRIMMED_CURVE"}},
        {"line, trimmed", [&] { return makeLineBspline(A, B, 1, 3, false); }, 0, true, false,
         {"LINE('',", "VECTOR('',#2,1.)", "TRIMMED_CURVE('c',"}, {"B_SPLINE"}},
        {"line, whole", [&] { return makeLineBspline(A, B, 3, 3, true); }, 0, false, false, {"LINE('c',"},
         {"TRIMMED_CURVE", "B_SPLINE"}},
        {"line as splines", [&] { return makeLineBspline(A, B, 1, 3, false); }, 0, true, true,
         {"B_SPLINE_CURVE_WITH_KNOTS('c',1,", ".POLYLINE_FORM."}, {"LINE("}},
        {"free cubic", [&] { return cubic(wiggle, 5, clamped); }, 3, true, false,
         {"B_SPLINE_CURVE_WITH_KNOTS('c',3,(#1,#2,#3,#4,#5),.UNSPECIFIED.,.U.,.F.,(4,1,4),(0.,1.,2.),.UNSPECIFIED.)"},
         {"LINE(", "CIRCLE("}},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so the option is restored after each row and one row's setting
        // cannot reach the next.
        SplinesOnly splines(c.splines);
        CurveRef curve(c.make());
        ASSERT_TRUE(curve) << c.what;
        const Written w = writeWith([&](SpTwriteSTEP& writer, bool&) {
            return writer.writeCurve(*curve, u"c", c.closed, c.trim, false);
        });
        // The unwrapped copy serves the text searches only; the reader below gets the output
        // exactly as the writer produced it.
        const std::string text = qvxtest::unwrapped(w.text);
        for (const char* s : c.present)
            EXPECT_NE(text.find(s), std::string::npos) << c.what << " lacks " << s << "\n" << w.text;
        for (const char* s : c.absent)
            EXPECT_EQ(text.find(s), std::string::npos) << c.what << " has " << s << "\n" << w.text;

        ReadBack back(w.text);
        ASSERT_TRUE(back.ok) << c.what;
        // The lookup uses the number the write returned, so the outermost record is converted, for
        // example the TRIMMED_CURVE and not the circle it trims.
        CurveRef read = CurveRef::adopt(convertWholeStepCurve(back.ctx.entityById(w.id), back.ctx, false));
        ASSERT_TRUE(read) << c.what << "\n" << w.text;
        const double size = curve->largestExtent();
        // The tolerance grows with the curve: an extent of 10 allows 1e-8. This direction holds
        // for every row and shows that the curve read back lies on the model; only the swapped
        // call below can show that no part of the model is missing.
        EXPECT_LE(sampledDeviation(*read, *curve, size), 1e-9 * size) << c.what;
        // An unbounded line reads back as a piece of its own choosing.
        if (text.find("LINE('c'") == std::string::npos)
            EXPECT_LE(sampledDeviation(*curve, *read, size), 1e-9 * size) << c.what;
    }
}

TEST(StepGeometryWriter, BsplineRecordsAsLaidOutByHand)
{
    qvxtest::PlainStrings plain(true);
    SplinesOnly splines(true);
    // Knots 1e-15 apart stay two knot values.
    const double points[6][3] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 0}, {4, 0, 1}, {5, 1, 0}};
    // 1 + 1e-15 is a different double from 1, yet both print as 1., so the record lists the value
    // twice with multiplicity 1 each. The multiplicities 4 + 1 + 1 + 4 still add up to the 10
    // knots that 6 points of degree 3 need; merged, they would read (4,2,4).
    const double knots[10] = {0, 0, 0, 0, 1, 1 + 1e-15, 2, 2, 2, 2};
    CurveRef close(cubic(points, 6, knots));
    const std::string closeText = qvxtest::unwrapped(
        writeWith([&](SpTwriteSTEP& w, bool&) { return w.writeCurve(*close, nullptr, 0, true, false); }).text);
    // The first .F. is the closed state 0 handed to writeCurve, where the free cubic of the test
    // above, with 3, gets .U. in the same place.
    EXPECT_NE(closeText.find(",.F.,.F.,(4,1,1,4),(0.,1.,1.,2.),.UNSPECIFIED.);"), std::string::npos) << closeText;

    // A rational quadratic in the plane, as a parameter-space curve: two coordinates each.
    auto* rational = new SpTgeomBSPLcrv(2, 2, 0, 1);
    // The holder keeps the curve until the test ends, while the raw pointer goes on being used to
    // fill and write it.
    CurveRef hold(rational);
    const double k2[6] = {0, 0, 0, 1, 1, 1};
    std::copy(k2, k2 + 6, rational->knots());
    // Points are stored multiplied by their weight, with the weight last. The middle one, (2, 2,
    // 2), stands for the point (1, 1) with weight 2, and the record must show the divided
    // coordinates and list the weights apart.
    const double homogeneous[3][3] = {{0, 0, 1}, {2, 2, 2}, {2, 0, 1}};
    for (int i = 0; i < 3; ++i)
        std::copy(homogeneous[i], homogeneous[i] + 3, rational->controlPoint(i));
    const std::string text = qvxtest::unwrapped(
        writeWith([&](SpTwriteSTEP& w, bool&) { return w.writeParameterCurve(*rational, u"p"); }).text);
    // Compared as a whole, not searched, so an extra record, a third coordinate or parts in
    // another order would fail the test. The parts of the combined record stand in alphabetical
    // order.
    EXPECT_EQ(text, "#1=CARTESIAN_POINT('',(0.,0.));#2=CARTESIAN_POINT('',(1.,1.));#3=CARTESIAN_POINT('',(2.,0.));"
                    "#4=(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#1,#2,#3),.UNSPECIFIED.,.U.,.F.)"
                    "B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),.UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()"
                    "RATIONAL_B_SPLINE_CURVE((1.,2.,1.))REPRESENTATION_ITEM('p'));");

    // A bilinear patch: one list of points per u index, the rational parts in their order.
    const double corners[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {2, 2, 2, 2}};
    // Four numbers per corner, again multiplied by the weight: (2, 2, 2, 2) is the point (1, 1, 1)
    // with weight 2. It becomes #4, the last point of the second list, and its weight is last in
    // the weight lists too.
    SurfaceRef patch(makeBilinearSurface(&corners[0][0], 2, 2, true));
    bool reversed = true;
    const std::string surfaceText = qvxtest::unwrapped(
        writeWith([&](SpTwriteSTEP& w, bool& r) { return w.writeSurface(*patch, u"s", false, r); }).text);
    EXPECT_NE(surfaceText.find("#5=(BOUNDED_SURFACE()B_SPLINE_SURFACE(1,1,((#1,#2),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.)"
                               "B_SPLINE_SURFACE_WITH_KNOTS((2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)"
                               "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(((1.,1.),(1.,2.)))"
                               "REPRESENTATION_ITEM('s')SURFACE());"),
              std::string::npos)
        << surfaceText;
    // Checks that the corner was divided by its weight; written undivided it would read
    // (2.,2.,2.).
    EXPECT_NE(surfaceText.find("#4=CARTESIAN_POINT('',(1.,1.,1.));"), std::string::npos) << surfaceText;
    (void)reversed;
}

namespace {

// The normal a file's surface has by its definition at p, from the read-back record.
using StepNormal = std::function<void(const SpTstepAent& record, const SpTstepFRAME& frame, const double* p, double* n)>;

// Finds the placement record of an elementary surface, whichever class holds it. A null record and
// a surface of another kind both give 0, because a dynamic_cast on a null pointer yields null.
int32_t positionOf(const SpTstepAent* record)
{
    if (const auto* plane = dynamic_cast<const SpTstepPLANE*>(record))
        return plane->position;
    if (const auto* cylinder = dynamic_cast<const SpTstepCYLsrf*>(record))
        return cylinder->position;
    if (const auto* cone = dynamic_cast<const SpTstepCONICsrf*>(record))
        return cone->position;
    if (const auto* torus = dynamic_cast<const SpTstepTORUSsrf*>(record))
        return torus->position;
    return 0;
}

// Takes away the part of p - base that runs along the axis. The axis must have length 1 or the
// wrong amount is removed. The result is not normalized: its length is the distance from the axis.
// From the origin with axis z, the point (3, 4, 7) gives (3, 4, 0), of length 5.
void radialFrom(const double* base, const double* axis, const double* p, double* n)
{
    double d[3] = {p[0] - base[0], p[1] - base[1], p[2] - base[2]};
    const double along = dotProduct(d, axis, 3);
    for (int k = 0; k < 3; ++k)
        n[k] = d[k] - along * axis[k];
}

} // namespace

// Each row is written, its entity checked, and the surface read back and held against the model.
// Rows with a normal function also check the reversed flag, which must be set exactly when the
// model's normal points against the normal that the written surface has by definition.
TEST(StepGeometryWriter, SurfacesChooseTheirEntityAndReadBack)
{
    installAlgorithmHooks();
    qvxtest::PlainStrings plain(true);
    qvxtest::LogToString log;
    const double C[3] = {1, -2, 0.5};
    const double a[3] = {0, 0.6, 0.8}, r[3] = {1, 0, 0}, d[3] = {0, 0.6, 0.8};
    // Cylinders and cones have no end along their axis. The same box goes to the functions that
    // make the patches and to the reader's conversion, so that the surface read back reaches as
    // far as the samples taken on the model.
    SpTboxREC box;
    const double lo[3] = {-4, -4, -1}, hi[3] = {4, 4, 3};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);

    const StepNormal planeNormal = [](const SpTstepAent&, const SpTstepFRAME& f, const double*, double* n) {
        std::copy(f.z, f.z + 3, n);
    };
    // Points away from the axis. Neither this function nor the ones below return a unit vector, as
    // only the sign of a dot product is taken from them.
    const StepNormal cylinderNormal = [](const SpTstepAent&, const SpTstepFRAME& f, const double* p, double* n) {
        radialFrom(f.origin, f.z, p, n);
    };
    const StepNormal sphereNormal = [](const SpTstepAent&, const SpTstepFRAME& f, const double* p, double* n) {
        for (int k = 0; k < 3; ++k)
            n[k] = p[k] - f.origin[k];
    };
    // The normal runs from the nearest point of the spine circle to p. With radii 5 and 1.5, an
    // outermost point lies 6.5 from the axis, the spine point 5, and n has length 1.5 pointing
    // outward.
    const StepNormal torusNormal = [](const SpTstepAent& e, const SpTstepFRAME& f, const double* p, double* n) {
        const auto& t = static_cast<const SpTstepTORUSsrf&>(e);
        double radial[3];
        radialFrom(f.origin, f.z, p, radial);
        // The direction needs length 1 before it is scaled by the major radius, or the spine point
        // would be misplaced.
        normalizeVector(radial, radial, 3);
        for (int k = 0; k < 3; ++k)
            n[k] = p[k] - (f.origin[k] + t.majorRadius * radial[k]);
    };
    // A straight line of the cone runs along tan(semiAngle) * radial + z. Its dot product with
    // radial - tan(semiAngle) * z is tan - tan = 0, so n is perpendicular to the surface and
    // points away from the axis.
    const StepNormal coneNormal = [](const SpTstepAent& e, const SpTstepFRAME& f, const double* p, double* n) {
        const auto& c = static_cast<const SpTstepCONICsrf&>(e);
        double radial[3];
        radialFrom(f.origin, f.z, p, radial);
        normalizeVector(radial, radial, 3);
        for (int k = 0; k < 3; ++k)
            n[k] = radial[k] - std::tan(c.semiAngle) * f.z[k];
    };

    struct Case {
        const char* what;
        std::function<SpTgeomBSPLsrf*()> make;
        bool splines;
        const char* entity;
        // Null for surfaces without a simple normal rule here; the loop then skips both the
        // placement and the reversed flag check.
        StepNormal normal;
    };
    // All control points have x between 2.5 and 4, and the curve stays within their hull, so the
    // profile never meets the z axis and the revolved surface has no pole.
    const double profilePoints[4][3] = {{3, 0, 0}, {4, 0, 1}, {2.5, 0, 2}, {3.5, 0, 3}};
    const double profileKnots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const auto revolved = [&] {
        CurveRef profile(cubic(profilePoints, 4, profileKnots));
        return makeRevolvedBsplSurface(*profile, O, Z, 0, 2, true);
    };
    // The corners do not lie in one plane: the first three would put the fourth at z = 0.5 - 0.3 =
    // 0.2, but it is at 1. The patch therefore has to stay a B-spline surface.
    const double twisted[4][3] = {{0, 0, 0}, {2, 0, 0.5}, {0, 2, -0.3}, {2, 2, 1}};
    const Case cases[] = {
        {"plane", [&] { return makePlanePatch(C, 3, r, 2, a); }, false, "PLANE(", planeNormal},
        {"plane as splines", [&] { return makePlanePatch(C, 3, r, 2, a); }, true, "B_SPLINE_SURFACE_WITH_KNOTS(", nullptr},
        {"cylinder", [&] { return makeCylinderSectorPatch(2, C, a, r, 0.2, 2.5, &box, false); }, false,
         "CYLINDRICAL_SURFACE(", cylinderNormal},
        {"cylinder as splines", [&] { return makeCylinderSectorPatch(2, C, a, r, 0.2, 2.5, &box, false); }, true,
         "RATIONAL_B_SPLINE_SURFACE(", nullptr},
        {"cone", [&] { return makeConeSectorPatch(2, 0.4, C, a, r, 0, 4, &box, false); }, false,
         "CONICAL_SURFACE(", coneNormal},
        {"sphere", [&] { return makeSphereSectorPatch(C, a, r, 3, 0.5, 3, 0.4, 2.2, toleranceSettings); }, false,
         "SPHERICAL_SURFACE(", sphereNormal},
        {"torus", [&] { return makeTorusSectorPatch(C, a, r, d, 5, 1.5, 0, 2); }, false, "TOROIDAL_SURFACE(",
         torusNormal},
        {"torus as splines", [&] { return makeTorusSectorPatch(C, a, r, d, 5, 1.5, 0, 2); }, true,
         "RATIONAL_B_SPLINE_SURFACE(", nullptr},
        {"revolution",
         revolved,
         false, "SURFACE_OF_REVOLUTION(", nullptr},
        {"cylinder turned",
         [&] {
             // Reversing one parameter direction flips the model's normal but leaves the points
             // where they are. The elementary record describes only the shape, so the turn can
             // show up only in the reversed flag.
             SpTgeomBSPLsrf* s = makeCylinderSectorPatch(2, C, a, r, 0.2, 2.5, &box, false);
             s->reverseU();
             return s;
         },
         false, "CYLINDRICAL_SURFACE(", cylinderNormal},
        {"sphere turned",
         [&] {
             // The same turn through the other parameter, so that the flag is tested for both
             // directions.
             SpTgeomBSPLsrf* s = makeSphereSectorPatch(C, a, r, 3, 0.5, 3, 0.4, 2.2, toleranceSettings);
             s->reverseV();
             return s;
         },
         false, "SPHERICAL_SURFACE(", sphereNormal},
        {"cone as splines", [&] { return makeConeSectorPatch(2, 0.4, C, a, r, 0, 4, &box, false); }, true,
         "RATIONAL_B_SPLINE_SURFACE(", nullptr},
        {"sphere as splines", [&] { return makeSphereSectorPatch(C, a, r, 3, 0.5, 3, 0.4, 2.2, toleranceSettings); },
         true, "RATIONAL_B_SPLINE_SURFACE(", nullptr},
        {"torus without a hole", [&] { return makeTorusSectorPatch(C, a, r, d, 2, 5, 0, 2); }, false,
         "DEGENERATE_TOROIDAL_SURFACE(", torusNormal},
        {"torus without a hole as splines", [&] { return makeTorusSectorPatch(C, a, r, d, 2, 5, 0, 2); }, true,
         "RATIONAL_B_SPLINE_SURFACE(", nullptr},
        {"torus of major radius 0", [&] { return makeTorusSectorPatch(C, a, r, d, 0, 5, 0, 2); }, false,
         "SPHERICAL_SURFACE(", sphereNormal},
        {"revolution as splines",
         revolved,
         true, "RATIONAL_B_SPLINE_SURFACE(", nullptr},
        {"offset", [&] { SurfaceRef base(makeBilinearSurface(&twisted[0][0], 2, 2, false));
                         return new SpTbsplOFFSET(*base, 0.25); },
         false, "OFFSET_SURFACE('s',", nullptr},
        {"twisted patch", [&] { return makeBilinearSurface(&twisted[0][0], 2, 2, false); }, false,
         "B_SPLINE_SURFACE_WITH_KNOTS(", nullptr},
    };
    for (const Case& c : cases) {
        SplinesOnly splines(c.splines);
        SurfaceRef surface(c.make());
        ASSERT_TRUE(surface) << c.what;
        const Written w = writeWith([&](SpTwriteSTEP& writer, bool& reversed) {
            return writer.writeSurface(*surface, u"s", false, reversed);
        });
        const std::string text = qvxtest::unwrapped(w.text);
        // The search for the entity name starts at the definition of the returned record, so a
        // name that occurs only in an earlier helper record does not count. If the definition
        // itself is missing, the search starts at npos and fails as well.
        EXPECT_NE(text.find(c.entity, text.find("#" + std::to_string(w.id) + "=")), std::string::npos) << c.what << "\n" << w.text;

        ReadBack back(w.text);
        ASSERT_TRUE(back.ok) << c.what;
        SpTstepAent* record = back.ctx.entityById(w.id);
        const double size = surface->largestExtent();
        SpTstepFRAME frame;
        if (c.normal)
            ASSERT_TRUE(stepFrameFromPlacement(back.ctx, positionOf(record), frame)) << c.what;
        // This branch relies on the frame, which is filled only for rows that have a normal
        // function; a new row that writes such a record needs one too.
        if (record && record->typeCode == 311) {
            // Our reader keeps the outer part only; the model's tube crosses the axis, so every
            // sample is held against the torus's equation instead: its distance from the spine
            // circle on this side of the axis or on the other.
            const auto& torus = static_cast<const SpTstepTORUSsrf&>(*record);
            // Nine samples on the diagonal of the parameter range, with v running down as u runs
            // up, so both parameters vary.
            for (int i = 0; i <= 8; ++i) {
                double p[3], radial[3];
                surface->evalDerivs(surface->rangeStart(0) + i / 8.0 * (surface->rangeEnd(0) - surface->rangeStart(0)),
                                    surface->rangeStart(1) + (8 - i) / 8.0 * (surface->rangeEnd(1) - surface->rangeStart(1)),
                                    0, p, nullptr, false);
                radialFrom(frame.origin, frame.z, p, radial);
                const double rho = vectorLength(radial, 3);
                const double h = dotProduct(p, frame.z, 3) - dotProduct(frame.origin, frame.z, 3);
                // In the half plane through the axis and the point, the spine circle shows up at
                // +major and -major. With radii 2 and 5, a point at rho 3 and height 0 has near 1
                // but far 5, so it lies on the tube from the other side; at rho 7 near is 5.
                const double near = std::hypot(rho - torus.majorRadius, h), far = std::hypot(rho + torus.majorRadius, h);
                const double miss = std::min(std::fabs(near - torus.minorRadius), std::fabs(far - torus.minorRadius));
                EXPECT_LE(miss, 1e-9 * size) << c.what;
            }
        } else {
            SurfaceRef read = SurfaceRef::adopt(convertStepSurface(record, back.ctx, nullptr, &box, false));
            ASSERT_TRUE(read) << c.what << "\n" << w.text;
            // Compared from the model to the surface read back only. A record such as
            // CYLINDRICAL_SURFACE holds no bounds, so the surface read back may well be larger
            // than the model's patch.
            EXPECT_LE(sampledDeviation(*surface, *read, size), 1e-9 * size) << c.what;
        }
        if (!c.normal)
            continue;
        double p[3], model[3], file[3];
        int degenerate = 0;
        // The point lies at 0.6 of the first range and 0.7 of the second, away from the ends,
        // where poles and seams would be.
        surface->evalPointNormal(surface->rangeStart(0) * 0.4 + surface->rangeEnd(0) * 0.6,
                                 surface->rangeStart(1) * 0.3 + surface->rangeEnd(1) * 0.7, p, model, &degenerate,
                                 nullptr);
        c.normal(*record, frame, p, file);
        // Only the sign counts. A turned patch has its model normal on the other side from the
        // unturned one, while the file's normal is the same, so the expected flag changes with the
        // turn.
        EXPECT_EQ(w.reversed, dotProduct(model, file, 3) < 0) << c.what;
    }
    // Counted over the whole table: of all the rows, just one may log this message.
    EXPECT_EQ(qvxtest::countOf(log.str(), "Torus is sphere should check out"), 1) << log.str();

    // A negative major radius is written by its size with the inner part selected.
    SurfaceRef spindle(makeTorusSectorPatch(C, a, r, d, 2, 5, 0, 2));
    const SpTtorus inner(C, a, -2, 5, 0);
    const std::string text = qvxtest::unwrapped(
        writeWith([&](SpTwriteSTEP& w, bool&) { return w.writeDegenerateTorus(inner, *spindle, u"t"); }).text);
    EXPECT_NE(text.find("#5=DEGENERATE_TOROIDAL_SURFACE('t',#4,2.,5.,.F.);"), std::string::npos) << text;
}

TEST(StepGeometryWriter, FacesFreeEntitiesAndComposites)
{
    installAlgorithmHooks();
    qvxtest::PlainStrings plain(true);
    qvxtest::LogToString log;
    SpTboxREC box;
    const double lo[3] = {-3, -3, -1}, hi[3] = {3, 3, 2};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    SurfaceRef cylinder(makeCylinderSectorPatch(2, O, Z, X, 0, 2, &box, false));
    SurfaceRef flat(makePlanePatch(O, 2, X, 3, Y));
    // Turned on purpose: written as a cylinder it needs the reversed flag, as a B-spline it does
    // not, and both are checked below.
    cylinder->reverseU();

    // A degenerate face keeps its plane; anything else becomes a B-spline surface. A surface
    // shared by two faces is one record with the first face's reversed flag.
    const Written faces = writeWith([&](SpTwriteSTEP& w, bool&) {
        bool reversed = false, again = false;
        const int32_t plane = w.writeSharedSurface(*flat, true, reversed);
        EXPECT_FALSE(reversed);
        const int32_t first = w.writeSharedSurface(*cylinder, true, reversed);
        // The second call passes false for degenerate and still gets the record of the first. The
        // surface decides which record is shared, not the way it is asked for.
        const int32_t roundSurface = w.writeSharedSurface(*cylinder, false, again);
        EXPECT_EQ(first, roundSurface);
        EXPECT_EQ(reversed, again);
        EXPECT_FALSE(reversed); // a B-spline keeps the model's sense
        EXPECT_LT(plane, first);
        // Returning first also makes writeWith check that the second call for the cylinder wrote
        // nothing more, since first must still be the last number used.
        return first;
    });
    const std::string text = qvxtest::unwrapped(faces.text);
    // One record of each kind: the degenerate flag left the plane a plane, and the two requests
    // for the cylinder led to a single B-spline surface.
    EXPECT_EQ(qvxtest::countOf(text, "PLANE("), 1) << text;
    EXPECT_EQ(qvxtest::countOf(text, "RATIONAL_B_SPLINE_SURFACE("), 1) << text;
    EXPECT_EQ(qvxtest::countOf(text, "CYLINDRICAL_SURFACE("), 0) << text;

    // The same cylinder, not marked degenerate, is a cylinder with the reversed flag of its turn.
    const Written round = writeWith([&](SpTwriteSTEP& w, bool& reversed) { return w.writeSurface(*cylinder, nullptr, false, reversed); });
    EXPECT_NE(round.text.find("CYLINDRICAL_SURFACE('',"), std::string::npos) << round.text;
    // The flag comes from reverseU above; the same surface written as a B-spline gave false.
    EXPECT_TRUE(round.reversed);

    // Free entities: a surface always as a B-spline under its name; a composite of a quarter
    // circle and a line as segments named after their curves.
    SpTdbMODEL model;
    // The model is declared before the entities that are given its address, so it is destroyed
    // after them.
    SpTrefHOLDER<SpTdbTOPbsplSRF> entity(new SpTdbTOPbsplSRF(makePlanePatch(O, 2, X, 3, Y), &model, u"Floor"));
    const std::string surfaceText = qvxtest::unwrapped(
        writeWith([&](SpTwriteSTEP& w, bool&) { return w.writeSurfaceEntity(*entity); }).text);
    EXPECT_NE(surfaceText.find("B_SPLINE_SURFACE_WITH_KNOTS('Floor',1,1,"), std::string::npos) << surfaceText;
    // No SplinesOnly is active here, yet the plane came out as a B-spline. The option must read 0
    // again afterwards, or later writes would turn into splines too.
    EXPECT_EQ(translatorOptions.writeAsSplines, 0);

    // The quarter circle of radius 2 runs from (2, 0, 0) to (0, 2, 0), where the line up to (0, 4,
    // 0) begins, so the two segments join.
    const double start[3] = {2, 0, 0}, end[3] = {0, 4, 0};
    SpTrefHOLDER<SpTdbCOMPOSITE> composite(new SpTdbCOMPOSITE(&model, u"Rim"));
    composite->appendSegment(new SpTdbBSPLcrv(makeCircularArc(O, start, Z, kPi / 2), &model.names, u"Arc"));
    const double top[3] = {0, 2, 0};
    composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(top, end, 1, 3, false), &model.names, u"Side"));
    const std::string compositeText = qvxtest::unwrapped(
        writeWith([&](SpTwriteSTEP& w, bool&) { return w.writeCompositeCurve(*composite); }).text);
    EXPECT_NE(compositeText.find("TRIMMED_CURVE('Arc',#5,(PARAMETER_VALUE(0.)),(PARAMETER_VALUE(1.5707963267949)),"
                                 ".T.,.PARAMETER.);#7=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#6);"),
              std::string::npos)
        << compositeText;
    // The line is 2 long and its trim runs from -1 to 1, the same span. Numbering goes on across
    // segments: the first ends at #7, the second at #13, and the composite that lists both comes
    // last.
    EXPECT_NE(compositeText.find("TRIMMED_CURVE('Side',#11,(PARAMETER_VALUE(-1.)),(PARAMETER_VALUE(1.)),.T.,"
                                 ".PARAMETER.);#13=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#12);"
                                 "#14=COMPOSITE_CURVE('Rim',(#7,#13),.U.);"),
              std::string::npos)
        << compositeText;
}

// Puts curves, surfaces, colors and a layer into one complete file, then has it read by our reader
// and, where the tool is present, by Open CASCADE, whose area and shape counts are compared with
// values worked out by hand.
TEST(StepGeometryWriter, AssembledFileReadsInOpenCascade)
{
    installAlgorithmHooks();
    qvxtest::LogToString log;
    // The process number in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("qvx-step-geometry-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path target = folder / "geometry.stp";
    const std::u16string path = utf8ToUtf16(target.string());

    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    SpTboxREC box;
    const double lo[3] = {-3, -3, -1}, hi[3] = {3, 3, 2}, C[3] = {1, 2, 3}, start[3] = {6, 2, 3};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    const double wiggle[5][3] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 0}, {4, 0, 1}};
    const double clamped[9] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    SpTrefHOLDER<SpTdbTOPbsplCRV> arc(new SpTdbTOPbsplCRV(makeCircularArc(C, start, Z, 2), &model, u"arc"));
    SpTrefHOLDER<SpTdbTOPbsplCRV> spline(new SpTdbTOPbsplCRV(cubic(wiggle, 5, clamped), &model, u"spline"));
    SpTrefHOLDER<SpTdbTOPbsplSRF> wall(
        new SpTdbTOPbsplSRF(makeCylinderSectorPatch(2, O, Z, X, 0, 2, &box, false), &model, u"wall"));
    SpTrefHOLDER<SpTdbTOPbsplSRF> floor(new SpTdbTOPbsplSRF(makePlanePatch(O, 2, X, 3, Y), &model, u"floor"));
    arc->setColor(colorTable.predefinedColor(2));
    wall->setColor(colorTable.predefinedColor(4));
    model.findOrAddLayer(u"curves", 4)->addEntity(arc.get());

    // The order inside the callback matters: beginFile comes first and endFile last, and each
    // record is written before the ones that refer to it, because they need the number it
    // returned.
    ASSERT_TRUE(writeStepFileSafely(
        path.c_str(), stepProtocolAp214,
        [&](SpTwriteSTEP& w) {
            w.beginFile(&model, path.c_str());
            SpTshapeDEFinfo record;
            const int32_t definition = w.writeProductDefinition(u"geometry", record);
            const int32_t context = w.writeRepresentationContext(&model);
            bool reversed = false;
            // The elements of a braced list are evaluated from left to right, so the arc is always
            // numbered before the spline.
            const int32_t curves[] = {w.writeCurveEntity(*arc, 3), w.writeCurveEntity(*spline, 3)};
            // A cylinder is unbounded: the set holds the quarter of it the wall covers.
            const int32_t cylinder = w.writeSurface(*wall->surface, wall->getName(), false, reversed);
            // The trim spans 0 to 2 around the axis and -1 to 2 along it, the angles the wall was
            // made with and the height of the box. That gives the finite area checked at the end.
            const int32_t surfaces[] = {
                SpTstepPARAMS::record(w, 240).str("").ref(cylinder).real(0).real(2).real(-1).real(2).raw(".T.").raw(".T.").end(),
                w.writeSurfaceEntity(*floor)};
            writeCurveStyle(w, curves[0], *arc, nullptr, nullptr, nullptr);
            writeCurveStyle(w, curves[1], *spline, nullptr, nullptr, nullptr);
            writeSurfaceAndFaceStyles(w, cylinder, *wall, nullptr, nullptr, nullptr);
            // The set lists the trimmed surface, not the cylinder under it, so the unbounded
            // surface does not appear as a member of its own.
            const int32_t set = SpTstepPARAMS::record(w, 152)
                                    .str("")
                                    .refs({curves[0], curves[1], surfaces[0], surfaces[1]})
                                    .end();
            const int32_t origin = w.writeAxis2Placement3D(O, Z, X);
            // The shape ties the set and its origin to the context, and the record after it links
            // that shape to the product definition; without these links the geometry would belong
            // to no product.
            const int32_t shape = SpTstepPARAMS::record(w, 256).str("").refs({set, origin}).ref(context).end();
            SpTstepPARAMS::record(w, 255).ref(definition).ref(shape).end();
            writePresentationRepresentation(w, &model);
            w.endFile();
            return true;
        },
        schemaPath().c_str()));

    // Our reader takes the file as ours, with every record.
    {
        // The stream is local to this block, so the file is closed again before the other tool
        // reads it or the folder is removed.
        std::ifstream in(target, std::ios::binary);
        SpTstepREADctx ctx;
        ASSERT_TRUE(ctx.readStream(in, path.c_str(), schemaPath().c_str()));
        EXPECT_TRUE(ctx.ownFile);
    }
    // The checks with our own reader have run by now, so a machine without the tool still tests
    // that much before the skip is reported.
    if (!qvxtest::haveOcctDraw()) {
        fs::remove_all(folder);
        GTEST_SKIP() << "occt-draw absent";
    }
    const std::string draw = qvxtest::occtReadStep(target, folder, "sprops");
    EXPECT_EQ(draw.find("FAILED"), std::string::npos) << draw;
    // The quarter of the cylinder (radius 2, 2 radians, height 3) and the 2 by 3 floor.
    const size_t mass = draw.find("Mass :");
    // Stops the test if the text is missing: npos + 6 would wrap round to 5 and the number would
    // be read from an unrelated place.
    ASSERT_NE(mass, std::string::npos) << draw;
    // The label is 6 characters long, and stod skips the blanks that follow it. The expected value
    // is 12 for the wall plus 6 for the floor, 18 in all.
    EXPECT_NEAR(std::stod(draw.substr(mass + 6)), 2 * 2 * 3 + 2 * 3, 1e-6) << draw;
    // An edge per curve, a face per surface with the four edges of its bounds.
    EXPECT_NE(draw.find("EDGE      : 10"), std::string::npos) << draw;
    // Together with the line above: 2 free curves and 2 faces with 4 edges each make 10 edges, so
    // a face split in two or a lost curve would change the counts.
    EXPECT_NE(draw.find("FACE      : 2"), std::string::npos) << draw;
    fs::remove_all(folder);
}
