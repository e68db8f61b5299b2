// Every closed solid we have, meshed for export as the mesh writers take it: the corpus's STEP,
// IGES and SAT solids, the XT files written from them, and solids occt-draw makes (fillets meeting
// at corners, tori and spheres cut by planes, cylinders and boxes joined at angles, parts that
// touch), at the default accuracy and at a twentieth, a hundredth and a thousandth of the size
// (the corpus's at a tenth too), meshed on the task pool and inline; and small round features on
// large solids at coarse accuracies. Per body, on the corners as written (single precision, no
// welding): every triangle side of a closed shell runs back along exactly one other side, no side
// is used more than twice, none twice the same way (a triangle turned over), no triangle
// collapses; the volume is the peer's. And as built, before any mending: the closing finds nothing
// to close, and every face's outline meets its neighbours' at the same points in double precision.
// Each body written alone as VRML at every accuracy, read from the text, is held to the same rules,
// and so are the display's shaded triangles, which no accuracy changes.
#include "algorithms/AlgorithmSetup.h"
#include "app/driver/ConversionMarkStack.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "app/startup/TranslatorOptions.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTlengthUNITS.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdocDATA.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/EntityName.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"
#include "support/SmallFeatureSolids.h"
#include "display/render/BodyDisplay.h"
#include "formats/vrml/VrmlExport.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTworkPOOL.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/ExportTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/TessellationSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What one closed shell's mesh shows on its written corners.
struct ShellFaults {
    int64_t open = 0;       // sides no side runs back along
    int64_t overused = 0;   // pairs of corners joined by more than two sides
    int64_t degenerate = 0; // triangles with two corners at one written place, or no area
    int64_t flipped = 0;    // sides run twice the same way: a triangle turned against its neighbour
    std::string faces;      // faces with open sides
};

using Place = std::array<double, 3>;

// One closed shell's triangles, their corners numbered by the place written (no welding).
class ShellSides {
public:
    void add(const Place (&p)[3], const std::string& face)
    {
        int32_t v[3];
        for (int c = 0; c < 3; ++c) v[c] = ids.emplace(p[c], int32_t(ids.size())).first->second;
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0] || (n[0] == 0 && n[1] == 0 && n[2] == 0)) {
            ++f.degenerate;
            return;
        }
        volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                   p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6.0;
        area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2.0;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) {
                box[k] = std::min(box[k], p[c][k]);
                box[k + 3] = std::max(box[k + 3], p[c][k]);
            }
        for (int c = 0; c < 3; ++c) {
            auto& side = sides[{v[c], v[(c + 1) % 3]}];
            ++side.first;
            side.second = face;
        }
    }
    ShellFaults faults()
    {
        for (const auto& [key, use] : sides) {
            auto back = sides.find({key.second, key.first});
            const int32_t returning = back == sides.end() ? 0 : back->second.first;
            if (use.first != returning) {
                f.open += std::max(0, use.first - returning);
                if (use.first > returning && f.faces.find(" " + use.second + " ") == std::string::npos)
                    f.faces += " " + use.second + " ";
            }
            if (key.first < key.second && use.first + returning > 2) ++f.overused;
            f.flipped += use.first > 1;
        }
        return f;
    }
    double volume = 0;
    double area = 0;
    std::array<double, 6> box = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};

private:
    ShellFaults f;
    std::map<Place, int32_t> ids;
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, std::string>> sides;
};

// A corner as a writer puts it: single precision.
Place written(const double* p) { return {double(float(p[0])), double(float(p[1])), double(float(p[2]))}; }

// The volume, area and box of a body's closed shells' meshes.
struct MeshFigures {
    double volume = 0;
    double area = 0;
    std::array<double, 6> box = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
};

ShellFaults shellFaults(SpTdbSHELL* shell, MeshFigures& figures)
{
    ShellSides sides;
    for (SpTpLiter<SpTdbFACE> it(shell->faces); it.advance();) {
        const SpTdbFACE* face = it.item();
        SpTtessVERTEXarray* mesh = getExportMesh(face);
        if (!mesh) continue;
        for (int32_t r = 0; r + 2 < mesh->usedCount(); r += 3) {
            Place p[3];
            for (int c = 0; c < 3; ++c) p[c] = written(mesh->at(r + c)->point);
            sides.add(p, qvxtest::entityName(face));
        }
    }
    figures.volume += sides.volume;
    figures.area += sides.area;
    for (int k = 0; k < 3; ++k) {
        figures.box[k] = std::min(figures.box[k], sides.box[k]);
        figures.box[k + 3] = std::max(figures.box[k + 3], sides.box[k + 3]);
    }
    return sides.faults();
}

// The sides along which a closed shell's faces meet, on the corners as built (double precision,
// no welding): each face's outline (its sides none of its own triangles run back along) is run
// back along by the outlines of the faces beside it, point for point, so that every edge's points
// are the same on both its sides. Returns the outline sides without such a partner and names the
// faces they lie on.
int64_t unsharedOutlineSides(SpTdbSHELL* shell, std::string& faces)
{
    std::map<std::pair<Place, Place>, int32_t> outline;
    std::map<std::pair<Place, Place>, std::string> owner;
    for (SpTpLiter<SpTdbFACE> it(shell->faces); it.advance();) {
        SpTtessVERTEXarray* mesh = getExportMesh(it.item());
        if (!mesh) continue;
        std::map<std::pair<Place, Place>, int32_t> own;
        for (int32_t r = 0; r + 2 < mesh->usedCount(); r += 3)
            for (int c = 0; c < 3; ++c) {
                const double *p = mesh->at(r + c)->point, *q = mesh->at(r + (c + 1) % 3)->point;
                ++own[{{p[0], p[1], p[2]}, {q[0], q[1], q[2]}}];
            }
        for (const auto& [side, n] : own) {
            auto back = own.find({side.second, side.first});
            const int32_t excess = n - (back == own.end() ? 0 : back->second);
            if (excess <= 0) continue;
            outline[side] += excess;
            owner[side] = qvxtest::entityName(it.item());
        }
    }
    int64_t unshared = 0;
    for (const auto& [side, n] : outline) {
        auto back = outline.find({side.second, side.first});
        const int32_t excess = n - (back == outline.end() ? 0 : back->second);
        if (excess <= 0) continue;
        unshared += excess;
        if (faces.find(" " + owner[side] + " ") == std::string::npos) faces += " " + owner[side] + " ";
    }
    return unshared;
}

// The display's shaded triangles of a closed shell's faces, as GL takes them (single precision). The
// display keeps the mesher's order on a face turned against its surface (its normals are turned):
// such a face's triangles are read the other way round.
ShellFaults displayFaults(SpTdbSHELL* shell, const std::vector<std::vector<double>>& triangles, size_t& face)
{
    ShellSides sides;
    for (SpTpLiter<SpTdbFACE> it(shell->faces); it.advance(); ++face) {
        if (face >= triangles.size()) break;
        const std::vector<double>& t = triangles[face];
        const bool turned = it.item()->reversedSense == 1;
        for (size_t c = 0; c + 17 < t.size(); c += 18) {
            Place p[3];
            for (size_t k = 0; k < 3; ++k) p[k] = written(&t[c + 6 * (turned && k ? 3 - k : k) + 3]);
            sides.add(p, qvxtest::entityName(it.item()));
        }
    }
    return sides.faults();
}

// The triangles of a VRML file's IndexedFaceSets read from its text, each corner at the place its
// numbers name (one body written alone: every set is one of its faces).
ShellFaults vrmlFaults(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    ShellSides sides;
    size_t at = 0;
    for (int shape = 0;; ++shape) {
        const size_t point = all.find("point [", at);
        if (point == std::string::npos) break;
        const size_t pointEnd = all.find(']', point);
        const size_t index = all.find("coordIndex [", pointEnd);
        if (pointEnd == std::string::npos || index == std::string::npos) break;
        const size_t indexEnd = all.find(']', index);
        std::vector<Place> places;
        std::istringstream numbers(all.substr(point + 7, pointEnd - point - 7));
        for (Place p; numbers >> p[0] >> p[1] >> p[2];) places.push_back(p);
        std::istringstream indices(all.substr(index + 12, indexEnd - index - 12));
        std::vector<int64_t> run;
        for (int64_t k; indices >> k;) {
            if (k >= 0) {
                run.push_back(k);
                continue;
            }
            if (run.size() == 3 && std::all_of(run.begin(), run.end(), [&](int64_t i) { return i < int64_t(places.size()); })) {
                const Place p[3] = {places[size_t(run[0])], places[size_t(run[1])], places[size_t(run[2])]};
                sides.add(p, "shape " + std::to_string(shape));
            }
            run.clear();
        }
        at = indexEnd;
    }
    return sides.faults();
}

void expectNoFaults(const ShellFaults& f)
{
    EXPECT_EQ(f.open, 0);
    EXPECT_EQ(f.overused, 0);
    EXPECT_EQ(f.degenerate, 0);
    EXPECT_EQ(f.flipped, 0);
}

// How often each body occurs in the model: once at the top level, once per placement below.
void countOccurrences(SpTdbTOPent* e, std::map<SpTdbBODY*, int>& count, int depth)
{
    if (!e || depth > 64) return;
    if (e->type == kTypeBody) ++count[static_cast<SpTdbBODY*>(e)];
    if (e->type != kTypeAssembly) return;
    if (SpTrefLIST<SpTdbTOPent>* members = e->definitionMembers())
        for (SpTpLiter<SpTdbTOPent> it(*members); it.advance();) countOccurrences(it.item(), count, depth + 1);
}

// The bodies of the file as read and prepared for meshing, each with its occurrences; none when it
// does not read.
std::map<SpTdbBODY*, int> preparedBodies(const fs::path& file, SpTtolerances& tol)
{
    std::map<SpTdbBODY*, int> bodies;
    SpTdbMODEL* model = newModel();
    if (!readFileByType(model, file.u16string().c_str(), nullptr)) return bodies;
    prepareBodiesForMeshing(model, tol);
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (SpTdbTOPent* e = model->entities.items[i]) countOccurrences(e, bodies, 0);
    return bodies;
}

struct Setting {
    double fraction; // of the size; 0: the default accuracy
    bool pool;
};
const Setting kSettings[] = {{0.0, true},  {0.0, false},  {0.05, true},  {0.05, false},
                             {0.01, true}, {0.01, false}, {0.001, true}, {0.001, false}};
// The corpus's solids at a tenth of the size too: a plane's ring between a cylinder and a sphere's
// circle 0.027 apart (trj4_s1-ai-214), and spline lines that turn back on themselves within the
// model's accuracy, which stacked lines a hair apart along an edge (linkrods read back from XT).
const Setting kCorpusSettings[] = {{0.0, true},   {0.0, false}, {0.1, true},   {0.1, false},  {0.05, true},
                                   {0.05, false}, {0.01, true}, {0.01, false}, {0.001, true}, {0.001, false}};
// Accuracies coarser than the small round features of a solid: a hole's circle or a pin's would
// deviate from its chord by less than the accuracy.
const Setting kCoarseSettings[] = {{0.02, true}, {0.02, false}, {0.05, true}, {0.05, false}, {0.1, true}, {0.1, false}};

struct Source {
    std::string name;
    fs::path file;
    double volume = 0; // the peer's, cubic millimetres; 0: none to hold ours to
    double area = 0;   // the peer's, square millimetres
    double size = 0;   // the peer's largest extent, millimetres; 0: the model's own
    double within = 0.01; // relative distance from the volume allowed at least
    std::array<double, 6> box = {}; // the peer's bounding box, millimetres
    bool shapeHeld = false;         // the mesh's area and box held to the peer's
    // Why the closing still mends sides of this source's export meshes (null: it may mend none);
    // the meshes it leaves are held to every other rule.
    const char* mendedBecause = nullptr;
};

// Files whose meshes the rules below do not hold yet, each with what was seen: faces the reader
// cannot bound (their meshes leave holes), solids read short of the peer's, and open shells not
// yet explained. Their meshes are held to one rule alone: a closed shell written open is warned
// about.
const std::map<std::string, const char*> kModelFaults = {
    {"bug32314_corrupted.stp", "the file breaks off in its header: our reader refuses it"},
};
// The peer reads one sphere face of each of these as the rest of its sphere: its volume and area
// of a copy with that face put on the same sphere with other axes (as the corpus peer test amends
// them), a copy it finds valid.
const std::map<std::string, std::pair<double, double>> kAmendedFigures = {
    {"trj3_s1-ct-203.stp", {380371.45123084472, 438000.41441360558}},
    {"trj3_s1-db-214.stp", {1057.3761240690483, 4707.899341854004}},
    {"trj5_s1-in-214.stp", {4538537.4104907662, 362648.62231836183}},
};
// Files above whose faults show at the table's own accuracies alone: at the default accuracy they
// are held to every rule.
const std::set<std::string> kHeldAtDefaultAccuracy = {};

// A mesh within accuracy a of the surface encloses at most a times the area more or less; chords
// that use the whole accuracy lie two thirds of a under a curve on average. At the default
// accuracy, 1 %.
double volumeTolerance(const Source& s, double accuracy)
{
    return std::max(s.within * s.volume, 2.0 / 3.0 * accuracy * s.area);
}

// The mesh covers the faces and no more: its area within 1 % of the peer's (five times the
// accuracy's share of the size at coarser accuracies: chords below curves) and its box within the
// accuracy of the peer's (0.5 % of the size at the default).
void expectPeerShape(const Source& s, const MeshFigures& mesh, double fraction, double size)
{
    EXPECT_NEAR(mesh.area, s.area, std::max(0.01, 5 * fraction) * s.area) << "mesh area";
    const double reach = fraction * size + 0.005 * size;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(mesh.box[k], s.box[k], reach) << "mesh box, bound " << k;
}

int64_t countLines(const std::string& text, const std::string& key)
{
    int64_t n = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
    return n;
}

bool allShellsClosed(SpTdbBODY* body)
{
    bool any = false;
    for (SpTpLiter<SpTdbSHELL> sh(body->shells); sh.advance();) {
        if (!sh.item()->isClosed()) return false;
        any = true;
    }
    return any;
}

// The display's shaded triangles of the body, meshed on the pool or inline.
std::vector<std::vector<double>> displayTriangles(SpTdbBODY* body, bool pool, SpTtolerances& tol)
{
    const bool savedThreads = tessellationSettings.useThreads;
    tessellationSettings.useThreads = pool;
    SpTworkPOOL workers(pool);
    SpTtessCONTEXT context(40, &workers);
    tessellateBodyFaces(body, context, tol, SpTdbBODY::largestExtent(body));
    workers.setEnabled(false);
    std::vector<std::vector<double>> shaded = shadedFaceTriangles(*body, tol);
    context.detachPool();
    clearBodyTessellation(body);
    tessellationSettings.useThreads = savedThreads;
    return shaded;
}

// The display's shaded triangles of the body, meshed on the pool or inline, held to every rule.
void expectClosedDisplayMesh(SpTdbBODY* body, bool pool, SpTtolerances& tol)
{
    const std::vector<std::vector<double>> shaded = displayTriangles(body, pool, tol);
    size_t face = 0;
    for (SpTpLiter<SpTdbSHELL> sh(body->shells); sh.advance();) {
        const ShellFaults f = displayFaults(sh.item(), shaded, face);
        SCOPED_TRACE("display along" + f.faces);
        expectNoFaults(f);
    }
}

// Each closed body written alone as VRML at the accuracy set (the writer meshes it anew, as the
// STL writer does), its faces' sets read from the text.
void expectClosedVrml(SpTdbMODEL* model, const std::map<SpTdbBODY*, int>& bodies, const fs::path& dir, bool pool)
{
    const fs::path file = dir / "body.wrl";
    for (const auto& entry : bodies) {
        SpTdbBODY* body = entry.first;
        if (!allShellsClosed(body)) continue;
        SpTvrmlSETTINGS settings;
        settings.useThreads = pool;
        SpTgenLIST<SpTdbTOPent*> one;
        one.appendToList(body);
        ASSERT_TRUE(writeVrmlEntities(model, one, file.u16string().c_str(), settings)) << qvxtest::entityName(body);
        const ShellFaults f = vrmlFaults(file);
        SCOPED_TRACE(qvxtest::entityName(body) + " VRML along" + f.faces);
        expectNoFaults(f);
    }
}

// The other meshes of the bodies at the default accuracy: each body written alone as VRML, and the
// display's shaded triangles, pooled and inline. The display follows the document's fineness alone,
// never the export accuracy: at the table's accuracies it is this mesh again.
void checkOtherMeshes(SpTdbMODEL* model, const std::map<SpTdbBODY*, int>& bodies, const fs::path& dir, SpTtolerances& tol)
{
    for (const bool pool : {true, false}) {
        SCOPED_TRACE(pool ? "pooled" : "inline");
        expectClosedVrml(model, bodies, dir, pool);
        for (const auto& entry : bodies) {
            if (!allShellsClosed(entry.first)) continue;
            SCOPED_TRACE(qvxtest::entityName(entry.first));
            expectClosedDisplayMesh(entry.first, pool, tol);
        }
    }
}

// Reads the file and meshes each body at every setting.
void checkSource(const Source& source, SpTtolerances& tol, const fs::path& dir,
                 std::span<const Setting> settings = kSettings, bool displayFineness = true)
{
    SCOPED_TRACE(source.name);
    const auto fault = kModelFaults.find(source.name);
    const bool strict = fault == kModelFaults.end();
    const bool heldAtDefault = strict || kHeldAtDefaultAccuracy.count(source.name) > 0;
    SCOPED_TRACE(strict ? "" : fault->second);
    qvxtest::LogToString log;
    SpTdbMODEL* model = newModel();
    const bool read = readFileByType(model, source.file.u16string().c_str(), nullptr);
    if (!strict && !read) return;
    ASSERT_TRUE(read) << log.str();
    prepareBodiesForMeshing(model, tol);
    const SpTlengthUNITS millimetres(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    const double unit = unitsConversionFactor(millimetres, model->units);
    std::map<SpTdbBODY*, int> bodies;
    double ownSize = 0;
    for (int32_t i = 1; i < model->entities.count; ++i) {
        SpTdbTOPent* e = model->entities.items[i];
        if (e && (e->type == kTypeBody || (e->type == kTypeAssembly && static_cast<SpTdbINSTANCE*>(e)->topLevel)))
            countOccurrences(e, bodies, 0);
    }
    for (const auto& b : bodies) ownSize = std::max(ownSize, SpTdbBODY::largestExtent(b.first) * unit);
    const double size = source.size > 0 ? source.size : ownSize;
    const double savedAccuracy = tessellationSettings.tessellationAccuracy;
    const bool savedThreads = tessellationSettings.useThreads;
    for (const Setting& s : settings) {
        SCOPED_TRACE(std::to_string(s.fraction) + (s.pool ? " of the size, pooled" : " of the size, inline"));
        const bool held = strict || (heldAtDefault && s.fraction == 0.0);
        const double accuracy = s.fraction * size;
        tessellationSettings.tessellationAccuracy = s.fraction > 0 ? accuracy / unit : -1.0;
        tessellationSettings.useThreads = s.pool;
        double volume = 0;
        MeshFigures whole;
        int64_t openShells = 0;
        const int64_t warnedBefore = countLines(log.str(), "left open");
        for (const auto& [body, occurrences] : bodies) {
            // The closing is the last line of defence: on a body the table holds it finds nothing
            // to mend, the faces having met along every edge as they were meshed.
            int64_t mended = 0;
            SpTexportBUILD build;
            build.closingFound = &mended;
            buildExportTessellation(body, SpTdbBODY::largestExtent(body), tol, build);
            if (held && !source.mendedBecause) {
                EXPECT_EQ(mended, 0) << qvxtest::entityName(body) << ": sides the closing had to mend";
            }
            MeshFigures figures;
            for (SpTpLiter<SpTdbSHELL> sh(body->shells); sh.advance();) {
                if (!sh.item()->isClosed()) continue;
                const ShellFaults f = shellFaults(sh.item(), figures);
                SCOPED_TRACE(qvxtest::entityName(body) + " along" + f.faces);
                openShells += f.open > 0;
                if (!held) continue;
                expectNoFaults(f);
                std::string unsharedFaces;
                EXPECT_EQ(unsharedOutlineSides(sh.item(), unsharedFaces), 0) << "along" << unsharedFaces;
            }
            // A solid's shells together enclose a positive volume, its voids taken off.
            const double bodyVolume = figures.volume;
            if (held && body->kind == 1) {
                EXPECT_GT(bodyVolume, 0.0) << qvxtest::entityName(body);
            }
            volume += occurrences * bodyVolume * unit * unit * unit;
            whole.area += occurrences * figures.area * unit * unit;
            for (int k = 0; k < 3; ++k) {
                whole.box[k] = std::min(whole.box[k], figures.box[k] * unit);
                whole.box[k + 3] = std::max(whole.box[k + 3], figures.box[k + 3] * unit);
            }
            freeExportTessellation(body);
        }
        // Never an open mesh of a closed shell without a word.
        EXPECT_GE(countLines(log.str(), "left open") - warnedBefore, std::min<int64_t>(openShells, 1)) << log.str();
        if (held && source.volume > 0) {
            EXPECT_NEAR(volume, source.volume, volumeTolerance(source, accuracy));
        }
        if (held && source.shapeHeld) expectPeerShape(source, whole, s.fraction, size);
        // The VRML writer takes the accuracy as the table's build does; the default's is below.
        if (held && s.fraction > 0) expectClosedVrml(model, bodies, dir, s.pool);
    }
    tessellationSettings.tessellationAccuracy = savedAccuracy;
    tessellationSettings.useThreads = savedThreads;
    if (heldAtDefault && displayFineness) checkOtherMeshes(model, bodies, dir, tol);
}

// The solids a DRAW script makes, each written by its line "out NAME" as NAME.stp in the folder
// with the peer's volume, area, largest extent and bounding box. The figures are integrated to 1e-7: at the
// peer's default precision a torus cut by a plane along its tube (R 14.839, r 1.238) gets 169.571
// for 173.382.
std::vector<Source> drawnSolids(const fs::path& dir, const std::string& shapes)
{
    const std::string out = R"(
proc out {name} {
    upvar $name s
    testwritestep $name.stp s
    set b [bounding s]
    puts "SOLID $name [lindex [vprops s 1e-7] 2] [lindex [sprops s 1e-7] 2] [expr max([lindex $b 3] - [lindex $b 0], [lindex $b 4] - [lindex $b 1], [lindex $b 5] - [lindex $b 2])] $b"
}
)";
    std::istringstream lines(qvxtest::drawOutput(dir, "cd " + dir.string() + "\n" + out + shapes));
    std::vector<Source> sources;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string tag, name;
        Source s;
        if (!(in >> tag >> name >> s.volume >> s.area >> s.size) || tag != "SOLID") continue;
        s.name = name;
        s.file = dir / (name + ".stp");
        for (double& b : s.box) in >> b;
        if (fs::exists(s.file)) sources.push_back(s);
    }
    return sources;
}

// The source read and written in the folder as the extension's format (XT text, or SAT), same
// name and figures; false when it does not read or the write fails.
bool writtenAs(const Source& s, const fs::path& dir, Source& out, const char* extension = ".x_t")
{
    qvxtest::LogToString log;
    SpTdbMODEL* model = newModel();
    if (!readFileByType(model, s.file.u16string().c_str(), nullptr)) return false;
    out = s;
    out.file = dir / (s.file.stem().string() + extension);
    const bool written = writeModelByType(model, out.file.u16string().c_str(), false);
    EXPECT_TRUE(written) << s.name << log.str();
    return written;
}

// The source written as XT and as SAT, each read back and held to the settings' rules.
void checkThroughXtAndSat(const Source& s, SpTtolerances& tol, const fs::path& dir,
                          std::span<const Setting> settings = kSettings)
{
    for (const char* extension : {".x_t", ".sat"}) {
        SCOPED_TRACE(extension);
        Source written;
        ASSERT_TRUE(writtenAs(s, dir, written, extension));
        checkSource(written, tol, dir, settings);
    }
}

