// Faces: loop ordering and orientation, turning over, rescaling, the walkers, shells of
// neighbours, and the groups a dying face leaves.
#include "BrepFixtures.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdocDATA.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvxtest;

namespace {

using Square = std::vector<std::array<double, 2>>;

// A square of side s at (x, y); clockwise when cw.
Square square(double x, double y, double s, bool cw)
{
    Square q = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
    if (cw) std::reverse(q.begin(), q.end());
    return q;
}

struct FaceOfLoops {
    SpTrefHOLDER<SpTdbFACE> face;
    std::vector<SpTdbLOOP*> loops;
};

// A face on the plane patch [0, 10] x [0, 10] with the given loops in order.
FaceOfLoops faceOf(SpTdbMODEL& model, const std::vector<Square>& squares)
{
    const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    FaceOfLoops out{SpTrefHOLDER<SpTdbFACE>(new SpTdbFACE(makePlanePatch(o, 10, u, 10, v), &model.names, nullptr)), {}};
    for (const Square& s : squares) {
        SpTdbLOOP* loop = polygonLoop(&model.names, s).loop;
        out.face->addLoop(loop);
        out.loops.push_back(loop);
    }
    return out;
}

double areaOf(const SpTdbLOOP* loop) { return loop->signedArea(1e-10); }

TEST(SpTdbFACE, OrientLoopsOrdersTheOuterLoopFirstAndOrientsEveryLoop)
{
    SpTdbMODEL model;
    SpTtolerances tol;
    // One clockwise loop turns counter-clockwise.
    FaceOfLoops one = faceOf(model, {square(1, 1, 4, true)});
    EXPECT_EQ(one.face->orientLoops(tol), 1);
    EXPECT_NEAR(areaOf(one.loops[0]), 16.0, 1e-9);
    EXPECT_EQ(one.face->degenerate, 0);

    // A loop far below the area tolerance (100 x 0.0005^2) marks the face degenerate, unturned.
    FaceOfLoops tiny = faceOf(model, {square(1, 1, 1e-5, true)});
    EXPECT_EQ(tiny.face->orientLoops(tol), 1);
    EXPECT_EQ(tiny.face->degenerate, 1);
    EXPECT_LT(areaOf(tiny.loops[0]), 0.0);

    // A hole below the area tolerance keeps its direction (a slit's sign is rounding noise) and
    // is marked tiny; the outer loop still turns.
    FaceOfLoops slit = faceOf(model, {square(0, 0, 9, true), square(3, 3, 1e-5, false)});
    EXPECT_EQ(slit.face->orientLoops(tol), 1);
    EXPECT_NEAR(areaOf(slit.loops[0]), 81.0, 1e-9);
    EXPECT_GT(areaOf(slit.loops[1]), 0.0);
    EXPECT_EQ(slit.loops[1]->tinyArea, 1);

    // Two loops of one size: no clear outer loop, nothing changes.
    FaceOfLoops equal = faceOf(model, {square(0, 0, 2, true), square(5, 5, 2, false)});
    EXPECT_EQ(equal.face->orientLoops(tol), 8);
    EXPECT_LT(areaOf(equal.loops[0]), 0.0);
    EXPECT_EQ(equal.face->loops.head->value, equal.loops[0]);

    // The largest loop third: it comes first, the others follow in ring order, holes clockwise.
    FaceOfLoops three = faceOf(model, {square(1, 1, 1, false), square(3, 3, 1, true), square(0, 0, 9, true)});
    EXPECT_EQ(three.face->orientLoops(tol), 1);
    std::vector<SpTdbLOOP*> order;
    for (SpTpLiter<SpTdbLOOP> it(three.face->loops); it.advance();) order.push_back(it.item());
    EXPECT_EQ(order, (std::vector<SpTdbLOOP*>{three.loops[2], three.loops[0], three.loops[1]}));
    EXPECT_NEAR(areaOf(three.loops[2]), 81.0, 1e-9);
    EXPECT_NEAR(areaOf(three.loops[0]), -1.0, 1e-9);
    EXPECT_NEAR(areaOf(three.loops[1]), -1.0, 1e-9);
}

// The 3-D points of the face's p-curve ends, use by use.
std::vector<std::array<double, 3>> pcurveEndsInSpace(SpTdbFACE& face)
{
    std::vector<std::array<double, 3>> out;
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
            for (SpTpLiter<SpTgeomBSPLcrv> c(u.item()->pcurves); c.advance();) {
                double uv[3], p[3];
                c.item()->getStartPoint(uv);
                face.surface->evalDerivs(uv[0], uv[1], 0, p, nullptr, false);
                out.push_back({p[0], p[1], p[2]});
            }
    return out;
}

void expectSamePoints(const std::vector<std::array<double, 3>>& a, const std::vector<std::array<double, 3>>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[i][k], b[i][k], 1e-12) << i;
}

