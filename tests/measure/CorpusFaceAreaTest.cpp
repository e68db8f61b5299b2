// Areas of the corpus's B-spline faces against Open CASCADE's (sprops per face), faces matched by
// their area centroids (those whose p-curves stray from their edges measured on the region their
// edges bound); and a body's area as the sum of its faces' whichever way it is asked.
#include "measure/FaceMassProperties.h"
#include "measure/MassIntegration.h"
#include "algorithms/CurveClosestPoint.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesFILEctx.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "support/PeerDraw.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qvxtest;

namespace {

struct PeerFace {
    double area = 0.0;
    double centre[3] = {};
};

// Every B-spline face of every shape DRAW reads from the file: its area and area centroid. The
// peer's adaptive integration stops early on faces whose p-curves it rebuilt from straying ones:
// at 1e-9 their figures still move by up to 3e-5 (mirror twins then differ by 2e-5), at 1e-11 and
// 1e-12 by 2e-6 and less; tighter ones it refuses.
std::vector<PeerFace> peerBsplineFaces(const std::filesystem::path& file)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarvex-faces-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const bool iges = file.extension() == ".igs" || file.extension() == ".iges";
    const std::string text = drawOutput(dir, (iges ? "igesbrep {" : "stepread {") + file.string() + R"(} s *
foreach sh [directory s*] {
  foreach f [explode $sh F] {
    mksurface srf $f
    if {[string first BSplineSurface [dump srf]] < 0} continue
    set p [sprops $f 1e-12 -full]
    regexp {Mass : (\S+)} $p -> a
    regexp {X = (\S+)} $p -> x
    regexp {Y = (\S+)} $p -> y
    regexp {Z = (\S+)} $p -> z
    puts "BSPLINEFACE $a $x $y $z"
  }
})");
    std::filesystem::remove_all(dir);
    const std::vector<double> numbers = keyedNumbers(text, "BSPLINEFACE");
    std::vector<PeerFace> faces(numbers.size() / 4);
    for (size_t i = 0; i < faces.size(); ++i) {
        faces[i].area = numbers[4 * i];
        for (int k = 0; k < 3; ++k) faces[i].centre[k] = numbers[4 * i + 1 + k];
    }
    return faces;
}

struct CorpusFaceAreaTest : ::testing::Test {
    CorpusFaceAreaTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
        connectStepConversion();
        connectMeasureHooks();
        installIgesGeometryHooks();
    }
    ~CorpusFaceAreaTest() override
    {
        for (SpTrefLIST<SpTdbTOPent>* list : lists) delete list;
    }

    // The file's top-level bodies, prepared.
    std::vector<SpTdbBODY*> readBodies(const std::filesystem::path& file)
    {
        LogToString quiet;
        const std::u16string wide = file.u16string();
        SpTrefLIST<SpTdbTOPent>* list = nullptr;
        bool ownFile = false, third = false;
        std::vector<SpTdbBODY*> bodies;
        const bool iges = file.extension() == ".igs" || file.extension() == ".iges";
        const SpTigesCONVERTfn savedHook = igesConversionHook;
        if (iges) igesConversionHook = convertIgesFile;
        const bool read = iges ? readIgesFile(&model, wide.c_str(), list, ownFile, third, nullptr)
                               : readStepFile(&model, wide.c_str(), nullptr, list, ownFile, third, nullptr);
        igesConversionHook = savedHook;
        if (!read || !list) return bodies;
        lists.push_back(list);
        for (SpTpLiter<SpTdbTOPent> it(*list); it.advance();)
            if (it.item()->type == kTypeBody) {
                auto* body = static_cast<SpTdbBODY*>(it.item());
                if (body->prepareOnce(false, 0, tol)) bodies.push_back(body);
            }
        return bodies;
    }

    SpTdbMODEL model;
    SpTtolerances tol;
    std::vector<SpTrefLIST<SpTdbTOPent>*> lists;
};

std::vector<SpTdbFACE*> facesOf(SpTdbBODY* body)
{
    std::vector<SpTdbFACE*> faces;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) faces.push_back(f.item());
    return faces;
}

// The farthest the surface points of the face's p-curves lie from their edges' curves.
double pcurveOffset(SpTdbFACE* face, SpTtolerances& tol)
{
    double worst = 0;
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
            SpTdbEDGEuse* use = u.item();
            if (use->isVertexUse() || !use->edge() || !use->edge()->curve) continue;
            const double t0 = use->pcurveStartParam(), t1 = use->pcurveEndParam();
            for (int k = 0; k <= 20; ++k) {
                double uv[3], P[3], t = 0, foot[3], distance = -1;
                int piece = 0;
                use->evalPcurves(t0 + (t1 - t0) * k / 20, uv, 0, &piece);
                face->surface->evalDerivs(uv[0], uv[1], 0, P, nullptr, false);
                closestPoint(*use->edge()->curve, P, &t, foot, &distance, tol, 30.0);
                worst = std::max(worst, distance);
            }
        }
    return worst;
}

} // namespace

