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
#include "foundation/SpTviewMATRIX.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesFILEctx.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdrawPATH.h"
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
    // The face its edges bound: rebuilt on its surface from its edges' 3-D curves, p-curves
    // projected anew (-1 when the rebuild fails).
    double edgeBound = -1.0;
};

// Every B-spline face of every shape DRAW reads from the file (a file of one face is that face):
// its area and area centroid, and the area of the face its edges bound, in the units of the model
// that read it (DRAW reads in mm). The peer's adaptive integration stops early on faces whose
// p-curves it rebuilt from straying ones: at 1e-9 their figures still move by up to 3e-5 (mirror
// twins then differ by 2e-5), at 1e-11 and 1e-12 by 2e-6 and less; tighter ones it refuses.
std::vector<PeerFace> peerBsplineFaces(const std::filesystem::path& file, double mm)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarvex-faces-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const bool iges = file.extension() == ".igs" || file.extension() == ".iges";
    const std::string text = drawOutput(dir, (iges ? "igesbrep {" : "stepread {") + file.string() + R"(} s *
foreach sh [directory s*] {
  set fs [explode $sh F]
  if {![llength $fs]} { set fs [list $sh] }
  foreach f $fs {
    mksurface srf $f
    if {[string first BSplineSurface [dump srf]] < 0} continue
    set p [sprops $f 1e-12 -full]
    regexp {Mass : (\S+)} $p -> a
    regexp {X = (\S+)} $p -> x
    regexp {Y = (\S+)} $p -> y
    regexp {Z = (\S+)} $p -> z
    set r -1
    catch {
      set ws [explode $f W]
      foreach w $ws {
        shape ew w
        foreach e [explode $w E] {
          mkcurve ec $e
          mkedge ee ec
          if {[string first REVERSED [whatis $e]] >= 0} { orientation ee R }
          add ee ew
        }
        if {$w == [lindex $ws 0]} { mkface ef srf ew } else { add ew ef }
      }
      fixshape eff ef 1e-7
      regexp {Mass : (\S+)} [sprops eff 1e-12 -full] -> r
    }
    puts "BSPLINEFACE $a $x $y $z $r"
  }
})");
    std::filesystem::remove_all(dir);
    const std::vector<double> numbers = keyedNumbers(text, "BSPLINEFACE");
    std::vector<PeerFace> faces(numbers.size() / 5);
    for (size_t i = 0; i < faces.size(); ++i) {
        faces[i].area = numbers[5 * i] / (mm * mm);
        for (int k = 0; k < 3; ++k) faces[i].centre[k] = numbers[5 * i + 1 + k] / mm;
        faces[i].edgeBound = numbers[5 * i + 4] / (mm * mm);
    }
    return faces;
}

std::vector<SpTdbFACE*> facesOf(SpTdbBODY* body)
{
    std::vector<SpTdbFACE*> faces;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) faces.push_back(f.item());
    return faces;
}

// A face where an occurrence places it (no path: a body of the file's own).
struct PlacedFace {
    SpTdbFACE* face;
    const SpTdrawPATH* path;
};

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

    // Every face of the file's bodies and of each occurrence of its assemblies' parts.
    std::vector<PlacedFace> readPlacedFaces(const std::filesystem::path& file)
    {
        std::vector<PlacedFace> faces;
        assemblies.clear();
        for (SpTdbBODY* body : readBodies(file))
            for (SpTdbFACE* face : facesOf(body)) faces.push_back({face, nullptr});
        for (SpTdbINSTANCE* instance : assemblies) {
            SpTdrawPATH path;
            placeParts(instance, path, faces);
        }
        return faces;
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
            } else if (it.item()->type == kTypeAssembly) {
                auto* instance = static_cast<SpTdbINSTANCE*>(it.item());
                if (instance->definition) instance->definition->prepareBodies(false, 0, tol);
                assemblies.push_back(instance);
            }
        return bodies;
    }

    void placeParts(SpTdbINSTANCE* instance, SpTdrawPATH& path, std::vector<PlacedFace>& faces)
    {
        if (!instance->definition) return;
        path.push(instance);
        for (SpTpLiter<SpTdbTOPent> it(instance->definition->members); it.advance();) {
            if (it.item()->type == kTypeAssembly) placeParts(static_cast<SpTdbINSTANCE*>(it.item()), path, faces);
            if (it.item()->type != kTypeBody) continue;
            paths.push_back(std::make_unique<SpTdrawPATH>(&path));
            for (SpTdbFACE* face : facesOf(static_cast<SpTdbBODY*>(it.item())))
                faces.push_back({face, paths.back().get()});
        }
        path.pop();
    }

    SpTdbMODEL model;
    SpTtolerances tol;
    std::vector<SpTrefLIST<SpTdbTOPent>*> lists;
    std::vector<SpTdbINSTANCE*> assemblies;
    std::vector<std::unique_ptr<SpTdrawPATH>> paths;
};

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

