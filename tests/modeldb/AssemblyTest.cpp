// Assembly definitions and instances: member lists, transforms composed by hand, once-only scaling,
// nesting depth, boxes, occurrence paths and selection paths, the refusal of cycles and the
// normalisation of mixed definitions.
#include "AssemblyFixtures.h"
#include "BrepFixtures.h"
#include "TestEntities.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/TopologyHooks.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/BoxHelpers.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbGROUP.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qvxtest;

namespace {

// Checks how definitions (SpTdbINSTgroup) and the instances that place them (SpTdbINSTANCE) behave
// when one stored part occurs several times. Several tests use CarAssembly, in which Root places
// car, the members Left and Right of car both place wheel, and wheel holds one hub point. An
// occurrence is told apart by its path, the chain of instances from the top-level one down to the
// one whose definition holds the part; colours and blanking are looked up by that path. Where a
// model is needed it is declared before the entities and holders that depend on it, so it is
// destroyed after the holders.
TEST(AssemblyDefinition, MemberListOperations)
{
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbINSTgroup> d(new SpTdbINSTgroup(&model.names, nullptr));
    EXPECT_EQ(nameOf(d.get()), u"IGroup0");
    EXPECT_TRUE(d->isLeafPart());
    EXPECT_FALSE(d->hasPartMember());
    EXPECT_FALSE(d->containsBody());
    EXPECT_EQ(d->firstBody(), nullptr);
    EXPECT_EQ(d->firstCurve(), nullptr);
    EXPECT_EQ(d->firstSurface(), nullptr);
    EXPECT_EQ(d->firstCompositeCurve(), nullptr);
    bool frees = false;
    std::unique_ptr<SpTboxREC> box(d->membersBoundingBox(frees, false, nullptr));
    EXPECT_TRUE(frees);
    EXPECT_TRUE(box->isEmpty());
    EXPECT_FALSE(d->normalizeMixedDefinitions(&model));

    auto* a = putInto(model, d.get(), new SpTdbTOPpt(1, 0, 0, &model, u"A"));
    auto* b = putInto(model, d.get(), new SpTdbTOPpt(2, 0, 0, &model, u"B"));
    // The member list may hold the same part twice: A goes in again after B, and the next
    // insertion goes before both, which gives First, A, B, A.
    d->addMember(a);
    auto* first = new SpTdbINSTANCE(nullptr, &model, u"First");
    EXPECT_EQ(first->topLevel, 1);
    d->addMemberFirst(first);
    // A new entity is also held by the model's slot. Giving the slot up leaves the definition's
    // reference as the last one, hence the count of 1 below.
    model.releaseEntitySlot(first);
    EXPECT_EQ(first->topLevel, 0) << "a member instance is not top-level";
    EXPECT_EQ(first->count, 1) << "alive through the definition only";
    EXPECT_EQ(memberNames(d.get()), (std::vector<std::u16string>{u"First", u"A", u"B", u"A"}));
    EXPECT_FALSE(d->isLeafPart());
    EXPECT_TRUE(d->hasPartMember());

    SpTdbTOPpt stranger;
    // The steps depend on their order, since each one starts from the list the previous one left.
    // Removing the last A turns First, A, B, A into First, A, B, so the later removeMember(a)
    // meets a single A.
    struct Step {
        std::function<bool()> op;
        bool result;
        std::vector<std::u16string> after;
    } steps[] = {
        {[&] { return d->removeMember(&stranger); }, false, {u"First", u"A", u"B", u"A"}},
        {[&] { return d->removeLastMember(a); }, true, {u"First", u"A", u"B"}},
        {[&] { return d->removeMember(first); }, true, {u"A", u"B"}},
        {[&] { return d->removeMember(a); }, true, {u"B"}},
        {[&] { return d->removeMember(b); }, true, {}},
    };
    // Removing a member drops the definition's reference. These holders keep a and b alive past
    // their steps, as a is still passed to containsMember at the end; first has no holder and must
    // not be used after its own step.
    SpTrefHOLDER<SpTdbTOPpt> keepA(a), keepB(b);
    for (const Step& s : steps) {
        EXPECT_EQ(s.op(), s.result);
        EXPECT_EQ(memberNames(d.get()), s.after);
    }
    EXPECT_FALSE(d->containsMember(a));
}

TEST(AssemblyInstance, TransformsComposeAsRowVectors)
{
    // T moves by (1, 0, 0), M turns 90 degrees about z; p T M and p M T worked out by hand for
    // p = (0, 0, 0) and (1, 2, 3).
    const SpTviewMATRIX m(1.5707963267948966, 2);
    // With transform(m) the point goes through T and then M: (1, 2, 3) moves to (2, 2, 3) and
    // turns to (-2, 2, 3). With preTransform(m) it turns first to (-2, 1, 3) and then moves to
    // (-1, 1, 3).
    struct Case {
        bool pre;
        double origin[3];
        double point[3];
    } cases[] = {{false, {0, 1, 0}, {-2, 2, 3}}, {true, {1, 0, 0}, {-1, 1, 3}}};
    for (const Case& c : cases) {
        SpTdbINSTANCE inst;
        EXPECT_TRUE(inst.hasIdentityTransform());
        // An identity instance with no outer matrix gives null instead of an identity matrix, so
        // callers have to handle null.
        EXPECT_EQ(inst.newCombinedTransform(nullptr), nullptr);
        inst.setTransform(moveBy(1, 0, 0));
        EXPECT_FALSE(inst.hasIdentityTransform());
        if (c.pre)
            inst.preTransform(m);
        else
            inst.transform(m);
        double o[3] = {0, 0, 0}, p[3] = {1, 2, 3};
        // transformPoint overwrites its argument. The comparison needs a tolerance because the
        // rounded quarter turn leaves a tiny cosine instead of an exact zero.
        inst.placement->transformPoint(o);
        inst.placement->transformPoint(p);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(o[k], c.origin[k], 1e-12) << c.pre;
            EXPECT_NEAR(p[k], c.point[k], 1e-12) << c.pre;
        }
    }
    // Without a transform both store a copy of the matrix.
    for (bool pre : {false, true}) {
        SpTdbINSTANCE inst;
        pre ? inst.preTransform(m) : inst.transform(m);
        ASSERT_NE(inst.placement, nullptr);
        EXPECT_TRUE(inst.placement->isSameAs(m));
        // The combined matrix is a new object that belongs to the caller, so the unique_ptr
        // deletes it.
        std::unique_ptr<SpTviewMATRIX> combined(inst.newCombinedTransform(nullptr));
        ASSERT_NE(combined, nullptr);
        EXPECT_TRUE(combined->isSameAs(m));
    }
}

