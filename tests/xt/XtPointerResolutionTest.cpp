// Node indices turned into nodes once the whole file is read: forward and backward references,
// index 0, gaps, the count and negative indices, references to a node of another family taken
// as absent with a warning, lists kept in order, and pointer-list chains walked without
// recursion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XtNodeFixtures.h"
#include "XtTestFiles.h"
#include "support/LogCapture.h"
#include "xt/SpTpsLIBRARY.h"
#include "xt/SpTxtATTRIB.h"
#include "xt/SpTxtBINln.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtTOPOLOGY.h"
#include "xt/XtReadFile.h"

namespace {

using xttest::NodeRecord;

class XtPointerResolution : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        xtSchemaLibrary = xttest::builtLibrary();
        ASSERT_TRUE(xtSchemaLibrary);
    }
    void TearDown() override { xtSchemaLibrary.reset(); }

    // Reads the nodes as a text or binary file into the context; false when the read throws.
    bool readInto(SpTxtFILEcontext& context, const std::vector<NodeRecord>& nodes)
    {
        const bool binary = GetParam();
        const std::string bytes = binary ? xttest::binaryFileOf(nodes) : xttest::textFileOf(nodes);
        auto file = xttest::memoryFile(bytes);
        std::unique_ptr<SpTxtLN> reader = binary ? std::make_unique<SpTxtBINln>(file.get())
                                                 : std::make_unique<SpTxtLN>(file.get());
        int32_t userFieldSize = 0;
        if (!reader->readHeader(*xtSchemaLibrary, context.schema, userFieldSize)) return false;
        try {
            readXtNodes(context, *reader, userFieldSize);
        } catch (const SpTxtIOthrow&) {
            return false;
        }
        return !context.failed;
    }
};

} // namespace

TEST_P(XtPointerResolution, IndicesBecomeNodes)
{
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    // A face whose loop and surface come later, whose next is 0, and whose shell field
    // names a gap; the loop stands at index 0.
    ASSERT_TRUE(readInto(context, {
                                      {14, 2, {{"loop", {"0"}}, {"surface", {"5"}}, {"next", {"0"}}, {"shell", {"3"}}}},
                                      {15, 0, {{"halfedge", {"0"}}, {"face", {"2"}}}},
                                      {50, 5, {}},
                                      {13, 7, {{"face", {"2"}}, {"next", {"9"}}, {"edge", {"200"}}}},
                                  }));
    auto* face = dynamic_cast<SpTxtFACE*>(context.nodeAt(2));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->surface.node(), context.nodeAt(5));
    EXPECT_TRUE(dynamic_cast<SpTxtPLANE*>(face->surface.node()));
    EXPECT_EQ(face->next.node(), nullptr);
    // Index 0 holds a node, but no field can name it.
    EXPECT_TRUE(context.nodeTable[0]);
    EXPECT_EQ(face->loop.node(), nullptr);
    auto* shell = dynamic_cast<SpTxtSHELL*>(context.nodeAt(7));
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->face.node(), face);
    // A gap and an index beyond the table.
    EXPECT_EQ(shell->next.node(), nullptr);
    EXPECT_EQ(shell->edge.node(), nullptr);
    EXPECT_EQ(log.str().find("[Warning]"), std::string::npos) << log.str();
}

TEST_P(XtPointerResolution, ANodeOfAnotherFamilyIsAbsent)
{
    qvxtest::LogToString log;
    SpTxtFILEcontext context;
    // The face's surface and next name a point and a loop placed after it.
    ASSERT_TRUE(readInto(context, {
                                      {14, 2, {{"surface", {"4"}}, {"next", {"3"}}}},
                                      {15, 3, {}},
                                      {29, 4, {}},
                                  }));
    auto* face = dynamic_cast<SpTxtFACE*>(context.nodeAt(2));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->surface.node(), nullptr);
    EXPECT_EQ(face->next.node(), nullptr);
    EXPECT_NE(log.str().find("[Warning]: XT node 2: field surface names node 4 of type 29, taken as absent"),
              std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("field next names node 3 of type 15"), std::string::npos) << log.str();
}

TEST_P(XtPointerResolution, ABackwardReferenceOfTheWrongTypeEndsTheRead)
{
    SpTxtFILEcontext context;
    EXPECT_FALSE(readInto(context, {
                                       {29, 2, {}},
                                       {13, 3, {{"face", {"2"}}}},
                                   }));
    EXPECT_TRUE(context.failed);
}

TEST_P(XtPointerResolution, ListsKeepTheirOrder)
{
    SpTxtFILEcontext context;
    ASSERT_TRUE(readInto(context, {
                                      {81, 2, {{"fields", {"6", "4", "5"}}}, 3},
                                      {82, 4, {}, 0},
                                      {83, 5, {}, 0},
                                      {84, 6, {}, 0},
                                      {74, 7, {{"n_entries", {"3"}}, {"entries", {"5", "0", "2"}}}, 3},
                                  }));
    auto* attribute = dynamic_cast<SpTxtATTRIB*>(context.nodeAt(2));
    ASSERT_TRUE(attribute);
    ASSERT_EQ(attribute->fields.count, 3);
    EXPECT_EQ(attribute->fields[0].node(), context.nodeAt(6));
    EXPECT_EQ(attribute->fields[1].node(), context.nodeAt(4));
    EXPECT_EQ(attribute->fields[2].node(), context.nodeAt(5));
    auto* block = dynamic_cast<SpTxtPTRlstBLOCK*>(context.nodeAt(7));
    ASSERT_TRUE(block);
    ASSERT_EQ(block->entries.count, 3);
    EXPECT_EQ(block->entries[0].node(), context.nodeAt(5));
    EXPECT_EQ(block->entries[1].node(), nullptr);
    EXPECT_EQ(block->entries[2].node(), attribute);
}

TEST_P(XtPointerResolution, PointerListChainsEndAtARepeat)
{
    SpTxtFILEcontext context;
    // Blocks 2 -> 3 -> 4, and 5 -> 6 -> 5 round again.
    ASSERT_TRUE(readInto(context, {
                                      {74, 2, {{"n_entries", {"1"}}, {"next_block", {"3"}}, {"entries", {"10"}}}, 1},
                                      {74, 3, {{"n_entries", {"1"}}, {"next_block", {"4"}}, {"entries", {"11"}}}, 1},
                                      {74, 4, {{"n_entries", {"1"}}, {"next_block", {"0"}}, {"entries", {"12"}}}, 1},
                                      {74, 5, {{"n_entries", {"1"}}, {"next_block", {"6"}}, {"entries", {"10"}}}, 1},
                                      {74, 6, {{"n_entries", {"1"}}, {"next_block", {"5"}}, {"entries", {"11"}}}, 1},
                                      {29, 10, {}},
                                      {29, 11, {}},
                                      {29, 12, {}},
                                  }));
    std::vector<SpTxtENTITY*> entries;
    EXPECT_TRUE(collectBlockEntries(dynamic_cast<SpTxtPTRlstBLOCK*>(context.nodeAt(2)), entries));
    EXPECT_EQ(entries, (std::vector<SpTxtENTITY*>{context.nodeAt(10), context.nodeAt(11), context.nodeAt(12)}));
    entries.clear();
    EXPECT_FALSE(collectBlockEntries(dynamic_cast<SpTxtPTRlstBLOCK*>(context.nodeAt(5)), entries));
    EXPECT_EQ(entries.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(TextAndBinary, XtPointerResolution, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });
