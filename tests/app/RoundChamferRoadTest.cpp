// Round/Fillet/Chamfer dimensions of blocks Open CASCADE fillets and chamfers, through the batch
// test drive, against values worked by hand: a 10 mm cube whose edge along z at the origin has a
// fillet of radius 2 (contacts (0, 2, z) and (2, 0, z), corner (0, 0, z), circle radius 2), one
// whose edge along x at y = z = 10 has a 2 x 2 chamfer (contacts (x, 8, 10) and (x, 10, 8), corner
// (x, 10, 10), no radius), and a plain face that is neither. Then the chamfer face read back and
// searched for its two opposite edges directly.
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "measure/RoundRecognition.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGENinfo.h"
#include "modeldb/SpTdocDATA.h"
#include "support/ConsoleRoad.h"
#include "tests/app/NativeDimensions.h"
#include "support/PeerDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Point = std::vector<double>;

// The cube's edge along z at the origin filleted, and its edge along x at y = z = 10 chamfered
// (the face y = 10 given to say which side the first distance runs on). Each file holds its own
// shape alone: the session's transfers are cleared between the writes.
const char* const kPeerScript = R"(box b 10 10 10
explode b e
renamevar b_1 alongZ
renamevar b_12 alongX
explode b f
fillet r b 2 alongZ
stepwrite a r fillet.stp
chamf c b alongX b_4 2 2
newmodel
stepwrite a c chamfer.stp)";

bool near(const double* p, const Point& q, double tol)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(p[i] - q[i]) > tol) return false;
    return true;
}

bool nearEither(const double* p, const Point& a, const Point& b, double tol)
{
    return near(p, a, tol) || near(p, b, tol);
}

SpTdbFACE* faceThrough(const double* X, double* uv)
{
    const SpTdbMODEL& model = *docData.currentModel;
    for (int32_t i = 0; i < model.entities.count; ++i) {
        const SpTdbTOPent* e = model.entities.items[i];
        if (!e || e->type != kTypeBody) continue;
        SpTdbBREPiter it;
        it.startOnBody(static_cast<const SpTdbBODY*>(e));
        while (SpTdbFACE* f = it.nextFace()) {
            double foot[3], d = DBL_MAX;
            if (closestPoint(*f->surface, X, uv, foot, &d, toleranceSettings, 10.0, nullptr, nullptr, nullptr, nullptr,
                             false) == 1 &&
                d < 1e-6)
                return f;
        }
    }
    return nullptr;
}

class RoundChamferRoad : public qvxtest::ConsoleRoad {
protected:
    RoundChamferRoad() : ConsoleRoad("quarvex-roundchamfer-") {}
    void SetUp() override
    {
        ConsoleRoad::SetUp();
        if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
        installAlgorithmHooks();
        qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\n" + kPeerScript);
        ASSERT_TRUE(fs::exists(dir / "fillet.stp"));
        ASSERT_TRUE(fs::exists(dir / "chamfer.stp"));
    }
    void TearDown() override
    {
        newModel();
        ConsoleRoad::TearDown();
    }
};

} // namespace

TEST_F(RoundChamferRoad, LegsToTheVirtualCornerAndTheRoundsRadius)
{
    struct Case {
        const char* name;
        const char* file;
        const char* pick;
        Point corner, contact0, contact1;
        bool radius;
    };
    // The fillet picked half-way round its arc at z = 5: (2 - sqrt 2, 2 - sqrt 2, 5); the chamfer
    // in its middle at x = 5.
    const Case cases[] = {
        {"fillet", "fillet.stp", "0.585786437627 0.585786437627 5", {0, 0, 5}, {0, 2, 5}, {2, 0, 5}, true},
        {"chamfer", "chamfer.stp", "5 9 9", {5, 10, 10}, {5, 8, 10}, {5, 10, 8}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "dim.txt") << "command 33169\npick #1 " << c.pick << "\n";
        int status = -1;
        const std::string log = console(std::string("-i ") + c.file + " -o dim.qvx", status, "dim.txt");
        ASSERT_EQ(status, 0) << log;
        EXPECT_EQ(log.find("Fails to create dimensions"), std::string::npos) << log;
        ASSERT_TRUE(qvxtest::readNativeModel(dir / "dim.qvx"));
        int legs = 0, radii = 0;
        for (const SpTdbDIMENSION* d : qvxtest::currentModelDimensions()) {
            ASSERT_NE(d->generation, nullptr);
            const double value = findAttribute(d->attributes, "lndim").d;
            EXPECT_NEAR(value, 2.0, 1e-6);
            if (d->generation->kind == kGenRadius) {
                ++radii;
                EXPECT_EQ(static_cast<const SpTradGENinfo&>(*d->generation).circleFlag, 1) << "a circle's radius";
                continue;
            }
            ASSERT_EQ(d->generation->kind, kGenChamfer);
            ++legs;
            const auto& record = static_cast<const SpTpointsGENinfo&>(*d->generation);
            EXPECT_TRUE(nearEither(record.point(0), c.contact0, c.contact1, 1e-6));
            EXPECT_TRUE(near(record.point(1), c.corner, 1e-6));
        }
        EXPECT_EQ(legs, 2);
        EXPECT_EQ(radii, c.radius ? 1 : 0);
    }
}

TEST_F(RoundChamferRoad, APlainFaceIsNeitherRoundNorChamfer)
{
    std::ofstream(dir / "dim.txt") << "command 33169\npick #1 5 5 10\n";
    int status = -1;
    const std::string log = console("-i fillet.stp -o dim.qvx", status, "dim.txt");
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("[Error]:Fails to create dimensions"), std::string::npos) << log;
    ASSERT_TRUE(qvxtest::readNativeModel(dir / "dim.qvx"));
    EXPECT_TRUE(qvxtest::currentModelDimensions().empty());
}

// The chamfer face's two long edges are its nearest that do not meet; a line across the face
// through the pick crosses them where the neighbouring faces take over.
TEST_F(RoundChamferRoad, TheChamferFacesOppositeEdges)
{
    int status = -1;
    const std::string log = console("-i chamfer.stp -o block.qvx", status);
    ASSERT_EQ(status, 0) << log;
    ASSERT_TRUE(qvxtest::readNativeModel(dir / "block.qvx"));
    docData.surfaceSize = 10.0 * std::sqrt(3.0);
    const double pick[3] = {3, 9, 9};
    double uv[2] = {0, 0};
    SpTdbFACE* face = faceThrough(pick, uv);
    ASSERT_NE(face, nullptr);
    SpTboundaryCROSSING crossings[2];
    ASSERT_TRUE(findOppositeEdges(*face, uv, crossings));
    for (const SpTboundaryCROSSING& crossing : crossings) {
        double X[3], n[3];
        int degenerate = 0;
        face->surface->evalPointNormal(crossing.uv[0], crossing.uv[1], X, n, &degenerate, nullptr);
        EXPECT_TRUE(nearEither(X, {3, 8, 10}, {3, 10, 8}, 1e-6)) << X[0] << " " << X[1] << " " << X[2];
    }
    SpTroundCORNER corner;
    ASSERT_TRUE(recogniseChamfer(*face, nullptr, uv, corner));
    EXPECT_TRUE(near(corner.C, {3, 10, 10}, 1e-6));
    EXPECT_TRUE(nearEither(corner.Q0, {3, 8, 10}, {3, 10, 8}, 1e-6));
    EXPECT_TRUE(nearEither(corner.Q1, {3, 8, 10}, {3, 10, 8}, 1e-6));
}
