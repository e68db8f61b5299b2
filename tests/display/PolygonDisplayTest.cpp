// Polygons drawn into an off-screen OSMesa buffer: the pixels their display lists cover, the
// GL hit records of their selection draw, and lists parked and put back around a keep-old build.
#include "display/DisplaySettings.h"
#include "display/GlDrawing.h"
#include "display/PolygonDisplay.h"
#include "modeldb/EntityServices.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"
#include "tessellation/TessellationDrawing.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

// Mesa keeps per-context framebuffer records that OSMesaDestroyContext leaves behind; they are
// the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

// 64 pixels over 4 units: 16 pixels a unit. The view is shifted by a quarter pixel so that
// neither a facet side nor a line at a whole unit passes through a pixel centre or corner.
constexpr int kSize = 64;
// At 16 pixels a unit a coordinate v lands at 16v + 0.25, so 1 falls at 16.25 and 3 at 48.25.
// Pixel centres lie at halves, which makes 16 the first covered column and 47 the last.
constexpr double kShift = 0.25 / 16;

// [1,3] x [1,3]: the quad [1,2] x [1,3] (facet 0), then the triangles (2,1) (3,1) (3,3)
// (facet 1) and (2,1) (3,3) (2,3) (facet 2).
constexpr double kCorners[6][3] = {{1, 1, 0}, {2, 1, 0}, {2, 3, 0}, {1, 3, 0}, {3, 1, 0}, {3, 3, 0}};
// Indices into kCorners, each facet counter-clockwise seen from +z. The order matters: a facet's
// position here is the number the selection and pick tests expect. Corners 1-2 are shared by
// facets 0 and 2, corners 1-5 by facets 1 and 2; the other sides belong to one facet.
const std::vector<std::vector<int32_t>> kFacets = {{0, 1, 2, 3}, {1, 4, 5}, {1, 5, 2}};

// Builds the facets as shared corners plus an index list. The tests never delete the returned
// polygon: it goes when the model does.
SpTdbPOLYGON* addMeshPolygon(SpTdbMODEL& model)
{
    SpTpolyMESH mesh;
    for (const auto& c : kCorners)
        for (double v : c) mesh.coords.append(v);
    for (const auto& facet : kFacets) {
        for (int32_t i : facet) mesh.indices.append(i);
        // The -1 closes a facet, so the finished list reads 0 1 2 3 -1 1 4 5 -1 1 5 2 -1.
        mesh.indices.append(-1);
    }
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    polygon->setIndexedMesh(mesh);
    return polygon;
}

// The same three facets, but each carries its own copy of its corners, so neighbours share no
// indices. Tests that loop over both builders expect identical results from the two forms.
SpTdbPOLYGON* addListPolygon(SpTdbMODEL& model)
{
    SpTfacetLIST list;
    for (const auto& facet : kFacets) {
        // Room for four corners of three values, enough for the quad; a facet with more corners in
        // kFacets needs a larger array.
        double corners[12];
        for (size_t k = 0; k < facet.size(); ++k)
            for (int a = 0; a < 3; ++a) corners[3 * k + a] = kCorners[facet[k]][a];
        // Agrees with the counter-clockwise order of the corners in kFacets.
        const double up[3] = {0, 0, 1};
        addFacet(list, corners, int(facet.size()), up);
    }
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    polygon->setFacetList(list);
    return polygon;
}

