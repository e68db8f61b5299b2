// Corpus solids read from STEP and meshed at an accuracy: every mesh corner and edge midpoint lies
// within the accuracy of its face (its exact surface, or an edge curve that lies off it), measured
// by closest-point searches, and every corner's normal is its face's surface normal at its foot;
// Open CASCADE finds the feet of the farthest points on its faces.
#include "CorpusBodies.h"
#include "ExportMeshes.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "step/StepConversionDriver.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/ExportTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Sample {
    std::array<double, 3> point, foot;
    double distance;
};

// The face is its surface within its edges, and a file's edge curve can lie off the surface by
// nearly the accuracy (linkrods: 0.0004): a mesh point between two points of such an edge lies
// near the edge, not the surface. The foot and distance move to a nearer point of an edge curve.
void nearerOnEdges(SpTdbFACE& face, const double* X, SpTtolerances& tol, double size, double* foot, double* distance)
{
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
            SpTdbEDGE* edge = u.item()->edge();
            if (!edge || !edge->curve) continue;
            double t = 0.0, at[3], d = DBL_MAX;
            if (closestPoint(*edge->curve, X, &t, at, &d, tol, size) != 1 || d >= *distance) continue;
            *distance = d;
            std::copy(at, at + 3, foot);
        }
}

// Each triangle's corners and edge midpoints with their distance from the face's surface, the
// search started from the parameters the mesh gives them.
// The smallest cosine between a corner's normal and its face's normal at the corner's foot.
void measureFace(const qvxtest::ExportFace& face, SpTtolerances& tol, double size, double accuracy, bool edgeCurves,
                 std::vector<Sample>& out, double& leastCosine)
{
    SpTgeomBSPLsrf& surface = *face.face->surface;
    for (size_t t = 0; t < face.triangles.size(); ++t) {
        const qvxtest::Triangle& T = face.triangles[t];
        const std::array<double, 6>& uv = face.uvs[t];
        for (int i = 0; i < 6; ++i) {
            const int a = i % 3, b = i < 3 ? a : (a + 1) % 3;
            double X[3], start[2], foot[3], distance = DBL_MAX;
            for (int k = 0; k < 3; ++k) X[k] = 0.5 * (T[size_t(a)][size_t(k)] + T[size_t(b)][size_t(k)]);
            for (int k = 0; k < 2; ++k) start[k] = 0.5 * (uv[size_t(2 * a + k)] + uv[size_t(2 * b + k)]);
            double uvFound[2] = {start[0], start[1]};
            ASSERT_EQ(refineClosestPointOnSurface(surface, X, uvFound, foot, &distance, tol, size, nullptr, true,
                                                  nullptr, nullptr, nullptr),
                      1);
            // A local run can stop on a far bend of the surface; bounded by its answer, the
            // search goes over the whole surface for a nearer point.
            double better = distance, footAgain[3];
            if (distance > 0.5 * accuracy &&
                refineClosestPointOnSurface(surface, X, start, footAgain, &better, tol, size, nullptr, true, nullptr,
                                            nullptr, nullptr) == 1 &&
                better < distance) {
                distance = better;
                std::copy(footAgain, footAgain + 3, foot);
                std::copy(start, start + 2, uvFound);
            }
            if (i < 3 && distance <= accuracy) {
                double S[3], n[3];
                int degenerate = 0;
                surface.evalPointNormalRobust(uvFound[0], uvFound[1], S, n, &degenerate);
                const double side = face.face->reversedSense == 1 ? -1.0 : 1.0;
                const std::array<double, 3>& m = face.normals[t][size_t(a)];
                leastCosine = std::min(leastCosine, side * (n[0] * m[0] + n[1] * m[1] + n[2] * m[2]));
            }
            if (edgeCurves && distance > accuracy) nearerOnEdges(*face.face, X, tol, size, foot, &distance);
            out.push_back({{X[0], X[1], X[2]}, {foot[0], foot[1], foot[2]}, distance});
        }
    }
}

} // namespace

class CorpusSurfaceDistance : public ::testing::Test {
protected:
    void SetUp() override { qvxtest::connectStepMeshHooks(); }
    SpTtolerances tol;
};

