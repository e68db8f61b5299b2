// The XSection Plane and Clipping Plane commands through the test drive: each way's plane against
// the plane worked by hand (world axes and an active system turned away from them), the refusals,
// the clipping-plane dialog's controls, and a cross-section brought into an active system, its
// points and curves checked against the circle worked by hand and read back by ezdxf.
#include "DriveFixture.h"
#include "SectionFixture.h"

#include "display/ViewState.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOINT.h"
#include "operations/section/SectionPlaneOperations.h"
#include "support/LogCapture.h"
#include "support/ShellRun.h"

#include <cmath>
#include <fstream>

using namespace qvxtest;

namespace {

struct SectionCommands : DriveTest {
    static void SetUpTestSuite() { SectionTest::SetUpTestSuite(); }
    void TearDown() override
    {
        setActiveLcs(nullptr);
        displaySettings.displayMode = kShowWholeModel;
        DriveTest::TearDown();
    }
    // A system in the model, made the active one; frame: origin, x, y, z axes.
    void activate(const double (&frame)[12])
    {
        auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
        model->addLcs(lcs);
        setActiveLcs(lcs);
    }
    // The plane of the open dialog of either kind; null when none is open.
    static const double* openPlane()
    {
        if (SpTclipDIALOG* d = activeCrossSectionDialog()) return d->record.plane;
        if (SpTxsecDIALOG* d = activeClippingDialog()) return d->record.plane;
        return nullptr;
    }
};

} // namespace