// Faces where the peer's figure is not the face's area, each with the figure that proves it.
enum class Proof {
    // The peer integrates over its p-curves, which on these faces stray from the edges (within
    // the file's tolerance): the face the edges bound, rebuilt by the peer from the edges' curves
    // with p-curves projected anew, measures ours; the peer's own figure is another region's.
    EdgeBoundFace,
    // The file gives no p-curves and an edge lies off the surface by a part in 3e-4 of the face's
    // size: both readers integrate over the edges' projections, and the face is defined only to
    // the band between the edge and its projection, a few parts in 1e4 of its area. The peer's
    // fine mesh (incmesh 3e-6 mm, 12000 triangles) differs from its exact figure by 4e-5, and its
    // own projection command (project) fails on that edge.
    EdgesOffTheSurface,
    // The file's p-curves and model-space curves disagree, and its trim prefers the p-curves,
    // which we take where the peer takes the model-space curves: the figure is the region the
    // p-curves bound, worked out another way.
    PcurveRegion,
};

struct PeerException {
    const char* file;
    double centre[3]; // the peer's area centroid, mm
    Proof proof;
    const char* note;
    double figure = 0.0; // mm^2: the region the p-curves bound (PcurveRegion)
};

const PeerException kPeerExceptions[] = {
    {"step/trj5_k1-pe-214.stp", {39.2977, -3.60051, 0}, Proof::EdgeBoundFace, "its edges 1.1e-4 in from its p-curves"},
    {"step/trj5_k1-pe-214.stp", {39.2977, 3.60051, 0}, Proof::EdgeBoundFace, "its mirror twin"},
    {"step/trj5_k1-pe-214.stp", {51.0166, 0, -3.71211}, Proof::EdgeBoundFace, "its edges 1.1e-4 in from its p-curves"},
    {"step/trj5_k1-pe-214.stp", {51.0166, 0, 3.71211}, Proof::EdgeBoundFace, "its mirror twin"},
    {"step/trj5_k1-pe-214.stp", {111.206, -2.25649, 0}, Proof::EdgeBoundFace, "its edges 8.4e-5 in from its p-curves"},
    {"step/trj5_k1-pe-214.stp", {87.6905, -2.84809, 0}, Proof::EdgeBoundFace, "its edges 1.1e-4 in from its p-curves"},
    {"step/trj5_k1-pe-214.stp", {87.6905, 2.84809, 0}, Proof::EdgeBoundFace, "its mirror twin"},
    {"step/trj5_k1-pe-214.stp", {104.14, -4.40762, 0}, Proof::EdgeBoundFace, "the peer's p-curves away from its edges"},
    {"step/trj5_k1-pe-214.stp", {116.84, -4.40762, 0}, Proof::EdgeBoundFace, "its twin"},
    {"step/trj4_k1_geo-tc-214.stp", {30.2743, -5.15327, 1.54181}, Proof::EdgeBoundFace, "its edges 4e-5 in from its p-curves"},
    {"step/trj4_k1_geo-tc-214.stp", {25.9101, 0.001965, 1.5224}, Proof::EdgeBoundFace, "its edges 3.4e-6 in from its p-curves"},
    {"step/bm2_pe_t4-B.stp", {265.601, 265.601, 283.224}, Proof::EdgeBoundFace, "its edges 0.03 mm from its p-curves"},
    {"step/trj3_s1-ct-203.stp", {-77.8654, 37.6551, 0.001022}, Proof::EdgeBoundFace, "the peer's p-curves away from its edges"},
    {"iges/bug22869_Spring.igs", {0.16137, -0.538331, 35.2924}, Proof::EdgeBoundFace,
     "half a helical tube whose edges lie up to 0.08 mm off it (the peer's edge tolerance)"},
    {"step/bug32596_abc_0_13.step", {-5.76212, 36.1664, 15.0203}, Proof::EdgesOffTheSurface,
     "a 2.3 mm face, its 1.75 mm edge up to 7.5e-4 mm off the surface (3.3e-4 of its area); "
     "ours 2.2e-5 off"},
    {"step/bug32596_abc_0_13.step", {5.73826, 36.1664, 15.0203}, Proof::EdgesOffTheSurface,
     "its near-mirror, the edge up to 7.6e-4 mm off; ours 1.05e-4 off"},
    // On a flat parallelogram (its Jacobian 1123.4026 throughout) the p-curves' region is their
    // parameter-space area by Green's theorem, 2.3526075 for the lines and the cubic Bezier
    // piece; the cubic lies up to 0.027 mm (27 of the file's resolutions) off its model-space
    // curve, and the model-space curves bound 2642.2 (the peer's 2642.2676).
    {"iges/OCC131-1.igs", {1442.14196, 162.704779, 33.868321}, Proof::PcurveRegion,
     "a trim preferring its p-curves, one 0.027 mm off its model-space curve", 2642.92537},
};

