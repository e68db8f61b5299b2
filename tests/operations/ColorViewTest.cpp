// Colouring by picking, by name and by source id, the whole-model colour commands, the height
// levels of horizontal faces in the world and in an active coordinate system, two-sided
// colouring and the draw mode; the view turns of the centring commands against matrices worked
// by hand.
#include "DriveFixture.h"

#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "operations/edit/SpTchangeCOA.h"
#include "operations/edit/SpTsetENTcolOP.h"
#include "support/LogCapture.h"
#include "tests/modeldb/AssemblyFixtures.h"
#include "tests/modeldb/BrepFixtures.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

using qvxtest::pathOf;

class ColorOperations : public qvxtest::DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        colorTable.setCurrentColor(colorTable.predefinedColor(4));
        savedFlags = displaySettings.flags;
    }
    void TearDown() override
    {
        displaySettings.flags = savedFlags;
        setActiveLcs(nullptr);
        DriveTest::TearDown();
    }
    SpTcolor* current() const { return colorTable.currentColor; }
    static bool ownColor(const SpTdbENTITY* e) { return findAttribute(e->attributes, "color").present(); }
    int32_t savedFlags = 0;
};

// A box body placed twice: Part holds it, Left and Right place Part.
struct PlacedBox {
    explicit PlacedBox(SpTdbMODEL& model)
    {
        box = qvxtest::boxBody(model);
        part = new SpTdbINSTgroup(&model.names, u"Part");
        qvxtest::putInto(model, part, box.body);
        left = new SpTdbINSTANCE(part, &model, u"Left");
        right = new SpTdbINSTANCE(part, &model, u"Right");
    }
    qvxtest::Polyhedron box;
    SpTdbINSTgroup* part;
    SpTdbINSTANCE* left;
    SpTdbINSTANCE* right;
};

TEST_F(ColorOperations, PickedOccurrenceOrEverywhere)
{
    PlacedBox placed(*model);
    SpTdbFACE* face = placed.box.faces[2];
    const SpTdrawPATH left = pathOf({placed.left}), right = pathOf({placed.right});
    colorPickedOccurrence(&left, face, current());
    EXPECT_EQ(face->getPathColor(&left), current());
    EXPECT_EQ(face->getPathColor(&right), nullptr);
    EXPECT_FALSE(ownColor(face));

    // Picked at the top level: everywhere, the occurrence colour gone.
    SpTcolor* red = colorTable.predefinedColor(2);
    colorPickedOccurrence(nullptr, face, red);
    EXPECT_EQ(face->getPathColor(&left), nullptr);
    EXPECT_EQ(face->getColor(), red);

    // A body on one occurrence takes its faces along.
    colorPickedOccurrence(&right, placed.box.body, current());
    for (SpTdbFACE* f : placed.box.faces) EXPECT_EQ(f->getPathColor(&right), current());
    EXPECT_EQ(placed.box.body->getPathColor(&left), nullptr);

    // "All Faces": the faces' colours go and the body shows the colour in both places.
    colorAllOfType(kTypeBody);
    for (SpTdbFACE* f : placed.box.faces) {
        EXPECT_FALSE(ownColor(f));
        EXPECT_EQ(f->getPathColor(&right), nullptr);
    }
    EXPECT_EQ(placed.box.body->getColor(), current());
}

TEST_F(ColorOperations, PickingThroughTheDrive)
{
    const qvxtest::Polyhedron box = qvxtest::boxBody(*model);
    drive({"command 32900", "pick #1/face:2", "pick #1/face:5", "complete"});
    for (size_t i = 0; i < box.faces.size(); ++i) EXPECT_EQ(ownColor(box.faces[i]), i == 1 || i == 4) << i;
    drive({"command 32899", "pick #1", "complete"});
    EXPECT_EQ(box.body->getColor(), current());
}

