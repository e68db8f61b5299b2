// The assembly tree's node model without a window: the forest of a STEP assembly against Open
// CASCADE's count of its placed solids and faces, and hand-made forests for adding member nodes,
// removing with pruning, rebuilding with the caret kept, the popup mask and the selection's
// survival of removals and rebuilds.
#include "app/assembly/SpTassmVIEWcore.h"
#include "app/startup/LogHooks.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/WindowPorts.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "foundation/SpTstr.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "operations/edit/SpTdeleteENT.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/PeerDraw.h"
#include "../modeldb/AssemblyFixtures.h"
#include "../modeldb/BrepFixtures.h"
#include "../display/OperationFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qvxtest::pathOf;
using qvxtest::putInto;

namespace {

std::vector<SpTassmNODE*> walkAll(const SpTassmTREE& tree)
{
    std::vector<SpTassmNODE*> out;
    SpTassmTREEiter walk(tree);
    for (SpTassmNODE* n = walk.next(nullptr); n; n = walk.next(n)) out.push_back(n);
    return out;
}

int countOfType(const SpTassmTREE& tree, int32_t type)
{
    int n = 0;
    for (SpTassmNODE* node : walkAll(tree)) n += node->entity->type == type;
    return n;
}

std::vector<std::u16string> childTexts(const SpTassmNODE* node)
{
    std::vector<std::u16string> out;
    for (const SpTassmNODE* c = node->firstChild; c; c = c->nextSibling) out.push_back(c->text);
    return out;
}

// Cube C in Part; Mixed holds the body B and then the instances P1, P2, P3 of Part; Top places Mixed.
struct MixedForest {
    explicit MixedForest(SpTdbMODEL& m) : model(m)
    {
        part = new SpTdbINSTgroup(&model.names, u"Part");
        mixed = new SpTdbINSTgroup(&model.names, u"Mixed");
        const qvxtest::Polyhedron box = qvxtest::boxBody(model);
        cube = putInto(model, part, box.body);
        cubeFaces = box.faces;
        cube->setName(&model.names, u"C");
        loose = putInto(model, mixed, qvxtest::boxBody(model).body);
        loose->setName(&model.names, u"B");
        for (const char16_t* name : {u"P1", u"P2", u"P3"}) placed.push_back(putInto(model, mixed, new SpTdbINSTANCE(part, &model, name)));
        top = new SpTdbINSTANCE(mixed, &model, u"Top");
    }
    SpTdbMODEL& model;
    SpTdbINSTgroup* part;
    SpTdbINSTgroup* mixed;
    SpTdbBODY* cube;
    std::vector<SpTdbFACE*> cubeFaces; // in the shell's order
    SpTdbBODY* loose;
    std::vector<SpTdbINSTANCE*> placed;
    SpTdbINSTANCE* top;
};

class AssemblyTree : public ::testing::Test {
protected:
    void SetUp() override { clearCosmetics(); }
    void TearDown() override { clearCosmetics(); }
    std::unique_ptr<SpTdbMODEL> model = std::make_unique<SpTdbMODEL>();
};

} // namespace

