// Shells and bodies: the closure test while faces arrive, removal, consistent orientation (a
// reversed box face, a twisted band), outward shells against a volume computed from the planes,
// boxes by face count, transforms of shared surfaces, counts, look-ups, preparation and the hole
// search through stand-ins of the services higher layers give.
#include "BrepFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "geometry/RevolutionPatches.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/TopologyHooks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace qvxtest;

namespace {

// Restores the hooks a test replaced.
struct HookScope {
    SpTbrepHOOKS saved = brepHooks;
    ~HookScope() { brepHooks = saved; }
};

int eulerCharacteristic(const SpTdbBODY& body)
{
    return body.countVertices() - body.countEdges(nullptr) + body.countFaces();
}

TEST(SpTdbSHELL, TheBoxClosesAtItsSixthFaceAndMakesItsBodyASolid)
{
    SpTdbMODEL model;
    Polyhedron p = polyhedron(model, boxCorners(), kBoxQuads, [](const Polyhedron& q) {
        const bool last = q.faces.size() == kBoxQuads.size();
        EXPECT_EQ(q.shell->kind, last ? 1 : 2) << q.faces.size();
        EXPECT_EQ(q.body->kind, last ? 1 : 2) << q.faces.size();
    });
    EXPECT_EQ(eulerCharacteristic(*p.body), 2);
    EXPECT_TRUE(p.body->allShellsClosed());
    EXPECT_FALSE(p.body->hasFreeEdges());
    EXPECT_EQ(p.body->countEdgeUses(), 24);

    // A second, open shell keeps a body open when the first closes.
    SpTdbMODEL other;
    Polyhedron two = boxBody(other);
    auto* sheet = new SpTdbSHELL(&other.names, nullptr, 2);
    two.body->addShell(sheet);
    two.body->kind = 2;
    SpTrefHOLDER<SpTdbFACE> top(two.faces[1]);
    two.shell->removeFace(two.faces[1]);
    two.shell->kind = 2;
    two.shell->addFace(top.get(), true);
    EXPECT_EQ(two.shell->kind, 1);
    EXPECT_EQ(two.body->kind, 2);
}

TEST(SpTdbSHELL, ClosureFailsAtAFreeUseOrAPartnerInAnotherShell)
{
    SpTdbMODEL model;
    Polyhedron box = boxBody(model);
    EXPECT_TRUE(box.shell->isClosed());
    auto* elsewhere = new SpTdbSHELL(&model.names, nullptr, 2);
    box.body->addShell(elsewhere);
    SpTrefHOLDER<SpTdbFACE> moved(box.faces[3]);
    box.shell->removeFace(box.faces[3]);
    elsewhere->addFace(moved.get(), false);
    EXPECT_FALSE(box.shell->isClosed());
    EXPECT_TRUE(box.shell->touches(elsewhere));
    EXPECT_TRUE(elsewhere->touches(box.shell));

    // Removing a face only the shell holds destroys it: its loop's uses lose their partners' face.
    SpTdbEDGEuse* across = box.faces[0]->loops.head->value->uses.head->value->partner;
    ASSERT_NE(across, nullptr);
    SpTrefHOLDER<SpTdbLOOP> loop(box.faces[0]->loops.head->value);
    EXPECT_TRUE(box.shell->removeFace(box.faces[0]));
    EXPECT_EQ(loop->face, nullptr) << "the dying face let go of its loop";
    EXPECT_FALSE(box.shell->removeFace(box.faces[0]));
    // A face the caller holds loses its shell pointers.
    EXPECT_TRUE(elsewhere->removeFace(moved.get()));
    EXPECT_EQ(moved->shell, nullptr);
    EXPECT_EQ(elsewhere->getSingleFace(), nullptr);
}

TEST(SpTdbBODY, OrientFacesTurnsAReversedFaceBack)
{
    SpTdbMODEL model;
    SpTtolerances tol;
    Polyhedron box = boxBody(model);
    SpTdbFACE* side = box.faces[3];
    side->reverseOrientation(tol);
    double n[3];
    midNormal(side->surface, n);
    EXPECT_LT(n[0], 0.0) << "the right face now faces in";
    EXPECT_EQ(box.body->orientFaces(&model, tol), 1);
    midNormal(side->surface, n);
    EXPECT_GT(n[0], 0.0);
    EXPECT_EQ(box.shell->kind, 1);
    for (SpTdbFACE* f : box.faces) EXPECT_EQ(f->visited, 0);

    // A reversed-sense flag counts as a turn: the flag is cleared, the surface kept.
    SpTgeomBSPLsrf* before = box.faces[1]->surface;
    box.faces[1]->reversedSense = 1;
    EXPECT_EQ(box.body->orientFaces(&model, tol), 1);
    EXPECT_EQ(box.faces[1]->reversedSense, 0);
    EXPECT_EQ(box.faces[1]->surface, before);
}

TEST(SpTdbBODY, ATwistedBandIsReportedOnceCutAtOneEdgeAndOpen)
{
    SpTdbMODEL model;
    SpTtolerances tol;
    Polyhedron band = twistedBand(model, 6);
    const int edgesBefore = band.body->countEdges(nullptr);
    LogToString log;
    EXPECT_EQ(band.body->orientFaces(&model, tol), 2);
    const std::string text = log.str();
    const size_t first = text.find("Non-orientable topology");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Non-orientable topology", first + 1), std::string::npos) << "logged once";
    EXPECT_EQ(band.body->countEdges(nullptr), edgesBefore + 1);
    EXPECT_EQ(band.shell->kind, 2);
    // After the cut the band orients as a plain strip.
    LogToString again;
    band.body->orientFaces(&model, tol);
    EXPECT_EQ(again.str().find("Non-orientable"), std::string::npos);

    // A first shell of one face: nothing is done, whatever later shells hold.
    SpTdbMODEL other;
    Polyhedron box = boxBody(other);
    box.body->shells.head = box.body->shells.head; // first shell stays the box
    auto* single = new SpTdbSHELL(&other.names, nullptr, 2);
    SpTrefHOLDER<SpTdbFACE> f(box.faces[0]);
    box.shell->removeFace(box.faces[0]);
    single->addFace(f.get(), false);
    box.body->shells.insertBefore(box.body->shells.head, single);
    single->body = box.body;
    box.body->shells.head = box.body->shells.head->previous;
    box.body->kind = 7;
    EXPECT_EQ(box.body->orientFaces(&other, tol), 7);
}

// Signed volume of a face of the fixtures: (1/3) O . (U x V), U and V read from the plane's net,
// turned by the reversed-sense flag.
void planeVolume(SpTdbFACE& face, const SpTviewMATRIX*, int, double, double* sums, SpTtolerances&)
{
    double o[3], a[3], d[3];
    face.surface->getControlPoint(0, 0, o);
    face.surface->getControlPoint(1, 0, a);
    face.surface->getControlPoint(0, 1, d);
    const double u[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]}, v[3] = {d[0] - o[0], d[1] - o[1], d[2] - o[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double sign = face.reversedSense ? -1.0 : 1.0;
    sums[0] += sign * (o[0] * n[0] + o[1] * n[1] + o[2] * n[2]) / 3.0;
}

TEST(SpTdbBODY, ShellsFaceOutwardByTheSignOfTheirVolume)
{
    HookScope hooks;
    brepHooks.integrateFace = planeVolume;
    SpTdbMODEL model;
    SpTtolerances tol;
    Polyhedron outer = boxBody(model, 4, 4, 4);
    // A void shell: a small box inside whose faces point outward, so it encloses positive volume.
    Polyhedron inner = polyhedron(model, boxCorners(1, 1, 1), kBoxQuads);
    SpTrefHOLDER<SpTdbSHELL> voidShell(inner.shell);
    inner.body->removeShell(inner.shell);
    outer.body->addShell(inner.shell);
    double volume = 0.0;
    inner.shell->integrate(nullptr, 1, DBL_MAX, &volume, nullptr, tol);
    EXPECT_NEAR(volume, 1.0, 1e-12);

    outer.body->orientShellsOutward(tol, true);
    volume = 0.0;
    inner.shell->integrate(nullptr, 1, DBL_MAX, &volume, nullptr, tol);
    EXPECT_NEAR(volume, -1.0, 1e-12) << "the void now encloses negative volume";
    double outerVolume = 0.0;
    outer.shell->integrate(nullptr, 1, DBL_MAX, &outerVolume, nullptr, tol);
    EXPECT_NEAR(outerVolume, 64.0, 1e-9) << "the right shell is untouched";

    // Open bodies are left alone with the solids-only flag.
    outer.body->kind = 2;
    SpTgeomBSPLsrf* kept = inner.faces[0]->surface;
    double n0[3];
    midNormal(kept, n0);
    inner.faces[0]->reverseOrientation(tol);
    inner.faces[0]->reverseOrientation(tol);
    outer.body->orientShellsOutward(tol, true);
    double n1[3];
    midNormal(kept, n1);
    EXPECT_NEAR(n0[2], n1[2], 1e-12);
}

TEST(SpTdbBODY, TheBoxFollowsTheFaceCountRules)
{
    SpTdbMODEL model;
    // Four faces cut from planes ten times their size: the edge box wins; from planes of their own
    // size, the surface box.
    for (double planeScale : {10.0, 1.0}) {
        Polyhedron open = boxBody(model);
        SpTrefHOLDER<SpTdbFACE> a(open.faces[0]), b(open.faces[1]);
        open.shell->removeFace(open.faces[0]);
        open.shell->removeFace(open.faces[1]);
        for (size_t i = 2; i < 6; ++i) open.faces[i]->surface->reparametrize(0, 1, 0, 1);
        if (planeScale > 1.0) {
            for (size_t i = 2; i < 6; ++i) {
                SpTgeomBSPLsrf* s = open.faces[i]->surface;
                double o[3], u[3], v[3];
                s->getControlPoint(0, 0, o);
                s->getControlPoint(1, 0, u);
                s->getControlPoint(0, 1, v);
                const double du[3] = {u[0] - o[0], u[1] - o[1], u[2] - o[2]}, dv[3] = {v[0] - o[0], v[1] - o[1], v[2] - o[2]};
                open.faces[i]->setSurface(makePlanePatch(o, planeScale, du, planeScale, dv));
            }
        }
        bool frees = true;
        const SpTboxREC* box = open.body->getBoundingBox(frees, false, nullptr);
        EXPECT_FALSE(frees);
        EXPECT_NEAR(boxLargestExtent(box), planeScale > 1.0 ? 1.0 : 1.0, 1e-9);
        EXPECT_NEAR(box->maxCorner[0], 1.0, 1e-9) << planeScale;
    }

    // 600 faces in the first shell: vertex points only, so a bulging edge curve does not count.
    std::vector<Corner> corners;
    std::vector<Quad> quads;
    for (int i = 0; i <= 600; ++i) {
        corners.push_back({double(i), 0, 0});
        corners.push_back({double(i), 1, 0});
    }
    for (int i = 0; i < 600; ++i) quads.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    Polyhedron strip = polyhedron(model, corners, quads);
    SpTdbEDGE* e = strip.edges.begin()->second;
    const double bulge[3] = {0.5, -5.0, 0.0};
    SpTgeomBSPLcrv* bent = makeLineBspline(e->start->position, e->end->position, 2, 3, false);
    bent->setControlPoint(1, bulge);
    e->setCurve(bent);
    bool frees = true;
    const SpTboxREC* box = strip.body->getBoundingBox(frees, false, nullptr);
    EXPECT_DOUBLE_EQ(box->minCorner[1], 0.0);
    EXPECT_DOUBLE_EQ(box->maxCorner[0], 600.0);
    EXPECT_DOUBLE_EQ(SpTdbBODY::largestExtent(strip.body), 600.0);
    strip.body->dropCaches();
    EXPECT_EQ(strip.body->cachedBox, nullptr);
    // The visible box of all faces takes edge boxes up to 499 faces: the bulge counts there.
    SpTboxREC* visible = strip.body->getBoundingBox(frees, true, nullptr);
    EXPECT_TRUE(frees);
    EXPECT_LT(visible->minCorner[1], -1.0);
    delete visible;
    EXPECT_EQ(SpTdbBODY::largestExtent(nullptr), 0.0);
}

TEST(SpTdbBODY, TransformMovesSharedSurfacesCurvesAndVerticesOnce)
{
    SpTdbMODEL model;
    Polyhedron box = boxBody(model);
    box.faces[1]->setSurface(box.faces[0]->surface);
    SpTviewMATRIX shift;
    shift.m[3][0] = 10.0;
    box.body->transform(shift);
    double p[3];
    box.faces[0]->surface->getControlPoint(0, 0, p);
    EXPECT_DOUBLE_EQ(p[0], 10.0) << "moved once although two faces share it";
    for (SpTdbVERTEX* v : box.vertices) EXPECT_GE(v->position[0], 10.0);
    EXPECT_DOUBLE_EQ(box.vertices[1]->position[0], 11.0);
    for (auto& [key, edge] : box.edges) {
        double a[3];
        edge->curve->getStartPoint(a);
        EXPECT_DOUBLE_EQ(a[0], edge->start->position[0]);
    }
}

TEST(SpTdbBODY, LookUpsAndCounts)
{
    SpTdbMODEL model;
    Polyhedron box = boxBody(model);
    SpTdbBODY& body = *box.body;
    EXPECT_EQ(body.countFaces(), 6);
    EXPECT_EQ(body.countItems(), 6);
    int32_t free = -1;
    EXPECT_EQ(body.countEdges(&free), 12);
    EXPECT_EQ(free, 0);
    EXPECT_EQ(body.getSingleFace(), nullptr);

    auto* table = new SpTholeTABLE(u"Holes");
    body.addHoleTable(table);
    body.addHoleTable(new SpTholeTABLE());
    EXPECT_EQ(body.findHoleTable(u"Holes"), table);
    EXPECT_EQ(body.findHoleTable(u"holes"), nullptr);
    EXPECT_NE(body.findHoleTable(nullptr), nullptr);
    EXPECT_EQ(body.findHoleTable(nullptr)->name.buffer, nullptr);

    box.faces[4]->setSourceId(kSourceStep, 77, -1);
    box.edges.begin()->second->setSourceId(kSourceIges, 78, -1);
    box.shell->setSourceId(kSourceIges, 79, -1);
    EXPECT_EQ(body.findBySourceIdInBody(77), box.faces[4]);
    EXPECT_EQ(body.findBySourceIdInBody(78), box.edges.begin()->second);
    EXPECT_EQ(body.findBySourceIdInBody(79), box.shell);
    EXPECT_EQ(body.findBySourceIdInBody(80), nullptr);
    EXPECT_EQ(box.edges.begin()->second->getTopEntity(), &body);

    // Analysis without recognition marks every surface tried with no form; recomputing the kind
    // finds the free edges a removed face leaves.
    const double pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    box.faces[5]->setSurface(makeBilinearSurface(&pts[0][0], 2, 2, false));
    box.body->analyzeSurfaces(false, true);
    EXPECT_EQ(box.faces[5]->surface->analyticTried, 1);
    EXPECT_EQ(box.faces[5]->surface->analyticForm, nullptr);
    EXPECT_EQ(body.kind, 1);
    Polyhedron open = boxBody(model);
    open.shell->removeFace(open.faces[1]);
    open.body->analyzeSurfaces(false, true);
    EXPECT_EQ(open.body->kind, 2);

    // A vertex of two bodies gives the second body a vertex of its own.
    Polyhedron other = boxBody(model);
    SpTdbVERTEX* shared = box.vertices[0];
    SpTdbEDGE* foreign = other.edges[{0, 1}];
    foreign->setStartVertex(shared);
    shared->splitByBody(&model);
    EXPECT_NE(foreign->start, shared);
    EXPECT_EQ(foreign->start->edges.count(), 1);
    EXPECT_EQ(shared->edges.count(), 3);
}

TEST(SpTdbBODY, PreparationRunsOnceAndHoleSearchUsesItsServices)
{
    HookScope hooks;
    static int runs = 0;
    static int answer = 1;
    runs = 0;
    brepHooks.preparePcurvesAndLoops = [](SpTdbBODY&, bool, int, SpTtolerances&) { return ++runs, answer; };
    SpTdbMODEL model;
    SpTtolerances tol;
    Polyhedron box = boxBody(model);
    answer = 8;
    EXPECT_FALSE(box.body->prepareOnce(false, 0, tol));
    EXPECT_EQ(box.body->preparationState, 0);
    answer = 1;
    EXPECT_TRUE(box.body->prepareOnce(false, 0, tol));
    EXPECT_TRUE(box.body->prepareOnce(false, 0, tol));
    EXPECT_EQ(runs, 2) << "a prepared body is not prepared again";
    box.body->preparationState = -1;
    EXPECT_FALSE(box.body->prepareOnce(false, 0, tol));

    // Holes: the right and back faces count as cylinders; a hole grown from one takes both.
    static std::vector<SpTdbFACE*> candidates;
    candidates = {box.faces[3], box.faces[4]};
    brepHooks.classifyHoleFace = [](SpTdbFACE& f, SpTtolerances&, int32_t* bits) -> SpTrCOUNT* {
        if (std::find(candidates.begin(), candidates.end(), &f) == candidates.end()) return nullptr;
        *bits = 16;
        return new SpTrCOUNT;
    };
    static int grown = 0;
    grown = 0;
    brepHooks.growHoleFromFace = [](SpTdbFACE&, SpTtolerances&) { return ++grown, reinterpret_cast<SpTahole*>(&grown); };
    brepHooks.holeFaces = [](SpTahole*, SpTbasicARRAY<SpTdbFACE*>& out) {
        for (SpTdbFACE* f : candidates) out.append(f);
    };
    SpTbasicARRAY<SpTahole*> holes;
    box.body->findHoles(holes, true, tol, false);
    EXPECT_EQ(holes.count, 1);
    EXPECT_EQ(grown, 1) << "a face already in a hole grows no second one";
    for (SpTdbFACE* f : box.faces) EXPECT_FALSE(findAttribute(f->attributes, "HlPlCy").present());
    EXPECT_EQ(findAttribute(box.faces[3]->attributes, "pHls").count, 1);
    EXPECT_FALSE(findAttribute(box.faces[0]->attributes, "pHls").present());
}

} // namespace

namespace {

// The four sides of the surface in loop order, as a reader's boundary curves would come.
SpTbasicARRAY<SpTgeomBSPLcrv*> sideCurves(SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    SpTbasicARRAY<SpTgeomBSPLcrv*> curves;
    double fixed = 0.0;
    for (int side = 0; side < 4; ++side) curves.append(surface.boundarySideCurveInLoopOrder(side, &fixed, tol));
    return curves;
}

TEST(SpTdbSHELL, LoopsFromBoundaryCurvesShareSeamsOnlyOnClosedSurfaces)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    SpTtolerances tol;
    const double c[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, p0[3] = {2, 0, 0}, p1[3] = {2, 0, 3};
    const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    struct Case {
        const char* what;
        SpTgeomBSPLsrf* surface;
        int vertices, edges;
    } cases[] = {
        {"plane patch: four corners, four edges", makePlanePatch(o, 2, u, 3, v), 4, 4},
        {"cylinder: the seam comes twice and is one edge", makeRevolvedLineSurface(c, axis, p0, p1), 2, 3},
    };
    for (const Case& k : cases) {
        SpTrefHOLDER<SpTgeomBSPLsrf> surface(k.surface);
        const int scales = tol.scaleStack.count;
        SpTbasicARRAY<SpTgeomBSPLcrv*> curves = sideCurves(*k.surface, tol);
        std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>> held(curves.items, curves.items + curves.count);
        double gap = -1.0;
        SpTdbLOOP* loop = buildLoopFromCurves(k.surface, curves, nullptr, u"Outer", &model.names, &gap, nullptr, tol, 0.0);
        ASSERT_NE(loop, nullptr) << k.what;
        EXPECT_EQ(tol.scaleStack.count, scales) << "the surface's size is popped again";
        EXPECT_LT(gap, 1e-9) << k.what;
        auto* face = new SpTdbFACE(loop, k.surface, &model.names, nullptr);
        SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, nullptr, nullptr));
        EXPECT_EQ(face->countEdgeUses(), 4) << k.what;
        EXPECT_EQ(body->countVertices(), k.vertices) << k.what;
        EXPECT_EQ(body->countEdges(nullptr), k.edges) << k.what;
        // Euler characteristic of a disc and of an open tube.
        EXPECT_EQ(body->countVertices() - body->countEdges(nullptr) + 1, k.vertices == 4 ? 1 : 0) << k.what;
    }
}

} // namespace
