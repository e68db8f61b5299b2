/*
 * Checks how a model hands out entity slots, counts the references behind them and unlinks an
 * entity from the drawings, groups, views and layers that mention it. An entity made with a model
 * takes a slot at once and is kept alive by that slot's reference; one made with a null model
 * takes none and is added by a separate call. Tests put a holder around an entity they still want
 * to look at after its removal. Some tests also work on the program-wide document data and display
 * hooks.
 */
#include "modeldb/SpTdbMODEL.h"

#include "TestEntities.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using qvxtest::PointsEntity;
using qvxtest::TestInstance;

namespace {

// A drawing that keeps its members with a reference each.
class TestDrawing : public PointsEntity {
public:
    // The null model keeps the drawing out of the entity slots, so the first annotation of a test
    // lands in slot 1.
    explicit TestDrawing() : PointsEntity(kTypeDrawing, nullptr) {}
    void take(SpTdbTOPent* e)
    {
        // The list must take its reference before the slot gives up its own. In the other order an
        // entity owned by its slot alone would be destroyed in between.
        members.append(e);
        e->drawingMember = 1;
        e->ownerModel->releaseEntitySlot(e);
    }
    // Removal also gives back the reference of the list, which may be the last one.
    bool dropMember(SpTdbTOPent* e) override { return members.remove(e); }
    SpTdbTOPent* findMemberOfType(int32_t code) const override
    {
        for (SpTpLiter<SpTdbTOPent> it(members); it.advance();)
            if (it.item()->type == code) return it.item();
        return nullptr;
    }
    SpTrefLIST<SpTdbTOPent> members;
};

// A group: plain pointers, no references.
class TestGroup : public PointsEntity {
public:
    TestGroup() : PointsEntity(kTypeGroup, nullptr) {}
    bool dropMember(SpTdbTOPent* e) override
    {
        const int32_t i = members.indexOf(e);
        if (i < 0) return false;
        // The entry is blanked, not closed up, so the other members keep their positions. There is
        // no reference to give back.
        members.items[i] = nullptr;
        return true;
    }
    SpTbasicARRAY<SpTdbTOPent*> members{4};
};

// A dimension (or curve) that may sit in a dimension group and refer to a coordinate system.
class TestDim : public PointsEntity {
public:
    TestDim(SpTdbMODEL* m, int32_t type = kTypeDimension) : PointsEntity(type, m) {}
    SpTdimGROUP* dimensionGroup() const override { return group; }
    void setDimensionGroup(SpTdimGROUP* g) override { group = g; }
    SpTdbTOPent* referenceLcs() const override { return lcs; }
    SpTdimGROUP* group = nullptr;
    SpTdbTOPent* lcs = nullptr;
};

TEST(SpTdbMODEL, NewModelStartsAtIndexOne)
{
    SpTdbMODEL model;
    // The count includes slot 0, which holds null, so a count of 1 means a model without entities.
    EXPECT_EQ(model.entities.count, 1);
    EXPECT_EQ(model.entities.items[0], nullptr);
    EXPECT_EQ(model.entities.allocated, 512);
    EXPECT_EQ(model.ready, 1);
    auto* a = new PointsEntity(kTypePoint, &model);
    EXPECT_EQ(a->arrayIndex, 1);
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(a->ownerModel, &model);
    EXPECT_TRUE(a->isRegisteredInModel());
    // Name numbering starts at 0 although the slots start at 1.
    EXPECT_EQ(std::u16string(a->getName()), u"Point0");
}

TEST(SpTdbMODEL, ReleasedSlotsStayEmptyAndRestore)
{
    SpTdbMODEL model;
    // Two references from here on: one of the slot and one of the holder.
    SpTrefHOLDER<PointsEntity> a(new PointsEntity(kTypePoint, &model));
    model.releaseEntitySlot(a.get());
    EXPECT_EQ(model.entities.items[1], nullptr);
    EXPECT_EQ(a->count, 1);
    // Releasing again must not take a reference the slot no longer holds.
    model.releaseEntitySlot(a.get());
    EXPECT_EQ(a->count, 1);
    auto* b = new PointsEntity(kTypePoint, &model);
    // Slot 1 is empty but is not given out again, so the released entity can still return to its
    // old place.
    EXPECT_EQ(b->arrayIndex, 2);
    model.restoreEntitySlot(a.get());
    EXPECT_EQ(model.entityAt(1), a.get());
    EXPECT_EQ(a->count, 2);
    // Restoring an entity that already sits in its slot must not add another reference.
    model.restoreEntitySlot(a.get());
    EXPECT_EQ(a->count, 2);
    // Index 700 lies beyond the 512 places allocated at the start, so the array has to grow, and
    // the count becomes 701.
    model.setAt(b, 700);
    EXPECT_EQ(model.entities.count, 701);
    EXPECT_EQ(b->arrayIndex, 700);
    // A slot that another entity took meanwhile stays that entity's.
    model.releaseEntitySlot(a.get());
    model.setAt(b, 1);
    model.restoreEntitySlot(a.get());
    EXPECT_EQ(model.entityAt(1), b);
    // With its old slot taken, the entity goes to the end: the count was 701, so its new index is
    // 701.
    EXPECT_EQ(a->arrayIndex, 701);
    EXPECT_EQ(model.entityAt(701), a.get());
    EXPECT_EQ(a->count, 2);
}

TEST(SpTdbMODEL, RemovingAnAnnotationADrawingTookReleasesOnce)
{
    SpTdbMODEL model;
    SpTrefHOLDER<TestDrawing> drawing(new TestDrawing);
    model.addDrawing(drawing.get());
    auto* note = new PointsEntity(kTypeNoteSym, &model);
    drawing->take(note);
    // The slot's reference is gone, and only that of the drawing's list is left.
    EXPECT_EQ(note->count, 1);
    // The drawing drops its reference first; the slot was already released.
    model.removeEntity(note);
    EXPECT_TRUE(drawing->members.isEmpty());
    EXPECT_EQ(model.entities.items[1], nullptr);
}

TEST(SpTdbMODEL, RemovingAGroupedDimensionRemovesTheWholeGroup)
{
    SpTdbMODEL model;
    auto* d1 = new TestDim(&model);
    auto* d2 = new TestDim(&model);
    auto* curve = new TestDim(&model, kTypeCurve);
    // Only this dimension has a holder. The grouped ones may be destroyed by the removal, so
    // afterwards they are checked through their slots and not through their pointers.
    SpTrefHOLDER<TestDim> outside(new TestDim(&model));
    SpTdimGROUP* group = model.addDimGroup(0);
    group->addMember(d1);
    group->addMember(d2);
    group->addMember(curve);
    group->addMember(d1); // a member listed twice is removed once
    ASSERT_NE(model.getDimGroups(), nullptr);
    // Removing one member takes all of them along, the curve included, and the emptied group
    // disappears from the model's list.
    model.removeEntity(d2);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(model.entities.items[i], nullptr) << i;
    EXPECT_EQ(model.getDimGroups(), nullptr);
    EXPECT_EQ(model.entityAt(4), outside.get());
    EXPECT_EQ(outside->group, nullptr);
}

TEST(SpTdbMODEL, RemovingACoordinateSystemTakesItsDimensions)
{
    SpTdbMODEL model;
    // The coordinate system takes no entity slot, so the tied dimension gets slot 1 and the free
    // one slot 2.
    SpTrefHOLDER<PointsEntity> lcs(new PointsEntity(kTypeLcs, nullptr));
    model.addLcs(lcs.get());
    auto* tied = new TestDim(&model);
    tied->lcs = lcs.get();
    auto* free = new TestDim(&model);
    model.removeEntity(lcs.get());
    EXPECT_FALSE(model.hasLcs());
    EXPECT_EQ(model.entityAt(1), nullptr);
    EXPECT_EQ(model.entityAt(2), free);
}

TEST(SpTdbMODEL, DyingEntityLeavesGroupsViewsLayersAndItsSlot)
{
    SpTdbMODEL model;
    SpTrefHOLDER<TestGroup> group(new TestGroup);
    model.addGroup(group.get());
    SpTview* view = model.addView(u"Top", nullptr, 2);
    SpTview* custom = model.addCustomView(u"Mine", nullptr, 1.0, 1.0);
    SpTlayer* layer = model.findOrAddLayer(u"L1", 4);
    SpTrefHOLDER<PointsEntity> e(new PointsEntity(kTypeCurve, &model));
    group->members.append(e.get());
    view->addMember(e.get());
    custom->addMember(e.get());
    layer->addEntity(e.get());
    // Releasing and restoring brings the count back to 2, one for the slot and one for the holder.
    model.releaseEntitySlot(e.get());
    model.restoreEntitySlot(e.get());
    SpTrCOUNT::release(e.get()); // the array's reference goes, only the holder's remains
    // The last reference goes while the slot still points at the entity, so its destruction has to
    // blank the slot as well.
    e.reset();
    // The group, the views and the layer keep no reference, or the entity would have survived the
    // reset. Its destruction finds each entry and sets it to null.
    EXPECT_EQ(group->members.items[0], nullptr);
    EXPECT_EQ(view->members.items[0], nullptr);
    EXPECT_EQ(custom->members.items[0], nullptr);
    EXPECT_EQ(layer->members.items[0], nullptr);
    EXPECT_EQ(model.entities.items[1], nullptr);
}

TEST(SpTdbMODEL, DestroyingTheModelLeavesReleasedGroupsAlone)
{
    auto* model = new SpTdbMODEL;
    auto* group = new TestGroup;
    model->addGroup(group);
    // The group points at a curve that only its slot keeps alive, so neither may touch the other
    // once the model has released it.
    group->members.append(new PointsEntity(kTypeCurve, model));
    SpTrefHOLDER<PointsEntity> kept(new PointsEntity(kTypePoint, model));
    delete model;
    // A survivor must lose its links to the model, since the name registry is a member of the
    // model and dies with it.
    EXPECT_EQ(kept->ownerModel, nullptr);
    EXPECT_EQ(kept->name, nullptr);
}

TEST(SpTdbMODEL, ViewsAndLayersHaveSeparateNameTables)
{
    SpTdbMODEL model;
    SpTview* first = model.addCustomView(u"Saved", nullptr, 2.0, 10.0);
    SpTview* second = model.addCustomView(u"Saved", nullptr, 3.0, 11.0);
    // New views go to the head of the list. The name was already taken, so the second view is
    // called "1" and a search for "Saved" still finds the first.
    EXPECT_EQ(model.getCustomViews().head->value, second);
    EXPECT_EQ(std::u16string(second->getName()), u"1");
    SpTview* named = model.addView(u"Front", nullptr, 3);
    EXPECT_EQ(model.getViews().head->value, named);
    EXPECT_EQ(model.findViewByName(u"Saved"), first);
    EXPECT_EQ(model.findViewByName(u"Front"), named);
    EXPECT_EQ(model.findViewByName(nullptr), nullptr);
    SpTlayer* layer = model.findOrAddLayer(u"Parts", 8);
    EXPECT_EQ(model.findOrAddLayer(u"Parts", 8), layer);
    EXPECT_EQ(model.countLayers(), 1);
    // An empty or null name gives no layer and adds none to the list.
    EXPECT_EQ(model.findOrAddLayer(u"", 8), nullptr);
    EXPECT_EQ(model.findOrAddLayer(nullptr, 8), nullptr);
    EXPECT_EQ(model.countLayers(), 1);
    EXPECT_EQ(model.findViewByName(u"Parts"), nullptr);
    model.removeCustomView(first);
    EXPECT_EQ(model.getCustomViews().count(), 1);
    // A null argument does not mean nothing here: it empties the list of custom views.
    model.removeCustomView(nullptr);
    EXPECT_TRUE(model.getCustomViews().isEmpty());
}

TEST(SpTdbMODEL, RemovingAnInstanceDropsThePathStatesBelowIt)
{
    SpTdbMODEL model;
    auto* instance = new TestInstance(&model);
    auto* part = new PointsEntity(kTypeCurve, &model);
    qvxtest::addMember(model, instance, part);
    SpTdrawPATH path;
    path.push(instance);
    SpTrefHOLDER<SpTcolor> red(colorTable.predefinedColor(2));
    part->setPathColor(&path, red.get());
    EXPECT_EQ(part->getPathColor(&path), red.get());
    // Keeps the part alive after its instance is removed, so its attributes can be inspected.
    SpTrefHOLDER<PointsEntity> keep(part);
    model.removeEntity(instance);
    EXPECT_EQ(model.entityAt(1), nullptr);
    EXPECT_EQ(part->getPathColor(&path), nullptr);
    // When the last path colour is dropped, the attribute itself goes too instead of staying
    // behind empty.
    EXPECT_FALSE(findAttribute(part->attributes, "clrPth").present());
}

TEST(SpTdbMODEL, NewModelReplacesTheCurrentOneAndResetsSizes)
{
    SpTdbMODEL* first = newModel();
    ASSERT_EQ(docData.currentModel, first);
    new PointsEntity(kTypePoint, first, {0, 0, 0, 3, 4, 0});
    // The point entity was added after the model became current, so the model is set again to have
    // the sizes worked out anew. They are the largest extent, 4 from a 3 by 4 box, and not its
    // diagonal of 5.
    docData.setCurrentModel(first);
    EXPECT_DOUBLE_EQ(docData.modelSize, 4.0);
    EXPECT_DOUBLE_EQ(docData.surfaceSize, 4.0);
    SpTdbMODEL* second = newModel();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(docData.currentModel, second);
    EXPECT_EQ(docData.modelSize, 0.0);
    EXPECT_FLOAT_EQ(docData.surfaceFineness, 0.65f);
    EXPECT_FLOAT_EQ(docData.curveFineness, 0.8f);
}

} // namespace