TEST_F(AssemblyTree, StepAssemblyShowsEveryPlacedSolidAndFace)
{
    const fs::path file = qvxtest::corpusFile("step/trj6_as1-ec-214.stp");
    if (file.empty() || !qvxtest::occtDrawInstalled()) GTEST_SKIP() << "corpus file or occt-draw missing";
    connectStepConversion();
    SpTrefLIST<SpTdbTOPent>* made = nullptr;
    bool ownFile = false, third = false;
    {
        qvxtest::LogToString log;
        ASSERT_TRUE(readStepFile(model.get(), file.u16string().c_str(), nullptr, made, ownFile, third, nullptr));
    }
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> hold(made);
    const fs::path folder = fs::temp_directory_path() / ("quarvex-tree-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string peer = qvxtest::drawOutput(
        folder, qvxtest::drawRead(file) + "puts \"COUNTS [llength [explode s so]] [llength [explode s f]]\"\n");
    fs::remove_all(folder);
    const std::vector<double> counts = qvxtest::keyedNumbers(peer, "COUNTS");
    ASSERT_EQ(counts.size(), 2u) << peer;

    SpTassmVIEWcore view;
    view.tree.build(model.get());
    EXPECT_EQ(countOfType(view.tree, kTypeBody), int(counts[0]));
    EXPECT_EQ(countOfType(view.tree, kTypeFace), int(counts[1]));
    EXPECT_EQ(view.tree.header1.text, u" Select None");
    // Every instance node is labelled with its own name and its definition's, which is one of
    // the file's product names (or an automatic one where the file has none).
    std::set<std::u16string> products;
    {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::regex product("PRODUCT\\('([^']*)'");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), product); it != std::sregex_iterator(); ++it)
            products.insert(utf8ToUtf16((*it)[1].str()));
    }
    std::set<std::u16string> shown;
    for (SpTassmNODE* n : walkAll(view.tree)) {
        if (!n->isInstance()) continue;
        auto* instance = static_cast<SpTdbINSTANCE*>(n->entity);
        const std::u16string own = instance->getName();
        const std::u16string defined = instance->definition->getName();
        EXPECT_EQ(n->text, own + u" / " + defined);
        EXPECT_EQ(n->image, kIconInstance);
        if (defined.rfind(u"IGroup", 0) != 0) shown.insert(defined);
    }
    EXPECT_TRUE(std::includes(products.begin(), products.end(), shown.begin(), shown.end()));
    EXPECT_GE(shown.size(), 5u);
    // Each body occurrence is found again from its own path.
    SpTdrawPATH path;
    for (SpTassmNODE* n : walkAll(view.tree)) {
        n->path(path);
        EXPECT_EQ(view.tree.findNode(n->entity, &path), n);
    }
}

TEST_F(AssemblyTree, EmptyModelShowsBothHeadersAndNothingBelow)
{
    SpTassmTREE tree;
    tree.build(model.get());
    EXPECT_EQ(tree.header1.text, u" No Assemblies In Model");
    EXPECT_EQ(tree.header2.text, u"No TopLevel Bodies or Polygons In Model");
    EXPECT_TRUE(walkAll(tree).empty());
}

TEST_F(AssemblyTree, SharedDefinitionShowsItsMembersUnderEveryInstance)
{
    MixedForest f(*model);
    new SpTdbTOPpt(0, 0, 0, model.get(), u"LoosePoint"); // a top-level point has no node
    SpTassmTREE tree;
    tree.build(model.get());
    ASSERT_EQ(tree.assemblies.size(), 1u);
    EXPECT_TRUE(tree.parts.empty());
    const SpTassmNODE* top = tree.assemblies[0];
    EXPECT_EQ(top->text, u"Top / Mixed");
    EXPECT_EQ(childTexts(top), (std::vector<std::u16string>{u"B", u"P1 / Part", u"P2 / Part", u"P3 / Part"}));
    for (const SpTassmNODE* p = top->firstChild->nextSibling; p; p = p->nextSibling) {
        ASSERT_EQ(childTexts(p), std::vector<std::u16string>{u"C"});
        EXPECT_EQ(p->firstChild->childCount(), 6); // the cube's six faces
        EXPECT_EQ(p->firstChild->firstChild->image, kIconFace);
    }
    // The occurrence of C under P2 is reached from its path, a face through its body.
    const SpTdrawPATH p2 = pathOf({f.top, f.placed[1]});
    SpTassmNODE* c2 = tree.findNode(f.cube, &p2);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->parent->entity, f.placed[1]);
    SpTdbFACE* face = f.cubeFaces[2];
    EXPECT_EQ(tree.findNode(face, &p2), c2->firstChild->nextSibling->nextSibling);
    EXPECT_EQ(tree.findNode(f.cube, nullptr), nullptr);
}

