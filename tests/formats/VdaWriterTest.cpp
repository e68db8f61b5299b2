// VDA-FS writing: rational geometry made polynomial (checked against the exact circle and
// cylinder), records laid out by hand, unit scaling, the header, sets, and whole files read back
// by the VDA-FS reader with the entities and geometry they were written with.
#include "algorithms/AlgorithmSetup.h"
#include "formats/vda/PolynomialApproximation.h"
#include "formats/vda/SpTvdaAent.h"
#include "formats/vda/SpTvdaREADER.h"
#include "formats/vda/SpTwriteVDA.h"
#include "formats/vda/VdaConversion.h"
#include "formats/vda/VdaExport.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "tessellation/SolidBodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// With these units the writer leaves coordinates as they are, so expected texts can repeat the
// numbers of the geometry.
const SpTlengthUNITS kMillimetres(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);

// The line ends are dropped, so a full record counts 80 characters, and the newline after the last
// record adds no empty entry.
std::vector<std::string> recordsOf(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The search runs backwards from index 71, which is column 72, so the sequence number is left out
// along with the padding. For a blank record the search finds nothing, npos + 1 wraps to 0 and the
// result is empty.
std::string statementText(const std::string& record) { return record.substr(0, record.find_last_not_of(' ', 71) + 1); }

// Distances of the fit's points, halfway between its knots and at its knots, from the circle of
// radius R about the z axis in the plane z = 0.
double worstCircleDeviation(SpTgeomBSPLcrv& fit, double R)
{
    double worst = 0.0;
    const double* k = fit.knots();
    // The spans from knot degree() to knot n() + 1 are the curve's usable range. A span of zero
    // length between repeated knots only evaluates the same point again.
    for (int i = fit.degree(); i <= fit.n(); ++i)
        for (double t : {k[i], 0.5 * (k[i] + k[i + 1]), k[i + 1]}) {
            double p[3];
            fit.evalDerivs(t, 0, p, false, false);
            // The height counts as well as the radius, so a fit that keeps its radius but leaves
            // the plane z = 0 is caught.
            worst = std::max({worst, std::fabs(std::hypot(p[0], p[1]) - R), std::fabs(p[2])});
        }
    return worst;
}

// The arc starts at (R, 0, 0) and turns about +z by sweep radians, so a quarter ends at (0, R, 0).
// The caller gets a bare pointer and puts it in a holder or hands it to a model entity.
SpTgeomBSPLcrv* circleArc(double R, double sweep)
{
    const double C[3] = {0, 0, 0}, P0[3] = {R, 0, 0}, n[3] = {0, 0, 1};
    return makeCircularArc(C, P0, n, sweep);
}

// Tests that approximate or export create one first. The installed hooks stay in place when the
// object goes, as it has no destructor to undo them. The VdaWriter tests do without, writing only
// a straight line, points, sets and a header.
struct Hooks {
    // As the program starts: the p-curve refit the FACE reading uses comes with the IGES hooks.
    Hooks()
    {
        installAlgorithmHooks();
        installIgesGeometryHooks();
    }
};

} // namespace

