// The pickable-vertex markers: the point model names and places the points of curves, composite
// members and circles by hand, a shown view marks only its members, a picked vertex shows in its
// pick colour at twice the width, and the markers enter and leave the overlay lists once each.
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"

#include "OperationFixtures.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::u16string, std::array<double, 3>> pointsOf(SpTdbMODEL& model)
{
    std::map<std::u16string, std::array<double, 3>> out;
    for (int32_t i = 0; i < model.entities.count; ++i) {
        auto* p = static_cast<SpTdbTOPpt*>(model.entities.items[i]);
        if (p && p->getName()) out[p->getName()] = {p->point[0], p->point[1], p->point[2]};
    }
    return out;
}

TEST(VertexMarkers, ThePointModelNamesCurveEndsAndCentres)
{
    SpTdbMODEL model;
    SpTdbMODEL* saved = docData.currentModel;
    docData.currentModel = &model;
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, centre[3] = {1, 2, 3}, start[3] = {3, 2, 3}, up[3] = {0, 0, 1};
    new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), &model, u"L");
    new SpTdbTOPbsplCRV(makeCircularArc(centre, start, up, 2 * M_PI), &model, u"C");
    auto* composite = new SpTdbCOMPOSITE(&model, u"K");
    const double c[3] = {4, 5, 0};
    composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(b, c, 1, 3, false), &model.names, u"M"));
    qvxtest::TestOperation operation(qvxtest::kPlainTitle, false);
    SpTdbMODEL* points = buildVertexPointModel(operation);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(buildVertexPointModel(operation), points);
    const std::map<std::u16string, std::array<double, 3>> expected = {
        {u"L_StartPoint", {0, 0, 0}}, {u"L_EndPoint", {4, 0, 0}},
        // A full circle: start and end coincide, and its centre.
        {u"C_StartPoint", {3, 2, 3}}, {u"C_EndPoint", {3, 2, 3}}, {u"C_CtrPoint", {1, 2, 3}},
        {u"K_M_StartPoint", {4, 0, 0}}, {u"K_M_EndPoint", {4, 5, 0}},
    };
    const auto got = pointsOf(*points);
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [name, at] : expected) {
        const auto found = got.find(name);
        ASSERT_NE(found, got.end()) << std::string(name.begin(), name.end());
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(found->second[i], at[i], 1e-9);
    }
    docData.currentModel = saved;
}

// The model's current entities swapped in for a test and back.
struct CurrentModel {
    explicit CurrentModel(SpTdbMODEL& model) : saved(docData.currentModel) { docData.currentModel = &model; }
    ~CurrentModel() { docData.currentModel = saved; }
    SpTdbMODEL* saved;
};

TEST(VertexMarkers, AShownViewMarksOnlyItsMembers)
{
    SpTdbMODEL model;
    CurrentModel current(model);
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {4, 5, 0};
    new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), &model, u"Out");
    auto* inView = new SpTdbTOPbsplCRV(makeLineBspline(b, c, 1, 3, false), &model, u"In");
    SpTrefHOLDER<SpTview> view(new SpTview(nullptr, nullptr, 1));
    view->addMember(inView);
    const int32_t savedMode = displaySettings.displayMode;
    const auto namesMarked = [&](bool withViewItem) {
        clearItemList(displaySettings.modelDrawItems);
        SpTrefHOLDER<SpTdrawITEM> shown(new SpTdrawVIEW(view.get()));
        if (withViewItem) appendDrawItem(displaySettings.modelDrawItems, shown.get());
        qvxtest::TestOperation operation(qvxtest::kPlainTitle, false);
        SpTrefHOLDER<SpTpickDRAWvtices> item(createVertexMarkerItem(&operation));
        std::vector<std::u16string> names;
        for (const auto& [name, at] : pointsOf(*operation.ownedModel)) names.push_back(name);
        clearItemList(displaySettings.modelDrawItems);
        return names;
    };
    displaySettings.displayMode = kShowView;
    EXPECT_EQ(namesMarked(true), (std::vector<std::u16string>{u"In_EndPoint", u"In_StartPoint"}));
    // No view item: the whole model.
    EXPECT_EQ(namesMarked(false).size(), 4u);
    displaySettings.displayMode = savedMode;
}

