// The pick-type filters over allowed-kind lists: how bodies and polygons take part in a selection
// pass, which types are offered, the whole-object and assembly scans, a 0 ending a list, the
// probing passes that offer everything, and the hooks answering from the waiting argument.
#include "display/PolygonDisplay.h"
#include "display/ViewState.h"
#include "display/paths/PickFilters.h"
#include "display/pick/SpTargITEM.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"

#include "OperationFixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// Lets a case table write an allowed-kind list as plain braces. The constructor is not explicit,
// so {22} converts in place, and as there is no default constructor, {} also reaches it and gives
// an empty list. Values are appended in the order written, which matters because the filters read
// the list from its head and stop at a 0.
struct Kinds {
    Kinds(std::initializer_list<int32_t> values)
    {
        for (int32_t v : values) list.appendToList(v);
    }
    SpTpickKINDS list;
};

using Mode = std::pair<int32_t, int32_t>;

// Returns the selection mode and naming as one comparable pair. Both start at -1, so an output the
// filter fails to set shows up as a mismatch. With mode 0 nothing is offered and the naming
// carries no meaning, so it is folded to {0, 0} instead of being compared.
Mode bodyMode(const SpTpickKINDS* kinds, const SpTdrawPATH* path, bool probing = false)
{
    int32_t mode = -1, naming = -1;
    bodySelectionModeOf(kinds, probing, path, mode, naming);
    return mode == 0 ? Mode{0, 0} : Mode{mode, naming};
}

Mode polygonMode(const SpTpickKINDS* kinds, const SpTdrawPATH* path, bool probing = false)
{
    int32_t mode = -1, naming = -1;
    polygonSelectionModeOf(kinds, probing, path, mode, naming);
    return mode == 0 ? Mode{0, 0} : Mode{mode, naming};
}