const PeerException* peerException(const char* file, const PeerFace& p, double mm)
{
    for (const PeerException& e : kPeerExceptions)
        if (std::string(e.file) == file &&
            std::hypot(e.centre[0] / mm - p.centre[0], e.centre[1] / mm - p.centre[1], e.centre[2] / mm - p.centre[2]) <
                1e-3 * std::sqrt(p.area))
            return &e;
    return nullptr;
}

} // namespace

TEST_F(CorpusFaceAreaTest, BsplineFacesMeasureThePeersAreas)
{
    // Every corpus file with B-spline faces (rational and polynomial, trimmed by loops of several
    // p-curves; linkrods.step has rational degree 6 x 3 ones), STEP and IGES, assemblies face by
    // placed face; each face is found among ours by its area centroid.
    if (!occtDrawInstalled()) GTEST_SKIP() << "occt-draw absent";
    struct CorpusFaces {
        const char* name;
        bool straying; // some faces' p-curves stray from their edges (linkrods: by 4e-5 to 4e-4)
    };
    const CorpusFaces files[] = {
        {"step/linkrods.step", true},
        {"step/trj6_k1-ug-214.stp", true},
        {"step/trj7_c2-ac-214.stp", false},
        {"step/trj10_ch1-id-chs.stp", false},
        {"step/trj5_k1-pe-214.stp", true},
        {"step/trj4_k1_geo-tc-214.stp", true},
        {"step/bm2_pe_t4-B.stp", true},
        {"iges/BIGES.igs", false},
        {"iges/OCC8842_cylinder_Ideas.igs", false},
        // Files of one face.
        {"iges/OCC131-1.igs", false},
        {"iges/PRO20359-L1.igs", true},
        {"iges/PRO20359-L4.igs", true},
        {"iges/bug24012_face.igs", false},
        {"iges/bad_header.igs", false},
        {"iges/occ22470.igs", true},
        {"iges/bug22869_Spring.igs", true},
        {"step/ec_turbine-A.stp", false},
        // Its p-curves are partly Bezier pieces of degree 3 to 6, which the reader fits with
        // quadratic ones, its edges interpolated along those: fitted at the whole computation
        // accuracy, 31 of its 213 faces measured 1e-5 to 2e-4 of their areas off the peer's,
        // which integrates over the file's p-curves.
        {"iges/bearing.iges", false},
        // Assemblies, each part where its occurrences place it.
        {"step/as1-oc-214-mat.stp", false},
        {"step/bug31292.stp", false},
        {"step/bug32596_abc_0_13.step", false},
        {"step/trj3_s1-ct-203.stp", false},
        {"step/trj3_s1-db-214.stp", false},
        {"step/trj3_s1-md-214.stp", false},
        {"step/trj5_s1-in-214.stp", false},
        {"step/trj6_k1-ec-214.stp", false},
    };
    for (const CorpusFaces& c : files) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        const std::filesystem::path file = corpusFile(name);
        if (file.empty()) continue;
        struct Ours {
            double centre[4];
            PlacedFace placed;
        };
        std::vector<Ours> ours;
        for (const PlacedFace& placed : readPlacedFaces(file)) {
            Ours o{{}, placed};
            if (faceAreaCentroid(*placed.face, placed.path, o.centre, tol)) ours.push_back(o);
        }
        ASSERT_FALSE(ours.empty());
        const double mm = model.units.sizeInMetres() * 1000.0;
        const std::vector<PeerFace> peer = peerBsplineFaces(file, mm);
        ASSERT_FALSE(peer.empty());
        int matched = 0, straying = 0;
        for (const PeerFace& p : peer) {
            const Ours* best = nullptr;
            double nearest = 1e-4 * std::sqrt(p.area);
            for (const Ours& o : ours) {
                const double d = std::hypot(o.centre[0] - p.centre[0], o.centre[1] - p.centre[1], o.centre[2] - p.centre[2]);
                if (d < nearest && std::fabs(o.centre[3] - p.area) < 1e-3 * p.area) nearest = d, best = &o;
            }
            if (!best) {
                ADD_FAILURE() << "no face of ours at " << p.centre[0] << " " << p.centre[1] << " " << p.centre[2]
                              << " of area " << p.area;
                continue;
            }
            ++matched;
            SpTdbFACE& face = *best->placed.face;
            // A face whose p-curves stray from its edges is the region its edges bound.
            if (pcurveOffset(&face, tol) > 1e-6) ++straying;
            SpTrefHOLDER<SpTviewMATRIX> placement =
                SpTrefHOLDER<SpTviewMATRIX>::adopt(makePathTransform(best->placed.path));
            const double area = faceSurfaceArea(face, placement.get(), tol);
            const std::string where = "face at " + std::to_string(p.centre[0] * mm) + " " +
                                      std::to_string(p.centre[1] * mm) + " " + std::to_string(p.centre[2] * mm);
            if (const PeerException* e = peerException(name, p, mm)) {
                if (e->proof == Proof::PcurveRegion) {
                    const double region = e->figure / (mm * mm);
                    EXPECT_NEAR(area, region, 1e-5 * region) << where << ": " << e->note;
                    EXPECT_GT(std::fabs(p.area - region), 1e-5 * region) << where << ": no longer an exception";
                } else if (e->proof == Proof::EdgeBoundFace) {
                    EXPECT_NEAR(area, p.edgeBound, 1e-5 * p.area) << where << ": " << e->note;
                    EXPECT_GT(std::fabs(p.area - p.edgeBound), 1e-5 * p.area) << where << ": no longer an exception";
                } else {
                    EXPECT_NEAR(area, p.area, 2e-4 * p.area) << where << ": " << e->note;
                    EXPECT_GT(std::fabs(area - p.area), 1e-5 * p.area) << where << ": no longer an exception";
                }
                continue;
            }
            EXPECT_NEAR(area, p.area, 1e-5 * p.area) << where << " (the face its edges bound: " << p.edgeBound << ")";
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
