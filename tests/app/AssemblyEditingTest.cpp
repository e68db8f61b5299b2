// The assembly tree's editing commands without a window: the Paste and Move Below rules on a
// table of cases, Paste, Move Below, Make Instance, Apply Transformation and Delete on small
// assemblies (member orders, names and transforms worked out by hand), the cut list's survival of
// deletions elsewhere, and the structure report.
#include "app/assembly/SpTassmVIEWcore.h"
#include "app/startup/LogHooks.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/edit/SpTdeleteENT.h"
#include "support/LogCapture.h"
#include "../modeldb/AssemblyFixtures.h"
#include "../modeldb/BrepFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using qvxtest::memberNames;
using qvxtest::pathOf;
using qvxtest::putInto;
using qvxtest::storedPaths;
using qvxtest::StoredPath;
using Names = std::vector<std::u16string>;

namespace {

// Top places Frame = [B1, B2, N]; B1 and B2 place BoltPart = [Bolt]; N places Empty = []; EI
// places Empty at the top; Spare places an automatically named definition holding the point M;
// Plate is a top-level body.
struct Shop {
    explicit Shop(SpTdbMODEL& owner) : model(owner)
    {
        bolt = new SpTdbINSTgroup(&model.names, u"BoltPart");
        frame = new SpTdbINSTgroup(&model.names, u"Frame");
        empty = new SpTdbINSTgroup(&model.names, u"Empty");
        const qvxtest::Polyhedron box = qvxtest::boxBody(model);
        boltFace = box.faces[0];
        boltBody = putInto(model, bolt, box.body);
        boltBody->setName(&model.names, u"Bolt");
        b1 = putInto(model, frame, new SpTdbINSTANCE(bolt, &model, u"B1"));
        b2 = putInto(model, frame, new SpTdbINSTANCE(bolt, &model, u"B2"));
        n = putInto(model, frame, new SpTdbINSTANCE(empty, &model, u"N"));
        top = new SpTdbINSTANCE(frame, &model, u"Top");
        auto* automatic = new SpTdbINSTgroup(&model.names, nullptr);
        point = putInto(model, automatic, new SpTdbTOPpt(0.0, 0.0, 0.0, &model, u"M"));
        spare = new SpTdbINSTANCE(automatic, &model, u"SparePart");
        ei = new SpTdbINSTANCE(empty, &model, u"EI");
        plate = qvxtest::boxBody(model).body;
        plate->setName(&model.names, u"Plate");
    }
    SpTdbMODEL& model;
    SpTdbINSTgroup *bolt, *frame, *empty;
    SpTdbBODY* boltBody;
    SpTdbFACE* boltFace;
    SpTdbINSTANCE *b1, *b2, *n, *top, *spare, *ei;
    SpTdbTOPpt* point;
    SpTdbBODY* plate;
};

struct Occurrence {
    SpTdbENTITY* entity;
    std::vector<SpTdbTOPent*> path;
};

class AssemblyEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        connectLogHooks();
        clearCosmetics();
        view.tree.build(model.get());
    }
    void TearDown() override
    {
        view.clearSelection();
        view.clearCutList();
        clearCosmetics();
    }
    SpTassmNODE* node(const Occurrence& o)
    {
        SpTdrawPATH p;
        for (SpTdbTOPent* i : o.path) p.push(i);
        return view.tree.findNode(o.entity, p.empty() ? nullptr : &p);
    }
    void select(const std::vector<Occurrence>& occurrences)
    {
        view.clearSelection();
        for (const Occurrence& o : occurrences) {
            SpTassmNODE* n = node(o);
            ASSERT_NE(n, nullptr);
            SpTdrawPATH p;
            n->path(p);
            view.addToSelection(n, &p, 0);
        }
    }
    void cut(const std::vector<Occurrence>& occurrences)
    {
        select(occurrences);
        view.cutSelection();
    }
    std::vector<std::u16string> childNames(const SpTassmNODE* n)
    {
        std::vector<std::u16string> out;
        for (const SpTassmNODE* c = n->firstChild; c; c = c->nextSibling) out.push_back(c->entity->getName());
        return out;
    }
    std::unique_ptr<SpTdbMODEL> model = std::make_unique<SpTdbMODEL>();
    Shop f{*model};
    SpTassmVIEWcore view;
};

} // namespace

