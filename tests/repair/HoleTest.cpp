// Holes of bodies read from Open CASCADE's fixtures (hole-fixtures.tcl, written as STEP by
// occt-draw): which are recognised and with what ends, and fills whose result Open CASCADE reads
// back as one valid solid of the un-holed block's volume, the volume we integrate ourselves too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTanalySRF.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "geometry/SurfaceRecognition.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "measure/FaceMassProperties.h"
#include "measure/MassIntegration.h"
#include "repair/CoveringPatch.h"
#include "repair/HoleRecognition.h"
#include "repair/SpTahole.h"
#include "repair/SpTholeFILLplan.h"
#include "repair/SpTholeLISTdata.h"
#include "repair/HoleOperations.h"
#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "repair/SpTholeOPTIONS.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTholeTABLE.h"
#include "foundation/SpTdbSTREAM.h"
#include "step/SpTwriteSTEP.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/PeerDraw.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

namespace fs = std::filesystem;

namespace {

fs::path fixtureFolder()
{
    return fs::temp_directory_path() / ("qvx-holes-" + std::to_string(::getpid()));
}

// The folder goes when the tests end.
struct FolderRemoval {
    ~FolderRemoval()
    {
        std::error_code ec;
        fs::remove_all(fixtureFolder(), ec);
    }
} folderRemoval;

// The fixtures are written once for the whole suite.
bool writeFixtures()
{
    static const bool written = [] {
        if (!qvxtest::occtDrawInstalled()) return false;
        fs::create_directories(fixtureFolder());
        std::ifstream script(fs::path(QVX_TEST_SOURCE_DIR) / "hole-fixtures.tcl");
        std::stringstream text;
        text << "set out {" << fixtureFolder().string() << "}\n" << script.rdbuf();
        qvxtest::drawOutput(fixtureFolder(), text.str());
        return fs::exists(fixtureFolder() / "conical.stp");
    }();
    return written;
}

using HoleList = std::vector<std::unique_ptr<SpTahole>>;

std::vector<SpTdbFACE*> facesOf(SpTdbBODY* body)
{
    std::vector<SpTdbFACE*> faces;
    for (SpTpLiter<SpTdbSHELL> sh(body->shells); sh.advance();)
        for (SpTpLiter<SpTdbFACE> f(sh.item()->faces); f.advance();) faces.push_back(f.item());
    return faces;
}

struct HoleFixture : ::testing::Test {
    void SetUp() override
    {
        if (!writeFixtures()) GTEST_SKIP() << "occt-draw is not installed";
        installAlgorithmHooks();
        // The p-curves of new edges are fitted through the refit the IGES translator provides.
        installIgesGeometryHooks();
        connectMeasureHooks();
        connectHoleHooks();
        connectStepConversion();
    }

    // The first body of the fixture file, read into a model of its own (the current model).
    SpTdbBODY* read(const std::string& name)
    {
        const std::u16string wide = (fixtureFolder() / name).u16string();
        SpTrefLIST<SpTdbTOPent>* list = nullptr;
        bool ownFile = false, third = false;
        qvxtest::LogToString log;
        loaded.emplace_back();
        loaded.back().model = std::make_unique<SpTdbMODEL>();
        SpTdbMODEL& model = *loaded.back().model;
        if (!readStepFile(&model, wide.c_str(), nullptr, list, ownFile, third, nullptr) || !list) return nullptr;
        loaded.back().made.reset(list);
        for (SpTpLiter<SpTdbTOPent> it(*list); it.advance();)
            if (it.item()->type == kTypeBody) {
                // As after any read: p-curves computed, loops ordered and oriented.
                auto* body = static_cast<SpTdbBODY*>(it.item());
                return body->prepareOnce(false, 0, tol) ? body : nullptr;
            }
        return nullptr;
    }

    HoleList find(SpTdbBODY* body, bool attach = false)
    {
        SpTbasicARRAY<SpTahole*> found;
        body->findHoles(found, attach, tol, false);
        HoleList holes;
        for (int32_t i = 0; i < found.count; ++i) holes.emplace_back(found.items[i]);
        return holes;
    }

    // What Open CASCADE reads back from the body written as STEP: solids, volume, and whether
    // checkshape finds nothing wrong.
    struct Peer {
        int solids = -1;
        double volume = 0;
        bool valid = false;
    };
    Peer writeAndMeasure(SpTdbBODY* body, const std::string& name)
    {
        body->kind = 1;
        for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();) s.item()->kind = 1;
        const fs::path path = fixtureFolder() / ("filled-" + name);
        const std::u16string wide = path.u16string();
        const std::string schema = (qvxtest::dataDir() / "stepschema").string();
        Peer peer;
        if (!writeStepFileSafely(
                wide.c_str(), stepProtocolAp214, [&](SpTwriteSTEP& w) { return w.writeModel(loaded.back().model.get(), wide.c_str()); },
                schema.c_str()))
            return peer;
        const std::string text = qvxtest::drawOutput(
            fixtureFolder(), qvxtest::drawRead(path) +
                                 "regexp {SOLID\\s*:\\s*(\\d+)} [nbshapes s] -> n\nputs \"SOLIDS $n\"\n"
                                 // All the digits: the volume is held to 1e-7.
                                 "regexp {Mass\\s*:\\s*(\\S+)} [vprops s -full] -> v\nputs \"MASS $v\"\n"
                                 "if {[regexp {seems to be valid} [checkshape s]]} {puts \"VALID 1\"} else {puts \"VALID 0\"}\n");
        const auto solids = qvxtest::keyedNumbers(text, "SOLIDS");
        const auto mass = qvxtest::keyedNumbers(text, "MASS");
        const auto valid = qvxtest::keyedNumbers(text, "VALID");
        if (!solids.empty()) peer.solids = static_cast<int>(solids[0]);
        if (!mass.empty()) peer.volume = mass[0];
        peer.valid = !valid.empty() && valid[0] == 1;
        return peer;
    }