TEST(PolynomialApproximation, CirclesLinesAndEmptyRanges)
{
    Hooks hooks;
    SpTtolerances& tol = toleranceSettings;
    {
        SpTrefHOLDER<SpTgeomBSPLcrv> quarter(circleArc(100.0, std::numbers::pi / 2));
        // The source must be rational, or the approximation would have nothing to remove and the
        // checks below would prove little.
        ASSERT_FALSE(quarter->nonRational);
        SpTrefHOLDER<SpTgeomBSPLcrv> fit(approximateCurvePolynomial(*quarter, 0.04, tol, 100.0));
        ASSERT_TRUE(fit);
        EXPECT_TRUE(fit->nonRational);
        EXPECT_EQ(fit->degree(), 3);
        // The bound is twice the 0.04 asked for. The ends are held much tighter, to 1e-9, because
        // neighbouring curves have to meet there.
        EXPECT_LT(worstCircleDeviation(*fit, 100.0), 0.08);
        double a[3], b[3];
        fit->getStartPoint(a);
        fit->getEndPoint(b);
        EXPECT_NEAR(a[0], 100.0, 1e-9);
        EXPECT_NEAR(a[1], 0.0, 1e-9);
        EXPECT_NEAR(b[0], 0.0, 1e-9);
        EXPECT_NEAR(b[1], 100.0, 1e-9);
    }
    {
        // A whole circle closes smoothly: its end legs are averaged.
        SpTrefHOLDER<SpTgeomBSPLcrv> circle(circleArc(10.0, 2 * std::numbers::pi));
        SpTrefHOLDER<SpTgeomBSPLcrv> fit(approximateCurvePolynomial(*circle, 1e-3, tol, 10.0));
        ASSERT_TRUE(fit);
        EXPECT_LT(worstCircleDeviation(*fit, 10.0), 2e-3);
        // The first three values are the point and the last three the unit tangent. Equal points
        // and a dot product of 1 mean that the circle closes without a corner.
        double s[6], e[6];
        ASSERT_EQ(fit->evalUnitTangent(fit->rangeStart(), s, false), 1);
        ASSERT_EQ(fit->evalUnitTangent(fit->rangeEnd(), e, true), 1);
        EXPECT_NEAR(s[0], e[0], 1e-9);
        EXPECT_NEAR(s[1], e[1], 1e-9);
        EXPECT_NEAR(s[3] * e[3] + s[4] * e[4] + s[5] * e[5], 1.0, 1e-9);
    }
    {
        const double a[3] = {1, 2, 3}, b[3] = {4, 6, 3};
        SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(a, b, 1, 3, true));
        line->points[7] = 2.0; // the end's weight: the rational segment is still the same line
        // Coordinates are stored multiplied by their weight, so the end (4, 6, 3) becomes (8, 12,
        // 6) with weight 2. Changing the weight alone would move the end to (2, 3, 1.5).
        for (int i = 4; i < 7; ++i) line->points[i] *= 2.0;
        SpTrefHOLDER<SpTgeomBSPLcrv> fit(approximateCurvePolynomial(*line, 1e-3, tol, 10.0));
        ASSERT_TRUE(fit);
        EXPECT_TRUE(fit->nonRational);
        // A straight segment must stay at degree 1 and not be raised to the cubic used for the
        // circle.
        EXPECT_EQ(fit->degree(), 1);
        double e[3];
        fit->getEndPoint(e);
        EXPECT_DOUBLE_EQ(e[0], 4.0);
        EXPECT_DOUBLE_EQ(e[1], 6.0);
    }
    {
        SpTrefHOLDER<SpTgeomBSPLcrv> empty(circleArc(10.0, std::numbers::pi));
        // A curve has n + degree + 2 knots. With all of them zero the parameter range has no
        // length, and the approximation must answer with null.
        for (int i = 0; i < empty->n() + empty->degree() + 2; ++i) empty->knots()[i] = 0.0;
        EXPECT_FALSE(approximateCurvePolynomial(*empty, 1e-3, tol, 10.0));
    }
}

TEST(PolynomialApproximation, CylinderKeepsItsStraightDirection)
{
    Hooks hooks;
    SpTrefHOLDER<SpTgeomBSPLcrv> arc(circleArc(5.0, std::numbers::pi));
    const double axis[3] = {0, 0, 8};
    SpTrefHOLDER<SpTgeomBSPLsrf> cylinder(arc->extrudeByVector(axis));
    ASSERT_TRUE(cylinder);
    ASSERT_FALSE(cylinder->nonRational);
    // The straight direction is looked up by its degree, so the test does not depend on which
    // parameter the extrusion uses for it.
    const int straight = cylinder->degree(0) == 1 ? 0 : 1;
    SpTrefHOLDER<SpTgeomBSPLsrf> fit(approximateSurfacePolynomial(*cylinder, 1e-3, toleranceSettings, 10.0));
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->nonRational);
    EXPECT_EQ(fit->degree(straight), 1);
    // An n of 1 means two rows of poles: the straight direction gets no extra knots from the fit
    // of the round one.
    EXPECT_EQ(fit->n(straight), 1);
    double worst = 0.0;
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 4; ++j) {
            const double u = fit->rangeStart(0) + i / 40.0 * (fit->rangeEnd(0) - fit->rangeStart(0));
            const double v = fit->rangeStart(1) + j / 4.0 * (fit->rangeEnd(1) - fit->rangeStart(1));
            double p[3];
            fit->evalDerivs(straight == 0 ? v : u, straight == 0 ? u : v, 0, p, nullptr, false);
            worst = std::max(worst, std::fabs(std::hypot(p[0], p[1]) - 5.0));
            // The extrusion runs from z = 0 to z = 8, and the fit may not reach past either end.
            EXPECT_GE(p[2], -1e-9);
            EXPECT_LE(p[2], 8.0 + 1e-9);
        }
    EXPECT_LT(worst, 5e-3);
}

