// Open shells read from STEP meet along the edges their faces share: every side of a face's export
// mesh that none of its own triangles run back along is run back along by the face across the
// edge, or lies on an edge of one face alone. Those free edges are the boundary Open CASCADE
// finds in the file: as many edges, as long as the mesh's open outline.
#include "CorpusBodies.h"
#include "ExportMeshes.h"
#include "algorithms/CurveClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "support/Corpus.h"
#include "support/EntityName.h"
#include "support/PeerDraw.h"
#include "tessellation/ExportTessellation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Place = std::array<double, 3>;
using Side = std::pair<Place, Place>;

// The edges of the body's faces that one face alone uses.
std::set<SpTdbEDGE*> freeEdges(SpTdbBODY* body)
{
    std::set<SpTdbEDGE*> out;
    for (const qvxtest::ExportFace& f : qvxtest::exportFaces(body))
        for (SpTpLiter<SpTdbLOOP> l(f.face->loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                if (!u.item()->isVertexUse() && !u.item()->getPartner() && u.item()->edge()) out.insert(u.item()->edge());
    return out;
}

bool onCurve(SpTgeomBSPLcrv& curve, const Place& p, SpTtolerances& tol, double size)
{
    double t = 0, foot[3], d = DBL_MAX;
    return closestPoint(curve, p.data(), &t, foot, &d, tol, size) == 1 && d <= 1e-6 * size;
}

// Both corners of the side lie on one free edge of the face.
bool alongFreeEdge(const SpTdbFACE* face, const std::set<SpTdbEDGE*>& free, const Side& s, SpTtolerances& tol, double size)
{
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
            SpTdbEDGE* edge = u.item()->edge();
            if (u.item()->isVertexUse() || !edge || !edge->curve || !free.count(edge)) continue;
            if (onCurve(*edge->curve, s.first, tol, size) && onCurve(*edge->curve, s.second, tol, size)) return true;
        }
    return false;
}

struct Outline {
    double freeLength = 0; // of the outline sides along free edges
    int64_t unshared = 0;  // outline sides elsewhere that no face runs back along
    std::string faces;     // the faces of those
};

// The faces' outlines pooled, on the corners as built (double precision, no welding). Sides with a
// corner within reach of the known fault's place are left out.
Outline outlineOf(SpTdbBODY* body, SpTtolerances& tol, double size, const Place& fault, double reach)
{
    std::map<Side, std::pair<int32_t, const SpTdbFACE*>> outline;
    for (const qvxtest::ExportFace& f : qvxtest::exportFaces(body)) {
        std::map<Side, int32_t> own;
        for (const qvxtest::Triangle& t : f.triangles)
            for (int c = 0; c < 3; ++c) ++own[{t[size_t(c)], t[size_t(c + 1) % 3]}];
        for (const auto& [side, n] : own) {
            auto back = own.find({side.second, side.first});
            const int32_t excess = n - (back == own.end() ? 0 : back->second);
            if (excess <= 0) continue;
            outline[side].first += excess;
            outline[side].second = f.face;
        }
    }
    const std::set<SpTdbEDGE*> free = freeEdges(body);
    auto near = [&](const Place& p) { return std::hypot(p[0] - fault[0], p[1] - fault[1], p[2] - fault[2]) < reach; };
    Outline out;
    for (const auto& [side, use] : outline) {
        auto back = outline.find({side.second, side.first});
        const int32_t excess = use.first - (back == outline.end() ? 0 : back->second.first);
        if (excess <= 0 || near(side.first) || near(side.second)) continue;
        if (alongFreeEdge(use.second, free, side, tol, size)) {
            const Place& a = side.first;
            const Place& b = side.second;
            out.freeLength += excess * std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
            continue;
        }
        out.unshared += excess;
        const std::string name = qvxtest::entityName(use.second);
        if (out.faces.find(" " + name + " ") == std::string::npos) out.faces += " " + name + " ";
    }
    return out;
}

struct Row {
    const char* file;
    // Where the mesh at the default accuracy is known to leave sides open between two faces, and
    // what was seen there; reach 0 for none.
    Place fault;
    double reach;
    const char* why;
};

const Row kRows[] = {
    // Face1, a plane ring, lies between a circle of r 22 and a closed curve that touch at (0, 62,
    // 55), the inner curve's vertex: at the default accuracy the circle's chord from there dipped
    // below the inner curve's first points, the two outlines crossed and the plane's mesh was cut
    // at their crossing, a point neither Face8 nor Face0 has (13 sides).
    {"step/ec_turbine-A.stp", {0, 0, 0}, 0, ""},
    // A closed shell the file gives as a surface model: no free edge.
    {"step/trj5_k1-pe-214.stp", {0, 0, 0}, 0, ""},
};

// Open CASCADE's free boundary of the file's first shape: its edges and their length.
std::map<std::string, std::pair<double, double>> peerFreeBoundaries(const fs::path& dir)
{
    std::string script;
    for (const Row& row : kRows)
        script += "stepread {" + qvxtest::corpusFile(row.file).string() + "} s *\nfreebounds s_1 1e-7\n" +
                  "puts \"FREE " + row.file + " [llength [explode s_1_c E]] [lindex [lprops s_1_c] 2]\"\n";
    std::map<std::string, std::pair<double, double>> out;
    std::istringstream lines(qvxtest::drawOutput(dir, script));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string tag, file;
        double edges = 0, length = 0;
        if (in >> tag >> file >> edges && tag == "FREE") out[file] = {edges, (in >> length) ? length : 0.0};
    }
    return out;
}

} // namespace