TEST_F(AssemblyEditing, PasteAndMoveBelowAreOfferedOnlyWhereTheTreeStaysRegular)
{
    const struct Case {
        const char* name;
        std::vector<Occurrence> selected;
        std::vector<Occurrence> cut;
        bool paste;
        bool moveBelow;
        int32_t mode;
    } cases[] = {
        {"an instance into a definition of instances", {{f.top, {}}}, {{f.spare, {}}}, true, false, 0},
        {"a body into a definition of instances", {{f.top, {}}}, {{f.plate, {}}}, false, false, 0},
        {"a body into a definition of bodies", {{f.b1, {f.top}}}, {{f.plate, {}}}, true, false, 0},
        {"an instance into a definition of bodies", {{f.b1, {f.top}}}, {{f.spare, {}}}, false, false, 0},
        {"instances and bodies together", {{f.ei, {}}}, {{f.spare, {}}, {f.plate, {}}}, false, false, 0},
        {"either alone into an empty definition", {{f.ei, {}}}, {{f.plate, {}}}, true, false, 0},
        {"a member of the target already", {{f.top, {}}}, {{f.b2, {f.top}}}, false, true, 1},
        {"an assembly below itself", {{f.n, {f.top}}}, {{f.top, {}}}, false, false, 0},
        {"an assembly below its own top", {{f.ei, {}}}, {{f.top, {}}}, false, false, 0},
        {"two selected", {{f.top, {}}, {f.ei, {}}}, {{f.spare, {}}}, false, false, 0},
        {"after a sibling", {{f.b2, {f.top}}}, {{f.b1, {f.top}}}, false, true, 2},
        {"after another sibling", {{f.b1, {f.top}}}, {{f.n, {f.top}}}, false, true, 2},
        {"every member cut", {{f.top, {}}}, {{f.b1, {f.top}}, {f.b2, {f.top}}, {f.n, {f.top}}}, false, false, 0},
        {"the target is cut", {{f.b1, {f.top}}}, {{f.b1, {f.top}}, {f.b2, {f.top}}}, false, false, 0},
        {"members of different occurrences", {{f.top, {}}}, {{f.b1, {f.top}}, {f.plate, {}}}, false, false, 0},
        {"a sole member", {{f.b1, {f.top}}}, {{f.boltBody, {f.top, f.b1}}}, false, false, 0},
        {"a face as target", {{f.boltFace, {f.top, f.b1}}}, {{f.b2, {f.top}}}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cut first, then select the target, as a user would.
        ASSERT_NO_FATAL_FAILURE(cut(c.cut));
        ASSERT_NO_FATAL_FAILURE(select(c.selected));
        EXPECT_EQ(view.canPaste(), c.paste);
        EXPECT_EQ(view.canMoveBelow(), c.moveBelow);
        EXPECT_EQ(view.moveBelowMode, c.mode);
        const int32_t mask = view.popupMenuFlags(false);
        EXPECT_EQ((mask & kMenuPaste) != 0, c.paste);
        EXPECT_EQ((mask & kMenuMoveBelow) != 0, c.moveBelow);
        EXPECT_EQ(view.popupMenuFlags(true) & (kMenuPaste | kMenuMoveBelow), 0) << "nothing while an operation runs";
    }
}

// EI and Spare cut (in that order) and pasted into Top: both go first into Frame in tree order,
// leave the top level, show under Top, and Spare's automatic definition takes its name, Spare
// turning into SpareInst. M, hidden on [Spare], is hidden on [Top, SpareInst].
TEST_F(AssemblyEditing, PastingTopLevelInstancesMovesThemFirstIntoTheDefinitionWithTheirState)
{
    SpTdbINSTgroup* automatic = f.spare->definition;
    const SpTdrawPATH onSpare = pathOf({f.spare});
    SpTcolor* red = new SpTcolor(1, 0, 0);
    f.point->setPathColor(&onSpare, red);
    cut({{f.ei, {}}, {f.spare, {}}});
    select({{f.top, {}}});
    ASSERT_TRUE(view.pasteIntoSelection(model.get()));
    EXPECT_EQ(memberNames(f.frame), (Names{u"SpareInst", u"EI", u"B1", u"B2", u"N"}));
    EXPECT_EQ(qvxtest::nameOf(automatic), u"SparePart");
    EXPECT_FALSE(f.spare->topLevel);
    EXPECT_FALSE(f.spare->isRegisteredInModel());
    EXPECT_EQ(childNames(node({f.top, {}})), (Names{u"SpareInst", u"EI", u"B1", u"B2", u"N"}));
    for (SpTassmNODE* n : view.tree.assemblies) EXPECT_EQ(n->entity, f.top) << "only Top is left at the top";
    EXPECT_EQ(storedPaths(f.point, "clrPth"), (std::vector<StoredPath>{{{u"Top", u"SpareInst"}, red}}));
    EXPECT_TRUE(view.cutEntities.empty());
    EXPECT_EQ(view.selectionCount(), 1) << "the target stays selected";
}

// Frame = [B1, B2, N]: N below Top goes first, then B1 after B2; the tree's order is the
// definition's, and a rebuild shows the same.
TEST_F(AssemblyEditing, MoveBelowReordersTheOwnersMembersInModelAndTree)
{
    cut({{f.n, {f.top}}});
    select({{f.top, {}}});
    ASSERT_TRUE(view.moveBelow());
    EXPECT_EQ(memberNames(f.frame), (Names{u"N", u"B1", u"B2"}));
    cut({{f.b1, {f.top}}});
    select({{f.b2, {f.top}}});
    ASSERT_TRUE(view.moveBelow());
    EXPECT_EQ(memberNames(f.frame), (Names{u"N", u"B2", u"B1"}));
    EXPECT_EQ(childNames(node({f.top, {}})), memberNames(f.frame));
    view.rebuildTree(model.get());
    EXPECT_EQ(childNames(node({f.top, {}})), memberNames(f.frame));
}

// The top-level body Plate is wrapped as PlateInst of PlateIGroup; the nested B1 of BoltPart
// gives a new top-level BoltInst without a transform that shows Bolt hidden as [Top, B1] did.
TEST_F(AssemblyEditing, MakeInstanceWrapsATopLevelPartAndPlacesANestedDefinitionAgain)
{
    auto* taken = new SpTdbTOPpt(9.0, 0.0, 0.0, model.get(), u"PlateInst");
    (void)taken;
    const SpTdrawPATH viaB1 = pathOf({f.top, f.b1});
    f.boltBody->setPathColor(&viaB1, new SpTcolor(0, 0, 1));
    select({{f.plate, {}}, {f.b1, {f.top}}});
    ASSERT_TRUE(view.makeInstance(model.get()));
    std::vector<std::u16string> tops;
    for (SpTassmNODE* n : view.tree.assemblies) tops.push_back(n->entity->getName());
    ASSERT_EQ(tops.size(), 4u);
    EXPECT_EQ(tops[0], u"Top");
    // The taken name gets the registry's suffix.
    EXPECT_TRUE(tops[2].starts_with(u"PlateInst_"));
    EXPECT_EQ(tops[3], u"BoltInst");
    auto* wrap = static_cast<SpTdbINSTANCE*>(view.tree.assemblies[2]->entity);
    EXPECT_EQ(qvxtest::nameOf(wrap->definition), u"PlateIGroup");
    EXPECT_EQ(memberNames(wrap->definition), (Names{u"Plate"}));
    EXPECT_FALSE(f.plate->isRegisteredInModel());
    EXPECT_TRUE(view.tree.parts.empty()) << "Plate's node left the parts";
    auto* again = static_cast<SpTdbINSTANCE*>(view.tree.assemblies[3]->entity);
    EXPECT_EQ(again->definition, f.bolt);
    EXPECT_TRUE(again->hasIdentityTransform());
    const std::vector<StoredPath> colours = storedPaths(f.boltBody, "clrPth");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[1].instances, (Names{u"BoltInst"}));
    EXPECT_EQ(colours[1].color, colours[0].color) << "one colour object, shared";
    EXPECT_EQ(view.selectionCount(), 0);
}