    // Our own volume of the body, integrated face by face over its trimmed domains.
    double ownVolume(SpTdbBODY* body)
    {
        connectTessellationHooks();
        connectBodyTessellationHooks();
        double sum = 0.0;
        integrateBody(*body, nullptr, 1, &sum, nullptr, SpTdbBODY::largestExtent(body), tol);
        return sum / 3.0;
    }

    // Open CASCADE's volume of a fixture file as written.
    static double peerVolume(const std::string& name)
    {
        const std::string text = qvxtest::drawOutput(
            fixtureFolder(), qvxtest::drawRead(fixtureFolder() / name) +
                                 "regexp {Mass\\s*:\\s*(\\S+)} [vprops s -full] -> v\nputs \"MASS $v\"\n");
        const auto mass = qvxtest::keyedNumbers(text, "MASS");
        return mass.empty() ? 0.0 : mass[0];
    }

    static int countOpen(const SpTsimpleHOLE& h)
    {
        int open = 0;
        for (int32_t e = 0; e < h.ends.count; ++e) open += h.ends.items[e]->closed ? 0 : 1;
        return open;
    }

    // The list of what was read goes before its model.
    struct Loaded {
        std::unique_ptr<SpTdbMODEL> model;
        std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made;
    };
    std::vector<Loaded> loaded;
    SpTtolerances tol;
};

// What a hole is made of: its faces by analytic kind, and its open and closed ends.
struct Shape {
    int cylinders, cones, open, closed;
};

struct RecognitionCase {
    const char* file;
    std::vector<Shape> holes;
};

int formKind(SpTdbFACE* face, SpTtolerances& tol)
{
    SpTrefHOLDER<SpTanalySRF> form(recogniseAnalytic(*face->surface, tol, 0));
    return form ? form->type : 0;
}

} // namespace

TEST_F(HoleFixture, RecognisesTheFixtureHolesAndRejectsWhatIsNoHole)
{
    const std::vector<RecognitionCase> cases = {
        {"plate.stp", {{1, 0, 2, 0}, {1, 0, 2, 0}}},
        {"blind.stp", {{1, 0, 1, 1}}},
        // The drill tip's cone joins the bore; its apex needs no end.
        {"drilled.stp", {{1, 1, 1, 0}}},
        {"tubewall.stp", {{1, 0, 2, 0}}},
        {"edge.stp", {{1, 0, 1, 1}}},
        // The notch's wall pieces meet no face coaxial with them: no run goes round the axis.
        {"notch.stp", {}},
        {"boss.stp", {}},
        {"cavity.stp", {}},
        {"halfslot.stp", {}},
    };
    for (const RecognitionCase& c : cases) {
        SCOPED_TRACE(c.file);
        SpTdbBODY* body = read(c.file);
        ASSERT_NE(body, nullptr);
        HoleList holes = find(body);
        ASSERT_EQ(holes.size(), c.holes.size());
        for (size_t h = 0; h < holes.size(); ++h) {
            ASSERT_EQ(holes[h]->kind, 0);
            const auto& simple = static_cast<const SpTsimpleHOLE&>(*holes[h]);
            Shape got{0, 0, countOpen(simple), simple.ends.count - countOpen(simple)};
            for (int32_t f = 0; f < simple.faces.count; ++f) {
                const int kind = formKind(simple.faces.items[f], tol);
                got.cylinders += kind == kAnalyCirCylinder;
                got.cones += kind == kAnalyCirCone;
            }
            EXPECT_EQ(got.cylinders, c.holes[h].cylinders);
            EXPECT_EQ(got.cones, c.holes[h].cones);
            EXPECT_EQ(got.open, c.holes[h].open);
            EXPECT_EQ(got.closed, c.holes[h].closed);
        }
        EXPECT_FALSE(anyHoleMarks());
        for (SpTdbFACE* f : facesOf(body)) EXPECT_FALSE(findAttribute(f->attributes, "HlPlCy").present());
    }
}

namespace {

// A step hole by what it joins: the radii of its steps in order, its rings, and its open and
// closed outer ends; a simple hole left beside it has no rings and one step.
struct StepShape {
    std::vector<double> radii;
    int rings, open, closed;
};

struct StepCase {
    const char* file;
    std::vector<StepShape> holes;
};

double cylinderRadius(const SpTsimpleHOLE& hole, SpTtolerances& tol)
{
    SpTrefHOLDER<SpTanalySRF> form(recogniseAnalytic(*hole.faces.items[0]->surface, tol, 0));
    return form && form->type == kAnalyCirCylinder ? static_cast<SpTcirCYLINDER&>(*form).radius : 0.0;
}

bool anyEdgeTagged(SpTdbBODY* body)
{
    for (SpTdbFACE* f : facesOf(body))
        for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                if (u.item()->edge() && findAttribute(u.item()->edge()->attributes, "hlend").present()) return true;
    return false;
}

} // namespace

