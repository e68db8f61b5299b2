// Sums of whole bodies and polygons: the unit cube about its centre and moved, turned inside out,
// integrated with a pool that refuses work, its faces on the pool never running beside a face
// across an edge, a face whose integration throws, and the right tetrahedron as an indexed mesh
// with a quadrilateral facet, all against closed forms.
#include "measure/MassIntegration.h"

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/SpTworkPOOL.h"
#include "geometry/SpTbsplOFFSET.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/TopologyHooks.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTfaceGRID.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/modeldb/PolygonFixtures.h"
#include "tessellation/SolidBodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace qvxtest;

namespace {

class BodyMass : public ::testing::Test {
protected:
    BodyMass()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
        connectMeasureHooks();
    }
    SpTdbMODEL model;
    SpTtolerances tol;
};

// The faces of a box running their integration: which run now, which ran, and any two faces
// sharing a corner pair (an edge) seen running together.
struct RunningFaces {
    std::mutex lock;
    std::vector<SpTdbFACE*> faces;
    std::vector<int> running, runs;
    int overlaps = 0, clashes = 0;
    decltype(brepHooks.integrateFace) integrate = nullptr;
} watch;

bool shareAnEdge(const Quad& a, const Quad& b)
{
    int shared = 0;
    for (int corner : a) shared += int(std::count(b.begin(), b.end(), corner));
    return shared == 2;
}

void watchedIntegration(SpTdbFACE& face, const SpTviewMATRIX* matrix, int quantity, double accuracy, double* out,
                        SpTtolerances& tol)
{
    const size_t i = size_t(std::find(watch.faces.begin(), watch.faces.end(), &face) - watch.faces.begin());
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        for (size_t j = 0; j < watch.faces.size(); ++j) {
            if (j == i || !watch.running[j]) continue;
            ++watch.overlaps;
            if (shareAnEdge(kBoxQuads[i], kBoxQuads[j])) ++watch.clashes;
        }
        ++watch.running[i];
        ++watch.runs[i];
    }
    // Long enough for the pool to start the faces it may start beside this one.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    watch.integrate(face, matrix, quantity, accuracy, out, tol);
    std::lock_guard<std::mutex> guard(watch.lock);
    --watch.running[i];
}

// The same planes offset by nothing: the boundary road takes only plain B-spline planes, so these
// faces go through the mesh and the face scheduler.
void offsetByNothing(const std::vector<SpTdbFACE*>& faces)
{
    for (SpTdbFACE* face : faces) {
        SpTrefHOLDER<SpTgeomBSPLsrf> offset(new SpTbsplOFFSET(*face->surface, 0.0));
        face->setSurface(offset.get());
    }
}

// Per integrateFace call through the hook: the face, and whether it and each other face of the
// body had a grid then.
struct GridWatch {
    std::mutex lock;
    std::vector<SpTdbFACE*> faces, integrated;
    std::vector<int> gridded;
    decltype(brepHooks.integrateFace) integrate = nullptr;
} grids;

void gridWatchedIntegration(SpTdbFACE& face, const SpTviewMATRIX* matrix, int quantity, double accuracy, double* out,
                            SpTtolerances& tol)
{
    {
        std::lock_guard<std::mutex> guard(grids.lock);
        grids.integrated.push_back(&face);
        for (SpTdbFACE* f : grids.faces) grids.gridded.push_back(faceGridOf(f) != nullptr);
    }
    grids.integrate(face, matrix, quantity, accuracy, out, tol);
}

} // namespace

