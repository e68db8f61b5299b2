// The text size buttons of the Dimension/Markup/Hole List Label dialog on a model built here:
// dimensions with a generation record take the size, imported ones are left and named once;
// markups take it where they are, inside assemblies too; hole numbers only in an open hole list.
#include "app/dialogs/SpTtextHEIGHTdlg.h"
#include "display/DisplaySettings.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "repair/SpTcosmeticHOLE.h"
#include "repair/SpTholeLISTdata.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

SpTtextSTRING textOf(const char16_t* text, double size)
{
    SpTtextSTRING line;
    line.text = SpTwstr(text);
    line.pointSize = size;
    return line;
}

// A dimension with one text, with or without a record, placed top-level or in an assembly.
SpTdbDIMENSION* dimension(SpTdbMODEL* model, bool record, double size)
{
    auto* made = new SpTdbLINEARdimension(model, nullptr, nullptr);
    made->texts.append(textOf(u"12.50", size));
    if (record) made->generation.reset(makeDimGenInfo(kGenTwoPoints));
    return made;
}

SpTdbINSTgroup* placedPart(SpTdbMODEL* model)
{
    auto* group = new SpTdbINSTgroup(&model->names, u"Part");
    new SpTdbINSTANCE(group, model, u"Placed");
    return group;
}

const char* const kImportedLine = "[Warning]:Imported dimensions will not regenerate.\n";

} // namespace

TEST(TextHeightUpdates, DimensionsWithARecordTakeTheSizeAndImportedOnesAreNamedOnce)
{
    const struct Case {
        std::vector<bool> records;
        int32_t left;
    } cases[] = {{{true}, 0}, {{true, false, false}, 2}, {{false}, 1}, {{}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records.size());
        SpTdbMODEL* model = newModel();
        SpTdbINSTgroup* part = placedPart(model);
        std::vector<SpTdbDIMENSION*> made;
        for (size_t i = 0; i < c.records.size(); ++i) {
            // Every other one inside the assembly.
            SpTdbDIMENSION* d = dimension(i % 2 ? nullptr : model, c.records[i], 10);
            if (i % 2) {
                ASSERT_TRUE(part->addMember(d));
            }
            made.push_back(d);
        }
        qvxtest::LogToString log;
        EXPECT_EQ(setDimensionTextSizes(*model, 24), c.left);
        EXPECT_EQ(log.str(), c.left ? kImportedLine : "");
        for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->texts.items[0].pointSize, c.records[i] ? 24 : 10) << i;
    }
    newModel();
}

TEST(TextHeightUpdates, MarkupsTakeTheSizeWhereTheyAreAndNothingElseDoes)
{
    SpTdbMODEL* model = newModel();
    auto* top = new SpTdbMARKUP(model, u"Top");
    top->addText(textOf(u"ONE", 18));
    top->addText(textOf(u"TWO", 10));
    top->screenX = 60;
    top->screenY = 120;
    auto* inside = new SpTdbMARKUP(nullptr, u"Inside");
    inside->addText(textOf(u"THREE", 18));
    ASSERT_TRUE(placedPart(model)->addMember(inside));
    SpTdbDIMENSION* other = dimension(model, true, 18);
    qvxtest::LogToString log;
    setMarkupTextSizes(*model, 12);
    for (const SpTdbMARKUP* m : {top, inside})
        for (int32_t i = 0; i < m->texts.count; ++i) EXPECT_EQ(m->texts.items[i].pointSize, 12) << i;
    EXPECT_EQ(top->screenX, 60);
    EXPECT_EQ(top->screenY, 120);
    EXPECT_EQ(other->texts.items[0].pointSize, 18);
    EXPECT_EQ(log.str(), "");
    newModel();
}

TEST(TextHeightUpdates, HoleNumbersChangeOnlyInAnOpenHoleList)
{
    SpTcosmeticLIST& list = *displaySettings.cosmeticItems;
    const int32_t before = list.count;
    // No numbering shown: nothing to change.
    EXPECT_FALSE(setHoleIdTextSize(24));
    SpTholeLISTdata holes;
    for (int32_t id : {1, 2}) {
        holes.entries.push_back(std::make_unique<SpTholeLISTentry>());
        holes.entries.back()->id = id;
    }
    auto* ids = new SpTcosmeticHOLEids(holes);
    list.append(ids);
    ASSERT_EQ(ids->labels.count, 2);
    for (int32_t i = 0; i < ids->labels.count; ++i) ids->labels.items[i].pointSize = 18;
    // Numbers left from a list whose window is closed stay as they are.
    EXPECT_FALSE(setHoleIdTextSize(24));
    for (int32_t i = 0; i < ids->labels.count; ++i) EXPECT_EQ(ids->labels.items[i].pointSize, 18);
    list.releaseAt(list.count - 1);
    EXPECT_EQ(list.count, before);
}