TEST_F(HoleFixture, GroupsCoaxialHolesJoinedByStepFacesIntoStepHoles)
{
    const std::vector<StepCase> cases = {
        // Bore and counterbore joined by the shoulder; both outer ends open.
        {"counterbore.stp", {{{6, 3}, 1, 2, 0}}},
        // Over a blind bore the outer ends are the open mouth and the closed bottom.
        {"blindcounterbore.stp", {{{6, 3}, 1, 1, 1}}},
        // A shoulder in two faces gives two rings between the same rims; each step is listed once.
        {"splitcounterbore.stp", {{{6, 3}, 2, 2, 0}}},
        // The right wall's bore meets no step face: it stays a simple hole, the counterbored left
        // wall's two holes form the step hole.
        {"walls.stp", {{{3.5, 2}, 1, 2, 0}, {{2}, 0, 2, 0}}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.file);
        SpTdbBODY* body = read(c.file);
        ASSERT_NE(body, nullptr);
        HoleList holes = find(body);
        ASSERT_EQ(holes.size(), c.holes.size());
        // Compared in the order of their first radius, whatever order the search found them in.
        std::vector<StepShape> got;
        for (const auto& hole : holes) {
            StepShape shape{{}, 0, 0, 0};
            if (hole->kind == 1) {
                const auto& step = static_cast<const SpTstepHOLE&>(*hole);
                for (int32_t i = 0; i < step.steps.count; ++i) shape.radii.push_back(cylinderRadius(*step.steps.items[i], tol));
                std::sort(shape.radii.begin(), shape.radii.end(), std::greater<>());
                shape.rings = step.rings.count;
                for (int32_t e = 0; e < step.ends.count; ++e) (step.ends.items[e]->closed ? shape.closed : shape.open)++;
            } else {
                const auto& simple = static_cast<const SpTsimpleHOLE&>(*hole);
                shape.radii.push_back(cylinderRadius(simple, tol));
                shape.open = countOpen(simple);
                shape.closed = simple.ends.count - shape.open;
            }
            got.push_back(shape);
        }
        std::sort(got.begin(), got.end(), [](const StepShape& a, const StepShape& b) { return a.radii[0] > b.radii[0]; });
        for (size_t h = 0; h < got.size(); ++h) {
            ASSERT_EQ(got[h].radii.size(), c.holes[h].radii.size());
            for (size_t r = 0; r < got[h].radii.size(); ++r) EXPECT_NEAR(got[h].radii[r], c.holes[h].radii[r], 1e-6);
            EXPECT_EQ(got[h].rings, c.holes[h].rings);
            EXPECT_EQ(got[h].open, c.holes[h].open);
            EXPECT_EQ(got[h].closed, c.holes[h].closed);
        }
        EXPECT_FALSE(anyHoleMarks());
        EXPECT_FALSE(anyEdgeTagged(body));
    }
}

namespace {

// Drops every face's hole list, as an operation that attached them does when it ends.
void dropHoleLists(SpTdbBODY* body)
{
    for (SpTdbFACE* f : facesOf(body)) removeAttribute(f->attributes, "pHls");
}

struct FillCase {
    const char* file;
    double blockVolume;
    int faces;
};

} // namespace

TEST_F(HoleFixture, FillsEveryFixtureHoleToTheUnholedVolume)
{
    // Faces by hand: the block's six (the cylinder's three) once every hole face has gone.
    const std::vector<FillCase> cases = {
        {"plate.stp", 12000.0, 6},       {"blind.stp", 12000.0, 6},
        {"drilled.stp", 12000.0, 6},     {"counterbore.stp", 12000.0, 6},
        {"blindcounterbore.stp", 12000.0, 6},     {"splitcounterbore.stp", 12000.0, 6},
        // The channel's ten faces: bottom, floor, two tops, two ends, front, back, two inner walls.
        {"walls.stp", 7200.0, 10},
        // The mouth across the edge: one new edge joins the top and the side face again.
        {"edge.stp", 12000.0, 6},
        // The tube's bore is a through hole too: filled, it leaves a full cylinder.
        {"tubewall.stp", 2000.0 * M_PI, 3},
        // Across the seams the tube's faces keep their loops: each is closed again round the rim.
        {"tubeseam.stp", 2000.0 * M_PI, 3},
        // The same across the seams of a conical tube's faces.
        {"coneseam.stp", M_PI * 20.0 / 3.0 * (100.0 + 80.0 + 64.0), 3},
        // Across the seam of a cone that runs to its apex: the cone and its base are left.
        {"coneapex.stp", M_PI * 100.0 * 20.0 / 3.0, 2},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.file);
        SpTdbBODY* body = read(c.file);
        ASSERT_NE(body, nullptr);
        const double size = SpTdbBODY::largestExtent(body);
        // A fill unselects the holes around it (the counterbore once its bore is filled), so
        // the holes are searched again until none is left.
        int filled = 0;
        for (int pass = 0; pass < 4; ++pass) {
            HoleList holes = find(body, true);
            int now = 0;
            for (auto& hole : holes)
                if (hole->selected && hole->fill(tol, size) == -1) ++now;
            dropHoleLists(body);
            filled += now;
            if (now == 0) break;
        }
        EXPECT_GT(filled, 0);
        EXPECT_TRUE(find(body).empty());
        EXPECT_FALSE(anyHoleMarks());
        EXPECT_EQ(body->countFaces(), c.faces);
        const Peer peer = writeAndMeasure(body, c.file);
        EXPECT_EQ(peer.solids, 1);
        EXPECT_TRUE(peer.valid);
        EXPECT_NEAR(peer.volume, c.blockVolume, 1e-7 * c.blockVolume);
        EXPECT_NEAR(ownVolume(body), c.blockVolume, 1e-7 * c.blockVolume);
    }
}

namespace {

// The topology and hole lists of every face: per loop the edges of its uses in ring order.
struct FaceState {
    std::vector<std::vector<const SpTdbENTITY*>> loops;
    std::vector<void*> holeList;
    bool operator==(const FaceState& o) const { return loops == o.loops && holeList == o.holeList; }
};

std::map<const SpTdbFACE*, FaceState> bodyState(SpTdbBODY* body)
{
    std::map<const SpTdbFACE*, FaceState> state;
    for (SpTdbFACE* f : facesOf(body)) {
        FaceState& s = state[f];
        for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();) {
            s.loops.emplace_back();
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) s.loops.back().push_back(u.item()->getEdge());
        }
        const SpTattriVALUE list = findAttribute(f->attributes, "pHls");
        if (list.present()) s.holeList.assign(list.pointers(), list.pointers() + list.count);
    }
    return state;
}