class MeshWatertight : public ::testing::Test {
protected:
    void SetUp() override
    {
        installAlgorithmHooks();
        // As the program reads: each body prepared by the import step, not first by the mesh writers.
        connectImportPreparation();
        connectTessellationHooks();
        connectBodyTessellationHooks();
        connectTranslatorOptions();
        connectIgesFile();
        connectStepFile();
        connectXtWriter();
        // As the program writes: a body's copy shares its edges between faces.
        connectColorConversionMarks();
        installVrmlExport();
        savedFolder = programFolder();
        setProgramFolder(SpTwstr::fromUtf8(qvxtest::dataDir().string()).buffer);
        dir = fs::temp_directory_path() / ("quarvex-watertight-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The table's settings are the document's defaults and its own accuracies, whatever a test
        // run before in this process left (a batch option's fineness, a batch run's accuracy or mesh
        // angle, a spent budget).
        savedFineness[0] = docData.curveFineness;
        savedFineness[1] = docData.surfaceFineness;
        savedAngle = tessellationSettings.tessellationAngle;
        savedAccuracy = tessellationSettings.tessellationAccuracy;
        const SpTdocDATA defaults;
        docData.curveFineness = defaults.curveFineness;
        docData.surfaceFineness = defaults.surfaceFineness;
        tessellationSettings.tessellationAngle = -1.0;
        tessellationSettings.tessellationAccuracy = -1.0;
        beginMeshWrite();
    }
    void TearDown() override
    {
        setProgramFolder(savedFolder.buffer);
        fs::remove_all(dir);
        docData.curveFineness = savedFineness[0];
        docData.surfaceFineness = savedFineness[1];
        tessellationSettings.tessellationAngle = savedAngle;
        tessellationSettings.tessellationAccuracy = savedAccuracy;
    }

    static std::vector<Source> corpusSolids(const char* folder)
    {
        std::vector<Source> out;
        for (const qvxtest::OcctRow& row : qvxtest::occtFigureRows()) {
            if (row.solids == 0) continue;
            const fs::path file = qvxtest::corpusFile(std::string(folder) + "/" + row.file);
            if (file.empty()) continue;
            const double size = std::max({row.box[3] - row.box[0], row.box[4] - row.box[1], row.box[5] - row.box[2]});
            out.push_back({row.file, file, row.volume, row.area, size});
            // The peer's figure for the spring is at its default precision; at 1e-9 it gives
            // 14240.2. Its wire is meshed as a polygon of 28 sides at the default accuracy, which
            // holds (2 pi / 28)^2 / 6 = 0.84 % less.
            // One edge of the file names no end vertex; we take the one its loop runs on to, and the
            // peer, which drops that solid, reads the file with that vertex written in as 764,520.
            if (row.file == "bug31292.stp") out.back().volume = 764520.0;
            if (const auto amended = kAmendedFigures.find(row.file); amended != kAmendedFigures.end()) {
                out.back().volume = amended->second.first;
                out.back().area = amended->second.second;
            }
            if (row.file == "bug22869_Spring.igs") {
                out.back().volume = 14240.2;
                out.back().within = 0.015;
            }
        }
        return out;
    }

    SpTwstr savedFolder;
    float savedFineness[2] = {0, 0};
    double savedAngle = -1.0;
    double savedAccuracy = -1.0;
    SpTtolerances tol;
    fs::path dir;
};

TEST_F(MeshWatertight, CorpusStepSolids)
{
    const std::vector<Source> sources = corpusSolids("step");
    if (sources.empty()) GTEST_SKIP() << "corpus absent";
    for (const Source& s : sources) checkSource(s, tol, dir, kCorpusSettings);
}

// The IGES solids with the peer's figures, and the SAT solids with ezdxf's (the corpus's README:
// the polyhedral ones from its meshes, the tori 2 pi^2 R r^2).
TEST_F(MeshWatertight, CorpusIgesAndSatSolids)
{
    std::vector<Source> sources = corpusSolids("iges");
    // Areas where a curved face makes the volume depend on the accuracy: the tori's 4 pi^2 R r.
    const struct {
        const char* file;
        double volume, area;
    } sat[] = {{"cube777.sat", 469097433.0, 0.0}, {"prism.sat", 20.493389, 0.0}, {"solid1.sat", 875.0, 0.0},
               {"solid2.sat", 962.027160, 0.0}, {"solid3.sat", 0.0, 0.0}, {"solid4.sat", 0.0, 0.0},
               {"torus_v400.sat", 63165.468, 12633.094}, {"torus_v700.sat", 63165.468, 12633.094}};
    for (const auto& s : sat)
        if (const fs::path file = qvxtest::corpusFile(std::string("sat/") + s.file); !file.empty())
            sources.push_back({s.file, file, s.volume, s.area, 0.0});
    if (sources.empty()) GTEST_SKIP() << "corpus absent";
    for (const Source& s : sources) checkSource(s, tol, dir, kCorpusSettings);
}

// The corpus's single-solid STEP files written as XT text and read back.
TEST_F(MeshWatertight, XtWrittenFromCorpusSolids)
{
    std::vector<Source> sources;
    for (const Source& s : corpusSolids("step")) {
        if (kModelFaults.count(s.name)) continue;
        Source xt;
        if (writtenAs(s, dir, xt)) sources.push_back(xt);
    }
    if (sources.empty()) GTEST_SKIP() << "corpus absent";
    for (const Source& s : sources) checkSource(s, tol, dir, kCorpusSettings);
}

// Solids occt-draw makes, with its exact figures (a torus and a sphere between two planes, a tube
// whose wall is a two-hundredth of its radius, its circles turned against each other, a sphere
// split into mirrored halves whose grid lines cross their shared edges a hair apart and meet at
// the poles, with a hole across one of those edges, an assembly of three parts that touch
// along faces, a thin torus cut by a tilted plane along its tube in two long caps, and a torus
// whose cut's p-curve bowed 0.006 off the cut between its marched points while it claimed 2e-7:
// grid points placed on it lay below the plane, outside the trim, and the mesh was left open).
TEST_F(MeshWatertight, DrawnFamilies)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::string script = R"(
box k 10 10 10; explode k e
blend cornerfillets k 3 k_1 3 k_2 3 k_3 3 k_4 3 k_5 3 k_6 3 k_7 3 k_8 3 k_9 3 k_10 3 k_11 3 k_12; out cornerfillets
box k2 20 10 6; explode k2 e
blend mixedfillets k2 2 k2_1 1 k2_2 2 k2_3 1 k2_4 2 k2_5 1 k2_6 2 k2_7 1 k2_8 2 k2_9 1 k2_10 2 k2_11 1 k2_12; out mixedfillets
ptorus t 20 6; plane p1 0 0 2 0.3 0.2 1; mkface f1 p1; halfspace h1 f1 0 0 -50; bcut torushalf t h1; out torushalf
psphere sp 15; plane p2 4 0 0 1 0.5 0.2; mkface f2 p2; halfspace h2 f2 -50 0 0; bcut spherecut sp h2; out spherecut
box a1 20 20 10; pcylinder a2 4 30; trotate a2 0 0 0 1 0 0 30; ttranslate a2 10 5 -5; bfuse slantfuse a1 a2; out slantfuse
box h1b 20 20 10; pcylinder h2b 3 30; trotate h2b 0 0 0 1 1 0 40; ttranslate h2b 10 10 -8; bcut slanthole h1b h2b; out slanthole
pcylinder c1 5 30; pcylinder c2 4 30; trotate c2 0 0 0 1 0 0 70; ttranslate c2 0 15 12; bfuse crossedcylinders c1 c2; out crossedcylinders
box t1 10 10 10; box t2 10 0 0 10 10 10; pcylinder t3 5 10; ttranslate t3 25 5 0; compound t1 t2 t3 touching; out touching
ptorus t4 20 6; plane p4 0 0 2 0.3 0.2 1; mkface f4 p4; halfspace h4 f4 0 0 -50; plane p5 0 0 -3 0.1 -0.2 1; mkface f5 p5; halfspace h5 f5 0 0 50; bcut t4a t4 h4; bcut torusslab t4a h5; out torusslab
psphere sp2 12; plane p6 0 0 5 0 0 1; mkface f6 p6; halfspace h6 f6 0 0 50; plane p7 0 0 -4 0.2 0 1; mkface f7 p7; halfspace h7 f7 0 0 -50; bcut sp2a sp2 h6; bcut sphereslab sp2a h7; out sphereslab
pcylinder tubeo 6 20; pcylinder tubei 5.95 20; trotate tubei 0 0 0 0 0 1 11; bcut thintube tubeo tubei; out thintube
psphere sh 6; plane shp 0 0 0 0 1 0; mkface shf shp -20 20 -20 20
bclearobjects; bcleartools; baddobjects sh; baddtools shf; bfillds; bsplit shparts; explode shparts so
bfuse sh2 shparts_1 shparts_2; pcylinder shx 1.8 20; trotate shx 0 0 0 0 1 0 90; bcut spherehalves sh2 shx; out spherehalves
box a3 20 10 4; pcylinder a4 5 10; ttranslate a4 15 5 4; box a5 -6 0 0 6 10 10; compound a3 a4 a5 touchingassembly
ptorus t6 14.839 1.238; plane p8 0 0 0.6783 -0.0721 -0.1189 1; mkface f8 p8; halfspace h8 f8 0 0 -500; bcut toruslongcaps t6 h8; out toruslongcaps
ptorus t7 11.468 1.53; plane p9 0 0 0.2479 0.1655 -0.514 1; mkface f9 p9; halfspace h9 f9 0 0 -500; bcut torusbowedtrim t7 h9; out torusbowedtrim
XNewDoc D; XAddShape D touchingassembly 1; WriteStep D touchingassembly.stp
set b [bounding touchingassembly]
puts "SOLID touchingassembly [lindex [vprops touchingassembly 1e-7] 2] [lindex [sprops touchingassembly 1e-7] 2] [expr max([lindex $b 3] - [lindex $b 0], [lindex $b 4] - [lindex $b 1], [lindex $b 5] - [lindex $b 2])]"
)";
    const std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), 15u);
    for (const Source& s : sources) checkSource(s, tol, dir);
    // The tori's cuts meet them at a narrow wedge: at these accuracies both faces joined the same
    // three consecutive points of the cut into one triangle each, and the two ran its sides twice
    // each way.
    const Setting between[] = {{0.02, true}, {0.02, false}, {0.03, true}, {0.03, false},
                               {0.07, true}, {0.07, false}, {0.1, true},  {0.1, false}};
    for (const Source& s : sources)
        if (s.name == "torushalf" || s.name == "torusslab") checkSource(s, tol, dir, between);
}

// A cylinder fused with a turned box that runs out through its top: the top face is one loop, the
// circle's long arc and the box's sides beside it. At a twentieth of the size the arc's chords
// crossed the box's side two edges on in the loop, and the plane's triangles left 5 sides open.
TEST_F(MeshWatertight, BoxOutThroughACylindersTop)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
pcylinder c 7.70025 32.8361; box b 4.255 9.55938 30.1275; trotate b 0 0 0 0.681151 -0.217698 0.699029 14.832; ttranslate b 1.08215 1.8779 6.24737; bfuse boxthroughtop c b; out boxthroughtop
)");
    ASSERT_EQ(sources.size(), 1u);
    checkSource(sources[0], tol, dir);
}

// A plate of 400 holes starts from some 20,000 grid points. The refinement's up-front refusal
// weighed every accuracy as at least the finest advised, and the plate was refused ("Too much
// refinement", the write failed) at any accuracy asked for, a twentieth of the size included.
TEST_F(MeshWatertight, PlateOfManyHolesAtCoarseAccuracies)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
box plate 0 0 0 200 200 5; set holes {}
for {set i 0} {$i < 20} {incr i} { for {set j 0} {$j < 20} {incr j} { pcylinder h$i.$j 3 20; ttranslate h$i.$j [expr 5 + 10 * $i] [expr 5 + 10 * $j] -5; lappend holes h$i.$j } }
compound {*}$holes holes; bcut plate400 plate holes; out plate400
)");
    ASSERT_EQ(sources.size(), 1u);
    const Setting coarse[] = {{0.05, true}, {0.01, true}};
    checkSource(sources[0], tol, dir, coarse);
}

// Plates with square holes at random turns: a hole's corner a few thousandths past a grid line of
// the plate's face (cornerpast's 0.0038, where the line's merge reach is 0.014) has its two edges
// cross the line either side of it. Both meetings were taken for one at the corner, and the ring
// left the corner beyond the line without crossing back: one cell took the corner's tip and its
// neighbour did not, 10 sides open on the top and the bottom at every accuracy (squares: 5). The
// meetings on two edges whose shared vertex lies off the line are now kept apart. A tip within a
// twentieth of the reach past the line was still taken for a line through the vertex: tippast's
// square b has its top corner 3.5e-4 (0.025 of the reach) past the line through the middle of the
// small square c, and a plate of 300 squares has corners 0.02 and 0.0075 of it past lines (5 and
// 20 open at every accuracy); what tells them from a line through a vertex is that both edges
// cross the line, not how far off the corner lies.
TEST_F(MeshWatertight, HoleCornersJustPastGridLines)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
box p 0 0 0 100 100 3; box a -1.98845 -1.98845 -1 3.9769 3.9769 5; trotate a 0 0 0 0 0 1 48.342014; ttranslate a 73.436674 10.704723 0; box b -0.773955 -0.773955 -1 1.54791 1.54791 5; trotate b 0 0 0 0 0 1 13.864718; ttranslate b 83.293043 8.422808 0; box c -1.341824 -1.341824 -1 2.683647 2.683647 5; trotate c 0 0 0 0 0 1 11.396733; ttranslate c 6.741148 6.816522 0; compound a b c h; bcut cornerpast p h; out cornerpast
expr srand(17); box q 0 0 0 100 100 3; set holes {}
for {set i 0} {$i < 150} {incr i} { set w [expr 0.5 + 3.5 * rand()]; box s$i [expr -$w / 2] [expr -$w / 2] -1 $w $w 5; trotate s$i 0 0 0 0 0 1 [expr 90 * rand()]; ttranslate s$i [expr 5 + 90 * rand()] [expr 5 + 90 * rand()] 0; lappend holes s$i }
bclearobjects; bcleartools; baddobjects q; baddtools {*}$holes; bfillds; bbop squares 2; out squares
box p 0 0 0 100 100 3; box b -1.1 -1.1 -1 2.2 2.2 5; trotate b 0 0 0 0 0 1 30; ttranslate b 60 50.3 0; box c -0.15 -0.15 -1 0.3 0.3 5; ttranslate c 30 51.802278 0; box d -0.75 -0.75 -1 1.5 1.5 5; ttranslate d 90 50.3 0; compound b c d h; bcut tippast p h; out tippast
expr srand(37); box q 0 0 0 100 100 3; set holes {}
for {set i 0} {$i < 300} {incr i} { set w [expr 0.5 + 3.5 * rand()]; box s$i [expr -$w / 2] [expr -$w / 2] -1 $w $w 5; trotate s$i 0 0 0 0 0 1 [expr 90 * rand()]; ttranslate s$i [expr 5 + 90 * rand()] [expr 5 + 90 * rand()] 0; lappend holes s$i }
bclearobjects; bcleartools; baddobjects q; baddtools {*}$holes; bfillds; bbop squares300 2; out squares300
)");
    ASSERT_EQ(sources.size(), 4u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// Cylinders and cones fused with or cut by a box whose corner runs just inside the wall where it
// pokes through a cap (gi07's corner 5e-5 inside the rim), or whose edge grazes the wall: the cap's
// loops nearly touch, and a chord of the rim passed across the box's corner, leaving the mesh open
// at 5-12 sides at every accuracy. The rim now keeps its point nearest such a corner. Boxes out
// through a cap at angles (qcc06, scc03, and kb08 and kb25 of a seeded family whose box edges pass
// through the cap's plane 1e-5 to a third of the radius inside the rim): the cap's ring pinched
// beside the rim (kb25's corner 6e-4 inside it), and a grid point 0.015 along the rim, counted the
// same point as the corner's foot, took its place; the mesh was left open at 6-12 sides. Boxes
// whose side runs out through the rim 0.5-2 degrees off it from an edge 5e-5 to 2e-4 inside (ks040
// fused on a cone, kt053 on a cylinder, kt111 cut from one): the corner's foot fell within the
// matching distance of the rim edge's end and was dropped, and the end's chord passed the corner:
// 5 sides open, or a side used by four, at a twentieth of the size through STEP, XT and SAT. The
// end's chord is now shortened to clear it. A box corner 8e-6 below a cone's top nicking its rim
// (kr076): the wall's cell took a diagonal from the nick along the rim, 3e-4 below it in uv, and
// fanned the rim points beyond it, in line in uv but flat across the top in 3-D, over the top's
// own triangles (2 sides used twice at a twentieth of the size). A diagonal that grazes the ring is
// now taken only when no other is valid.
TEST_F(MeshWatertight, BoxCornersBesideACapsRim)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
pcylinder gi07c 10 20; box gi07b 1.0709971 1.0709971 15 6 6 10; bfuse gi07 gi07c gi07b; out gi07
pcylinder gi09c 10 20; box gi09b 1.07036071 1.07036071 15 6 6 10; bcut gi09 gi09c gi09b; out gi09
pcylinder gi11c 10 20; box gi11b 1.07036071 1.07036071 15 6 6 10; bfuse gi11 gi11c gi11b; out gi11
pcylinder gi15c 10 20; box gi15b 1.06399674 1.06399674 15 6 6 10; bfuse gi15 gi15c gi15b; out gi15
pcone gz10c 6.9213 7.56513 19.7457; box gz10b 3.12669 3.53885 14.7121; trotate gz10b 0 0 0 0 0 1 443.61; trotate gz10b 0 0 0 0.914636 0.404279 0 1.86753; ttranslate gz10b 2.87943 -6.51438 6.92724; bfuse gz10 gz10c gz10b; out gz10
pcylinder gy07c 7.67464 19.1681; box gy07b 4.68989 6.04156 12.2767; trotate gy07b 0 0 0 0 0 1 157.06; trotate gy07b 0 0 0 -0.321413 0.946939 0 0; ttranslate gy07b 7.26728 2.46668 -4.49955; bcut gy07 gy07c gy07b; out gy07
pcone qcc06c 11.5182 4.00652 41.0779; box qcc06b 17.8336 21.7012 21.0525; trotate qcc06b 0 0 0 0.455822 0.169325 0.873816 76.6593; ttranslate qcc06b 3.57594 0.162897 11.7259; bcut qcc06 qcc06c qcc06b; out qcc06
pcylinder scc03c 12.4484 24.9673; box scc03b 14.7975 23.9881 14.627; trotate scc03b 0 0 0 0.843739 0.377303 0.381769 73.8506; ttranslate scc03b -5.1734 -2.91527 13.2538; bcut scc03 scc03c scc03b; out scc03
pcylinder kb08c 8.61731 13.2368; box kb08b 11.9016282 6.86624868 5.8554059; trotate kb08b 0 0 0 -0.932888 -0.67767 -0.808256 55.8061; ttranslate kb08b -6.62093781 -6.45845874 11.3518784; bfuse kb08 kb08c kb08b; out kb08
pcone kb25c 7.52432 4.63687 23.7027; box kb25b 6.29504859 5.82602758 8.62912619; trotate kb25b 0 0 0 -0.280357 -0.595741 -0.00309722 82.6573; ttranslate kb25b 2.40826567 -5.61897964 22.5688335; bcut kb25 kb25c kb25b; out kb25
pcone ks040c 6.297812 2.251274 11.972115; box ks040b 1.714759191 1.728068492 1.288548367; trotate ks040b 0 0 0 0 0 1 114.845600103; ttranslate ks040b 2.032977541 0.966963818 11.080463791; bfuse ks040 ks040c ks040b; out ks040
pcylinder kt053c 13.105382 37.283909; box kt053b 8.768273961 3.905725630 7.935753026; trotate kt053b 0 0 0 0 0 1 233.262087629; ttranslate kt053b -10.777529968 7.455898171 31.059958377; bfuse kt053 kt053c kt053b; out kt053
pcylinder kt111c 6.937601 10.821322; box kt111b 6.596760520 6.421736782 3.660523181; trotate kt111b 0 0 0 0 0 1 431.496939599; ttranslate kt111b 6.598591325 -2.141889650 8.863536418; bcut kt111 kt111c kt111b; out kt111
pcone kr076c 13.470763 10.173208 31.062758; box kr076b 7.045886056 4.211727785 9.091103910; trotate kr076b 0 0 0 0 0 1 124.779051714; trotate kr076b 0 0 0 -0.953945427 0.299980203 0 -136.540780148; ttranslate kr076b -9.929725209 -2.211766534 31.062749917; bcut kr076 kr076c kr076b; out kr076
)");
    ASSERT_EQ(sources.size(), 14u);
    for (const Source& s : sources) {
        checkSource(s, tol, dir);
        if (s.name.starts_with("ks") || s.name.starts_with("kt")) {
            checkThroughXtAndSat(s, tol, dir);
            continue;
        }
        Source xt;
        ASSERT_TRUE(writtenAs(s, dir, xt));
        checkSource(xt, tol, dir);
    }
}

