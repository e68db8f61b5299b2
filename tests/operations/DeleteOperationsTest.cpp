// Deleting: what a deletion takes with it in a shared assembly (worked by hand for each pick),
// the question it asks and its answers, the removal from every definition and the pruning of the
// instances left empty, faces deleted from a box, refused second picks and Delete All.
#include "DriveFixture.h"

#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "operations/edit/SpTdeleteENT.h"
#include "support/LogCapture.h"
#include "tests/modeldb/AssemblyFixtures.h"
#include "tests/modeldb/BrepFixtures.h"

#include <memory>

namespace {

using qvxtest::nameOf;
using qvxtest::pathOf;
using qvxtest::putInto;

class DeleteOperations : public qvxtest::DriveTest {
protected:
    // Wheel holds Hub and Rim; Car holds Left and Right (both placing Wheel) and Frame; Root
    // places Car. A plain point Loose stands at the top.
    void SetUp() override
    {
        DriveTest::SetUp();
        car = std::make_unique<qvxtest::CarAssembly>(*model);
        rim = putInto(*model, car->wheel, new SpTdbTOPpt(0.0, 3.0, 0.0, model, u"Rim"));
        frame = putInto(*model, car->car, new SpTdbTOPpt(0.0, 0.0, 1.0, model, u"Frame"));
        loose = new SpTdbTOPpt(9.0, 9.0, 9.0, model, u"Loose");
    }
    SpTdbENTITY* byName(const std::u16string& name) const { return model->names.findEntityByName(name.c_str()); }