// B2 turned a quarter about z, B1 moved by (1, 0, 0): Apply Transformation gives B2 its turn
// followed by the move, so (1, 0, 0) lands on (1, 1, 0) (the other order would give (0, 2, 0)).
TEST_F(AssemblyEditing, ApplyTransformationComposesTheCutInstancesMoveAfterTheTargets)
{
    f.b2->setTransform(new SpTviewMATRIX(M_PI / 2, 2));
    f.b1->setTransform(qvxtest::moveBy(1, 0, 0));
    cut({{f.b1, {f.top}}});
    select({{f.b2, {f.top}}});
    EXPECT_NE(view.popupMenuFlags(false) & kMenuApplyTransform, 0);
    ASSERT_TRUE(view.applyTransformation());
    double p[3] = {1, 0, 0};
    f.b2->placement->transformPoint(p);
    EXPECT_NEAR(p[0], 1, 1e-12);
    EXPECT_NEAR(p[1], 1, 1e-12);
    EXPECT_NEAR(p[2], 0, 1e-12);
    double q[3] = {0, 0, 0};
    f.b1->placement->transformPoint(q);
    EXPECT_NEAR(q[0], 1, 1e-12) << "the cut instance keeps its own move";
    EXPECT_TRUE(view.cutEntities.empty());
    // An unmoved cut instance offers nothing.
    cut({{f.n, {f.top}}});
    select({{f.b2, {f.top}}});
    EXPECT_EQ(view.popupMenuFlags(false) & kMenuApplyTransform, 0);
    EXPECT_FALSE(view.applyTransformation());
}