// Each test gets a fresh context and pixel buffer, but the hooks, edge colours and display flags
// are globals, so TearDown has to put them back for the next test.
class PolygonDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 16 depth bits are needed by the picked facet test, which turns depth testing on.
        context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kSize, kSize))
            GTEST_SKIP() << "no off-screen GL context";
        connectGlDrawing();
        connectPolygonDisplay();
        savedFlags = displaySettings.flags;
        view(-kShift, 4 - kShift, -kShift, 4 - kShift);
    }
    void TearDown() override
    {
        displaySettings.flags = savedFlags;
        tessDrawHooks = SpTtessDRAWhooks{};
        // Models local to a test body are destroyed before TearDown runs, so their polygons still
        // find this hook set and the context current.
        displayHooks.deleteDisplayLists = nullptr;
        entityServices(kTypePolygon) = SpTentitySERVICES{};
        polygonPickHooks = SpTpolygonPICKhooks{};
        colorTable.setOneSidedEdgeColor(nullptr);
        colorTable.setTwoSidedEdgeColor(nullptr);
        // TearDown also runs after a skipped SetUp, when the context may be null.
        if (!context) return;
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context);
    }
    // Replaces the projection instead of adding to it, since glOrtho multiplies into the current
    // matrix. The modelview matrix is left current for the drawing that follows.
    static void view(double left, double right, double bottom, double top)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(left, right, bottom, top, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void render(SpTdbPOLYGON& polygon, int32_t flags, SpTcolor* base)
    {
        displaySettings.flags = flags;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        polygon.buildDisplayList(0, 0, false);
        polygon.draw(nullptr, base);
        // The tests read the client buffer directly, so drawing must be complete before this
        // returns.
        glFinish();
    }
    // Red, green and blue of the pixel in column x, row y counted from the bottom.
    std::array<int, 3> pixel(int x, int y) const
    {
        const uint8_t* p = pixels.data() + 4 * (y * kSize + x);
        return {p[0], p[1], p[2]};
    }
    int countLit() const
    {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) n += pixel(x, y) != std::array<int, 3>{0, 0, 0};
        return n;
    }
    // The names of every hit record of one selection pass over the current view.
    std::vector<std::vector<GLuint>> selectionHits(SpTdbPOLYGON& polygon)
    {
        // Must be handed to GL before selection mode starts. A four-name record takes 7 entries,
        // so three facets use 21 of the 256. On overflow glRenderMode returns -1 and the loop
        // below yields no records.
        std::array<GLuint, 256> buffer{};
        glSelectBuffer(GLsizei(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        // glLoadName is an error on an empty name stack, so this 0 gives the nameCandidate hook an
        // entry to replace.
        glPushName(0);
        polygon.drawForSelection(nullptr, nullptr);
        const GLint hits = glRenderMode(GL_RENDER);
        std::vector<std::vector<GLuint>> records;
        for (GLint h = 0, at = 0; h < hits; ++h) {
            // A record is the name count, the nearest and farthest depth, then the names. With
            // four names at 0, they occupy entries 3 to 6 and the next record starts at 7.
            const GLuint names = buffer[size_t(at)];
            records.emplace_back(buffer.begin() + at + 3, buffer.begin() + at + 3 + names);
            at += 3 + int(names);
        }
        return records;
    }

    OSMesaContext context = nullptr;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(4 * kSize * kSize);
    int32_t savedFlags = 0;
};

TEST_F(PolygonDisplay, FilledFacetsCoverTheirSquareInBothRepresentations)
{
    SpTdbMODEL model;
    SpTrefHOLDER<SpTcolor> red(new SpTcolor(1, 0, 0));
    for (SpTdbPOLYGON* polygon : {addMeshPolygon(model), addListPolygon(model)}) {
        render(*polygon, kDrawShaded, red.get());
        // Pixel centres inside [1,3] x [1,3]: columns and rows 16 to 47.
        EXPECT_EQ(countLit(), 32 * 32);
        EXPECT_EQ(pixel(16, 16), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(pixel(47, 47), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(pixel(15, 30), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(pixel(48, 30), (std::array<int, 3>{0, 0, 0}));
    }
}

TEST_F(PolygonDisplay, WireDrawsOpenEdgesAndSharedEdgesInTheirColours)
{
    SpTdbMODEL model;
    SpTdbPOLYGON* polygon = addMeshPolygon(model);
    SpTrefHOLDER<SpTcolor> green(new SpTcolor(0, 1, 0)), blue(new SpTcolor(0, 0, 1));
    colorTable.setOneSidedEdgeColor(green.get());
    colorTable.setTwoSidedEdgeColor(blue.get());
    render(*polygon, kDrawWire | kPolygonsAsLines, nullptr);
    EXPECT_EQ(pixel(16, 24), (std::array<int, 3>{0, 255, 0})) << "left side x = 1: one facet";
    EXPECT_EQ(pixel(40, 16), (std::array<int, 3>{0, 255, 0})) << "bottom side y = 1: one facet";
    EXPECT_EQ(pixel(32, 40), (std::array<int, 3>{0, 0, 255})) << "x = 2: the quad and a triangle";
    // The bound below allows 33 pixels a line, as 16.25 to 48.25 touches 33 columns: 198 in all,
    // far fewer than the 1024 of a filled square.
    EXPECT_EQ(pixel(24, 30), (std::array<int, 3>{0, 0, 0})) << "no facet filled";
    // The outer square's four sides and the two inner edges, each drawn once: no pixel of the
    // frame is lit beyond the lines' own.
    EXPECT_LT(countLit(), 4 * 33 + 33 + 33);
}

TEST_F(PolygonDisplay, SelectionNamesEveryFacetByItsNumber)
{
    SpTdbMODEL model;
    polygonPickHooks.nameCandidate = [](SpTdbTOPent&, SpTpickCANDIDATES*) { glLoadName(7); };
    for (SpTdbPOLYGON* polygon : {addMeshPolygon(model), addListPolygon(model)}) {
        // The leading 7 comes from the hook above and the last name is the facet's index in
        // kFacets.
        const std::vector<std::vector<GLuint>> all = {{7, 0, 2, 0}, {7, 0, 2, 1}, {7, 0, 2, 2}};
        EXPECT_EQ(selectionHits(*polygon), all);
        // A pick window around (2.5, 1.5), inside facet 1 only.
        view(2.49, 2.51, 1.49, 1.51);
        EXPECT_EQ(selectionHits(*polygon), (std::vector<std::vector<GLuint>>{{7, 0, 2, 1}}));
        // The full view must return before the next polygon, and before the last check, which
        // expects a hit with no pick window.
        view(-kShift, 4 - kShift, -kShift, 4 - kShift);
    }
    // With facet naming off, the name stack doesn't change between facets, so GL merges their hits
    // into one record holding just the 7.
    polygonPickHooks.selectable = [](SpTdbTOPent&, SpTdrawPATH*, bool& nameFacets) {
        nameFacets = false;
        return true;
    };
    EXPECT_EQ(selectionHits(*addMeshPolygon(model)), (std::vector<std::vector<GLuint>>{{7}}));
}

// A picked facet shows in its pick colour over the facet list drawn at the same depth, whole or
// only on the occurrence it was picked on.
TEST_F(PolygonDisplay, PickedFacetsShowInTheirPickColourOnTheirOwnPath)
{
    SpTdbMODEL model;
    SpTrefHOLDER<SpTcolor> red(new SpTcolor(1, 0, 0));
    // This global is not covered by TearDown, so the test saves and restores it itself.
    const int32_t savedCount = highlightedEntityCount;
    const SpTcolor* pickColor = getCycleColor(2);
    const std::array<int, 3> shown = {int(pickColor->red * 255 + 0.5f), int(pickColor->green * 255 + 0.5f),
                                      int(pickColor->blue * 255 + 0.5f)};
    const std::array<int, 3> plain = {255, 0, 0};
    // If the pick colour were also red, the comparisons below could not tell a picked facet from a
    // plain one.
    ASSERT_NE(shown, plain);
    glEnable(GL_DEPTH_TEST);
    // GL_LESS rejects a fragment at the depth already stored, so a picked facet cannot win merely
    // by being drawn second in the same plane.
    glDepthFunc(GL_LESS);
    // (2.8, 1.5) lies in facet 1 only, (1.5, 2) in facet 0 only.
    const auto render = [&](SpTdbPOLYGON& polygon, SpTdrawPATH* path) {
        displaySettings.flags = kDrawShaded;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        polygon.buildDisplayList(0, 0, false);
        polygon.draw(path, red.get());
        glFinish();
        // The two pixel centres are near (2.77, 1.52) in facet 1 and (1.52, 2.02) in facet 0, so
        // the pair shows the picked facet beside an unpicked one.
        return std::array{pixel(44, 24), pixel(24, 32)};
    };
    for (SpTdbPOLYGON* polygon : {addMeshPolygon(model), addListPolygon(model)}) {
        polygon->pick(nullptr, 2, 2, 1);
        EXPECT_EQ(render(*polygon, nullptr), (std::array{shown, plain}));
        polygon->unpick(2, 1);
        EXPECT_EQ(render(*polygon, nullptr), (std::array{plain, plain}));
    }
    SpTdbPOLYGON* polygon = addMeshPolygon(model);
    SpTdbPOLYGON* above = addListPolygon(model);
    SpTdbPOLYGON* other = addListPolygon(model);
    auto* picked = new SpTdrawPATH;
    picked->push(above);
    polygon->pick(picked, 2, 2, 1);
    // onPicked is a separate object from picked with the same entity pushed, so the first check
    // below needs paths matched by content, not by address.
    SpTdrawPATH onPicked, onOther;
    onPicked.push(above);
    onOther.push(other);
    EXPECT_EQ(render(*polygon, &onPicked), (std::array{shown, plain}));
    EXPECT_EQ(render(*polygon, &onOther), (std::array{plain, plain}));
    EXPECT_EQ(render(*polygon, nullptr), (std::array{plain, plain}));
    polygon->deselectOnPath(&onPicked, 2, 1);
    glDisable(GL_DEPTH_TEST);
    highlightedEntityCount = savedCount;
}

TEST_F(PolygonDisplay, KeepOldBuildParksTheListsAndRestorePutsThemBack)
{
    // Kept outside the inner scope so the names can still be tested once the model and its polygon
    // are gone.
    GLuint first = 0, second = 0;
    {
        SpTdbMODEL model;
        SpTdbPOLYGON* polygon = addMeshPolygon(model);
        polygon->buildDisplayList(0, 0, false);
        first = polygon->displayList;
        ASSERT_NE(first, 0u);
        polygon->buildDisplayList(0, 0, false);
        EXPECT_EQ(polygon->displayList, first) << "a plain build compiles its lists again";
        polygon->buildDisplayList(0, 0, true);
        second = polygon->displayList;
        EXPECT_NE(second, first);
        EXPECT_EQ(findIntAttribute(polygon->attributes, "DisLst", 0), int32_t(first));
        // Parking again here would replace first with second in the attribute, and the restore
        // below could no longer bring first back.
        polygon->buildDisplayList(0, 0, true);
        EXPECT_EQ(polygon->displayList, second) << "lists already parked stay parked";
        polygon->restoreDisplayList();
        EXPECT_EQ(polygon->displayList, first);
        EXPECT_FALSE(findAttribute(polygon->attributes, "DisLst").present());
        EXPECT_FALSE(glIsList(second));
        // Looks past the base name, since a build owns several consecutive lists and parking must
        // keep the later ones too.
        EXPECT_TRUE(glIsList(first + 2));
    }
    EXPECT_FALSE(glIsList(first)) << "the polygon's lists go with it";
    EXPECT_FALSE(glIsList(first + 2));
}

} // namespace
