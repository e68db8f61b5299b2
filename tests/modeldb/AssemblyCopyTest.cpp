// Whole-assembly copies, flattening, pruning, the structure analysis and the check and repair of a
// model's assemblies, with the occurrence colours and blanking that must survive them.
#include "AssemblyFixtures.h"
#include "TestEntities.h"
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTlayer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qvxtest;

namespace {

// Runs the assembly operations on small models and checks the structure they leave, including
// which entities still stand in the model itself. An occurrence is identified by its path of
// instances from the root down, so colours and blanking are checked by building the path that the
// operation should have produced. The repair cases each get a model of their own; buildTangle()
// then combines such faults in one model, and its written bytes are compared from run to run.
SpTcolor* red() { return colorTable.predefinedColor(2); }

// Looks for "xtrcted" marks left behind by a copy or a flattening. It goes through the name
// registry and not the entity array, because members of definitions have left that array. Numbered
// slots can be null, hence the test of e.
bool anyMarked(SpTdbMODEL& model)
{
    for (int32_t b = 0; b < kRegistryBuckets; ++b)
        for (int32_t k = 0, n = model.names.bucketSize(b); k < n; ++k) {
            const SpTdbTXTelmt* entry = model.names.entryAt(b, k);
            for (int32_t i = 0; i < entry->numbered.count; ++i)
                if (SpTdbENTITY* e = entry->numbered.items[i]; e && findAttribute(e->attributes, "xtrcted").present())
                    return true;
            if (entry->bare && findAttribute(entry->bare->attributes, "xtrcted").present()) return true;
        }
    return false;
}

// The cast is unchecked, so the list may hold points and nothing else. Each adds three numbers, in
// list order.
std::vector<double> pointsOf(const SpTrefLIST<SpTdbTOPent>& list)
{
    std::vector<double> out;
    for (SpTpLiter<SpTdbTOPent> it(list); it.advance();) {
        const auto* p = static_cast<const SpTdbTOPpt*>(it.item());
        out.insert(out.end(), p->point, p->point + 3);
    }
    return out;
}

TEST(AssemblyCopy, CopyKeepsSharingPlacementAndOccurrenceColours)
{
    SpTdbMODEL model;
    // With true, Left moves by 1 and Right by -1 in x, and Root by 5 in z.
    CarAssembly a(model, true);
    // Red applies to the hub as seen through Root and Left; through Right it keeps its ordinary
    // colour.
    SpTdrawPATH onLeft = pathOf({a.root, a.left});
    a.hub->setPathColor(&onLeft, red());
    // A group has no clone: the copy leaves it out instead of holding a null member.
    putInto(model, a.wheel, new SpTdbGROUP(&model.names, u"Tags", 5));

    SpTviewMATRIX up = SpTviewMATRIX::makeTranslation(0, 10, 0);
    SpTdrawPATH above;
    // above starts empty, as nothing lies over the root being copied.
    SpTdbINSTANCE* copy = SpTdbINSTANCE::copyAssembly(a.root, &up, &model, &above);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isRegisteredInModel());
    EXPECT_EQ(copy->topLevel, 1);
    // "Root" is taken by the source, so the copy gets a numbered name.
    EXPECT_EQ(nameOf(copy), u"Root_1");
    double origin[3] = {0, 0, 0};
    // The source's own move takes the origin to (0, 0, 5), and up then takes it to (0, 10, 5).
    copy->placement->transformPoint(origin);
    EXPECT_EQ(origin[1], 10.0);
    EXPECT_EQ(origin[2], 5.0) << "the source's transform followed by the occurrence's";

    SpTdbINSTgroup* car = copy->definition;
    ASSERT_NE(car, a.car);
    ASSERT_EQ(car->memberCount(), 2);
    auto* left = static_cast<SpTdbINSTANCE*>(car->members.head->value);
    auto* right = static_cast<SpTdbINSTANCE*>(car->members.head->next->value);
    EXPECT_NE(left, a.left);
    // Just the root of the copy stands in the model; what lies below it is reached through
    // definitions.
    EXPECT_FALSE(left->isRegisteredInModel());
    EXPECT_EQ(left->definition, right->definition) << "one new wheel used twice";
    EXPECT_NE(left->definition, a.wheel);
    ASSERT_EQ(left->definition->memberCount(), 1);
    SpTdbTOPent* hub = left->definition->members.head->value;
    EXPECT_NE(hub, a.hub);
    EXPECT_FALSE(hub->isRegisteredInModel());
    // The copied colour must be stored under the copied instances. A path still naming the
    // source's Root and Left would match nothing in the copy.
    SpTdrawPATH copyLeft = pathOf({copy, left}), copyRight = pathOf({copy, right});
    EXPECT_EQ(hub->getPathColor(&copyLeft), red());
    EXPECT_EQ(hub->getPathColor(&copyRight), nullptr);
    EXPECT_FALSE(anyMarked(model));

