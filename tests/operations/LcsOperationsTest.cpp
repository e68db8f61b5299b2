// Local coordinate systems: from a part's placement (moved, turned, scaled by 2) and from picked
// points and curves, each frame and a point reported in it worked by hand; the refusals of a
// zero-length or curved direction and of parallel directions; activating a system shows its
// dimensions and hides those of the one before; deleting the active system falls back to the world.
#include "DriveFixture.h"

#include "display/ViewState.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbLCS.h"
#include "operations/edit/LcsOperations.h"
#include "support/LogCapture.h"
#include "tests/modeldb/AssemblyFixtures.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/modeldb/TestEntities.h"

#include <cmath>

namespace {

using qvxtest::putInto;

void expectFrame(const SpTdbLCS* lcs, const std::array<double, 12>& want, const std::string& what)
{
    ASSERT_NE(lcs, nullptr) << what;
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(lcs->frame[k], want[k], 1e-12) << what << " entry " << k;
}

// The point in the system's coordinates.
std::array<double, 3> inSystem(const SpTdbLCS* lcs, std::array<double, 3> p)
{
    SpTdbLCS::toLocalPoint(lcs, p.data());
    return p;
}

class LcsOperations : public qvxtest::DriveTest {};

TEST_F(LcsOperations, APartsPlacementGivesAUnitRightAngledFrame)
{
    // The rows of the placement: x axis, y axis, z axis, origin.
    const struct Case {
        const char* what;
        double rows[4][3];
        bool scaled;
        std::array<double, 12> frame;
        std::array<double, 3> reported; // the world point (3, 6, 5) in the new system
    } cases[] = {
        {"moved", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 4, 5}}, false, {3, 4, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 0}},
        // A quarter turn about z: local x runs along world y.
        {"turned", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {3, 4, 5}}, false, {3, 4, 5, 0, 1, 0, -1, 0, 0, 0, 0, 1}, {2, 0, 0}},
        // Scaled by 2 as well: the same frame, the scale logged.
        {"scaled", {{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {3, 4, 5}}, true, {3, 4, 5, 0, 1, 0, -1, 0, 0, 0, 0, 1}, {2, 0, 0}},
    };
    for (const Case& c : cases) {
        model = newModel();
        qvxtest::Polyhedron box = qvxtest::boxBody(*model);
        box.body->setName(&model->names, u"Block");
        auto* part = new SpTdbINSTgroup(&model->names, u"Part");
        putInto(*model, part, box.body);
        auto* placed = new SpTdbINSTANCE(part, model, u"Placed");
        auto* matrix = new SpTviewMATRIX;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 3; ++k) matrix->m[r][k] = c.rows[r][k];
        placed->setTransform(matrix);
        qvxtest::LogToString log;
        drive({"command 33195", "pick Block"});
        const SpTdbLCS* lcs = getActiveLcs();
        expectFrame(lcs, c.frame, c.what);
        const auto at = inSystem(lcs, {3, 6, 5});
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], c.reported[k], 1e-12) << c.what;
        EXPECT_EQ(log.str().find("scales its axes by 2, 2 and 2") != std::string::npos, c.scaled) << log.str();
    }
    // A part outside any assembly: the world frame.
    model = newModel();
    qvxtest::Polyhedron loose = qvxtest::boxBody(*model);
    loose.body->setName(&model->names, u"Loose");
    drive({"command 33195", "pick Loose"});
    expectFrame(getActiveLcs(), {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, "top level");
}

class LcsFromPicks : public qvxtest::DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        new SpTdbTOPpt(1.0, 1.0, 0.0, model, u"O");
        new SpTdbTOPpt(1.0, 3.0, 0.0, model, u"Up");
        const double a[3] = {0, 0, 0};
        const double b[3] = {-1, -1, 0};
        new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, u"Slant");
        const double c[3] = {5, 0, 0};
        const double p0[3] = {6, 0, 0};
        const double n[3] = {0, 0, 1};
        new SpTdbTOPbsplCRV(makeCircularArc(c, p0, n, M_PI / 2), model, u"Bend");
    }
};