namespace {

class TestLcs : public PointsEntity {
public:
    // Copies the twelve numbers, so the caller's array need not outlive the entity.
    explicit TestLcs(const double* f) : PointsEntity(kTypeLcs, nullptr) { std::copy(f, f + 12, frame); }
    const double* lcsFrame() const override { return frame; }
    double frame[12];
};

TEST(SpTdbMODEL, MatchingCoordinateSystemsWithinTheComputationalAccuracy)
{
    SpTdbMODEL model;
    const double frame[12] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    SpTrefHOLDER<TestLcs> lcs(new TestLcs(frame));
    model.addLcs(lcs.get());
    double probe[12];
    std::copy(frame, frame + 12, probe);
    probe[0] += 5e-11;
    EXPECT_TRUE(model.hasMatchingLcs(probe));
    // The offsets add up to about 1.05e-9, which is too far, while 5e-11 alone still matched.
    probe[0] += 1e-9;
    EXPECT_FALSE(model.hasMatchingLcs(probe));
}

TEST(SpTdbMODEL, SlotIndicesFromFilesAreBounded)
{
    SpTdbMODEL model;
    SpTrefHOLDER<PointsEntity> e(new PointsEntity(kTypePoint, nullptr));
    // Both indices are refused without an error: the array does not grow and the entity gains no
    // reference.
    model.setAt(e.get(), -3);
    model.setAt(e.get(), kMaxEntitySlot + 1);
    EXPECT_EQ(model.entities.count, 1);
    EXPECT_EQ(e->count, 1);
}

// The display lists a test's display compiled and deleted.
struct ListCalls {
    static inline uint32_t next = 7;
    static inline std::vector<uint32_t> deleted;
};

TEST(SpTdbMODEL, WholeModelListIsReplacedOnRebuildAndDeletedWithTheModel)
{
    const SpTdisplayHOOKS saved = displayHooks;
    ListCalls::deleted.clear();
    displayHooks.deleteDisplayLists = [](uint32_t first, int32_t n) {
        for (int32_t i = 0; i < n; ++i) ListCalls::deleted.push_back(first + static_cast<uint32_t>(i));
    };
    displayHooks.compileModelList = [](SpTdbMODEL&) { return ListCalls::next++; };
    {
        SpTdbMODEL model;
        model.rebuildDisplayList();
        EXPECT_EQ(model.displayList, 7u);
        // The first rebuild has no earlier list to delete; the second compiles list 8 and deletes
        // list 7.
        EXPECT_TRUE(ListCalls::deleted.empty());
        model.rebuildDisplayList();
        EXPECT_EQ(model.displayList, 8u);
        EXPECT_EQ(ListCalls::deleted, std::vector<uint32_t>{7});
    }
    EXPECT_EQ(ListCalls::deleted, (std::vector<uint32_t>{7, 8}));
    // The hooks are shared by the whole program, so later tests need the saved ones back.
    displayHooks = saved;
}

} // namespace
