// A unit cube and a lone square drawn from their display lists into an off-screen OSMesa buffer
// through the frame renderer: the silhouette of the fitted cube in each draw mode against the
// fit rule worked by hand, the shades of three faces, edges in the edge colour and free edges in
// the free-edge colour as the lights make them; the lists compiled once per fineness, and a
// keep-old build restored.
#include "algorithms/AlgorithmSetup.h"
#include "display/DisplaySettings.h"
#include "display/GlDrawing.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/render/BodyDisplay.h"
#include "display/render/DrawColors.h"
#include "display/render/FrameRender.h"
#include "display/render/GlRenderState.h"
#include "display/render/ModelDisplay.h"
#include "foundation/SpTworkPOOL.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/EntityServices.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdocDATA.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SolidBodies.h"
#include "tessellation/TessellationDrawing.h"
#include "tessellation/TessellationSettings.h"

#include "display/OffscreenDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace {

using qvxtest::Rgb;

constexpr int kSize = 64;

struct PixelBox {
    int left = kSize, right = -1, bottom = kSize, top = -1;
};

class BodyDisplay : public qvxtest::OffscreenDrawing {
protected:
    BodyDisplay() : OffscreenDrawing(kSize) {}
    void SetUp() override
    {
        OffscreenDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Edge colours whose lit values are worked out below.
        colorTable.setTwoSidedEdgeColor(new SpTcolor(0.2f, 0.4f, 0.6f));
        colorTable.setOneSidedEdgeColor(new SpTcolor(0.6f, 0.4f, 0.2f));
    }

    SpTdbBODY* addBody(const std::vector<qvxtest::Corner>& corners, const std::vector<qvxtest::Quad>& quads)
    {
        qvxtest::Polyhedron p = qvxtest::polyhedron(*model, corners, quads);
        model->addEntity(p.body);
        return p.body;
    }
    // The lists built, the model fitted and seen down z with the turn given (degrees about x,
    // then about y) around the middle (the unit box's unless given), one frame drawn; beforeFrame
    // runs with the view set up.
    void render(int32_t flags, double aboutX = 0, double aboutY = 0, double middleX = 0.5,
                const std::function<void()>& beforeFrame = nullptr)
    {
        displaySettings.flags = flags;
        buildModelDisplayLists(*model, false);
        model->rebuildDisplayList();
        fitViewToExtents();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotated(aboutX, 1, 0, 0);
        glRotated(aboutY, 0, 1, 0);
        glTranslated(-middleX, -0.5, -0.5);
        setupProjection();
        if (beforeFrame) beforeFrame();
        renderFrame();
        glFinish();
    }
    PixelBox silhouette() const
    {
        PixelBox box;
        const Rgb empty = background();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (surface.at(x, y) == empty) continue;
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.bottom = std::min(box.bottom, y), box.top = std::max(box.top, y);
            }
        return box;
    }
    int count(Rgb colour, int tolerance = 2) const
    {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const Rgb p = surface.at(x, y);
                bool near = true;
                for (int k = 0; k < 3; ++k) near = near && std::abs(int(p[k]) - int(colour[k])) <= tolerance;
                n += near;
            }
        return n;
    }
};

TEST_F(BodyDisplay, FittedCubeSilhouetteInEveryDrawMode)
{
    // The extents 1 give half-height 0.6: the cube's -0.5..0.5 spans window x 5.33 to 58.67 of
    // 64, so the pixels 5 to 58 each way, filled or outlined.
    addBody(qvxtest::boxCorners(), qvxtest::kBoxQuads);
    const struct {
        const char* name;
        int32_t flags;
    } modes[] = {{"Shaded", kDrawShaded}, {"Shaded Edge", kDrawShadedEdge}, {"Wire", kDrawWire},
                 {"Boundary Wire", kDrawBoundaryWire}, {"Hidden Line Wire", kDrawWire | kHiddenLine}};
    for (const auto& mode : modes) {
        render(mode.flags);
        EXPECT_FLOAT_EQ(viewState.halfHeight, 0.6f);
        const PixelBox box = silhouette();
        EXPECT_EQ(box.left, 5) << mode.name;
        EXPECT_EQ(box.right, 58) << mode.name;
        EXPECT_EQ(box.bottom, 5) << mode.name;
        EXPECT_EQ(box.top, 58) << mode.name;
        const bool filled = mode.flags & (kDrawShaded | kDrawShadedEdge);
        EXPECT_EQ(surface.at(32, 32) != background(), filled) << mode.name << ": the middle";
    }
}

