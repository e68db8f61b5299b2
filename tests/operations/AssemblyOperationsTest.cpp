// The Assembly menu on a moved car: flattened copies where each occurrence is shown (worked by
// hand from the placements), hidden occurrences giving hidden copies, a duplicate placed where the
// picked occurrence is with its shared wheel copied once, parts extracted once in their
// definition's coordinates, the picked assembly unchanged; the transform kept for undo dropped by
// every deletion and copy; an instance dissolved where it was shown.
#include "DriveFixture.h"

#include "foundation/SpTviewMATRIX.h"
#include "operations/edit/AssemblyOperations.h"
#include "operations/edit/SpTblankENTITIES.h"
#include "support/LogCapture.h"
#include "tests/modeldb/AssemblyFixtures.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

using qvxtest::nameOf;
using qvxtest::pathOf;
using Point = std::array<double, 3>;

class AssemblyOperations : public qvxtest::DriveTest {
protected:
    // Hub (0, 2, 0) in Wheel; Left moves it by +1 x, Right by -1 x, Root the car by +5 z.
    void SetUp() override
    {
        DriveTest::SetUp();
        car = std::make_unique<qvxtest::CarAssembly>(*model, true);
    }
    // The top-level points made after the first `before` slots, in array order.
    std::vector<SpTdbTOPpt*> pointsAfter(int32_t before) const
    {
        std::vector<SpTdbTOPpt*> out;
        for (int32_t i = before; i < model->entities.count; ++i)
            if (SpTdbTOPent* e = model->entities.items[i]; e && e->type == kTypePoint) out.push_back(static_cast<SpTdbTOPpt*>(e));
        return out;
    }
    static std::vector<Point> sorted(const std::vector<SpTdbTOPpt*>& points)
    {
        std::vector<Point> out;
        for (const SpTdbTOPpt* p : points) out.push_back({p->point[0], p->point[1], p->point[2]});
        std::sort(out.begin(), out.end());
        return out;
    }
    // The world position of the point's occurrence on the path.
    static Point shownAt(const SpTdbTOPpt* p, const SpTdrawPATH& path)
    {
        Point at{p->point[0], p->point[1], p->point[2]};
        SpTrefHOLDER<SpTviewMATRIX> placed(makePathTransform(&path));
        if (placed) placed->transformPoint(at.data());
        return at;
    }
    void expectSourceUnchanged() const
    {
        EXPECT_EQ(qvxtest::memberNames(car->wheel), std::vector<std::u16string>{u"Hub"});
        EXPECT_EQ(sorted({car->hub}), (std::vector<Point>{{0, 2, 0}}));
        EXPECT_EQ(shownAt(car->hub, pathOf({car->root, car->left})), (Point{1, 2, 5}));
        EXPECT_EQ(qvxtest::memberNames(car->car), (std::vector<std::u16string>{u"Left", u"Right"}));
    }
    std::unique_ptr<qvxtest::CarAssembly> car;
};

TEST_F(AssemblyOperations, FlattenCopiesEachOccurrenceWhereItIsShown)
{
    const struct Case {
        const char* pick;
        std::vector<Point> placed;
        const char* logged;
    } cases[] = {
        {"Root", {{-1, 2, 5}, {1, 2, 5}}, "2 parts are instantiated."},
        // Left is picked under Root: Root's placement applies on top of Left's.
        {"Left", {{1, 2, 5}}, "1 parts are instantiated."},
    };
    std::vector<std::u16string> names;
    for (const Case& c : cases) {
        const int32_t before = model->entities.count;
        qvxtest::LogToString log;
        drive({"command 32848", std::string("pick ") + c.pick});
        const std::vector<SpTdbTOPpt*> made = pointsAfter(before);
        EXPECT_EQ(sorted(made), c.placed) << c.pick;
        EXPECT_NE(log.str().find(std::string("[Info]:") + c.logged), std::string::npos) << log.str();
        for (const SpTdbTOPpt* p : made) names.push_back(nameOf(p));
        expectSourceUnchanged();
    }
    // Three copies of Hub, each under its own name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    for (const std::u16string& name : names) EXPECT_EQ(name.rfind(u"Hub", 0), 0u) << utf16ToUtf8(name);
}

TEST_F(AssemblyOperations, AHiddenOccurrenceGivesHiddenCopies)
{
    const SpTdrawPATH root = pathOf({car->root});
    blankEntity(&root, car->left);
    const int32_t before = model->entities.count;
    drive({"command 32848", "pick Root"});
    const std::vector<SpTdbTOPpt*> made = pointsAfter(before);
    ASSERT_EQ(made.size(), 2u);
    for (const SpTdbTOPpt* p : made) EXPECT_EQ(p->blanked, p->point[0] > 0 ? 1 : 0) << p->point[0];
}