TEST_F(CorpusFaceAreaTest, BsplineFacesMeasureThePeersAreas)
{
    // Rational and polynomial B-spline faces trimmed by loops of several p-curves (linkrods.step
    // has rational degree 6 x 3 ones), from STEP and IGES files; each is found among ours by its
    // area centroid.
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw absent";
    // One or two files from each sending system, every B-spline face of each.
    struct CorpusFaces {
        const char* name;
        bool straying; // some faces' p-curves stray from their edges (linkrods: by 4e-5 to 4e-4)
    };
    const CorpusFaces files[] = {
        {"step/linkrods.step", true},
        {"step/trj6_k1-ug-214.stp", true},
        {"step/trj7_c2-ac-214.stp", false},
        {"step/trj10_ch1-id-chs.stp", false},
        {"iges/BIGES.igs", false},
        {"iges/OCC8842_cylinder_Ideas.igs", false},
        {"iges/occ22470.igs", true},
    };
    for (const CorpusFaces& c : files) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        const std::filesystem::path file = corpusFile(name);
        if (file.empty()) continue;
        const std::vector<PeerFace> peer = peerBsplineFaces(file);
        ASSERT_FALSE(peer.empty());
        struct Ours {
            double centre[4];
            SpTdbFACE* face;
        };
        std::vector<Ours> ours;
        for (SpTdbBODY* body : readBodies(file))
            for (SpTdbFACE* face : facesOf(body)) {
                Ours o{{}, face};
                if (faceAreaCentroid(*face, nullptr, o.centre, tol)) ours.push_back(o);
            }
        ASSERT_FALSE(ours.empty());
        int matched = 0, straying = 0;
        for (const PeerFace& p : peer) {
            const Ours* best = nullptr;
            double nearest = 1e-4 * std::sqrt(p.area);
            for (const Ours& o : ours) {
                const double d = std::hypot(o.centre[0] - p.centre[0], o.centre[1] - p.centre[1], o.centre[2] - p.centre[2]);
                if (d < nearest && std::fabs(o.centre[3] - p.area) < 1e-3 * p.area) nearest = d, best = &o;
            }
            if (!best) continue;
            ++matched;
            // A face whose p-curves stray from its edges is the region its edges bound, as the
            // peer takes it.
            if (pcurveOffset(best->face, tol) > 1e-6) ++straying;
            EXPECT_NEAR(faceSurfaceArea(*best->face, nullptr, tol), p.area, 1e-5 * p.area)
                << "face at " << p.centre[0] << " " << p.centre[1] << " " << p.centre[2];
        }
        EXPECT_EQ(matched, int(peer.size()));
        if (c.straying) EXPECT_GT(straying, 0);
    }
}

TEST_F(CorpusFaceAreaTest, BodyAreaIsTheSumOfItsFacesAndThePeers)
{
    // The body measure integrates at the scale of the whole pick, the face measure at each face's
    // surface: both reach the same figure, the corpus table's area (six digits).
    const std::filesystem::path file = corpusFile("step/linkrods.step");
    const CorpusPeerFigures figures = corpusPeerFigures("linkrods.step");
    if (file.empty() || !figures.found) GTEST_SKIP() << "corpus absent";
    const std::vector<SpTdbBODY*> bodies = readBodies(file);
    ASSERT_EQ(bodies.size(), 1u);
    double faces = 0.0;
    for (SpTdbFACE* face : facesOf(bodies[0])) faces += faceSurfaceArea(*face, nullptr, tol);
    double body = 0.0;
    integrateBody(*bodies[0], nullptr, 0, &body, nullptr, SpTdbBODY::largestExtent(bodies[0]), tol);
    EXPECT_NEAR(body, faces, 1e-8 * faces);
    EXPECT_NEAR(body, figures.area, 5e-6 * figures.area);
}

TEST_F(CorpusFaceAreaTest, StrayingFacesKeepTheirFiguresAcrossMeasuresAndEdits)
{
    // The edges a straying face is integrated along are projected once and kept with the face:
    // its area asked again, after its volume term, is the same to the bit; once its parameters are
    // rescaled in place the kept projections no longer fit and are made again, and the area stays
    // the region's within the peer test's bound (a stale projection would leave the rescaled range;
    // projected afresh in the new parameters it moves by up to 7e-7).
    const std::filesystem::path file = corpusFile("step/linkrods.step");
    if (file.empty()) GTEST_SKIP() << "corpus absent";
    const std::vector<SpTdbBODY*> bodies = readBodies(file);
    ASSERT_EQ(bodies.size(), 1u);
    // A few straying faces: their projections are made again after the edit, unlike the test's.
    int straying = 0;
    for (SpTdbFACE* face : facesOf(bodies[0])) {
        if (straying == 3) break;
        if (!face->surface || pcurveOffset(face, tol) <= 1e-6) continue;
        ++straying;
        const double area = faceSurfaceArea(*face, nullptr, tol);
        const double e = face->surface->largestExtent();
        double volume = 0.0;
        integrateFaceQuantity(*face, tol.currentAccuracy() * e * e * e, nullptr, 1, &volume, tol);
        EXPECT_EQ(faceSurfaceArea(*face, nullptr, tol), area);
        const double uSpan = face->surface->rangeEnd(0) - face->surface->rangeStart(0);
        const double vSpan = face->surface->rangeEnd(1) - face->surface->rangeStart(1);
        face->reparameterise(7.0 * uSpan, 5.0 * vSpan);
        EXPECT_NEAR(faceSurfaceArea(*face, nullptr, tol), area, 1e-5 * area);
    }
    EXPECT_EQ(straying, 3);
}