// The unit cube with each side cut into n x n quads that share their corners.
void addDividedCube(SpTdbMODEL& model, int n)
{
    const std::vector<qvxtest::Corner> box = qvxtest::boxCorners();
    std::vector<qvxtest::Corner> corners;
    std::vector<qvxtest::Quad> quads;
    const auto cornerAt = [&](const qvxtest::Corner& c) {
        const auto found = std::find(corners.begin(), corners.end(), c);
        if (found != corners.end()) return int(found - corners.begin());
        corners.push_back(c);
        return int(corners.size() - 1);
    };
    for (const qvxtest::Quad& side : qvxtest::kBoxQuads) {
        // A side's corners run o, o + u, o + u + v, o + v; its pieces keep that turn.
        const qvxtest::Corner& o = box[size_t(side[0])];
        const auto at = [&](int i, int j) {
            qvxtest::Corner c;
            for (int k = 0; k < 3; ++k)
                c[size_t(k)] = o[size_t(k)] + (box[size_t(side[1])][size_t(k)] - o[size_t(k)]) * i / n +
                               (box[size_t(side[3])][size_t(k)] - o[size_t(k)]) * j / n;
            return cornerAt(c);
        };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) quads.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    }
    model.addEntity(qvxtest::polyhedron(model, corners, quads).body);
}

TEST_F(BodyDisplay, FacesMeshedOnThreadsDrawAsThoseMeshedInline)
{
    // 54 faces: a body this large is meshed on the pool's threads. The cube's silhouette is the
    // one worked by hand above, and the frame is the frame of the same body meshed on this thread.
    addDividedCube(*model, 3);
    const bool threads = tessellationSettings.useThreads;
    tessellationSettings.useThreads = true;
    render(kDrawShadedEdge, 30, 40);
    const std::vector<uint8_t> pooled(surface.pixels.begin(), surface.pixels.end());
    render(kDrawShaded);
    const PixelBox box = silhouette();
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 58);
    EXPECT_EQ(box.bottom, 5);
    EXPECT_EQ(box.top, 58);
    EXPECT_TRUE(lit(32, 32));
    // Another fineness compiles the lists again, now inline, then this one once more.
    tessellationSettings.useThreads = false;
    docData.surfaceFineness += 0.1f;
    buildModelDisplayLists(*model, false);
    docData.surfaceFineness -= 0.1f;
    render(kDrawShadedEdge, 30, 40);
    tessellationSettings.useThreads = threads;
    EXPECT_TRUE(std::equal(pooled.begin(), pooled.end(), surface.pixels.begin(), surface.pixels.end()));
}