// Solids of planes, cylinders, cones, tori and splines at a thousandth of their size (the
// accuracy the usage text suggests for a fine mesh), five or ten times finer.
TEST_F(CorpusSurfaceDistance, MeshPointsLieWithinTheAccuracyOfTheirFaces)
{
    struct Row {
        const char* file;
        double relative; // the accuracy over the solid's largest extent
        bool edgeCurves; // points may lie nearer an edge curve than the surface
    };
    const Row rows[] = {
        {"step/screw.step", 2e-4, false},
        {"step/xr1-tc-blt.stp", 1e-3, false},
        {"step/trj2_io1-ec-214.stp", 2e-4, false},
        {"step/linkrods.step", 2e-4, true},
        // Finer, where points on its edges lie near the edge curves rather than the surfaces.
        {"step/linkrods.step", 1e-4, true},
        {"step/screw.step", 1e-4, false},
        {"step/bug28414_bug_toroidal_surface.stp", 1e-3, false},
        {"step/trj7_c2-ac-214.stp", 1e-3, false},
        {"step/tr8_bv1_ct.stp", 1e-3, false},
        {"step/trj4_d2-db-214.stp", 1e-3, false},
        {"step/bug31000_InSensitive.stp", 1e-3, false},
    };
    const fs::path dir = fs::temp_directory_path() / ("qvx-corpus-distance-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const fs::path path = qvxtest::corpusFile(row.file);
        if (path.empty()) continue;
        SpTdbMODEL model;
        std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made;
        const std::vector<SpTdbBODY*> bodies = qvxtest::readStepBodies(model, path, made, tol);
        ASSERT_FALSE(bodies.empty());
        double size = 0.0;
        for (SpTdbBODY* body : bodies) size = std::max(size, SpTdbBODY::largestExtent(body));
        const double accuracy = row.relative * size;
        std::vector<Sample> samples;
        double leastCosine = 1.0;
        {
            qvxtest::Settings settings(accuracy);
            for (SpTdbBODY* body : bodies) {
                buildExportTessellation(body, size, tol);
                for (const qvxtest::ExportFace& face : qvxtest::exportFaces(body)) measureFace(face, tol, size, accuracy, row.edgeCurves, samples, leastCosine);
                freeExportTessellation(body);
            }
        }
        ASSERT_FALSE(samples.empty());
        std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.distance > b.distance; });
        // The searches settle within a thousandth of the accuracy.
        EXPECT_LE(samples[0].distance, 1.001 * accuracy);
        // A corner shared with the face across an edge carries this face's normal, not that one's.
        EXPECT_GT(leastCosine, 0.9999);
        if (!qvxtest::occtDrawInstalled()) continue;
        // The peer checks the farthest points' feet: each lies on a face of its own reading of the
        // solid, so the point's distance from the solid's faces is at most its distance from the
        // foot (a chord of a circle between a cylinder and a plane lies in the plane: nearer).
        std::string script = qvxtest::drawRead(path) + "eval compound [explode s f] faces\n";
        const size_t checked = std::min<size_t>(samples.size(), 5);
        for (size_t k = 0; k < checked; ++k)
            for (const auto& p : {samples[k].foot, samples[k].point}) {
                char line[200];
                std::snprintf(line, sizeof line, "vertex v %.17g %.17g %.17g\ndistmini d v faces\nputs \"DIST [dval d_val]\"\n",
                              p[0], p[1], p[2]);
                script += line;
            }
        const std::vector<double> peer = qvxtest::keyedNumbers(qvxtest::drawOutput(dir, script), "DIST");
        ASSERT_EQ(peer.size(), 2 * checked);
        for (size_t k = 0; k < checked; ++k) {
            const Sample& c = samples[k];
            const double apart = std::hypot(std::hypot(c.point[0] - c.foot[0], c.point[1] - c.foot[1]), c.point[2] - c.foot[2]);
            EXPECT_NEAR(apart, c.distance, 1e-9 * size) << k;
            // A foot past the face's edge lies on its surface's extension, off the peer's faces:
            // the point is then nearer the solid than the distance measured.
            if (peer[2 * k] > 1e-6 * size) EXPECT_LT(peer[2 * k + 1], c.distance) << k;
            EXPECT_LE(peer[2 * k + 1], c.distance + 1e-6 * size) << k;
        }
    }
    fs::remove_all(dir);
}