// Boxes whose edge lies on a cylinder's or cone's wall (a generator of it), a hair outside, with
// both their faces at that edge turned into the solid, cut from it. The peer leaves two edges of
// the wall a few millionths apart along the box's edge, the sides of a cut through the wall; read,
// their ends are one vertex (one end or both), and the wall's loop runs out along one edge and
// back along the other. The wall's mesh ran both, and the box's two faces each one of them: four
// triangle sides on each pair of corners, two each way (gz19 at every accuracy, the closing
// mending 8 more at the default and at a thousandth; gy34, whose two edges part at the cone's
// top, at a twentieth to a thousandth). The wall is now meshed across such a cut, and the box's
// faces meet each other along it. gy27's wall keeps a strip between two such edges 3.3e-4 apart,
// no cut; read back from our XT, in metres, a circle's arc and the box's chord beside it must not
// be taken for one. The boxes at random turns and depths inside (wallbox*) are 1e-7 to 1e-5 of
// the radius outside; they are held through STEP. On a cone (wa023, wb017 at a half-angle of 23
// degrees, wb048) one edge of the cut is the peer's line and the other a spline bowed by a
// millionth: the spline kept a middle point, the line none, and the box's two faces met with a
// crack of 3 sides the closing mended at every accuracy. A box that ends inside the wall's height
// leaves a hole 1e-5 to 2e-4 wide and some 5-10 long, crossed by no grid line (wx055 on a
// cylinder, wx011 on a cone): the line added through it ran along it and met its loop only at the
// short ends, a hair from their vertices; a crossing joined a vertex and the wall's ring ran
// across the hole, 5-11 sides open and 3-9 used twice at every accuracy. A hole 4e-6 wide
// (wx112) is read as a slit, its long sides between the same two vertices and of no area: its
// direction came from the sign of rounding noise, and the turned slit turned the wall and the caps
// against the box's faces, the pocket's mesh wound outward (closed, 2.6-2.9 % over the volume).
// A box through both caps whose edge stands some 6e-7 outside a cylinder's wall (bothcaps*)
// cuts it along two lines a millionth apart, each end its own vertex of both caps; the box's two
// faces run in from them, and the wall goes on beside each. The corners' weld (a ten-millionth of
// the size) took both lines' ends for one place: the two wedges beside the cut met along one
// line of four triangles at every accuracy. Corners of two vertices of one face that no edge
// joins stay apart now, unless a face's mesh runs straight from one to the other (gy34's wall
// across its cut).
TEST_F(MeshWatertight, BoxEdgesOnCurvedWalls)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
pcylinder gz19c 4.86292 13.9004; box gz19b 3.1382 4.75798 9.59234; trotate gz19b 0 0 0 0 0 1 161.987; trotate gz19b 0 0 0 -0.812227 0.583341 0 0; ttranslate gz19b 2.83674 3.9498 2.90327; bcut gz19 gz19c gz19b; out gz19
pcone gy34c 12.4899 5.94892 48.9981; box gy34b 12.8827 7.01588 23.4323; trotate gy34b 0 0 0 0 0 1 319.334; trotate gy34b 0 0 0 0.0663984 -0.997793 0 -7.6037; ttranslate gy34b -6.61073 -0.439912 43.931; bcut gy34 gy34c gy34b; out gy34
pcylinder gy27c 14.4491 26.7298; box gy27b 16.8206 10.2864 17.8286; trotate gy27b 0 0 0 0 0 1 350.44; trotate gy27b 0 0 0 -0.0906761 -0.99588 0 0; ttranslate gy27b -14.3896 1.31019 -4.46471; bcut gy27 gy27c gy27b; out gy27
pcylinder wallbox4c 9.894773 31.723951; box wallbox4b 0 0 0 2.828372 6.418868 12.676043; trotate wallbox4b 0 0 0 0 0 1 333.885772849; ttranslate wallbox4b -7.628869015384 -6.301343862748 7.646710514216; bcut wallbox4 wallbox4c wallbox4b; out wallbox4
pcylinder wallbox6c 8.737905 12.755616; box wallbox6b 0 0 0 5.821065 3.736429 4.954982; trotate wallbox6b 0 0 0 0 0 1 405.971745266; ttranslate wallbox6b 4.536339055769 -7.468107817265 3.149428702794; bcut wallbox6 wallbox6c wallbox6b; out wallbox6
pcone wallbox11c 7.636293 5.696969 23.370491; box wallbox11b 0 0 0 1.605895 2.380255 5.433239; trotate wallbox11b 0 0 0 0 0 1 237.936211204; trotate wallbox11b 0 0 0 -0.674683988160 -0.738106710524 0 -4.743635725078; ttranslate wallbox11b -5.075490802653 4.639373044278 9.157792292672; bcut wallbox11 wallbox11c wallbox11b; out wallbox11
pcone wa023c 13.808804 5.415791 30.260077; box wa023b 0 0 0 2.137228 1.393658 8.647676; trotate wa023b 0 0 0 0 0 1 273.894025116; trotate wa023b 0 0 0 -0.381674657904 -0.924296735640 0 -15.502023393698; ttranslate wa023b -9.813894077057 4.052502318935 11.505230410775; bcut wa023 wa023c wa023b; out wa023
pcone wb017c 10.258373 5.890688 10.069896; box wb017b 0 0 0 3.193932 0.725218 5.411735; trotate wb017b 0 0 0 0 0 1 287.410264099; trotate wb017b 0 0 0 -0.480689404972 -0.876890925913 0 -23.448154408089; ttranslate wb017b -8.560672124599 4.692743724598 1.143202936495; bcut wb017 wb017c wb017b; out wb017
pcone wb048c 6.011623 2.365897 26.779734; box wb048b 0 0 0 0.367553 1.757743 9.040099; trotate wb048b 0 0 0 0 0 1 491.935928289; trotate wb048b 0 0 0 0.177771910089 0.984071718923 0 -7.752446387799; ttranslate wb048b 4.087821907172 -0.738462344329 13.645314683013; bcut wb048 wb048c wb048b; out wb048
pcylinder wx055c 14.039049 13.887817; box wx055b 0 0 0 8.210019 1.260093 5.243741; trotate wx055b 0 0 0 0 0 1 239.564572292; ttranslate wx055b -1.505062543469 13.958237097311 3.066538320960; bcut wx055 wx055c wx055b; out wx055
pcone wx011c 7.638685 3.081611 14.792165; box wx011b 0 0 0 1.018669 0.508466 10.365771; trotate wx011b 0 0 0 0 0 1 204.540415307; trotate wx011b 0 0 0 -0.631409766162 0.775449358241 0 -17.122680707605; ttranslate wx011b 4.932901225784 4.016615625987 4.146233446260; bcut wx011 wx011c wx011b; out wx011
pcylinder wx112c 9.668957 33.759948; box wx112b 0 0 0 4.689249 2.403120 13.148857; trotate wx112b 0 0 0 0 0 1 166.855578715; ttranslate wx112b 8.852685574711 3.888280481735 18.923093671537; bcut wx112 wx112c wx112b; out wx112
pcylinder bothcaps1c 9.920296 15.236268; box bothcaps1b 0 0 0 3.596752 1.302636 16.758837; trotate bothcaps1b 0 0 0 0 0 1 313.026216039; ttranslate bothcaps1b -9.913507513619 -0.366951680469 -0.434595156890; bcut bothcaps1 bothcaps1c bothcaps1b; out bothcaps1
pcylinder bothcaps2c 4.456372 27.133035; box bothcaps2b 0 0 0 1.971701 0.947869 29.317901; trotate bothcaps2b 0 0 0 0 0 1 219.877451751; ttranslate bothcaps2b -1.615226086918 4.153348165535 -0.547785037029; bcut bothcaps2 bothcaps2c bothcaps2b; out bothcaps2
pcylinder bothcaps3c 9.684086 21.651994; box bothcaps3b 0 0 0 4.272682 4.380564 26.979955; trotate bothcaps3b 0 0 0 0 0 1 372.687413388; ttranslate bothcaps3b -3.887274971169 -8.869646369006 -2.878825555214; bcut bothcaps3 bothcaps3c bothcaps3b; out bothcaps3
)");
    ASSERT_EQ(sources.size(), 15u);
    for (const Source& s : sources) {
        checkSource(s, tol, dir);
        if (s.name.starts_with("wallbox")) continue;
        checkThroughXtAndSat(s, tol, dir, std::span<const Setting>(kSettings, 2));
    }
}

// A box whose edge stands a millionth inside a cylinder's wall, through one cap and ending inside
// the wall's height: the peer cuts the wall along the box's edge and along a line 1e-5 beside it
// (the box's face leaving the wall there), their tops two vertices a hair apart on the cap and
// their bottoms one vertex on the box's floor. The wall's ring ran out and back along the two
// lines as along a cut of no width and stepped straight across its mouth; the box's two faces
// kept one line each, and the three sides made a crack the closing mended at every accuracy
// (wv003, wv007 through the top, wz011 through the bottom, wy004). The wall's mesh now keeps the
// triangle of the cut's tip and mouth, turned as its ring runs.
TEST_F(MeshWatertight, BoxEdgesJustInsideCurvedWalls)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
pcylinder wv003c 14.952608 30.685820; box wv003b 0 0 0 7.953414 12.955447 32.573591; trotate wv003b 0 0 0 0 0 1 220.773108375; ttranslate wv003b -5.962291418967 13.712463606616 0.527948166576; bcut wv003 wv003c wv003b; out wv003
pcylinder wv007c 11.060192 10.708984; box wv007b 0 0 0 7.185153 3.256235 10.149311; trotate wv007b 0 0 0 0 0 1 244.558238851; ttranslate wv007b 2.531690984984 10.766540930269 1.800485598361; bcut wv007 wv007c wv007b; out wv007
pcylinder wz011c 8.370469 8.953803; box wz011b 0 0 0 4.494430 4.693128 9.347316; trotate wz011b 0 0 0 0 0 1 283.560152435; ttranslate wz011b -7.887454713526 2.802289909938 -1.566662567569; bcut wz011 wz011c wz011b; out wz011
pcylinder wy004c 14.781923 11.187776; box wy004b 0 0 0 8.839662 10.901869 13.250303; trotate wy004b 0 0 0 0 0 1 419.556463626; ttranslate wy004b 0.663009966385 -14.767054351740 0.108012195434; bcut wy004 wy004c wy004b; out wy004
)");
    ASSERT_EQ(sources.size(), 4u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// Faces whose two loops touch at a point: a box with a blind pocket whose rim touches an edge of
// the top (ta4). Both loops pass through the touch, tangent there: an edge's chord from it longer
// than the other loop's first one dips under that loop's first point, and the face's ring crosses
// itself (a round plate with such a hole, its walls meeting along a line, at a twentieth of the
// size: 5 sides; ec_turbine-A's Face1, SharedEdgeOutlines). The touched edge keeps points beside
// the other loop's there. Cones' tops whose rim a round pocket touches at the rim's and the
// pocket's shared vertex, on the plane's middle grid line (tb2, tc16, tc46): the two
// rings' crossings there lay in the line's list by their chains a step along, where the tighter
// pocket lies nearer the line (tc46: the rim's crossing carried its chain's end, and the step
// went down the other half), and the walk went on from the pocket round the rim's half: the top
// was meshed over the pocket, 181-201 sides open at the default accuracy, 22-34 at a thousandth
// of the size. An edge whose own vertex lies on the other loop (the rim split at the touch: tb1;
// the shared vertex: tc52) keeps points beside that loop's too: its chord from the vertex, longer
// than the pocket's first, crossed it at a twentieth and a hundredth of the size (5 sides). At an
// export's accuracy the other edge's points are fitted, and its grid points of another face may
// not be made yet: the edge keeps points beside the other curve at halved distances from the
// touch (a round plate's rim whose vertex lies on a hole, ta2, at a hundredth and a thousandth
// of the size: 5 sides each; a cone's rim and a pocket of 0.7 of its radius both split at the
// touch, tb3, at a thousandth: 5). Only the edge the other curve lies inside the bend of takes
// them (its chords run toward the other curve), and beside a tangent touch they go on inside the
// matching distance down to one place of parting: the other edge's points lie there too (td1: a
// pocket of 0.6 of the rim's radius at their shared vertex, its feet 0.027 from the vertex inside
// the rim's chord from it, at a hundredth: 5 sides).
TEST_F(MeshWatertight, LoopsTouchingAtAPoint)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
box ta4b 0 0 0 20 20 10; pcylinder ta4c 5 10; ttranslate ta4c 10 5 5; bcut ta4 ta4b ta4c; out ta4
pcone tb2c 14 11 8; pcylinder tb2p 3 5; ttranslate tb2p 8 0 4; bcut tb2 tb2c tb2p; out tb2
pcone tc16c 12 10 10; pcylinder tc16p 4.5 6; ttranslate tc16p 5.5 0 5; bcut tc16 tc16c tc16p; out tc16
pcone tc46c 16 12 5; pcylinder tc46p 2.4 3.5; ttranslate tc46p 9.6 0 2.5; bcut tc46 tc46c tc46p; out tc46
pcone tb1c 12 10 10; pcylinder tb1p 5 6; ttranslate tb1p 0 5 5; bcut tb1 tb1c tb1p; out tb1
pcone tc52c 16 12 5; pcylinder tc52p 5.4 3.5; ttranslate tc52p 6.6 0 2.5; bcut tc52 tc52c tc52p; out tc52
circle ta2o 0 0 0 0 0 1 0 1 0 10; mkedge ta2oe ta2o; wire ta2ow ta2oe; circle ta2i 0 4 0 0 0 -1 1 0 0 6; mkedge ta2ie ta2i; wire ta2iw ta2ie; mkplane ta2f ta2ow; add ta2iw ta2f; prism ta2 ta2f 0 0 3; out ta2
pcone tb3c 12 10 10; pcylinder tb3p 7 6; ttranslate tb3p 0 -3 5; trotate tb3p 0 0 0 0 0 1 40; bcut tb3 tb3c tb3p; out tb3
pcone td1c 10.674780 8.399672 11.176769; pcylinder td1p 5.039803 7.733939; ttranslate td1p 2.573808852792 2.159682059098 4.442830; bcut td1 td1c td1p; out td1
)");
    ASSERT_EQ(sources.size(), 9u);
    // ta2's walls touch along a line, which its mesh at the display's fineness may take as a side
    // of both walls, four times used (two triangles each way): held at the export accuracies.
    const std::span<const Setting> exports = std::span<const Setting>(kSettings).subspan(2);
    for (const Source& s : sources) {
        const bool touchingWalls = s.name == "ta2";
        checkSource(s, tol, dir, touchingWalls ? exports : kSettings, !touchingWalls);
    }
}

// A round pocket against the rim of a cone's or cylinder's top away from both circles' vertices,
// a few tenths of a millionth inside it (the peer's placement at 40 degrees from the seam and
// elsewhere): no vertex marks the touch, and neither edge kept points beside the other. The rim's
// chords over the touch dipped into the pocket (5-9 sides open, or a side used four times where
// a cylinder's pocket runs along its wall), at one to three of the four accuracies in one run of
// four (tn1: a pocket of 0.8 of the rim's radius, tn2: 0.3, tn3: a cylinder's, 0.3). Where two
// curves of different loops come within the linear accuracy between their ends, each keeps its
// point at the touch and points beside the other curve's as beside a touching vertex. tn5: the
// pocket wall's grid line crosses the pocket 0.01 from the touch, within the matching distance,
// where the rim's chord from the touch passed 1e-5 inside it (5 sides open at the default).
TEST_F(MeshWatertight, LoopsTouchingBetweenVertices)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
pcone tn1c 10.400026 8.033373 6.494537; pcylinder tn1p 6.426698 3.194128; ttranslate tn1p -1.310477181689 -0.929544330353 4.300409; bcut tn1 tn1c tn1p; out tn1
pcone tn4c 15.050453 11.810115 7.529216; pcylinder tn4p 8.267080 4.006838; ttranslate tn4p -1.621389754928 3.150267918120 4.522377; bcut tn4 tn4c tn4p; out tn4
pcone tn2c 11.191527 8.532711 11.969963; pcylinder tn2p 2.559813 5.188969; ttranslate tn2p 4.413508240134 4.024481607044 7.780994; bcut tn2 tn2c tn2p; out tn2
pcylinder tn3c 13.074318 11.642380; pcylinder tn3p 3.922295 9.864823; ttranslate tn3p -2.318190923591 -8.853559167953 2.777557; bcut tn3 tn3c tn3p; out tn3
pcone tn5c 16.953111 13.113804 4.203740; pcylinder tn5p 10.491043 2.890384; ttranslate tn5p 2.437635754539 -0.967887222992 2.313355; bcut tn5 tn5c tn5p; out tn5
)");
    ASSERT_EQ(sources.size(), 5u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// A round pocket a few tenths of a millionth past a cone's or cylinder's rim, which the reader
// makes touch the rim at one vertex only: between that vertex and where the curves cross again
// the pocket runs outside the rim, and the top face's rings crossed there. Where both walls' grid
// lines met the two edges 2.9e-7 apart (tt063, tt022) the rings crossed between those points;
// where only the pocket's did (tt116) its point lay outside the rim's chord. The kernel cut the
// crossing at a point no neighbour has: 4-5 sides open at the default, or closed only by the
// closing pass (tt022).
TEST_F(MeshWatertight, LoopsCrossingPastATouch)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
pcone tt063c 13.901621 9.773204 9.407098; pcylinder tt063p 4.397942 6.986795; ttranslate tt063p -3.800884415492 3.800884415492 3.420303; bcut tt063 tt063c tt063p; out tt063
pcone tt116c 11.751551 8.968074 6.495519; pcylinder tt116p 6.277652 3.874874; ttranslate tt116p -1.902415816285 1.902415816285 3.620645; bcut tt116 tt116c tt116p; out tt116
pcylinder tt022c 13.764144 4.639587; pcylinder tt022p 4.129243 3.019612; ttranslate tt022p -6.812903925811 6.812903925811 2.619975; bcut tt022 tt022c tt022p; out tt022
)");
    ASSERT_EQ(sources.size(), 3u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// A round boss a few tenths of a millionth past a rim, which the reader makes touch it at one
// vertex, within 15 degrees of the rim's seam: the boss's circle is split at its own seam a few
// degrees from the touch and runs on beside the rim past the rim's seam (0.12 from it there).
// The rim's arc from its seam shares the touch vertex with the boss's, so no gap between them
// lowered its accuracy, and the touch's points stopped at the boss's seam: at a twentieth of the
// size its chord of 60 degrees crossed the boss's circle (6-7 sides open that the closing could
// not mend). The rim keeps the feet of the boss's points its chords pass too deep.
TEST_F(MeshWatertight, LoopsNearAgainPastATouchVertex)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
pcylinder bo028c 10.492950 6.553220; pcylinder bo028b 7.345065 3.486746; ttranslate bo028b 3.063186877165 0.725304840369 6.553220; bfuse bo028 bo028c bo028b; out bo028
pcone sm009c 19.188536 13.309191 5.685682; pcylinder sm009b 10.647353 1.038301; ttranslate sm009b 2.536083755815 -0.808493179801 5.685682; bfuse sm009 sm009c sm009b; out sm009
pcylinder sm065c 13.079370 6.198042; pcylinder sm065b 10.463496 1.995844; ttranslate sm065b 2.552201235633 0.573641425250 6.198042; bfuse sm065 sm065c sm065b; out sm065
)");
    ASSERT_EQ(sources.size(), 3u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// A round pocket or boss a few tenths of a millionth inside a rim, touching it between vertices
// within a few degrees of the rim's seam, with its own seam between the touch and the rim's: the
// walk along the other circle's samples from the touch ran out at that seam before the circles
// parted, and the rim kept no point on that side of the touch short of the halvings toward the
// seam's vertex. Its chord of two degrees there passed 2e-3 deep, the pocket 1e-3 inside: 5-7
// sides open (sm019 at the default and at 0.001, sm025 and sm091 at 0.001, sm023 at 0.01). sn084:
// a cone's pocket a hair past the rim, which the reader makes touch it at one vertex, with the
// pocket's arc from there to its seam too short for a sample between its ends: the rim's chord
// beside it crossed the pocket's at every accuracy (5 sides open).
TEST_F(MeshWatertight, LoopsTouchingBesideTheOtherSeam)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
pcylinder sm019c 10.502919 10.324256; pcylinder sm019p 8.402335 7.240326; ttranslate sm019p 2.089519154185 -0.215316152927 4.083930; bcut sm019 sm019c sm019p; out sm019
pcylinder sm023c 12.522628 6.740194; pcylinder sm023b 8.765839 2.723581; ttranslate sm023b 3.717486565940 0.541988221868 6.740194; bfuse sm023 sm023c sm023b; out sm023
pcylinder sm025c 13.022574 10.789762; pcylinder sm025p 6.511287 8.719515; ttranslate sm025p 6.509252060426 -0.162767628324 3.070248; bcut sm025 sm025c sm025p; out sm025
pcylinder sm091c 10.965099 11.572754; pcylinder sm091p 5.482549 8.332189; ttranslate sm091p 5.475912468050 0.269688333849 4.240565; bcut sm091 sm091c sm091p; out sm091
pcone sn084c 11.665553 8.600223 11.106850; pcylinder sn084p 6.020156 7.543915; ttranslate sn084p 2.579741605038 -0.040984249172 4.562935; bcut sn084 sn084c sn084p; out sn084
)");
    ASSERT_EQ(sources.size(), 5u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// A sphere cut by a plane less a round pocket whose circle touches the cap's and whose wall comes
// out through the sphere: the peer joins the two at one vertex on the cap's circle, 1.9 from where
// the pocket's curve through the sphere ends (sp004). The hole's p-curves run out to that vertex as
// two branches a hair apart that cross, and one grid line met them swapped: the row of the
// sphere's inside cells beyond them was lost, 5.5 % of the volume at the default accuracy. The
// drawn-out end may still leave the mesh open there (warned); the rest of the sphere stays.
TEST_F(MeshWatertight, HoleEndDrawnOutToAnotherLoop)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
psphere sp004s 13.598541; box sp004h -27.197082 -27.197082 0.940206 54.394164 54.394164 54.394164; bcut sp004k sp004s sp004h; pcylinder sp004p 2.713200 17.948367; ttranslate sp004p -7.674087885192 7.674087885192 -16.008161; bcut sp004 sp004k sp004p; out sp004
)");
    ASSERT_EQ(sources.size(), 1u);
    const Source& s = sources[0];
    const std::map<SpTdbBODY*, int> bodies = preparedBodies(s.file, tol);
    ASSERT_EQ(bodies.size(), 1u);
    // At the default accuracy, as the fixture leaves it.
    MeshFigures figures;
    SpTdbBODY* body = bodies.begin()->first;
    buildExportTessellation(body, SpTdbBODY::largestExtent(body), tol);
    for (SpTpLiter<SpTdbSHELL> sh(body->shells); sh.advance();)
        if (sh.item()->isClosed()) shellFaults(sh.item(), figures);
    freeExportTessellation(body);
    EXPECT_NEAR(figures.volume, s.volume, 0.01 * s.volume);
    EXPECT_NEAR(figures.area, s.area, 0.01 * s.area);
}

// A round pocket through a flat top, its circle a few tenths of a millionth inside the rim with no
// vertex between them, touching it within two degrees of the pocket's axis directions: the line
// across the hole, which no grid line meets, passes 1e-3 from the touch and meets the rim and the
// hole 8e-7 apart. The rim leans across the line as the hole does not, and comparing the chains'
// steps put the hole first: the top's cells ran round the hole's other half and covered it twice
// (74-407 sides open on a sphere's cap, sp008; 14-109 on a cone's top, hl008). Two loops meeting
// a line at one place, one into the face and one out of it, now go in that order.
TEST_F(MeshWatertight, HoleBesideARimAcrossTheHoleLine)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
psphere sp008s 8.738920; box sp008h -17.477839 -17.477839 3.041777 34.955679 34.955679 34.955679; bcut sp008k sp008s sp008h; pcylinder sp008p 1.638491 10.781699; ttranslate sp008p -6.553960556092 -0.006291806667 -6.739922; bcut sp008 sp008k sp008p; out sp008
pcone hl008c 17.127790 11.834333 5.278054; pcylinder hl008p 4.142017 4.316887; ttranslate hl008p -7.692308540529 -0.010930139089 1.961167; bcut hl008 hl008c hl008p; out hl008
)");
    ASSERT_EQ(sources.size(), 2u);
    for (Source s : sources) {
        // The cap keeps a sliver 2e-7 wide between the hole and the rim.
        if (s.name == "sp008") s.mendedBecause = "triangles of the cap's sliver beside the hole fall flat in float";
        checkSource(s, tol, dir);
    }
}

// Spheres cut by a plane less a round pocket whose wall crosses the cap's plane tangent to its
// circle: the pocket's curve through the sphere rises 1.2e-5 over the plane beside the touch, the
// faces' loops cross there and each face cuts them at a point of its own, 3e-6 to 6e-4 from its
// neighbour's. The triangles of one face run out to one point and back from the other: a pinch
// of 4 or 8 sides the crack fans left open (sp034 at every accuracy, sp053 at 0.05 and 0.001 of
// the sphere families). The closing now takes open sides' corners a hair apart as one; sp053's
// default and 0.01 still leave the touch open.
TEST_F(MeshWatertight, PinchesAtATangentTouchAreWelded)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
psphere sp034s 9.027429; box sp034h -18.054858 -18.054858 -2.390825 36.109715 36.109715 36.109715; bcut sp034k sp034s sp034h; pcylinder sp034p 3.046778 9.376468; ttranslate sp034p -4.001023937251 4.001023937251 -10.767293; bcut sp034 sp034k sp034p; out sp034
psphere sp053s 7.342005; box sp053h -14.684009 -14.684009 -0.883768 29.368019 29.368019 29.368019; bcut sp053k sp053s sp053h; pcylinder sp053p 1.457724 7.322750; ttranslate sp053p -4.123066332462 4.123066332462 -7.206518; bcut sp053 sp053k sp053p; out sp053
)");
    ASSERT_EQ(sources.size(), 2u);
    const Setting sp053[] = {{0.05, true}, {0.05, false}, {0.001, true}, {0.001, false}};
    for (Source s : sources) {
        s.mendedBecause = "the faces' loops cross at the touch by the curve's error";
        // The accuracies are fractions of the box's diagonal, as the batch translator takes them.
        s.size = std::hypot(s.box[3] - s.box[0], s.box[4] - s.box[1], s.box[5] - s.box[2]);
        // sp053's display mesh follows the default accuracy, where its touch stays open.
        const bool every = s.name == "sp034";
        checkSource(s, tol, dir, every ? std::span<const Setting>(kSettings) : std::span<const Setting>(sp053), every);
    }
}