TEST_F(AssemblyOperations, DuplicatePlacesANewAssemblyWhereThePickedOneIs)
{
    const int32_t before = model->entities.count;
    drive({"command 32849", "pick Root"});
    // One new top-level entity (the copies below it hold no slot of their own).
    std::vector<SpTdbTOPent*> made;
    for (int32_t i = before; i < model->entities.count; ++i)
        if (model->entities.items[i]) made.push_back(model->entities.items[i]);
    ASSERT_EQ(made.size(), 1u);
    auto* copy = static_cast<SpTdbINSTANCE*>(made[0]);
    ASSERT_EQ(copy->type, kTypeAssembly);
    EXPECT_TRUE(copy->hasIdentityTransform());
    ASSERT_NE(copy->definition, car->car);
    ASSERT_EQ(copy->definition->memberCount(), 2);
    auto* left = static_cast<SpTdbINSTANCE*>(copy->definition->members.head->value);
    auto* right = static_cast<SpTdbINSTANCE*>(copy->definition->members.head->next->value);
    // Wheel is copied once and shared by both copies, as Left and Right share it.
    EXPECT_EQ(left->definition, right->definition);
    EXPECT_NE(left->definition, car->wheel);
    auto* hub = static_cast<SpTdbTOPpt*>(left->definition->members.head->value);
    EXPECT_EQ(shownAt(hub, pathOf({copy, left})), (Point{1, 2, 5}));
    EXPECT_EQ(shownAt(hub, pathOf({copy, right})), (Point{-1, 2, 5}));
    expectSourceUnchanged();

    // A nested occurrence: the copy of Left stands where Left is shown under Root.
    drive({"command 32849", "pick Left"});
    SpTdbTOPent* last = nullptr;
    for (int32_t i = 1; i < model->entities.count; ++i)
        if (model->entities.items[i]) last = model->entities.items[i];
    auto* nested = static_cast<SpTdbINSTANCE*>(last);
    ASSERT_EQ(nested->type, kTypeAssembly);
    auto* nestedHub = static_cast<SpTdbTOPpt*>(nested->definition->members.head->value);
    EXPECT_EQ(shownAt(nestedHub, pathOf({nested})), (Point{1, 2, 5}));
    expectSourceUnchanged();
}

TEST_F(AssemblyOperations, ExtractPartsCopiesEachDistinctPartOnceInItsDefinition)
{
    const int32_t before = model->entities.count;
    qvxtest::LogToString log;
    drive({"command 32850", "pick Root"});
    // Hub occurs twice but is one part: one copy, where Wheel holds it.
    EXPECT_EQ(sorted(pointsAfter(before)), (std::vector<Point>{{0, 2, 0}}));
    EXPECT_NE(log.str().find("[Info]:1 parts are copied in local coordinates."), std::string::npos) << log.str();
    expectSourceUnchanged();
}

TEST_F(AssemblyOperations, DeletingFlatteningAndExtractingDropTheTransformKeptForUndo)
{
    auto* loose = new SpTdbTOPpt(9.0, 9.0, 9.0, model, u"Loose");
    const std::vector<std::string> cases[] = {
        {"command 32848", "pick Root"},
        {"command 32850", "pick Root"},
        {"command 32812", "pick Hub", "complete"},
    };
    double x = 9;
    for (const auto& lines : cases) {
        drive({"command 33083", "pick Loose", "complete", "type 1 0 0"});
        x += 1;
        ASSERT_NE(operationManager.undoableOperation(), nullptr);
        drive(lines);
        EXPECT_EQ(operationManager.undoableOperation(), nullptr) << lines[0];
        drive({"undo"});
        EXPECT_DOUBLE_EQ(loose->point[0], x) << lines[0];
    }
}

TEST_F(AssemblyOperations, DissolvedInstanceLeavesItsMembersWhereTheyWereShown)
{
    SpTrefHOLDER<SpTdbINSTANCE> root(car->root);
    dissolveInstance(car->root, model);
    model->removeEntity(car->root);
    EXPECT_TRUE(car->car->members.isEmpty());
    EXPECT_EQ(car->left->topLevel, 1);
    EXPECT_TRUE(car->left->isRegisteredInModel());
    // The shared wheel keeps its hub; each wheel instance carries Root's placement itself.
    EXPECT_EQ(sorted({car->hub}), (std::vector<Point>{{0, 2, 0}}));
    EXPECT_EQ(shownAt(car->hub, pathOf({car->left})), (Point{1, 2, 5}));
    EXPECT_EQ(shownAt(car->hub, pathOf({car->right})), (Point{-1, 2, 5}));
}

} // namespace
