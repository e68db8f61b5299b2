// Curves, composite curves, surfaces, points and assembly instances drawn into an off-screen
// OSMesa buffer through the frame renderer, and named in GL selection passes: line fonts against
// their stipple bits read by hand, the point marker's size on screen at two zooms, a surface's
// shading, grid and boundary, a body placed by two nested instances where the placements put it,
// the face grid lines of a body in Wire mode, the hit records of composite segments, nested
// instances and polygon facets, the ids of composite segments and their release, keep-old builds
// restored, and the GL state every frame leaves.
#include "algorithms/AlgorithmSetup.h"
#include "display/DisplaySettings.h"
#include "display/GlDrawing.h"
#include "display/PolygonDisplay.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SpTpickCANDIDATES.h"
#include "display/render/CurveDisplay.h"
#include "display/render/FrameRender.h"
#include "display/render/GlRenderState.h"
#include "display/render/ModelDisplay.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/PolygonFixtures.h"
#include "tessellation/SolidBodies.h"
#include "modeldb/EntityServices.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"
#include "geometry/SpTboxREC.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/TessellationDrawing.h"

#include "display/OffscreenDrawing.h"
#include "support/DownZView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using qvxtest::Rgb;

// 96 pixels over 20 units at half-height 10: 4.8 pixels a unit, model 0 at pixel 48.
constexpr int kSize = 96;
constexpr double kPixel = 20.0 / kSize;
// A model coordinate at the centre of pixel p.
double centreOf(int p) { return (p + 0.5) * kPixel - 10.0; }

struct Hit {
    std::vector<GLuint> names;
};

class EntityDisplay : public qvxtest::OffscreenDrawing {
protected:
    EntityDisplay() : OffscreenDrawing(kSize) {}
    void TearDown() override
    {
        pickFilterHooks = SpTpickFILTERhooks{};
        OffscreenDrawing::TearDown();
    }