TEST_F(BodyDisplay, EdgesInTheirColoursAndFacesInTheirShades)
{
    // Lines are lit by light 1's full ambient term and the ambient model 0.35: 1.35 times their
    // colour. The cube's edges are shared by two faces, the square's by one.
    addBody(qvxtest::boxCorners(), qvxtest::kBoxQuads);
    const Rgb edgeLit = {69, 138, 207}, freeLit = {207, 138, 69};
    render(kDrawShadedEdge);
    EXPECT_GT(count(edgeLit), 4 * 40) << "the four sides of the front face";
    EXPECT_EQ(count(freeLit), 0);
    render(kDrawShaded);
    EXPECT_EQ(count(edgeLit), 0) << "Shaded draws no edges";

    // Turned to show three faces: each faces light 0 at its own angle.
    render(kDrawShaded, 30, -40);
    std::set<Rgb> shades;
    const Rgb empty = background();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (surface.at(x, y) != empty) shades.insert(surface.at(x, y));
    EXPECT_GE(shades.size(), 3u);

    newModel();
    model = docData.currentModel;
    addBody({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    render(kDrawBoundaryWire);
    EXPECT_GT(count(freeLit), 4 * 40) << "the square's four free edges";
    EXPECT_EQ(count(edgeLit), 0);
}

// Boundary Wire draws no faces: a picked face shows through its edges in its pick colour, lit as
// lines are (1.35 times the colour); the other edges keep the edge colour, and unpicked the
// highlight is gone from the next frame.
TEST_F(BodyDisplay, BoundaryWireShowsAPickedFaceByItsEdges)
{
    qvxtest::Polyhedron cube = qvxtest::polyhedron(*model, qvxtest::boxCorners(), qvxtest::kBoxQuads);
    model->addEntity(cube.body);
    const SpTcolor* pickColour = getCycleColor(1);
    const auto lit = [](float c) { return uint8_t(std::lround(std::min(1.0f, 1.35f * c) * 255.0f)); };
    const Rgb highlight = {lit(pickColour->red), lit(pickColour->green), lit(pickColour->blue)};
    const Rgb edgeLit = {69, 138, 207};
    const int32_t boundaryWire = kDrawBoundaryWire | kPolygonsAsLines;
    render(boundaryWire, 30, -40);
    EXPECT_EQ(count(highlight), 0);
    const int plainEdges = count(edgeLit);
    EXPECT_GT(plainEdges, 0);

    cube.faces[0]->pick(nullptr, 1, -1, -1);
    render(boundaryWire, 30, -40);
    EXPECT_GT(count(highlight), 0);
    EXPECT_GT(count(edgeLit), 0) << "edges away from the face keep the edge colour";
    EXPECT_LT(count(edgeLit), plainEdges);

    cube.faces[0]->unpick(-1, -1);
    render(boundaryWire, 30, -40);
    EXPECT_EQ(count(highlight), 0);
    EXPECT_EQ(count(edgeLit), plainEdges);
}

// A closed prism seen down z along its edge E: the front face from E rises steeply towards the
// viewer, the back face from E falls gently away, so both cover the pixels next to E. The polygon
// offset pushes each back by its depth slope, the steep front more than the gentle back, and the
// back won the pixels within one of E: a column of 33 grey pixels. The prism's edges run aslant
// across the pixels; its ends and far wall stand edge-on. The backs of its faces are culled, so
// every pixel shows the front face, lit; also with the front face turned over against its plane
// (its triangles keep the plane's order) and with the prism placed mirrored by an instance (the
// corners then turn the other way on screen): both showed their backs, dark, before. Opened by a
// clip plane its backs are kept (its inside shows where the front is cut away). It covers the
// same pixels in every case.
TEST_F(BodyDisplay, AClosedSolidShowsItsFrontsAlone)
{
    // The section E, P, K, L in (x, z), slid 0.3 in x over the prism's length.
    const double section[4][2] = {{1.0, 0.5}, {0.0, 3.5}, {0.0, 0.3}, {0.5, 0.38}};
    std::vector<qvxtest::Corner> corners;
    for (const double y : {0.0, 1.0})
        for (const auto& c : section) corners.push_back({c[0] + 0.3 * y, y, c[1]});
    enum Placing { kAsBuilt, kFrontTurned, kMirrored, kClipped };
    const struct {
        const char* name;
        Placing placing;
    } cases[] = {{"as built", kAsBuilt},
                 {"front face turned over", kFrontTurned},
                 {"placed mirrored in y", kMirrored},
                 {"clipped at z 1", kClipped}};
    const double keepBelowOne[4] = {0.0, 0.0, -1.0, 1.0};
    Rgb built{};
    int covered = 0;
    double nearest = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newModel();
        model = docData.currentModel;
        std::vector<qvxtest::Quad> quads = {{0, 1, 2, 3}, {7, 6, 5, 4}};
        for (int k = 0; k < 4; ++k) quads.push_back({k, 4 + k, 4 + (k + 1) % 4, (k + 1) % 4});
        if (c.placing == kFrontTurned) std::reverse(quads[2].begin(), quads[2].end());
        qvxtest::Polyhedron prism = qvxtest::polyhedron(*model, corners, quads);
        prism.faces[2]->reversedSense = c.placing == kFrontTurned ? 1 : 0;
        if (c.placing != kMirrored) model->addEntity(prism.body);
        if (c.placing == kMirrored) {
            auto* part = new SpTdbINSTgroup(&model->names, nullptr);
            qvxtest::putInto(*model, part, prism.body);
            auto* mirror = new SpTviewMATRIX(1.0, -1.0, 1.0);
            mirror->m[3][1] = 1.0;
            (new SpTdbINSTANCE(part, model, nullptr))->setTransform(mirror);
        }
        // The model's list is compiled without the plane, as when a section opens a drawn model.
        render(kDrawShaded, 0, 0, 0.65, [&] {
            if (c.placing != kClipped) return;
            glClipPlane(GL_CLIP_PLANE0, keepBelowOne);
            glEnable(GL_CLIP_PLANE0);
            glWindowContext.activeClipPlane = keepBelowOne;
        });
        glDisable(GL_CLIP_PLANE0);
        glWindowContext.activeClipPlane = nullptr;
        std::vector<float> depth(size_t(kSize) * kSize);
        glReadPixels(0, 0, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        std::map<Rgb, int> shades;
        int n = 0;
        double depthSum = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (lit(x, y)) ++shades[surface.at(x, y)], ++n, depthSum += depth[size_t(y) * kSize + size_t(x)];
        ASSERT_GT(n, 0);
        if (c.placing == kAsBuilt) covered = n, nearest = depthSum / n;
        EXPECT_EQ(n, covered);
        if (c.placing == kClipped) continue;
        // The near faces show, not the insides of the far ones.
        EXPECT_NEAR(depthSum / n, nearest, 0.01);
        const Rgb front = shades.begin()->first;
        EXPECT_EQ(shades.size(), 1u) << shades.size() - 1 << " other shades beside the front's";
        EXPECT_GT(int(front[0]), 200) << "lit by light 0";
        // The mirror turns the face's normal, and its shade with it.
        if (c.placing == kMirrored) continue;
        if (c.placing == kAsBuilt) built = front;
        EXPECT_EQ(front, built);
    }
}

TEST_F(BodyDisplay, ListsCompiledOncePerFinenessAndKeptOldUntilRestored)
{
    SpTdbBODY* body = addBody(qvxtest::boxCorners(), qvxtest::kBoxQuads);
    buildModelDisplayLists(*model, false);
    std::vector<SpTdbFACE*> faces;
    for (SpTpLiter<SpTdbSHELL> shell(body->shells); shell.advance();)
        for (SpTpLiter<SpTdbFACE> face(shell.item()->faces); face.advance();) faces.push_back(face.item());
    ASSERT_EQ(faces.size(), 6u);
    const uint32_t first = faces[0]->displayList;
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(glIsList(first));
    // Gone behind the body's back: a build at the same fineness does not compile them again...
    glDeleteLists(first, 2);
    buildModelDisplayLists(*model, false);
    EXPECT_FALSE(glIsList(first));
    // ...one at another surface fineness does, into the same ids.
    docData.surfaceFineness += 0.1f;
    buildModelDisplayLists(*model, false);
    docData.surfaceFineness -= 0.1f;
    EXPECT_EQ(faces[0]->displayList, first);
    EXPECT_TRUE(glIsList(first));

    // Keep-old: new ids, the old saved; a second keep-old build keeps the saved ids; the restore
    // deletes the new lists and puts the old ids back.
    std::vector<uint32_t> old;
    for (SpTdbFACE* face : faces) old.push_back(face->displayList);
    buildModelDisplayLists(*model, true);
    std::vector<uint32_t> fresh;
    for (size_t i = 0; i < faces.size(); ++i) {
        fresh.push_back(faces[i]->displayList);
        EXPECT_NE(fresh[i], old[i]);
        EXPECT_EQ(findAttribute(faces[i]->attributes, "DisLst").i, int32_t(old[i]));
    }
    buildModelDisplayLists(*model, true);
    for (size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(faces[i]->displayList, fresh[i]);
    restoreModelDisplayLists(*model);
    for (size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i]->displayList, old[i]);
        EXPECT_FALSE(findAttribute(faces[i]->attributes, "DisLst").present());
        EXPECT_FALSE(glIsList(fresh[i]));
        EXPECT_TRUE(glIsList(old[i]));
    }
}

// The shaded triangles of closed solids, without GL: a cylinder and a frustum, whose bottom caps are
// turned against their planes. Each triangle side, its face read the other way round where the face
// is turned (its triangles keep the mesher's order, its normals are turned), is run back along by
// exactly one side of the solid.
TEST(ShadedTriangles, ClosedSolidsMeetSideBySide)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    SpTdbMODEL* model = newModel();
    SpTtolerances tol;
    const struct {
        const char* name;
        SpTdbBODY* body;
    } solids[] = {{"cylinder", qvxtest::closedCylinder(*model, 1.0, 2.0, tol)},
                  {"frustum", qvxtest::closedFrustum(*model, 2.0, 0.5, 3.0, tol)}};
    for (const auto& solid : solids) {
        SCOPED_TRACE(solid.name);
        SpTworkPOOL pool(false);
        SpTtessCONTEXT context(40, &pool);
        tessellateBodyFaces(solid.body, context, tol, SpTdbBODY::largestExtent(solid.body));
        const std::vector<std::vector<double>> shaded = shadedFaceTriangles(*solid.body, tol);
        context.detachPool();
        clearBodyTessellation(solid.body);
        std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> sides;
        size_t f = 0, triangles = 0;
        for (SpTpLiter<SpTdbSHELL> shell(solid.body->shells); shell.advance();)
            for (SpTpLiter<SpTdbFACE> face(shell.item()->faces); face.advance(); ++f) {
                ASSERT_LT(f, shaded.size());
                const bool turned = face.item()->reversedSense == 1;
                const std::vector<double>& t = shaded[f];
                for (size_t c = 0; c + 17 < t.size(); c += 18, ++triangles) {
                    std::array<float, 3> p[3];
                    for (size_t k = 0; k < 3; ++k) {
                        const double* q = &t[c + 6 * (turned && k ? 3 - k : k) + 3];
                        p[k] = {float(q[0]), float(q[1]), float(q[2])};
                    }
                    for (size_t k = 0; k < 3; ++k) ++sides[{p[k], p[(k + 1) % 3]}];
                }
            }
        EXPECT_GT(triangles, 20u);
        int unmatched = 0;
        for (const auto& [side, n] : sides) {
            const auto back = sides.find({side.second, side.first});
            unmatched += n != 1 || back == sides.end() || back->second != 1;
        }
        EXPECT_EQ(unmatched, 0);
    }
}