TEST(VdaWriter, RecordsNamesAndUnits)
{
    // The straight degree-1 curve in millimetres, as laid out by hand.
    std::ostringstream out;
    {
        SpTwriteVDA writer(&out, kMillimetres);
        const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
        SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(a, b, 1, 3, false));
        EXPECT_EQ(writer.writeCurve(*line, nullptr), 1);
    }
    const std::vector<std::string> records = recordsOf(out.str());
    ASSERT_EQ(records.size(), 1u);
    // One segment over 0 to 1 of order 2: x = 0 + 10 t, then y and z as zero pairs. The statement
    // takes 40 columns, 32 blanks fill it up to column 72, and the sequence number takes the last
    // eight.
    EXPECT_EQ(records[0], std::string("CV1 = CURVE/1,0.,1.,2,0.,10.,0.,0.,0.,0.") + std::string(32, ' ') + "       1");

    // Inches: coordinates 25.4 times; metres 1000 times; no units unscaled.
    const struct {
        SpTlengthUNITS units;
        const char* text;
    } scaled[] = {{SpTlengthUNITS(SpTlengthUNITS::Inches), "PT1 = POINT/25.4,-50.8,0."},
                  {SpTlengthUNITS(SpTlengthUNITS::Meters), "PT1 = POINT/1000.,-2000.,0."},
                  {SpTlengthUNITS(), "PT1 = POINT/1.,-2.,0."}};
    // Each case has its own writer, so the point is named PT1 each time. For inches, -2 becomes -2
    // * 25.4 = -50.8.
    for (const auto& c : scaled) {
        std::ostringstream o;
        SpTwriteVDA writer(&o, c.units);
        const double p[3] = {1, -2, 0};
        writer.writePoint(p, nullptr);
        EXPECT_EQ(statementText(o.str()), c.text);
    }

    // The cases mark the limits of a name: eight characters pass and nine do not, the first must
    // be a letter of either case, and an empty name or one with a blank is refused.
    const struct {
        const char* name;
        bool valid;
    } names[] = {{"WHOLE0", true}, {"Layer 1", false}, {"_Top", false}, {"ABCDEFGHI", false}, {"ABCDEFGH", true},
                 {"", false},      {"9A", false},      {"a9", true}};
    for (const auto& n : names) EXPECT_EQ(isValidVdaName(n.name), n.valid) << n.name;

    // Invalid set names become LY1, LY2, LY3, each ENDSET repeating its BEGINSET.
    SpTdbMODEL model;
    // The point is handed its model and is not deleted here.
    auto* point = new SpTdbTOPpt(1, 2, 3, &model, nullptr);
    std::ostringstream sets;
    {
        SpTwriteVDA writer(&sets, kMillimetres);
        // The same point is written into four sets and gets a new statement each time, PT1 to PT4,
        // so the point numbers run on across sets. WHOLE0 is a valid name and uses up no LY
        // number.
        for (const char* name : {"Layer 1", "_Top", "ABCDEFGHI", "WHOLE0"}) writer.writeSet({point}, name);
        // A set whose only member is null must leave no trace, not even an empty BEGINSET and
        // ENDSET pair; the expected list has no EMPTY.
        writer.writeSet({nullptr}, "EMPTY");
    }
    std::vector<std::string> setRecords;
    for (const std::string& r : recordsOf(sets.str())) setRecords.push_back(statementText(r));
    const std::vector<std::string> expected = {"LY1 = BEGINSET",    "PT1 = POINT/1.,2.,3.", "LY1 = ENDSET",
                                               "LY2 = BEGINSET",    "PT2 = POINT/1.,2.,3.", "LY2 = ENDSET",
                                               "LY3 = BEGINSET",    "PT3 = POINT/1.,2.,3.", "LY3 = ENDSET",
                                               "WHOLE0 = BEGINSET", "PT4 = POINT/1.,2.,3.", "WHOLE0 = ENDSET"};
    EXPECT_EQ(setRecords, expected);
}