TEST_F(LcsFromPicks, OriginAndTwoDirectionsAsWorkedByHand)
{
    const struct Case {
        std::vector<std::string> lines;
        std::array<double, 12> frame;
        std::array<double, 3> reported; // the world point (0, 1, 0)
    } cases[] = {
        // x from O to Up: (0, 1, 0); the slant line's (-1, -1, 0) keeps only its part across x,
        // y = (-1, 0, 0); z = x cross y = (0, 0, 1).
        {{"command 33155", "pick O", "pick Up", "pick Slant -0.5 -0.5 0"}, {1, 1, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 1, 0}},
        // x flipped: (0, -1, 0), z = (0, 0, -1).
        {{"command 33155", "pick O", "answer flip", "pick Up", "pick Slant -0.5 -0.5 0"}, {1, 1, 0, 0, -1, 0, -1, 0, 0, 0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        drive(c.lines);
        EXPECT_EQ(operationManager.currentOperation(), nullptr);
        expectFrame(getActiveLcs(), c.frame, c.lines[2]);
        const auto at = inSystem(getActiveLcs(), {0, 1, 0});
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], c.reported[k], 1e-12);
    }
}

TEST_F(LcsFromPicks, RefusedDirectionsAndParallelOnes)
{
    {
        qvxtest::LogToString log;
        drive({"command 33155", "pick O", "pick O", "pick Bend 6 1 0"});
        EXPECT_NE(log.str().find("Direction vector has zero length."), std::string::npos) << log.str();
        EXPECT_NE(log.str().find("Curve/Edge is not straight. Pick another curve/edge."), std::string::npos);
        ASSERT_NE(operationManager.currentOperation(), nullptr);
        EXPECT_EQ(operationManager.currentOperation()->currentArg, 1);
        drive({"cancel"});
    }
    qvxtest::LogToString log;
    const int32_t before = model->getLcsList().count();
    drive({"command 33155", "pick O", "pick Up", "pick Up"});
    EXPECT_NE(log.str().find("Fails to create a coordinate system"), std::string::npos) << log.str();
    EXPECT_EQ(model->getLcsList().count(), before);
}

// A dimension measured in a given coordinate system.
class DimensionIn : public qvxtest::PointsEntity {
public:
    DimensionIn(SpTdbMODEL* model, SpTdbTOPent* lcs) : PointsEntity(kTypeDimension, model), m_lcs(lcs) {}
    SpTdbTOPent* referenceLcs() const override { return m_lcs; }

private:
    SpTdbTOPent* m_lcs;
};

TEST_F(LcsFromPicks, ActivatingASystemHidesTheDimensionsOfTheOneBefore)
{
    drive({"command 33155", "pick O", "pick Up", "pick Slant -0.5 -0.5 0"});
    SpTdbLCS* first = getActiveLcs();
    ASSERT_NE(first, nullptr);
    auto* inFirst = new DimensionIn(model, first);
    auto* inWorld = new DimensionIn(model, nullptr);
    drive({"command 33155", "pick Up", "pick O", "pick Slant -0.5 -0.5 0"});
    SpTdbLCS* second = getActiveLcs();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    auto* inSecond = new DimensionIn(model, second);
    EXPECT_EQ(inFirst->blanked, 1);
    EXPECT_EQ(inSecond->blanked, 0);
    drive({"command 33157", "pick " + utf16ToUtf8(first->getName())});
    EXPECT_EQ(getActiveLcs(), first);
    EXPECT_EQ(inFirst->blanked, 0);
    EXPECT_EQ(inSecond->blanked, 1);
    EXPECT_EQ(inWorld->blanked, 0);
}

TEST_F(LcsFromPicks, DeletingTheActiveSystemFallsBackToTheWorld)
{
    drive({"command 33155", "pick O", "pick Up", "pick Slant -0.5 -0.5 0"});
    SpTdbLCS* made = getActiveLcs();
    ASSERT_NE(made, nullptr);
    const std::string name = utf16ToUtf8(made->getName());
    drive({"command 33159", "pick " + name, "complete"});
    EXPECT_EQ(getActiveLcs(), nullptr);
    EXPECT_EQ(model->getLcsList().count(), 0);
}

} // namespace