    // Without an extra matrix the copy takes over the placement of its source.
    SpTdbINSTANCE* plain = SpTdbINSTANCE::copyAssembly(a.left, nullptr, &model, nullptr);
    ASSERT_NE(plain->placement, nullptr);
    EXPECT_TRUE(plain->placement->isSameAs(*a.left->placement));
    // With no transform on either side the placement stays null; no identity matrix is made up for
    // it.
    a.left->setTransform(nullptr);
    EXPECT_EQ(SpTdbINSTANCE::copyAssembly(a.left, nullptr, &model, nullptr)->placement, nullptr);
}

TEST(AssemblyCopy, FlatteningGivesOneCopyPerOccurrenceAndPartsOncePerDefinition)
{
    SpTdbMODEL model;
    CarAssembly a(model, true);
    SpTlayer* layer = new SpTlayer(nullptr, 5);
    model.getLayers().append(layer);
    // The layer goes on one instance, not on the shared hub, so it can tell the two flattened
    // copies apart.
    a.right->addLayer(layer);
    SpTdrawPATH onRight = pathOf({a.root, a.right});
    a.hub->setPathColor(&onRight, red());
    // A path names the instances above an entity, not the entity itself. Left is what gets hidden
    // here, so its path is Root alone, while the hub's colour above needs Root and Right.
    SpTdrawPATH onLeft = pathOf({a.root});
    auto* blanked = new SpTdrawPATHlst;
    blanked->append(new SpTdrawPATH(&onLeft));
    addAttribute(a.left->attributes, "blnkPth", kAttriCounted, SpTattriVALUE::ofCounted(blanked));

    SpTrefLIST<SpTdbTOPent> copies;
    // The walk uses this path to keep track of where it is and must hand it back empty.
    SpTdrawPATH path;
    SpTdbINSTANCE::extractCopies(a.root, copies, path, nullptr);
    EXPECT_EQ(path.length(), 0);
    ASSERT_EQ(copies.count(), 2);
    // The hub at (0, 2, 0) becomes (1, 2, 5) through Left and Root, and (-1, 2, 5) through Right
    // and Root. The copies come in member order, so Left's is first.
    EXPECT_EQ(pointsOf(copies), (std::vector<double>{1, 2, 5, -1, 2, 5}));
    SpTdbTOPent* leftCopy = copies.head->value;
    SpTdbTOPent* rightCopy = copies.head->next->value;
    EXPECT_EQ(leftCopy->blanked, 1) << "its wheel is hidden on that occurrence";
    EXPECT_EQ(rightCopy->blanked, 0);
    // getColor() asks for the plain colour: a flattened copy is a single occurrence, so the path
    // colour becomes its own.
    EXPECT_EQ(rightCopy->getColor(), red());
    EXPECT_NE(leftCopy->getColor(), red());
    EXPECT_TRUE(leftCopy->isRegisteredInModel());
    EXPECT_EQ(rightCopy->layers.indexOf(layer), 0) << "the layers of the instance that holds it";
    EXPECT_EQ(leftCopy->layers.indexOf(layer), -1);

    SpTrefLIST<SpTdbTOPent> parts;
    SpTdbINSTANCE::extractParts(a.root, parts);
    EXPECT_EQ(pointsOf(parts), (std::vector<double>{0, 2, 0})) << "once, in the wheel's own frame";
    // Checked after both walks, since either one could leave a mark behind.
    EXPECT_FALSE(anyMarked(model));
}