class SharedEdgeOutlines : public ::testing::Test {
protected:
    void SetUp() override { qvxtest::connectStepMeshHooks(); }
    SpTtolerances tol;
};

// At the default accuracy and a hundredth of the size, pooled and inline. A face's p-curve refitted
// closer to its edge (ec_turbine-A's Face20 beside Face39's dense grid points, 0.003 apart) once
// took the edge's points out of order when they were placed on it to the p-curve query's own stop:
// Face20's outline crossed itself and was cut at a point Face39 never had (14 sides).
TEST_F(SharedEdgeOutlines, OpenShellFacesMeetAlongTheEdgesTheyShare)
{
    const fs::path dir = fs::temp_directory_path() / ("qvx-shared-edges-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const bool peer = qvxtest::occtDrawInstalled() && !qvxtest::corpusFile(kRows[0].file).empty();
    const auto boundaries = peer ? peerFreeBoundaries(dir) : std::map<std::string, std::pair<double, double>>{};
    fs::remove_all(dir);
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.file) + " " + row.why);
        const fs::path path = qvxtest::corpusFile(row.file);
        if (path.empty()) continue;
        SpTdbMODEL model;
        std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made;
        const std::vector<SpTdbBODY*> bodies = qvxtest::readStepBodies(model, path, made, tol);
        ASSERT_EQ(bodies.size(), 1u);
        SpTdbBODY* body = bodies[0];
        const double size = SpTdbBODY::largestExtent(body);
        const auto peerFree = boundaries.find(row.file);
        const bool peerKnown = peerFree != boundaries.end();
        EXPECT_EQ(peerKnown, peer) << "DRAW's free boundary";
        if (peerKnown) {
            EXPECT_EQ(double(freeEdges(body).size()), peerFree->second.first);
        }
        for (const double fraction : {0.0, 0.01})
            for (const bool pool : {true, false}) {
                SCOPED_TRACE(std::to_string(fraction) + (pool ? " of the size, pooled" : " of the size, inline"));
                qvxtest::Settings settings(fraction > 0 ? fraction * size : -1.0);
                SpTexportBUILD build;
                build.threads = pool;
                buildExportTessellation(body, size, tol, build);
                const Outline o = outlineOf(body, tol, size, row.fault, fraction > 0 ? 0.0 : row.reach);
                EXPECT_EQ(o.unshared, 0) << "along" << o.faces;
                // The chords are a little shorter than their arcs: 0.03 % at the default accuracy,
                // 1.1 % at a hundredth of the size.
                if (peerKnown) {
                    const double length = peerFree->second.second;
                    EXPECT_LE(o.freeLength, length * (1 + 1e-7));
                    EXPECT_GE(o.freeLength, length * (fraction > 0 ? 0.98 : 0.999));
                }
                freeExportTessellation(body);
            }
    }
}