TEST(SpTdbFACE, TurningOverFlipsTheNormalAndTwiceRestoresTheFace)
{
    SpTdbMODEL model;
    SpTtolerances tol;
    FaceOfLoops f = faceOf(model, {square(1, 2, 3, false)});
    SpTdbFACE& face = *f.face;
    const auto before = pcurveEndsInSpace(face);
    double n[3];
    midNormal(face.surface, n);
    EXPECT_GT(n[2], 0.0);

    face.reversedSense = 1;
    face.reverseOrientation(tol);
    EXPECT_EQ(face.reversedSense, 0) << "a reversed face only clears its flag";
    EXPECT_EQ(pcurveEndsInSpace(face), before);

    face.reverseOrientation(tol);
    midNormal(face.surface, n);
    EXPECT_LT(n[2], 0.0);
    // The p-curves follow the transposed surface to the same points; the loop runs the other way
    // in space and, transposed, counter-clockwise again in its parameters.
    auto turned = pcurveEndsInSpace(face);
    EXPECT_NEAR(areaOf(f.loops[0]), 9.0, 1e-9);
    std::sort(turned.begin(), turned.end());
    auto sorted = before;
    std::sort(sorted.begin(), sorted.end());
    expectSamePoints(turned, sorted);

    face.reverseOrientation(tol);
    expectSamePoints(pcurveEndsInSpace(face), before);
    EXPECT_NEAR(areaOf(f.loops[0]), 9.0, 1e-9);
}

TEST(SpTdbFACE, ReparameterisingKeepsEveryPcurveOnItsPointsInSpace)
{
    SpTdbMODEL model;
    FaceOfLoops f = faceOf(model, {square(1, 2, 3, false), square(6, 6, 1, true)});
    const auto before = pcurveEndsInSpace(*f.face);
    f.face->reparameterise(10.0, 10.0);
    expectSamePoints(pcurveEndsInSpace(*f.face), before);
    for (auto [a, b] : {std::pair{1.0, 2.0}, std::pair{250.0, 0.5}}) {
        f.face->reparameterise(a, b);
        EXPECT_DOUBLE_EQ(f.face->surface->rangeEnd(0), a);
        EXPECT_DOUBLE_EQ(f.face->surface->rangeEnd(1), b);
        expectSamePoints(pcurveEndsInSpace(*f.face), before);
    }
}

TEST(SpTdbFACE, TheWalkerGivesEachEdgeAndVertexOnceAndClearsItsMarks)
{
    SpTdbMODEL model;
    Polyhedron box = boxBody(model);
    {
        SpTdbBREPiter edges, vertices;
        edges.startOnBody(box.body);
        vertices.startOnBody(box.body);
        int e = 0, v = 0;
        while (edges.nextEdge()) ++e;
        while (vertices.nextVertex()) ++v;
        EXPECT_EQ(e, 12);
        EXPECT_EQ(v, 8);
    }
    for (auto& [key, edge] : box.edges) EXPECT_EQ(edge->visited, 0);
    for (SpTdbVERTEX* vertex : box.vertices) EXPECT_EQ(vertex->visited, 0);
    EXPECT_EQ(box.faces[0]->countEdges(), 4);
    EXPECT_EQ(box.faces[0]->countEdgeUses(), 4);

    // A seam: the square's sides u = 0 and u = 1 are one edge, used twice by the face.
    SpTdbVERTEX* a = vertexAt(&model.names, 0, 0);
    SpTdbVERTEX* b = vertexAt(&model.names, 0, 1);
    SpTdbEDGE* bottom = lineEdge(&model.names, a, a);
    SpTdbEDGE* seam = lineEdge(&model.names, a, b);
    SpTdbEDGE* top = lineEdge(&model.names, b, b);
    auto* loop = new SpTdbLOOP(&model.names, nullptr);
    new SpTdbEDGEuse(bottom, loop, nullptr, true, &model.names, nullptr, false);
    auto* up = new SpTdbEDGEuse(seam, loop, nullptr, true, &model.names, nullptr, false);
    new SpTdbEDGEuse(top, loop, nullptr, false, &model.names, nullptr, false);
    new SpTdbEDGEuse(seam, loop, up, false, &model.names, nullptr, false);
    SpTrefHOLDER<SpTdbFACE> cylinder(new SpTdbFACE(loop, nullptr, &model.names, nullptr));
    EXPECT_EQ(cylinder->countEdges(), 3) << "the seam once";
    EXPECT_EQ(cylinder->countEdgeUses(), 4);
    EXPECT_FALSE(cylinder->isClosedByItself()) << "the closed edges have one use each";

    // A walk over a face without loops gives nothing; over a body whose first shell is empty it
    // goes on to the next shell.
    SpTrefHOLDER<SpTdbFACE> bare(new SpTdbFACE(nullptr, &model.names, nullptr));
    SpTdbBREPiter none;
    none.startOnFace(bare.get());
    EXPECT_EQ(none.nextEdgeUse(), nullptr);
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(nullptr, nullptr));
    body->addShell(new SpTdbSHELL(nullptr, nullptr, 2));
    auto* second = new SpTdbSHELL(nullptr, nullptr, 2);
    body->addShell(second);
    second->addFace(cylinder.get(), false);
    SpTdbBREPiter skip;
    skip.startOnBody(body.get());
    EXPECT_EQ(skip.nextEdge(), bottom);
}