// Which faces' triangles are known to enclose what they face away from (their backs never show):
// every face of a closed solid, the frustum's bottom disc turned against its plane too; none of a
// solid turned inside out (each face's sense flipped), nor of a box without its lid.
TEST(ShadedTriangles, OnlyClosedShellsFacingOutAreKnownToHideTheirBacks)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    SpTdbMODEL* model = newModel();
    SpTtolerances tol;
    SpTdbBODY* insideOut = qvxtest::closedFrustum(*model, 2.0, 0.5, 3.0, tol);
    for (SpTpLiter<SpTdbSHELL> shell(insideOut->shells); shell.advance();)
        for (SpTpLiter<SpTdbFACE> face(shell.item()->faces); face.advance();)
            face.item()->reversedSense = 1 - face.item()->reversedSense;
    std::vector<qvxtest::Quad> lidless(qvxtest::kBoxQuads.begin(), qvxtest::kBoxQuads.end() - 1);
    const struct {
        const char* name;
        SpTdbBODY* body;
        bool outward;
    } solids[] = {{"cylinder", qvxtest::closedCylinder(*model, 1.0, 2.0, tol), true},
                  {"frustum", qvxtest::closedFrustum(*model, 2.0, 0.5, 3.0, tol), true},
                  {"box", qvxtest::boxBody(*model).body, true},
                  {"frustum inside out", insideOut, false},
                  {"box without its lid", qvxtest::polyhedron(*model, qvxtest::boxCorners(), lidless).body, false}};
    for (const auto& solid : solids) {
        SCOPED_TRACE(solid.name);
        SpTworkPOOL pool(false);
        SpTtessCONTEXT context(40, &pool);
        tessellateBodyFaces(solid.body, context, tol, SpTdbBODY::largestExtent(solid.body));
        std::vector<bool> outward;
        const std::vector<std::vector<double>> shaded = shadedFaceTriangles(*solid.body, tol, &outward);
        context.detachPool();
        clearBodyTessellation(solid.body);
        ASSERT_EQ(outward.size(), shaded.size());
        ASSERT_GE(outward.size(), 3u);
        for (size_t f = 0; f < outward.size(); ++f) EXPECT_EQ(outward[f], solid.outward) << "face " << f;
    }
}

} // namespace