// Scaling marks what it has visited with an "xformed" attribute. Without the mark the hub would be
// scaled through Left and again through Right, going from 2 to 8 instead of 4.
TEST(AssemblyInstance, UniformScalingReachesEachEntityOnce)
{
    SpTdbMODEL model;
    CarAssembly a(model, true);
    a.root->scaleUniformOnce(2.0);
    // The second call finds the marks still set and must change nothing: the root's z translation
    // goes from 5 to 10, not to 20.
    a.root->scaleUniformOnce(2.0);
    // Root, Left and Right each scale their translation once; the hub, shared by both wheels, once.
    EXPECT_EQ(a.root->placement->m[3][2], 10.0);
    EXPECT_EQ(a.left->placement->m[3][0], 2.0);
    EXPECT_EQ(a.right->placement->m[3][0], -2.0);
    EXPECT_EQ(a.hub->point[1], 4.0);
    // The marks have to be cleared below the root as well, or a later scaling would skip the
    // entities that still carry one.
    a.root->clearTransformedMark();
    for (SpTdbENTITY* e : std::initializer_list<SpTdbENTITY*>{a.root, a.left, a.right, a.hub})
        EXPECT_FALSE(findAttribute(e->attributes, "xformed").present()) << e->getNameNarrow();

    // A units change does the same through the model: millimetres to centimetres.
    SpTdbMODEL mm;
    mm.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    CarAssembly b(mm, true);
    // The factor is 0.1, so the root's 5 becomes 0.5 and the hub's 2 becomes 0.2. Unlike
    // scaleUniformOnce, convertUnits leaves no mark behind on the hub.
    mm.convertUnits(SpTlengthUNITS(SpTlengthUNITS::Centi, SpTlengthUNITS::Meters));
    EXPECT_NEAR(b.root->placement->m[3][2], 0.5, 1e-12);
    EXPECT_NEAR(b.left->placement->m[3][0], 0.1, 1e-12);
    EXPECT_NEAR(b.right->placement->m[3][0], -0.1, 1e-12);
    EXPECT_NEAR(b.hub->point[1], 0.2, 1e-12);
    EXPECT_FALSE(findAttribute(b.hub->attributes, "xformed").present());
}