// Another face's grid point beside one of the face's own grid line crossings, in one group with
// it but 0.003 along the edge (a round pocket's wall line and the top's line crossing the pocket
// near its rim at a hundredth of the box's diagonal: tt051, tt087, tu135; two touching holes in a plate,
// th037). The export's rings left such points out for the closing pass to put back, and the
// top's chord across them made a crack of 3 sides it mended. Every ring keeps them now.
TEST_F(MeshWatertight, GridPointsBesideOwnCrossings)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
pcylinder tt051c 13.148631 5.090278; pcylinder tt051p 3.944589 4.906252; ttranslate tt051p -6.508240506863 6.508240506863 1.184026; bcut tt051 tt051c tt051p; out tt051
pcylinder tt087c 10.379653 4.213305; pcylinder tt087p 3.113896 3.263780; ttranslate tt087p -5.137666115389 5.137666115389 1.949526; bcut tt087 tt087c tt087p; out tt087
pcylinder tu135c 13.305516 6.748541; pcylinder tu135p 3.991655 6.277581; ttranslate tu135p -6.585894343301 6.585894343301 1.470960; bcut tu135 tu135c tu135p; out tu135
box th037b 0 0 0 30.013212 30.013212 3.621503; pcylinder th037h1 3.671168 5.621503; ttranslate th037h1 15.006606158 15.006606158 -1; pcylinder th037h2 4.460254 5.621503; ttranslate th037h2 21.103560233113 20.386864350588 -1; bcut th037x th037b th037h1; bcut th037 th037x th037h2; out th037
)");
    ASSERT_EQ(sources.size(), 4u);
    for (Source s : sources) {
        // th037's two holes touch, their walls along a line, which the display's mesh may take as a
        // side of both walls (as ta2's): held at the export accuracies. The pockets' accuracies are
        // fractions of the box's diagonal, as the batch translator takes them.
        const bool touchingWalls = s.name == "th037";
        if (!touchingWalls) s.size = std::hypot(s.box[3] - s.box[0], s.box[4] - s.box[1], s.box[5] - s.box[2]);
        checkSource(s, tol, dir, kSettings, !touchingWalls);
    }
}

// Spheres cut by one plane whose cut circle stays clear of both poles, the face keeping a vertex
// loop at the pole of the file's frame: the face was built on the wrong side of its circle (the cap
// it should have lost) wherever the circle ran across or near the meridian where the frame's full
// sphere has its seam, silently, with a closed mesh of a tenth of the volume or less. A small
// sphere's circle beside that meridian (capbesideseam) came out 3.4 % short at the default
// accuracy, the closing mending 15 sides between the cap and the sphere.
TEST_F(MeshWatertight, SpheresCutClearOfTheirPoles)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
psphere a1 35.0547; plane p1 -9.313 -14.904 -7.4599 -0.4878 -0.78063 -0.39073; mkface f1 p1; halfspace h1 f1 -51.3 -82.09 -41.09; bcut capbelowseam a1 h1; out capbelowseam
psphere a2 35.0547; plane p2 -20.6796 -7.5267 -9.3413 -0.865 -0.31483 -0.39073; mkface f2 p2; halfspace h2 f2 -90.97 -33.11 -41.09; bcut capacrossseam a2 h2; out capacrossseam
psphere a3 35.0547; plane p3 -20.7351 11.9714 23.9428 -0.61237 0.35355 0.70711; mkface f3 p3; halfspace h3 f3 -64.4 37.18 74.36; bcut smallcapnearseam a3 h3; out smallcapnearseam
psphere a4 54.8573; trotate a4 0 0 0 0.3357 -1.6313 -0.6212 142.044; ttranslate a4 -16.53 17.847 0; plane p4 -14.6767 13.6279 -23.5834 0.07713 -0.17558 -0.98144; mkface f4 p4; halfspace h4 f4 -3.837 -11.049 -161.517; bcut turnedcap a4 h4; out turnedcap
psphere a5 10.9267; plane p5 7.60363 -2.45561 -1.72576 0.930158 -0.300397 -0.211113; mkface f5 p5; halfspace h5 f5 38.0942 -12.3026 -8.64606; bcut capbesideseam a5 h5; out capbesideseam
)");
    ASSERT_EQ(sources.size(), 5u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// Spheres cut by two or three planes into pieces that reach a pole, the file's seam edge running
// from a cut up to the pole and back down: the last one's two seam uses came out on one side of
// the parameter rectangle (the join across the pole meets either way), and its face bounded the
// rest of the sphere instead, a closed mesh of 2,221.5 for 653.0.
TEST_F(MeshWatertight, SpheresCutRoundTheirPoles)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
psphere a 10; plane pa1 0 3 0 0 1 0; mkface fa1 pa1; halfspace ha1 fa1 0 103 0; bcut a1 a ha1; plane pa2 0 -2 0 0 -1 0; mkface fa2 pa2; halfspace ha2 fa2 0 -102 0; bcut a2 a1 ha2; plane pa3 0 0 -4 0 0 -1; mkface fa3 pa3; halfspace ha3 fa3 0 0 -104; bcut slabtopole a2 ha3; out slabtopole
psphere b 10; plane pb1 0 0 -3 0.3 0.4 -1; mkface fb1 pb1; halfspace hb1 fb1 30 40 -103; bcut b1 b hb1; plane pb2 0 -1 0 0.2 -1 0.3; mkface fb2 pb2; halfspace hb2 fb2 20 -101 30; bcut tiltedtopole b1 hb2; out tiltedtopole
psphere c 12; trotate c 0 0 0 1 0.3 0 25; plane pc1 0 0 2 -0.2 0.1 -1; mkface fc1 pc1; halfspace hc1 fc1 -20 10 -98; bcut c1 c hc1; plane pc2 0 4 0 0.1 1 0; mkface fc2 pc2; halfspace hc2 fc2 10 104 0; bcut c2 c1 hc2; plane pc3 0 -5 0 0 -1 0.4; mkface fc3 pc3; halfspace hc3 fc3 0 -105 40; bcut turnedthreecuts c2 hc3; out turnedthreecuts
psphere d 8.8247; trotate d 0 0 0 -0.4312 0.6551 0.2821 4.157; ttranslate d -5.53 7.603 0; plane pd1 -4.5808 4.9745 1.5736 -0.29596 0.81956 -0.49064; mkface fd1 pd1; halfspace hd1 fd1 -34.1768 86.9305 -47.4904; bcut d1 d hd1; plane pd2 -7.7092 4.8682 6.7905 -0.33605 -0.42171 0.84216; mkface fd2 pd2; halfspace hd2 fd2 -41.3142 -37.3028 91.0065; bcut seamupanddown d1 hd2; out seamupanddown
)");
    ASSERT_EQ(sources.size(), 4u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// Spheres cut a ten-thousandth to three ten-thousandths of their radius beside a pole: by a plane
// beside both poles, tilted planes beside one (north or south), a cone, and a rod's end turned in
// space whose cylinder meets the sphere beside both poles. The seam's piece from the pole to the
// cut is shorter than the reach within which the p-curves' ends meet at a pole: one use's chain
// ran along the pole line, the seam's two uses came out on the sides that meet only across the
// pole, and the face's loop ran the cut's vertex along the whole pole line as if it were the pole.
// The mesh covered the pole's cells twice (besidepole: 26 sides open, 178 used more than twice),
// or the face was the rest of the sphere (the turned rod's end 36 % short of DRAW's volume, the
// cone's 24 %). A plane beside both poles on their far side (poleoutside) held before. Each is
// also read back from our XT and SAT. Read from the peer's STEP, the tilted cut beside the south
// pole still has sides the closing mends (6 at the default accuracy, 4 at a thousandth of the
// size); its mesh holds every other rule. At radius 31, cut 0.0031 beside the pole, the cut's
// vertex starts its uses at the pole's uv, and the kernel kept one of the two on each side of the
// seam (besidepolelarge 6 sides open, tiltbesidenorthlarge 3, at a hundredth of the size).
TEST_F(MeshWatertight, SpheresCutBesideTheirPoles)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> drawn = drawnSolids(dir, R"(
psphere s 7.3; plane p 0.00073 0 0 1 0 0; mkface f p; halfspace h f 36.5 0 0; bcut besidepole s h; out besidepole
psphere s 7.3; plane p 0.00219 0 0 1 0 0; mkface f p; halfspace h f 36.5 0 0; bcut besidepole3 s h; out besidepole3
psphere s 7.3; plane p -0.00073 0 0 1 0 0; mkface f p; halfspace h f -36.5 0 0; bcut poleoutside s h; out poleoutside
psphere s 7.3; plane p 0.00073 0 7.3 0.9063077870366499 0 0.42261826174069944; mkface f p; halfspace h f 33.0802 0 22.7256; bcut tiltbesidenorth s h; out tiltbesidenorth
psphere s 7.3; plane p 0.00073 0 -7.3 0.9063077870366499 0 -0.42261826174069944; mkface f p; halfspace h f 33.0802 0 -22.7256; bcut tiltbesidesouth s h; out tiltbesidesouth
psphere s 7.3; plane p -3.65 0 0 1 0 0; pcone c p 6.204780963499999 12.7747809635 21.9; bfuse conebesidepole s c; out conebesidepole
psphere s 7.3; plane p 0 0 0 1 0 0; pcylinder c p 7.299999671499992 21.9; bfuse rodend s c; trotate rodend 0 0 0 0.3 -0.5 0.8 37; ttranslate rodend 5.11 -9.49 1.46; out rodend
psphere s 31; plane p 0 0 0 1 0 0; pcylinder c p 30.99999860499997 93; bfuse rodendlarge s c; trotate rodendlarge 0 0 0 0.3 -0.5 0.8 37; ttranslate rodendlarge 21.7 -40.3 6.2; out rodendlarge
psphere s 31; plane p 0.0031 0 0 1 0 0; mkface f p; halfspace h f 155 0 0; bcut besidepolelarge s h; out besidepolelarge
psphere s 31; plane p 0.0031 0 31 0.9063077870366499 0 0.42261826174069944; mkface f p; halfspace h f 140.4777 0 96.5058; bcut tiltbesidenorthlarge s h; out tiltbesidenorthlarge
)");
    ASSERT_EQ(drawn.size(), 10u);
    const Setting written[] = {{0.0, true}, {0.0, false}, {0.01, true}, {0.01, false}};
    for (const Source& s : drawn) {
        Source step = s;
        if (s.name == "tiltbesidesouth")
            step.mendedBecause = "the south pole's cell holds points of the cut beside the pole";
        checkSource(step, tol, dir);
        checkThroughXtAndSat(s, tol, dir, written);
    }
    // The grids of finer and coarser surface fineness put other lines by the pole.
    const Setting atDefault[] = {{0.0, true}, {0.0, false}};
    for (const float fineness : {0.9f, 2.0f, 5.0f}) {
        SCOPED_TRACE("surface fineness " + std::to_string(fineness));
        docData.surfaceFineness = fineness;
        for (const Source& s : drawn) checkSource(s, tol, dir, atDefault);
    }
}

// A sphere and a torus cut by tilted planes, read from the peer's STEP, written as XT and read
// back. A cell of a curved face may hold a triangle of three points of the cut, flat in its plane,
// which the plane's mesh holds too: at the default accuracy the sphere's, by the vertex where the
// cut meets its seam edge, where the cut runs nearly straight in its parameters; the torus's at a
// hundredth of the size.
TEST_F(MeshWatertight, DrawnCutsThroughXt)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> drawn = drawnSolids(dir, R"(
psphere s 15.45307054463068; plane q 7.152510464070675 0 0 1 -0.6960309306789905 -0.022073799048388798; mkface g q; halfspace j g -500 0 0; bcut spherecutnearseam s j; out spherecutnearseam
ptorus t 21.748 3.225; plane p 0 0 1.5118 0.0238 0.2598 1; mkface f p; halfspace h f 0 0 -500; bcut toruscut t h; out toruscut
)");
    ASSERT_EQ(drawn.size(), 2u);
    for (const Source& s : drawn) {
        Source xt;
        ASSERT_TRUE(writtenAs(s, dir, xt));
        checkSource(xt, tol, dir);
    }
}

// Tori cut by planes that cross the tube's outer equator, where the torus face's seam edge runs:
// the cut leaves the seam at a narrow angle, and a grid line that crosses both a hair apart kept
// the cut's crossing alone on that side of the seam; the seam's other side kept its own. The
// gathering of the points a face skipped then gave that side nothing, its face's mesh holding
// them already (on the other side), and the closing mended 3 to 6 sides: gt02 and htc14 at a
// thousandth of the size, ets09 (cut by two planes) at a hundredth, htc09 read back from our XT
// and SAT at the default accuracy.
TEST_F(MeshWatertight, TorusCutsLeavingTheSeam)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
ptorus gt02t 26.1127 3.54367; plane gt02p 2.15431 -26.0237 3.27201 0.10267 0.0175705 0.99456; mkface gt02f gt02p; halfspace gt02h gt02f 11.2888 -24.4605 91.7572; bcut gt02 gt02t gt02h; out gt02
ptorus htc14t 42.9727 14.781; plane htc14p -41.1251 -12.4653 -6.58779 -0.565157 0.43199 0.702839; mkface htc14f htc14p; halfspace htc14h htc14f 56.7947 -87.3122 -128.362; bcut htc14 htc14t htc14h; out htc14
ptorus ets09t 49.7668 7.66159; plane ets09p1 0 0 5.35383 -0.178307 0.532872 0.827197; mkface ets09f1 ets09p1; halfspace ets09h1 ets09f1 -30.7196 91.8059 147.868; plane ets09p2 0 0 -3.18349 -0.196334 -0.0163053 0.980401; mkface ets09f2 ets09p2; halfspace ets09h2 ets09f2 33.8255 2.80916 -172.092; bcut ets09a ets09t ets09h1; bcut ets09 ets09a ets09h2; out ets09
ptorus htc09t 43.8833 4.09054; plane htc09p 0 0 3.37951 0.111139 -0.394641 0.912089; mkface htc09f htc09p; halfspace htc09h htc09f -15.9953 56.7974 -127.89; bcut htc09 htc09t htc09h; out htc09
)");
    ASSERT_EQ(sources.size(), 4u);
    for (const Source& s : sources) {
        checkSource(s, tol, dir);
        if (s.name == "htc09") checkThroughXtAndSat(s, tol, dir);
    }
}

// Spheres cut by one, two or three planes (some turned and moved; csc05 and fs08 between two planes
// that cut both poles off, csc05's meeting inside the sphere) and boxes with a sphere cut out across
// a face, an edge and a corner, read from the peer's STEP, written as XT and as SAT and read back.
// The readers' sphere face took the file's frame turned so that its seam ran opposite the middle
// of the loops: on a face that is most of the sphere that seam crossed the face from side to side,
// or a pole the face held went near its boundary, and the face's parameters parted at the seam.
// csc05's mesh was left open at 245 sides (volume +24 %); a cavity at a box's corner ran sides
// twice each way.
TEST_F(MeshWatertight, DrawnSpheresThroughXtAndSat)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> drawn = drawnSolids(dir, R"(
psphere ks02s 7.32828; trotate ks02s 0 0 0 0.384128 -0.884911 -0.263398 81.8634; ttranslate ks02s -4.02004 -1.63663 -1.90908; plane ks02p0 -3.39532 -0.802148 1.44568 -0.177833 -0.237542 -0.95496; mkface ks02f0 ks02p0; halfspace ks02h0 ks02f0 -7.30495 -6.02446 -19.549; bcut ks02 ks02s ks02h0; out ks02
psphere ks03s 16.8319; plane ks03p0 0.215494 0.128125 1.78331 -0.119663 -0.0711474 -0.990262; mkface ks03f0 ks03p0; halfspace ks03h0 ks03f0 -5.82696 -3.46451 -48.2206; bcut ks03 ks03s ks03h0; out ks03
psphere ks04s 28.4539; trotate ks04s 0 0 0 0.645071 0.296398 -0.704295 62.8901; plane ks04p0 0.86244 -0.0812321 -0.558828 0.836615 -0.0787996 -0.542094; mkface ks04f0 ks04p0; halfspace ks04h0 ks04f0 72.2773 -6.8077 -46.8329; bcut ks04 ks04s ks04h0; out ks04
psphere ks05s 27.9852; ttranslate ks05s 14.6153 9.8833 5.38819; plane ks05p0 22.5771 4.19665 24.5151 0.370591 -0.264691 0.890281; mkface ks05f0 ks05p0; halfspace ks05h0 ks05f0 53.6902 -18.0257 99.2592; bcut ks05 ks05s ks05h0; out ks05
psphere ks06s 17.4094; trotate ks06s 0 0 0 -0.695582 -0.718442 0.00236932 112.745; plane ks06p0 -0.326899 -0.00491193 0.903179 -0.340332 -0.00511377 0.940291; mkface ks06f0 ks06p0; halfspace ks06h0 ks06f0 -18.1018 -0.271995 50.0129; bcut ks06 ks06s ks06h0; out ks06
psphere ks07s 21.0504; plane ks07p0 -2.67513 2.15227 -3.60637 0.537238 -0.432235 0.724257; mkface ks07f0 ks07p0; halfspace ks07h0 ks07f0 31.2522 -25.1439 42.1314; bcut ks07 ks07s ks07h0; out ks07
psphere ks08s 19.6192; trotate ks08s 0 0 0 -0.135692 -0.351024 -0.926483 61.079; ttranslate ks08s -10.3114 2.28552 16.7062; plane ks08p0 -9.37517 3.46791 16.3527 0.604405 0.763301 -0.228182; mkface ks08f0 ks08p0; halfspace ks08h0 ks08f0 26.1987 48.3939 2.92247; bcut ks08 ks08s ks08h0; out ks08
psphere ks09s 37.9235; plane ks09p0 5.93963 -1.0871 11.1339 0.468946 -0.0858289 0.879047; mkface ks09f0 ks09p0; halfspace ks09h0 ks09f0 59.2918 -10.8519 111.144; bcut ks09c0 ks09s ks09h0; plane ks09p1 -2.72613 4.51996 -6.57198 -0.323412 0.536221 -0.779661; mkface ks09f1 ks09p1; halfspace ks09h1 ks09f1 -39.5209 65.5261 -95.2744; bcut ks09 ks09c0 ks09h1; out ks09
psphere ks10s 8.17851; trotate ks10s 0 0 0 0.154534 -0.681071 -0.715724 48.6326; plane ks10p0 0.119547 -0.542586 5.4041 0.0220056 -0.0998761 0.994757; mkface ks10f0 ks10p0; halfspace ks10h0 ks10f0 0.659465 -2.9931 29.811; bcut ks10c0 ks10s ks10h0; plane ks10p1 -0.0189391 0.195855 -2.85694 -0.0066135 0.068392 -0.997637; mkface ks10f1 ks10p1; halfspace ks10h1 ks10f1 -0.181205 1.87389 -27.3345; bcut ks10 ks10c0 ks10h1; out ks10
psphere ks11s 31.0576; ttranslate ks11s 15.2281 22.5358 28.2267; plane ks11p0 13.3623 26.4058 34.2474 -0.252254 0.523226 0.814004; mkface ks11f0 ks11p0; halfspace ks11h0 ks11f0 -10.1409 75.1563 110.09; bcut ks11c0 ks11s ks11h0; plane ks11p1 13.6945 23.3249 17.361 -0.139398 0.0717208 -0.987636; mkface ks11f1 ks11p1; halfspace ks11h1 ks11f1 0.706334 30.0073 -74.6598; bcut ks11 ks11c0 ks11h1; out ks11
psphere ks12s 28.6646; trotate ks12s 0 0 0 -0.747284 0.374167 0.54915 119.007; plane ks12p0 1.95605 -3.16865 14.4085 0.131438 -0.212919 0.968189; mkface ks12f0 ks12p0; halfspace ks12h0 ks12f0 13.2589 -21.4784 97.6669; bcut ks12c0 ks12s ks12h0; plane ks12p1 -5.16746 2.97281 -18.3561 -0.267746 0.154032 -0.951097; mkface ks12f1 ks12p1; halfspace ks12h1 ks12f1 -28.192 16.2187 -100.145; bcut ks12 ks12c0 ks12h1; out ks12
psphere ks13s 8.0387; plane ks13p0 1.12135 -0.37161 1.96415 0.48924 -0.162131 0.856947; mkface ks13f0 ks13p0; halfspace ks13h0 ks13f0 12.9199 -4.28159 22.6304; bcut ks13c0 ks13s ks13h0; plane ks13p1 -0.145687 0.50848 -1.6648 -0.0834018 0.291091 -0.953053; mkface ks13f1 ks13p1; halfspace ks13h1 ks13f1 -2.15701 7.52846 -24.6487; bcut ks13 ks13c0 ks13h1; out ks13
psphere ks14s 14.0193; trotate ks14s 0 0 0 -0.329624 0.169776 -0.928722 49.9717; ttranslate ks14s -12.7594 0.0295757 -6.73766; plane ks14p0 -12.3638 -1.9032 2.25328 0.0429816 -0.209973 0.976762; mkface ks14f0 ks14p0; halfspace ks14h0 ks14f0 -10.5561 -10.7342 43.3338; bcut ks14c0 ks14s ks14h0; plane ks14p1 -14.4288 3.23591 -12.2902 -0.251963 0.483931 -0.838049; mkface ks14f1 ks14p1; halfspace ks14h1 ks14f1 -25.0259 23.589 -47.5367; bcut ks14 ks14c0 ks14h1; out ks14
psphere ks15s 47.9754; plane ks15p0 -7.13593 -1.47572 33.65 -0.207259 -0.0428616 0.977347; mkface ks15f0 ks15p0; halfspace ks15h0 ks15f0 -36.966 -7.64463 174.316; bcut ks15c0 ks15s ks15h0; plane ks15p1 -14.8232 2.20196 -20.8274 -0.577712 0.0858183 -0.811717; mkface ks15f1 ks15p1; halfspace ks15h1 ks15f1 -97.9711 14.5535 -137.655; bcut ks15 ks15c0 ks15h1; out ks15
psphere ks16s 8.35755; ttranslate ks16s 7.48905 -3.84608 7.18333; plane ks16p0 7.51832 -2.80881 6.92986 0.0274 0.971053 -0.237288; mkface ks16f0 ks16p0; halfspace ks16h0 ks16f0 8.20531 21.5381 0.980409; bcut ks16c0 ks16s ks16h0; plane ks16p1 7.59943 -2.83279 8.21933 0.0759473 0.697207 0.712836; mkface ks16f1 ks16p1; halfspace ks16h1 ks16f1 9.50363 14.648 26.092; bcut ks16 ks16c0 ks16h1; out ks16
psphere ks17s 18.3299; trotate ks17s 0 0 0 -0.662314 0.568582 -0.487909 154.052; plane ks17p0 2.64844 -3.58105 -3.99344 0.442727 -0.598626 -0.667563; mkface ks17f0 ks17p0; halfspace ks17h0 ks17f0 26.9939 -36.4994 -40.7026; bcut ks17c0 ks17s ks17h0; plane ks17p1 8.53695 3.22182 -1.41299 0.92457 0.34893 -0.15303; mkface ks17f1 ks17p1; halfspace ks17h1 ks17f1 59.3789 22.4094 -9.82807; bcut ks17 ks17c0 ks17h1; out ks17
psphere ks18s 41.1989; plane ks18p0 2.89536 0.346735 3.23609 0.664668 0.0795975 0.742887; mkface ks18f0 ks18p0; halfspace ks18h0 ks18f0 85.046 10.1847 95.0544; bcut ks18c0 ks18s ks18h0; plane ks18p1 1.36482 -1.75089 -2.47471 0.41053 -0.526657 -0.744377; mkface ks18f1 ks18p1; halfspace ks18h1 ks18f1 52.1049 -66.8439 -94.4772; bcut ks18 ks18c0 ks18h1; out ks18
psphere ks19s 40.2627; trotate ks19s 0 0 0 0.370515 0.11349 0.921867 79.1573; ttranslate ks19s 18.9575 -16.1967 15.9004; plane ks19p0 22.3218 -19.8136 18.3526 0.610032 -0.655851 0.444658; mkface ks19f0 ks19p0; halfspace ks19h0 ks19f0 96.0063 -99.0326 72.0621; bcut ks19c0 ks19s ks19h0; plane ks19p1 15.068 -21.2032 26.2202 -0.321142 -0.413359 0.852058; mkface ks19f1 ks19p1; halfspace ks19h1 ks19f1 -23.7221 -71.132 129.139; bcut ks19 ks19c0 ks19h1; out ks19
psphere ks20s 37.7313; plane ks20p0 18.2229 -0.226302 12.5512 0.823514 -0.0102268 0.567204; mkface ks20f0 ks20p0; halfspace ks20h0 ks20f0 111.44 -1.38392 76.7552; bcut ks20c0 ks20s ks20h0; plane ks20p1 0.146105 0.742394 9.03371 0.0161169 0.0818936 0.996511; mkface ks20f1 ks20p1; halfspace ks20h1 ks20f1 1.97044 10.0122 121.833; bcut ks20 ks20c0 ks20h1; out ks20
psphere ks21s 41.0599; trotate ks21s 0 0 0 0.461284 -0.0615625 0.885114 34.2568; plane ks21p0 -9.33095 4.62025 -8.11861 -0.706718 0.349933 -0.614896; mkface ks21f0 ks21p0; halfspace ks21h0 ks21f0 -96.3841 47.7248 -83.8612; bcut ks21c0 ks21s ks21h0; plane ks21p1 13.1062 8.31532 -12.4655 0.658359 0.4177 -0.626172; mkface ks21f1 ks21p1; halfspace ks21h1 ks21f1 94.2025 59.7674 -89.597; bcut ks21 ks21c0 ks21h1; out ks21
psphere ks22s 26.9087; ttranslate ks22s 3.98223 -11.8628 19.2034; plane ks22p0 3.96853 -11.8129 19.0947 -0.113814 0.415153 -0.902604; mkface ks22f0 ks22p0; halfspace ks22h0 ks22f0 -5.21924 21.7009 -53.7691; bcut ks22c0 ks22s ks22h0; plane ks22p1 12.0822 -16.2185 18.5136 0.878273 -0.472274 -0.0747934; mkface ks22f1 ks22p1; halfspace ks22h1 ks22f1 82.9818 -54.3433 12.4758; bcut ks22 ks22c0 ks22h1; out ks22
psphere ks23s 24.9059; trotate ks23s 0 0 0 0.573378 -0.0254288 0.818896 65.5528; plane ks23p0 -13.8967 -2.76683 1.79216 -0.972998 -0.193723 0.12548; mkface ks23f0 ks23p0; halfspace ks23h0 ks23f0 -86.597 -17.2414 11.1678; bcut ks23c0 ks23s ks23h0; plane ks23p1 -0.304023 -5.20127 7.38601 -0.0336355 -0.575442 0.817151; mkface ks23f1 ks23p1; halfspace ks23h1 ks23f1 -2.8172 -48.197 68.4417; bcut ks23c1 ks23c0 ks23h1; plane ks23p2 0.844382 -1.46822 5.54586 0.145615 -0.253197 0.956393; mkface ks23f2 ks23p2; halfspace ks23h2 ks23f2 11.7244 -20.3865 77.0054; bcut ks23 ks23c1 ks23h2; out ks23
psphere ks24s 16.4373; ttranslate ks24s 2.56116 -2.97531 -8.89695; plane ks24p0 3.14969 -2.47611 -7.42137 0.353428 0.299781 0.886126; mkface ks24f0 ks24p0; halfspace ks24h0 ks24f0 20.5779 12.3067 36.2753; bcut ks24c0 ks24s ks24h0; plane ks24p1 7.74717 -8.75574 -9.29269 0.666934 -0.743377 -0.050893; mkface ks24f1 ks24p1; halfspace ks24h1 ks24f1 40.635 -45.4132 -11.8023; bcut ks24c1 ks24c0 ks24h1; plane ks24p2 2.78661 -3.44137 -18.0733 0.0245293 -0.0507086 -0.998412; mkface ks24f2 ks24p2; halfspace ks24h2 ks24f2 3.9962 -5.94191 -67.307; bcut ks24 ks24c1 ks24h2; out ks24
psphere ks25s 22.7311; trotate ks25s 0 0 0 0.20836 0.509898 0.83462 154.685; plane ks25p0 -3.86207 -0.197468 2.69523 -0.819331 -0.0418925 0.571788; mkface ks25f0 ks25p0; halfspace ks25h0 ks25f0 -59.735 -3.05426 41.6873; bcut ks25c0 ks25s ks25h0; plane ks25p1 3.47439 1.60173 -12.4037 0.267666 0.123397 -0.955577; mkface ks25f1 ks25p1; halfspace ks25h1 ks25f1 21.7274 10.0166 -77.5677; bcut ks25c1 ks25c0 ks25h1; plane ks25p2 -8.50974 3.81294 -12.759 -0.538476 0.241273 -0.80736; mkface ks25f2 ks25p2; halfspace ks25h2 ks25f2 -45.2302 20.2662 -67.8156; bcut ks25 ks25c1 ks25h2; out ks25
psphere ks26s 30.3221; plane ks26p0 -2.82854 -4.20855 -8.88015 -0.276605 -0.411557 -0.868396; mkface ks26f0 ks26p0; halfspace ks26h0 ks26f0 -27.9903 -41.6463 -87.8748; bcut ks26c0 ks26s ks26h0; plane ks26p1 0.677046 10.6874 -17.0596 0.0336132 0.530596 -0.846958; mkface ks26f1 ks26p1; halfspace ks26h1 ks26f1 3.73471 58.9537 -94.1042; bcut ks26c1 ks26c0 ks26h1; plane ks26p2 -4.02485 1.45882 -17.3882 -0.224758 0.0814643 -0.971003; mkface ks26f2 ks26p2; halfspace ks26h2 ks26f2 -24.4702 8.86932 -105.717; bcut ks26 ks26c1 ks26h2; out ks26
psphere ks27s 34.5395; trotate ks27s 0 0 0 -0.0842491 0.228047 -0.969998 166.136; ttranslate ks27s 4.71454 32.0609 7.32191; plane ks27p0 8.0185 30.5149 4.97886 0.762074 -0.356613 -0.540435; mkface ks27f0 ks27p0; halfspace ks27h0 ks27f0 86.9835 -6.4369 -51.0202; bcut ks27c0 ks27s ks27h0; plane ks27p1 -3.36154 18.1859 11.911 -0.483676 -0.830975 0.274841; mkface ks27f1 ks27p1; halfspace ks27h1 ks27f1 -53.4793 -67.9186 40.3896; bcut ks27c1 ks27c0 ks27h1; plane ks27p2 20.0771 32.432 -5.82058 0.759751 0.0183519 -0.649956; mkface ks27f2 ks27p2; halfspace ks27h2 ks27f2 98.8014 34.3336 -73.168; bcut ks27 ks27c1 ks27h2; out ks27
psphere ks28s 37.6842; plane ks28p0 0.00669805 -0.224999 -26.2208 0.000255439 -0.00858061 -0.999963; mkface ks28f0 ks28p0; halfspace ks28h0 ks28f0 0.0355761 -1.19506 -139.269; bcut ks28c0 ks28s ks28h0; plane ks28p1 -10.6043 3.99406 -2.11805 -0.91989 0.346474 -0.183735; mkface ks28f1 ks28p1; halfspace ks28h1 ks28f1 -114.6 43.1639 -22.8898; bcut ks28c1 ks28c0 ks28h1; plane ks28p2 1.36428 -0.0914481 -4.05596 0.31874 -0.0213652 -0.947601; mkface ks28f2 ks28p2; halfspace ks28h2 ks28f2 37.3987 -2.50684 -111.185; bcut ks28 ks28c1 ks28h2; out ks28
psphere ks29s 13.0091; trotate ks29s 0 0 0 -0.775433 0.567557 -0.276736 95.5308; plane ks29p0 2.82279 3.65237 -0.478343 0.608258 0.787018 -0.103074; mkface ks29f0 ks29p0; halfspace ks29h0 ks29f0 26.5615 34.3677 -4.50106; bcut ks29c0 ks29s ks29h0; plane ks29p1 -0.533418 -1.63188 -4.34584 -0.114157 -0.349239 -0.930054; mkface ks29f1 ks29p1; halfspace ks29h1 ks29f1 -4.98867 -15.2618 -40.6434; bcut ks29c1 ks29c0 ks29h1; plane ks29p2 6.53205 -0.67229 -6.22982 0.721651 -0.0742736 -0.688262; mkface ks29f2 ks29p2; halfspace ks29h2 ks29f2 34.6962 -3.571 -33.0909; bcut ks29 ks29c1 ks29h2; out ks29
psphere csc05s 22.9193; plane csc05p0 0 0 9.93436 0.457967 0.212429 0.863215; mkface csc05f0 csc05p0; halfspace csc05h0 csc05f0 31.4889 14.6062 69.2872; bcut csc05c0 csc05s csc05h0; plane csc05p1 0 0 -7.16216 -0.380643 -0.275757 0.882649; mkface csc05f1 csc05p1; halfspace csc05h1 csc05f1 26.1722 18.9605 -67.8513; bcut csc05 csc05c0 csc05h1; out csc05
psphere fs08s 12.7514; plane fs08p0 0 0 7.69678 0.308781 0.322542 0.894774; mkface fs08f0 fs08p0; halfspace fs08h0 fs08f0 11.8121 12.3386 41.9256; bcut fs08c0 fs08s fs08h0; plane fs08p1 0 0 -6.45535 -0.295928 0.103299 0.949608; mkface fs08f1 fs08p1; halfspace fs08h1 fs08f1 11.3205 -3.95163 -42.7818; bcut fs08 fs08c0 fs08h1; out fs08
box kv1b 40 30 30; psphere kv1s 12; ttranslate kv1s 20 15 28; bcut kv1 kv1b kv1s; out kv1
box kv2b 40 40 40; psphere kv2s 15; trotate kv2s 0 0 0 1 2 3 40; ttranslate kv2s 38 20 20; bcut kv2 kv2b kv2s; out kv2
box kv3b 40 40 40; psphere kv3s 12; ttranslate kv3s 37 36 35; bcut kv3 kv3b kv3s; out kv3
)");
    ASSERT_EQ(drawn.size(), 33u);
    const Setting settings[] = {{0.0, true}, {0.0, false}, {0.01, true}, {0.01, false}};
    for (const Source& s : drawn) checkThroughXtAndSat(s, tol, dir, settings);
}