namespace {

// Colour rules, without GL: the cube's body and faces in the order a draw takes them.
class DrawColors : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFlags = displaySettings.flags;
        model = newModel();
        cube = qvxtest::boxBody(*model);
        model->addEntity(cube.body);
        colorTable.setTwoSidedEdgeColor(new SpTcolor(0.2f, 0.4f, 0.6f));
        colorTable.setOneSidedEdgeColor(new SpTcolor(0.6f, 0.4f, 0.2f));
    }
    void TearDown() override
    {
        displaySettings.flags = savedFlags;
        displaySettings.groupColor = nullptr;
        newModel();
    }
    SpTcolor* colour(SpTdbENTITY* entity, SpTcolor* base = nullptr)
    {
        bool highlighted = false;
        return chooseDrawColor(entity, nullptr, base ? base : colorTable.predefinedColor(0), highlighted);
    }

    int32_t savedFlags = 0;
    SpTdbMODEL* model = nullptr;
    qvxtest::Polyhedron cube;
};

TEST_F(DrawColors, RandomColoursPerFaceAndPerBody)
{
    // Per face: the body takes the cycle's next entry and its six faces the six after it. Per
    // body: the faces keep the body's, while the cursor still moves past six entries.
    for (const int32_t flags : {int32_t(kDrawShaded | kRandomColors), int32_t(kDrawShaded | kRandomColors | kRandomColorPerBody)}) {
        displaySettings.flags = flags;
        colorTable.paletteIndex = 0;
        EXPECT_EQ(colour(cube.body), colorTable.palette[1]);
        for (size_t i = 0; i < cube.faces.size(); ++i) {
            SpTcolor* want = (flags & kRandomColorPerBody) ? nullptr : colorTable.palette[2 + i];
            EXPECT_EQ(colour(cube.faces[i]), want) << "face " << i;
        }
        EXPECT_EQ(colorTable.paletteIndex, 7);
    }
    // The cycle wraps at its length.
    colorTable.paletteIndex = colorTable.paletteSize - 1;
    EXPECT_EQ(colour(cube.body), colorTable.palette[0]);
}