// Whether a face with one loop (the blind hole's bottom) lies across one of the rim's edges.
bool rimBordersSingleLoopFace(const SpTaholeEND& end, const SpTdbFACE* wall)
{
    for (SpTpLiter<SpTdbEDGE> e(end.rimEdges); e.advance();) {
        SpTdbEDGEuse* first = nullptr;
        SpTdbEDGEuse* partner = nullptr;
        e.item()->getUses(first, partner);
        for (SpTdbEDGEuse* use : {first, partner})
            if (use && use->getFace() != wall && use->getFace()->loops.count() == 1) return true;
    }
    return false;
}

} // namespace

// The blind hole's wall alone, picked as a general hole: its top rim fills, but its bottom rim is
// the whole outer loop of the bottom face, which cannot lose every use. The fill answers that
// end's own index and leaves the body as it was, hole lists and marks included.
TEST_F(HoleFixture, AFailingEndRestoresTheBodyAndNamesItself)
{
    SpTdbBODY* body = read("blind.stp");
    ASSERT_NE(body, nullptr);
    HoleList recognised = find(body, true);
    ASSERT_EQ(recognised.size(), 1u);
    SpTdbFACE* wall = static_cast<SpTsimpleHOLE&>(*recognised[0]).faces.items[0];
    const auto before = bodyState(body);
    const int32_t facesBefore = body->countFaces();

    SpTgeneralHOLE picked;
    picked.faces.append(wall);
    const int r = picked.fill(tol, SpTdbBODY::largestExtent(body));
    ASSERT_EQ(picked.ends.count, 2);
    ASSERT_GE(r, 0);
    EXPECT_TRUE(rimBordersSingleLoopFace(*picked.ends.items[r], wall));
    EXPECT_FALSE(rimBordersSingleLoopFace(*picked.ends.items[1 - r], wall));
    EXPECT_EQ(body->countFaces(), facesBefore);
    EXPECT_TRUE(bodyState(body) == before);
    EXPECT_FALSE(anyHoleMarks());

    // With the failing end second, the first end's change (the top face losing its inner loop)
    // is undone as well.
    SpTaholeEND* const ordered[2] = {picked.ends.items[1 - r], picked.ends.items[r]};
    EXPECT_EQ(fillHoleWithBackup(picked, ordered, 2, tol, SpTdbBODY::largestExtent(body)), 1);
    EXPECT_TRUE(bodyState(body) == before);
    EXPECT_FALSE(anyHoleMarks());

    // After a closed end (an empty plan) the failing end is still named by its own index, not
    // by its place among the ends that had something to do.
    const auto& recognisedHole = static_cast<SpTsimpleHOLE&>(*recognised[0]);
    SpTaholeEND* closedEnd = recognisedHole.ends.items[recognisedHole.ends.items[0]->closed ? 0 : 1];
    ASSERT_TRUE(closedEnd->closed);
    SpTaholeEND* const afterClosed[2] = {closedEnd, picked.ends.items[r]};
    EXPECT_EQ(fillHoleWithBackup(picked, afterClosed, 2, tol, SpTdbBODY::largestExtent(body)), 1);
    EXPECT_TRUE(bodyState(body) == before);
    // The recognised hole is left selected: nothing was filled.
    EXPECT_TRUE(recognised[0]->selected);
    dropHoleLists(body);
}

// The notch across the wall, picked as a general hole (its two wall pieces and its bottom): the
// mouth runs over four faces, the two top pieces merge on one plane patch and two new edges close
// the sides; Open CASCADE reads one valid solid of the un-notched wall's volume.
namespace {

// The notch's faces: every vertex on or inside the drill's cylinder about (20, 2), at or above
// its bottom.
void pickNotch(SpTdbBODY* body, double bottom, SpTgeneralHOLE& picked)
{
    for (SpTdbFACE* f : facesOf(body)) {
        bool inside = true;
        for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                const SpTdbEDGE* e = u.item()->edge();
                for (const SpTdbVERTEX* v : {e ? e->start : nullptr, e ? e->end : nullptr}) {
                    if (!v) continue;
                    const double* p = v->position;
                    inside = inside && p[2] >= bottom - 1e-3 &&
                             (p[0] - 20) * (p[0] - 20) + (p[1] - 2) * (p[1] - 2) <= 9 + 1e-3;
                }
            }
        if (inside) picked.faces.append(f);
    }
}

struct NotchCase {
    const char* file;
    double bottom, volume, relative;
};

} // namespace