// Spheres cut through their middle by a plane crossing the seam meridian, read back from our XT and
// SAT, where the frame's seam is turned off the face. csc06's cut, at its farthest from that seam,
// turns back along its own edge in the mesh's outline; the chords there took the points the outline
// held already, as only a seam's other side may give them, and ran sides twice the same way (XT 23,
// SAT 10). The others cut at other angles and offsets.
TEST_F(MeshWatertight, SpheresCutBesideTheirSeamThroughXtAndSat)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> drawn = drawnSolids(dir, R"(
psphere csc06s 20.3366; plane csc06p0 1.0669 -3.89428 0.0312399 0.264222 -0.964431 0.00773666; mkface csc06f0 csc06p0; halfspace csc06h0 csc06f0 17.187 -62.7339 0.503252; bcut csc06 csc06s csc06h0; out csc06
psphere sb3s 31.7; plane sb3p 4.01729 -8.61511 -0.285172 0.422428 -0.9059 -0.0299865; mkface sb3f sb3p; halfspace sb3h sb3f 40.1729 -86.1511 -2.85172; bcut sb3 sb3s sb3h; out sb3
psphere sb5s 9.4; plane sb5p 2.15396 -3.07617 0.187765 0.572861 -0.81813 0.0499376; mkface sb5f sb5p; halfspace sb5h sb5f 16.1547 -23.0713 1.40824; bcut sb5 sb5s sb5h; out sb5
psphere sb7s 14.3; plane sb7p 0.244544 -0.67188 0 0.34202 -0.939693 0; mkface sb7f sb7p; halfspace sb7h sb7f 14.6727 -40.3128 0; bcut sb7 sb7s sb7h; out sb7
)");
    ASSERT_EQ(drawn.size(), 4u);
    const Setting settings[] = {{0.0, true}, {0.0, false}, {0.01, true}, {0.01, false}};
    for (const Source& s : drawn) checkThroughXtAndSat(s, tol, dir, settings);
}

// Spheres cut beside their middle by a plane turned a little off the seam's, read back from our XT
// and SAT. The frame that takes the seam away from the loop tilted the pole of w14 (and of the same
// cut of a sphere of radius 11.7) out across the cut: its loop ran round that pole without reaching
// the other, which the face holds, and the face was cut short of it (296 sides left open through
// XT, 139 through SAT); of a family of 200 such cuts, n010 alike. The turn brought the pole of n049
// to a thousandth of the radius inside its cut (29 sides open about it); n194's frame turns its
// seam alone, which must stand (taken back, a third of the volume was lost), and f072's (a cut of
// another family) brings a pole nearer its cut but not near it, which must stand too (taken back,
// 62 sides open). With them a seeded family of such cuts; the turn parts the poles of bm3 and bm4,
// which met along every edge all the same.
TEST_F(MeshWatertight, SpheresCutBesideTheirMiddleThroughXtAndSat)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    std::string script = R"(
psphere w14s 20.3366; plane w14p 0.642798 -2.34967 -0.146161 0.263399 -0.962826 -0.0598923; mkface w14f w14p; halfspace w14h w14f 16.0699 -58.7418 -3.65402; bcut w14 w14s w14h; out w14
psphere w50s 11.7; plane w50p 0.369813 -1.35181 -0.0840888 0.263399 -0.962826 -0.0598923; mkface w50f w50p; halfspace w50h w50f 9.24532 -33.7952 -2.10222; bcut w50 w50s w50h; out w50
psphere n010s 52.738; plane n010p 2.3613 -7.33501 -0.707758 0.305151 -0.947902 -0.0914634; mkface n010f n010p; halfspace n010h n010f 48.2791 -149.971 -14.4708; bcut n010 n010s n010h; out n010
psphere n049s 57.4718; plane n049p 7.09739 -15.1091 1.03183 0.424361 -0.903389 0.0616946; mkface n049f n049p; halfspace n049h n049f 73.1664 -155.758 10.6371; bcut n049 n049s n049h; out n049
psphere n194s 59.2536; plane n194p 0.77396 -7.82944 -0.687041 0.0980001 -0.991377 -0.0869943; mkface n194f n194p; halfspace n194h n194f 17.4206 -176.228 -15.4642; bcut n194 n194s n194h; out n194
psphere f072s 54.237; plane f072p 28.5607 -17.6383 -9.98858 0.815489 -0.503624 -0.285202; mkface f072f f072p; halfspace f072h f072f 132.689 -81.9452 -46.4055; bcut f072 f072s f072h; out f072
)";
    std::mt19937 draw(14u);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (double(draw()) / 4294967296.0); };
    for (int i = 0; i < 8; ++i) {
        // The normal turned from -y towards x and tilted; the plane a share of the radius out.
        const double R = uniform(2.0, 60.0), turn = uniform(5.0, 30.0) * std::numbers::pi / 180;
        const double tilt = uniform(-0.15, 0.15), share = uniform(0.02, 0.3), length = std::hypot(1.0, tilt);
        const double n[3] = {std::sin(turn) / length, -std::cos(turn) / length, tilt / length};
        char line[400];
        std::snprintf(line, sizeof line,
                      "psphere bm%ds %.4f; plane bm%dp %.6g %.6g %.6g %.6g %.6g %.6g; mkface bm%df bm%dp; halfspace "
                      "bm%dh bm%df %.6g %.6g %.6g; bcut bm%d bm%ds bm%dh; out bm%d\n",
                      i, R, i, share * R * n[0], share * R * n[1], share * R * n[2], n[0], n[1], n[2], i, i, i, i,
                      3 * R * n[0], 3 * R * n[1], 3 * R * n[2], i, i, i, i);
        script += line;
    }
    const std::vector<Source> drawn = drawnSolids(dir, script);
    ASSERT_EQ(drawn.size(), 14u);
    const Setting settings[] = {{0.0, true}, {0.0, false}, {0.01, true}, {0.01, false}};
    for (const Source& s : drawn)
        checkThroughXtAndSat(s, tol, dir, s.name.starts_with("bm") ? std::span<const Setting>(settings) : kSettings);
}

// Tori cut by planes nearly tangent to the tube, which keep a thin cap of it: the cut is one closed
// edge on one vertex. A torus cell whose corners all lie on the cut holds a triangle flat in the
// plane, which the plane's mesh holds too; the chord across the face from the vertex to a point
// of the cut was not taken as one between two points of the meeting with the plane, so it did not
// take the surface's point over its middle: at a twentieth of the size both meshes ran it twice
// each way, pinching the solid to a line there. Held at the table's own accuracies: their
// volumes at the default accuracy are 1.9 to 2.5 % short of DRAW's.
TEST_F(MeshWatertight, TorusCapsPinchedAlongACut)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
ptorus etc10t 26.5631 18.1777; plane etc10p -21.3626 15.7872 15.3106 -0.24167 0.0904897 0.96613; mkface etc10f etc10p; halfspace etc10h etc10f 11.0748 3.64144 -114.365; bcut etc10 etc10t etc10h; out etc10
ptorus gt10t 24.2606 14.165; plane gt10p 21.6347 -10.9781 -13.7348 0.0414626 0.0675714 0.996853; mkface gt10f gt10p; halfspace gt10h gt10f 26.4143 -3.18871 101.179; bcut gt10 gt10t gt10h; out gt10
ptorus gt24t 30.9668 13.065; plane gt24p -30.1427 7.09686 -11.9758 0.0154649 -0.021396 0.999651; mkface gt24f gt24p; halfspace gt24h gt24f -28.0998 4.27055 120.074; bcut gt24 gt24t gt24h; out gt24
ptorus htc16t 20.6507 5.61084; plane htc16p -12.7581 16.2383 4.90417 -0.0727058 0.23972 0.968116; mkface htc16f htc16p; halfspace htc16h htc16f -7.03001 -2.64793 -71.3684; bcut htc16 htc16t htc16h; out htc16
)");
    ASSERT_EQ(sources.size(), 4u);
    for (const Source& s : sources) checkSource(s, tol, dir, std::span<const Setting>(kSettings).subspan(2));
}

// Tori cut by planes near the tangent plane at a saddle point of their inner half, at tilts from
// 6 to 62 degrees: the cut pinches to a narrow waist, where the plane's face and the torus's are
// both thin strips. A torus cell's side across the waist joined the same two points of the cut
// as a chord of the plane's mesh (the torus's arc over it lies within the accuracy of the chord),
// and the two ran it twice each way: the solid pinched to a line there. tc16 did so at a hundredth
// and a twentieth of the size (the closing mended it, the STL looked closed); it is held at every
// setting of the table, the others at the accuracies this showed at.
TEST_F(MeshWatertight, DrawnTorusWaists)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
ptorus t 29.419 14.378; plane p 0 0 -6.6551 -0.3917 0.7697 1; mkface f p; halfspace h f 0 0 -500; bcut tc16 t h; out tc16
ptorus t1 22.491 12.391; plane p1 0 0 6.0107 -0.0486 0.2876 1; mkface f1 p1; halfspace h1 f1 0 0 -500; bcut waist1 t1 h1; out waist1
ptorus t2 11.486 5.163; plane p2 0 0 1.3278 0.2905 -0.1997 1; mkface f2 p2; halfspace h2 f2 0 0 -500; bcut waist2 t2 h2; out waist2
ptorus t3 27.502 8.759; plane p3 0 0 -8.7629 0.5269 -0.4508 1; mkface f3 p3; halfspace h3 f3 0 0 -500; bcut waist3 t3 h3; out waist3
ptorus t4 37.733 20.746; plane p4 0 0 12.278 -0.0846 0.2186 1; mkface f4 p4; halfspace h4 f4 0 0 -500; bcut waist4 t4 h4; out waist4
ptorus t5 22.36 10.871; plane p5 0 0 -3.8298 -0.6602 0.3875 1; mkface f5 p5; halfspace h5 f5 0 0 -500; bcut waist5 t5 h5; out waist5
ptorus t6 23.63 9.437; plane p6 0 0 1.3932 0.2817 -0.2269 1; mkface f6 p6; halfspace h6 f6 0 0 -500; bcut waist6 t6 h6; out waist6
ptorus t7 39.091 11.465; plane p7 0 0 0.9571 0.1009 0.2577 1; mkface f7 p7; halfspace h7 f7 0 0 -500; bcut waist7 t7 h7; out waist7
ptorus t8 35.499 16.261; plane p8 0 0 12.4676 0.0048 -0.1078 1; mkface f8 p8; halfspace h8 f8 0 0 -500; bcut waist8 t8 h8; out waist8
ptorus t9 16.889 5.493; plane p9 0 0 1.9149 -0.1245 0.1778 1; mkface f9 p9; halfspace h9 f9 0 0 -500; bcut waist9 t9 h9; out waist9
ptorus t10 28.848 17.003; plane p10 0 0 -17.7729 1.7511 -0.583 1; mkface f10 p10; halfspace h10 f10 0 0 -500; bcut waist10 t10 h10; out waist10
ptorus t11 21.406 9.09; plane p11 0 0 -10.0237 -0.2704 -1.0288 1; mkface f11 p11; halfspace h11 f11 0 0 -500; bcut waist11 t11 h11; out waist11
ptorus t12 14.385 6.347; plane p12 0 0 10.2088 -0.462 -1.4132 1; mkface f12 p12; halfspace h12 f12 0 0 -500; bcut waist12 t12 h12; out waist12
ptorus t13 16.001 4.024; plane p13 0 0 10.9711 -1.0103 0.2905 1; mkface f13 p13; halfspace h13 f13 0 0 -500; bcut waist13 t13 h13; out waist13
ptorus t14 16.982 10.055; plane p14 0 0 -7.0668 1.3836 0.2347 1; mkface f14 p14; halfspace h14 f14 0 0 -500; bcut waist14 t14 h14; out waist14
ptorus t15 16.876 5.244; plane p15 0 0 -2.7141 0.1265 -0.0788 1; mkface f15 p15; halfspace h15 f15 0 0 -500; bcut waist15 t15 h15; out waist15
)");
    ASSERT_EQ(sources.size(), 16u);
    const Setting waists[] = {{0.01, true}, {0.01, false}, {0.02, true}, {0.02, false}, {0.05, true}, {0.05, false}};
    for (const Source& s : sources) {
        if (s.name == "tc16") checkSource(s, tol, dir);
        else checkSource(s, tol, dir, waists);
    }
}

// Tori of random sizes cut by planes of random offsets and tilts (a fixed seed), at the default
// accuracy and at a hundredth and a thousandth of the size: a steep plane meets a thin tube in
// long narrow caps, where a cut's p-curve fitted loosely between its marched points put grid points
// outside the trim.
TEST_F(MeshWatertight, RandomTiltedTorusCuts)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    std::mt19937 draw(20261216u);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (double(draw()) / 4294967296.0); };
    std::string script;
    std::map<std::string, std::string> lines;
    for (int i = 0; i < 20; ++i) {
        const double R = uniform(4.0, 30.0), r = R * uniform(0.05, 0.35);
        const double z = r * uniform(-0.7, 0.7), a = uniform(-0.6, 0.6), b = uniform(-0.6, 0.6);
        char line[400];
        std::snprintf(line, sizeof line,
                      "ptorus t%d %.4f %.4f; plane p%d 0 0 %.4f %.4f %.4f 1; mkface f%d p%d; halfspace h%d f%d 0 0 -500; "
                      "bcut tiltcut%d t%d h%d; out tiltcut%d",
                      i, R, r, i, z, a, b, i, i, i, i, i, i, i, i);
        script += std::string(line) + "\n";
        lines["tiltcut" + std::to_string(i)] = line;
    }
    const std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), 20u);
    const Setting all[] = {{0.0, true}, {0.0, false}, {0.01, true}, {0.01, false}, {0.001, true}, {0.001, false}};
    for (const Source& s : sources) {
        SCOPED_TRACE(lines[s.name]);
        checkSource(s, tol, dir, all);
    }
}

