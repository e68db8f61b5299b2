// The view's object and LCS menus without a window: which items are grey for the entity under
// the cursor and a running operation, and Change Name's rule for a typed name, checked against
// the model's name registry.
#include "app/view/ViewContextMenus.h"
#include "modeldb/EntityNames.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/TestEntities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ids come out in menu order, so comparing the result with a table row checks the order of the
// enabled items as well as which they are. A grey item simply drops out.
std::vector<int32_t> enabledIds(const std::vector<SpTcontextITEM>& items)
{
    std::vector<int32_t> ids;
    for (const SpTcontextITEM& item : items)
        if (item.enabled) ids.push_back(item.id);
    return ids;
}

TEST(ContextMenu, ItemsAndTheirOrder)
{
    // Takes each item's text whether it is grey or not, so the lists below are the whole menus.
    const auto texts = [](int32_t type) {
        std::vector<std::string> all;
        for (const SpTcontextITEM& item : contextMenuItems(type, false)) all.push_back(item.text);
        return all;
    };
    EXPECT_EQ(texts(kTypeBody), (std::vector<std::string>{"Query Property", "Change Color", "Hide", "Delete", "Change Name"}));
    EXPECT_EQ(texts(kTypeLcs), (std::vector<std::string>{"Query Property", "Set As Active LCS", "Hide", "Delete"}));
}

TEST(ContextMenu, GreyItemsByEntityAndRunningOperation)
{
    // With no operation running, the body row enables all five items and the LCS row all four, so
    // the ids line up with the texts of the test above: 33045 and 33178 are the two Deletes, 33176
    // is Set As Active LCS. A running operation takes exactly these away, and Hide stays.
    const struct Case {
        int32_t type;
        bool running;
        std::vector<int32_t> enabled;
    } cases[] = {
        {kTypeBody, false, {33042, 33043, 33044, 33045, 33103}},
        {kTypeBody, true, {33042, 33043, 33044, 33103}},
        {kTypeAssembly, false, {33042, 33043, 33044, 33045, 33103}},
        {kTypePolygon, true, {33042, 33043, 33044, 33103}},
        // A face the user kept instead of its body.
        {kTypeFace, false, {33042, 33043, 33044, 33103}},
        {kTypeEdge, false, {33042}},
        {kTypeEdge, true, {33042}},
        {kTypeLcs, false, {33171, 33176, 33177, 33178}},
        {kTypeLcs, true, {33171, 33177}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enabledIds(contextMenuItems(c.type, c.running)), c.enabled) << c.type << " " << c.running;
}

TEST(ContextMenu, EveryItemOfTheTwoMenusRuns)
{
    // The nine true rows are the ids enabled somewhere in the table above. 33046 is the
    // counter-example, without which a function that answered true for everything would pass.
    const struct {
        int32_t id;
        bool built;
    } cases[] = {{33042, true}, {33045, true}, {33171, true}, {33178, true}, {33043, true},
                 {33044, true}, {33103, true}, {33176, true}, {33177, true}, {33046, false}};
    for (const auto& c : cases) EXPECT_EQ(hasContextService(c.id), c.built) << c.id;
}

TEST(ContextMenu, ChangeNameTakesOnlyAFreeTrimmedName)
{
    // Declared before the entities, so it is destroyed after them; both are given its address with
    // their names.
    SpTdbNAMEregistry registry;
    SpTrefHOLDER<qvxtest::PointsEntity> other(new qvxtest::PointsEntity(kTypeBody, nullptr));
    SpTrefHOLDER<qvxtest::PointsEntity> screw(new qvxtest::PointsEntity(kTypeBody, nullptr));
    other->setName(&registry, u"Bolt");
    screw->setName(&registry, u"Screw");
    // The rows build on each other, since all rename the same entity: "Bolt " is refused while the
    // name is Nut, so nameAfter there is Nut and not Screw.
    const struct Case {
        const char16_t* typed;
        bool renamed;
        const char16_t* shownAgain;
        const char16_t* nameAfter;
    } cases[] = {
        {u"Bolt", false, u"Bolt", u"Screw"},
        // Its own name is carried too.
        {u"Screw", false, u"Screw", u"Screw"},
        {u"", false, u"", u"Screw"},
        {u" \t ", false, u"", u"Screw"},
        {u"  Nut\t", true, u"Nut", u"Nut"},
        {u"Bolt ", false, u"Bolt", u"Nut"},
        {u"Washer 2", true, u"Washer 2", u"Washer 2"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, because renameEntity writes the trimmed text back into it,
        // even when it refuses: " \t " comes back empty.
        std::u16string typed = c.typed;
        const SpTrenameRESULT result = renameEntity(registry, *screw, typed);
        EXPECT_EQ(result == SpTrenameRESULT::renamed, c.renamed) << utf16ToUtf8(c.typed);
        EXPECT_EQ(typed, c.shownAgain);
        EXPECT_EQ(std::u16string(screw->getName()), c.nameAfter);
        // The registry has to agree with the entity after a refusal too, and a refused Bolt must
        // still lead to its first owner.
        EXPECT_EQ(registry.findEntityByName(c.nameAfter), screw.get());
        EXPECT_EQ(registry.findEntityByName(u"Bolt"), other.get());
    }
    // The names it gave up are free again.
    EXPECT_EQ(registry.findEntityByName(u"Screw"), nullptr);
    EXPECT_EQ(registry.findEntityByName(u"Nut"), nullptr);
}

} // namespace