    // Seen down z at half-height 10 about the origin; lists built, one frame drawn.
    void render(int32_t flags, double shift = 0) { qvxtest::renderDownZ(*model, flags, shift); }
    // The hit records of a selection pass through a 3 x 3 pixel window around pixel (x, y).
    std::vector<Hit> select(int x, int y)
    {
        updateLineModeFlag();
        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        std::vector<GLuint> buffer(4096);
        glSelectBuffer(GLsizei(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(0x40000000);
        // The pick matrix worked by hand: the window around (x + 0.5, y + 0.5) widened to the
        // whole clip square.
        const double w = 3.0;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glTranslated((kSize - 2.0 * (x + 0.5)) / w, (kSize - 2.0 * (y + 0.5)) / w, 0);
        glScaled(kSize / w, kSize / w, 1.0);
        glMultMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
        table.reset();
        drawForSelection(&table);
        const GLint records = glRenderMode(GL_RENDER);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
        std::vector<Hit> hits;
        size_t at = 0;
        for (GLint r = 0; r < records; ++r) {
            const GLuint n = buffer[at];
            hits.push_back({std::vector<GLuint>(buffer.begin() + long(at) + 3, buffer.begin() + long(at + 3 + n))});
            at += 3 + n;
        }
        return hits;
    }
    std::vector<int> litColumns(int y) const
    {
        std::vector<int> columns;
        for (int x = 0; x < kSize; ++x)
            if (lit(x, y)) columns.push_back(x);
        return columns;
    }
    std::array<int, 4> silhouette() const
    {
        std::array<int, 4> box = {kSize, -1, kSize, -1};
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (lit(x, y)) {
                    box[0] = std::min(box[0], x), box[1] = std::max(box[1], x);
                    box[2] = std::min(box[2], y), box[3] = std::max(box[3], y);
                }
        return box;
    }
    SpTdbTOPbsplCRV* addLine(double x0, double x1, double y)
    {
        const double a[3] = {x0, y, 0}, b[3] = {x1, y, 0};
        return new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, nullptr);
    }
    // The state no frame may leave changed.
    void expectStateRestored()
    {
        EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_FLOAT_EQ(width, float(viewState.lineWidth));
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    SpTpickCANDIDATES table;
};

TEST_F(EntityDisplay, LineFontsStippleByTheirPatterns)
{
    // A line along row 48 from x -9 to 9. Font 1 is solid; the others light the pixels whose
    // 3-pixel step along the line finds a set bit, lowest bit first, read here from the patterns
    // by hand: 0xF0F0 dashed, 0xCFCC phantom, 0xFFCC centreline, 0xCCCC dotted.
    SpTdbTOPbsplCRV* line = addLine(-9, 9, centreOf(48));
    render(kDrawShaded);
    const std::vector<int> solid = litColumns(48);
    ASSERT_GE(solid.size(), 84u);
    EXPECT_EQ(solid.back() - solid.front() + 1, int(solid.size())) << "font 1: no gap";
    const struct {
        int32_t font;
        uint16_t pattern;
    } fonts[] = {{2, 0xF0F0}, {3, 0xCFCC}, {4, 0xFFCC}, {5, 0xCCCC}};
    for (const auto& f : fonts) {
        line->lineFont = f.font;
        render(kDrawShaded);
        for (int x = solid.front(); x <= solid.back(); ++x) {
            const int k = x - solid.front();
            EXPECT_EQ(lit(x, 48), bool((f.pattern >> ((k / 3) % 16)) & 1)) << "font " << f.font << " pixel " << x;
        }
        expectStateRestored();
    }
    // Highlighted, the line is twice as wide; in the depth pass of Hidden Line Wire curves draw
    // nothing.
    line->lineFont = 1;
    line->pick(nullptr, 0, 0, 0);
    render(kDrawShaded);
    EXPECT_TRUE(lit(48, 47) || lit(48, 49));
    expectStateRestored();
    line->unpick(0, 0);
    displaySettings.flags = kDrawWire | kHiddenLine;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawHiddenLineDepthPass();
    glFinish();
    EXPECT_TRUE(litColumns(48).empty());
}

TEST_F(EntityDisplay, PointMarkerKeepsItsSizeOnScreen)
{
    // At half-height h the point (h / 96, h / 96) falls on the centre of pixel (48, 48), and the
    // arms reach 0.025 h, 1.2 pixels at every zoom: each arm runs from 47.3 to 49.7, which lights
    // pixels 47 and 48 (a line does not light the pixel it ends inside) at h = 10 and at h = 1.
    // Picked, it is drawn three pixels wide.
    auto* point = new SpTdbTOPpt(0, 0, 0, model, nullptr);
    for (const float half : {10.0f, 1.0f}) {
        point->point[0] = point->point[1] = half / 96.0;
        displaySettings.flags = kDrawShaded;
        viewState.halfHeight = half;
        viewState.projectionDepth = -100.0f;
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        setupProjection();
        renderFrame();
        glFinish();
        const std::vector<int> row = litColumns(48);
        ASSERT_FALSE(row.empty()) << half;
        EXPECT_EQ(row.front(), 47) << half;
        EXPECT_EQ(row.back(), 48) << half;
        EXPECT_FALSE(lit(47, 49)) << "one pixel wide: " << half;
        expectStateRestored();
    }
    point->pick(nullptr, 0, 0, 0);
    renderFrame();
    glFinish();
    EXPECT_TRUE(lit(47, 49) && lit(49, 47)) << "three pixels wide";
    expectStateRestored();
    point->unpick(0, 0);
}

TEST_F(EntityDisplay, SurfaceShadedAsGridAndAsBoundary)
{
    // A plane patch from pixel centre 24 to pixel centre 72 each way. Shaded: filled. Boundary
    // Wire: its outline alone. Wire: the lines of its sampling grid, each at x = 24.5 + 48 u of its
    // parameter u.
    const double origin[3] = {centreOf(24), centreOf(24), 0}, U[3] = {10, 0, 0}, V[3] = {0, 10, 0};
    auto* patch = new SpTdbTOPbsplSRF(makePlanePatch(origin, 1.0, U, 1.0, V), model, nullptr);
    render(kDrawShaded);
    EXPECT_TRUE(lit(48, 48));
    EXPECT_EQ(silhouette(), (std::array<int, 4>{24, 71, 24, 71}));
    render(kDrawBoundaryWire);
    EXPECT_FALSE(lit(48, 48));
    EXPECT_TRUE(lit(48, 24) && lit(48, 72) && lit(24, 48) && lit(72, 48));
    expectStateRestored();
    render(kDrawWire);
    uint8_t reused = 0;
    const SpTmeshINFO* sampling = getSurfaceMeshInfo(patch->surface, &reused, docData.surfaceSize);
    ASSERT_GE(sampling->sampleCount[0], 2);
    for (int i = 0; i < sampling->sampleCount[0]; ++i) {
        const double x = 24.5 + 48 * sampling->sampleParams[0][i];
        EXPECT_TRUE(lit(int(x), 40) || lit(int(x) - 1, 40)) << "grid line " << i << " at " << x;
    }
    expectStateRestored();
}

TEST_F(EntityDisplay, NestedInstancesPlaceTheBodyAndNameEveryLevel)
{
    // A 2 x 2 x 2 cube in a part placed by an inner instance moving it by (2, 0, 0), held in a
    // definition placed by the outer instance moving it by (0, 3, 0): x 2 to 4 and y 3 to 5, window
    // x 57.6 to 67.2 and y 62.4 to 72.0, so the pixels 58 to 66 across and 62 to 71 up.
    qvxtest::Polyhedron cube = qvxtest::polyhedron(*model, qvxtest::boxCorners(2, 2, 2), qvxtest::kBoxQuads);
    auto* part = new SpTdbINSTgroup(&model->names, u"Part");
    auto* holder = new SpTdbINSTgroup(&model->names, u"Holder");
    qvxtest::putInto(*model, part, cube.body);
    auto* inner = qvxtest::putInto(*model, holder, new SpTdbINSTANCE(part, model, u"Inner"));
    inner->setTransform(qvxtest::moveBy(2, 0, 0));
    auto* outer = new SpTdbINSTANCE(holder, model, u"Outer");
    outer->setTransform(qvxtest::moveBy(0, 3, 0));
    render(kDrawShaded);
    EXPECT_EQ(silhouette(), (std::array<int, 4>{58, 66, 62, 71}));
    expectStateRestored();

    // Faces named: every record is (outer, inner, face); the front and the back face lie under
    // the cursor. The body named: one record (outer, inner, body). Off the cube: nothing.
    pickFilterHooks.bodySelectionMode = [](SpTdrawPATH*, int32_t& mode, int32_t& naming) { mode = 2, naming = 1; };
    std::vector<Hit> hits = select(62, 66);
    ASSERT_EQ(hits.size(), 2u);
    for (const Hit& hit : hits) {
        ASSERT_EQ(hit.names.size(), 3u);
        EXPECT_EQ(table.at(hit.names[0]), outer);
        EXPECT_EQ(table.at(hit.names[1]), inner);
        EXPECT_NE(std::find(cube.faces.begin(), cube.faces.end(), table.at(hit.names[2])), cube.faces.end());
    }
    pickFilterHooks.bodySelectionMode = [](SpTdrawPATH*, int32_t& mode, int32_t& naming) { mode = 2, naming = 0; };
    hits = select(62, 66);
    ASSERT_EQ(hits.size(), 1u);
    ASSERT_EQ(hits[0].names.size(), 3u);
    EXPECT_EQ(table.at(hits[0].names[2]), cube.body);
    EXPECT_TRUE(select(40, 40).empty());
    EXPECT_EQ(table.at(0), nullptr) << "entry 0 stays null";
    EXPECT_EQ(table.at(0x40000000), nullptr) << "the placeholder is no index";
    expectStateRestored();
}

TEST_F(EntityDisplay, SubEntityNamesOfSegmentsAndFacets)
{
    // A composite of three segments along row 48: x -9 to -3, -3 to 3, 3 to 9; and the flat
    // triangle (0, 0), (2, 0), (0, 2) of a mesh below it, facet 0.
    auto* composite = new SpTdbCOMPOSITE(model, nullptr);
    for (const double x : {-9.0, -3.0, 3.0}) {
        const double a[3] = {x, centreOf(48), 0}, b[3] = {x + 6, centreOf(48), 0};
        composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(a, b, 1, 3, false), &model->names, nullptr));
    }
    auto* polygon = new SpTdbPOLYGON(model, nullptr);
    SpTpolyMESH mesh = qvxtest::twoTriangles();
    polygon->setIndexedMesh(mesh);
    render(kDrawShadedEdge);
    const struct {
        int x, y;
        SpTdbTOPent* entity;
        std::vector<GLuint> subNames;
    } cases[] = {
        {76, 48, composite, {0, 3}}, // x 6: the third segment
        {19, 48, composite, {0, 1}}, // x -6: the first
        {50, 50, polygon, {0, 2, 0}}, // (0.5, 0.5): facet 0
    };
    for (const auto& c : cases) {
        const std::vector<Hit> hits = select(c.x, c.y);
        ASSERT_EQ(hits.size(), 1u) << c.x;
        ASSERT_EQ(hits[0].names.size(), 1 + c.subNames.size()) << c.x;
        EXPECT_EQ(table.at(hits[0].names[0]), c.entity) << c.x;
        EXPECT_EQ(std::vector<GLuint>(hits[0].names.begin() + 1, hits[0].names.end()), c.subNames) << c.x;
    }
    expectStateRestored();