// Tori cut by one or two tilted planes nearly tangent to the tube's bottom or top, where the
// torus's mesh took a chord the plane cap's mesh takes too, and the two ran it twice each way. ets07's cap is parted
// into three faces of one plane by the line where the second plane meets it, ntc07's into caps of
// both planes: the torus's chord between the line's two ends joined two vertices of the caps,
// neither on an edge the other ends, and was not taken as lying on one meeting (ets07: 6 pairs of
// corners joined by more than two sides at a twentieth of the size, 1 at a thousandth; ntc07: 2
// at a twentieth). ntc06's cap holds a hole of the cut, bridged by the torus's seam edge, whose
// bare chord the plane's mesh joined too (3 at a twentieth). ntt10's planes meet inside the tube
// in two lenses of plane (1 at a hundredth). At the default accuracy ntt32's cut runs through a
// grid line meeting of the torus and back across that line, and the pocket of cut points between
// was closed by the cell's side from the meeting, flat in the plane: the export, VRML and display
// meshes ran a side twice each way.
TEST_F(MeshWatertight, TorusChordsAcrossPlaneCaps)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
ptorus ets07t 41.7273 7.84884; plane ets07p1 0 0 1.57864 -0.136219 -0.179007 0.974372; mkface ets07f1 ets07p1; halfspace ets07h1 ets07f1 -20.2596 -26.6234 146.496; plane ets07p2 0 0 -3.20772 -0.109557 -0.0588929 0.992234; mkface ets07f2 ets07p2; halfspace ets07h2 ets07f2 16.2942 8.75904 -150.781; bcut ets07a ets07t ets07h1; bcut ets07 ets07a ets07h2; out ets07
ptorus ntc06t 34.2322 7.9316; plane ntc06p1 0 0 -0.63221 0.19605 -0.09616 1; mkface ntc06f1 ntc06p1; halfspace ntc06h1 ntc06f1 0 0 500; bcut ntc06 ntc06t ntc06h1; out ntc06
ptorus ntc07t 36.7480 10.2564; plane ntc07p1 0 0 0.18017 0.24683 0.16050 1; mkface ntc07f1 ntc07p1; halfspace ntc07h1 ntc07f1 0 0 500; plane ntc07p2 0 0 -3.93442 0.16164 0.07288 1; mkface ntc07f2 ntc07p2; halfspace ntc07h2 ntc07f2 0 0 -500; bcut ntc07a ntc07t ntc07h1; bcut ntc07 ntc07a ntc07h2; out ntc07
ptorus ntt10t 40.4520 12.1844; plane ntt10p1 0 0 -1.55514 0.06259 -0.34679 1; mkface ntt10f1 ntt10p1; halfspace ntt10h1 ntt10f1 0 0 -500; plane ntt10p2 0 0 2.33733 -0.13934 -0.34892 1; mkface ntt10f2 ntt10p2; halfspace ntt10h2 ntt10f2 0 0 500; bcut ntt10a ntt10t ntt10h1; bcut ntt10 ntt10a ntt10h2; out ntt10
ptorus ntt32t 30.5686 7.8519; plane ntt32p1 0 0 -1.58655 -0.32132 0.08582 1; mkface ntt32f1 ntt32p1; halfspace ntt32h1 ntt32f1 0 0 -500; bcut ntt32 ntt32t ntt32h1; out ntt32
)");
    ASSERT_EQ(sources.size(), 5u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// Tori cut by a plane nearly tangent to the tube, whose cap is a long thin lens. Near the lens's
// narrow tip the cap's p-curve runs off the edge along it, and the plane normal to the edge at an
// edge point crossed the p-curve first on the tip's other branch: the cap's outline took that
// point a lens's width off and crossed itself (tx224: the closing mended 8 sides and left 3 open
// at the default accuracy, from STEP and through our XT; nt23, of a seeded family of 40 such
// cuts: 7 sides left open at the default accuracy from STEP). Each is held from STEP at every
// setting and through our XT and SAT at the default accuracy.
TEST_F(MeshWatertight, TorusCapsWithNarrowTips)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
ptorus tx224t 30.6569 3.63132; plane tx224p1 0 0 1.1405 0.233717 -0.421521 0.876183; mkface tx224f1 tx224p1; halfspace tx224h1 tx224f1 24.0412 -43.3596 91.2688; plane tx224p2 6.90644 -29.8688 -3.33263 0.0123422 0.0145626 0.999818; mkface tx224f2 tx224p2; halfspace tx224h2 tx224f2 5.63686 -31.3668 -106.179; bcut tx224a tx224t tx224h1; bcut tx224 tx224a tx224h2; out tx224
ptorus nt23t 39.3841 5.91429; plane nt23p1 0.145466 -39.3839 -5.96827 0.0121114 -0.0157473 0.999803; mkface nt23f1 nt23p1; halfspace nt23h1 nt23f1 -1.50042 -37.2439 -141.837; bcut nt23 nt23t nt23h1; out nt23
)");
    ASSERT_EQ(sources.size(), 2u);
    for (const Source& s : sources) {
        checkSource(s, tol, dir);
        checkThroughXtAndSat(s, tol, dir, std::span<const Setting>(kSettings, 2));
    }
}

// Tori cut by a plane that dips a few thousandths below the tube's outer equator, where the
// torus's seam runs: the torus below the seam is a sliver face of its own. Read back from our XT,
// whose lengths are metres, the dip's p-curve was fitted straight onto the seam under a fixed
// 3-D limit of a ten-thousandth of a unit, the sliver had no area in its parameters and was left
// out of the mesh, and the closing mended the hole (qtc02: 5 sides, stc06: 7). dq01 and dq12 are
// of a seeded family of 30 planes whose trace cuts a short chord off the outer equator, 12 of
// which lost their sliver face so.
TEST_F(MeshWatertight, TorusCutsDippingBelowTheSeamThroughXt)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
ptorus qtc02t 7.21628 4.96023; plane qtc02p -3.08899 -6.52172 4.13192 -0.473885 -0.159969 0.865935; mkface qtc02f qtc02p; halfspace qtc02h qtc02f 14.2218 -0.678122 -27.5003; bcut qtc02 qtc02t qtc02h; out qtc02
ptorus stc06t 23.2927 6.92792; plane stc06p 2.04708 23.2026 0.793862 0.0185861 0.112003 0.993534; mkface stc06f stc06p; halfspace stc06h stc06f 0.36202 13.0482 -89.2818; bcut stc06 stc06t stc06h; out stc06
ptorus dq01t 12.126 5.4126; plane dq01p 8.78491 15.1623 0 0.162452 0.280383 0.946042; mkface dq01f dq01p; halfspace dq01h dq01f 0.237348 0.409649 -49.7768; bcut dq01 dq01t dq01h; out dq01
ptorus dq12t 6.21373 1.95252; plane dq12p -2.36493 -7.81462 0 0.22483 0.742921 0.630492; mkface dq12f dq12p; halfspace dq12h dq12f 3.14311 10.386 15.4463; bcut dq12 dq12t dq12h; out dq12
)");
    ASSERT_EQ(sources.size(), 4u);
    for (const Source& s : sources) {
        checkSource(s, tol, dir, std::span<const Setting>(kSettings, 2));
        checkThroughXtAndSat(s, tol, dir);
    }
}

// Tori cut near a plane that touches the tube, at the default accuracy too (the display's fineness,
// no refinement). A cut dipping into a torus cell and back out through one side made a pocket of
// points all on the cut, closed by the cell's side: its triangles lay in the plane, on the plane's
// own (tc08, tc12, tw02's display); the cells on both sides of such a side now take the surface's
// point over its middle. Near a cut's sharp tip the search for a curve point on the plane's p-curve
// went back past the tip to the other branch, and the plane's outline crossed itself (tw11: 4
// sides left open). Across tw29's waist a torus cell's inner side joined two points of the cut, as
// the plane's mesh did: it is turned to the cell's other diagonal.
TEST_F(MeshWatertight, DrawnTorusCutsAtTheDefaultAccuracy)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
ptorus tc08t 7.29291 2.4403; plane tc08p 4.68931 5.58542 1.95635 0.0762723 -0.160319 0.984114; mkface tc08f tc08p; halfspace tc08h tc08f 2.46218 10.2667 -26.7794; bcut tc08 tc08t tc08h; out tc08
ptorus tc12t 13.9979 6.25405; plane tc12p 13.9719 0.85256 5.07035 -0.081247 -0.502268 0.860886; mkface tc12f tc12p; halfspace tc12h tc12f 18.9081 31.3683 -47.2335; bcut tc12 tc12t tc12h; out tc12
ptorus t11 20.848 6.13; plane p11 0 0 15.2062 -0.2353 1.1618 1; mkface f11 p11; halfspace h11 f11 0 0 -500; bcut tw11 t11 h11; out tw11
ptorus t2 22.974 13.29; plane p2 0 0 -10.0973 -0.7869 1.2628 1; mkface f2 p2; halfspace h2 f2 0 0 -500; bcut tw02 t2 h2; out tw02
ptorus t29 28.838 9.243; plane p29 0 0 -33.0326 -1.2794 1.2766 1; mkface f29 p29; halfspace h29 f29 0 0 -500; bcut tw29 t29 h29; out tw29
)");
    ASSERT_EQ(sources.size(), 5u);
    for (const Source& s : sources) {
        checkSource(s, tol, dir);
        Source xt;
        if (writtenAs(s, dir, xt)) checkSource(xt, tol, dir, std::span<const Setting>(kSettings, 2));
    }
}

// Thin pieces of large curved faces at the default accuracy, whose meshes are the display's grids
// (each following its surface's own extent): small caps of spheres, slices off the top of a
// torus's tube, profiles turned about an axis whose curved side bulges out or in. The chords lay
// under the faces by a fair share of the pieces' thickness, 1 to 4.5 % of the volume (bsc02 -3.5 %,
// drv02 -3.6 %, irv02 +1.5 %); such a body is meshed again at the accuracy its volume needs. With
// them a seeded family of caps and slices from a hundredth to a fifth of the radius thick.
TEST_F(MeshWatertight, ThinPiecesOfLargeCurvedFacesAtTheDefaultAccuracy)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    std::string script = R"(
psphere bsc02s 10.1129; plane bsc02p0 0 0 9.85818 -0.0477726 -0.115881 0.992114; mkface bsc02f0 bsc02p0; halfspace bsc02h0 bsc02f0 1.44936 3.51568 -20.2412; bcut bsc02 bsc02s bsc02h0; out bsc02
psphere bsc11s 36.718; plane bsc11p0 -20.9094 -5.50732 -12.202 -0.842176 -0.22182 -0.491463; mkface bsc11f0 bsc11p0; halfspace bsc11h0 bsc11f0 71.8597 18.9271 41.9347; bcut bsc11 bsc11s bsc11h0; out bsc11
ptorus gt24t 30.9668 13.065; plane gt24p -30.1427 7.09686 -11.9758 0.0154649 -0.021396 0.999651; mkface gt24f gt24p; halfspace gt24h gt24f -28.0998 4.27055 120.074; bcut gt24 gt24t gt24h; out gt24
ptorus etc10t 26.5631 18.1777; plane etc10p -21.3626 15.7872 15.3106 -0.24167 0.0904897 0.96613; mkface etc10f etc10p; halfspace etc10h etc10f 11.0748 3.64144 -114.365; bcut etc10 etc10t etc10h; out etc10
beziercurve drv02bz 4 25.3123 0 0 24.5405 0 9.32885 22.5355 0 18.6577 20.5773 0 27.9866; mkedge drv02e1 drv02bz; polyline drv02pl 20.5773 0 27.9866 12.4117 0 27.9866 12.4117 0 0 25.3123 0 0; wire drv02w drv02e1 drv02pl; mkplane drv02f drv02w; revol drv02 drv02f 0 0 0 0 0 1 200.825; out drv02
beziercurve irv02bz 4 22.0283 0 0 19.0221 0 6.32105 18.0076 0 12.6421 18.7615 0 18.9632; mkedge irv02e1 irv02bz; polyline irv02pl 18.7615 0 18.9632 10.6422 0 18.9632 10.6422 0 0 22.0283 0 0; wire irv02w irv02e1 irv02pl; mkplane irv02f irv02w; revol irv02 irv02f 0 0 0 0 0 1 232.136; out irv02
)";
    std::mt19937 draw(20261217u);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (double(draw()) / 4294967296.0); };
    const double thickness[] = {0.01, 0.02, 0.05, 0.1, 0.2};
    for (int i = 0; i < 5; ++i) {
        // A cap of the sphere beyond a plane a share of the radius below its top, the plane
        // tilted; the halfspace on the centre's side is cut away.
        const double R = uniform(2.0, 60.0), theta = uniform(0.0, 3.0), phi = uniform(0.0, 6.28);
        const double n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
        const double d = R * (1 - thickness[i]);
        char line[400];
        std::snprintf(line, sizeof line,
                      "psphere cs%d %.4f; plane cp%d %.5f %.5f %.5f %.5f %.5f %.5f; mkface cf%d cp%d; halfspace ch%d "
                      "cf%d %.4f %.4f %.4f; bcut cap%d cs%d ch%d; out cap%d\n",
                      i, R, i, d * n[0], d * n[1], d * n[2], n[0], n[1], n[2], i, i, i, i, -R * n[0], -R * n[1],
                      -R * n[2], i, i, i, i);
        script += line;
        // A slice off the top of a torus's tube, the plane tilted a little.
        const double tR = uniform(5.0, 40.0), tr = tR * uniform(0.05, 0.6), a = uniform(-0.05, 0.05),
                     b = uniform(-0.05, 0.05);
        std::snprintf(line, sizeof line,
                      "ptorus tt%d %.4f %.4f; plane tp%d 0 0 %.4f %.4f %.4f 1; mkface tf%d tp%d; halfspace th%d tf%d "
                      "0 0 -500; bcut slice%d tt%d th%d; out slice%d\n",
                      i, tR, tr, i, tr * (1 - 2 * thickness[i]), a, b, i, i, i, i, i, i, i, i);
        script += line;
    }
    const std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), 16u);
    for (const Source& s : sources) {
        checkSource(s, tol, dir, std::span<const Setting>(kSettings, 2));
        Source xt;
        if (writtenAs(s, dir, xt)) checkSource(xt, tol, dir, std::span<const Setting>(kSettings, 2));
    }
}

// Tori cut by a slab across both their seams: the torus face's one loop runs round the parameter
// rectangle along both seams (the caps' pieces bulging in). The STEP reader read the side of the
// face where the two seams cross at right angles and turned the loop about on rounding noise; the
// turned loop was taken for a hole and the whole rectangle added round it: the face came out on the
// caps cut away, a negative volume, hundreds of sides open or used twice (km1 -1753 for 3227).
// Through our XT and SAT, which write no seams, the loop closer made the cap crossing the seam the
// face, the other cap a face of its own, and with both caps across seams ran out of steps: a plane
// face came back turned over, every side of it open (-37 to -47 %). kk075's top cap keeps clear of
// the seams; the ks family turns the torus about its axis before the cuts, its seam within 25
// degrees of where it was.
TEST_F(MeshWatertight, TorusSlabsAcrossBothSeams)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    std::string script = R"(
proc slab {name R r top bottom {turn 0}} {
    ptorus ${name}t $R $r
    trotate ${name}t 0 0 0 0 0 1 $turn
    plane ${name}p1 {*}$top; mkface ${name}f1 ${name}p1; halfspace ${name}h1 ${name}f1 0 0 [expr 50 * $R]
    plane ${name}p2 {*}$bottom; mkface ${name}f2 ${name}p2; halfspace ${name}h2 ${name}f2 0 0 [expr -50 * $R]
    bcut ${name}a ${name}t ${name}h1; bcut $name ${name}a ${name}h2; out $name
}
slab km1 10 5 {0 0 2 -0.34202 0 0.939693} {-5 0 -4.8 -0.0871557 0 0.996195}
slab km9 10 5 {0 0 3 -0.5 0 0.866025} {-5 0 -4.8 -0.0871557 0 0.996195}
slab kk075 10 5 {0 0 2 -0.34202 0 0.939693} {10 0 -4.8 -0.0871557 0 0.996195}
slab tw203 10.2789 4.91608 {0 0 2.21896 -0.35722 -0.227272 0.905948} {-7.17876 7.35664 -4.80914 -0.0523344 -0.0705844 0.996132}
slab tw203s45 10.2789 4.91608 {0 0 2.21896 -0.35722 -0.227272 0.905948} {-7.17876 7.35664 -4.80914 -0.0523344 -0.0705844 0.996132} 45
slab tw214 39.2035 19.8165 {0 0 11.3973 -0.251904 0.0261234 0.9674} {-7.7298 38.4339 -18.3668 -0.0852936 -0.00876661 0.996317}
slab tx203 43.3771 6.5734 {0 0 3.03625 -0.137827 0.0691424 0.98804} {27.8853 33.2262 -6.01743 -0.200121 0.00481013 0.979759}
)";
    // km1 scaled, its top plane tilted 17-24 degrees and 1.8-2.6 above the middle, its lower one
    // leaning 3-7 degrees and 4.7-4.85 below, the torus turned up to 25 degrees either way.
    std::mt19937 draw(20261217u);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (double(draw()) / 4294967296.0); };
    for (int i = 0; i < 6; ++i) {
        const double s = uniform(0.5, 4.0), turn = uniform(-25.0, 25.0), tilt = uniform(17.0, 24.0) * M_PI / 180,
                     z = uniform(1.8, 2.6), lean = uniform(3.0, 7.0) * M_PI / 180, below = uniform(4.7, 4.85);
        char line[300];
        std::snprintf(line, sizeof line, "slab ks%d %.4f %.4f {0 0 %.4f %.5f 0 %.5f} {%.4f 0 %.4f %.5f 0 %.5f} %.2f\n", i,
                      10 * s, 5 * s, z * s, -std::sin(tilt), std::cos(tilt), -5 * s, -below * s, -std::sin(lean),
                      std::cos(lean), turn);
        script += line;
    }
    const std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), 13u);
    for (const Source& s : sources) {
        checkSource(s, tol, dir);
        for (const char* extension : {".x_t", ".sat"}) {
            Source written;
            if (writtenAs(s, dir, written, extension)) checkSource(written, tol, dir, std::span<const Setting>(kSettings, 2));
        }
    }
}

// Tori with one cap cut off, written to STEP from our reading of DRAW's STEP and from our XT and
// SAT read back. Where the cut keeps clear of the seams as the reader places them, the torus face
// is its natural boundary, seams alone, round the cut's loop: the writer cut that boundary at its
// seams into nothing and wrote the cut's loop alone, which DRAW reads as the cap (km3 -188 for
// 4747, valid). The rows cross DRAW's seams along the tube (u), round it (v), both or none; a
// sphere's and a cylinder's caps across their seams go the writer's other ways. Each written file
// is held to DRAW (one valid solid of the source's volume) and read back by us to a closed mesh.
TEST_F(MeshWatertight, TorusCapsWrittenBackToStep)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
proc cap {name make origin towards} {
    {*}$make; plane ${name}p {*}$origin {*}$towards; mkface ${name}f ${name}p
    halfspace ${name}h ${name}f {*}[lmap o $origin t $towards {expr {$o + 1000 * $t}}]
    bcut $name ${name}t ${name}h; out $name
}
cap km3 {ptorus km3t 10 5} {-5 0 -4.8} {0.0871557 0 -0.996195}
cap tu00 {ptorus tu00t 29.4963 14.0017} {35.999739 -4.987817 -11.332998} {0.061063 0.079321 -0.994977}
cap tv01 {ptorus tv01t 34.7777 19.9143} {-42.386855 29.383420 -2.720920} {-0.774988 0.486276 -0.403645}
cap tuv02 {ptorus tuv02t 29.0838 10.8516} {37.448925 -5.084427 -1.880839} {0.991546 -0.104162 -0.077370}
cap tn03 {ptorus tn03t 8.23318 2.34129} {6.276471 -5.927057 -1.861091} {-0.023936 -0.148727 -0.988589}
cap su00 {psphere su00t 48.2171} {31.276456 4.183968 22.674685} {0.893542 0.437472 0.100998}
cap cu00 {pcylinder cu00t 20.4183 32.5372} {18.263020 2.240424 11.402872} {0.992030 0.125919 -0.004499}
)");
    ASSERT_EQ(sources.size(), 7u);
    std::vector<std::pair<const Source*, fs::path>> written;
    for (const Source& s : sources) {
        std::vector<Source> roads = {s};
        for (const char* extension : {".x_t", ".sat"}) {
            Source through;
            if (writtenAs(s, dir, through, extension)) roads.push_back(through);
        }
        for (const Source& road : roads) {
            Source back;
            if (!writtenAs(road, dir, back, (road.file.extension().string() + ".stp").c_str())) continue;
            written.emplace_back(&s, back.file);
            checkSource(back, tol, dir, std::span<const Setting>(kSettings, 2));
        }
    }
    ASSERT_EQ(written.size(), 3 * sources.size());
    std::string script;
    for (const auto& [source, file] : written)
        script += "stepread {" + file.string() + "} r *\nputs \"BACK [llength [explode r_1 So]] [lindex [vprops r_1 1e-7] 2] "
                  "[string match {*seems to be valid*} [checkshape r_1]]\"\n";
    const std::vector<double> back = qvxtest::keyedNumbers(qvxtest::drawOutput(dir, script), "BACK");
    ASSERT_EQ(back.size(), 3 * written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].second.filename().string());
        const double volume = written[i].first->volume;
        EXPECT_LE(back[3 * i], 1.0) << "solids";
        EXPECT_NEAR(back[3 * i + 1], volume, 0.01 * volume);
        EXPECT_EQ(back[3 * i + 2], 1.0) << "DRAW's check";
    }
}

// A corpus solid at other fineness settings of the document, whose samplings set the grids and
// the edges' points. within: the volume's relative distance allowed (a coarse grid's chords lie
// farther under the curved faces).
struct FinenessCase {
    const char* file;
    float surfaceFineness, curveFineness;
    double within = 0.01;
    const char* mendedBecause = nullptr;
};

class MeshWatertightAtFineness : public MeshWatertight {
protected:
    // Each file held to every rule at the default accuracy, export, VRML and display, pooled and
    // inline, with the peer's volume.
    void checkCases(std::span<const FinenessCase> cases)
    {
        const std::vector<Source> sources = corpusSolids("step");
        int tried = 0;
        for (const FinenessCase& c : cases) {
            const auto s = std::find_if(sources.begin(), sources.end(), [&](const Source& x) { return x.name == c.file; });
            if (s == sources.end()) continue;
            ++tried;
            checkAt(*s, c);
        }
        if (tried == 0) GTEST_SKIP() << "corpus files absent";
    }
    void checkAt(Source source, const FinenessCase& c)
    {
        const Setting atDefault[] = {{0.0, true}, {0.0, false}};
        SCOPED_TRACE("surface fineness " + std::to_string(c.surfaceFineness) + ", curve fineness " +
                     std::to_string(c.curveFineness));
        docData.surfaceFineness = c.surfaceFineness;
        docData.curveFineness = c.curveFineness;
        source.within = c.within;
        source.mendedBecause = c.mendedBecause;
        checkSource(source, tol, dir, atDefault);
    }
};

// A face's corner on its pole's side of the parameters stands at the pole's vertex: a side from it
// to the next point of an edge leaving the pole took none of the points the neighbour put between
// (the closing mended 9 sides of trj3_s1-ct-203's VOL9 and VOL10 at 0.9, 12 of trj5_k1-pe-214 at
// 2). At 0.2 trj5_s1-in-214's coarse grid holds 1.1 % less than the peer's solid. At 5 a thin face
// of trj6_k1-ec-214 has its two edges meet at a vertex on a grid line meeting, which the loop only
// touches: the cell was walked from there round its sides outside the face (4 sides left open).
TEST_F(MeshWatertightAtFineness, CorpusSolidsAtOtherSurfaceFineness)
{
    const FinenessCase cases[] = {{"trj3_s1-ct-203.stp", 0.9f, 0.8f},
                                  {"trj5_k1-pe-214.stp", 2.0f, 0.8f},
                                  {"trj5_s1-in-214.stp", 0.2f, 0.8f, 0.015},
                                  {"trj6_k1-ec-214.stp", 5.0f, 0.8f}};
    checkCases(cases);
}

// A sphere's meridians crossing a cut that passes 0.0024 beside the pole (trj4_s1-ai-214): the
// p-curve runs nearer the pole than the edge, several crossings in a row kept use parameters
// behind the projected ones, and the edge's points went back and forth: the export meshes ran 87
// pairs of corners (0.9) and 169 (2) three times or more each way. The edge parameters now rise
// along the walk. The sphere's cell still holds a triangle of three points on the cut beside its
// vertex, flat once written, whose sides the closing mends (4 at 0.9, 6 at 2).
TEST_F(MeshWatertightAtFineness, CorpusSolidsWithCutsBesideAPole)
{
    const char* flat = "a sphere's triangle of three points on a cut beside its pole is flat once written";
    const FinenessCase cases[] = {{"trj4_s1-ai-214.stp", 0.9f, 0.8f, 0.01, flat},
                                  {"trj4_s1-ai-214.stp", 2.0f, 0.8f, 0.01, flat}};
    checkCases(cases);
}