// A member body with no slot of its own in the entity array (as read straight into its
// definition) pasted onto the parts' header gets a slot: it outlives the cut list it was held by.
TEST_F(AssemblyEditing, AMemberPastedAsTopLevelIsRegisteredAndLosesItsOccurrenceState)
{
    const SpTdrawPATH viaB2 = pathOf({f.top, f.b2});
    f.boltBody->setPathColor(&viaB2, new SpTcolor(0, 1, 0));
    f.boltBody->arrayIndex = -1;
    cut({{f.boltBody, {f.top, f.b1}}});
    view.clearSelection();
    ASSERT_TRUE(view.cutHoldsOnlyMemberParts());
    ASSERT_TRUE(view.pasteAsTopLevel(model.get()));
    EXPECT_TRUE(view.cutEntities.empty());
    ASSERT_EQ(view.tree.parts.size(), 2u);
    EXPECT_EQ(view.tree.parts[1]->entity, f.boltBody);
    EXPECT_TRUE(f.boltBody->isRegisteredInModel());
    EXPECT_EQ(f.bolt->memberCount(), 0);
    EXPECT_TRUE(storedPaths(f.boltBody, "clrPth").empty());
    // Read through the node: freed memory here fails under ASan.
    EXPECT_EQ(std::u16string(view.tree.parts[1]->entity->getName()), u"Bolt");
}

