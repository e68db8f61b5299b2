// Local coordinate systems: conversions checked against frames worked by hand, a frame that
// cannot be inverted, the box, transforms and the dimensions tied to an LCS.
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/SpTdocDATA.h"
#include "TestEntities.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Origin (1, 2, 3); x axis along +y, y axis along -x, z axis along +z.
const double kTurned[12] = {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1};

// Reads three doubles from p, so it also accepts a pointer into the middle of a frame, such as
// frame + 3 for the x axis.
void expectPoint(const double* p, double x, double y, double z)
{
    EXPECT_NEAR(p[0], x, 1e-12);
    EXPECT_NEAR(p[1], y, 1e-12);
    EXPECT_NEAR(p[2], z, 1e-12);
}

// A world point is the origin plus each local coordinate times its axis: (1, 1, 1) gives (1, 2, 3)
// + (0, 1, 0) + (-1, 0, 0) + (0, 0, 1) = (0, 3, 4). Each case is then converted back in place, so
// the return trip starts from the computed point.
TEST(SpTdbLCS, PointsAndDirectionsConvertBothWays)
{
    SpTdbNAMEregistry names;
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(kTurned, &names, nullptr));
    struct Case {
        double local[3];
        double world[3];
    };
    const Case points[] = {{{0, 0, 0}, {1, 2, 3}}, {{1, 0, 0}, {1, 3, 3}}, {{0, 2, 0}, {-1, 2, 3}}, {{1, 1, 1}, {0, 3, 4}}};
    for (const Case& c : points) {
        double p[3] = {c.local[0], c.local[1], c.local[2]};
        SpTdbLCS::toWorldPoint(lcs.get(), p);
        expectPoint(p, c.world[0], c.world[1], c.world[2]);
        SpTdbLCS::toLocalPoint(lcs.get(), p);
        expectPoint(p, c.local[0], c.local[1], c.local[2]);
    }
    // Directions leave the origin out: (1, 1, 0) becomes (0, 1, 0) + (-1, 0, 0) = (-1, 1, 0).
    double v[3] = {1, 1, 0};
    SpTdbLCS::toWorldVector(lcs.get(), v);
    expectPoint(v, -1, 1, 0);
    SpTdbLCS::toLocalVector(lcs.get(), v);
    expectPoint(v, 1, 1, 0);
    // A null LCS stands for world coordinates, and the values pass through unchanged.
    double unchanged[3] = {4, 5, 6};
    SpTdbLCS::toWorldPoint(nullptr, unchanged);
    SpTdbLCS::toLocalVector(nullptr, unchanged);
    expectPoint(unchanged, 4, 5, 6);
    EXPECT_EQ(lcs->getNameRegistry(), &names);
}

// All three axes are +x, so the frame has no inverse and toLocalPoint must leave its input as it
// is. The way to world needs no inverse and still works: x = 1 + 2 + 3 + 4 = 10, y = z = 0.
TEST(SpTdbLCS, AFrameThatCannotBeInvertedLeavesLocalConversionsAlone)
{
    const double parallel[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(parallel, nullptr, nullptr));
    double p[3] = {2, 3, 4};
    SpTdbLCS::toLocalPoint(lcs.get(), p);
    expectPoint(p, 2, 3, 4);
    SpTdbLCS::toWorldPoint(lcs.get(), p);
    expectPoint(p, 10, 0, 0);
}

// The box is centred on the origin (1, 2, 3). Size 100 gives a half size of 14, so x starts at -13
// and z ends at 17; size 0 still gives 1e-5, so the box never becomes flat.
TEST(SpTdbLCS, BoxHalfSizeFollowsTheModelSize)
{
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(kTurned, nullptr, nullptr));
    const double saved = docData.modelSize;
    for (auto [size, half] : {std::pair{0.0, 1e-5}, std::pair{100.0, 14.0}}) {
        docData.modelSize = size;
        bool frees = false;
        std::unique_ptr<SpTboxREC> box(lcs->getBoundingBox(frees, false, nullptr));
        EXPECT_TRUE(frees);
        EXPECT_NEAR(box->minCorner[0], 1 - half, 1e-12);
        EXPECT_NEAR(box->maxCorner[2], 3 + half, 1e-12);
    }
    // The model size is global and other tests read the same docData. The checks above are
    // EXPECTs, which do not leave the test, so a failed one still reaches this line.
    docData.modelSize = saved;
}

// The frame holds the origin, then the x, y and z axes, three doubles each. Scaling by 2 doubles
// the origin but the axes must stay of length 1, or conversions through the frame would scale as
// well.
TEST(SpTdbLCS, ScalingMovesTheOriginAndKeepsUnitAxes)
{
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(kTurned, nullptr, nullptr));
    lcs->transform(SpTviewMATRIX(2.0, 2.0, 2.0));
    expectPoint(lcs->frame, 2, 4, 6);
    expectPoint(lcs->frame + 3, 0, 1, 0);
    expectPoint(lcs->frame + 6, -1, 0, 0);
}

// The reference added here is the only one: the active pointer must not count as an owner, or the
// release would not destroy the LCS and it would stay active.
TEST(SpTdbLCS, TheActiveLcsThatDiesLeavesNoneActive)
{
    auto* lcs = new SpTdbLCS(kTurned, nullptr, nullptr);
    SpTrCOUNT::addRef(lcs);
    setActiveLcs(lcs);
    EXPECT_EQ(getActiveLcs(), lcs);
    SpTrCOUNT::release(lcs);
    EXPECT_EQ(getActiveLcs(), nullptr);
}