TEST(VdaWriter, HeaderHoldsTwentyOneRecordsWhateverItsValues)
{
    // The author is a program-wide setting. Its 200 characters, like the 300 of the file name
    // below, do not fit into one record's 72 columns.
    setDefaultAuthor(std::u16string(200, u'a').c_str());
    std::ostringstream out;
    {
        SpTwriteVDA writer(&out, kMillimetres);
        writer.writeHeader(std::string(300, 'f').c_str());
        writer.writeEnd();
    }
    // The long author must not stay behind for tests that run later in the same process.
    setDefaultAuthor(u"tester");
    const std::vector<std::string> records = recordsOf(out.str());
    // The count of 21 leaves out the header record itself: 1 + 21 + END makes 23. A long value
    // spilling into a further record would break this sum and make a reader skip the wrong number
    // of records.
    ASSERT_EQ(records.size(), 23u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].size(), 80u);
        EXPECT_EQ(std::stoi(records[i].substr(72)), static_cast<int>(i + 1));
    }
    EXPECT_EQ(statementText(records[0]), "VDA20=HEADER/21");
    EXPECT_EQ(records[5].substr(0, 12), "Sender: aaaa");
    EXPECT_EQ(statementText(records[22]), "VDA20=END");
    // Our reader skips exactly the 21 records and meets END.
    std::istringstream in(out.str());
    SpTvdaREADER reader(in, u"h.vda", int64_t(out.str().size()));
    EXPECT_FALSE(reader.failed);
}