// The notch's mouth runs over four faces: the two pieces of the top (coplanar, or on one arching
// cylinder) merge on a covering patch, the two sides are the end faces.
TEST_F(HoleFixture, ANotchAcrossAWallFillsOverFourFaces)
{
    const std::vector<NotchCase> cases = {
        {"notch.stp", 15.0, 3200.0, 1e-7},
        // The bridges across the arch follow a circle through points fitted within the accuracy
        // times the surfaces' sizes (some 0.03 here), so the sides' bounds and the volume are
        // that close, not exact.
        {"archnotch.stp", 18.0, 4.0 * (300.0 + 625.0 * std::asin(0.8)), 1e-4},
        // The un-notched wall's volume as Open CASCADE measures it.
        {"conenotch.stp", 18.0, peerVolume("conewall.stp"), 1e-4},
    };
    for (const NotchCase& c : cases) {
        SCOPED_TRACE(c.file);
        SpTdbBODY* body = read(c.file);
        ASSERT_NE(body, nullptr);
        SpTgeneralHOLE picked;
        pickNotch(body, c.bottom, picked);
        // The drill's wall in three pieces (cut by the wall's sides and its own seam) and its bottom.
        ASSERT_EQ(picked.faces.count, 4);
        EXPECT_EQ(picked.fill(tol, SpTdbBODY::largestExtent(body)), -1);
        EXPECT_FALSE(anyHoleMarks());
        // Bottom, the two ends, the merged top and the two sides.
        EXPECT_EQ(body->countFaces(), 6);
        const Peer peer = writeAndMeasure(body, c.file);
        EXPECT_EQ(peer.solids, 1);
        EXPECT_TRUE(peer.valid);
        EXPECT_NEAR(peer.volume, c.volume, c.volume * c.relative);
        EXPECT_NEAR(ownVolume(body), c.volume, c.volume * c.relative);
    }
}

// The cone wall's conical face is trimmed by two hyperbolas whose paths in the cone's parameters
// bend gently: fitted as straight lines they left the face 0.5 mm² large and the volume 0.12 %
// high. Ours is Open CASCADE's, notched or not.
TEST_F(HoleFixture, AConeTrimmedByHyperbolasHasThePeersVolume)
{
    for (const char* file : {"conewall.stp", "conenotch.stp"}) {
        SCOPED_TRACE(file);
        SpTdbBODY* body = read(file);
        ASSERT_NE(body, nullptr);
        const double peer = peerVolume(file);
        ASSERT_GT(peer, 3000.0);
        EXPECT_NEAR(ownVolume(body), peer, 1e-6 * peer);
    }
}

// A trial fill of the counterbore's inner bore (one step of the step hole) succeeds and leaves the
// body as it was, but a hole listed on the shoulder face the fill would change is unselected; an
// unselected hole is not filled (0) and the body stays as it was.
TEST_F(HoleFixture, TrialFillsUnselectTheNeighboursAndUnselectedHolesStay)
{
    SpTdbBODY* body = read("counterbore.stp");
    ASSERT_NE(body, nullptr);
    HoleList holes = find(body);
    ASSERT_EQ(holes.size(), 1u);
    ASSERT_EQ(holes[0]->kind, 1);
    const auto& stepped = static_cast<const SpTstepHOLE&>(*holes[0]);
    ASSERT_EQ(stepped.steps.count, 2);
    const auto radius = [&](const SpTahole& h) { return cylinderRadius(static_cast<const SpTsimpleHOLE&>(h), tol); };
    SpTahole& bore = radius(*stepped.steps.items[0]) < radius(*stepped.steps.items[1]) ? *stepped.steps.items[0]
                                                                                       : *stepped.steps.items[1];
    SpTahole& counterbore = &bore == stepped.steps.items[0] ? *stepped.steps.items[1] : *stepped.steps.items[0];
    ASSERT_NEAR(radius(bore), 3.0, 1e-6);
    ASSERT_NEAR(radius(counterbore), 6.0, 1e-6);
    // The shoulder: the face with two loops whose plane lies 7 up.
    SpTdbFACE* shoulder = nullptr;
    for (SpTdbFACE* f : facesOf(body)) {
        SpTrefHOLDER<SpTanalySRF> form(recogniseAnalytic(*f->surface, tol, 0));
        if (f->loops.count() == 2 && form && form->type == kAnalyPlane &&
            std::fabs(static_cast<SpTplane&>(*form).origin[2] - 7.0) < 1e-6)
            shoulder = f;
    }
    ASSERT_NE(shoulder, nullptr);
    void* listed = &counterbore;
    addAttribute(shoulder->attributes, "pHls", kAttriPointerArray, SpTattriVALUE::ofArray(&listed, 1));
    const auto before = bodyState(body);
    const double size = SpTdbBODY::largestExtent(body);

    EXPECT_TRUE(bore.canFill(tol, size));
    EXPECT_TRUE(bodyState(body) == before);
    EXPECT_FALSE(counterbore.selected);
    EXPECT_TRUE(bore.selected);
    EXPECT_EQ(counterbore.fill(tol, size), 0);
    EXPECT_TRUE(bodyState(body) == before);
    EXPECT_FALSE(anyHoleMarks());
    dropHoleLists(body);
}

// A cone face whose loop runs through the apex (the drill tip) gets no covering patch: the merge
// is refused rather than a patch closing over the apex.
TEST_F(HoleFixture, NoCoveringPatchOverAConeApex)
{
    SpTdbBODY* body = read("drilled.stp");
    ASSERT_NE(body, nullptr);
    SpTdbFACE* tip = nullptr;
    for (SpTdbFACE* f : facesOf(body))
        if (formKind(f, tol) == kAnalyCirCone) tip = f;
    ASSERT_NE(tip, nullptr);
    bool apexUse = false;
    for (SpTpLiter<SpTdbEDGEuse> u(tip->loops.head->value->uses); u.advance();) apexUse = apexUse || u.item()->isVertexUse();
    ASSERT_TRUE(apexUse);
    SpTrefHOLDER<SpTanalySRF> form(recogniseAnalytic(*tip->surface, tol, 0));
    ASSERT_TRUE(form);
    EXPECT_EQ(buildCoveringPatch(*tip, *tip, *form, tol), nullptr);
}


