// Clearing per-occurrence state: the whole-entity state of each key, one entity's lists without
// the entities below it, and every occurrence of a nested entity through each top-level instance.
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"

#include <gtest/gtest.h>

namespace {

bool hasList(const SpTdbENTITY* e, const char* key)
{
    return findAttribute(e->attributes, key).present();
}

int32_t pathCount(const SpTdbENTITY* e, const char* key)
{
    const SpTattriVALUE v = findAttribute(e->attributes, key);
    return v.present() ? static_cast<SpTdrawPATHlst*>(v.counted())->count() : 0;
}


class OccurrenceClearing : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = newModel();
        a = std::make_unique<qvxtest::CarAssembly>(*model);
        second = new SpTdbINSTANCE(a->car, model, u"Second");
    }
    void TearDown() override
    {
        a.reset();
        newModel();
        highlightedEntityCount = savedCount;
    }
    SpTdbMODEL* model = nullptr;
    std::unique_ptr<qvxtest::CarAssembly> a;
    SpTdbINSTANCE* second = nullptr;
    int32_t savedCount = highlightedEntityCount;
};

} // namespace

TEST_F(OccurrenceClearing, EntityStateOfEachKey)
{
    SpTdbTOPpt* hub = a->hub;
    hub->blanked = 1;
    hub->setColor(colorTable.predefinedColor(2));
    hub->pick(nullptr, 3, -1, -1);
    hub->pick(nullptr, 4, -1, -1);
    const SpTdrawPATH viaLeft = qvxtest::pathOf({a->root, a->left});
    qvxtest::hideOnPath(hub, viaLeft);

    hub->clearEntityState("blnkPth");
    EXPECT_EQ(hub->blanked, 0);
    EXPECT_TRUE(hub->isBlankedOnPath(&viaLeft)) << "the occurrence stays hidden";
    EXPECT_TRUE(hasList(hub, "color"));
    hub->clearEntityState("clrPth");
    EXPECT_FALSE(hasList(hub, "color"));
    EXPECT_EQ(pickIndexOnPath(hub, nullptr), 3);
    // Picked whole twice: both marks go.
    hub->clearEntityState("pckPth");
    EXPECT_EQ(pickIndexOnPath(hub, nullptr), -1);
    EXPECT_EQ(pathCount(hub, "blnkPth"), 1);
}

TEST_F(OccurrenceClearing, DroppingStateStaysOnTheEntity)
{
    const SpTdrawPATH top = qvxtest::pathOf({a->root});
    const SpTdrawPATH viaLeft = qvxtest::pathOf({a->root, a->left});
    qvxtest::hideOnPath(a->left, top);
    qvxtest::hideOnPath(a->hub, viaLeft);
    a->left->blanked = 1;
    a->left->dropPathState("blnkPth", false);
    EXPECT_FALSE(hasList(a->left, "blnkPth"));
    EXPECT_EQ(a->left->blanked, 1);
    EXPECT_EQ(pathCount(a->hub, "blnkPth"), 1) << "nothing below the instance";
    a->left->dropPathState("blnkPth", true);
    EXPECT_EQ(a->left->blanked, 0);

    // Pick paths leave the highlight count as they go.
    const int32_t before = highlightedEntityCount;
    a->hub->pick(new SpTdrawPATH(viaLeft), 1, -1, -1);
    a->hub->pick(new SpTdrawPATH(qvxtest::pathOf({second, a->right})), 2, -1, -1);
    EXPECT_EQ(highlightedEntityCount, before + 2);
    a->hub->dropPathState("pckPth", false);
    EXPECT_EQ(highlightedEntityCount, before);
    EXPECT_FALSE(hasList(a->hub, "pckPth"));
}

TEST_F(OccurrenceClearing, EveryOccurrenceThroughEveryTopLevelInstance)
{
    SpTcolor* red = colorTable.predefinedColor(2);
    SpTdbTOPpt* hub = a->hub;
    hub->setColor(red);
    for (SpTdbINSTANCE* top : {a->root, second})
        for (SpTdbINSTANCE* wheel : {a->left, a->right}) {
            const SpTdrawPATH path = qvxtest::pathOf({top, wheel});
            hub->setPathColor(&path, red);
        }
    // A path from no top-level instance names no occurrence: it stays.
    const SpTdrawPATH stale = qvxtest::pathOf({a->left});
    hub->setPathColor(&stale, red);
    ASSERT_EQ(pathCount(hub, "clrPth"), 5);

    clearOccurrenceState(hub, "clrPth", false);
    EXPECT_EQ(pathCount(hub, "clrPth"), 1);
    EXPECT_EQ(hub->getPathColor(&stale), red);
    EXPECT_TRUE(hasList(hub, "color"));
    clearOccurrenceState(hub, "clrPth", true);
    EXPECT_FALSE(hasList(hub, "color"));

    // A face goes by its body's occurrences; a top-level entity loses all of its state.
    qvxtest::Polyhedron box = qvxtest::boxBody(*model);
    qvxtest::putInto(*model, a->wheel, box.body);
    SpTdbFACE* face = box.faces[0];
    const SpTdrawPATH viaSecond = qvxtest::pathOf({second, a->right});
    qvxtest::hideOnPath(face, viaSecond);
    face->blanked = 1;
    clearOccurrenceState(face, "blnkPth", true);
    EXPECT_FALSE(hasList(face, "blnkPth"));
    EXPECT_EQ(face->blanked, 0);

    qvxtest::hideOnPath(a->root, stale);
    clearOccurrenceState(a->root, "blnkPth", false);
    EXPECT_FALSE(hasList(a->root, "blnkPth"));
}