namespace {

// The open dialog's port, as the program's deletions reach it.
class EditingPort : public SpTassemblyTREEport {
public:
    explicit EditingPort(SpTassmVIEWcore& core) : view(core) {}
    SpTassmVIEWcore& view;
    void resetNodeIcons() override {}
    void clearFindState() override {}
    void markNodePicked(const SpTdrawPATH*, SpTdbENTITY*, bool, bool) override {}
    void refreshNodeIcon(const SpTdrawPATH*, SpTdbENTITY*) override {}
    void removeNodesOf(const SpTdbENTITY* entity, bool prune) override { view.removeNodesOf(entity, prune); }
    void lockUpdates() override {}
    void unlockUpdates() override {}
    void redrawNow() override {}
};

} // namespace

// Deleting a cut entity elsewhere lets the cut list go; the tree's own Delete keeps to the
// menu's rules: not twice, not below a selected instance, not while an operation runs.
TEST_F(AssemblyEditing, DeletionsKeepToTheMenusRulesAndLetTheCutListGo)
{
    EditingPort port(view);
    // The program's deletions reach the open tree and the document's model.
    struct Current {
        Current(SpTassemblyTREEport* tree, SpTdbMODEL* model) : saved(docData.currentModel)
        {
            glWindowContext.theAssemblyDialog = tree;
            docData.currentModel = model;
        }
        ~Current()
        {
            docData.currentModel = saved;
            glWindowContext.theAssemblyDialog = nullptr;
        }
        SpTdbMODEL* saved;
    } current(&port, model.get());
    useBatchPorts();
    cut({{f.plate, {}}});
    removeOccurrence(nullptr, f.plate, model.get());
    EXPECT_TRUE(view.cutEntities.empty());

    bool rebuild = false;
    const struct Case {
        const char* name;
        std::vector<Occurrence> selected;
        bool operationRunning;
        bool deleted;
    } cases[] = {
        {"an instance and a member below it", {{f.top, {}}, {f.b1, {f.top}}}, false, false},
        {"one entity twice", {{f.spare, {}}, {f.spare, {}}}, false, false},
        {"a face", {{f.boltFace, {f.top, f.b1}}}, false, false},
        {"while an operation runs", {{f.spare, {}}}, true, false},
        {"one top-level instance", {{f.spare, {}}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(select(c.selected));
        EXPECT_EQ(view.deleteSelection(c.operationRunning, rebuild), c.deleted);
        EXPECT_NE(node({f.top, {}}), nullptr);
    }
    // Spare is gone from the model (freed): its node went with it.
    EXPECT_EQ(model->names.findEntityByName(u"SparePart"), nullptr);
    for (SpTassmNODE* n : view.tree.assemblies) EXPECT_FALSE(n->text.starts_with(u"SparePart"));
}

// The report lists a transformed top, the empty definition once though two tops reach it, and the
// definition both tops share; Auto Fix on a sound model changes nothing and says so.
TEST_F(AssemblyEditing, TheStructureReportNamesEachProblemOnce)
{
    f.top->setTransform(qvxtest::moveBy(0, 0, 1));
    {
        qvxtest::LogToString log;
        view.reportAssemblyProblems(model.get());
        const std::string text = log.str();
        EXPECT_NE(text.find("Top [Assembly] contains transformation.\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Invalid empty (sub)assemblies:\nEmpty [IGroup]\nReference by multiple top-level"), std::string::npos) << text;
        EXPECT_NE(text.find("Empty [IGroup] referenced by Top [Assembly]\nEmpty [IGroup] referenced by EI [Assembly]\n"),
                  std::string::npos) << text;
        EXPECT_EQ(text.find("No invalid assemblies"), std::string::npos) << text;
    }
    SpTdbMODEL sound;
    qvxtest::CarAssembly car(sound);
    SpTassmVIEWcore other;
    other.tree.build(&sound);
    qvxtest::LogToString log;
    EXPECT_FALSE(other.autoFix(&sound));
    EXPECT_EQ(log.str(), "No fixes to assemblies.  The result is:\nNo invalid assemblies\n");
}