namespace {

// Options from the start-up values with the changes a case makes.
SpTholeOPTIONS optionsWith(void (*change)(SpTholeOPTIONS&))
{
    SpTholeOPTIONS o;
    if (change) change(o);
    return o;
}

struct FilterCase {
    const char* file;
    void (*change)(SpTholeOPTIONS&);
    // Radii (the holes' radius measures) of the holes left selected, largest first.
    std::vector<double> kept;
};

std::vector<double> selectedRadii(const HoleList& holes, SpTtolerances& tol)
{
    std::vector<double> radii;
    for (const auto& h : holes) {
        if (!h->selected) continue;
        if (h->kind == 0) {
            radii.push_back(static_cast<const SpTsimpleHOLE&>(*h).largestRadius(tol));
            continue;
        }
        std::vector<double> steps;
        static_cast<const SpTstepHOLE&>(*h).stepRadii(steps, tol);
        radii.push_back(*std::max_element(steps.begin(), steps.end()));
    }
    std::sort(radii.begin(), radii.end(), std::greater<>());
    return radii;
}

} // namespace

TEST_F(HoleFixture, OptionsSelectHolesByAxisKindAndRadius)
{
    // The conical bore's largest radius of curvature is at its top rim: 3.5 / cos(atan 0.1).
    const double conical = 3.5 * std::sqrt(1.01);
    const std::vector<FilterCase> cases = {
        {"plate.stp", [](SpTholeOPTIONS& o) { o.mode = 0; }, {4, 3}},
        // Trial fills: both bores can be filled.
        {"plate.stp", nullptr, {4, 3}},
        // 1 - cos 3 degrees is above the general tolerance 0.001.
        {"tilted.stp", [](SpTholeOPTIONS& o) { o.mode = 0; }, {}},
        {"tilted.stp", [](SpTholeOPTIONS& o) { o.mode = 0, o.zAxisOnly = 0; }, {3}},
        // A limit of 5 keeps the bore of radius 5 and drops the one of 5.001.
        {"radii.stp", [](SpTholeOPTIONS& o) { o.mode = 1, o.fillableOnly = 0, o.radiusLimited = 1, o.maxRadius = 5; }, {5}},
        {"radii.stp", [](SpTholeOPTIONS& o) { o.mode = 1, o.fillableOnly = 0; }, {5.001, 5}},
        {"blind.stp", [](SpTholeOPTIONS& o) { o.mode = 1, o.blindAllowed = 0; }, {}},
        {"blind.stp", [](SpTholeOPTIONS& o) { o.mode = 1, o.throughAllowed = 0; }, {3}},
        {"counterbore.stp", [](SpTholeOPTIONS& o) { o.mode = 1, o.stepAllowed = 0; }, {}},
        {"counterbore.stp", [](SpTholeOPTIONS& o) { o.mode = 1, o.simpleAllowed = 0, o.radiusLimited = 1, o.maxRadius = 6; }, {6}},
        {"conical.stp", [](SpTholeOPTIONS& o) { o.mode = 1, o.radiusLimited = 1, o.maxRadius = 3.6; }, {conical}},
        {"conical.stp", [](SpTholeOPTIONS& o) { o.mode = 1, o.radiusLimited = 1, o.maxRadius = 3.5; }, {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.file);
        SpTdbBODY* body = read(c.file);
        ASSERT_NE(body, nullptr);
        HoleList holes = find(body, true);
        SpTbasicARRAY<SpTahole*> array;
        for (auto& h : holes) array.append(h.get());
        const SpTholeOPTIONS options = optionsWith(c.change);
        filterHoleList(array, options, false, tol, SpTdbBODY::largestExtent(body));
        const std::vector<double> kept = selectedRadii(holes, tol);
        ASSERT_EQ(kept.size(), c.kept.size());
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_NEAR(kept[i], c.kept[i], 1e-6);
        EXPECT_FALSE(anyHoleMarks());
        dropHoleLists(body);
    }
}

TEST_F(HoleFixture, DeletingFilterLeavesNoFaceListingADeletedHole)
{
    SpTdbBODY* body = read("tilted.stp");
    ASSERT_NE(body, nullptr);
    SpTbasicARRAY<SpTahole*> holes;
    body->findHoles(holes, true, tol, false);
    ASSERT_EQ(holes.count, 1);
    filterHoleList(holes, SpTholeOPTIONS(), true, tol, SpTdbBODY::largestExtent(body));
    EXPECT_EQ(holes.count, 0);
    for (SpTdbFACE* f : facesOf(body)) EXPECT_FALSE(findAttribute(f->attributes, "pHls").present());
}

namespace {

struct EntryCase {
    const char* file;
    // Rows by hand for each listed axis the hole may take (a through hole keeps the direction the
    // search found).
    std::vector<std::pair<std::string, std::vector<std::string>>> choices;
};

std::vector<std::string> rowTexts(const SpTholeLISTentry& entry)
{
    std::vector<std::string> out;
    for (const SpTholeSTEProw& row : entry.steps) out.push_back(row.text(3));
    return out;
}

SpTholeOPTIONS allHoles()
{
    SpTholeOPTIONS o;
    o.mode = 0;
    return o;
}

} // namespace

TEST_F(HoleFixture, ListEntriesGiveTheSectionsFromTheMouthDown)
{
    const std::vector<EntryCase> cases = {
        // A blind bore points from its mouth to its bottom.
        {"blind.stp", {{"(0.000,0.000,-1.000)", {"[(20.000,15.000,10.000),3.000,5.000,0.000]"}}}},
        // The counterbore's row comes first.
        {"blindcounterbore.stp",
         {{"(0.000,0.000,-1.000)",
           {"[(20.000,15.000,10.000),6.000,3.000,0.000]", "[(20.000,15.000,7.000),3.000,5.000,0.000]"}}}},
        // The bottom is no plane: the depth that reaches it may not be exact.
        {"sphbottom.stp", {{"(0.000,0.000,-1.000)", {"[(20.000,15.000,10.000),3.000,5.000*,0.000]"}}}},
        // A cone lists along its narrowing, radius 3.5 at the top and taper tan(atan 0.1).
        {"conical.stp", {{"(0.000,0.000,-1.000)", {"[(20.000,15.000,10.000),3.500,10.000,0.100]"}}}},
        // The torus of the rounded mouth has no taper; its section starts at radius 3 where it
        // meets the bore (z = 9) or at 4 on the top face.
        {"filleted.stp",
         {{"(0.000,0.000,1.000)", {"[(20.000,15.000,0.000),3.000,9.000,0.000]", "[(20.000,15.000,9.000),3.000,1.000,*]"}},
          {"(0.000,0.000,-1.000)", {"[(20.000,15.000,10.000),4.000,1.000,*]", "[(20.000,15.000,9.000),3.000,9.000,0.000]"}}}},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.file);
        SpTdbBODY* body = read(c.file);
        ASSERT_NE(body, nullptr);
        SpTholeLISTdata list;
        list.buildFromBody(body, allHoles(), tol);
        ASSERT_EQ(list.entries.size(), 1u);
        const SpTholeLISTentry& entry = *list.entries[0];
        EXPECT_EQ(entry.id, 1);
        const std::string axis = entry.axisText(3);
        bool matched = false;
        for (const auto& choice : c.choices) {
            if (choice.first != axis) continue;
            matched = true;
            EXPECT_EQ(rowTexts(entry), choice.second);
        }
        EXPECT_TRUE(matched) << axis;
        EXPECT_FALSE(anyHoleMarks());
    }
}