TEST_F(BodyMass, TheUnitCubeAboutItsCentreAndMoved)
{
    SpTrefHOLDER<SpTdbBODY> cube(boxBody(model).body);
    const double centre[3] = {0.5, 0.5, 0.5};
    const SpTviewMATRIX moved = SpTviewMATRIX::makeTranslation(1, 2, 3);
    // About the centre: 3 V = 3, first moments 0, 3 times the second moments 3 / 12 each. Moved
    // by (1, 2, 3) about the origin: twice the first moments 2 (1.5, 2.5, 3.5), and three times
    // the second moments 3 (c^2 + c + 1/3) for c = 1, 2, 3.
    struct Case {
        const char* name;
        const SpTviewMATRIX* transform;
        const double* reference;
        int quantity;
        std::vector<double> sums;
    };
    const Case cases[] = {
        {"area", nullptr, centre, 0, {6}},
        {"volume", nullptr, centre, 1, {3}},
        {"centroid about the centre", nullptr, centre, 4, {0, 0, 0, 3}},
        {"inertia about the centre", nullptr, centre, 7, {0.25, 0.25, 0.25, 0, 0, 0, 3}},
        {"centroid moved", &moved, nullptr, 4, {3, 5, 7, 3}},
        {"inertia moved", &moved, nullptr, 7, {7, 19, 37, 3, 5, 7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (double size : {1.0, DBL_MAX}) {
            std::vector<double> out(7, -1.0);
            integrateBody(*cube, c.transform, c.quantity, out.data(), c.reference, size, tol);
            for (size_t k = 0; k < c.sums.size(); ++k)
                EXPECT_NEAR(out[k], c.sums[k], 1e-9) << "sum " << k << (size == DBL_MAX ? " flat" : " curved");
        }
    }
}

TEST_F(BodyMass, InsideOutAndRefusedWork)
{
    SpTrefHOLDER<SpTdbBODY> cube(boxBody(model, 2, 3, 4).body);
    EXPECT_FALSE(isBodyInsideOut(*cube, tol));
    // A pool that cannot make its second work item runs the faces left on this thread: the whole
    // volume still comes out.
    SpTworkPOOL pool(true);
    brepHooks.tessellateBodyFaces(*cube, SpTdbBODY::largestExtent(cube.get()), pool);
    pool.failWorkCreationAt(2);
    double volume = 0.0;
    integrateBodyFaces(*cube, nullptr, 1, 1e-9, &volume, pool, tol);
    pool.close();
    brepHooks.clearBodyTessellation(*cube);
    EXPECT_NEAR(volume, 3 * 24.0, 1e-9);
    for (SpTpLiter<SpTdbFACE> f(cube->shells.head->value->faces); f.advance();) f.item()->reversedSense ^= 1;
    EXPECT_TRUE(isBodyInsideOut(*cube, tol));
    // No face keeps a mesh or a task state.
    for (SpTpLiter<SpTdbFACE> f(cube->shells.head->value->faces); f.advance();) {
        EXPECT_EQ(f.item()->mesh, nullptr);
        EXPECT_TRUE(f.item()->attributes.empty());
        EXPECT_EQ(f.item()->taskState, 0);
    }
}

TEST_F(BodyMass, AFaceThatThrowsLeavesNoTraceOnTheBody)
{
    // The fourth face's integration fails, on the pool (the box) and on this thread (one face
    // alone): the failure reaches the caller, and neither the body nor a face keeps a mesh, a
    // task state or an attribute (the body's tessellation context names the pool, gone after).
    static decltype(brepHooks.integrateFace) saved = nullptr;
    static std::atomic<int> calls{0};
    saved = brepHooks.integrateFace;
    brepHooks.integrateFace = [](SpTdbFACE& face, const SpTviewMATRIX* m, int q, double x, double* out,
                                 SpTtolerances& t) {
        if (++calls == 4) throw std::runtime_error("face failed");
        saved(face, m, q, x, out, t);
    };
    Polyhedron box = boxBody(model, 2, 3, 4);
    SpTrefHOLDER<SpTdbBODY> held(box.body);
    Polyhedron square = polyhedron(model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    SpTrefHOLDER<SpTdbBODY> alone(square.body);
    offsetByNothing(box.faces);
    offsetByNothing(square.faces);
    for (SpTdbBODY* body : {box.body, square.body}) {
        calls = body == square.body ? 3 : 0;
        double volume = 0.0;
        EXPECT_THROW(integrateBody(*body, nullptr, 1, &volume, nullptr, 4.0, tol), std::runtime_error);
        EXPECT_TRUE(body->attributes.empty());
        for (SpTpLiter<SpTdbFACE> f(body->shells.head->value->faces); f.advance();) {
            EXPECT_EQ(f.item()->mesh, nullptr);
            EXPECT_TRUE(f.item()->attributes.empty());
            EXPECT_EQ(f.item()->taskState, 0);
        }
    }
    brepHooks.integrateFace = saved;
}

// Threaded: the body's integration and a shell's on a pool alike.
TEST_F(BodyMass, OnlyFacesTheBoundaryRoadRefusesAreMeshed)
{
    // The unit cube with its top face (z = 1) refused by the boundary road: the five others are
    // integrated along their loops and get no grid; the top face gets its grid from the body's
    // run and goes through the mesh. The sums are the cube's, about the origin: 3 V = 3, twice the
    // first moments 1 each, three times the second moments 1 each.
    Polyhedron cube = boxBody(model);
    SpTrefHOLDER<SpTdbBODY> held(cube.body);
    SpTdbFACE* top = cube.faces[1];
    offsetByNothing({top});
    struct Case {
        const char* name;
        int quantity;
        std::vector<double> sums;
    };
    const Case cases[] = {{"volume", 1, {3}}, {"centroid", 4, {1, 1, 1, 3}}, {"inertia", 7, {1, 1, 1, 1, 1, 1, 3}}};
    grids.faces = cube.faces;
    grids.integrate = brepHooks.integrateFace;
    brepHooks.integrateFace = gridWatchedIntegration;
    for (const Case& c : cases)
        for (bool threads : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (threads ? " on the pool" : " inline"));
            grids.integrated.clear();
            grids.gridded.clear();
            std::vector<double> out(7, 0.0);
            SpTworkPOOL pool(threads);
            integrateBodyOnPool(*cube.body, nullptr, c.quantity, 1e-9, out.data(), pool, tol);
            for (size_t k = 0; k < c.sums.size(); ++k) EXPECT_NEAR(out[k], c.sums[k], 1e-9) << "sum " << k;
            ASSERT_EQ(grids.integrated, std::vector<SpTdbFACE*>{top});
            for (size_t f = 0; f < cube.faces.size(); ++f) EXPECT_EQ(grids.gridded[f], cube.faces[f] == top) << f;
            EXPECT_EQ(faceGridOf(top), nullptr);
        }
    brepHooks.integrateFace = grids.integrate;
}

TEST_F(BodyMass, FacesAcrossAnEdgeNeverRunTogether)
{
    Polyhedron box = boxBody(model, 2, 3, 4);
    SpTrefHOLDER<SpTdbBODY> held(box.body);
    offsetByNothing(box.faces);
    const double centre[3] = {1, 1.5, 2};
    // About the middle of the 2 x 3 x 4 box: three times the integrals of x^2, y^2, z^2 are
    // V a^2 / 4 for the side a, and 3 V in the last sum.
    const double V = 24;
    const double aboutCentre[7] = {V * 4 / 4, V * 9 / 4, V * 16 / 4, 0, 0, 0, 3 * V};
    struct Driver {
        const char* name;
        void (*run)(SpTdbBODY& body, const double* centre, double* moments, SpTtolerances& tol);
        int sumsChecked;
    };
    const Driver drivers[] = {
        {"body", [](SpTdbBODY& body, const double* c, double* m, SpTtolerances& t) {
             integrateBody(body, nullptr, 7, m, c, 4.0, t);
         }, 7},
        {"shell on a pool", [](SpTdbBODY& body, const double*, double* m, SpTtolerances& t) {
             SpTworkPOOL pool(true);
             brepHooks.tessellateBodyFaces(body, 4.0, pool);
             std::fill(m, m + 7, 0.0);
             body.shells.head->value->integrate(nullptr, 7, t.currentAccuracy() * 256.0, m, &pool, t);
             pool.close();
             brepHooks.clearBodyTessellation(body);
         }, 0},
    };
    for (const Driver& d : drivers) {
        SCOPED_TRACE(d.name);
        watch.faces = box.faces;
        watch.running.assign(box.faces.size(), 0);
        watch.runs.assign(box.faces.size(), 0);
        watch.overlaps = watch.clashes = 0;
        watch.integrate = brepHooks.integrateFace;
        brepHooks.integrateFace = watchedIntegration;
        progressMeter.setWorkerProgressCallback([](unsigned) {});
        progressMeter.startEqualStages(1);
        progressMeter.setStageTotal(350 * 6);
        double moments[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int round = 0; round < 3; ++round) d.run(*box.body, centre, moments, tol);
        const double advanced = progressMeter.stageAmount;
        progressMeter.finish();
        progressMeter.setWorkerProgressCallback(nullptr);
        brepHooks.integrateFace = watch.integrate;
        EXPECT_EQ(watch.clashes, 0) << "of " << watch.overlaps << " overlapping runs";
        for (int runs : watch.runs) EXPECT_EQ(runs, 3);
        // Every face advances the meter by 300 once a run.
        EXPECT_EQ(advanced, 3 * 300.0 * 6);
        for (int k = 0; k < d.sumsChecked; ++k) EXPECT_NEAR(moments[k], aboutCentre[k], 1e-9) << "sum " << k;
        // 3 V whatever the point the moments are taken about.
        EXPECT_NEAR(moments[6], 3 * V, 1e-9);
        for (SpTdbFACE* face : box.faces) {
            EXPECT_EQ(face->taskState, 0);
            EXPECT_TRUE(face->attributes.empty());
        }
    }
}

// Threaded. Curved faces sharing their circle edges, integrated through the face scheduler (which
// keeps them from running together, so their boundary rings are built without the ring lock),
// give the closed-form volumes, and the sums the shell's own pass gives under that lock.
TEST_F(BodyMass, SolidsOnTheFaceSchedulerMeetTheirClosedFormVolumes)
{
    const double pi = M_PI;
    struct Case {
        const char* name;
        SpTdbBODY* body;
        double volume;
    };
    const Case cases[] = {
        {"cylinder", closedCylinder(model, 1.5, 2.0, tol), pi * 1.5 * 1.5 * 2.0},
        {"frustum", closedFrustum(model, 2.0, 1.0, 3.0, tol), pi * 3.0 / 3.0 * (4.0 + 2.0 + 1.0)},
        {"block with a hole", blockWithHole(model, 4, 2.0, 0.75, tol), 16 * 2.0 - pi * 0.75 * 0.75 * 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTrefHOLDER<SpTdbBODY> held(c.body);
        const double size = SpTdbBODY::largestExtent(c.body);
        double scheduled = 0.0;
        for (int round = 0; round < 3; ++round) {
            integrateBody(*c.body, nullptr, 1, &scheduled, nullptr, size, tol);
            EXPECT_NEAR(scheduled, 3 * c.volume, 1e-6 * c.volume) << "round " << round;
        }
        SpTworkPOOL pool(true);
        brepHooks.tessellateBodyFaces(*c.body, size, pool);
        double locked = 0.0;
        c.body->shells.head->value->integrate(nullptr, 1, tol.currentAccuracy() * std::pow(size, 3), &locked, &pool,
                                              tol);
        pool.close();
        brepHooks.clearBodyTessellation(*c.body);
        EXPECT_NEAR(scheduled, locked, 1e-12 * c.volume);
    }
}

TEST_F(BodyMass, ThePlateWithTwoHolesMeetsItsClosedForms)
{
    // The 40 x 30 x 10 plate less holes of radius 3 about (10, 15) and 4 about (28, 15): the box's
    // integrals less each hole's, a disc's of area pi r^2 about (hx, hy) holding
    // pi r^2 hx, pi r^2 (hx^2 + r^2 / 4) and the like, times its height.
    const double pi = M_PI, a = 40, b = 30, c = 10;
    const BlockHole holes[] = {{10, 15, 3}, {28, 15, 4}};
    SpTrefHOLDER<SpTdbBODY> plate(blockWithHoles(model, a, b, c, {holes[0], holes[1]}, tol));
    double V = a * b * c, first[3] = {a * a / 2 * b * c, b * b / 2 * a * c, c * c / 2 * a * b};
    double second[3] = {a * a * a / 3 * b * c, b * b * b / 3 * a * c, c * c * c / 3 * a * b};
    for (const BlockHole& h : holes) {
        const double disc = pi * h.r * h.r;
        V -= disc * c;
        first[0] -= disc * h.x * c;
        first[1] -= disc * h.y * c;
        first[2] -= disc * c * c / 2;
        second[0] -= disc * (h.x * h.x + h.r * h.r / 4) * c;
        second[1] -= disc * (h.y * h.y + h.r * h.r / 4) * c;
        second[2] -= disc * c * c * c / 3;
    }
    ASSERT_NEAR(V, 12000 - 250 * pi, 1e-9);
    struct Case {
        int quantity;
        std::vector<double> sums;
    };
    const Case cases[] = {
        {1, {3 * V}},
        {4, {2 * first[0], 2 * first[1], 2 * first[2], 3 * V}},
        {7, {3 * second[0], 3 * second[1], 3 * second[2], 2 * first[0], 2 * first[1], 2 * first[2], 3 * V}},
    };
    tol.pushAccuracy(1e-7);
    const double size = SpTdbBODY::largestExtent(plate.get());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.quantity);
        std::vector<double> out(7, 0.0);
        integrateBody(*plate, nullptr, k.quantity, out.data(), nullptr, size, tol);
        for (size_t j = 0; j < k.sums.size(); ++j) EXPECT_NEAR(out[j], k.sums[j], 1e-7 * std::fabs(k.sums[j])) << j;
    }
    tol.popAccuracy();
}

TEST_F(BodyMass, PolygonFacets)
{
    // The right tetrahedron: V = 1/6, centroid (1/4, 1/4, 1/4), integral of x^2 dV = 1/60.
    auto* tetra = new SpTdbPOLYGON(&model, nullptr);
    SpTpolyMESH tetraMesh = tetrahedron();
    tetra->setIndexedMesh(tetraMesh);
    // The unit cube as six quadrilaterals facing out.
    auto* cube = new SpTdbPOLYGON(&model, nullptr);
    SpTpolyMESH quads;
    appendVertices(quads, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1});
    appendRuns(quads, {0, 3, 2, 1, -1, 4, 5, 6, 7, -1, 0, 1, 5, 4, -1, 2, 3, 7, 6, -1, 1, 2, 6, 5, -1, 0, 4, 7, 3, -1});
    cube->setIndexedMesh(quads);
    struct Case {
        const char* name;
        SpTdbPOLYGON* polygon;
        int quantity;
        std::vector<double> sums;
    };
    const Case cases[] = {
        {"tetrahedron volume", tetra, 1, {0.5}},
        {"tetrahedron centroid", tetra, 4, {1.0 / 12, 1.0 / 12, 1.0 / 12, 0.5}},
        {"tetrahedron inertia", tetra, 7, {0.05, 0.05, 0.05, 1.0 / 12, 1.0 / 12, 1.0 / 12, 0.5}},
        {"tetrahedron area", tetra, 0, {1.5 + std::sqrt(3.0) / 2}},
        {"cube of quadrilaterals", cube, 7, {1, 1, 1, 1, 1, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> out(7, -1.0);
        integratePolygon(*c.polygon, nullptr, c.quantity, out.data(), nullptr);
        for (size_t k = 0; k < c.sums.size(); ++k) EXPECT_NEAR(out[k], c.sums[k], 1e-12) << "sum " << k;
    }
}
