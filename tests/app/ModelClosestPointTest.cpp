// The nearest point of a read model from fixed points around it against DRAW's distmini between a
// vertex at each point and the same file as the peer reads it: screw.step, bearing.iges and a
// facet mesh (shape.stl, which the peer reads as one face per facet).
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/ModelClosestPoint.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "app/startup/TranslatorOptions.h"
#include "formats/stl/SpTstlLN.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTtolerances.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "support/Corpus.h"
#include "support/BatchRoad.h"
#include "support/LogCapture.h"
#include "support/PeerDraw.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Points on two shells about the box centre, along directions spread evenly over the sphere
// (golden-angle spiral): the inner shell just beyond the box's corners, the outer one farther.
std::vector<std::array<double, 3>> pointsAround(const std::vector<double>& box, int count)
{
    const double c[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    const double diagonal = std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
    std::vector<std::array<double, 3>> out;
    for (int i = 0; i < count; ++i) {
        const double z = 1.0 - (2.0 * i + 1.0) / count, r = std::sqrt(1.0 - z * z);
        const double phi = i * 2.399963229728653;
        const double radius = diagonal * (i % 2 ? 0.55 : 0.8);
        out.push_back({c[0] + radius * r * std::cos(phi), c[1] + radius * r * std::sin(phi), c[2] + radius * z});
    }
    return out;
}

// The peer's tight box of the shape `read` makes as s, and its distances from the points the
// tests place around that box.
struct PeerFigures {
    std::vector<double> box;
    std::vector<std::array<double, 3>> points;
    std::vector<double> distances;
    // A box and a distance for every point.
    bool complete() const { return box.size() == 6 && distances.size() == points.size(); }
    double size() const { return std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}); }
};

PeerFigures peerFigures(const fs::path& dir, const std::string& read)
{
    PeerFigures peer;
    peer.box = qvxtest::keyedNumbers(qvxtest::drawOutput(dir, read + "puts \"PEERBOX [bounding s -optimal]\""), "PEERBOX");
    if (peer.box.size() != 6) return peer;
    peer.points = pointsAround(peer.box, 50);
    std::ostringstream script;
    script.precision(17);
    script << read;
    for (const auto& p : peer.points)
        script << "vertex v " << p[0] << ' ' << p[1] << ' ' << p[2] << "\ndistmini d v s\nputs \"DIST [dval d_val]\"\n";
    peer.distances = qvxtest::keyedNumbers(qvxtest::drawOutput(dir, script.str()), "DIST");
    return peer;
}

TEST(ModelClosestPoint, FixedPointsAroundCorpusSolidsMatchThePeersDistance)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    qvxtest::connectBatchRoad();
    connectMeasureHooks();
    connectTranslatorOptions();
    const SpTwstr savedFolder = programFolder();
    setProgramFolder(SpTwstr::fromUtf8(qvxtest::dataDir().string()).buffer);
    const fs::path dir = fs::temp_directory_path() / ("quarvex-closest-" + std::to_string(getpid()));
    fs::create_directories(dir);
    SpTtolerances tol;
    for (const char* name : {"step/screw.step", "iges/bearing.iges"}) {
        SCOPED_TRACE(name);
        const fs::path file = qvxtest::corpusFile(name);
        if (file.empty()) continue;
        const bool iges = file.extension() == ".iges";
        const std::string read = std::string(iges ? "testreadiges {" : "testreadstep {") + file.string() + "} s\n";
        const PeerFigures peer = peerFigures(dir, read);
        ASSERT_TRUE(peer.complete());

        qvxtest::LogToString log;
        SpTdbMODEL* model = newModel();
        ASSERT_TRUE(readFileByType(model, file.u16string().c_str(), nullptr)) << log.str();
        prepareBodiesForMeshing(model, tol);
        const SpTlengthUNITS millimetres(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
        const double unit = unitsConversionFactor(millimetres, model->units);
        const double size = peer.size();
        for (size_t i = 0; i < peer.points.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& p = peer.points[i];
            const double q[3] = {p[0] / unit, p[1] / unit, p[2] / unit};
            SpTclosestRESULT r;
            ASSERT_TRUE(closestPointInModel(*model, q, skipUnlessSurfaceLike, r, nullptr, tol));
            EXPECT_NEAR(r.distance * unit, peer.distances[i], 1e-7 * size);
            // The point reported lies at the distance reported.
            EXPECT_NEAR(std::hypot(r.point[0] - q[0], r.point[1] - q[1], r.point[2] - q[2]), r.distance, 1e-9 * size);
        }
    }
    fs::remove_all(dir);
    setProgramFolder(savedFolder.buffer);
}

TEST(ModelClosestPoint, FixedPointsAroundAFacetMeshMatchThePeersDistance)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    installAlgorithmHooks();
    connectMeasureHooks();
    const fs::path file = qvxtest::corpusFile("stl/shape.stl");
    if (file.empty()) GTEST_SKIP() << "corpus file missing";
    const fs::path dir = fs::temp_directory_path() / ("quarvex-closest-stl-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string read = "readstl s {" + file.string() + "} -brep\n";
    const PeerFigures peer = peerFigures(dir, read);
    fs::remove_all(dir);
    ASSERT_TRUE(peer.complete());

    qvxtest::LogToString log;
    SpTdbMODEL model;
    bool empty = false;
    ASSERT_NE(readStlFile(&model, file.u16string().c_str(), empty), nullptr) << log.str();
    SpTtolerances tol;
    const double size = peer.size();
    for (size_t i = 0; i < peer.points.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& p = peer.points[i];
        SpTclosestRESULT r;
        ASSERT_TRUE(closestPointInModel(model, p.data(), skipUnlessSurfaceLike, r, nullptr, tol));
        EXPECT_NEAR(r.distance, peer.distances[i], 1e-7 * size);
        // The point is dropped along the facet normal the file gives, to seven digits.
        EXPECT_NEAR(std::hypot(r.point[0] - p[0], r.point[1] - p[1], r.point[2] - p[2]), r.distance, 1e-7 * size);
    }
}

} // namespace