// An edge running along a grid line of its face (linkrods' B-spline faces at the ends of a rod,
// a torus's equator between two faces) meets the line's crossing at its end vertex, where the
// next edge's p-curve starts a hair off the line (0.0018 of a cell 0.0167 wide; 1.5e-5): the
// cell's ring stepped off the line to the vertex and back, and the kernel cut that spike at a
// point no neighbour had, leaving the vertex out (linkrods' export: the closing mended 21 sides
// and left 17 open at 2, 22 at 5). And a cell beside the loop, inside but for a crossing on its
// side, took the surface point at a corner the loop runs through instead of the loop's exact
// point there, 0.0004 off the edge (4 sides mended at 2). The display's rings keep the
// neighbour's points at the place of a vertex or of the face's own crossing, which its p-curve
// put across the cell's line by 3-7 % of the cell: the ring crossed the line and back (5 sides
// open at 2, 3 at 5). They go onto the cell's side now.
TEST_F(MeshWatertightAtFineness, CorpusSolidsWithEdgesAlongGridLines)
{
    const FinenessCase cases[] = {{"linkrods.step", 2.0f, 0.8f}, {"linkrods.step", 5.0f, 0.8f}};
    checkCases(cases);
}

// Tori cut by planes across their outer equator, which DRAW makes an edge between two faces of
// the torus: at surface fineness 5 the cut of a and g met the equator where the cut's p-curve
// started 1.5e-5 off the grid line the equator runs along (4 sides left open each).
TEST_F(MeshWatertightAtFineness, DrawnTorusCutsAcrossTheEquator)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const struct {
        const char* name;
        const char* plane;
    } cuts[] = {{"a", "0 0 2 0.3 0.2 1"},   {"b", "0 0 2 0.2 -0.3 1"},  {"c", "0 0 1 0.1 0.4 1"},
                {"d", "0 0 3 -0.25 0.15 1"}, {"e", "0 0 2.5 0.35 0.1 1"}, {"f", "0 0 1.5 -0.1 -0.3 1"},
                {"g", "0 0 4 0.3 0.3 1"},   {"h", "0 0 0.5 0.05 0.3 1"}};
    std::string script;
    for (const auto& c : cuts)
        script += std::string("ptorus t 20 6; plane p ") + c.plane +
                  "; mkface f p; halfspace h f 0 0 -50; bcut equator" + c.name + " t h; out equator" + c.name + "\n";
    const std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), std::size(cuts));
    for (const Source& s : sources)
        for (const float fineness : {2.0f, 5.0f}) checkAt(s, {s.name.c_str(), fineness, 0.8f});
}

// Where a seam runs into a pole, the cells on both sides of the seam fanned the pole to the seam's
// points and covered the same slivers both ways (bug32596_abc_0_13's Face97 at 2.5). A triangle of
// a pole corner and two points of an edge leaving the pole, which the neighbour made too, was not
// turned away: the display ran its sides twice each way (PRO7071's FAC14 52 sides, trj5_s1-in-214's
// Face22, Face30 and Face32).
TEST_F(MeshWatertightAtFineness, CorpusSolidsAtOtherCurveFineness)
{
    const FinenessCase cases[] = {{"bug32596_abc_0_13.step", 0.65f, 2.5f},
                                  {"PRO7071.stp", 0.65f, 2.5f},
                                  {"trj5_s1-in-214.stp", 0.65f, 2.5f}};
    checkCases(cases);
}

// The table holds the display's triangles at the default accuracy alone: the display meshes at
// the document's fineness, and an export accuracy set in the options or the batch leaves every
// triangle of it where it was (a torus, and B-spline faces).
TEST_F(MeshWatertight, DisplayMeshesAreTheSameAtEveryAccuracy)
{
    int tried = 0;
    for (const char* name : {"sat/torus_v400.sat", "step/linkrods.step"}) {
        const fs::path file = qvxtest::corpusFile(name);
        if (file.empty() || !fs::exists(file)) continue;
        ++tried;
        SCOPED_TRACE(name);
        const std::map<SpTdbBODY*, int> bodies = preparedBodies(file, tol);
        ASSERT_FALSE(bodies.empty());
        for (const auto& entry : bodies) {
            const std::vector<std::vector<double>> atDefault = displayTriangles(entry.first, true, tol);
            for (const Setting& s : kSettings) {
                if (s.fraction == 0.0) continue;
                tessellationSettings.tessellationAccuracy = s.fraction * SpTdbBODY::largestExtent(entry.first);
                EXPECT_TRUE(displayTriangles(entry.first, s.pool, tol) == atDefault)
                    << qvxtest::entityName(entry.first) << " at " << s.fraction << (s.pool ? " pooled" : " inline");
            }
            tessellationSettings.tessellationAccuracy = -1.0;
        }
    }
    if (tried == 0) GTEST_SKIP() << "corpus files absent";
}

// Thin rods, a needle and a thin ring alone, and thin pins, cones and bores fused into or cut from
// a box, of radii from a thousandth to a hundredth of the size: at a hundredth and a thousandth
// of the size their circles bend less than the accuracy. A grid cell across a whole turn joined
// the two sides of the seam by a diagonal along the seam, which folded two triangles onto two
// others there.
TEST_F(MeshWatertight, ThinConesAndCylinders)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::string script = R"(
pcylinder rod 0.3 100; out rod
pcone needle 0.5 0 100; out needle
pcone taper 0.25 0.23 100; trotate taper 0 0 0 0 1 0 90; out taper
ptorus thinring 20 0.1; out thinring
box b1 100 60 40; pcylinder p1 0.2 20; ttranslate p1 30 30 40; bfuse pinfuse b1 p1; out pinfuse
box b2 100 60 40; pcylinder p2 0.3 60; ttranslate p2 50 30 -10; bcut borecut b2 p2; out borecut
box b3 100 60 40; pcone k3 0.5 0.3 10; trotate k3 0 0 0 0 1 0 90; ttranslate k3 100 30 20; bfuse conefuse b3 k3; out conefuse
box b4 100 60 40; pcone k4 0.8 0.1 20; ttranslate k4 70 20 25; bcut conecut b4 k4; out conecut
box b5 100 60 40; pcylinder p5 0.5 80; trotate p5 0 0 0 1 1 0 35; ttranslate p5 40 30 -20; bfuse slantpin b5 p5; out slantpin
box b6 100 60 40; pcylinder p6 0.1 30; trotate p6 0 0 0 1 0 0 90; ttranslate p6 20 70 10; bcut tinybore b6 p6; out tinybore
)";
    const std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), 10u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// Cylinders and cones (narrowing and flaring) cut by planes tilted up to 55 degrees, and fused with
// or notched by boxes turned about slanting axes; boxes whose edges are filleted with a radius of
// their own each (the corners' patches join three different radii), all twelve or some; Bezier
// profiles revolved whole and through 204 degrees and drawn into a prism, and two arcs revolved
// into a ring; a sphere touching a plate at one point and a cone standing on a cylinder on a box.
// The figures were drawn at random once and are kept as drawn. DRAW's gcarc makes its arc and
// still reports an error in a batch run: it is caught.
TEST_F(MeshWatertight, DrawnConesFilletsAndRevolutions)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::string script = R"(
pcylinder cyltiltcutc 16.4882 42.4062; plane cyltiltcutp 0 0 29.2369 -0.769523 0.276966 0.575434; mkface cyltiltcutf cyltiltcutp; halfspace cyltiltcuth cyltiltcutf -135.962 48.9352 130.906; bcut cyltiltcut cyltiltcutc cyltiltcuth; out cyltiltcut
pcone conetiltcutc 15.7124 5.24684 53.5892; plane conetiltcutp 0 0 19.1507 -0.280614 -0.182185 0.942372; mkface conetiltcutf conetiltcutp; halfspace conetiltcuth conetiltcutf -58.3409 -37.8771 215.074; bcut conetiltcut conetiltcutc conetiltcuth; out conetiltcut
pcone conesteepcutc 11.9665 3.69878 22.2232; plane conesteepcutp 0 0 8.11888 -0.67933 -0.0863784 0.728731; mkface conesteepcutf conesteepcutp; halfspace conesteepcuth conesteepcutf -69.6784 -8.85977 82.8644; bcut conesteepcut conesteepcutc conesteepcuth; out conesteepcut
pcone flaretiltcutc 19.4394 25.486 52.642; plane flaretiltcutp 0 0 39.6959 -0.0314157 0.579475 0.814384; mkface flaretiltcutf flaretiltcutp; halfspace flaretiltcuth flaretiltcutf -6.79347 125.308 215.802; bcut flaretiltcut flaretiltcutc flaretiltcuth; out flaretiltcut
pcylinder cylboxfusec 5.53249 13.4123; box cylboxfuseb 5.76655 8.63005 8.41872; trotate cylboxfuseb 0 0 0 -0.309147 -0.0695382 0.948468 58.8174; ttranslate cylboxfuseb 2.0289 -1.72328 1.62961; bfuse cylboxfuse cylboxfusec cylboxfuseb; out cylboxfuse
pcylinder cylboxcutc 5.43428 15.081; box cylboxcutb 3.44154 7.68729 13.5168; trotate cylboxcutb 0 0 0 -0.361295 0.489437 0.793674 46.5761; ttranslate cylboxcutb -1.4325 -2.42714 7.79492; bcut cylboxcut cylboxcutc cylboxcutb; out cylboxcut
pcone coneboxfusec 9.22983 6.28999 36.9225; box coneboxfuseb 10.6525 8.04224 18.3285; trotate coneboxfuseb 0 0 0 0.978943 0.000392211 0.204133 70.7505; ttranslate coneboxfuseb -2.00701 -4.55452 16.1392; bfuse coneboxfuse coneboxfusec coneboxfuseb; out coneboxfuse
pcone flareboxfusec 18.602 22.3903 49.3057; box flareboxfuseb 17.7898 20.6286 33.9184; trotate flareboxfuseb 0 0 0 0.00296476 0.349119 0.937074 25.864; ttranslate flareboxfuseb 2.11739 7.37335 18.1214; bfuse flareboxfuse flareboxfusec flareboxfuseb; out flareboxfuse
pcone coneboxcutc 9.05982 10.7086 27.7079; box coneboxcutb 12.7453 15.771 15.9218; trotate coneboxcutb 0 0 0 -0.48325 0.625324 0.612731 42.555; ttranslate coneboxcutb -4.42727 -0.939239 7.50442; bcut coneboxcut coneboxcutc coneboxcutb; out coneboxcut
pcone conenotchc 13.6863 6.72026 48.8604; box conenotchb 13.6552 13.4472 43.5978; trotate conenotchb 0 0 0 -0.461811 0.691435 0.555561 41.7495; ttranslate conenotchb -1.01979 0.268261 21.1976; bcut conenotch conenotchc conenotchb; out conenotch
box varfilletsb 9.5433 21.6388 23.8223; explode varfilletsb e; blend varfillets varfilletsb 1.93919 varfilletsb_1 1.87307 varfilletsb_2 2.53203 varfilletsb_3 0.671341 varfilletsb_4 1.69124 varfilletsb_5 2.58523 varfilletsb_6 0.576305 varfilletsb_7 2.73837 varfilletsb_8 2.81082 varfilletsb_9 1.02856 varfilletsb_10 2.86186 varfilletsb_11 0.852572 varfilletsb_12; out varfillets
box varfillets2b 39.064 28.9184 43.6874; explode varfillets2b e; blend varfillets2 varfillets2b 6.32589 varfillets2b_1 2.97081 varfillets2b_2 7.25151 varfillets2b_3 4.62244 varfillets2b_4 8.12642 varfillets2b_5 6.3283 varfillets2b_6 3.28853 varfillets2b_7 7.45079 varfillets2b_8 4.14126 varfillets2b_9 2.99399 varfillets2b_10 6.12633 varfillets2b_11 5.04213 varfillets2b_12; out varfillets2
box somefilletsb 28.8565 23.6673 8.18416; explode somefilletsb e; blend somefillets somefilletsb 1.67532 somefilletsb_1 1.32436 somefilletsb_2 1.20057 somefilletsb_3 1.41327 somefilletsb_5 0.696821 somefilletsb_7 1.20044 somefilletsb_8 0.973707 somefilletsb_11 2.33081 somefilletsb_12; out somefillets
beziercurve bezierrevolbz 4 20.7124 0 0 20.941 0 6.45757 23.4498 0 12.9151 18.8899 0 19.3727; mkedge bezierrevole1 bezierrevolbz; polyline bezierrevolpl 18.8899 0 19.3727 17.3878 0 19.3727 17.3878 0 0 20.7124 0 0; wire bezierrevolw bezierrevole1 bezierrevolpl; mkplane bezierrevolf bezierrevolw; revol bezierrevol bezierrevolf 0 0 0 0 0 1 360; out bezierrevol
beziercurve bezierpartrevolbz 4 23.8712 0 0 34.7243 0 6.91442 32.1254 0 13.8288 22.1359 0 20.7433; mkedge bezierpartrevole1 bezierpartrevolbz; polyline bezierpartrevolpl 22.1359 0 20.7433 11.1033 0 20.7433 11.1033 0 0 23.8712 0 0; wire bezierpartrevolw bezierpartrevole1 bezierpartrevolpl; mkplane bezierpartrevolf bezierpartrevolw; revol bezierpartrevol bezierpartrevolf 0 0 0 0 0 1 203.881; out bezierpartrevol
point arcrevolq1 17.3642 0 0; point arcrevolq2 17.8649 0 3.74067; point arcrevolq3 17.3642 0 7.48135; point arcrevolq4 13.2827 0 7.48135; point arcrevolq5 11.794 0 3.74067; point arcrevolq6 13.2827 0 0; catch {gcarc arcrevola cir arcrevolq1 arcrevolq2 arcrevolq3}; catch {gcarc arcrevolb cir arcrevolq4 arcrevolq5 arcrevolq6}; mkedge arcrevole1 arcrevola; mkedge arcrevole2 arcrevolb; polyline arcrevoll1 17.3642 0 7.48135 13.2827 0 7.48135; polyline arcrevoll2 13.2827 0 0 17.3642 0 0; wire arcrevolw arcrevole1 arcrevoll1 arcrevole2 arcrevoll2; mkplane arcrevolf arcrevolw; revol arcrevol arcrevolf 0 0 0 0 0 1 360; out arcrevol
beziercurve bezierprismbz 4 0 0 0 6.56535 -1.48927 0 10.4211 1.69822 0 17.0046 0 0; mkedge bezierprisme1 bezierprismbz; polyline bezierprismpl 17.0046 0 0 17.0046 9.28405 0 0 9.68043 0 0 0 0; wire bezierprismw bezierprisme1 bezierprismpl; mkplane bezierprismf bezierprismw; prism bezierprism bezierprismf 0 0 28.5725; out bezierprism
box pointtoucha 20 20 5; psphere pointtouchb 6.91932; ttranslate pointtouchb 10 10 11.9193; pcylinder pointtouchc 3 10; ttranslate pointtouchc 3 3 -10; compound pointtoucha pointtouchb pointtouchc pointtouch; out pointtouch
pcylinder stackedpartsa 8 10; pcone stackedpartsb 8 3 6; ttranslate stackedpartsb 0 0 10; box stackedpartsd -8 -8 -14 16 16 10; compound stackedpartsa stackedpartsb stackedpartsd stackedparts; out stackedparts
)";
    const std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), 19u);
    for (const Source& s : sources) checkSource(s, tol, dir);
}

// Fillets of different radii meeting at corners, where a corner's patch meets the planes beside it
// along short edges: boxes with a radius of their own on each edge, the fillets at the apex of a
// four- and a five-sided pyramid, fillets beside chamfers and chamfers beside fillets, and a box
// with a corner cut off, filleted on all fifteen edges. fb02's patch meets its top plane along an
// edge 0.37 long that the patch's grid lines cross every 0.002, and the plane's p-curve holds the
// edge only to 0.003: the places found on it for those points came out of order, the plane's ring
// crossed itself, and the closing mended 8 sides at the default accuracy (read from STEP, XT and
// SAT alike). fb13's and fb14's radii lie near each other: a corner patch there has a side
// collapsed into a vertex, and at a thousandth of the size its sides from the grid lines' points
// at that vertex skipped the points its fillets put on their edges beside it (6 sides mended)
// until those points stood at the vertex.
TEST_F(MeshWatertight, FilletsMeetingAtCorners)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::string script = R"(
box fb02b 42.5631 18.8745 35.4983; explode fb02b e; blend fb02 fb02b 3.59019 fb02b_1 4.68554 fb02b_2 5.05363 fb02b_3 1.21743 fb02b_4 1.37788 fb02b_5 3.84236 fb02b_6 3.50557 fb02b_7 2.66856 fb02b_8 1.90797 fb02b_9 4.3036 fb02b_10 3.75409 fb02b_11 5.02199 fb02b_12; out fb02
box fb03b 27.6723 27.4934 46.1148; explode fb03b e; blend fb03 fb03b 6.9977 fb03b_1 2.9356 fb03b_2 6.6574 fb03b_3 7.4111 fb03b_4 6.5704 fb03b_5 0.996 fb03b_6 7.5619 fb03b_7 2.6088 fb03b_8 6.3172 fb03b_9 1.9994 fb03b_10 4.789 fb03b_11 3.5822 fb03b_12; out fb03
box fb04b 38.209 41.21 44.0901; explode fb04b e; blend fb04 fb04b 9.0841 fb04b_1 9.4919 fb04b_2 7.0691 fb04b_3 6.2261 fb04b_4 8.615 fb04b_5 7.0852 fb04b_6 8.7429 fb04b_7 4.7962 fb04b_8 10.2795 fb04b_9 9.6533 fb04b_10 3.0173 fb04b_11 8.7405 fb04b_12; out fb04
box fb05b 32.8298 34.9605 42.4483; explode fb05b e; blend fb05 fb05b 6.5104 fb05b_1 6.4746 fb05b_2 8.2259 fb05b_3 2.2305 fb05b_4 1.5418 fb05b_5 3.3357 fb05b_6 3.9299 fb05b_7 2.0619 fb05b_8 1.3338 fb05b_9 4.9459 fb05b_10 8.0421 fb05b_11 7.3677 fb05b_12; out fb05
box fb06b 29.3506 45.1364 34.3997; explode fb06b e; blend fb06 fb06b 5.1382 fb06b_1 1.3289 fb06b_2 3.2089 fb06b_3 3.6804 fb06b_4 1.4819 fb06b_5 3.5615 fb06b_6 5.2673 fb06b_7 1.4888 fb06b_8 2.873 fb06b_9 6.566 fb06b_10 3.8154 fb06b_11 5.6653 fb06b_12; out fb06
box fb07b 17.9353 19.7387 41.9773; explode fb07b e; blend fb07 fb07b 3.9502 fb07b_1 1.0239 fb07b_2 3.323 fb07b_3 3.9987 fb07b_4 3.9333 fb07b_5 3.8893 fb07b_6 4.1155 fb07b_7 2.262 fb07b_8 3.2817 fb07b_9 1.72 fb07b_10 2.9803 fb07b_11 3.9029 fb07b_12; out fb07
box fb08b 44.3961 40.0553 37.948; explode fb08b e; blend fb08 fb08b 2.1951 fb08b_1 9.7374 fb08b_2 4.801 fb08b_3 9.35 fb08b_4 1.8184 fb08b_5 6.7749 fb08b_6 5.8193 fb08b_7 10.2944 fb08b_8 8.3842 fb08b_9 5.958 fb08b_10 8.1108 fb08b_11 5.5131 fb08b_12; out fb08
box fb09b 48.0412 18.3978 47.3715; explode fb09b e; blend fb09 fb09b 4.7582 fb09b_1 1.8901 fb09b_2 3.8839 fb09b_3 4.3519 fb09b_4 3.7855 fb09b_5 4.7906 fb09b_6 3.0215 fb09b_7 2.7255 fb09b_8 4.9977 fb09b_9 2.8755 fb09b_10 3.4254 fb09b_11 4.3374 fb09b_12; out fb09
box fb10b 15.6414 21.7463 36.8915; explode fb10b e; blend fb10 fb10b 1.7118 fb10b_1 3.6452 fb10b_2 2.5017 fb10b_3 4.0837 fb10b_4 2.3681 fb10b_5 1.2962 fb10b_6 3.0686 fb10b_7 0.8773 fb10b_8 3.2805 fb10b_9 1.8936 fb10b_10 1.6508 fb10b_11 1.0881 fb10b_12; out fb10
box fb11b 30.2098 38.9422 39.6649; explode fb11b e; blend fb11 fb11b 7.3256 fb11b_1 4.3564 fb11b_2 6.1526 fb11b_3 5.0138 fb11b_4 1.0556 fb11b_5 4.2533 fb11b_6 6.0366 fb11b_7 1.5047 fb11b_8 1.8465 fb11b_9 8.1794 fb11b_10 6.3262 fb11b_11 3.2744 fb11b_12; out fb11
box fb12b 21.3809 46.3948 36.4767; explode fb12b e; blend fb12 fb12b 3.0923 fb12b_1 4.2237 fb12b_2 5.4181 fb12b_3 0.8821 fb12b_4 1.5058 fb12b_5 1.2634 fb12b_6 5.3082 fb12b_7 0.9516 fb12b_8 0.9357 fb12b_9 5.6002 fb12b_10 1.7378 fb12b_11 0.764 fb12b_12; out fb12
box fb13b 24.0966 38.5839 36.9644; explode fb13b e; blend fb13 fb13b 4.6292 fb13b_1 4.3514 fb13b_2 4.3153 fb13b_3 4.6516 fb13b_4 4.6395 fb13b_5 4.4415 fb13b_6 4.694 fb13b_7 4.709 fb13b_8 4.7291 fb13b_9 5.1044 fb13b_10 4.7107 fb13b_11 4.2918 fb13b_12; out fb13
box fb14b 31.5521 17.9964 12.2371; explode fb14b e; blend fb14 fb14b 2.7304 fb14b_1 0.6912 fb14b_2 2.6065 fb14b_3 2.7213 fb14b_4 3.1426 fb14b_5 1.7066 fb14b_6 2.6611 fb14b_7 2.6642 fb14b_8 2.9595 fb14b_9 2.62 fb14b_10 2.6737 fb14b_11 2.7723 fb14b_12; out fb14
wedge py4b 30 24 20 15 12 15 12; explode py4b e
blend pyramid4 py4b 2.1 py4b_1 3.4 py4b_2 1.6 py4b_3 2.8 py4b_4 1.9 py4b_5 2.5 py4b_6 3.1 py4b_7 1.3 py4b_8; out pyramid4
set faces {}; set pts {{10 0 0} {3.0902 9.5106 0} {-8.0902 5.8779 0} {-8.0902 -5.8779 0} {3.0902 -9.5106 0}}
for {set i 0} {$i < 5} {incr i} { set a [lindex $pts $i]; set b [lindex $pts [expr ($i + 1) % 5]]; polyline tri$i {*}$a {*}$b 0 0 14 {*}$a; mkplane tf$i tri$i; lappend faces tf$i }
polyline pent {*}[join $pts] 10 0 0; mkplane pf pent; lappend faces pf; sewing sh {*}$faces; mkvolume py5b sh; explode py5b e
blend pyramid5 py5b 1.2 py5b_1 2.0 py5b_2 1.5 py5b_3 0.9 py5b_4 1.7 py5b_5 1.1 py5b_6 1.4 py5b_7 0.8 py5b_8 1.9 py5b_9 1.3 py5b_10; out pyramid5
set radii {0.61 1.13 0.87 0.49 1.28 0.74 1.02 0.56 1.16 0.42 0.93 0.78 1.21 0.53 0.81 1.07}
box cb 30 20 15; explode cb e; chamf cc cb cb_1 2.5 cb_3 1.5 cb_5 3.2 cb_7 2.1; set args {}; foreach e [explode cc e] { set b [bounding $e]; if {abs([lindex $b 5] - [lindex $b 2]) < 1e-3} { lappend args [lindex $radii [expr [llength $args] / 2]] $e } }; blend chamferfillets cc {*}$args; out chamferfillets
box cd 30 20 15; explode cd e; chamf ce cd cd_2 2.5 cd_6 1.5 cd_10 3.2 cd_12 2.1; set args {}; foreach e [explode ce e] { set b [bounding $e]; if {abs([lindex $b 5] - [lindex $b 2]) > 1e-3} { lappend args [lindex $radii [expr [llength $args] / 2]] $e } }; blend filletchamfers ce {*}$args; out filletchamfers
box kb 30 20 15; plane kp 30 20 8 1 1.3 0.9; mkface kf kp; halfspace kh kf 40 30 20; bcut kc kb kh; set args {}; foreach e [explode kc e] { lappend args [lindex $radii [expr [llength $args] / 2]] $e }; blend cutcorner kc {*}$args; out cutcorner
)";
    const std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), 18u);
    for (const Source& s : sources) checkSource(s, tol, dir);
    checkThroughXtAndSat(sources.front(), tol, dir);
}