    // Three consecutive ids, freed with the composite.
    const uint32_t first = composite->displayList;
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(glIsList(first + i)) << i;
    model = newModel();
    for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(glIsList(first + i)) << i;
}

TEST_F(EntityDisplay, FaceGridLinesInWire)
{
    // A sphere of radius 8 about the z axis, one face bounded by its seam and poles, seen down z
    // over the disc of 38.4 pixels about pixel 48. A seam draws no edge, so Boundary Wire shows
    // nothing; Shaded fills the disc; Wire shows the face's grid lines (parallels and meridians)
    // over much of it, with gaps between them.
    SpTtolerances tol;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    qvxtest::oneFaceBody(*model, makeFullSphereSurface(O, z, x, 8.0, tol), tol);
    const auto litInDisc = [&](int& inside) {
        int n = 0;
        inside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double dx = x + 0.5 - 48, dy = y + 0.5 - 48;
                if (dx * dx + dy * dy > 36.0 * 36.0) continue;
                ++inside;
                n += lit(x, y);
            }
        return n;
    };
    int inside = 0;
    render(kDrawBoundaryWire);
    EXPECT_EQ(litInDisc(inside), 0);
    render(kDrawShaded);
    EXPECT_EQ(litInDisc(inside), inside);
    render(kDrawWire);
    const int lines = litInDisc(inside);
    EXPECT_GT(lines, inside / 4);
    EXPECT_LT(lines, inside);
    expectStateRestored();
}