TEST_F(ColorOperations, ByNameAndBySourceId)
{
    const qvxtest::Polyhedron box = qvxtest::boxBody(*model);
    box.body->setName(&model->names, u"Block");
    box.faces[3]->setSourceId(kSourceStep, 77, -1);
    SpTrefHOLDER<SpTdbINSTgroup> holder(new SpTdbINSTgroup(&model->names, u"Holder"));
    blankEntity(nullptr, box.body);
    const struct Case {
        std::vector<std::string> lines;
        const char* logged;
        SpTdbENTITY* coloured;
    } cases[] = {
        {{"command 32902", "type Block"}, "Color is changed to the Current Color for object Block [Body]\n", box.body},
        {{"command 32902", "type Nobody"}, "[Error]:Cannot find object with name: Nobody\n", nullptr},
        {{"command 32902", "type Holder"}, "[Error]:Cannot change color for entity with name: Holder\n", nullptr},
        {{"command 32901", "type 77"}, "with source id = 77\n", box.faces[3]},
        {{"command 32901", "type 78"}, "[Error]:Cannot find object with source id = 78\n", nullptr},
    };
    for (const Case& c : cases) {
        qvxtest::LogToString log;
        drive(c.lines);
        EXPECT_NE(log.str().find(c.logged), std::string::npos) << log.str();
        if (c.coloured) EXPECT_EQ(c.coloured->getColor(), current()) << c.logged;
    }
    // The hidden body says so.
    qvxtest::LogToString log;
    drive({"command 32902", "type Block"});
    EXPECT_NE(log.str().find("Block [Body] is currently hidden.\n"), std::string::npos) << log.str();
}

// A horizontal unit square at height z, or one tilted to a normal z of 0.999.
std::vector<qvxtest::Corner> square(double z, double tilt = 0)
{
    return {{0, 0, z}, {1, 0, z + tilt}, {1, 1, z + tilt}, {0, 1, z}};
}

TEST_F(ColorOperations, FacesByHeightLevel)
{
    // Eight levels made out of order, one face sharing the lowest level, and a tilted face.
    const double heights[] = {5, 1, 3, 7, 2, 8, 4, 6, 1 + 1e-9};
    std::vector<qvxtest::Polyhedron> faces;
    for (double z : heights) faces.push_back(qvxtest::polyhedron(*model, square(z), {{0, 1, 2, 3}}));
    // tan of the tilt: normal z = 1 / sqrt(1 + t^2) = 0.999.
    const double t = std::sqrt(1 / (0.999 * 0.999) - 1);
    const qvxtest::Polyhedron tilted = qvxtest::polyhedron(*model, square(0, t), {{0, 1, 2, 3}});
    colorFacesByZLevel();
    // Level i (lowest first) takes predefined colour 2, 3, 4, 5, 6, 7, 1, then 2 again.
    const int32_t expected[] = {6, 2, 4, 1, 3, 2, 5, 7, 2};
    for (size_t i = 0; i < faces.size(); ++i)
        EXPECT_EQ(faces[i].faces[0]->getColor(), colorTable.predefinedColor(expected[i])) << heights[i];
    EXPECT_FALSE(ownColor(tilted.faces[0]));

    // In a system whose z runs along the world x, the box's side faces are the levels.
    const qvxtest::Polyhedron box = qvxtest::boxBody(*model, 3, 1, 1);
    const double frame[12] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Sideways");
    model->addLcs(lcs);
    setActiveLcs(lcs);
    colorFacesByZLevel();
    // Faces 5 (x = 0) and 3 (x = 3) are the two levels; the horizontal squares all stand at x in
    // [0, 1] but their normals lie across the system's z.
    EXPECT_EQ(box.faces[5]->getColor(), colorTable.predefinedColor(2));
    EXPECT_EQ(box.faces[3]->getColor(), colorTable.predefinedColor(3));
    for (size_t i : {0, 1, 2, 4}) EXPECT_FALSE(ownColor(box.faces[i])) << i;
    EXPECT_FALSE(ownColor(faces[0].faces[0]));
}