// The colour given to Root's occurrence (empty path) and everything below it: Car's members on
// [Root], the Hub and a box's faces of Wheel on [Root, Left] and [Root, Right]; Second's
// occurrences stay uncoloured. With alsoWhole every one of them takes the colour itself too.
TEST_F(OccurrenceClearing, ColouringAnOccurrenceTreeReachesEveryLevel)
{
    SpTdbBODY* box = qvxtest::putInto(*model, a->wheel, qvxtest::boxBody(*model, 1, 1, 1).body);
    SpTdbFACE* face = qvxtest::boxBody(*model).faces[0]; // a stranger the walk must not reach
    SpTrefHOLDER<SpTcolor> red(new SpTcolor(1, 0, 0));
    const SpTdrawPATH none, root = qvxtest::pathOf({a->root}), left = qvxtest::pathOf({a->root, a->left}),
                            right = qvxtest::pathOf({a->root, a->right}),
                            viaSecond = qvxtest::pathOf({second, a->left});
    SpTdbFACE* boxFace = nullptr;
    for (SpTpLiter<SpTdbSHELL> shell(box->shells); shell.advance() && !boxFace;)
        for (SpTpLiter<SpTdbFACE> f(shell.item()->faces); f.advance() && !boxFace;) boxFace = f.item();
    ASSERT_NE(boxFace, nullptr);
    const struct Expect {
        SpTdbENTITY* entity;
        const SpTdrawPATH* path;
    } coloured[] = {{a->root, &none},  {a->left, &root}, {a->right, &root}, {a->hub, &left},
                    {a->hub, &right},  {box, &left},     {boxFace, &right}};
    for (const bool alsoWhole : {false, true}) {
        SpTdrawPATH working;
        colorOccurrenceTree(a->root, working, red.get(), alsoWhole);
        EXPECT_TRUE(working.empty()) << "the working path comes back as it went in";
        for (const Expect& e : coloured) {
            const int row = int(&e - coloured);
            EXPECT_EQ(e.entity->getPathColor(e.path), red.get()) << "row " << row << " " << alsoWhole;
            EXPECT_EQ(findAttribute(e.entity->attributes, "color").present(), alsoWhole) << "row " << row;
        }
        EXPECT_EQ(a->hub->getPathColor(&viaSecond), nullptr);
        EXPECT_EQ(pathCount(a->hub, "clrPth"), 2) << "each occurrence once";
        EXPECT_FALSE(hasList(face, "clrPth"));
        EXPECT_FALSE(hasList(second, "clrPth"));
    }
    // A null colour changes nothing.
    SpTdrawPATH working;
    colorOccurrenceTree(second, working, nullptr, true);
    EXPECT_FALSE(hasList(second, "clrPth"));
}

// Colouring as the colour commands do: the nested Left, placed through Root and through Second,
// takes one colour per occurrence and none of its own; a top-level instance and a plain entity
// their own colour; a drawing colours its members and keeps its own.
TEST_F(OccurrenceClearing, ApplyingAColourAsTheCommandsDo)
{
    SpTrefHOLDER<SpTcolor> red(new SpTcolor(1, 0, 0));
    auto* drawing = new SpTdbDRAWING(&model->names, u"Sheet", 1, 1);
    model->addDrawing(drawing);
    auto* note = new SpTdbTOPpt(4, 5, 6, model, u"Note");
    drawing->addEntity(note);

    for (SpTdbENTITY* e : {static_cast<SpTdbENTITY*>(a->left), static_cast<SpTdbENTITY*>(a->root),
                           static_cast<SpTdbENTITY*>(a->hub), static_cast<SpTdbENTITY*>(drawing)})
        e->applyColor(red.get());

    const SpTdrawPATH viaRoot = qvxtest::pathOf({a->root}), viaSecond = qvxtest::pathOf({second});
    EXPECT_EQ(a->left->getPathColor(&viaRoot), red.get());
    EXPECT_EQ(a->left->getPathColor(&viaSecond), red.get());
    EXPECT_EQ(pathCount(a->left, "clrPth"), 2);
    EXPECT_FALSE(hasList(a->left, "color")) << "the nested instance keeps no colour of its own";
    EXPECT_FALSE(hasList(a->right, "clrPth")) << "its sibling is untouched";
    const struct Own {
        SpTdbENTITY* entity;
        bool coloured;
    } own[] = {{a->root, true}, {a->hub, true}, {note, true}, {drawing, false}};
    for (const Own& o : own) {
        EXPECT_EQ(hasList(o.entity, "color"), o.coloured) << "row " << int(&o - own);
        EXPECT_FALSE(hasList(o.entity, "clrPth"));
    }
    EXPECT_EQ(note->getColor(), red.get());
    // A null colour changes nothing.
    a->right->applyColor(nullptr);
    EXPECT_FALSE(hasList(a->right, "clrPth"));
}