TEST(AssemblyCopy, PruningRemovesEmptinessUpToTheRootOnly)
{
    SpTdbMODEL model;
    // The holders keep the empty definition and the root alive through the pruning, so that they
    // can still be read once they are out of the model.
    SpTrefHOLDER<SpTdbINSTgroup> empty(new SpTdbINSTgroup(&model.names, nullptr));
    auto* outer = new SpTdbINSTgroup(&model.names, nullptr);
    putInto(model, outer, new SpTdbINSTANCE(empty.get(), &model, nullptr));
    SpTrefHOLDER<SpTdbINSTANCE> root(new SpTdbINSTANCE(outer, &model, nullptr));
    // Emptiness travels upwards: the inner instance goes because its definition is empty, which
    // empties outer, and so the root leaves the model too. The true result says that the root
    // itself was empty.
    EXPECT_TRUE(SpTdbINSTANCE::pruneEmptyInstances(root.get()));
    EXPECT_EQ(outer->memberCount(), 0);
    EXPECT_FALSE(root->isRegisteredInModel());

    CarAssembly full(model);
    EXPECT_FALSE(SpTdbINSTANCE::pruneEmptyInstances(full.root));
    EXPECT_EQ(full.car->memberCount(), 2);

    // Sixty levels above a point: nothing is empty, so nothing goes; the depth is reported.
    SpTdbINSTgroup* d = nullptr;
    // Returns the top of 61 instances and, through d, the definition at the bottom that holds the
    // point.
    SpTdbINSTANCE* inst = buildChain(model, 61, &d);
    LogToString log;
    EXPECT_FALSE(SpTdbINSTANCE::pruneEmptyInstances(inst));
    EXPECT_EQ(d->memberCount(), 1);
    EXPECT_NE(log.str().find("more than 50 levels"), std::string::npos) << log.str();
}

TEST(AssemblyCopy, StructureAnalysisFindsEmptyAndMixedDefinitions)
{
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbINSTgroup> empty(new SpTdbINSTgroup(&model.names, nullptr));
    auto* d = new SpTdbINSTgroup(&model.names, nullptr);
    // A body and an instance side by side make d a mixed definition.
    auto* body = putInto(model, d, new BodyEntity(&model, 1, {6}));
    auto* nested = putInto(model, d, new SpTdbINSTANCE(empty.get(), &model, nullptr));
    auto* root = new SpTdbINSTANCE(d, &model, nullptr);
    SpTentityARRAY emptyDefs, mixedDefs;
    SpTownerMAP owners;
    SpTdbINSTANCE::analyzeStructure(root, root, emptyDefs, mixedDefs, owners);
    ASSERT_EQ(emptyDefs.count, 1);
    EXPECT_EQ(emptyDefs.items[0], empty.get());
    ASSERT_EQ(mixedDefs.count, 1);
    EXPECT_EQ(mixedDefs.items[0], d);
    // Whole vectors are compared, so order counts: the root first, then the definition that holds
    // the entity. The empty definition is listed under the root alone.
    EXPECT_EQ(*owners.find(body), (std::vector<SpTdbENTITY*>{root, d}));
    EXPECT_EQ(*owners.find(nested), (std::vector<SpTdbENTITY*>{root, d}));
    EXPECT_EQ(*owners.find(empty.get()), (std::vector<SpTdbENTITY*>{root}));
}

// ---- check and repair ------------------------------------------------------------------------

int occurrences(SpTdbMODEL& model, const SpTdbENTITY* e)
{
    // The filter lets everything through, so an entity is counted once for each time the walk
    // meets it: a body reached through two instances counts twice.
    int n = 0;
    SpTdbMODELiter it(model, [](SpTdbTOPent*) { return true; });
    while (SpTdbTOPent* x = it.next()) n += x == e;
    return n;
}

// Looks at the entity array alone, so nested instances do not count. Slot 0 is left out, and the
// null test is needed because slots can be empty.
int topLevelInstances(SpTdbMODEL& model)
{
    int n = 0;
    for (int32_t i = 1; i < model.entities.count; ++i)
        n += model.entities.items[i] && model.entities.items[i]->type == kTypeAssembly;
    return n;
}