// The depth walk as stated, level by level, to check the quick answer against.
int32_t depthLevelByLevel(const SpTdbINSTANCE* inst, int32_t depth)
{
    // The cut-off returns 50 rather than 0, and the levels above still add to it. From depth 0, a
    // chain of 51 levels never gets here and gives 51, while one of 52 reaches depth 51 and gives
    // 50 + 51 = 101.
    if (depth > 50) return 50;
    int32_t deepest = 0;
    for (SpTpLiter<SpTdbTOPent> it(inst->definition->members); it.advance();)
        if (it.item()->type == kTypeAssembly)
            deepest = std::max(deepest, depthLevelByLevel(static_cast<SpTdbINSTANCE*>(it.item()), depth + 1));
    // Parts add no depth, so an instance whose definition holds no instances counts as 1.
    return 1 + deepest;
}

TEST(AssemblyInstance, NestingDepthFollowsTheLevelWalk)
{
    // The lengths and starting depths lie on both sides of the cut-off. A start of 51 is already
    // past it, so even a chain of one level answers 50.
    for (int32_t levels : {1, 2, 3, 50, 51, 52, 60}) {
        SpTdbMODEL model;
        SpTdbINSTANCE* inst = buildChain(model, levels);
        for (int32_t start : {0, 10, 49, 51})
            EXPECT_EQ(inst->getNestingDepth(start), depthLevelByLevel(inst, start)) << levels << " from " << start;
        // A fixed number here keeps the check from resting on the reference walk alone.
        if (levels == 2) {
            EXPECT_EQ(inst->getNestingDepth(0), 2);
        }
    }
}