TEST_F(SectionCommands, EachWayPlacesThePlaneAsWorkedByHand)
{
    // #1-#3 define z = 2; #4 is the picked centre (1, 2, 3). The box of the points is (0, 0, 2) to
    // (4, 3, 3): the current view (along -z in a run without a view) goes through z = 2.5.
    new SpTdbTOPpt(0, 0, 2, model, nullptr);
    new SpTdbTOPpt(4, 0, 2, model, nullptr);
    new SpTdbTOPpt(0, 3, 2, model, nullptr);
    new SpTdbTOPpt(1, 2, 3, model, nullptr);
    // The system's x, y, z are the world's y, z, x, from (1, 1, 1).
    const double turned[12] = {1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    struct Case {
        std::vector<std::string> lines;
        bool inSystem;
        int kind; // 0 cross-section, 1 clipping plane
        double plane[4]; // up to its sign for a defined plane
    };
    const Case cases[] = {
        {{"command 33011"}, false, 0, {0, 0, -1, 2.5}},
        {{"command 33130"}, false, 1, {0, 0, -1, 2.5}},
        {{"command 33012", "pick #1", "pick #2", "pick #3"}, false, 0, {0, 0, 1, -2}},
        {{"command 33013", "pick #4"}, false, 0, {1, 0, 0, -1}},
        {{"command 33014", "pick #4"}, false, 0, {0, 1, 0, -2}},
        {{"command 33015", "pick #4"}, false, 0, {0, 0, 1, -3}},
        // The system's z is the world's x; its y the world's z.
        {{"command 33015", "pick #4"}, true, 0, {1, 0, 0, -1}},
        {{"command 33014", "pick #4"}, true, 0, {0, 0, 1, -3}},
        // Typed in the system: the point (0, 0, 1) is the world's (2, 1, 1), the direction z the world's x.
        {{"command 33027", "type 0 0 1 0 0 1"}, true, 0, {1, 0, 0, -2}},
        {{"command 33027", "type 0 0 1 0 0 1"}, false, 0, {0, 0, 1, -1}},
        {{"command 33139", "pick #1", "pick #2", "pick #3"}, false, 1, {0, 0, 1, -2}},
        {{"command 33133", "pick #4"}, false, 1, {1, 0, 0, -1}},
        {{"command 33135", "pick #4"}, false, 1, {0, 1, 0, -2}},
        {{"command 33137", "pick #4"}, true, 1, {1, 0, 0, -1}},
        {{"command 33141", "type 0 0 1 0 0 1"}, true, 1, {1, 0, 0, -2}},
    };
    for (const Case& c : cases) {
        const std::string what = c.lines[0] + (c.inSystem ? " in the system" : "");
        if (c.inSystem) activate(turned);
        drive(c.lines);
        const double* plane = openPlane();
        ASSERT_NE(plane, nullptr) << what;
        EXPECT_EQ(activeCrossSectionDialog() != nullptr, c.kind == 0) << what;
        const double sign = plane[0] * c.plane[0] + plane[1] * c.plane[1] + plane[2] * c.plane[2] < 0 ? -1 : 1;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(plane[i], sign * c.plane[i], 1e-12) << what << " " << i;
        // A clipping operation has ended; a cross-section one waits on its dialog.
        EXPECT_EQ(operationManager.currentOperation() != nullptr, c.kind == 0) << what;
        // Only a point and the system's Z axis bring the created items into the system.
        if (c.kind == 0)
            EXPECT_EQ(activeCrossSectionDialog()->hasSystem, c.inSystem && c.lines[0] == "command 33015") << what;
        drive({c.kind == 0 ? "button 1179" : "button 1237"});
        EXPECT_EQ(openPlane(), nullptr) << what;
        EXPECT_EQ(glWindowContext.activeClipPlane, nullptr) << what;
        EXPECT_EQ(operationManager.currentOperation(), nullptr) << what;
        setActiveLcs(nullptr);
    }
}

TEST_F(SectionCommands, RefusalsAndTheClippingPlanesControls)
{
    LogToString log;
    // Nothing shown: no plane of the current view or typed, and no operation.
    drive({"command 33011", "command 33027", "command 33130", "command 33141"});
    EXPECT_EQ(openPlane(), nullptr);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    size_t none = 0;
    for (size_t at = 0; (at = log.str().find("No objects in scene.", at)) != std::string::npos; ++at) ++none;
    EXPECT_EQ(none, 4u) << log.str();

    new SpTdbTOPpt(0, 0, 0, model, nullptr);
    new SpTdbTOPpt(10, 10, 10, model, nullptr);
    drive({"command 33130"});
    SpTxsecDIALOG* clipping = activeClippingDialog();
    ASSERT_NE(clipping, nullptr);
    // Along -z through the centre (5, 5, 5); offsets [-5, 5] widened by 5 % of 10.
    EXPECT_NEAR(clipping->record.minimum, -5.5, 1e-12);
    EXPECT_NEAR(clipping->record.maximum, 5.5, 1e-12);
    // A clipping command while a plane exists is refused; the plane stays.
    drive({"command 33137"});
    EXPECT_NE(log.str().find("Cross-section/Clipping plane exists"), std::string::npos);
    EXPECT_EQ(activeClippingDialog(), clipping);
    EXPECT_EQ(operationManager.currentOperation(), nullptr);

    // Offset 6 lies beyond 5.5: refused with the maximum, the plane stays at the centre.
    clipping->offset = 6;
    drive({"button 1207"});
    EXPECT_NE(log.str().find("Offset exceeds maximum (5.5"), std::string::npos) << log.str();
    EXPECT_NEAR(clipping->record.plane[3], 5, 1e-12);
    // Offset 2 along -z: the plane z = 3.
    clipping->offset = 2;
    drive({"button 1207"});
    EXPECT_NEAR(clipping->record.point[2], 3, 1e-12);
    EXPECT_NEAR(clipping->record.plane[3], 3, 1e-12);
    // Flipped, the same place with the other side clipped; -2 is where the plane is.
    drive({"button 1234"});
    EXPECT_EQ(clipping->record.plane[2], 1);
    EXPECT_NEAR(clipping->record.plane[3], -3, 1e-12);
    EXPECT_EQ(clipping->offset, -2);
    // Not clipping, the renderer has no plane to clip by; Clip brings it back.
    drive({"button 1239"});
    EXPECT_EQ(glWindowContext.activeClipPlane, nullptr);
    drive({"button 1238"});
    EXPECT_EQ(glWindowContext.activeClipPlane, clipping->record.plane);
    // Ids the dialog does not have are the window's.
    std::string reason;
    SpTtestDRIVE script;
    EXPECT_FALSE(script.runLine("button 1179", reason));
    EXPECT_EQ(reason, "'button' needs the window (a batch run has no view)");

    // A cross-section command replaces the clipping plane.
    drive({"command 33013", "pick #1"});
    EXPECT_EQ(activeClippingDialog(), nullptr);
    ASSERT_NE(activeCrossSectionDialog(), nullptr);
    EXPECT_EQ(activeCrossSectionDialog()->record.plane[0], 1);
    // Showing one view only: no cross-section, and the open one stays.
    displaySettings.displayMode = kShowView;
    SpTclipDIALOG* open = activeCrossSectionDialog();
    drive({"command 33011"});
    EXPECT_NE(log.str().find("Not Available in Show Drawing/View Mode"), std::string::npos);
    EXPECT_EQ(activeCrossSectionDialog(), open);
    drive({"cancel"});
    EXPECT_EQ(openPlane(), nullptr);
}

// A sphere r 5 about the origin cut through (0, 0, 1) across the system's Z axis, tilted 30 degrees
// from the world's z; the system's origin (20, 0, 1). The plane lies cos 30 from the centre, so
// the circle has radius^2 25 - 0.75; in the system it is centred at (-20, 0.5) with z = 0.
TEST_F(SectionCommands, ACrossSectionBroughtIntoTheSystemLiesOnItsXyPlane)
{
    char name[] = "/tmp/qvx-section-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path folder = name;
    SpTtolerances tol(toleranceSettings);
    const double C[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    new SpTdbTOPbsplSRF(makeFullSphereSurface(C, z, x, 5, tol), model, nullptr);
    new SpTdbTOPpt(0, 0, 1, model, nullptr);
    const double s = 0.5, c = std::sqrt(0.75);
    const double frame[12] = {20, 0, 1, 1, 0, 0, 0, c, -s, 0, s, c};
    activate(frame);
    const double R = std::sqrt(24.25);
    const std::string points = (folder / "points.txt").string(), curves = (folder / "curves.dxf").string();
    drive({"command 33015", "pick #2", "button 1149", "button 1154", "button 1156", "answer " + points, "answer yes",
           "button 1155", "answer " + curves, "answer yes", "button 1157"});
    ASSERT_NE(activeCrossSectionDialog(), nullptr);
    EXPECT_TRUE(activeCrossSectionDialog()->hasSystem);

    std::ifstream text(points);
    int count = 0;
    for (std::string line; std::getline(text, line);) {
        double p[3];
        if (std::sscanf(line.c_str(), "(%lf %lf %lf)", &p[0], &p[1], &p[2]) != 3) continue;
        ++count;
        EXPECT_EQ(p[2], 0.0) << line;
        EXPECT_NEAR(std::hypot(p[0] + 20, p[1] - 0.5), R, 2e-6) << line;
    }
    EXPECT_GT(count, 8);
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") == 0) {
        std::ofstream(folder / "check.py") << R"(
import ezdxf, sys, math
doc = ezdxf.readfile(sys.argv[1])
a = doc.audit()
length, worst, high = 0.0, 0.0, 0.0
for e in doc.modelspace():
    pts = list(e.construction_tool().approximate(100000))
    length += sum((pts[i + 1] - pts[i]).magnitude for i in range(len(pts) - 1))
    for p in pts:
        worst = max(worst, abs(math.hypot(p.x + 20, p.y - 0.5) - math.sqrt(24.25)))
        high = max(high, abs(p.z))
print('audit', len(a.errors), 'length %.12f' % length, 'off %.3g' % worst, 'z %.3g' % high)
)";
        const std::string out = runShell("/usr/bin/python3 '" + (folder / "check.py").string() + "' '" + curves + "' 2>&1");
        EXPECT_NE(out.find("audit 0 "), std::string::npos) << out;
        const size_t at = out.find("length ");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NEAR(std::stod(out.substr(at + 7)), 2 * M_PI * R, 1e-6 * 2 * M_PI * R) << out;
        // Within the fit's tolerance, a 1e-5 of the model's size.
        EXPECT_LT(std::stod(out.substr(out.find("off ") + 4)), 1e-4) << out;
        EXPECT_EQ(std::stod(out.substr(out.find(" z ") + 3)), 0.0) << out;
    }
    // Done with Yes: the points come into the model on the system's XY plane, outside what was
    // shown, so the view is fitted again.
    const int32_t refits = batchView.refits;
    const int32_t before = model->entities.count;
    drive({"answer yes", "button 1179"});
    EXPECT_EQ(batchView.refits, refits + 1);
    int added = 0;
    for (int32_t i = before; i < model->entities.count; ++i) {
        const SpTdbTOPent* e = model->entities.items[i];
        if (!e || e->type != kTypePoint) continue;
        const double* p = static_cast<const SpTdbTOPpt*>(e)->point;
        ++added;
        EXPECT_EQ(p[2], 0.0);
        EXPECT_NEAR(std::hypot(p[0] + 20, p[1] - 0.5), R, 2e-6);
    }
    EXPECT_EQ(added, count);
    std::filesystem::remove_all(folder);
}