// A polygon's vertex picked into set 2 is drawn in set 2's colour with twice the line width; the
// others keep the marker colour.
TEST(VertexMarkers, APickedVertexShowsInItsPickColourAtTwiceTheWidth)
{
    constexpr int kSize = 64; // 16 pixels a unit over [0, 4]
    std::vector<uint8_t> pixels(4 * kSize * kSize);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kSize, kSize))
        GTEST_SKIP() << "no off-screen GL context";
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 4, 0, 4, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double savedHalfHeight = viewState.halfHeight, savedWidth = viewState.lineWidth;
    viewState.halfHeight = 12; // crosses 0.3 units (about 5 pixels) each way
    viewState.lineWidth = 1;
    const int32_t savedCount = highlightedEntityCount;

    SpTdbMODEL model;
    CurrentModel current(model);
    SpTpolyMESH mesh;
    for (double v : {1.03, 1.03, 0.0, 3.03, 1.03, 0.0, 3.03, 3.03, 0.0}) mesh.coords.append(v);
    for (int32_t i : {0, 1, 2, -1}) mesh.indices.append(i);
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    polygon->setIndexedMesh(mesh);
    polygon->pick(nullptr, 2, 1, 1);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SpTrefHOLDER<SpTpickDRAWvtices> item(createVertexMarkerItem(nullptr));
    item->drawMarkers(false, nullptr);
    glFinish();
    const auto rgb = [](const SpTcolor* c) {
        return std::array<int, 3>{int(c->red * 255 + 0.5f), int(c->green * 255 + 0.5f), int(c->blue * 255 + 0.5f)};
    };
    // Pixels of the colour within 8 pixels of the vertex at (x, y) units.
    const auto countAround = [&](double x, double y, const std::array<int, 3>& colour) {
        int n = 0;
        for (int py = int(y * 16) - 8; py <= int(y * 16) + 8; ++py)
            for (int px = int(x * 16) - 8; px <= int(x * 16) + 8; ++px) {
                const uint8_t* p = pixels.data() + 4 * (py * kSize + px);
                n += std::array<int, 3>{p[0], p[1], p[2]} == colour;
            }
        return n;
    };
    const auto picked = rgb(getCycleColor(2)), plain = rgb(colorTable.predefinedColor(4));
    ASSERT_NE(picked, plain);
    EXPECT_EQ(countAround(3.03, 1.03, plain), 0);
    EXPECT_EQ(countAround(1.03, 1.03, picked), 0);
    const int wide = countAround(3.03, 1.03, picked), thin = countAround(1.03, 1.03, plain);
    EXPECT_GT(thin, 0);
    EXPECT_GE(wide, 2 * thin - 2) << "the picked cross is drawn twice as wide";
    EXPECT_EQ(countAround(3.03, 3.03, plain), thin);

    polygon->unpick(1, 1);
    highlightedEntityCount = savedCount;
    viewState.halfHeight = savedHalfHeight;
    viewState.lineWidth = savedWidth;
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
}

TEST(VertexMarkers, TheMarkersEnterEachOverlayListOnceAndLeaveIt)
{
    clearItemList(displaySettings.overlayDrawItems);
    clearItemList(displaySettings.overlayPickItems);
    const auto count = [](SpTdrawITEMlist& list) {
        int32_t n = 0;
        for (int32_t i = 0; i < list.count; ++i) n += list.items[i]->kind == kItemPickVertices;
        return n;
    };
    EXPECT_TRUE(showVertexMarkers());
    EXPECT_FALSE(showVertexMarkers());
    EXPECT_EQ(count(displaySettings.overlayDrawItems), 1);
    EXPECT_EQ(count(displaySettings.overlayPickItems), 1);
    // Kept drawn: only the pick list loses them; shown again they return to it alone.
    EXPECT_TRUE(removeVertexMarkers(true));
    EXPECT_EQ(count(displaySettings.overlayDrawItems), 1);
    EXPECT_EQ(count(displaySettings.overlayPickItems), 0);
    EXPECT_TRUE(showVertexMarkers());
    EXPECT_EQ(count(displaySettings.overlayPickItems), 1);
    dropVertexMarkers();
    EXPECT_EQ(count(displaySettings.overlayDrawItems), 0);
    EXPECT_EQ(count(displaySettings.overlayPickItems), 0);
    displaySettings.flags &= ~kRedrawRequest;
    dropVertexMarkers();
    EXPECT_TRUE(displaySettings.flags & kRedrawRequest);
    displaySettings.flags &= ~kRedrawRequest;
}

} // namespace