TEST_F(AssemblyTree, NewMemberGetsANodeUnderEveryInstanceOfItsDefinition)
{
    MixedForest f(*model);
    SpTassmTREE tree;
    tree.build(model.get());
    // The definition's instances follow a body in their chain: each still gets the member.
    auto* added = new SpTdbTOPpt(1, 1, 1, model.get(), u"Pin");
    putInto(*model, f.part, added);
    const SpTdrawPATH wanted = pathOf({f.top, f.placed[2]});
    SpTassmNODE* result = tree.insertMemberNode(f.part, &wanted, added, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->parent->entity, f.placed[2]);
    for (SpTdbINSTANCE* p : f.placed) {
        const SpTdrawPATH path = pathOf({f.top, p});
        SpTassmNODE* node = tree.findNode(added, &path);
        ASSERT_NE(node, nullptr) << "missing under an instance";
        EXPECT_EQ(node->parent->firstChild, node); // first without an after-entity
    }
    // After a given member: right behind its node under every instance.
    auto* second = new SpTdbTOPpt(2, 2, 2, model.get(), u"Pin2");
    tree.insertMemberNode(f.part, &wanted, second, f.cube);
    for (SpTdbINSTANCE* p : f.placed) {
        const SpTdrawPATH path = pathOf({f.top, p});
        EXPECT_EQ(childTexts(tree.findNode(f.cube, &path)->parent), (std::vector<std::u16string>{u"Pin", u"C", u"Pin2"}));
    }
}

TEST_F(AssemblyTree, RemovingWithPruningTakesEmptiedInstancesAndClearsTheCaret)
{
    // Root holds Mid, which holds Leaf placing a definition whose only member is the point Tip.
    SpTdbINSTgroup* bottom = nullptr;
    SpTdbINSTANCE* root = qvxtest::buildChain(*model, 3, &bottom);
    SpTpLiter<SpTdbTOPent> members(bottom->members);
    ASSERT_TRUE(members.advance());
    SpTdbTOPent* tip = members.item();
    auto* body = qvxtest::boxBody(*model).body; // a top-level part that stays
    SpTassmVIEWcore view;
    view.tree.build(model.get());
    ASSERT_EQ(walkAll(view.tree).size(), 4u + 7u);
    view.currentNode = walkAll(view.tree)[3];
    ASSERT_EQ(view.currentNode->entity, tip);

    view.removeNodesOf(tip, false);
    EXPECT_EQ(view.currentNode, nullptr);
    EXPECT_EQ(view.tree.assemblies.size(), 1u) << "without pruning the instances stay";
    EXPECT_EQ(walkAll(view.tree).size(), 3u + 7u);

    view.removeNodesOf(tip, true); // no node of its own left: only the emptied ones go
    EXPECT_TRUE(view.tree.assemblies.empty());
    EXPECT_EQ(view.tree.header1.text, u" No Assemblies In Model");
    ASSERT_EQ(view.tree.parts.size(), 1u);
    EXPECT_EQ(view.tree.parts[0]->entity, body);
    EXPECT_NE(root, nullptr);
}

TEST_F(AssemblyTree, RemovalsAndRebuildsLeaveNoSelectionAnchorOrFindPositionBehind)
{
    MixedForest f(*model);
    SpTassmVIEWcore view;
    view.tree.build(model.get());
    const SpTdrawPATH p1 = pathOf({f.top, f.placed[0]});
    const SpTdrawPATH p3 = pathOf({f.top, f.placed[2]});
    const SpTdrawPATH atTop = pathOf({f.top});
    {
        qvxtest::LogToString log;
        ASSERT_EQ(view.findByName(u"C", false), view.tree.findNode(f.cube, &p1)); // the hit becomes the selection
    }
    ASSERT_TRUE(view.selectOccurrence(f.loose, &atTop, 0));
    view.anchorNode = view.tree.findNode(f.cube, &p1);
    ASSERT_EQ(view.selectionCount(), 2);
    ASSERT_EQ(cosmeticCount(), 2);

    // An instance above the selected cube goes: its whole subtree with it.
    view.removeNodesOf(f.placed[0], false);
    EXPECT_EQ(view.selectionCount(), 1);
    EXPECT_EQ(view.anchorNode, nullptr);
    EXPECT_EQ(view.namePattern.currentNode, nullptr) << "the find position rested on a removed node";
    EXPECT_LE(view.namePattern.text.length, 1);
    EXPECT_EQ(cosmeticCount(), 1);
    EXPECT_EQ(view.selectedNodes[0]->entity, f.loose);

    // A rebuild replaces every node: nothing may point into the old forest.
    view.anchorNode = view.selectedNodes[0];
    {
        qvxtest::LogToString log;
        ASSERT_NE(view.findByName(u"C", true), nullptr);
    }
    view.rebuildTree(model.get());
    EXPECT_EQ(view.selectionCount(), 0);
    EXPECT_EQ(view.anchorNode, nullptr);
    EXPECT_EQ(view.namePattern.currentNode, nullptr);
    EXPECT_EQ(cosmeticCount(), 0);
    // The caret's occurrence (C under P2, the find's hit) is the same after the rebuild.
    SpTdrawPATH path;
    view.currentNode->path(path);
    EXPECT_EQ(view.currentNode->entity, f.cube);
    const SpTdrawPATH p2 = pathOf({f.top, f.placed[1]});
    EXPECT_TRUE(pathsEqual(&path, &p2));
}

