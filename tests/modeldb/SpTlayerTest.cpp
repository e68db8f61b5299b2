/*
 * Checks that layers and entities stay linked from both sides, and that views manage their
 * members, boxes, names and scaling. Adding an entity to a layer records it in the layer's members
 * and the layer in the entity's own list; removal, or destroying the layer, has to undo both. For
 * faces that second list is reached through the global faceLayerHooks, which must be set before a
 * face joins a layer. Names are reserved in a shared table and become available again when their
 * owner lets go.
 */
#include "modeldb/SpTlayer.h"

#include "TestEntities.h"
#include "modeldb/SpTdbMODEL.h"

#include <gtest/gtest.h>

#include <string>

using qvxtest::PointsEntity;

namespace {

// Faces keep their layers in the face record; this stand-in keeps them beside the entity.
class TestFace : public SpTdbENTITY {
public:
    TestFace() : SpTdbENTITY(kTypeFace) {}
    SpTgenLIST<SpTlayer*> ownLayers;
};

TEST(SpTlayer, MembersAndTheEntitysLayerList)
{
    SpTdbMODEL model;
    SpTlayer* layer = model.findOrAddLayer(u"Level 7", 1);
    auto* e = new PointsEntity(kTypeCurve, &model);
    layer->addEntity(e);
    layer->addEntity(e);
    EXPECT_EQ(layer->members.count, 1);
    EXPECT_EQ(e->layers.count(), 1);
    EXPECT_EQ(layerPosition(model.getLayers(), layer), 0);
    EXPECT_TRUE(layer->removeEntity(e));
    EXPECT_FALSE(layer->removeEntity(e));
    EXPECT_EQ(e->layers.count(), 0);
    EXPECT_STREQ(layer->getNameNarrow(), "Level 7");
    EXPECT_EQ(std::u16string(layer->getNameWithMarker()), u">Level 7");
}

TEST(SpTlayer, DestroyedLayerLeavesFacesAndFreesItsName)
{
    // The hook has to stay set until the layer is destroyed, since unlinking the face needs its
    // list. It is global, so the test clears it at the end. The cast holds because the only face
    // here is a TestFace.
    faceLayerHooks.layersOf = [](SpTdbENTITY* f) { return &static_cast<TestFace*>(f)->ownLayers; };
    // Declared before the holders, the name table outlives the layer whose entry it contains.
    SpTnameHASH names(512, 768);
    SpTrefHOLDER<TestFace> face(new TestFace);
    SpTrefHOLDER<PointsEntity> curve(new PointsEntity(kTypeCurve, nullptr));
    {
        SpTrefHOLDER<SpTlayer> layer(new SpTlayer(reserveUniqueName(names, u"L"), 2));
        layer->addEntity(face.get());
        layer->addEntity(curve.get());
        EXPECT_EQ(face->ownLayers.count(), 1);
        EXPECT_EQ(curve->layers.count(), 1);
        // The position is a cursor that starts before the first member. The search skips the face
        // at index 0, stops at the curve at index 1, and finds nothing beyond it.
        int32_t position = -1;
        EXPECT_EQ(layer->nextNonFaceMember(position), curve.get());
        EXPECT_EQ(position, 1);
        EXPECT_EQ(layer->nextNonFaceMember(position), nullptr);
    }
    EXPECT_EQ(face->ownLayers.count(), 0);
    EXPECT_EQ(curve->layers.count(), 0);
    // The name is free again: a new layer gets exactly it.
    SpTnameHASH::Entry* again = reserveUniqueName(names, u"L");
    EXPECT_EQ(std::u16string(again->name.get()), u"L");
    faceLayerHooks.layersOf = nullptr;
}

TEST(SpTlayer, EntityJoinsTheLayersOfItsSource)
{
    SpTdbMODEL model;
    auto* source = new PointsEntity(kTypeCurve, &model);
    auto* copy = new PointsEntity(kTypeCurve, &model);
    model.findOrAddLayer(u"A", 2)->addEntity(source);
    model.findOrAddLayer(u"B", 2)->addEntity(source);
    addEntityToLayers(source->layers, copy);
    EXPECT_EQ(copy->layers.count(), 2);
    removeEntityFromLayers(source->layers, copy);
    // The copy was the second member of the first layer, after the source, so its slot is null
    // once removed.
    EXPECT_EQ(model.getLayers().head->value->members.items[1], nullptr);
}

TEST(SpTview, MembersBoxesRenameAndScaling)
{
    SpTdbMODEL model;
    SpTview* view = model.addView(u"Front", nullptr, 1);
    EXPECT_EQ(view->matrix.m[0][0], 1.0);
    EXPECT_EQ(view->scale, 1.0);
    EXPECT_EQ(view->halfHeight, -1.0);
    auto* a = new PointsEntity(kTypeCurve, &model, {0, 0, 0, 1, 1, 1});
    auto* b = new PointsEntity(kTypeCurve, &model, {5, 5, 5});
    view->addMember(a);
    view->addMember(a);
    view->addMember(b);
    EXPECT_EQ(view->members.count, 2);
    // Blanking b keeps it out of the visible box, which ends at 1, while the box of all members
    // still reaches 5.
    b->blanked = 1;
    SpTboxREC box(3);
    view->getVisibleBox(box);
    EXPECT_EQ(box.maxCorner[0], 1.0);
    SpTboxREC all(3);
    view->widenBox(all, false, nullptr);
    EXPECT_EQ(all.maxCorner[0], 5.0);
    EXPECT_TRUE(view->removeMember(b));
    EXPECT_FALSE(view->removeMember(b));

    view->rename(reserveUniqueName(model.viewNames, u"Side"));
    EXPECT_EQ(model.findViewByName(u"Side"), view);
    EXPECT_EQ(model.findViewByName(u"Front"), nullptr);

    SpTviewMATRIX m = SpTviewMATRIX::makeTranslation(1, 2, 3);
    view->matrix = m;
    view->scaleTranslation(25.4);
    // The second call has no effect: the x translation is 1 x 25.4 and not 25.4 squared, and the
    // view's scale stays 1.
    view->scaleTranslation(25.4);
    EXPECT_DOUBLE_EQ(view->matrix.m[3][0], 25.4);
    EXPECT_EQ(view->scale, 1.0);
}

} // namespace