TEST_F(EntityDisplay, CurveAndSurfaceListsReusedAndKeptOld)
{
    SpTdbTOPbsplCRV* line = addLine(-9, 9, 0);
    const double origin[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    auto* patch = new SpTdbTOPbsplSRF(makePlanePatch(origin, 1.0, U, 1.0, V), model, nullptr);
    auto* composite = new SpTdbCOMPOSITE(model, nullptr);
    for (int k = 0; k < 3; ++k) {
        const double a[3] = {double(k), 2, 0}, b[3] = {double(k + 1), 2, 0};
        composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(a, b, 1, 3, false), &model->names, nullptr));
    }
    buildModelDisplayLists(*model, false);
    // The curve's sampling is still valid: a second build does not compile it again, one at
    // another curve fineness does, into the same id.
    const uint32_t curveId = line->displayList;
    ASSERT_TRUE(glIsList(curveId));
    glDeleteLists(curveId, 1);
    buildModelDisplayLists(*model, false);
    EXPECT_FALSE(glIsList(curveId));
    docData.curveFineness += 0.1f;
    buildModelDisplayLists(*model, false);
    docData.curveFineness -= 0.1f;
    EXPECT_EQ(line->displayList, curveId);
    EXPECT_TRUE(glIsList(curveId));

    // Keep-old: new ids with the old ones in "DisLst", a second keep-old build keeps them, the
    // restore deletes the new lists and puts the old ids back.
    struct Ids {
        SpTdbTOPent* entity;
        uint32_t* id;
        int count;
    };
    const std::vector<Ids> all = {{line, &line->displayList, 1}, {patch, &patch->displayList, 2},
                                  {composite, &composite->displayList, 3}};
    std::vector<uint32_t> old, fresh;
    for (const Ids& e : all) old.push_back(*e.id);
    buildModelDisplayLists(*model, true);
    for (size_t i = 0; i < all.size(); ++i) {
        fresh.push_back(*all[i].id);
        EXPECT_NE(fresh[i], old[i]) << i;
        EXPECT_EQ(findAttribute(all[i].entity->attributes, "DisLst").i, int32_t(old[i])) << i;
    }
    buildModelDisplayLists(*model, true);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(*all[i].id, fresh[i]) << i;
    restoreModelDisplayLists(*model);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(*all[i].id, old[i]) << i;
        EXPECT_FALSE(findAttribute(all[i].entity->attributes, "DisLst").present()) << i;
        for (int k = 0; k < all[i].count; ++k) EXPECT_FALSE(glIsList(fresh[i] + k)) << i;
    }
}

