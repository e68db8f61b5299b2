// Colour and hidden states of the occurrences below one occurrence carried across an assembly
// edit: moving an instance into a definition used once or twice, a new top-level instance of a
// nested one, and snapshots that take nothing.
#include "display/paths/OccurrenceStateSnapshot.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"

#include <gtest/gtest.h>

#include <vector>

using qvxtest::pathOf;
using qvxtest::putInto;
using qvxtest::storedPaths;
using qvxtest::StoredPath;
using Names = std::vector<std::u16string>;

namespace {


// A top-level instance A of DA = [M]; target definition D placed by T1 (and T2 when twice).
struct Move {
    Move(SpTdbMODEL& model, bool twice)
    {
        da = new SpTdbINSTgroup(&model.names, u"DA");
        m = putInto(model, da, new SpTdbTOPpt(0.0, 0.0, 0.0, &model, u"M"));
        a = new SpTdbINSTANCE(da, &model, u"A");
        d = new SpTdbINSTgroup(&model.names, u"D");
        putInto(model, d, new SpTdbTOPpt(1.0, 0.0, 0.0, &model, u"Q"));
        new SpTdbINSTANCE(d, &model, u"T1");
        if (twice) new SpTdbINSTANCE(d, &model, u"T2");
    }
    // A moves first into D, as Paste does.
    void paste(SpTdbMODEL& model)
    {
        d->addMemberFirst(a);
        model.releaseEntitySlot(a);
    }
    SpTdbINSTgroup* da;
    SpTdbINSTgroup* d;
    SpTdbTOPpt* m;
    SpTdbINSTANCE* a;
};

} // namespace

// M hidden and red on [A], A red on the empty path: after the paste M is hidden and red on
// [T, A] for each T placing D, nothing is left on [A], and A's own state on the empty path is gone.
TEST(OccurrenceStateSnapshot, APastedInstanceTakesItsMembersStatesToEveryNewOccurrence)
{
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "D placed twice" : "D placed once");
        SpTdbMODEL model;
        Move f(model, twice);
        SpTcolor* red = new SpTcolor(1, 0, 0);
        const SpTdrawPATH onA = pathOf({f.a});
        qvxtest::hideOnPath(f.m, onA);
        f.m->setPathColor(&onA, red);
        f.a->setPathColor(nullptr, red);
        {
            OccurrenceStateSnapshot snapshot;
            captureOccurrenceStates(snapshot, f.a, nullptr, &model, true, false, false);
            EXPECT_TRUE(storedPaths(f.m, "blnkPth").empty()) << "the old state goes with the capture";
            f.paste(model);
            reapplyStatesUnder(snapshot, f.d, model);
        }
        std::vector<StoredPath> hidden = {{{u"T1", u"A"}, nullptr}}, coloured = {{{u"T1", u"A"}, red}};
        if (twice) {
            hidden.push_back({{u"T2", u"A"}, nullptr});
            coloured.push_back({{u"T2", u"A"}, red});
        }
        EXPECT_EQ(storedPaths(f.m, "blnkPth"), hidden);
        EXPECT_EQ(storedPaths(f.m, "clrPth"), coloured);
        EXPECT_TRUE(storedPaths(f.a, "clrPth").empty());
        // The colour outlived the snapshot in the lists that took copies.
        EXPECT_GE(red->count, int32_t(coloured.size()));
    }
}

// A sat in D1 (placed by T1) hidden on [T1], its member M red on [T1, A]; pasted into D placed
// by T: A hidden on [T], M red on [T, A].
TEST(OccurrenceStateSnapshot, AMemberMovedBetweenDefinitionsKeepsItsOwnStateOnTheNewPath)
{
    SpTdbMODEL model;
    Move f(model, false);
    auto* d1 = new SpTdbINSTgroup(&model.names, u"D1");
    putInto(model, d1, f.a);
    auto* t1 = new SpTdbINSTANCE(d1, &model, u"S1");
    SpTcolor* red = new SpTcolor(1, 0, 0);
    qvxtest::hideOnPath(f.a, pathOf({t1}));
    const SpTdrawPATH viaS1 = pathOf({t1, f.a});
    f.m->setPathColor(&viaS1, red);
    const SpTdrawPATH cutPath = pathOf({t1});
    OccurrenceStateSnapshot snapshot;
    captureOccurrenceStates(snapshot, f.a, &cutPath, &model, false, false, false);
    f.d->addMemberFirst(f.a);
    d1->removeMember(f.a);
    reapplyStatesUnder(snapshot, f.d, model);
    EXPECT_EQ(storedPaths(f.a, "blnkPth"), (std::vector<StoredPath>{{{u"T1"}, nullptr}}));
    EXPECT_EQ(storedPaths(f.m, "clrPth"), (std::vector<StoredPath>{{{u"T1", u"A"}, red}}));
}

// A new top-level instance I of a nested occurrence's definition shows what that occurrence
// showed, sharing the colour object; the old occurrence keeps its state.
TEST(OccurrenceStateSnapshot, ANewInstanceSharesTheStatesOfTheOccurrenceItWasMadeFrom)
{
    SpTdbMODEL model;
    qvxtest::CarAssembly car(model);
    SpTcolor* green = new SpTcolor(0, 1, 0);
    const SpTdrawPATH viaLeft = pathOf({car.root, car.left});
    const SpTdrawPATH viaRight = pathOf({car.root, car.right});
    car.hub->setPathColor(&viaLeft, green);
    qvxtest::hideOnPath(car.hub, viaRight);
    OccurrenceStateSnapshot snapshot;
    const SpTdrawPATH above = pathOf({car.root});
    captureOccurrenceStates(snapshot, car.left, &above, &model, false, true, true);
    auto* copy = new SpTdbINSTANCE(car.wheel, &model, u"WheelInst");
    copyStatesToInstance(snapshot, copy);
    EXPECT_EQ(storedPaths(car.hub, "clrPth"),
              (std::vector<StoredPath>{{{u"Root", u"Left"}, green}, {{u"WheelInst"}, green}}));
    // Right's hidden hub lies on no path through Left: not carried.
    EXPECT_EQ(storedPaths(car.hub, "blnkPth"), (std::vector<StoredPath>{{{u"Root", u"Right"}, nullptr}}));
}

TEST(OccurrenceStateSnapshot, PartsCaptureNothingWhereOnlyInstancesOrNoPartsAreTaken)
{
    SpTdbMODEL model;
    qvxtest::CarAssembly car(model);
    qvxtest::hideOnPath(car.hub, pathOf({car.root, car.left}));
    const SpTdrawPATH above = pathOf({car.root, car.left});
    OccurrenceStateSnapshot onlyInstances, topPart;
    captureOccurrenceStates(onlyInstances, car.hub, &above, &model, false, true, true);
    EXPECT_TRUE(onlyInstances.colourState.empty() && onlyInstances.blankState.empty());
    auto* loose = new SpTdbTOPpt(5.0, 0.0, 0.0, &model, u"Loose");
    qvxtest::hideOnPath(loose, pathOf({car.root}));
    captureOccurrenceStates(topPart, loose, nullptr, &model, true, false, false);
    EXPECT_TRUE(topPart.blankState.empty());
    EXPECT_EQ(storedPaths(loose, "blnkPth").size(), 1u) << "a top-level part keeps its state";
    // Without keep, a member part's state on its occurrences goes and none is recorded.
    OccurrenceStateSnapshot dropped;
    captureOccurrenceStates(dropped, car.hub, &above, &model, false, true, false);
    EXPECT_TRUE(dropped.blankState.empty());
    EXPECT_TRUE(storedPaths(car.hub, "blnkPth").empty());
}