namespace {

// The model written as a native file and read back as the current model; its first body.
SpTdbBODY* throughNativeFile(SpTdbMODEL& model)
{
    registerNativeRecords();
    std::stringstream bytes;
    SpTdbWRITEstream out(&bytes, &model);
    // The file holds the current model; the fixture's model stays the fixture's.
    SpTdbMODEL* current = docData.currentModel;
    docData.currentModel = &model;
    EXPECT_TRUE(docData.writeNativeFile(out, nullptr));
    docData.currentModel = current;
    EXPECT_FALSE(out.failed());
    newModel();
    SpTdbREADstream in(&bytes);
    EXPECT_TRUE(docData.readNativeFile(in, nullptr)) << bytes.str().size();
    SpTdbMODEL* read = docData.currentModel;
    for (int32_t i = 0; i < read->entities.count; ++i)
        if (read->entities.items[i] && read->entities.items[i]->type == kTypeBody) return static_cast<SpTdbBODY*>(read->entities.items[i]);
    return nullptr;
}

std::vector<std::string> listTexts(const SpTholeLISTdata& list)
{
    std::vector<std::string> out;
    for (const auto& e : list.entries) {
        out.push_back(std::to_string(e->id) + " " + e->axisText(3));
        for (const std::string& row : rowTexts(*e)) out.push_back(row);
    }
    return out;
}

} // namespace

TEST_F(HoleFixture, StoredTableRebuildsItsListAfterTheNativeFile)
{
    SpTdbBODY* body = read("plate.stp");
    ASSERT_NE(body, nullptr);
    std::vector<std::string> before;
    {
        SpTholeLISTdata list;
        list.buildFromBody(body, allHoles(), tol);
        ASSERT_EQ(list.entries.size(), 2u);
        before = listTexts(list);
        body->addHoleTable(makeHoleTable(u"Bores", list));
    }
    SpTdbBODY* back = throughNativeFile(*loaded.back().model);
    ASSERT_NE(back, nullptr);
    const SpTholeTABLE* table = back->findHoleTable(u"Bores");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows.count, 2);
    {
        SpTholeLISTdata list;
        list.loadTable(*table, tol);
        EXPECT_EQ(listTexts(list), before);
    }
    EXPECT_FALSE(anyHoleMarks());
    newModel();
}

// Rows naming a face that is gone are reported and skipped; a second row that leads to a hole
// already listed is skipped too (listing it twice would delete it twice).
TEST_F(HoleFixture, StoredTableSkipsMissingFacesAndHolesListedTwice)
{
    SpTdbBODY* body = read("plate.stp");
    ASSERT_NE(body, nullptr);
    SpTholeTABLE table(u"Crafted");
    table.body = body;
    {
        SpTholeLISTdata list;
        list.buildFromBody(body, allHoles(), tol);
        ASSERT_EQ(list.entries.size(), 2u);
        refillHoleTable(table, u"Crafted", list);
    }
    ASSERT_EQ(table.rows.count, 2);
    SpTholeINFO again = table.rows.items[0];
    again.id = 5;
    SpTholeINFO missing{SpTwstr(u"NoSuchFace"), 99, 7, 0};
    table.rows.append(again);
    table.rows.append(missing);
    qvxtest::LogToString log;
    {
        SpTholeLISTdata list;
        list.loadTable(table, tol);
        ASSERT_EQ(list.entries.size(), 2u);
        EXPECT_EQ(list.entries[0]->id, 1);
        EXPECT_EQ(list.entries[1]->id, 2);
        EXPECT_EQ(list.entries[1]->position, 1);
    }
    EXPECT_NE(log.str().find("[Info]:Cannot find the hole with ID = 7."), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("ID = 5"), std::string::npos) << log.str();
    for (SpTdbFACE* f : facesOf(body)) {
        EXPECT_FALSE(findAttribute(f->attributes, "pHls").present());
        EXPECT_FALSE(findAttribute(f->attributes, "HlPlCy").present());
    }
}