TEST(AssemblyInstance, BoxesFollowTransformsBlankingAndKinds)
{
    SpTdbMODEL model;
    CarAssembly a(model, true);
    bool frees = false;
    // The hub at (0, 2, 0) occurs at (1, 2, 5) and (-1, 2, 5), so the box must take in both
    // placements of the one stored point.
    std::unique_ptr<SpTboxREC> box(a.root->getBoundingBox(frees, false, nullptr));
    EXPECT_TRUE(frees);
    EXPECT_EQ(box->minCorner[0], -1.0);
    EXPECT_EQ(box->maxCorner[0], 1.0);
    EXPECT_EQ(box->minCorner[1], 2.0);
    EXPECT_EQ(box->minCorner[2], 5.0);

    // The hub hidden on the left wheel's occurrence only leaves the right one in a visible box.
    SpTdrawPATH leftPath = pathOf({a.root, a.left});
    // The blanking list is stored on the shared hub, and its path names the instances Root and
    // Left but not the hub itself. Blanking the hub without a path would hide it on both wheels.
    auto* blanked = new SpTdrawPATHlst;
    blanked->append(new SpTdrawPATH(&leftPath));
    addAttribute(a.hub->attributes, "blnkPth", kAttriCounted, SpTattriVALUE::ofCounted(blanked));
    box.reset(a.root->getBoundingBox(frees, true, nullptr));
    // Only the occurrence at x = -1 is still visible, so both corners have the same x.
    EXPECT_EQ(box->minCorner[0], -1.0);
    EXPECT_EQ(box->maxCorner[0], -1.0);
    SpTdrawPATH walked;
    // The walk extends the caller's path on its way down and has to undo that on its way up, or
    // the next use of the path would start from a wrong prefix.
    box.reset(a.root->getBoundingBox(frees, true, &walked));
    EXPECT_EQ(walked.length(), 0) << "the path is given back as it came";

    // Empty definitions give empty boxes that no transform touches.
    SpTrefHOLDER<SpTdbINSTgroup> empty(new SpTdbINSTgroup(&model.names, nullptr));
    auto* hollow = new SpTdbINSTANCE(empty.get(), &model, nullptr);
    hollow->setTransform(moveBy(3, 3, 3));
    SpTboxREC all, solids;
    makeEmptyBox(all, 3);
    makeEmptyBox(solids, 3);
    hollow->getBoundingBoxes(all, solids);
    EXPECT_TRUE(all.isEmpty());
    EXPECT_TRUE(solids.isEmpty());
    box.reset(hollow->getBoundingBox(frees, false, nullptr));
    EXPECT_TRUE(box->isEmpty());

    // A polygon counts as a solid at model level, with the wireframe inside an assembly.
    SpTdbMODEL kinds;
    auto* d = new SpTdbINSTgroup(&kinds.names, nullptr);
    putInto(kinds, d, new PointsEntity(kTypePolygon, &kinds, {0, 0, 0, 1, 1, 1}));
    putInto(kinds, d, new BodyEntity(&kinds, 1, {6}, {5, 5, 5, 6, 6, 6}));
    auto* kindsRoot = new SpTdbINSTANCE(d, &kinds, nullptr);
    // The constructor enters the polygon in the model, so the pointer is not kept. It belongs to
    // no definition and therefore counts at model level.
    new PointsEntity(kTypePolygon, &kinds, {-4, -4, -4, -3, -3, -3});
    makeEmptyBox(all, 3);
    makeEmptyBox(solids, 3);
    kinds.computeBoundingBoxes(all, solids);
    EXPECT_EQ(solids.minCorner[0], -4.0) << "the top-level polygon";
    EXPECT_EQ(solids.maxCorner[0], 6.0) << "the body in the assembly";
    SpTboxREC instAll, instSolids;
    makeEmptyBox(instAll, 3);
    makeEmptyBox(instSolids, 3);
    // The model's solid box runs from -4 to 6 and would hide a wrongly counted inner polygon at 0
    // to 1. Asking the instance alone shows it: the solids start at 5 and the full box at 0.
    kindsRoot->getBoundingBoxes(instAll, instSolids);
    EXPECT_EQ(instSolids.minCorner[0], 5.0) << "the polygon inside stays out of the solid box";
    EXPECT_EQ(instAll.minCorner[0], 0.0);
}

