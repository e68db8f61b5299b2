// The section plane's set-up and moves against values worked by hand, and the cross-section
// dialog's actions on a peer-written cylinder: its curves read back by ezdxf, tovrmlx3d and the
// peer, the XYZ text, the same-position refusals and Done.
#include "DriveFixture.h"
#include "SectionFixture.h"

#include "display/pick/WindowPorts.h"
#include "formats/vrml/VrmlExport.h"
#include "geometry/CurveLength.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/SpTigesFILEctx.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbPOINT.h"
#include "operations/section/SectionPlaneOperations.h"
#include "operations/section/SpTclipDIALOG.h"
#include "platform/os/SafeFileWrite.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace qvxtest;

namespace {

SpTboxREC boxOf(const double* lo, const double* hi)
{
    SpTboxREC box;
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    return box;
}

std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

// ezdxf reads the file with a clean audit and finds one closed spline as long as the circle of
// radius 5 (within 1e-6 relative).
void expectDxfCircleOfRadiusFive(const std::filesystem::path& folder, const std::filesystem::path& dxf)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0) return;
    std::ofstream(folder / "check.py") << R"(
import ezdxf, sys
doc = ezdxf.readfile(sys.argv[1])
a = doc.audit()
print('audit', len(a.errors), len(a.fixes))
for e in doc.modelspace():
    pts = list(e.construction_tool().approximate(200000))
    print(e.dxftype(), 'closed', int(pts[0].isclose(pts[-1], abs_tol=1e-9)), 'length %.12f' % sum((pts[i + 1] - pts[i]).magnitude for i in range(len(pts) - 1)))
)";
    const std::string out = commandOutput("/usr/bin/python3 " + (folder / "check.py").string() + " " + dxf.string());
    EXPECT_NE(out.find("audit 0 0\n"), std::string::npos) << out;
    const size_t at = out.find("SPLINE closed 1 length ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("SPLINE", at + 6), std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(at + 23)), 10 * M_PI, 1e-6 * 10 * M_PI) << out;
}

// The program's writers by extension, as the application connects them.
bool writeByExtension(SpTdbMODEL* model, const char16_t* path)
{
    const std::string p = utf16ToUtf8(path);
    if (p.ends_with(".wrl")) return writeVrmlModel(model, path, vrmlExportSettings());
    qvxos::SafeFileWriter file(p);
    if (!file.open()) return false;
    SpTigesFILEctx context;
    context.fromModel(model, path);
    return context.writeFile(file.stream()) == 1 && file.commit();
}

int countType(SpTdbMODEL& model, int32_t type)
{
    int n = 0;
    for (int32_t i = 0; i < model.entities.count; ++i) n += model.entities.items[i] && model.entities.items[i]->type == type;
    return n;
}

} // namespace