namespace {

struct ExportDir {
    ExportDir()
    {
        // The process number keeps test programs running at the same time apart. Tests within one
        // process share the folder name, which works because each removes the folder when it ends.
        dir = fs::temp_directory_path() / ("qvx_vda_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    ~ExportDir() { fs::remove_all(dir); }
    std::string read(const char* name) const
    {
        // Binary mode keeps the bytes as written, which the comparison of two files relies on. A
        // file that cannot be opened reads as an empty string.
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::u16string path(const char* name) const
    {
        const std::string s = (dir / name).string();
        // Widening character by character is right only for ASCII paths, such as the names used
        // here.
        return std::u16string(s.begin(), s.end());
    }
    fs::path dir;
};

// The file read back into a fresh model.
struct ReadBack {
    explicit ReadBack(const std::string& text)
    {
        // The units are set before the conversion, so the millimetres of the file go into the
        // model unscaled.
        model.units = kMillimetres;
        std::istringstream in(text);
        SpTvdaREADER reader(in, u"back.vda", int64_t(text.size()));
        failed = reader.failed;
        // A failed read leaves list null and counts empty, so callers must check failed before
        // they touch the list.
        if (failed) return;
        list.reset(convertVdaEntities(&model, reader, nullptr));
        // The list is a ring: the walk ends when the next node is the head again, and an empty
        // list with a null head ends it at once.
        for (auto* n = list->head; n; n = n->next == list->head ? nullptr : n->next) ++counts[n->value->type];
    }
    SpTdbMODEL model;
    // Declared after the model, so the list is destroyed first, while the entities it points to
    // still have their model.
    std::unique_ptr<SpTgenLIST<SpTdbTOPent*>> list;
    std::map<int32_t, int> counts;
    bool failed = true;
    qvxtest::LogToString log;
};

} // namespace

TEST(VdaExport, EmptyModelsSetNamesAndRepeatableFiles)
{
    Hooks hooks;
    ExportDir d;
    qvxtest::LogToString log;
    // The fixed time makes the two files written below comparable byte for byte, even if the clock
    // moves on between them. It is removed again after the last write that needs it.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    SpTdbMODEL empty;
    ASSERT_TRUE(writeVdaFile(&empty, d.path("empty.vda").c_str()));
    const std::vector<std::string> records = recordsOf(d.read("empty.vda"));
    ASSERT_EQ(records.size(), 23u);
    // The header carries the bare file name without its folder.
    EXPECT_EQ(statementText(records[11]), "Name of file sent:        empty.vda");
    EXPECT_EQ(statementText(records[22]), "VDA20=END");

    SpTdbMODEL model;
    model.units = kMillimetres;
    // The point already bears the name WHOLE0, so the set around the whole model has to move on to
    // WHOLE1.
    new SpTdbTOPpt(1, 2, 3, &model, u"WHOLE0");
    ASSERT_TRUE(writeVdaFile(&model, d.path("a.vda").c_str()));
    ASSERT_TRUE(writeVdaFile(&model, d.path("b.vda").c_str()));
    unsetenv("SOURCE_DATE_EPOCH");
    const std::string a = d.read("a.vda");
    EXPECT_NE(a.find("WHOLE1 = BEGINSET"), std::string::npos) << a;
    std::string b = d.read("b.vda");
    // Only the file name in the header differs.
    const size_t at = b.find("b.vda");
    // The position is checked before it is used as an index. Changing that one letter turns b.vda
    // into a.vda, after which the files must be equal.
    ASSERT_NE(at, std::string::npos);
    b[at] = 'a';
    EXPECT_EQ(a, b);
    // The folder named missing was never created, so the file cannot be opened; the call must
    // return false and log it.
    EXPECT_FALSE(writeVdaFile(&model, d.path("missing/x.vda").c_str()));
    EXPECT_NE(log.str().find("Fail to open file"), std::string::npos);
}

TEST(VdaExport, RationalGeometryReadsBackWithinTheTolerance)
{
    Hooks hooks;
    ExportDir d;
    SpTdbMODEL model;
    // Centimetres make the export scale by 10, so a forgotten or doubled conversion shows in the
    // sizes read back.
    model.units = SpTlengthUNITS(SpTlengthUNITS::Centi, SpTlengthUNITS::Meters);
    new SpTdbTOPpt(1, 2, 3, &model, nullptr);
    new SpTdbTOPbsplCRV(circleArc(10.0, 2 * std::numbers::pi), &model, nullptr);
    const double axis[3] = {0, 0, 8};
    SpTrefHOLDER<SpTgeomBSPLcrv> arc(circleArc(5.0, std::numbers::pi));
    new SpTdbTOPbsplSRF(arc->extrudeByVector(axis), &model, nullptr);
    // The body is a closed cylinder of radius 3 and height 4: a band with a seam and two discs,
    // whose shared edges are each used by more than one CONS.
    SpTdbBODY* body = qvxtest::closedCylinder(model, 3.0, 4.0, toleranceSettings);
    (void)body;
    ASSERT_TRUE(writeVdaFile(&model, d.path("part.vda").c_str()));
    const std::string text = d.read("part.vda");
    for (const std::string& r : recordsOf(text)) ASSERT_EQ(r.size(), 80u) << r;
    // A negative number in a name would mean that a curve, surface or CONS was referred to without
    // having been given its number.
    for (const char* bad : {"CV-1", "SF-1", "CN-1"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;

    // Every FACE names each CONS with its edge curve's first and last breakpoint, in that order,
    // also for the uses that run against their edge (the seam's second use, the circles' uses by
    // the band or the discs): the CONS's own bounds give the direction.
    {
        std::istringstream in(text);
        SpTvdaREADER reader(in, u"part.vda", int64_t(text.size()));
        ASSERT_FALSE(reader.failed);
        int pairs = 0, against = 0;
        reader.forEachEntity([&](SpTvdaAent* e) {
            if (e->typeCode != vdaFace) return;
            for (const SpTvdaBOUNDARY& b : static_cast<SpTvdaFACE*>(e)->boundaries)
                for (size_t k = 0; k < b.cons.size(); ++k) {
                    // A curve that did not resolve gives null here as well as one of another type.
                    // The ASSERT leaves only the lambda, so the remaining entities are still
                    // visited.
                    const auto* curve = dynamic_cast<const SpTvdaPOLYcurve*>(b.cons[k]->curve.get());
                    ASSERT_TRUE(curve);
                    // The parameters lie in pairs, two for each CONS: for k = 1 they are entries 2
                    // and 3.
                    EXPECT_EQ(b.parameters[2 * k], curve->parameters.front());
                    EXPECT_EQ(b.parameters[2 * k + 1], curve->parameters.back());
                    // A CONS whose first bound is above its second runs against its edge curve.
                    if (b.cons[k]->s1 > b.cons[k]->s2) ++against;
                    ++pairs;
                }
        });
        EXPECT_GT(pairs, 0);
        // At least one reversed use must turn up, or the order checked above would have been
        // tested for forward uses only.
        EXPECT_GT(against, 0);
    }

    ReadBack back(text);
    ASSERT_FALSE(back.failed) << back.log.str();
    EXPECT_EQ(back.counts[kTypePoint], 1);
    EXPECT_EQ(back.counts[kTypeCurve], 1);
    EXPECT_EQ(back.counts[kTypeSurface], 1);
    EXPECT_EQ(back.counts[kTypeBody], 3) << "the band and two discs come back as faces";
    // Centimetres went out as millimetres and come back as millimetres: ten times the size.
    const double tolerance = 10.0 * 4.2 * 5.0 * 8e-5 * 10.0;
    for (auto* n = back.list->head; n; n = n->next == back.list->head ? nullptr : n->next) {
        SpTdbTOPent* e = n->value;
        if (e->type == kTypePoint) {
            const double* p = static_cast<SpTdbTOPpt*>(e)->point;
            EXPECT_NEAR(p[0], 10.0, 1e-9);
            EXPECT_NEAR(p[2], 30.0, 1e-9);
        } else if (e->type == kTypeCurve) {
            // The radius of 10 centimetres reads back as 100, and the bound is about 0.016.
            EXPECT_LT(worstCircleDeviation(*static_cast<SpTdbTOPbsplCRV*>(e)->curve, 100.0), 100.0 * 8e-5 * 2.0 + 1e-9);
        } else if (e->type == kTypeSurface || e->type == kTypeBody) {
            // Each body read back comes from one FACE, so its first face is the one to measure.
            SpTgeomBSPLsrf* s = e->type == kTypeSurface ? static_cast<SpTdbTOPbsplSRF*>(e)->surface
                                                        : qvxtest::facesOf(static_cast<SpTdbBODY*>(e))[0]->surface;
            double worstRadius = 0.0, worstFlat = 0.0;
            // The sheet was extruded from an arc of radius 5 and the body has radius 3, both in
            // centimetres.
            const double R = e->type == kTypeSurface ? 50.0 : 30.0;
            for (int i = 0; i <= 20; ++i)
                for (int j = 0; j <= 20; ++j) {
                    const double u = s->rangeStart(0) + i / 20.0 * (s->rangeEnd(0) - s->rangeStart(0));
                    const double v = s->rangeStart(1) + j / 20.0 * (s->rangeEnd(1) - s->rangeStart(1));
                    double p[3];
                    s->evalDerivs(u, v, 0, p, nullptr, false);
                    worstRadius = std::max(worstRadius, std::fabs(std::hypot(p[0], p[1]) - R));
                    // The discs lie at z = 0 and at the height of 4 centimetres, which is 40 here;
                    // the nearer plane counts.
                    worstFlat = std::max(worstFlat, std::min(std::fabs(p[2]), std::fabs(p[2] - 40.0)));
                }
            // One test serves both shapes. The sheet and the band pass by their radius, while a
            // disc has points at all distances from the axis and passes by lying flat in one of
            // the end planes.
            EXPECT_TRUE(worstRadius < tolerance || worstFlat < 1e-9) << worstRadius << " " << worstFlat;
        }
    }
}