TEST(AssemblyInstance, PathsOfOccurrencesSearchesAndSelections)
{
    SpTdbMODEL model;
    CarAssembly a(model);
    SpTdrawPATHlst paths;
    // The paths run from the top-level instance to the one whose definition holds the hub, in
    // member order; the hub itself is not part of them.
    SpTdbINSTANCE::collectOccurrencePaths(model, a.hub, paths);
    ASSERT_EQ(paths.count(), 2);
    EXPECT_EQ(pathNames(*paths.paths.head->value), (std::vector<std::u16string>{u"Root", u"Left"}));
    EXPECT_EQ(pathNames(*paths.paths.head->next->value), (std::vector<std::u16string>{u"Root", u"Right"}));

    SpTdrawPATHlst toWheel;
    SpTdrawPATH walk;
    // walk is a working path that grows and shrinks during the descent, so it must end empty. The
    // results go to toWheel.
    a.root->collectPathsToDefinition(a.wheel, walk, toWheel);
    EXPECT_EQ(toWheel.count(), 2);
    EXPECT_EQ(walk.length(), 0);

    SpTdrawPATH found;
    // This path starts below the searched instance, so it is Left alone, whereas the occurrence
    // paths above begin with Root.
    EXPECT_EQ(a.root->findFirstOfType(kTypePoint, found), a.hub);
    EXPECT_EQ(pathNames(found), (std::vector<std::u16string>{u"Left"}));
    SpTdrawPATH firstInstance;
    // The searched instance does not count as a match for itself, so the first assembly found is
    // Left and not Root.
    EXPECT_EQ(a.root->findFirstOfType(kTypeAssembly, firstInstance), a.left);
    EXPECT_TRUE(a.root->usesDefinition(a.wheel));
    EXPECT_FALSE(a.left->usesDefinition(a.car));
    EXPECT_TRUE(a.root->containsEntity(a.hub));
    EXPECT_FALSE(a.left->containsEntity(a.right));

    // A filtered walk gives each occurrence with its path.
    std::vector<std::vector<std::u16string>> seen;
    SpTdbMODELiter it(model, [](SpTdbTOPent* e) { return e->type == kTypePoint; });
    while (it.next()) seen.push_back(pathNames(it.currentPath()));
    EXPECT_EQ(seen, (std::vector<std::vector<std::u16string>>{{u"Root", u"Left"}, {u"Root", u"Right"}}));

    // Selecting every part of the wheel selects the wheel's definition and both wheel instances:
    // one path per instance, each ending with it.
    SpTentitySET selection{a.hub};
    SpTdrawPATHlst selected;
    // The call also adds to the selection, working upwards: the hub completes wheel, which brings
    // in Left and Right, and these complete what Root places.
    a.root->collectSelectedPaths(selection, selected);
    EXPECT_TRUE(selection.count(a.wheel) && selection.count(a.left) && selection.count(a.right));
    EXPECT_TRUE(selection.count(a.root)) << "every part below the root is selected";
    // Root is completely selected, so a single path to it stands for everything below, and the
    // wheels get no paths of their own.
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(pathNames(*selected.paths.head->value), (std::vector<std::u16string>{u"Root"}));

    // With an unselected part in car, Root is no longer complete, so the result falls back to one
    // path for each wheel. A fresh set is needed because the first one has already grown.
    auto* spare = putInto(model, a.car, new SpTdbTOPpt(9, 9, 9, &model, u"Spare"));
    SpTentitySET partial{a.hub};
    SpTdrawPATHlst partialPaths;
    a.root->collectSelectedPaths(partial, partialPaths);
    EXPECT_FALSE(partial.count(a.root));
    EXPECT_FALSE(partial.count(spare));
    ASSERT_EQ(partialPaths.count(), 2);
    EXPECT_EQ(pathNames(*partialPaths.paths.head->value), (std::vector<std::u16string>{u"Root", u"Left"}));
}

TEST(AssemblyInstance, RemovingARootDropsTheOccurrenceStatesBelowIt)
{
    SpTdbMODEL model;
    CarAssembly a(model);
    // A second top-level instance of car keeps the shared parts in use after Root goes, so their
    // remaining states can still be examined.
    auto* other = new SpTdbINSTANCE(a.car, &model, u"Other");
    SpTdrawPATH viaRoot = pathOf({a.root, a.right}), viaOther = pathOf({other, a.right});
    SpTcolor* red = colorTable.predefinedColor(2);
    a.hub->setPathColor(&viaRoot, red);
    a.hub->setPathColor(&viaOther, red);
    // The colour is set on an instance as well as on a part, because the removal has to clean up
    // both kinds of entity below the root.
    a.right->setPathColor(&viaRoot, red);
    model.removeEntity(a.root);
    EXPECT_EQ(a.hub->getPathColor(&viaRoot), nullptr);
    EXPECT_EQ(a.hub->getPathColor(&viaOther), red) << "the other root's occurrence keeps its colour";
    EXPECT_EQ(a.right->getPathColor(&viaRoot), nullptr);
}