    std::unique_ptr<qvxtest::CarAssembly> car;
    SpTdbTOPpt* rim = nullptr;
    SpTdbTOPpt* frame = nullptr;
    SpTdbTOPpt* loose = nullptr;
};

// "Root/Left/Hub" for an occurrence of Hub under Root and Left.
std::u16string occurrenceText(const SpTdeletedOCCURRENCE& o)
{
    std::u16string text;
    for (int32_t i = 0; o.path && i < o.path->length(); ++i) text += nameOf(o.path->at(i)) + u"/";
    return text + nameOf(o.entity);
}

TEST_F(DeleteOperations, WhatADeletionTakesWithIt)
{
    struct Pick {
        const char16_t* entity;
        std::vector<const char16_t*> path;
    };
    const struct Case {
        std::vector<Pick> picks;
        bool affectsOthers;
        std::vector<std::u16string> removed;
    } cases[] = {
        // Wheel is placed twice under Root: both hubs go.
        {{{u"Hub", {u"Root", u"Left"}}}, true, {u"Root/Left/Hub", u"Root/Right/Hub"}},
        {{{u"Frame", {u"Root"}}}, false, {u"Root/Frame"}},
        {{{u"Left", {u"Root"}}}, false, {u"Root/Left"}},
        // Hub and Rim empty Wheel, so both wheel occurrences go with them.
        {{{u"Hub", {u"Root", u"Left"}}, {u"Rim", {u"Root", u"Left"}}}, true, {u"Root/Left", u"Root/Right"}},
        // Everything Car holds: Car and Root are left empty and Root goes whole.
        {{{u"Left", {u"Root"}}, {u"Right", {u"Root"}}, {u"Frame", {u"Root"}}}, true, {u"Root"}},
        {{{u"Root", {}}}, false, {u"Root"}},
        // A top-level point lies in no assembly: nothing else goes.
        {{{u"Loose", {}}}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<SpTdbENTITY*> entities;
        std::vector<SpTdrawPATH> held;
        held.reserve(c.picks.size());
        for (const Pick& p : c.picks) {
            entities.push_back(byName(p.entity));
            SpTdrawPATH& path = held.emplace_back();
            for (const char16_t* name : p.path) path.push(static_cast<SpTdbTOPent*>(byName(name)));
        }
        std::vector<const SpTdrawPATH*> paths;
        for (const SpTdrawPATH& path : held) paths.push_back(path.empty() ? nullptr : &path);
        const std::u16string first = nameOf(entities[0]);
        EXPECT_EQ(deletionAffectsOthers(entities, paths), c.affectsOthers) << utf16ToUtf8(first);
        std::vector<SpTdeletedOCCURRENCE> removed;
        highlightDeletionSet(model, entities, paths, removed);
        std::vector<std::u16string> texts;
        for (const SpTdeletedOCCURRENCE& o : removed) texts.push_back(occurrenceText(o));
        EXPECT_EQ(texts, c.removed) << utf16ToUtf8(first);
        EXPECT_EQ(cosmeticCount(), int32_t(removed.size()));
        removeDeletionHighlights(removed);
        EXPECT_EQ(cosmeticCount(), 0);
    }
}

TEST_F(DeleteOperations, TheQuestionDecidesAndEveryOccurrenceGoes)
{
    const std::string shared = utf16ToUtf8(loadString(63039));
    const std::string plain = utf16ToUtf8(loadString(62348));
    {
        qvxtest::LogToString log;
        drive({"answer no", "command 32812", "pick Hub", "complete"});
        EXPECT_NE(log.str().find(shared), std::string::npos) << log.str();
        EXPECT_TRUE(car->wheel->containsMember(car->hub));
    }
    {
        qvxtest::LogToString log;
        drive({"answer yes", "command 32812", "pick Hub", "complete"});
        EXPECT_NE(log.str().find(shared), std::string::npos);
        EXPECT_EQ(qvxtest::memberNames(car->wheel), std::vector<std::u16string>{u"Rim"});
    }
    // The last member of Wheel: both of its instances are pruned, Car keeps Frame.
    drive({"command 32812", "pick Rim", "complete"});
    EXPECT_EQ(qvxtest::memberNames(car->car), std::vector<std::u16string>{u"Frame"});
    {
        qvxtest::LogToString log;
        drive({"command 32812", "pick Loose", "complete"});
        EXPECT_NE(log.str().find(plain), std::string::npos) << log.str();
        EXPECT_EQ(byName(u"Loose"), nullptr);
    }
    // Car emptied: Root leaves the model.
    drive({"command 32812", "pick Frame", "complete"});
    for (int32_t i = 1; i < model->entities.count; ++i) EXPECT_EQ(model->entities.items[i], nullptr);
}

TEST_F(DeleteOperations, APartReachedAlongSeveralPathsLeavesEachDefinitionOnce)
{
    // P is a member of Sub1 and of Sub2; Sub1 is placed twice and Sub2 once under Top: three
    // paths reach P, two of them through Sub1.
    auto* sub1 = new SpTdbINSTgroup(&model->names, u"Sub1");
    auto* sub2 = new SpTdbINSTgroup(&model->names, u"Sub2");
    auto* top = new SpTdbINSTgroup(&model->names, u"TopDef");
    // Sub1 goes with the instances pruned; held to be looked at afterwards.
    SpTrefHOLDER<SpTdbINSTgroup> heldSub1(sub1);
    auto* p = new SpTdbTOPpt(1.0, 1.0, 1.0, model, u"P");
    SpTrefHOLDER<SpTdbTOPpt> held(p);
    putInto(*model, sub1, p);
    sub2->addMember(p);
    auto* keep = putInto(*model, sub2, new SpTdbTOPpt(2.0, 2.0, 2.0, model, u"Kept"));
    auto* a = putInto(*model, top, new SpTdbINSTANCE(sub1, model, u"A"));
    putInto(*model, top, new SpTdbINSTANCE(sub1, model, u"B"));
    auto* c = putInto(*model, top, new SpTdbINSTANCE(sub2, model, u"C"));
    auto* root = new SpTdbINSTANCE(top, model, u"Top");
    const int32_t before = p->count;
    const SpTdrawPATH path = pathOf({root, a});
    removeOccurrence(&path, p, model);
    // Our holder alone is left: one release per definition that held it.
    EXPECT_EQ(p->count, before - 2);
    EXPECT_EQ(p->count, 1);
    EXPECT_FALSE(sub1->containsMember(p));
    EXPECT_FALSE(sub2->containsMember(p));
    // A and B placed the emptied Sub1 and are pruned; C keeps Kept.
    EXPECT_EQ(qvxtest::memberNames(top), std::vector<std::u16string>{u"C"});
    EXPECT_TRUE(c->definition->containsMember(keep));
}

TEST_F(DeleteOperations, DeletingDropsTheTransformKeptForUndo)
{
    drive({"command 33083", "pick Loose", "complete", "type 1 0 0"});
    ASSERT_NE(operationManager.undoableOperation(), nullptr);
    // The view's Delete calls the routine without starting an operation.
    const SpTdrawPATH path = pathOf({car->root, car->left});
    removeOccurrence(&path, car->hub, model);
    EXPECT_EQ(operationManager.undoableOperation(), nullptr);
    drive({"undo"});
    EXPECT_DOUBLE_EQ(loose->point[0], 10.0);
}

TEST_F(DeleteOperations, APickInsideAnOccurrencePickedAlreadyIsRefused)
{
    qvxtest::LogToString log;
    drive({"command 32812", "pick Left", "pick Hub", "pick Left"});
    const SpToper* op = operationManager.currentOperation();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->inputCount(0), 1);
    const std::string refused = "Hub [" + std::string(typeNameOf(kTypePoint)) + "] is selected already.";
    EXPECT_NE(log.str().find(refused), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("Left [" + std::string(typeNameOf(kTypeAssembly)) + "] is selected already."), std::string::npos);
    drive({"cancel"});
}

TEST_F(DeleteOperations, FacesLeaveTheBoxOpenThenTakeItAway)
{
    qvxtest::Polyhedron box = qvxtest::boxBody(*model);
    SpTrefHOLDER<SpTdbBODY> body(box.body);
    ASSERT_EQ(box.body->kind, 1);
    int32_t n = 0;
    for (int32_t i = 1; i <= box.body->arrayIndex; ++i) n += model->entities.items[i] != nullptr;
    const std::vector<std::string> deleteFirstFace = {"command 33243", "pick #" + std::to_string(n) + "/face:1", "complete"};
    drive(deleteFirstFace);
    EXPECT_EQ(box.body->kind, 2);
    EXPECT_EQ(box.shell->kind, 2);
    EXPECT_EQ(box.body->countFaces(), 5);
    EXPECT_TRUE(box.body->isRegisteredInModel());
    for (int k = 0; k < 4; ++k) drive(deleteFirstFace);
    EXPECT_EQ(box.body->countFaces(), 1);
    drive(deleteFirstFace);
    EXPECT_FALSE(box.body->isRegisteredInModel());
}

TEST_F(DeleteOperations, DeleteAllPointsReachesIntoAssemblies)
{
    deleteAllOfType(kTypePoint);
    SpTdrawPATH path;
    EXPECT_EQ(model->findFirstOfType(kTypePoint, path), nullptr);
    for (int32_t i = 1; i < model->entities.count; ++i) EXPECT_EQ(model->entities.items[i], nullptr);
}

} // namespace