namespace {

// A hole list window that keeps what it is handed.
class KeptListWindow : public SpTholeWINDOWport {
public:
    bool listWindowExists() override { return list != nullptr; }
    void showListWindow() override { ++shown; }
    void openListWindow(SpToper* operation, std::unique_ptr<SpTholeLISTdata> handed) override
    {
        opener = operation;
        list = std::move(handed);
    }
    void showTablesDialog(SpTupdateHOLElist*) override { ++tables; }
    void listWindowState(uint8_t) override {}
    void tablesDialogState(uint8_t) override {}

    std::unique_ptr<SpTholeLISTdata> list;
    SpToper* opener = nullptr;
    int shown = 0, tables = 0;
};

// Runs the open callback of the operation's dialog argument with the body as its pick.
void openWithBody(SpToper& operation, SpTdbBODY* body)
{
    SpTrefHOLDER<SpTentARGitem> pick(new SpTentARGitem(body, -1, -1));
    getArgResultList(operation.resultStore, 0).append(pick.get());
    static_cast<SpTmodalessMETHOD*>(operation.method(1))->openCallback(&operation);
}

} // namespace

// With the window there, Create Hole List hands it the body's list and the operation routes its
// face picks to it; a table opened from Update Hole List does the same once its list is open.
TEST_F(HoleFixture, ListCommandsHandTheirListToTheWindow)
{
    SpTdbBODY* body = read("plate.stp");
    ASSERT_NE(body, nullptr);
    KeptListWindow window;
    holeWindowPort = &window;
    holeOptions = SpTholeOPTIONS();
    SpTlistHOLES list;
    EXPECT_FALSE(isShowingHoleList(&list));
    openWithBody(list, body);
    ASSERT_NE(window.list, nullptr);
    EXPECT_EQ(window.opener, &list);
    EXPECT_EQ(window.list->entries.size(), 2u);
    EXPECT_TRUE(isShowingHoleList(&list));
    // A second open shows the window already there.
    openWithBody(list, body);
    EXPECT_EQ(window.shown, 1);

    body->addHoleTable(makeHoleTable(u"Bores", *window.list));
    window.list.reset();
    SpTupdateHOLElist update;
    openWithBody(update, body);
    EXPECT_EQ(window.tables, 1);
    EXPECT_FALSE(isShowingHoleList(&update));
    openHoleTable(&update, body->findHoleTable(u"Bores"));
    ASSERT_NE(window.list, nullptr);
    EXPECT_EQ(window.list->entries.size(), 2u);
    EXPECT_TRUE(isShowingHoleList(&update));
    window.list.reset();
    holeWindowPort = nullptr;
    EXPECT_FALSE(anyHoleMarks());
}

// "Reverse Axis Dir": the blind bore listed from its bottom up, and the request kept by the entry
// and, through a table, by the list rebuilt from it while the first list is still open (its hole
// is listed first on the faces; the rebuilt list must take its own, or both would delete one).
TEST_F(HoleFixture, ReversedEntryListsFromTheOtherEnd)
{
    SpTdbBODY* body = read("blind.stp");
    ASSERT_NE(body, nullptr);
    SpTholeLISTdata list;
    list.buildFromBody(body, allHoles(), tol);
    ASSERT_EQ(list.holes.count, 1);
    std::unique_ptr<SpTholeLISTentry> reversed(list.holes.items[0]->makeListEntry(true, tol));
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->reversed, 1);
    EXPECT_EQ(reversed->axisText(3), "(0.000,0.000,1.000)");
    EXPECT_EQ(rowTexts(*reversed), std::vector<std::string>{"[(20.000,15.000,5.000),3.000,5.000,0.000]"});
    list.entries[0]->reversed = 1;
    SpTholeTABLE table;
    refillHoleTable(table, u"Up", list);
    ASSERT_EQ(table.rows.count, 1);
    EXPECT_EQ(table.rows.items[0].reversed, 1);
    SpTholeLISTdata again;
    again.loadTable(table, tol);
    ASSERT_EQ(again.entries.size(), 1u);
    EXPECT_EQ(again.entries[0]->axisText(3), "(0.000,0.000,1.000)");
    EXPECT_EQ(rowTexts(*again.entries[0]), rowTexts(*reversed));
}

// A region that cannot be filled (the plate's top face alone, whose rims run over the block's
// sides and round both bores) leaves the body whole and highlights the edges of the failing rim.
TEST_F(HoleFixture, FailedRegionFillHighlightsItsRim)
{
    SpTdbBODY* body = read("plate.stp");
    ASSERT_NE(body, nullptr);
    SpTdbFACE* top = nullptr;
    for (SpTdbFACE* f : facesOf(body))
        if (f->loops.count() == 3) top = f;
    ASSERT_NE(top, nullptr);
    const auto before = bodyState(body);
    clearCosmetics();
    SpTfillGENERAL fill;
    SpTrefHOLDER<SpTentARGitem> pick(new SpTentARGitem(top, -1, -1));
    getArgResultList(fill.resultStore, 0).append(pick.get());
    qvxtest::LogToString log;
    fill.execute();
    EXPECT_NE(log.str().find("Unable to fill. Problem boundary is highlighted."), std::string::npos) << log.str();
    EXPECT_TRUE(bodyState(body) == before);
    // One highlight per edge of one rim: the square's four edges or a bore's circle.
    const int32_t marks = cosmeticCount();
    EXPECT_TRUE(marks == 4 || marks == 1) << marks;
    for (int32_t i = 0; i < marks; ++i) {
        const auto* mark = dynamic_cast<const SpTcosmeticENT*>(displaySettings.cosmeticItems->items[i]);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->entity->type, kTypeEdge);
    }
    clearCosmetics();
    EXPECT_FALSE(anyHoleMarks());
}
