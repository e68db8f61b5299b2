// The custom views' list and names on a model built here: views A, B, C, D (in the model's order)
// list as A, D, C, B; a name a custom view carries (its own included) or an empty one is refused
// for a rename; an empty name for a new view takes a number; the matrix, zoom and depth kept.
#include "app/dialogs/SpTcustomVIEW.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> names(SpTdbMODEL& model)
{
    std::vector<std::u16string> out;
    for (SpTview* view : customViewsInListOrder(model)) out.emplace_back(view->getName());
    return out;
}

class CustomViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = newModel();
        // Each new view goes first: added D to A, the model's list is A, B, C, D.
        for (const char16_t* name : {u"D", u"C", u"B", u"A"}) ASSERT_TRUE(addNamedView(*model, name, SpTviewMATRIX(), 1, -4));
    }
    void TearDown() override { newModel(); }

    SpTdbMODEL* model = nullptr;
};

TEST_F(CustomViews, ListedFirstThenFromTheLastBackwards)
{
    EXPECT_EQ(names(*model), (std::vector<std::u16string>{u"A", u"D", u"C", u"B"}));
}

TEST_F(CustomViews, NamesAreUniqueAmongCustomViews)
{
    const SpTviewMATRIX turn(0.5, 2);
    EXPECT_EQ(addNamedView(*model, u"C", turn, 2, -8), nullptr) << "taken";
    SpTview* unnamed = addNamedView(*model, u"", turn, 2.5, -8);
    ASSERT_NE(unnamed, nullptr);
    const std::u16string number = unnamed->getName();
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of(u"0123456789"), std::u16string::npos) << utf16ToUtf8(number);
    EXPECT_TRUE(unnamed->matrix.isSameAs(turn));
    EXPECT_DOUBLE_EQ(unnamed->halfHeight, 2.5);
    EXPECT_DOUBLE_EQ(unnamed->depth, -8);

    SpTview* b = findCustomView(*model, u"B");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(renameCustomView(*model, *b, u"B")) << "its own name";
    EXPECT_FALSE(renameCustomView(*model, *b, u"A")) << "another's";
    EXPECT_FALSE(renameCustomView(*model, *b, u""));
    EXPECT_TRUE(renameCustomView(*model, *b, u"Side"));
    EXPECT_EQ(findCustomView(*model, u"Side"), b);
    EXPECT_EQ(findCustomView(*model, u"B"), nullptr);
    EXPECT_NE(addNamedView(*model, u"B", turn, 1, -4), nullptr) << "the old name is free again";
}

} // namespace