// Assemblies of touching parts with curved members, written as XT and as SAT and read back. A
// writer copies each part's body, and a copy shares an edge between its faces only through the
// conversion marks: without them the SAT held each circle twice and read back with open shells.
TEST_F(MeshWatertight, AssembliesThroughXtAndSat)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::vector<Source> sources = drawnSolids(dir, R"(
box as02a 30 20 8.5391; pcylinder as02b 2.97262 15; ttranslate as02b 10 10 8.5391; pcylinder as02c 2.97262 15; ttranslate as02c 15.9452 10 8.5391; compound as02a as02b as02c as02; out as02
box as03a 20 20 5; psphere as03b 6.91932; ttranslate as03b 10 10 11.9193; pcylinder as03c 3 10; ttranslate as03c 3 3 -10; compound as03a as03b as03c as03; out as03
pcylinder as04a 8 10; pcone as04b 8 3 6; ttranslate as04b 0 0 10; box as04d -8 -8 -14 16 16 10; compound as04a as04b as04d as04; out as04
box as05a 10 10 10; box as05b 10 2 3 8 6 4; pcylinder as05c 2 5; trotate as05c 0 0 0 0 1 0 90; ttranslate as05c 18 5 5; box as05d 0 0 10 10 10 10; compound as05a as05b as05c as05d as05; out as05
)");
    ASSERT_EQ(sources.size(), 4u);
    for (const Source& s : sources) checkThroughXtAndSat(s, tol, dir, std::span<const Setting>(kSettings, 2));
}

// Small round features on solids many times their size, at accuracies above their chords'
// deviations: two shallow arcs between the same two vertices (a lens-shaped boss on a plate),
// whole circles of small holes, one through the plate at an angle, a thin pin standing on a plate
// (its circles and its cylinder's period each as one chord once folded the faces onto each other),
// a whole torus, fillets of a hundredth of the box, and a pin whose dome stands back from its
// cylinder by 0.0265, leaving a plane ring that thin on its top (at these accuracies the ring's
// outer chords reached across its inner circle, and no mesh of the ring could close).
TEST_F(MeshWatertight, SmallRoundFeaturesAtCoarseAccuracies)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const std::string ringPin = R"(
box rb 100 100 5; pcylinder rc 1.9 5.7; ttranslate rc 50 50 5
psphere rs 3; ttranslate rs 50 50 [expr 10.7 - sqrt(9 - 1.8735 * 1.8735)]; box rk 40 40 10.7 20 20 10
bcommon rd rs rk; bfuse rp rb rc; bfuse ringpin rp rd
)";
    const std::string written = "out lensboss; out holeplate; out pinplate; out wholetorus; out smallfillets; out ringpin\n";
    const std::vector<Source> sources = drawnSolids(dir, qvxtest::kSmallFeatureSolids + ringPin + written);
    ASSERT_EQ(sources.size(), 6u);
    for (const Source& s : sources) checkSource(s, tol, dir, kCoarseSettings);
}

// DRAW lines that turn about z by `turn` degrees the arc on x > 0 of a circle through (0 0 0) and
// (0 0 h) whose centre lies at x = c: a lemon for c < 0 (the centre across the axis), an apple for
// c > 0. Traced downwards, the profile gives a face that runs against its surface.
std::string circleAcrossAxis(const std::string& name, double c, double turn, bool downwards)
{
    const double h = 18.947, r = std::hypot(c, h / 2);
    const std::string bottom = "0 0 0", top = "0 0 " + std::to_string(h);
    std::ostringstream out;
    out.precision(15);
    out << "point q1 " << (downwards ? top : bottom) << "; point q2 " << c + r << " 0 " << h / 2 << "; point q3 "
        << (downwards ? bottom : top) << "; catch {gcarc a cir q1 q2 q3}; mkedge e a; polyline l "
        << (downwards ? bottom + " " + top : top + " " + bottom) << "; wire w e l; mkplane f w; revol " << name
        << " f 0 0 0 0 0 1 " << turn << "\n";
    return out.str();
}

// The same with an ellipse centred at (c 0 10), semi-axis a along x tilted by `tilt` degrees
// towards z, b across it.
std::string ellipseAcrossAxis(const std::string& name, double c, double a, double b, double tilt, double turn)
{
    const double t = tilt * std::numbers::pi / 180, x[2] = {std::cos(t), std::sin(t)}, y[2] = {-x[1], x[0]};
    // x(s) = c + R cos(s - phi): the arc on x > 0 runs between its two noughts.
    const double R = std::hypot(a * x[0], b * y[0]), phi = std::atan2(b * y[0], a * x[0]), d = std::acos(-c / R);
    const auto z = [&](double s) { return 10 + a * std::cos(s) * x[1] + b * std::sin(s) * y[1]; };
    std::ostringstream out;
    out.precision(15);
    out << "ellipse el " << c << " 0 10 0 -1 0 " << x[0] << " 0 " << x[1] << " " << a << " " << b << "; mkedge e el "
        << phi - d << " " << phi + d << "; polyline l 0 0 " << z(phi + d) << " 0 0 " << z(phi - d)
        << "; wire w e l; mkplane f w; revol " << name << " f 0 0 0 0 0 1 " << turn << "\n";
    return out.str();
}

// Writes a copy of an IGES file whose surface of revolution's generatrix, a circular (100) or
// elliptic (104) arc, is made whole, its end put on its start: some senders give the whole conic
// the face's arc lies on, as the peer's STEP does. False when the generatrix is no such arc or the
// record would need more lines.
bool writeWholeGeneratrix(const fs::path& from, const fs::path& to)
{
    std::ifstream in(from);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const auto isParameter = [](const std::string& l) { return l.size() >= 73 && l[72] == 'P'; };
    const auto entityOf = [](const std::string& l) { return std::stoi(l.substr(64, 8)); };
    int generatrix = 0;
    for (const std::string& l : lines)
        if (isParameter(l) && l.starts_with("120,")) generatrix = std::stoi(l.substr(l.find(',', 4) + 1));
    std::vector<size_t> record;
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        if (isParameter(lines[i]) && entityOf(lines[i]) == generatrix) {
            record.push_back(i);
            text += lines[i].substr(0, 64);
        }
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty() || text.back() != ';') return false;
    text.pop_back();
    std::vector<std::string> fields;
    for (std::istringstream parts(text); std::getline(parts, text, ',');) {
        text.erase(0, text.find_first_not_of(' '));
        fields.push_back(text);
    }
    // The start point's fields: X1 Y1 of a 100, X1 Y1 after the six coefficients and ZT of a 104.
    const size_t start = fields[0] == "100" ? 4 : fields[0] == "104" ? 8 : 0;
    if (start == 0 || fields.size() != start + 4) return false;
    if (fields[start] == fields[start + 2] && fields[start + 1] == fields[start + 3]) return false;
    fields[start + 2] = fields[start], fields[start + 3] = fields[start + 1];
    std::vector<std::string> packed(1);
    for (size_t k = 0; k < fields.size(); ++k) {
        const std::string piece = fields[k] + (k + 1 < fields.size() ? "," : ";");
        if (packed.back().size() + piece.size() > 64) packed.emplace_back();
        packed.back() += piece;
    }
    if (packed.size() != record.size()) return false;
    for (size_t k = 0; k < record.size(); ++k) {
        packed[k].resize(64, ' ');
        lines[record[k]] = packed[k] + lines[record[k]].substr(64);
    }
    std::ofstream out(to);
    for (const std::string& l : lines) out << l << "\n";
    return static_cast<bool>(out);
}

// The lines of an IGES file by section letter (column 73), and the parameter record of a
// directory entry (its lines' first 64 columns joined, the terminator dropped) split at commas.
struct IgesLines {
    std::map<char, std::vector<std::string>> sections;

    explicit IgesLines(const fs::path& file)
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.size() >= 73) sections[line[72]].push_back(line);
    }
    std::vector<std::string> record(int entry) const
    {
        std::string text;
        for (const std::string& l : sections.at('P'))
            if (std::stoi(l.substr(64, 8)) == entry) text += l.substr(0, 64);
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty() && text.back() == ';') text.pop_back();
        std::vector<std::string> fields;
        for (std::istringstream parts(text); std::getline(parts, text, ',');) fields.push_back(text);
        return fields;
    }
    // The transformation field of a directory entry's first line.
    std::string& matrixField(int entry) { return sections['D'][size_t(entry - 1)]; }
    static int matrixOf(const std::string& d) { return std::stoi(d.substr(48, 8)); }
    static void setMatrix(std::string& d, int entry) { d.replace(48, 8, padded(std::to_string(entry))); }
    static std::string padded(const std::string& t) { return std::string(8 - std::min<size_t>(t.size(), 8), ' ') + t; }

    // A transformation entity (124) of rows r (3 x 4) appended to the directory and parameters;
    // its entry number.
    int appendMatrix(const double (&r)[3][4])
    {
        std::vector<std::string>& d = sections['D'];
        std::vector<std::string>& p = sections['P'];
        const int entry = static_cast<int>(d.size()) + 1, first = static_cast<int>(p.size()) + 1;
        std::vector<std::string> lines(1, "124,");
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) {
                char text[40];
                std::snprintf(text, sizeof text, "%.17G", r[i][j]);
                std::string real = text;
                if (real.find('.') == std::string::npos) real.insert(std::min(real.find('E'), real.size()), ".");
                real += i == 2 && j == 3 ? ";" : ",";
                if (lines.back().size() + real.size() > 64) lines.emplace_back();
                lines.back() += real;
            }
        for (std::string& l : lines) {
            l.resize(64, ' ');
            char tail[17];
            std::snprintf(tail, sizeof tail, "%8dP%07zu", entry, p.size() + 1);
            l += tail;
            p.push_back(l);
        }
        const auto sequence = [](int n) {
            char text[9];
            std::snprintf(text, sizeof text, "D%07d", n);
            return std::string(text);
        };
        std::string head = padded("124") + padded(std::to_string(first));
        for (int field = 0; field < 6; ++field) head += padded("0");
        d.push_back(head + "00000000" + sequence(entry));
        d.push_back(padded("124") + padded("0") + padded("0") + padded(std::to_string(lines.size())) + padded("0") +
                    std::string(32, ' ') + sequence(entry + 1));
        return entry;
    }
    bool write(const fs::path& file) const
    {
        std::ofstream out(file);
        for (const char section : {'S', 'G', 'D', 'P'})
            for (const std::string& l : sections.at(section)) out << l << "\n";
        char end[81];
        std::snprintf(end, sizeof end, "S%07zuG%07zuD%07zuP%07zu%40sT%07d", sections.at('S').size(),
                      sections.at('G').size(), sections.at('D').size(), sections.at('P').size(), "", 1);
        out << end << "\n";
        return static_cast<bool>(out);
    }
};

// Rows of the turn about the line through a along unit d by t radians, as a 124 holds them.
void turnAboutLine(const double* a, const double* d, double t, double (&r)[3][4])
{
    const double c = std::cos(t), s = std::sin(t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int k = 3 - i - j;
            const double cross = i == j ? 0.0 : ((j - i + 3) % 3 == 1 ? -d[k] : d[k]);
            r[i][j] = (i == j ? c : 0.0) + (1 - c) * d[i] * d[j] + s * cross;
        }
    for (int i = 0; i < 3; ++i) r[i][3] = a[i] - r[i][0] * a[0] - r[i][1] * a[1] - r[i][2] * a[2];
}

// Writes a copy of an IGES file whose surface of revolution (120) is turned about its own axis by
// `degrees` through a transformation of its own, its generatrix turned back as much (a new 124 of
// the generatrix's own transformation and the turn back): the same surface, placed otherwise.
// False when the 120 or its axis is placed already.
bool writeTurnedRevolution(const fs::path& from, const fs::path& to, double degrees)
{
    IgesLines iges(from);
    const std::vector<std::string>& d = iges.sections['D'];
    int surface = 0;
    for (size_t k = 0; k < d.size(); k += 2)
        if (std::stoi(d[k].substr(0, 8)) == 120) surface = static_cast<int>(k) + 1;
    if (surface == 0 || IgesLines::matrixOf(d[size_t(surface - 1)]) != 0) return false;
    const std::vector<std::string> fields = iges.record(surface);
    const int axis = std::stoi(fields.at(1)), generatrix = std::stoi(fields.at(2));
    const std::vector<std::string> line = iges.record(axis);
    if (line.size() != 7 || IgesLines::matrixOf(d[size_t(axis - 1)]) != 0) return false;
    double a[3], u[3];
    for (int i = 0; i < 3; ++i) a[i] = std::stod(line[size_t(1 + i)]), u[i] = std::stod(line[size_t(4 + i)]) - a[i];
    const double length = std::hypot(u[0], u[1], u[2]);
    for (double& x : u) x /= length;
    // The generatrix's own transformation (none: the identity), then the turn back.
    double own[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    if (const int m = IgesLines::matrixOf(d[size_t(generatrix - 1)]); m != 0) {
        const std::vector<std::string> r = iges.record(m);
        if (r.size() != 13 || IgesLines::matrixOf(d[size_t(m - 1)]) != 0) return false;
        for (int k = 0; k < 12; ++k) own[k / 4][k % 4] = std::stod(r[size_t(k + 1)]);
    }
    double turn[3][4], back[3][4], placed[3][4];
    turnAboutLine(a, u, degrees * std::numbers::pi / 180, turn);
    turnAboutLine(a, u, -degrees * std::numbers::pi / 180, back);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            placed[i][j] = back[i][0] * own[0][j] + back[i][1] * own[1][j] + back[i][2] * own[2][j] +
                           (j == 3 ? back[i][3] : 0.0);
    IgesLines::setMatrix(iges.matrixField(surface), iges.appendMatrix(turn));
    IgesLines::setMatrix(iges.matrixField(generatrix), iges.appendMatrix(placed));
    return iges.write(to);
}

// Solids turned from circles and ellipses whose plane holds the axis and which cross it, read from
// the peer's STEP and IGES: lemons (the arc across the axis from the centre) and apples (the arc on
// the centre's side) at several offsets, turned all round (one face bounded by a vertex on the
// axis alone), by 270 and by 180 degrees, traced either way; a circle that only touches the
// axis, and a face of the whole spindle torus (both pieces of a circle across the axis). The STEP
// files give the whole conic: turned whole it covers the lemon and the apple at
// once, and the reader's meshes were closed but of both (the issue's lemon +19.7 % in volume, box
// +/-11.2 for +/-8.0), and of the lemon by 270 degrees 70 % short. The meshes' areas and boxes are
// held to the peer's as well as their volumes. Each IGES file is read again with its generatrix
// made the whole circle or ellipse, whose piece the face lies on is turned as in STEP (before,
// the whole circle was turned as the apple, the whole ellipse as both; the whole spindle's IGES,
// turned as the apple, was left open at 53 sides). Each IGES file is read again turned about its
// own axis (its 120 placed by a turn, its generatrix turned back), which DRAW reads as the same
// solid: the lemons turned whole, whose seam edge's two p-curves could both fall on one side of
// the period (the face was lost: nothing to write), by three angles.
TEST_F(MeshWatertight, DrawnSolidsOfRevolutionAcrossTheAxis)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    // IGES solids (186) of faces on surfaces of revolution (120).
    std::string script = "param write.iges.brep.mode 1\n";
    std::vector<std::string> names;
    const auto add = [&](const std::string& name, const std::string& lines) {
        script += lines + "brepiges " + name + " " + name + ".igs\nout " + name + "\n";
        names.push_back(name);
    };
    // Centre offsets as shares of the half height: lemons to one under 120 degrees, apples.
    const struct {
        const char* name;
        double share;
    } circles[] = {{"lemon80", -0.8}, {"lemon30", -0.3}, {"lemon17", -0.16858}, {"apple30", 0.3}, {"apple80", 0.8}};
    for (const auto& c : circles)
        for (const int turn : {360, 270, 180}) {
            const std::string name = std::string(c.name) + "_" + std::to_string(turn);
            add(name, circleAcrossAxis(name, c.share * 18.947 / 2, turn, false));
        }
    add("lemondown", circleAcrossAxis("lemondown", -0.16858 * 18.947 / 2, 360, true));
    add("appledown", circleAcrossAxis("appledown", 0.3 * 18.947 / 2, 360, true));
    const struct {
        const char* name;
        double c, a, b, tilt;
    } ellipses[] = {{"elllemon", -3, 9, 6, 20}, {"ellapple", 3, 9, 6, -25}, {"elllemonflat", -5, 12, 4, 0},
                    {"ellapplewide", 6, 11, 8, 100}};
    for (const auto& e : ellipses)
        for (const int turn : {360, 270}) {
            const std::string name = std::string(e.name) + "_" + std::to_string(turn);
            add(name, ellipseAcrossAxis(name, e.c, e.a, e.b, e.tilt, turn));
        }
    for (const int turn : {360, 270}) {
        const std::string name = "touching_" + std::to_string(turn);
        add(name, "circle ct 5 0 10 0 -1 0 5; mkedge e ct; wire w e; mkplane f w; revol " + name +
                      " f 0 0 0 0 0 1 " + std::to_string(turn) + "\n");
    }
    // The whole spindle torus, one face on both pieces of a circle across the axis.
    add("spindle", "circle cs 3 0 10 0 -1 0 1 0 0 5; revsurf rs cs 0 0 0 0 0 1; set tp 6.283185307179586; "
                   "mkface fs rs 0 $tp 0 $tp; shape ss Sh; add fs ss; ssolid ss so; fixshape spindle so\n");
    std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), names.size());
    const Setting settings[] = {{0.0, true}, {0.0, false}, {0.01, true}, {0.01, false}};
    // The turned copies differ from their files in the reader alone.
    const Setting turnedSettings[] = {{0.0, true}};
    std::vector<Source> turned;
    for (Source& s : sources) {
        s.shapeHeld = true;
        checkSource(s, tol, dir, settings);
        Source iges = s;
        iges.name += ".igs";
        iges.file.replace_extension(".igs");
        ASSERT_TRUE(fs::exists(iges.file)) << iges.name;
        checkSource(iges, tol, dir, settings);
        // Which way a seam's projections fall turns on the last bits of the turned points: the
        // lemons turned whole are turned by several angles.
        const bool lemonRound = s.name.find("lemon") != std::string::npos &&
                                (s.name.ends_with("_360") || s.name.ends_with("down"));
        for (const int degrees : {30, 137, -130}) {
            if (degrees != 30 && !lemonRound) continue;
            Source copy = iges;
            copy.name = s.name + "_turned" + std::to_string(degrees) + ".igs";
            copy.file.replace_filename(copy.name);
            ASSERT_TRUE(writeTurnedRevolution(iges.file, copy.file, degrees)) << copy.name;
            turned.push_back(copy);
        }
        // The circles touching the axis and of the whole spindle are whole already.
        if (s.name.starts_with("touching") || s.name == "spindle") continue;
        Source whole = iges;
        whole.name = s.name + "_whole.igs";
        whole.file.replace_filename(whole.name);
        ASSERT_TRUE(writeWholeGeneratrix(iges.file, whole.file)) << whole.name;
        checkSource(whole, tol, dir, settings);
    }
    // DRAW reads each turned copy as the solid it was made from.
    std::string reads;
    for (const Source& t : turned)
        reads += "igesread {" + t.file.string() + "} t *; puts \"TURNED [lindex [vprops t 1e-7] 2]\"\n";
    const std::vector<double> volumes = qvxtest::keyedNumbers(qvxtest::drawOutput(dir, reads), "TURNED");
    ASSERT_EQ(volumes.size(), turned.size());
    for (size_t k = 0; k < turned.size(); ++k) {
        EXPECT_NEAR(volumes[k], turned[k].volume, 1e-6 * turned[k].volume) << turned[k].name;
        checkSource(turned[k], tol, dir, turnedSettings);
    }
}

// The major and minor radii of the torus-surface records of a SAT file as ezdxf reads them.
std::vector<std::pair<double, double>> ezdxfTorusRadii(const fs::path& file)
{
    const std::string peer = std::string(QVX_TEST_SOURCE_DIR) + "/../platform/kernel/ezdxf_peer.py";
    std::istringstream lines(qvxtest::runShell("/usr/bin/python3 " + peer + " tokens " + file.string()));
    std::vector<std::pair<double, double>> radii;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string name, pointer;
        double frame[6], major = 0, minor = 0;
        if (!(in >> name >> pointer) || name != "torus-surface") continue;
        for (double& f : frame) in >> f;
        if (in >> major >> minor) radii.emplace_back(major, minor);
    }
    return radii;
}

// Lemons read from the peer's STEP and from the SAT we write of it, which gives each as a torus
// whose minor radius exceeds its major one (negative: the lemon part), turned whole and by less
// than 120 degrees; lemons of profile arcs under 120 degrees (shares -0.8, -2, -3 of the half
// height: 103, 53, 37 degrees) and one over it. Turned whole the SAT face has no loop, and the
// lemon's arc of one span folded its natural boundary at the tips: with an accuracy of 0.05 the
// console meshed 26.6 of DRAW's 700.0 and 3.6 of 75.6 (4 and 7 % short at the default accuracy).
// The thin lemons (at most 4.5 across for 18.9 long) are held to every rule but the peer's area
// and box, and to its volume within 2 %: the grid's sag takes 1.1 to 1.4 % at the default accuracy
// (as on thin pieces of other curved faces), and the area's allowance does not scale to a body
// that thin at the coarse accuracies. ezdxf reads each SAT's torus record as the lemon's.
TEST_F(MeshWatertight, DrawnLemonsThroughSat)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    std::string script;
    const std::map<std::string, double> shares = {
        {"lemon80", -0.8}, {"lemon200", -2.0}, {"lemon300", -3.0}, {"lemon30", -0.3}};
    const bool ezdxf = std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") == 0;
    for (const auto& [tag, share] : shares)
        for (const int turn : {360, 110, 90, 60}) {
            const std::string name = tag + "_" + std::to_string(turn);
            script += circleAcrossAxis(name, share * 18.947 / 2, turn, false) + "out " + name + "\n";
        }
    std::vector<Source> sources = drawnSolids(dir, script);
    ASSERT_EQ(sources.size(), 16u);
    for (Source& s : sources) {
        const bool thin = s.name.starts_with("lemon200") || s.name.starts_with("lemon300");
        s.shapeHeld = !thin;
        s.within = thin ? 0.02 : s.within;
        checkSource(s, tol, dir, kSettings);
        Source sat;
        ASSERT_TRUE(writtenAs(s, dir, sat, ".sat"));
        sat.name += ".sat";
        // ezdxf finds the lemon's torus: its major radius the circle centre's place across the axis.
        if (ezdxf) {
            const double c = shares.at(s.name.substr(0, s.name.find('_'))) * 18.947 / 2;
            const auto radii = ezdxfTorusRadii(sat.file);
            ASSERT_EQ(radii.size(), 1u) << sat.name;
            EXPECT_NEAR(radii[0].first, c, 1e-6) << sat.name;
            EXPECT_NEAR(radii[0].second, std::hypot(c, 18.947 / 2), 1e-6) << sat.name;
        }
        checkSource(sat, tol, dir, kSettings);
    }
}

} // namespace