TEST_F(EntityDisplay, ShownAloneItemsDrawWhatTheyStandFor)
{
    // Two points, (-5, 0) and (5, 0) at pixel centres 24 and 72 of row 48; a view holding the
    // second alone.
    auto* left = new SpTdbTOPpt(centreOf(24), centreOf(48), 0, model, nullptr);
    auto* right = new SpTdbTOPpt(centreOf(72), centreOf(48), 0, model, nullptr);
    SpTrefHOLDER<SpTview> view(new SpTview(nullptr, nullptr, 4));
    view->addMember(right);
    const auto showOnly = [](SpTdrawITEM* drawItem, SpTdrawITEM* pickItem) {
        clearItemList(displaySettings.modelDrawItems);
        clearItemList(displaySettings.modelPickItems);
        appendDrawItem(displaySettings.modelDrawItems, drawItem);
        appendDrawItem(displaySettings.modelPickItems, pickItem);
    };
    showOnly(new SpTdrawVIEW(view.get()), new SpTdrawVIEW(view.get()));
    render(kDrawShaded);
    EXPECT_FALSE(lit(24, 48));
    EXPECT_TRUE(lit(72, 48));
    std::vector<Hit> hits = select(72, 48);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(table.at(hits[0].names[0]), right);
    EXPECT_TRUE(select(24, 48).empty());
    SpTboxREC box;
    addItemExtents(box);
    EXPECT_DOUBLE_EQ(box.minCorner[0], centreOf(72));
    EXPECT_DOUBLE_EQ(box.maxCorner[0], centreOf(72));

    // A layer shown alone draws the whole model (the filter hides by blanking) and spans it; a
    // drawing draws its views' members.
    SpTrefHOLDER<SpTlayer> layer(new SpTlayer(nullptr, 4));
    showOnly(new SpTdrawLAYER(layer.get()), new SpTdrawLAYER(layer.get()));
    render(kDrawShaded);
    EXPECT_TRUE(lit(24, 48) && lit(72, 48));
    SpTboxREC both;
    addItemExtents(both);
    EXPECT_DOUBLE_EQ(both.minCorner[0], centreOf(24));
    EXPECT_DOUBLE_EQ(both.maxCorner[0], centreOf(72));
    auto* drawing = new SpTdbDRAWING(&model->names, nullptr, 1, 1);
    SpTrefHOLDER<SpTdbDRAWING> heldDrawing(drawing);
    drawing->addView(view.get(), 0, 0, 0);
    showOnly(new SpTdrawDRAWING(drawing), new SpTdrawDRAWING(drawing));
    render(kDrawShaded);
    EXPECT_FALSE(lit(24, 48));
    EXPECT_TRUE(lit(72, 48));

    // A group with a colour of its own draws the whole model in it, lit by light 1 (1.35 times
    // (0.4, 0.2, 0.6)), but for a picked point, in its pick colour; its items gone, the colour is
    // gone. A group without a colour leaves none.
    auto* group = new SpTdbGROUP(&model->names, nullptr, 5);
    SpTrefHOLDER<SpTdbGROUP> heldGroup(group);
    group->setColor(new SpTcolor(0.4f, 0.2f, 0.6f));
    showOnly(new SpTdrawGROUP(group), new SpTdrawGROUP(group));
    EXPECT_EQ(displaySettings.groupColor, group->getColor());
    left->pick(nullptr, 0, 0, 0);
    render(kDrawShaded);
    const Rgb groupLit = {138, 69, 207};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(surface.at(72, 48)[k], groupLit[k], 2) << k;
    EXPECT_TRUE(lit(24, 48));
    EXPECT_NE(surface.at(24, 48), surface.at(72, 48)) << "the picked point keeps its pick colour";
    left->unpick(0, 0);
    resetModelDisplayItems();
    EXPECT_EQ(displaySettings.groupColor, nullptr);
    auto* plain = new SpTdbGROUP(&model->names, nullptr, 5);
    SpTrefHOLDER<SpTdbGROUP> heldPlain(plain);
    { SpTrefHOLDER<SpTdrawITEM> item(new SpTdrawGROUP(plain)); }
    EXPECT_EQ(displaySettings.groupColor, nullptr);
    EXPECT_EQ(findModelDrawItem(kItemWholeModel)->kind, kItemWholeModel);
}

} // namespace
