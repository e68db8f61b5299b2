// The pickable-vertex markers: the point model names and places the points of curves, composite
// members and circles by hand, and the markers enter and leave the overlay lists once each.
#include "display/DisplaySettings.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"

#include "OperationFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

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