TEST(AssemblyInstance, BodiesBelowArePreparedOnceAndUnusableOnesLeave)
{
    // The hooks are global, so they are saved here and put back after the preparation; otherwise
    // later tests would run with the replacement.
    SpTbrepHOOKS saved = brepHooks;
    static SpTdbBODY* broken = nullptr;
    static int runs = 0;
    // The static initialiser runs just once per process, so the counter is reset by hand in case
    // the test is repeated.
    runs = 0;
    // The lambda captures nothing and reaches its data through the statics. It counts the call and
    // returns 8 for the broken body, which makes prepareBodies drop it, and 1 for a body that
    // stays.
    brepHooks.preparePcurvesAndLoops = [](SpTdbBODY& b, bool, int, SpTtolerances&) { return ++runs, &b == broken ? 8 : 1; };
    SpTdbMODEL model;
    CarAssembly a(model);
    Polyhedron good = boxBody(model), bad = boxBody(model, 2, 2, 2), outside = boxBody(model, 3, 3, 3);
    broken = bad.body;
    putInto(model, a.wheel, good.body);
    putInto(model, a.wheel, bad.body);
    EXPECT_TRUE(a.car->containsBody());
    EXPECT_EQ(a.wheel->firstBody(), good.body);
    SpTtolerances tol;
    EXPECT_TRUE(a.root->prepareBodies(false, 0, tol));
    // One run for the good body and one for the bad one; preparing wheel through both Left and
    // Right would give 4.
    EXPECT_EQ(runs, 2) << "the wheel, used twice, is prepared once";
    EXPECT_EQ(memberNames(a.wheel), (std::vector<std::u16string>{u"Hub", nameOf(good.body)}));
    brepHooks = saved;

    for (int i = 0; i < 6; ++i) EXPECT_TRUE(a.root->containsFace(good.faces[i])) << "face " << i;
    EXPECT_TRUE(a.root->containsEntity(good.faces[5]));
    // The outside body is in the same model but in no definition, so the search must stay below
    // the instance and not cover the whole model.
    EXPECT_FALSE(a.root->containsEntity(outside.faces[0]));
    EXPECT_FALSE(a.left->containsFace(outside.faces[0]));
}

// If a definition could reach itself through its members, a walk down the tree without a depth
// limit would never end. Placing Root in wheel, for example, would close the loop Root, car, Left,
// wheel, Root.
TEST(AssemblyInstance, CyclesAreRefused)
{
    SpTdbMODEL model;
    CarAssembly a(model);
    auto* extra = new SpTdbINSTANCE(a.car, &model, u"Extra");
    struct Case {
        const char* what;
        std::function<bool()> op;
    } cases[] = {
        {"a definition taking an instance of itself", [&] { return a.car->addMember(extra); }},
        {"a definition taking an instance of a definition above it", [&] { return a.wheel->addMember(a.root); }},
        {"the same put first", [&] { return a.wheel->addMemberFirst(a.root); }},
        {"an instance placing a definition that holds it", [&] { return a.left->setDefinition(a.car); }},
        {"a null member", [&] { return a.car->addMember(nullptr); }},
    };
    for (const Case& c : cases) {
        // The cases share one assembly, so a refusal must leave the member lists and the
        // definition pointer as they were, or the next case would start from a changed tree.
        EXPECT_FALSE(c.op()) << c.what;
        EXPECT_EQ(a.car->memberCount(), 2) << c.what;
        EXPECT_EQ(a.wheel->memberCount(), 1) << c.what;
        EXPECT_EQ(a.left->definition, a.wheel) << c.what;
    }
    // If the refused call had cleared the flag, the instance would be neither top-level nor a
    // member of a definition.
    EXPECT_EQ(extra->topLevel, 1) << "a refused instance keeps its flag";
    EXPECT_TRUE(a.right->setDefinition(a.wheel)) << "the same definition again is no cycle";
}

