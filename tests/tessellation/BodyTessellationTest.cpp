// The body driver over closed bodies: areas and enclosed volumes of a box, a sphere, a torus and
// a closed cylinder against their exact values; a run on the pool gives the inline run's
// triangles; the face scheduler never runs two faces sharing an edge together, nor a face before
// the edges at its vertices are made; clearing and running again repeats the result.
#include "tessellation/BodyTessellation.h"

#include "MeshCollector.h"
#include "Fineness.h"
#include "SolidBodies.h"
#include "algorithms/FaceTaskView.h"
#include "modeldb/BrepFixtures.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTattri.h"
#include "tessellation/EdgeDisplayPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

using namespace qvxtest;

namespace {

// Per face, its triangles; the body run on the pool when given.
std::vector<MeshCollector> meshBody(SpTdbBODY* body, SpTworkPOOL* pool, SpTtolerances& tol)
{
    SpTtessCONTEXT context(40, pool);
    tessellateBodyFaces(body, context, tol, SpTdbBODY::largestExtent(body));
    std::vector<MeshCollector> out;
    for (SpTdbFACE* f : facesOf(body)) out.push_back(meshFace(f, tol));
    clearBodyTessellation(body);
    return out;
}

struct Measure {
    double area = 0, volume = 0;
};

// The faces' signed volumes against the origin add up to the enclosed volume (a hole's wall
// counts against it), whichever way the body as a whole is turned.
Measure measure(const std::vector<MeshCollector>& faces)
{
    Measure m;
    for (const MeshCollector& f : faces) {
        m.area += f.area();
        m.volume += f.volume();
    }
    m.volume = std::fabs(m.volume);
    return m;
}

} // namespace

struct BodyTessellationTest : ::testing::Test {
    BodyTessellationTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
    }
    SpTdbMODEL model;
    SpTtolerances tol;
};

TEST_F(BodyTessellationTest, ClosedBodiesMeetTheirAreaAndVolume)
{
    const double pi = M_PI, R = 2.0, rho = 0.75, h = 3.0;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    struct Case {
        const char* name;
        SpTdbBODY* body;
        double area, volume;
        bool exact;
    };
    Polyhedron box = boxBody(model, 2, 3, 4);
    const Case cases[] = {
        {"box", box.body, 2 * (6 + 12 + 8), 24, true},
        {"sphere", oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol), 4 * pi * R * R,
         4.0 / 3.0 * pi * R * R * R, false},
        {"torus", oneFaceBody(model, makeFullTorusSurface(O, z, x, x, R, rho), tol), 4 * pi * pi * R * rho,
         2 * pi * pi * R * rho * rho, false},
        {"cylinder", closedCylinder(model, R, h, tol), 2 * pi * R * h + 2 * pi * R * R, pi * R * R * h, false},
        {"block with a hole", blockWithHole(model, 4, h, rho, tol), 2 * 16 + 4 * 4 * h - 2 * pi * rho * rho + 2 * pi * rho * h,
         16 * h - pi * rho * rho * h, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTrefHOLDER<SpTdbBODY> held(c.body);
        double previous = 1.0;
        for (float fineness : {0.65f, 1.0f}) {
            SCOPED_TRACE(fineness);
            Fineness setting(fineness);
            Measure m = measure(meshBody(c.body, nullptr, tol));
            double error = std::max(std::fabs(m.area - c.area) / c.area, std::fabs(m.volume - c.volume) / c.volume);
            EXPECT_LT(error, c.exact ? 1e-9 : fineness == 1.0f ? 0.01 : 0.05);
            EXPECT_LE(error, previous + 1e-12);
            previous = error;
        }
    }
}

TEST_F(BodyTessellationTest, PoolRunGivesTheInlineTriangles)
{
    SpTrefHOLDER<SpTdbBODY> cylinder(closedCylinder(model, 1.5, 2.0, tol));
    std::vector<MeshCollector> inlineRun = meshBody(cylinder.get(), nullptr, tol);
    SpTworkPOOL pool(true);
    for (int round = 0; round < 3; ++round) {
        std::vector<MeshCollector> pooled = meshBody(cylinder.get(), &pool, tol);
        ASSERT_EQ(pooled.size(), inlineRun.size());
        for (size_t f = 0; f < pooled.size(); ++f) EXPECT_EQ(pooled[f].triangles, inlineRun[f].triangles) << f;
    }
}