// Pick LCS from the View menu and from the view's background menu: the picked system becomes the
// active one and the log says so.
TEST_F(ColorOperations, PickLcsMakesThePickedSystemActive)
{
    const double sideways[12] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    const double raised[12] = {0, 0, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto* first = new SpTdbLCS(sideways, &model->names, u"Sideways");
    auto* second = new SpTdbLCS(raised, &model->names, u"Raised");
    model->addLcs(first);
    model->addLcs(second);
    struct Case {
        int32_t command;
        const char* name;
        SpTdbLCS* active;
    };
    for (const Case& c : {Case{33157, "Raised", second}, Case{33165, "Sideways", first}}) {
        qvxtest::LogToString log;
        drive({"command " + std::to_string(c.command), std::string("pick ") + c.name});
        EXPECT_EQ(getActiveLcs(), c.active) << c.command;
        EXPECT_NE(log.str().find("Set Active Local Coordinate System"), std::string::npos) << log.str();
        EXPECT_NE(log.str().find(std::string("Current active coordinate system is ") + c.name), std::string::npos)
            << log.str();
        EXPECT_EQ(operationManager.currentOperation(), nullptr);
    }
}

TEST_F(ColorOperations, TwoSidesAndDrawModes)
{
    displaySettings.flags = kInitialDisplayFlags | kTwoSidedColoring;
    setDrawMode(kDrawBoundaryWire, false);
    {
        qvxtest::LogToString log;
        toggleColorTwoSides();
        EXPECT_EQ(displaySettings.flags & kTwoSidedColoring, 0);
        EXPECT_EQ(displaySettings.flags & 0xf, kDrawShadedEdge);
        EXPECT_NE(log.str().find("Back sides of Faces/Surfaces are drawn in grey\n"), std::string::npos);
        EXPECT_NE(log.str().find("Switched to Move Wire mode to show back side\n"), std::string::npos);
    }
    {
        qvxtest::LogToString log;
        toggleColorTwoSides();
        EXPECT_NE(displaySettings.flags & kTwoSidedColoring, 0);
        EXPECT_EQ(log.str(), "");
    }

    const struct Case {
        int32_t command, mode;
        bool hiddenLine, redraws;
    } cases[] = {
        {32777, kDrawWire, false, true},        {32777, kDrawWire, false, false},
        {32887, kDrawWire, true, true},         {32775, kDrawShaded, false, true},
        {32776, kDrawShadedEdge, false, true},  {32779, kDrawBoundaryWire, false, true},
        {32779, kDrawBoundaryWire, false, false},
    };
    for (const Case& c : cases) {
        const int64_t before = batchView.redraws;
        drive({"command " + std::to_string(c.command)});
        EXPECT_EQ(displaySettings.flags & 0xf, c.mode) << c.command;
        EXPECT_EQ((displaySettings.flags & kHiddenLine) != 0, c.hiddenLine) << c.command;
        EXPECT_EQ(batchView.redraws > before, c.redraws) << c.command;
    }
}

// ---- view turns --------------------------------------------------------------------------

using Vec = std::array<double, 3>;

// The eye coordinates of a model point: the row vector times the matrix.
Vec eyeOf(const double* m, const Vec& p)
{
    Vec e{};
    for (int j = 0; j < 3; ++j) e[size_t(j)] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    return e;
}

TEST(ViewTurns, MatricesWorkedByHand)
{
    // A quarter turn: model (x, y, z) shows at (-y, x, z) in the eye, shifted by (5, 6, 7).
    const double turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct Case {
        const char* name;
        const double* start;
        bool align;
        Vec D, P, N;
        // Model points and where they must show.
        std::vector<std::pair<Vec, Vec>> seen;
    } cases[] = {
        // Centring keeps the turn: a point one along x from P shows one along y.
        {"centre on a point", turned, false, {}, {1, 2, 3}, {}, {{{1, 2, 3}, {0, 0, 0}}, {{2, 2, 3}, {0, 1, 0}}}},
        // A face whose normal runs along x, looked at straight: a quarter turn about -y takes x to
        // z and z to -x about P.
        {"face normal", identity, true, {0, 0, 1}, {4, 0, 0}, {1, 0, 0},
         {{{4, 0, 0}, {0, 0, 0}}, {{5, 0, 0}, {0, 0, 1}}, {{4, 0, 1}, {-1, 0, 0}}, {{4, 1, 0}, {0, 1, 0}}}},
        // A cylinder's axis along y seen through the turned view, whose toward-viewer direction is
        // the model's z: the axis comes to the eye's z, the axis point to the centre.
        {"cylinder axis", turned, true, {0, 0, 1}, {0, 5, 0}, {0, 1, 0},
         {{{0, 5, 0}, {0, 0, 0}}, {{0, 6, 0}, {0, 0, 1}}, {{1, 5, 0}, {0, 1, 0}}}},
        // The normal already points at the viewer: only the centre moves.
        {"face facing the viewer", identity, true, {0, 0, 1}, {2, 3, 4}, {0, 0, 1},
         {{{2, 3, 4}, {0, 0, 0}}, {{3, 3, 4}, {1, 0, 0}}}},
    };
    for (const Case& c : cases) {
        double m[16];
        std::copy(c.start, c.start + 16, m);
        if (c.align)
            alignViewToDirection(m, c.D.data(), c.P.data(), c.N.data());
        else
            centerViewOnPoint(m, c.P.data());
        for (const auto& [model, eye] : c.seen) {
            const Vec got = eyeOf(m, model);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], eye[size_t(k)], 1e-12) << c.name << " axis " << k;
        }
    }

    // Corners of [0, 2]^2 x [0, 10] lie sqrt(2) from the line x = y = 1.
    const double lo[3] = {0, 0, 0}, hi[3] = {2, 2, 10}, P[3] = {1, 1, 0}, z[3] = {0, 0, 1};
    EXPECT_NEAR(viewRadius(lo, hi, P, z), std::sqrt(2.0), 1e-15);
    const struct Zoom {
        double h, r;
        bool axis;
        double want;
    } zooms[] = {
        {100, 4, true, 20}, {100, 4, false, 20}, {30, 10, false, 8}, {30, 10, true, 25}, {10, 4, true, 10}, {2, 4, false, 2},
    };
    for (const Zoom& z2 : zooms) EXPECT_DOUBLE_EQ(zoomedHalfHeight(z2.h, z2.r, z2.axis), z2.want) << z2.h << " " << z2.r;
}