TEST(SpTdbFACE, TheLoopCurveWalkerPeeksAtWhatComesNext)
{
    SpTdbMODEL model;
    PolygonLoop tri = polygonLoop(&model.names, {{0, 0}, {1, 0}, {0, 1}});
    tri.uses[1]->addPcurve(uvLine(1, 0, 0.5, 0.5)); // the second use has two pieces
    SpTrefHOLDER<SpTdbLOOP> hold(tri.loop);
    SpTloopCURVEwalk walk(tri.loop);
    std::vector<SpTgeomBSPLcrv*> all;
    for (SpTpLiter<SpTdbEDGEuse> u(tri.loop->uses); u.advance();)
        for (SpTpLiter<SpTgeomBSPLcrv> c(u.item()->pcurves); c.advance();) all.push_back(c.item());
    ASSERT_EQ(all.size(), 4u);
    SpTdbEDGEuse* peekedUse = nullptr;
    EXPECT_EQ(walk.peekNextEdgeUseCurve(&peekedUse), all[0]);
    EXPECT_EQ(peekedUse, tri.uses[0]);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(walk.nextEdgeUseCurve(), all[i]) << i;
        EXPECT_EQ(walk.peekNextEdgeUseCurve(&peekedUse), i + 1 < all.size() ? all[i + 1] : nullptr) << i;
    }
    EXPECT_EQ(walk.nextEdgeUseCurve(), nullptr);
}

TEST(SpTdbFACE, AFaceThatDiesInAnotherModelLeavesTheGroupsOfItsOwnModel)
{
    newModel();
    auto* own = new SpTdbMODEL;
    auto* group = new SpTdbGROUP(&own->names, nullptr, 5);
    own->addGroup(group);
    SpTdbFACE* face = new SpTdbFACE(nullptr, &own->names, nullptr);
    SpTrCOUNT::addRef(face);
    group->addMember(face);
    ASSERT_NE(docData.currentModel, own);
    SpTrCOUNT::release(face);
    EXPECT_EQ(group->members.items[0], nullptr) << "the slot of the dead face is emptied";

    // While its model is destroyed, a face that the model's body releases skips the group search.
    auto* again = new SpTdbFACE(nullptr, &own->names, nullptr);
    group->addMember(again);
    auto* body = new SpTdbBODY(again, own, nullptr);
    (void)body;
    delete own;
}

TEST(SpTdbFACE, AttachingJoinsTheShellsOfItsNeighbours)
{
    SpTdbMODEL model;
    // Two open boxes (no top) side by side as separate bodies; the lid shares edges with both
    // when its edges are given the partners of each body.
    Polyhedron box = boxBody(model);
    SpTdbFACE* lid = box.faces[1];
    SpTrefHOLDER<SpTdbFACE> keep(lid);
    box.shell->removeFace(lid);
    box.shell->kind = 2;
    EXPECT_EQ(lid->shell, nullptr);
    // Split the rest into two bodies: the front face goes to a shell of its own body.
    SpTdbFACE* front = box.faces[2];
    SpTrefHOLDER<SpTdbFACE> keepFront(front);
    box.shell->removeFace(front);
    auto* other = new SpTdbBODY(front, &model, nullptr);
    EXPECT_EQ(other->kind, 2);

    // The lid's first edge lies on the front face: the front face's shell takes everything.
    SpTgenLIST<SpTdbBODY*> lost;
    int code = 0;
    SpTdbSHELL* first = front->shell;
    SpTdbBODY* joined = lid->attachToNeighbourShells(&model, &code, lost);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(joined, other);
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.head->value, box.body);
    EXPECT_TRUE(box.body->shells.isEmpty()) << "the caller removes such bodies";
    EXPECT_EQ(first->faces.count(), 6);
    EXPECT_EQ(first->kind, 1);
    EXPECT_EQ(other->kind, 1);
    for (SpTdbFACE* f : box.faces) EXPECT_EQ(f->shell, first);

    // A face without neighbours gets a body of its own; with one neighbour shell it joins it.
    SpTrefHOLDER<SpTdbFACE> alone(new SpTdbFACE(nullptr, &model.names, nullptr));
    EXPECT_NE(alone->attachToNeighbourShells(&model, &code, lost), nullptr);
    EXPECT_EQ(code, 1);
    first->removeFace(lid);
    first->kind = 2;
    EXPECT_EQ(lid->attachToNeighbourShells(&model, &code, lost), other);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(first->kind, 1);
}

} // namespace