TEST(AssemblyCheck, RepairCasesGiveOneRegularTreeShowingTheSame)
{
    struct Case {
        const char* what;
        // The checks are functions of their own, so a failed ASSERT leaves that one case and the
        // loop goes on with the next.
        std::function<void(SpTdbMODEL&)> check;
    } cases[] = {
        {"a body standing in the model and in an assembly",
         [](SpTdbMODEL& model) {
             auto* d = new SpTdbINSTgroup(&model.names, nullptr);
             auto* body = new BodyEntity(&model, 1, {6});
             // addMember() is called directly because putInto() would release the body's slot in
             // the model, and the double standing is the point of this case.
             d->addMember(body);
             new SpTdbINSTANCE(d, &model, nullptr);
             // Once standing alone and once through the instance.
             EXPECT_EQ(occurrences(model, body), 2);
             EXPECT_TRUE(model.fixAssemblies());
             EXPECT_FALSE(body->isRegisteredInModel());
             EXPECT_EQ(occurrences(model, body), 1);
         }},
        {"two roots of one definition",
         [](SpTdbMODEL& model) {
             auto* d = new SpTdbINSTgroup(&model.names, nullptr);
             auto* hub = putInto(model, d, new SpTdbTOPpt(0, 0, 0, &model, nullptr));
             auto* first = new SpTdbINSTANCE(d, &model, nullptr);
             auto* second = new SpTdbINSTANCE(d, &model, nullptr);
             SpTdrawPATH onSecond = pathOf({second});
             // Before the repair the second root is the whole path to the hub.
             hub->setPathColor(&onSecond, red());
             EXPECT_TRUE(model.fixAssemblies());
             ASSERT_EQ(topLevelInstances(model), 1);
             SpTdrawPATH walked;
             auto* root = static_cast<SpTdbINSTANCE*>(model.findFirstOfType(kTypeAssembly, walked));
             EXPECT_EQ(memberNames(root->definition), (std::vector<std::u16string>{nameOf(first), nameOf(second)}));
             // The repair puts a new root above both, so the stored path has to grow at its front,
             // from {second} to {root, second}.
             SpTdrawPATH moved = pathOf({root, second});
             EXPECT_EQ(hub->getPathColor(&moved), red());
             // The new root must not move anything, or the picture would change.
             EXPECT_TRUE(root->hasIdentityTransform());
         }},
        {"one moved root",
         [](SpTdbMODEL& model) {
             CarAssembly a(model, true);
             EXPECT_TRUE(model.fixAssemblies());
             // There is still one instance at the top while the old root is no longer registered,
             // so a new one has taken its place above the moved root.
             ASSERT_EQ(topLevelInstances(model), 1);
             EXPECT_FALSE(a.root->isRegisteredInModel());
             EXPECT_EQ(a.root->topLevel, 0);
         }},
        {"two subassemblies holding the same two bodies",
         [](SpTdbMODEL& model) {
             auto* top = new SpTdbINSTgroup(&model.names, nullptr);
             auto* d1 = new SpTdbINSTgroup(&model.names, nullptr);
             auto* d2 = new SpTdbINSTgroup(&model.names, nullptr);
             auto* b1 = putInto(model, d1, new BodyEntity(&model, 1, {6}));
             auto* b2 = putInto(model, d1, new BodyEntity(&model, 1, {6}));
             // The bodies gave up their slots when they went into d1, so adding them to d2 needs
             // no further release.
             d2->addMember(b1);
             d2->addMember(b2);
             auto* i1 = putInto(model, top, new SpTdbINSTANCE(d1, &model, nullptr));
             auto* i2 = putInto(model, top, new SpTdbINSTANCE(d2, &model, nullptr));
             auto* root = new SpTdbINSTANCE(top, &model, nullptr);
             SpTdrawPATH onI2 = pathOf({root, i2});
             b2->setPathColor(&onI2, red());
             auto* hidden = new SpTdrawPATHlst;
             SpTdrawPATH onI1 = pathOf({root, i1});
             hidden->append(new SpTdrawPATH(&onI1));
             addAttribute(b1->attributes, "blnkPth", kAttriCounted, SpTattriVALUE::ofCounted(hidden));
             EXPECT_TRUE(model.fixAssemblies());
             // The bodies move out into a new common definition, and each old definition keeps one
             // instance of it in their place.
             for (SpTdbINSTgroup* d : {d1, d2}) {
                 ASSERT_EQ(d->memberCount(), 1);
                 EXPECT_FALSE(d->containsMember(b1) || d->containsMember(b2));
             }
             auto* use1 = static_cast<SpTdbINSTANCE*>(d1->members.head->value);
             auto* use2 = static_cast<SpTdbINSTANCE*>(d2->members.head->value);
             EXPECT_EQ(use1->definition, use2->definition);
             EXPECT_EQ(memberNames(use1->definition), (std::vector<std::u16string>{nameOf(b1), nameOf(b2)}));
             // Here the paths grow at the end: {root, i2} becomes {root, i2, use2}, as the new
             // instance lies directly above the bodies.
             SpTdrawPATH colourNow = pathOf({root, i2, use2}), hiddenNow = pathOf({root, i1, use1});
             EXPECT_EQ(b2->getPathColor(&colourNow), red()) << "the colour follows the moved body";
             EXPECT_TRUE(b1->isBlankedOnPath(&hiddenNow)) << "so does the blanking";
             SpTdrawPATH otherUse = pathOf({root, i2, use2});
             // b1 was hidden through i1 alone, and the move must not spread that to the other use.
             EXPECT_FALSE(b1->isBlankedOnPath(&otherUse));
         }},
        {"no instances",
         [](SpTdbMODEL& model) {
             new SpTdbTOPpt(0, 0, 0, &model, nullptr);
             SpTentityARRAY emptyDefs, mixedDefs, moved;
             SpTownerMAP owners;
             model.checkAssemblies(emptyDefs, mixedDefs, owners, moved);
             EXPECT_EQ(emptyDefs.count + mixedDefs.count + moved.count, 0);
             // False means that nothing had to be changed.
             EXPECT_FALSE(model.fixAssemblies());
         }},
        {"an empty definition below the root",
         [](SpTdbMODEL& model) {
             // This root has no transform and stands alone, so unlike the moved one it stays at
             // the top.
             CarAssembly a(model);
             SpTrefHOLDER<SpTdbINSTgroup> empty(new SpTdbINSTgroup(&model.names, nullptr));
             putInto(model, a.car, new SpTdbINSTANCE(empty.get(), &model, nullptr));
             EXPECT_TRUE(model.fixAssemblies());
             // The instance of the empty definition was the third member; Left and Right remain.
             EXPECT_EQ(a.car->memberCount(), 2);
             EXPECT_TRUE(a.root->isRegisteredInModel());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTdbMODEL model;
        c.check(model);
    }
}

std::vector<uint8_t> bodyBytes(SpTdbMODEL& model)
{
    // The buffer belongs to the stream, so the bytes are copied out before it goes.
    SpTdbWRITEstream out(nullptr, &model);
    EXPECT_TRUE(model.writeBody(out, kNativeVersion));
    return {out.buffer().begin(), out.buffer().end()};
}

// Every repair case at once: shared roots, a moved root, a doubly owned body, shared members,
// mixed and empty definitions.
void buildTangle(SpTdbMODEL& model)
{
    // The fixture holds plain pointers and has no destructor, so what it builds stays in the model
    // after a goes out of scope.
    CarAssembly a(model, true);
    // A second root on Car, with the hub red along its path, so the repair has a colour path to
    // carry over.
    auto* second = new SpTdbINSTANCE(a.car, &model, u"Second");
    SpTdrawPATH onSecond = pathOf({second, a.left});
    a.hub->setPathColor(&onSecond, red());
    auto* d1 = new SpTdbINSTgroup(&model.names, nullptr);
    auto* d2 = new SpTdbINSTgroup(&model.names, nullptr);
    // The three points become members of both d1 and d2, which gives the shared members.
    for (int k = 0; k < 3; ++k) {
        auto* p = putInto(model, d1, new SpTdbTOPpt(k, k, k, &model, nullptr));
        d2->addMember(p);
    }
    // Loose keeps its slot in the model and is also a member of d1, which makes it doubly owned.
    auto* loose = new SpTdbTOPpt(7, 7, 7, &model, u"Loose");
    d1->addMember(loose);
    putInto(model, a.car, new SpTdbINSTANCE(d1, &model, nullptr));
    // Wheel already holds the hub, so an instance beside it makes Wheel mixed.
    putInto(model, a.wheel, new SpTdbINSTANCE(d2, &model, nullptr));
    auto* empty = new SpTdbINSTgroup(&model.names, nullptr);
    putInto(model, a.wheel, new SpTdbINSTANCE(empty, &model, nullptr));
}

TEST(AssemblyCheck, RepairWritesTheSameBytesOnEveryRun)
{
    registerNativeRecords();
    std::vector<uint8_t> first;
    // Run 0 sets the reference bytes and the other two are compared with it.
    for (int run = 0; run < 3; ++run) {
        SpTdbMODEL model;
        buildTangle(model);
        // Scatter the heap differently on each run so that no order can follow addresses.
        std::vector<std::unique_ptr<char[]>> noise;
        // Run 0 takes no blocks, run 1 takes 50 and run 2 takes 100, from 16 bytes upwards. They
        // are taken after the tangle is built and before the repair, so they can shift the objects
        // that the repair creates.
        for (int k = 0; k < 50 * run; ++k) noise.emplace_back(new char[16 + k]);
        EXPECT_TRUE(model.fixAssemblies());
        const std::vector<uint8_t> bytes = bodyBytes(model);
        if (run == 0)
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << "run " << run;
        EXPECT_FALSE(model.fixAssemblies()) << "a repaired model needs no repair";
    }
}

} // namespace