TEST(PickFilters, BodyAndPolygonSelectionModes)
{
    // An empty path is enough here: the cases differ only in passing a pointer or null, and that
    // alone turns kinds 12 and 29 from {0, 0} into {2, 0}.
    const SpTdrawPATH onPath;
    // The first kind that admits the body or polygon decides. For {3, 5, 23, 22} a body passes
    // over 3 and 5 and takes 23's {1, 2}, never reaching 22's {2, 1}; in {0, 22} the leading 0
    // hides the 22 altogether.
    struct Case {
        Kinds kinds;
        bool withPath;
        Mode body;
        Mode polygon;
    } cases[] = {
        {{22}, false, {2, 1}, {0, 0}},
        {{23}, false, {1, 2}, {0, 0}},
        {{12}, false, {0, 0}, {0, 0}},
        {{12}, true, {2, 0}, {2, 0}},
        {{29}, true, {2, 0}, {2, 0}},
        {{30}, false, {0, 0}, {0, 0}},
        {{28}, false, {2, 0}, {2, 0}},
        {{11}, false, {2, 0}, {0, 0}},
        {{15}, false, {0, 0}, {2, 0}},
        {{31}, false, {0, 0}, {2, 1}},
        {{3, 5, 23, 22}, false, {1, 2}, {0, 0}},
        {{0, 22}, false, {0, 0}, {0, 0}},
        {{}, false, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        const SpTdrawPATH* path = c.withPath ? &onPath : nullptr;
        // An empty list has a null head, so it is reported as -1.
        SCOPED_TRACE(::testing::Message() << "first kind " << (c.kinds.list.head ? c.kinds.list.head->value : -1)
                                          << (c.withPath ? " on a path" : ""));
        EXPECT_EQ(bodyMode(&c.kinds.list, path), c.body);
        EXPECT_EQ(polygonMode(&c.kinds.list, path), c.polygon);
    }
    EXPECT_EQ(bodyMode(nullptr, &onPath), (Mode{0, 0})) << "no list: nothing";
    // This list ends at its first entry and offers nothing by itself, so the {2, 1} below can only
    // come from the probing flag.
    const Kinds none{0};
    EXPECT_EQ(bodyMode(&none.list, nullptr, true), (Mode{2, 1})) << "a probing pass offers faces";
    EXPECT_EQ(polygonMode(nullptr, nullptr, true), (Mode{2, 1}));
}

TEST(PickFilters, PickableTypes)
{
    const SpTdrawPATH onPath;
    // Admission is not symmetric: kind 1 admits type 13, but kind 13 does not admit type 1. A
    // later entry can still admit, as 3 does in {4, 3}, unless a 0 comes before it, as in {4, 0,
    // 3}.
    struct Case {
        Kinds kinds;
        int32_t type;
        bool withPath;
        bool pickable;
    } cases[] = {
        {{1}, 13, false, true},   // a curve argument admits composite curves
        {{2}, 13, false, false},
        {{13}, 1, false, false},
        {{28}, 6, false, true},
        {{29}, 3, false, false},
        {{29}, 3, true, true},
        {{4, 3}, 3, false, true},
        {{4, 0, 3}, 3, false, false},
        {{}, 3, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPickableTypeOf(&c.kinds.list, false, c.type, c.withPath ? &onPath : nullptr), c.pickable)
            << "type " << c.type << (c.withPath ? " on a path" : "");
    EXPECT_FALSE(isPickableTypeOf(nullptr, false, 3, &onPath));
    EXPECT_TRUE(isPickableTypeOf(nullptr, true, 3, nullptr)) << "probing offers every type";
}

TEST(PickFilters, WholeObjectAndAssemblyScans)
{
    // The first two scans are not opposites. {11, 12} mixes both sorts and fails both, while an
    // empty list passes all three because no entry speaks against them. In {12, 0, 11} the 11 lies
    // past the end, so the answers are those of {12} alone.
    struct Case {
        Kinds kinds;
        bool onlyAssembly, noAssembly, onlyWhole;
    } cases[] = {
        {{28}, true, false, true},
        {{30, 28}, true, false, true},
        {{12}, true, false, false},
        {{29}, false, false, false},
        {{11}, false, true, false},
        {{11, 12}, false, false, false},
        {{12, 0, 11}, true, false, false},
        {{11, 0, 12}, false, true, false},
        {{}, true, true, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(onlyAssemblyPicks(&c.kinds.list), c.onlyAssembly) << i;
        EXPECT_EQ(noAssemblyPicks(&c.kinds.list), c.noAssembly) << i;
        EXPECT_EQ(onlyWholeObjectPicks(&c.kinds.list), c.onlyWhole) << i;
    }
    EXPECT_TRUE(onlyAssemblyPicks(nullptr));
}

// Connected, the hooks answer from the waiting argument: with none, nothing is offered unless a
// context-menu pass or depth probe runs.
TEST(PickFilters, ConnectedHooksAnswerFromTheWaitingArgument)
{
    // The mouse flags are global and shared with other tests, so they are put back at the end.
    const uint32_t savedMouse = viewState.mouseFlags;
    connectPickFilters();
    viewState.mouseFlags = 0;
    int32_t mode = -1, naming = -1;
    bodySelectionMode(nullptr, mode, naming);
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE(isPickableType(3, nullptr));
    ASSERT_NE(polygonPickHooks.selectable, nullptr);
    bool nameFacets = false;
    SpTdbPOLYGON polygon;
    EXPECT_FALSE(polygonPickHooks.selectable(polygon, nullptr, nameFacets));
    // Either flag is enough by itself to turn probing on, though no argument is waiting.
    for (uint32_t probe : {uint32_t(kMouseContextPass), uint32_t(kMouseDepthProbe)}) {
        viewState.mouseFlags = probe;
        bodySelectionMode(nullptr, mode, naming);
        EXPECT_EQ((Mode{mode, naming}), (Mode{2, 1}));
        EXPECT_TRUE(isPickableType(3, nullptr));
        EXPECT_TRUE(polygonPickHooks.selectable(polygon, nullptr, nameFacets));
        EXPECT_TRUE(nameFacets);
    }
    disconnectPickFilters();
    // The last probe flag is still set here. Clearing it makes the next answers come from the
    // unconnected state, which gives {2, 0} where probing gave {2, 1}.
    viewState.mouseFlags = 0;
    bodySelectionMode(nullptr, mode, naming);
    EXPECT_EQ((Mode{mode, naming}), (Mode{2, 0})) << "unconnected: bodies named whole";
    EXPECT_TRUE(isPickableType(3, nullptr));
    viewState.mouseFlags = savedMouse;
}

} // namespace

namespace {

// The filter is a plain function with no state of its own, so its call count and its answer are
// kept here for the test to reset and read.
int filterCalls = 0;
bool filterAnswer = true;
bool countingFilter(SpTentARGitem* candidate, SpTdrawPATH*, SpToper*)
{
    // Counted before the candidate is checked, so a call with a null or wrong candidate still
    // shows in the count.
    ++filterCalls;
    return candidate && candidate->subId == -1 && filterAnswer;
}

class AcceptsForArgument : public qvxtest::OperationTest {
protected:
    // A running operation whose one argument picks entities of the kinds, or points.
    void startPicking(const Kinds& kinds, bool points = false)
    {
        auto* operation = new qvxtest::TestOperation(qvxtest::kPlainTitle, false);
        if (points) {
            auto* method = operation->add(new SpTpickpntMETHOD(1, u"to test"));
            for (SpTtLiter<int32_t> it(kinds.list); it.advance();) method->allowedTypes.appendToList(*it.value());
        } else {
            auto* method = operation->add(new SpTpickMETHOD(1, u"to test"));
            method->filter = countingFilter;
            // The kinds are copied one by one into the method's own list, so the caller may pass a
            // temporary.
            for (SpTtLiter<int32_t> it(kinds.list); it.advance();) method->allowedTypes.appendToList(*it.value());
        }
        operationManager.start(operation);
    }
};

} // namespace

TEST_F(AcceptsForArgument, TheFirstAdmittingKindAsksTheArgument)
{
    SpTdbMODEL model;
    auto* point = new SpTdbTOPpt(0.0, 0.0, 0.0, &model, u"P");
    auto* definition = new SpTdbINSTgroup(&model.names, u"D");
    auto* instance = new SpTdbINSTANCE(definition, &model, u"I");
    SpTdbLCS lcs;
    // Kind 28 goes by the top-level flag, kind 29 takes the nested point and instance but not the
    // LCS, and kind 30 needs both an instance and the top level.
    const struct Case {
        const char* name;
        Kinds kinds;
        SpTdbENTITY* entity;
        bool topLevel;
        bool accepted;
    } cases[] = {
        {"whole object, top-level", {28}, instance, true, true},
        {"whole object, nested", {28}, point, false, false},
        {"component point", {29}, point, false, true},
        {"component instance", {29}, instance, false, true},
        {"an LCS is no component", {29}, &lcs, false, false},
        {"top assembly, nested", {30}, instance, false, false},
        {"top assembly, top-level", {30}, instance, true, true},
        {"top assembly, a point", {30}, point, true, false},
        {"own type", {11, 3}, point, false, true},
        {"a 0 ends the list", {0, 3}, point, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startPicking(c.kinds);
        filterCalls = 0;
        // The previous accepted case left this false, which would make the next one fail.
        filterAnswer = true;
        EXPECT_EQ(acceptsForCurrentArgument(c.entity, c.topLevel, nullptr), c.accepted);
        // The filter runs only once a kind has admitted the entity, and then a single time: in
        // {11, 3} the 11 does not match and causes no call, the 3 causes one. A refused entity
        // never reaches it.
        EXPECT_EQ(filterCalls, c.accepted ? 1 : 0);
        if (c.accepted) {
            // The argument's own test has the last word.
            filterAnswer = false;
            EXPECT_FALSE(acceptsForCurrentArgument(c.entity, c.topLevel, nullptr));
        }
        // Ends this case's operation so that the next case's argument is the current one.
        operationManager.cancelAll();
    }
    // A point pick takes no occurrence; nothing running takes none either.
    startPicking({3}, true);
    // Kind 3 accepted this same point in the "own type" case, so the refusal comes from the sort
    // of argument, not from its list.
    EXPECT_FALSE(acceptsForCurrentArgument(point, false, nullptr));
    operationManager.cancelAll();
    EXPECT_FALSE(acceptsForCurrentArgument(point, false, nullptr));
}