TEST(SectionPlane, SetUpFromTheDisplayedBoxAsWorkedByHand)
{
    const double lo[3] = {-10, -10, -10}, hi[3] = {30, 10, 10};
    const SpTboxREC box = boxOf(lo, hi);
    const double r = 1 / std::sqrt(2.0);
    struct Case {
        const char* what;
        double normal[3];
        double U[3]; // unit direction of the U half-axis
        double hu, hv;
        double minimum, maximum;
    };
    const Case cases[] = {
        // Along z: U along x, V along y; half sizes 20 and 10, grown by 20 %; range [-10, 10] widened 5 %.
        {"z", {0, 0, 1}, {1, 0, 0}, 24, 12, -11, 11},
        // Along x (the box is 40 long): U along y, V along z.
        {"x", {1, 0, 0}, {0, 1, 0}, 12, 12, -22, 22},
        // |y| does not beat |x|: the auxiliary axis is y; U is y's part across the normal.
        {"xy", {r, r, 0}, {-0.5 * std::sqrt(2.0), 0.5 * std::sqrt(2.0), 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SpTclipPLANErec rec;
        setupSectionPlane(rec, box, nullptr, c.normal, 1e-10, 0);
        const double u = std::sqrt(rec.U[0] * rec.U[0] + rec.U[1] * rec.U[1] + rec.U[2] * rec.U[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(rec.U[i] / u, c.U[i], 1e-12) << c.what;
        EXPECT_NEAR(rec.U[0] * rec.V[0] + rec.U[1] * rec.V[1] + rec.U[2] * rec.V[2], 0, 1e-12) << c.what;
        EXPECT_EQ(rec.centre[0], 10) << c.what;
        if (c.hu == 0) continue;
        const double v = std::sqrt(rec.V[0] * rec.V[0] + rec.V[1] * rec.V[1] + rec.V[2] * rec.V[2]);
        EXPECT_NEAR(u, c.hu, 1e-12) << c.what;
        EXPECT_NEAR(v, c.hv, 1e-12) << c.what;
        EXPECT_NEAR(rec.minimum, c.minimum, 1e-12) << c.what;
        EXPECT_NEAR(rec.maximum, c.maximum, 1e-12) << c.what;
    }
    // A long thin model: the shorter half size is raised to a tenth of the longer one.
    const double thinLo[3] = {0, 0, 0}, thinHi[3] = {100, 1, 1};
    SpTclipPLANErec thin;
    const double z[3] = {0, 0, 1};
    setupSectionPlane(thin, boxOf(thinLo, thinHi), nullptr, z, 1e-10, 0);
    EXPECT_NEAR(std::fabs(thin.V[1]), 1.2 * 5, 1e-12);
    // A flat model in the plane: the range is the accuracy either side.
    const double flatHi[3] = {100, 1, 0};
    setupSectionPlane(thin, boxOf(thinLo, flatHi), nullptr, z, 1e-10, 0);
    EXPECT_EQ(thin.minimum, -1e-10);
    EXPECT_EQ(thin.maximum, 1e-10);
}

TEST(SectionPlane, OffsetsSliderAndFlipKeepThePlaneInItsRange)
{
    SpTclipPLANErec rec;
    const double centre[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, n[3] = {0, 0, 1};
    initSectionPlaneRecord(rec, centre, U, V, n, -10, 30, 0);
    EXPECT_EQ(sliderPositionOf(rec, 0), 25);
    double bound = 0;
    EXPECT_EQ(setPlaneOffset(rec, 12, &bound), 0);
    EXPECT_EQ(rec.point[2], 12);
    EXPECT_EQ(rec.plane[3], -12);
    EXPECT_EQ(setPlaneOffset(rec, 31, &bound), 62484);
    EXPECT_EQ(bound, 30);
    EXPECT_EQ(setPlaneOffset(rec, -11, &bound), 62485);
    EXPECT_EQ(bound, -10);
    EXPECT_EQ(rec.point[2], 12); // refused offsets leave the plane
    // Flipped, the accepted range is [-30, 10]: 12 is refused with the maximum 10.
    flipSectionPlane(rec);
    EXPECT_EQ(rec.plane[2], -1);
    EXPECT_EQ(rec.plane[3], 12);
    EXPECT_EQ(setPlaneOffset(rec, 12, &bound), 62484);
    EXPECT_EQ(bound, 10);
    // The slider places the plane by its position alone, flipped or not.
    movePlaneBySlider(rec, 50);
    EXPECT_NEAR(rec.point[2], 10, 1e-12);
    flipSectionPlane(rec);
    EXPECT_EQ(rec.plane[2], 1);
    EXPECT_NEAR(rec.point[2], 10, 1e-12);
}

TEST_F(SectionTest, TheDialogsCurvesAndPointsReachTheirFilesAndTheModel)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    ReadModel read = readStepModel(peerStep("pcylinder s 5 20\n", "cylinder.stp"), tol);
    ASSERT_TRUE(read.ok);
    useBatchPorts();
    windowPorts.answers.clear();
    sectionModelWriter = writeByExtension;
    const double lo[3] = {-5, -5, 0}, hi[3] = {5, 5, 20}, point[3] = {0, 0, 10}, normal[3] = {0, 0, 1};
    SpTclipDIALOG dialog(read.model.get(), boxOf(lo, hi), point, normal);
    LogToString log;
    // Nothing to create from before an update.
    dialog.pressButton(kClipCreateCurves);
    EXPECT_NE(log.str().find("No intersection curves created yet."), std::string::npos) << log.str();
    ASSERT_TRUE(dialog.pressButton(kClipUpdateNow));
    dialog.pressButton(kClipCreateCurves);
    dialog.pressButton(kClipCreatePoints);
    ASSERT_EQ(dialog.createdCurves.size(), 1u);
    ASSERT_EQ(dialog.createdSections.size(), 1u);
    // Again at the same place: refused, nothing more made.
    dialog.pressButton(kClipCreateCurves);
    dialog.pressButton(kClipCreatePoints);
    EXPECT_EQ(dialog.createdCurves.size(), 1u);
    EXPECT_EQ(dialog.createdSections.size(), 1u);
    EXPECT_NE(log.str().find("Curves created at Current Intersections already."), std::string::npos);
    EXPECT_NE(log.str().find("Points created at Current Intersections already."), std::string::npos);

    for (const char* name : {"section.dxf", "section.wrl", "section.igs"}) {
        windowPorts.answers.push(SpTwstr::fromUtf8((folder / name).string()));
        dialog.pressButton(kClipWriteCurves);
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
    windowPorts.answers.push(SpTwstr::fromUtf8((folder / "points.txt").string()));
    dialog.pressButton(kClipWritePoints);

    // ezdxf: a clean audit and one closed spline of the circle's length.
    expectDxfCircleOfRadiusFive(folder, folder / "section.dxf");
    // tovrmlx3d reads the VRML file without a complaint.
    if (std::system("command -v tovrmlx3d >/dev/null 2>&1") == 0) {
        const std::string out = commandOutput("tovrmlx3d '" + (folder / "section.wrl").string() + "' > /dev/null");
        EXPECT_EQ(out, "") << out;
    }
    // The peer reads the IGES curve at the circle's length.
    {
        const std::string text = drawOutput(folder, "testreadiges {" + (folder / "section.igs").string() +
                                                        "} c\nregexp {Mass\\s*:\\s*(\\S+)} [lprops c 1e-9] -> L\n"
                                                        "puts \"LEN $L\"\n");
        const std::vector<double> length = keyedNumbers(text, "LEN");
        ASSERT_FALSE(length.empty()) << text;
        EXPECT_NEAR(length[0], 10 * M_PI, 1e-5 * 10 * M_PI) << text;
    }
    // The XYZ text: the unit, the cross-section, its face and points "(x y z)" on the circle.
    std::ifstream text(folder / "points.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "# Unit= 1.000000");
    EXPECT_EQ(lines[1], "# Cross section=0");
    EXPECT_EQ(lines[2].rfind("# New ObjectPath= ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("# New face = ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "# New curve starts");
    int points = 0;
    for (size_t k = 5; k < lines.size(); ++k, ++points) {
        double x, y, z;
        char close = 0;
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "(%lf %lf %lf%c", &x, &y, &z, &close), 4) << lines[k];
        EXPECT_EQ(close, ')');
        EXPECT_NEAR(std::hypot(x, y), 5.0, 2e-6) << lines[k];
        EXPECT_EQ(z, 10.0) << lines[k];
    }
    EXPECT_NE(log.str().find(std::to_string(points) + " points are written to file"), std::string::npos);

    // Done: the points and the curve become entities of the model.
    const int curvesBefore = countType(*read.model, kTypeCurve), pointsBefore = countType(*read.model, kTypePoint);
    EXPECT_TRUE(dialog.finishCrossSection());
    EXPECT_EQ(countType(*read.model, kTypeCurve), curvesBefore + 1);
    EXPECT_EQ(countType(*read.model, kTypePoint), pointsBefore + points);
    sectionModelWriter = nullptr;
}

TEST_F(SectionTest, AFreeSurfaceIsCutThroughOneBodyItKeepsUntilTheDialogCloses)
{
    useBatchPorts();
    const double C[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, r = 1 / std::sqrt(2.0);
    struct Case {
        const char* what;
        double point[3];
        double normal[3];
        double length; // of the circle where the plane meets the surface, by hand
    };
    // A cylinder r 5 from z = 0 to 20 and a sphere r 5 about the origin, each a free surface.
    const double P0[3] = {5, 0, 0}, P1[3] = {5, 0, 20};
    SpTrefHOLDER<SpTgeomBSPLsrf> cylinder(makeRevolvedLineSurface(C, z, P0, P1));
    SpTrefHOLDER<SpTgeomBSPLsrf> sphere(makeFullSphereSurface(C, z, x, 5, tol));
    const struct {
        SpTgeomBSPLsrf* surface;
        Case c;
    } cases[] = {
        {cylinder.get(), {"cylinder across its axis", {0, 0, 10}, {0, 0, 1}, 10 * M_PI}},
        {sphere.get(), {"sphere off its centre", {0, 0, 3}, {0, 0, 1}, 8 * M_PI}},
        // A great circle across the sphere's parameter seam.
        {sphere.get(), {"sphere through its centre", {0, 0, 0}, {r, 0, r}, 10 * M_PI}},
    };
    for (const auto& [surface, c] : cases) {
        SpTdbMODEL model;
        auto* entity = new SpTdbTOPbsplSRF(new SpTgeomBSPLsrf(*surface), &model, nullptr);
        bool frees = false;
        SpTboxREC* box = entity->getBoundingBox(frees, false, nullptr);
        const SpTboxREC displayed = *box;
        if (frees) delete box;
        SpTrefHOLDER<SpTdbBODY> body;
        {
            SpTclipDIALOG dialog(&model, displayed, c.point, c.normal);
            dialog.updateIntersections();
            ASSERT_EQ(dialog.intersections.size(), 1u) << c.what;
            // The set's path ends at the surface itself, not at the body it was cut through.
            const SpTdrawPATH& path = *dialog.intersections[0].path;
            EXPECT_EQ(path.at(path.length() - 1), entity) << c.what;
            const SpTattriVALUE kept = findAttribute(entity->attributes, "clipbody");
            ASSERT_TRUE(kept.present()) << c.what;
            body.reset(static_cast<SpTdbBODY*>(kept.counted()));
            // Out of the model's entity array: only the surface is a top entity.
            EXPECT_EQ(model.entities.items[body->arrayIndex], nullptr) << c.what;
            // Cut again at the same place: the same body, listed once.
            dialog.updateIntersections();
            EXPECT_EQ(findAttribute(entity->attributes, "clipbody").counted(), body.get()) << c.what;
            EXPECT_EQ(dialog.clipSurfaces.size(), 1u) << c.what;
            dialog.createCurvesFromIntersections();
            ASSERT_FALSE(dialog.createdCurves.empty()) << c.what;
            double length = 0;
            for (const auto& curve : dialog.createdCurves) {
                length += arcLengthBetween(*curve, curve->rangeStart(), curve->rangeEnd(), tol);
                for (double t : {0.1, 0.5, 0.9}) {
                    double P[3];
                    curve->evalDerivs(curve->rangeStart() + t * (curve->rangeEnd() - curve->rangeStart()), 0, P, false,
                                      false);
                    const double off = c.normal[0] * (P[0] - c.point[0]) + c.normal[1] * (P[1] - c.point[1]) +
                                       c.normal[2] * (P[2] - c.point[2]);
                    EXPECT_NEAR(off, 0.0, 1e-9) << c.what;
                }
            }
            EXPECT_NEAR(length, c.length, 1e-6 * c.length) << c.what;
        }
        // Closing the dialog takes the body off the surface; this test's reference is its last.
        EXPECT_FALSE(findAttribute(entity->attributes, "clipbody").present()) << c.what;
        EXPECT_EQ(body->count, 1) << c.what;
    }
}

struct SectionDriveTest : DriveTest {
    static void SetUpTestSuite() { SectionTest::SetUpTestSuite(); }
};

TEST_F(SectionDriveTest, EnterXyzThenTheButtonsWriteTheCircleDoneAddsItAndCancelAddsNothing)
{
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    char name[] = "/tmp/qvx-section-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path folder = name;
    drawOutput(folder, "pcylinder s 5 20\nXNewDoc D\nXAddShape D s 0\nWriteStep D {" + (folder / "c.stp").string() + "}\n");
    SpTtolerances tol(toleranceSettings);
    {
        SpTrefLIST<SpTdbTOPent>* list = nullptr;
        bool ownFile = false, third = false;
        LogToString quiet;
        ASSERT_TRUE(readStepFile(model, (folder / "c.stp").u16string().c_str(), nullptr, list, ownFile, third, nullptr));
        delete list;
        for (int32_t i = 0; i < model->entities.count; ++i) prepareBodies(model->entities.items[i], tol);
    }
    std::string reason;
    SpTtestDRIVE script;
    // Without the dialog the word is the window's.
    EXPECT_FALSE(script.runLine("button 1149", reason));
    EXPECT_EQ(reason, "'button' needs the window (a batch run has no view)");
    const int curves = countType(*model, kTypeCurve);
    drive({"command 33027", "type 0 0 10 0 0 1", "button 1149", "button 1156",
           "answer " + (folder / "section.dxf").string(), "button 1157"});
    ASSERT_NE(activeCrossSectionDialog(), nullptr);
    EXPECT_FALSE(script.runLine("button 1", reason));
    drive({"button 1179"});
    EXPECT_EQ(activeCrossSectionDialog(), nullptr);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(countType(*model, kTypeCurve), curves + 1);
    expectDxfCircleOfRadiusFive(folder, folder / "section.dxf");
    // Cancel closes the dialog with what it made: nothing reaches the model.
    drive({"command 33027", "type 0 0 5 0 0 1", "button 1149", "button 1156", "cancel"});
    EXPECT_EQ(activeCrossSectionDialog(), nullptr);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    EXPECT_EQ(countType(*model, kTypeCurve), curves + 1);
    std::filesystem::remove_all(folder);
}