namespace {

struct SchedulerProbe {
    std::mutex lock;
    std::set<SpTdbFACE*> running;
    bool neighboursTogether = false;
    std::vector<MeshCollector>* out;
    std::vector<SpTdbFACE*> order;
    SpTtolerances* tol;
};

bool shareAnEdge(SpTdbFACE* a, SpTdbFACE* b)
{
    for (SpTpLiter<SpTdbLOOP> l(a->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
            if (u.item()->getPartner() && u.item()->getPartner()->getFace() == b) return true;
    return false;
}

// A face task's triangles, put at the face's place in the body's order.
void meshInOrder(SpTdbFACE* face, const SpTtolerances& tol, std::mutex& lock, const std::vector<SpTdbFACE*>& order,
                 std::vector<MeshCollector>& out)
{
    SpTtolerances own(tol);
    MeshCollector m = meshFace(face, own);
    std::lock_guard<std::mutex> guard(lock);
    out[size_t(std::find(order.begin(), order.end(), face) - order.begin())] = std::move(m);
}

void meshingTask(SpTworkPOOL* pool, void* item, SpTworkITEM*)
{
    auto* face = static_cast<SpTdbFACE*>(item);
    auto* probe = static_cast<SchedulerProbe*>(takeFaceTaskArguments(face).at(0));
    {
        std::lock_guard<std::mutex> guard(probe->lock);
        for (SpTdbFACE* other : probe->running) probe->neighboursTogether |= shareAnEdge(face, other);
        probe->running.insert(face);
    }
    meshInOrder(face, *probe->tol, probe->lock, probe->order, *probe->out);
    {
        std::lock_guard<std::mutex> guard(probe->lock);
        probe->running.erase(face);
    }
    finishFaceTask(pool, face);
}

} // namespace

// Meshing relinks the display points two faces share, so the scheduler runs them apart; the
// triangles are those of meshing face by face.
TEST_F(BodyTessellationTest, FaceTasksNeverRunNeighboursTogether)
{
    Polyhedron box = boxBody(model, 1, 2, 3);
    SpTrefHOLDER<SpTdbBODY> held(box.body);
    std::vector<MeshCollector> expected = meshBody(box.body, nullptr, tol);
    SpTworkPOOL pool(true);
    for (int round = 0; round < 5; ++round) {
        SpTtessCONTEXT context(40, &pool);
        tessellateBodyFaces(box.body, context, tol, 3.0);
        std::vector<MeshCollector> out(expected.size());
        SchedulerProbe probe;
        probe.out = &out;
        probe.order = facesOf(box.body);
        probe.tol = &tol;
        SpTbodyFACEtasks view(box.body);
        view.markAllPending();
        void* args[1] = {&probe};
        pool.setEnabled(true);
        pool.runFaceTasks(view, meshingTask, args, 1);
        clearBodyTessellation(box.body);
        EXPECT_FALSE(probe.neighboursTogether);
        for (size_t f = 0; f < out.size(); ++f) EXPECT_EQ(out[f].triangles, expected[f].triangles) << f;
        for (SpTdbFACE* f : probe.order) EXPECT_EQ(f->taskState, 0);
    }
}

TEST_F(BodyTessellationTest, EdgesOnceSelectionAndClearing)
{
    struct Size {
        int32_t faces, uses, block;
    };
    for (Size s : {Size{1, 4, 40}, Size{50, 300, 400}, Size{10, 20, 150}})
        EXPECT_EQ(tessellationBlockSize(s.faces, s.uses), s.block);

    Polyhedron box = boxBody(model);
    SpTrefHOLDER<SpTdbBODY> held(box.body);
    // Only the bottom face: its four edges get display points, the others none.
    SpTtessCONTEXT context(40, nullptr);
    std::vector<SpTdbFACE*> bottom = {box.faces[0]};
    tessellateBodyFaces(box.body, context, tol, 1.0, &bottom);
    EXPECT_EQ(context.blockSize(), 150); // 6 faces, 24 uses
    int computed = 0;
    for (auto& [key, edge] : box.edges) computed += displayPointsOf(edge) != nullptr;
    EXPECT_EQ(computed, 4);
    EXPECT_EQ(faceGridOf(box.faces[1]), nullptr);
    for (SpTdbVERTEX* v : box.vertices) EXPECT_EQ(findAttribute(v->attributes, "mshefCB").p, nullptr);
    clearBodyTessellation(box.body);
    for (SpTdbVERTEX* v : box.vertices) EXPECT_EQ(findAttribute(v->attributes, "dispBdry").p, nullptr);
    for (auto& [key, edge] : box.edges) EXPECT_EQ(displayPointsOf(edge), nullptr);
    EXPECT_EQ(faceGridOf(box.faces[0]), nullptr);

    // Through the body hook, as the shell orientation runs it: all twelve edges once each.
    SpTworkPOOL pool(true);
    brepHooks.tessellateBodyFaces(*box.body, 1.0, pool);
    std::set<SpTdispBDRYpt*> vertexPoints;
    for (auto& [key, edge] : box.edges) {
        SpTdispPOINTarray* points = displayPointsOf(edge);
        ASSERT_NE(points, nullptr);
        vertexPoints.insert((*points)[0]);
        vertexPoints.insert((*points)[points->count - 1]);
        EXPECT_EQ(findAttribute(edge->attributes, "mshefCB").p, nullptr);
    }
    EXPECT_EQ(vertexPoints.size(), 8u);
    pool.close();
    brepHooks.clearBodyTessellation(*box.body);
    for (auto& [key, edge] : box.edges) EXPECT_EQ(displayPointsOf(edge), nullptr);
}

namespace {

// How often the caller's extras met each face and edge while a result was freed.
struct FreedParts {
    std::mutex lock;
    std::map<void*, int> times;
    void note(void* part)
    {
        std::lock_guard<std::mutex> guard(lock);
        ++times[part];
    }
};
FreedParts* freedParts = nullptr;

} // namespace

// Threaded. Freed on a pool's threads or here, the result leaves nothing on the box: its 6 faces
// and 12 edges are each met once (the edges are shared by two faces each), its 8 vertices keep no
// point and the context goes.
TEST_F(BodyTessellationTest, AResultFreedOnThreadsOrHereLeavesNothingAndMeetsEachPartOnce)
{
    for (bool threads : {true, false}) {
        Polyhedron box = boxBody(model);
        SpTrefHOLDER<SpTdbBODY> held(box.body);
        SpTworkPOOL pool(threads);
        brepHooks.tessellateBodyFaces(*box.body, 1.0, pool);
        ASSERT_TRUE(findAttribute(box.body->attributes, "oemtss").present());
        FreedParts freed;
        freedParts = &freed;
        SpTresultEXTRAS extras;
        extras.face = [](SpTdbFACE* f) { freedParts->note(f); };
        extras.edge = [](SpTdbEDGE* e) { freedParts->note(e); };
        clearBodyTessellation(box.body, &pool, extras);
        freedParts = nullptr;
        EXPECT_EQ(freed.times.size(), 6u + 12u) << threads;
        for (SpTdbFACE* f : box.faces) {
            EXPECT_EQ(freed.times[f], 1) << threads;
            EXPECT_EQ(faceGridOf(f), nullptr);
            for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) EXPECT_EQ(gridPointsOf(u.item()), nullptr);
        }
        for (auto& [key, edge] : box.edges) {
            EXPECT_EQ(freed.times[edge], 1) << threads;
            EXPECT_EQ(displayPointsOf(edge), nullptr);
        }
        for (SpTdbVERTEX* v : box.vertices) EXPECT_FALSE(findAttribute(v->attributes, "dispBdry").present());
        EXPECT_FALSE(findAttribute(box.body->attributes, "oemtss").present());
    }
}

namespace {

// The face pass started while one face's grid is held back (or fails) on a pool thread.
struct HeldGridProbe {
    std::mutex lock;
    std::condition_variable changed;
    SpTdbFACE* held = nullptr;
    bool fail = false;
    bool released = false;
    bool heldTooLong = false;
    std::vector<SpTdbFACE*> startedWhileHeld, started;
    // Faces whose task met an edge at one of its vertices without its finished display points.
    std::vector<SpTdbFACE*> metUnmade;
    std::vector<MeshCollector>* out;
    std::vector<SpTdbFACE*> order;
    std::vector<SpTdbEDGE*> edges;
    SpTtolerances* tol;