TEST_F(AssemblyTree, RebuildKeepsExpandedItemsAndTheCaretsOccurrenceOrPosition)
{
    MixedForest f(*model);
    SpTassmVIEWcore view;
    view.tree.build(model.get());
    const SpTdrawPATH atTop = pathOf({f.top});
    const SpTdrawPATH p3 = pathOf({f.top, f.placed[2]});
    view.tree.findNode(f.placed[2], &atTop)->expanded = 1;
    view.tree.findNode(f.cube, &p3)->expanded = 1;
    view.currentNode = view.tree.findNode(f.cube, &p3);
    view.rebuildTree(model.get());
    EXPECT_EQ(view.currentNode, view.tree.findNode(f.cube, &p3));
    EXPECT_EQ(view.tree.findNode(f.placed[2], &atTop)->expanded, 1);
    EXPECT_EQ(view.tree.findNode(f.placed[1], &atTop)->expanded, 0);
    EXPECT_EQ(view.tree.findNode(f.cube, &p3)->expanded, 1);
    // Top 0, B 1 and its faces 2 to 7, P1 8, C 9 and its faces, P2 16, C 17 and its faces, P3 24, C 25.
    EXPECT_EQ(view.tree.preorderIndex(view.currentNode), 25);

    // The caret's occurrence gone (a face of B): the node at its old walk position, now a face
    // of C under P1 (Top 0, P1 1, C 2, faces 3 to 8).
    view.currentNode = view.tree.findNode(f.loose, &atTop)->firstChild->nextSibling->nextSibling->nextSibling;
    ASSERT_EQ(view.tree.preorderIndex(view.currentNode), 5);
    f.mixed->removeMember(f.loose);
    view.rebuildTree(model.get());
    const SpTdrawPATH p1 = pathOf({f.top, f.placed[0]});
    EXPECT_EQ(view.currentNode, view.tree.nodeAtPreorderIndex(5));
    EXPECT_EQ(view.currentNode->parent, view.tree.findNode(f.cube, &p1));

    // From the first node, or past the end of a shorter walk: header 1.
    view.currentNode = view.tree.nodeAtPreorderIndex(0);
    view.rebuildTree(nullptr);
    EXPECT_EQ(view.currentNode, &view.tree.header1);
}

TEST_F(AssemblyTree, PopupMaskFollowsTheSelection)
{
    MixedForest f(*model);
    auto* topBody = qvxtest::boxBody(*model).body;
    SpTassmVIEWcore view;
    view.tree.build(model.get());
    const SpTdrawPATH atTop = pathOf({f.top});
    const SpTdrawPATH p1 = pathOf({f.top, f.placed[0]});
    SpTdbFACE* face = f.cubeFaces[0];
    struct Occ {
        SpTdbENTITY* entity;
        const SpTdrawPATH* path;
    };
    const struct Case {
        const char* what;
        std::vector<Occ> selection;
        bool running;
        int32_t mask;
    } cases[] = {
        // Hide, Delete, both colours, Query, Name, SubAssembly Name, Cut; a top instance cannot be made one.
        {"top-level instance", {{f.top, nullptr}}, false, 0x1 | 0x4 | 0x10 | 0x8 | 0x40 | 0x80 | 0x200},
        {"inner instance", {{f.placed[0], &atTop}}, false, 0x1 | 0x4 | 0x10 | 0x8 | 0x40 | 0x80 | 0x100 | 0x200},
        {"top-level body", {{topBody, nullptr}}, false, 0x1 | 0x4 | 0x20 | 0x8 | 0x40 | 0x100 | 0x200},
        {"member body", {{f.cube, &p1}}, false, 0x1 | 0x4 | 0x10 | 0x20 | 0x8 | 0x40 | 0x200},
        {"face of a member", {{face, &p1}}, false, 0x1 | 0x10 | 0x20 | 0x8 | 0x40},
        {"instance and a body below it", {{f.placed[0], &atTop}, {f.cube, &p1}}, false, 0x1 | 0x10},
        {"while an operation runs", {{f.placed[0], &atTop}}, true, 0x1 | 0x10 | 0x8 | 0x40 | 0x80},
    };
    for (const Case& c : cases) {
        view.clearSelection();
        for (const Occ& o : c.selection) ASSERT_TRUE(view.selectOccurrence(o.entity, o.path, 0)) << c.what;
        EXPECT_EQ(view.popupMenuFlags(c.running), c.mask) << c.what;
    }
    view.clearSelection();
}