// A definition is mixed when it holds both parts and instances. Splitting moves the parts into a
// new definition, placed by a wrapper instance, so that the original holds instances only.
TEST(AssemblyDefinition, MixedDefinitionsAreSplitKeepingOrderAndOccurrenceStates)
{
    SpTdbMODEL model;
    auto* top = new SpTdbINSTgroup(&model.names, u"Top");
    auto* inner = new SpTdbINSTgroup(&model.names, u"Inner");
    putInto(model, inner, new SpTdbTOPpt(0, 0, 0, &model, u"Deep"));
    auto* instA = putInto(model, top, new SpTdbINSTANCE(inner, &model, u"A"));
    auto* b = putInto(model, top, new SpTdbTOPpt(1, 0, 0, &model, u"B"));
    auto* instC = putInto(model, top, new SpTdbINSTANCE(inner, &model, u"C"));
    auto* d = putInto(model, top, new PointsEntity(kTypeCurve, &model, {0, 0, 0, 1, 1, 1}));
    auto* root = new SpTdbINSTANCE(top, &model, u"Root");
    SpTdrawPATH rootPath = pathOf({root});
    SpTcolor* red = colorTable.predefinedColor(2);
    // The colour is stored under the path Root. Once B sits one level deeper, that path no longer
    // describes its occurrence, so the entry has to be moved to Root, wrapper.
    b->setPathColor(&rootPath, red);

    EXPECT_TRUE(top->normalizeMixedDefinitions(&model));
    // A, B, C and the curve become A, C and the wrapper, with B and the curve inside it in their
    // old order.
    ASSERT_EQ(top->memberCount(), 3);
    EXPECT_EQ(top->members.head->value, instA);
    EXPECT_EQ(top->members.head->next->value, instC);
    // The previous link of the head leads to the tail of the list, which is where the wrapper was
    // added.
    auto* wrapper = static_cast<SpTdbINSTANCE*>(top->members.head->previous->value);
    ASSERT_EQ(wrapper->type, kTypeAssembly);
    EXPECT_EQ(wrapper->topLevel, 0);
    EXPECT_FALSE(wrapper->isRegisteredInModel());
    ASSERT_EQ(wrapper->definition->memberCount(), 2);
    EXPECT_EQ(wrapper->definition->members.head->value, b);
    EXPECT_EQ(wrapper->definition->members.head->next->value, d);
    SpTdrawPATH moved = pathOf({root, wrapper});
    EXPECT_EQ(b->getPathColor(&moved), red) << "the occurrence colour follows the part";
    EXPECT_EQ(b->getPathColor(&rootPath), nullptr);
    // The walk has to reset its visited marks, or the next one could take these definitions for
    // already handled.
    EXPECT_EQ(instA->definition->visited + top->visited, 0);

    // Only instances here, mixed below: the nested one changes, this one reports no change.
    auto* holder = new SpTdbINSTgroup(&model.names, nullptr);
    auto* mixed = new SpTdbINSTgroup(&model.names, nullptr);
    putInto(model, mixed, new SpTdbTOPpt(0, 0, 0, &model, nullptr));
    putInto(model, mixed, new SpTdbINSTANCE(inner, &model, nullptr));
    putInto(model, holder, new SpTdbINSTANCE(mixed, &model, nullptr));
    new SpTdbINSTANCE(holder, &model, nullptr);
    // The result speaks for this definition's own list, not for the ones below it, so false does
    // not mean that nothing changed: mixed is split by the same call.
    EXPECT_FALSE(holder->normalizeMixedDefinitions(&model));
    EXPECT_FALSE(mixed->hasPartMember());
}

} // namespace