// A dimension whose reference coordinate system is given.
class LcsDimension : public qvxtest::PointsEntity {
public:
    // The reference LCS is a plain pointer that this class does not own; null means the dimension
    // is tied to none.
    LcsDimension(SpTdbMODEL* model, SpTdbTOPent* lcs) : PointsEntity(kTypeDimension, model), m_lcs(lcs) {}
    SpTdbTOPent* referenceLcs() const override { return m_lcs; }

    SpTdimGROUP* dimensionGroup() const override { return m_group; }
    void setDimensionGroup(SpTdimGROUP* group) override { m_group = group; }

private:
    SpTdbTOPent* m_lcs;
    SpTdimGROUP* m_group = nullptr;
};

// Passing true to showDimensionsOfLcs hides, so blanked becomes 1. Entity indices start at 1 in
// order of creation: removing the first dimension empties index 1, and the other one keeps index
// 2.
TEST(SpTdbLCS, RemovingTheDimensionsOfAnLcsKeepsOthers)
{
    SpTdbMODEL model;
    auto* lcs = new SpTdbLCS(kTurned, &model.names, nullptr);
    model.addLcs(lcs);
    auto* mine = new LcsDimension(&model, lcs);
    auto* other = new LcsDimension(&model, nullptr);
    showDimensionsOfLcs(lcs, true, &model);
    EXPECT_EQ(mine->blanked, 1);
    EXPECT_EQ(other->blanked, 0);
    removeDimensionsOfLcs(lcs, &model);
    EXPECT_EQ(model.entityAt(1), nullptr);
    EXPECT_EQ(model.entityAt(2), other);
}

// The curve refers to no LCS; it is hidden and shown only because it shares a group with a
// dimension that does. The loose dimension has no group and must be handled by itself.
TEST(SpTdbLCS, DimensionsOfAGroupAreHiddenAndShownWithTheirGroup)
{
    SpTdbMODEL model;
    auto* lcs = new SpTdbLCS(kTurned, &model.names, nullptr);
    model.addLcs(lcs);
    auto* dimension = new LcsDimension(&model, lcs);
    auto* curve = new qvxtest::PointsEntity(kTypeCurve, &model);
    auto* loose = new LcsDimension(&model, lcs);
    SpTdimGROUP* group = model.addDimGroup(2);
    group->addMember(dimension);
    group->addMember(curve);
    showDimensionsOfLcs(lcs, true, &model);
    EXPECT_EQ(dimension->blanked, 1);
    EXPECT_EQ(curve->blanked, 1);
    EXPECT_EQ(loose->blanked, 1);
    showDimensionsOfLcs(lcs, false, &model);
    EXPECT_EQ(dimension->blanked, 0);
    EXPECT_EQ(curve->blanked, 0);
    EXPECT_EQ(loose->blanked, 0);
}

// What the frame drawing asked the display for.
struct TriadCalls {
    // The members are static so that hook lambdas without captures can reach them. They outlive a
    // test, which therefore has to reset them before drawing.
    static inline std::vector<std::pair<SpTdbLCS*, bool>> drawn;
    static inline std::vector<SpTcolor*> colors;
    static inline SpTdbLCS* picked = nullptr;
    static inline int restored = 0;
};

// Systems are drawn in the order they were added and the blanked one is skipped, which leaves two
// calls. The colour from pickHighlightColor is handed on to drawTriad, null for a system that is
// not picked, and the current colour is restored once for the whole frame, not once per system.
TEST(SpTdbLCS, FrameDrawsVisibleSystemsTheActiveOneThickAndAPickedOneHighlighted)
{
    const SpTlcsDRAWhooks saved = lcsDrawHooks;
    SpTdbLCS* savedActive = getActiveLcs();
    TriadCalls::drawn.clear();
    TriadCalls::colors.clear();
    TriadCalls::restored = 0;
    lcsDrawHooks.drawTriad = [](SpTdbLCS& l, bool thick, SpTcolor* c) {
        TriadCalls::drawn.emplace_back(&l, thick);
        TriadCalls::colors.push_back(c);
    };
    lcsDrawHooks.pickHighlightColor = [](SpTdbLCS& l) {
        return &l == TriadCalls::picked ? colorTable.predefinedColor(31) : nullptr;
    };
    lcsDrawHooks.restoreCurrentColor = [] { ++TriadCalls::restored; };
    {
        SpTdbMODEL model;
        auto* first = new SpTdbLCS(kTurned, &model.names, nullptr);
        auto* hidden = new SpTdbLCS(kTurned, &model.names, nullptr);
        auto* active = new SpTdbLCS(kTurned, &model.names, nullptr);
        for (SpTdbLCS* l : {first, hidden, active}) model.addLcs(l);
        hidden->blanked = 1;
        setActiveLcs(active);
        TriadCalls::picked = first;
        drawLcsInFrame(&model);
        ASSERT_EQ(TriadCalls::drawn.size(), 2u);
        EXPECT_EQ(TriadCalls::drawn[0], std::make_pair(first, false));
        EXPECT_EQ(TriadCalls::drawn[1], std::make_pair(active, true));
        EXPECT_EQ(TriadCalls::colors[0], colorTable.predefinedColor(31));
        EXPECT_EQ(TriadCalls::colors[1], nullptr);
        EXPECT_EQ(TriadCalls::restored, 1);
    }
    // This comes after the block because the active system of the test dies with its model.
    setActiveLcs(savedActive);
    lcsDrawHooks = saved;
}

} // namespace