TEST_F(AssemblyTree, FindByNameWalksEveryOccurrenceInEachMode)
{
    // Top places Mixed (B, P1, P2, P3 of Part holding C); beside it the top-level bodies Body1 and Body12.
    MixedForest f(*model);
    qvxtest::boxBody(*model).body->setName(&model->names, u"Body1");
    qvxtest::boxBody(*model).body->setName(&model->names, u"Body12");
    const struct Case {
        const char16_t* text;
        int32_t mode;
        int32_t matchCase;
        std::vector<std::u16string> hits; // node texts in walk order
    } cases[] = {
        {u"body1", 0, 0, {u"Body1"}},
        {u"body1", 0, 1, {}},
        {u"Body*", 1, 0, {u"Body1", u"Body12"}},
        {u"Body1#", 1, 1, {u"Body12"}},
        {u"?", 1, 0, {u"B", u"C", u"C", u"C"}},
        // An instance answers to its definition's name too: every placement of Part is a hit.
        {u"part", 0, 0, {u"P1 / Part", u"P2 / Part", u"P3 / Part"}},
        {u"P[!2]", 1, 1, {u"P1 / Part", u"P3 / Part"}},
        {u"(Top|C)", 2, 1, {u"Top / Mixed", u"C", u"C", u"C"}},
        {u"b.*2", 2, 0, {u"Body12"}},
        {u"  C  ", 0, 1, {u"C", u"C", u"C"}},
    };
    for (const Case& c : cases) {
        SpTassmVIEWcore view;
        view.tree.build(model.get());
        view.findMode = c.mode;
        view.matchCase = c.matchCase;
        qvxtest::LogToString log;
        std::vector<std::u16string> hits;
        for (SpTassmNODE* n = view.findByName(c.text, false); n; n = view.findNext(false)) {
            hits.push_back(n->text);
            EXPECT_EQ(view.currentNode, n);
            ASSERT_EQ(view.selectionCount(), 1);
            EXPECT_EQ(view.selectedNodes[0], n);
            ASSERT_LT(hits.size(), 20u);
        }
        EXPECT_EQ(hits, c.hits) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        const std::string expectedEnd = c.hits.empty() ? "No instances of" : "No more";
        EXPECT_NE(log.str().find(expectedEnd), std::string::npos) << log.str();
    }
}