TEST_F(DrawColors, PickSetsGroupsOwnColoursAndEdges)
{
    displaySettings.flags = kDrawShadedEdge;
    // No colour of its own: the base colour stays.
    EXPECT_EQ(colour(cube.body), nullptr);
    SpTcolor* red = colorTable.predefinedColor(2);
    cube.body->setColor(red);
    EXPECT_EQ(colour(cube.body), red);
    SpTcolor group(0.1f, 0.2f, 0.3f);
    displaySettings.groupColor = &group;
    EXPECT_EQ(colour(cube.body), &group) << "a group shown alone colours what it shows";
    displaySettings.flags |= kHiddenLine;
    EXPECT_EQ(colour(cube.body), nullptr) << "the depth pass sets no colour";
    displaySettings.flags &= ~kHiddenLine;

    // Pick sets 0 to 6: predefined colours 31 to 36, set 6 sharing 36 with set 5; a picked
    // occurrence wins over the group colour, and inside one everything keeps its colour.
    const int32_t predefined[] = {31, 32, 33, 34, 35, 36, 36};
    for (int32_t n = 0; n <= 6; ++n) {
        cube.faces[0]->pick(nullptr, n, 0, 0);
        bool highlighted = false;
        EXPECT_EQ(chooseDrawColor(cube.faces[0], nullptr, colorTable.predefinedColor(0), highlighted),
                  colorTable.predefinedColor(predefined[n]))
            << "set " << n;
        EXPECT_TRUE(highlighted);
        cube.faces[0]->unpick(0, 0);
    }
    EXPECT_EQ(colour(cube.faces[1], colorTable.predefinedColor(33)), nullptr);

    // A face picked with set 0 gives its four edges the highlight; the other edges keep the
    // edge colour; an edge of one face only takes the free-edge colour.
    setEdgeHighlightIndex(cube.faces[0], 0);
    int highlightedEdges = 0, plainEdges = 0;
    for (const auto& [ends, edge] : cube.edges) {
        bool highlighted = false;
        SpTcolor* got = chooseEdgeColor(edge, nullptr, colorTable.predefinedColor(0), highlighted);
        if (got == colorTable.predefinedColor(31)) ++highlightedEdges;
        if (got == colorTable.twoSidedEdgeColor) ++plainEdges;
        edge->colorIndex = -1;
    }
    EXPECT_EQ(highlightedEdges, 4);
    EXPECT_EQ(plainEdges, 8);
    qvxtest::Polyhedron square = qvxtest::polyhedron(*model, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    SpTrefHOLDER<SpTdbBODY> held(square.body);
    bool highlighted = false;
    EXPECT_EQ(chooseEdgeColor(square.edges.begin()->second, nullptr, colorTable.predefinedColor(0), highlighted),
              colorTable.oneSidedEdgeColor);
}

} // namespace