// The window's matrix, as the hooks see it.
double windowMatrix[16];

TEST_F(ColorOperations, CenterOnAPointOfAMovedOccurrence)
{
    // Hub (0, 2, 0) inside Left (moved by x + 1) inside Root (moved by z + 5): (1, 2, 5) in the
    // world, whether or not a coordinate system (here one moved by (10, 20, 30) and turned a
    // quarter about z) is active: the centre and its line are in world coordinates.
    qvxtest::CarAssembly car(*model, true);
    const double frame[12] = {10, 20, 30, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
    model->addLcs(lcs);
    for (SpTdbLCS* active : {static_cast<SpTdbLCS*>(nullptr), lcs}) {
        setActiveLcs(active);
        const double turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
        std::copy(turned, turned + 16, windowMatrix);
        viewMatrixHooks.read = [](double m[16]) {
            std::copy(windowMatrix, windowMatrix + 16, m);
            return true;
        };
        viewMatrixHooks.load = [](const double m[16]) { std::copy(m, m + 16, windowMatrix); };
        qvxtest::LogToString log;
        drive({"command 33028", "pick Hub"});
        viewMatrixHooks = SpTviewMATRIXhooks();
        EXPECT_NE(log.str().find(">*-- Center View on Picked Point\n"), std::string::npos) << log.str();
        EXPECT_NE(log.str().find("Rotation center now is at (1.000000 2.000000 5.000000)"), std::string::npos)
            << log.str();
        // The world point shows at the centre; one along x from it one along y, the turn kept.
        const Vec centre = eyeOf(windowMatrix, {1, 2, 5}), beside = eyeOf(windowMatrix, {2, 2, 5});
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(centre[size_t(k)], 0, 1e-12) << k << (active ? " in the system" : "");
            EXPECT_NEAR(beside[size_t(k)], k == 1 ? 1 : 0, 1e-12) << k << (active ? " in the system" : "");
        }
    }
}

} // namespace