TEST_F(AssemblyTree, FindNextAfterTheLastHitAsksForANewSearchAndFindStartsAgain)
{
    MixedForest f(*model);
    SpTassmVIEWcore view;
    view.tree.build(model.get());
    qvxtest::LogToString log;
    EXPECT_EQ(view.findNext(false), nullptr) << "no search yet";
    EXPECT_EQ(view.findByName(u"   ", false), nullptr);
    view.findMode = 2;
    EXPECT_EQ(view.findByName(u"(", false), nullptr);
    EXPECT_EQ(view.findNext(false), nullptr) << "a refused expression leaves no search";
    view.findMode = 0;
    SpTassmNODE* first = view.findByName(u"B", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(view.findNext(false), nullptr);
    EXPECT_EQ(view.findNext(false), nullptr);
    // While an operation waits, the hit is the caret but not the selection.
    view.clearSelection();
    EXPECT_EQ(view.findByName(u"B", true), first);
    EXPECT_EQ(view.currentNode, first);
    EXPECT_EQ(view.selectionCount(), 0);
    const std::string text = log.str();
    const char* lines[] = {
        "[Error]:Click on Find By Name button to start a new search.",
        "[Error]:No part/assembly name. Enter part/assembly name to Find By Name window.",
        "[Error]:Illegal expression in Find By Name",
        "[Error]:Click on Find By Name button to start a new search.",
        "[Info]:No more B is found.",
        "[Error]:Click on Find By Name button to start a new search.",
    };
    size_t at = 0;
    for (const char* line : lines) {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        ++at;
    }
}

TEST_F(AssemblyTree, RemovingManyInOneWalkLeavesWhatRemovingEachInTurnLeaves)
{
    MixedForest f(*model);
    qvxtest::boxBody(*model).body->setName(&model->names, u"Loose");
    const struct Case {
        const char* what;
        std::vector<const SpTdbENTITY*> gone;
        bool prune;
    } cases[] = {
        {"two placements", {f.placed[0], f.placed[2]}, false},
        {"the part's only member, pruned", {f.cube}, true},
        {"the part's member and the loose body, pruned", {f.cube, f.loose}, true},
        {"nothing of the forest", {nullptr}, false},
    };
    auto texts = [](const SpTassmTREE& tree) {
        std::vector<std::u16string> out;
        for (SpTassmNODE* n : walkAll(tree)) out.push_back(n->text);
        return out;
    };
    for (const Case& c : cases) {
        SpTassmVIEWcore batched, oneByOne;
        batched.tree.build(model.get());
        oneByOne.tree.build(model.get());
        batched.removeNodesOf(c.gone, c.prune);
        for (const SpTdbENTITY* e : c.gone) oneByOne.removeNodesOf(e, c.prune);
        EXPECT_EQ(texts(batched.tree), texts(oneByOne.tree)) << c.what;
        EXPECT_EQ(batched.tree.header1.text, oneByOne.tree.header1.text) << c.what;
    }
}

namespace {

// The open dialog's port over a tree without a display.
class CoreTreePort : public SpTassemblyTREEport {
public:
    SpTassmVIEWcore view;
    void resetNodeIcons() override { view.refreshAllIcons(); }
    void clearFindState() override {}
    void markNodePicked(const SpTdrawPATH* path, SpTdbENTITY* entity, bool scroll, bool caret) override
    {
        view.markNodePicked(path, entity, scroll, caret);
    }
    void refreshNodeIcon(const SpTdrawPATH* path, SpTdbENTITY* entity) override { view.refreshNodeIcon(path, entity); }
    void removeNodesOf(const SpTdbENTITY* entity, bool prune) override { view.removeNodesOf(entity, prune); }
    void lockUpdates() override {}
    void unlockUpdates() override {}
    void redrawNow() override {}
};

} // namespace

TEST_F(AssemblyTree, DeletingAnOccurrenceElsewhereTakesItsNodesBeforeTheEntityGoes)
{
    MixedForest f(*model);
    CoreTreePort port;
    port.view.tree.build(model.get());
    port.view.currentNode = port.view.tree.findNode(f.cube, nullptr);
    glWindowContext.theAssemblyDialog = &port;
    const SpTdrawPATH p1 = pathOf({f.top, f.placed[0]});
    removeOccurrence(&p1, f.cube, model.get());
    glWindowContext.theAssemblyDialog = nullptr;
    // Every occurrence of the cube went, and with it the three emptied instances: what is left
    // is read through each node (a node left on a freed entity fails under ASan).
    std::set<std::u16string> names;
    for (SpTassmNODE* node : walkAll(port.view.tree)) {
        EXPECT_NE(node->entity->type, 0);
        if (const char16_t* name = node->entity->getName()) names.insert(name);
    }
    EXPECT_EQ(names.count(u"C"), 0u);
    EXPECT_EQ(names.count(u"P1") + names.count(u"P2") + names.count(u"P3"), 0u);
    EXPECT_EQ(names.count(u"B"), 1u);
    EXPECT_EQ(port.view.currentNode, nullptr);
}

namespace {

// A running operation whose arguments pick entities of the given kinds, up to the given counts,
// with the tree's port open on the forest.
class PickFromTree : public AssemblyTree {
protected:
    void SetUp() override
    {
        AssemblyTree::SetUp();
        connectLogHooks();
        qvxtest::resetOperationState();
        port.view.tree.build(model.get());
        glWindowContext.theAssemblyDialog = &port;
    }
    void TearDown() override
    {
        operationManager.cancelAll();
        glWindowContext.theAssemblyDialog = nullptr;
        port.view.clearSelection();
        AssemblyTree::TearDown();
    }
    void start(std::initializer_list<std::pair<int32_t, int32_t>> arguments)
    {
        operation = new qvxtest::TestOperation(qvxtest::kPlainTitle, false, int32_t(arguments.size()));
        for (auto [kind, count] : arguments) operation->add(new SpTpickMETHOD(count, u"to test"))->allowedTypes.appendToList(kind);
        operationManager.start(operation);
    }
    SpTassmNODE* node(SpTdbENTITY* entity, std::initializer_list<SpTdbTOPent*> path)
    {
        const SpTdrawPATH p = pathOf(path);
        return port.view.tree.findNode(entity, p.empty() ? nullptr : &p);
    }
    bool click(SpTassmNODE* n, bool shift)
    {
        SpTdrawPATH path;
        n->path(path);
        return port.view.pickForOperation(n, path, shift);
    }
    // The entities recorded for the argument, in order.
    std::vector<SpTdbENTITY*> recorded(int32_t argument) const
    {
        std::vector<SpTdbENTITY*> out;
        if (SpTargLIST* list = operation->results(argument))
            for (int32_t i = 0; i < list->count; ++i) out.push_back(static_cast<SpTentARGitem*>(list->items[i])->entity());
        return out;
    }
    CoreTreePort port;
    qvxtest::TestOperation* operation = nullptr;
};

} // namespace

// Top places Mixed = [B, P1, P2, P3]. A Shift range from B to P3 for an argument of instances
// skips the body, the hidden P1 and stops at the argument's count; the same range under a picked
// Top logs each node as selected already and picks none of them.
TEST_F(PickFromTree, AShiftRangeOffersEachNodeUntilTheArgumentIsFull)
{
    MixedForest f(*model);
    port.view.tree.build(model.get());
    const SpTdrawPATH top = pathOf({f.top});
    blankEntity(&top, f.placed[0]);
    SpTassmNODE* b = node(f.loose, {f.top});
    SpTassmNODE* p[3] = {node(f.placed[0], {f.top}), node(f.placed[1], {f.top}), node(f.placed[2], {f.top})};
    struct Case {
        const char* name;
        int32_t count;
        bool pickedBefore;
        std::vector<SpTdbENTITY*> taken;
    } cases[] = {
        {"room for one: P2 and no further", 1, false, {f.placed[1]}},
        // The argument's earlier pick is taken back first, so P3 comes after P2.
        {"room for five: P2 and P3", 5, true, {f.placed[1], f.placed[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({{kTypeAssembly, c.count}});
        if (c.pickedBefore) ASSERT_TRUE(click(p[2], false));
        port.view.anchorNode = b;
        qvxtest::LogToString log;
        EXPECT_TRUE(click(p[2], true));
        EXPECT_EQ(recorded(0), c.taken);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p[i]->image == kIconPicked, std::count(c.taken.begin(), c.taken.end(), f.placed[i]) == 1) << i;
        EXPECT_NE(b->image, kIconPicked);
        EXPECT_EQ(log.str(), "");
        operationManager.cancelAll();
        port.view.refreshAllIcons();
    }
    // Top picked for a first argument: every node of the range lies under it.
    start({{kPickTopLevelEntity, 1}, {kTypeAssembly, 5}});
    SpTassmNODE* topNode = node(f.top, {});
    ASSERT_TRUE(click(topNode, false));
    ASSERT_EQ(topNode->image, kIconPicked);
    ASSERT_EQ(operation->currentArg, 1);
    port.view.anchorNode = b;
    qvxtest::LogToString log;
    EXPECT_TRUE(click(p[2], true));
    EXPECT_TRUE(recorded(1).empty());
    EXPECT_EQ(log.str(), "B [Body] is selected already.\nP1 [Assembly] is selected already.\n"
                         "P2 [Assembly] is selected already.\nP3 [Assembly] is selected already.\n");
}

// Without Shift: a picked node is taken back, a refused one empties the dialog's selection, a
// hidden one is refused with its log line.
TEST_F(PickFromTree, ASingleClickPicksUnpicksOrRefuses)
{
    MixedForest f(*model);
    port.view.tree.build(model.get());
    start({{kTypeAssembly, 5}});
    SpTassmNODE* p2 = node(f.placed[1], {f.top});
    ASSERT_TRUE(click(p2, false));
    EXPECT_EQ(recorded(0), (std::vector<SpTdbENTITY*>{f.placed[1]}));
    EXPECT_EQ(p2->image, kIconPicked);
    EXPECT_TRUE(click(p2, true)) << "picked, with Shift and no anchor: left as it is";
    EXPECT_EQ(recorded(0), (std::vector<SpTdbENTITY*>{f.placed[1]}));
    EXPECT_TRUE(click(p2, false));
    EXPECT_TRUE(recorded(0).empty());
    EXPECT_EQ(p2->image, kIconInstance);

    SpTassmNODE* b = node(f.loose, {f.top});
    const SpTdrawPATH top = pathOf({f.top});
    port.view.addToSelection(p2, &top, 0);
    EXPECT_FALSE(click(b, false)) << "a body for an argument of instances";
    EXPECT_EQ(port.view.selectionCount(), 0);

    blankEntity(&top, f.placed[0]);
    qvxtest::LogToString log;
    EXPECT_FALSE(click(node(f.placed[0], {f.top}), false));
    EXPECT_EQ(log.str(), "[Info]:P1 [Assembly]  is hidden and cannot be picked.\n");
    EXPECT_TRUE(recorded(0).empty());
}

// Expand Tree opens every instance level and the parts' header but no body; Collapse Tree closes
// them and puts the caret on the first header. Neither touches the selection; a rebuild keeps
// the flags.
TEST_F(AssemblyTree, ExpandAndCollapseFlagInstanceLevelsOnly)
{
    MixedForest f(*model);
    qvxtest::boxBody(*model).body->setName(&model->names, u"Alone");
    struct Caret : SpTassmVIEWcore {
        std::vector<SpTassmNODE*> carets, expanded, collapsed;
        void makeCaret(SpTassmNODE* n) override { carets.push_back(n); }
        void expandItem(SpTassmNODE* n, bool expand) override { (expand ? expanded : collapsed).push_back(n); }
    } view;
    view.tree.build(model.get());
    const SpTdrawPATH top = pathOf({f.top});
    SpTassmNODE* p1 = view.tree.findNode(f.placed[0], &top);
    SpTassmNODE* cube = p1->firstChild;
    ASSERT_EQ(cube->entity, f.cube);
    view.addToSelection(p1, &top, 0);
    view.currentNode = cube;

    view.expandAll(true);
    std::vector<SpTassmNODE*> flagged;
    for (SpTassmNODE* n : walkAll(view.tree))
        if (n->expanded) flagged.push_back(n);
    const std::vector<SpTassmNODE*> instances = {view.tree.findNode(f.top, nullptr), p1, p1->nextSibling,
                                                 p1->nextSibling->nextSibling};
    EXPECT_EQ(flagged, instances) << "Top and the three placements; no body";
    EXPECT_EQ(view.expanded.size(), instances.size() + 1) << "and the parts' header";
    EXPECT_EQ(view.expanded.back(), &view.tree.header2);
    EXPECT_TRUE(view.tree.header2.expanded);
    EXPECT_EQ(view.carets, (std::vector<SpTassmNODE*>{cube}));

    view.rebuildTree(model.get());
    int stillExpanded = 0;
    for (SpTassmNODE* n : walkAll(view.tree)) stillExpanded += n->expanded;
    EXPECT_EQ(stillExpanded, int(instances.size()));
    EXPECT_TRUE(view.tree.header2.expanded);

    view.addToSelection(view.tree.findNode(f.placed[1], &top), &top, 0);
    view.expandAll(false);
    for (SpTassmNODE* n : walkAll(view.tree)) EXPECT_FALSE(n->expanded);
    EXPECT_FALSE(view.tree.header2.expanded);
    EXPECT_EQ(view.collapsed.size(), instances.size() + 1);
    EXPECT_EQ(view.carets.back(), &view.tree.header1);
    EXPECT_EQ(view.selectionCount(), 1);
}