    void beforeGrid(SpTdbFACE* face)
    {
        if (face != held) return;
        if (fail) throw std::runtime_error("grid held back");
        std::unique_lock<std::mutex> guard(lock);
        // A guard, not a timing: a pass that starts no face while a grid is held would hang.
        heldTooLong = !changed.wait_for(guard, std::chrono::seconds(10), [&] { return !started.empty(); });
        released = true;
    }
};

std::set<SpTdbVERTEX*> verticesOf(SpTdbFACE* face)
{
    std::set<SpTdbVERTEX*> out;
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
            for (SpTdbVERTEX* v : {u.item()->edge()->start, u.item()->edge()->end}) out.insert(v);
    return out;
}

// An edge's points are finished when they run from its start's point to its end's: the vertex
// points are put in last.
bool edgeFinished(SpTdbEDGE* edge)
{
    const SpTdispPOINTarray* points = displayPointsOf(edge);
    return points && points->count >= 2 && (*points)[0] == findAttribute(edge->start->attributes, "dispBdry").p &&
           (*points)[points->count - 1] == findAttribute(edge->end->attributes, "dispBdry").p;
}

void heldGridTask(SpTworkPOOL* pool, void* item, SpTworkITEM*)
{
    auto* face = static_cast<SpTdbFACE*>(item);
    auto* probe = static_cast<HeldGridProbe*>(takeFaceTaskArguments(face).at(0));
    {
        std::lock_guard<std::mutex> guard(probe->lock);
        const std::set<SpTdbVERTEX*> at = verticesOf(face);
        for (SpTdbEDGE* e : probe->edges)
            if ((at.count(e->start) || at.count(e->end)) && !edgeFinished(e)) probe->metUnmade.push_back(face);
        if (!probe->released) probe->startedWhileHeld.push_back(face);
        probe->started.push_back(face);
    }
    probe->changed.notify_all();
    meshInOrder(face, *probe->tol, probe->lock, probe->order, *probe->out);
    finishFaceTask(pool, face);
}

} // namespace

// Threaded. One face's grid of a box held back: the faces start meanwhile, each only once the
// edges at its vertices are finished, so only the face opposite the held one (no vertex in
// common) starts before it is let go, and the triangles are those of meshing face by face. A
// grid that fails ends the face pass with its exception and no neighbour of it started.
TEST_F(BodyTessellationTest, FacesStartWhileAGridIsHeldOnceTheEdgesAtTheirVerticesAreMade)
{
    Polyhedron box = boxBody(model, 1, 2, 3);
    SpTrefHOLDER<SpTdbBODY> owned(box.body);
    std::vector<MeshCollector> expected = meshBody(box.body, nullptr, tol);
    SpTworkPOOL pool(true);
    if (!pool.isThreaded()) GTEST_SKIP() << "one processor core";
    SpTdbFACE* held = box.faces[0];
    const std::set<SpTdbVERTEX*> heldVertices = verticesOf(held);
    SpTdbFACE* opposite = nullptr;
    for (SpTdbFACE* f : box.faces) {
        const std::set<SpTdbVERTEX*> at = verticesOf(f);
        if (std::none_of(at.begin(), at.end(), [&](SpTdbVERTEX* v) { return heldVertices.count(v) > 0; }))
            opposite = f;
    }
    ASSERT_NE(opposite, nullptr);
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the held grid fails" : "the held grid is let go");
        std::vector<MeshCollector> out(expected.size());
        HeldGridProbe probe;
        probe.held = held;
        probe.fail = fail;
        probe.out = &out;
        probe.order = facesOf(box.body);
        for (auto& [key, edge] : box.edges) probe.edges.push_back(edge);
        probe.tol = &tol;
        SpTtessCONTEXT context(40, &pool);
        SpTgridPASS grids(box.body, context, tol, 3.0, nullptr, [&](SpTdbFACE* f) { probe.beforeGrid(f); });
        SpTgridREADYfaces view(box.body, grids);
        view.markAllPending();
        void* args[1] = {&probe};
        if (fail) {
            EXPECT_THROW(pool.runFaceTasks(view, heldGridTask, args, 1), std::runtime_error);
            for (SpTdbFACE* f : probe.started) EXPECT_TRUE(f == opposite);
            for (SpTdbFACE* f : box.faces) EXPECT_EQ(f->taskState, 0);
        } else {
            pool.runFaceTasks(view, heldGridTask, args, 1);
            grids.finish();
            EXPECT_FALSE(probe.heldTooLong);
            EXPECT_EQ(probe.startedWhileHeld, std::vector<SpTdbFACE*>{opposite});
            EXPECT_EQ(probe.started.size(), box.faces.size());
            for (size_t f = 0; f < out.size(); ++f) EXPECT_EQ(out[f].triangles, expected[f].triangles) << f;
        }
        EXPECT_TRUE(probe.metUnmade.empty());
        clearBodyTessellation(box.body);
    }
}
