// The file context: nodes stored and found by index, indices a file cannot hold refused, the
// counters of the summary, and the summary itself in the log and in "xt.log" beside the input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

#include "XtTestFiles.h"
#include "foundation/SpTmsgLOG.h"
#include "iges/SpTigesLEVELtable.h"
#include "modeldb/SpTdbMODEL.h"
#include "support/LogCapture.h"
#include "xt/SpTpsLIBRARY.h"
#include "xt/SpTxtATTRIB.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtTOPOLOGY.h"
#include "xt/SpTxtLN.h"

namespace {

// A node that counts how many of its kind are alive.
struct CountedNode : SpTxtENTITY {
    explicit CountedNode(int32_t code) : SpTxtENTITY(code) { ++alive; }
    ~CountedNode() override { --alive; }
    static inline int alive = 0;
};

std::string row(const std::string& name, int total, int top, int converted)
{
    char line[128];
    std::snprintf(line, sizeof line, "%-15s%8d%17d%17d\n", name.c_str(), total, top, converted);
    return line;
}

} // namespace

TEST(XtFileContext, NodesByIndex)
{
    {
        SpTxtFILEcontext context;
        EXPECT_TRUE(context.isEmpty());
        ASSERT_TRUE(context.setNode(new CountedNode(14), 3));
        ASSERT_TRUE(context.setNode(new CountedNode(12), 1));
        ASSERT_TRUE(context.setNode(new CountedNode(14), 7));
        EXPECT_EQ(CountedNode::alive, 3);
        EXPECT_EQ(context.nodeTable.count, 8);
        EXPECT_FALSE(context.isEmpty());
        EXPECT_EQ(context.nodeAt(1)->typeCode, 12);
        EXPECT_EQ(context.nodeAt(3)->typeCode, 14);
        // Holes, index 0 and the count itself hold nothing.
        EXPECT_EQ(context.nodeAt(2), nullptr);
        EXPECT_EQ(context.nodeAt(0), nullptr);
        EXPECT_EQ(context.nodeAt(8), nullptr);
        EXPECT_EQ(context.nodeAt(-1), nullptr);
        EXPECT_EQ(context.countFaceNodes(), 2);
        // A slot given again lets its earlier node go.
        ASSERT_TRUE(context.setNode(new CountedNode(13), 3));
        EXPECT_EQ(CountedNode::alive, 3);
        EXPECT_EQ(context.countFaceNodes(), 1);
        // The writer stamps what it places and appends.
        CountedNode* placed = new CountedNode(16);
        ASSERT_TRUE(context.placeNode(placed, 9));
        EXPECT_EQ(placed->nodeIndex, 9);
        CountedNode* appended = new CountedNode(18);
        EXPECT_EQ(context.appendNode(appended), 10);
        EXPECT_EQ(appended->nodeIndex, 10);
        EXPECT_EQ(context.nodeAt(10), appended);
    }
    EXPECT_EQ(CountedNode::alive, 0);
}

TEST(XtFileContext, LargeTablesKeepTheirNodesAndHoles)
{
    // Growths from a small table into large ones (a megabyte of slots and more lives in pages
    // of its own): every node stays at its index and every other slot stays empty.
    const int32_t indices[] = {1, 70000, 300000, 299999, 900000, 4000000};
    {
        SpTxtFILEcontext context;
        context.limitIndicesToFile(int64_t(1) << 30);
        context.nodeTable.growStep = 10;
        for (int32_t index : indices)
            ASSERT_TRUE(context.setNode(new CountedNode(29), index));
        EXPECT_EQ(CountedNode::alive, int(std::size(indices)));
        EXPECT_EQ(context.nodeTable.count, 4000001);
        int32_t filled = 0;
        for (int32_t i = 0; i < context.nodeTable.count; ++i)
            filled += context.nodeTable[i] != nullptr;
        EXPECT_EQ(filled, int32_t(std::size(indices)));
        for (int32_t index : indices)
            ASSERT_NE(context.nodeAt(index), nullptr) << index;
    }
    EXPECT_EQ(CountedNode::alive, 0);
}

TEST(XtFileContext, IndicesBeyondWhatTheFileCanHoldAreRefused)
{
    struct Case {
        int64_t fileSize;
        int32_t largest;
    };
    // A node takes four bytes at least; small files keep room for 65535 indices.
    const Case cases[] = {{100, 65535}, {262140, 65535}, {4000000, 1000000}, {int64_t(1) << 40, 2147483646}};
    for (const Case& c : cases) {
        SpTxtFILEcontext context;
        context.limitIndicesToFile(c.fileSize);
        EXPECT_EQ(context.largestIndex, c.largest) << c.fileSize;
    }
    SpTxtFILEcontext context;
    context.limitIndicesToFile(4000000);
    SpTrefHOLDER<SpTxtENTITY> node(new CountedNode(29));
    EXPECT_FALSE(context.setNode(node.get(), 1000001));
    EXPECT_FALSE(context.setNode(node.get(), 2000000000));
    EXPECT_FALSE(context.setNode(node.get(), -1));
    EXPECT_FALSE(context.setNode(node.get(), xtUnsetInt));
    EXPECT_EQ(context.nodeTable.allocated, 0);
    EXPECT_TRUE(context.setNode(node.get(), 1000000));
}

TEST(XtFileContext, TheTableGrowsToTheNodesTheFileForetells)
{
    struct Case {
        int64_t fileSize;
        int32_t index;
        int64_t bytesRead;
        int32_t allocated;  // after the node at the index is stored
    };
    const Case cases[] = {
        // 5,000 nodes in the first 50,000 of 1,000,000 bytes: 100,000 in the file, a tenth more.
        {1000000, 5000, 50000, 110000},
        // Few nodes read yet say little: the ordinary growth, here up to the index.
        {1000000, 100, 1000, 101},
        // Never beyond the largest index the file can hold (a quarter of its size).
        {400000, 5000, 5000, 100001},
        // A file read to its end has no more nodes to foretell.
        {1000000, 5000, 1000000, 5001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SpTxtFILEcontext context;
        context.limitIndicesToFile(c.fileSize);
        context.nodeTable.growStep = 10;
        context.planTableGrowth(c.index, c.bytesRead);
        SpTrefHOLDER<SpTxtENTITY> node(new CountedNode(29));
        ASSERT_TRUE(context.setNode(node.get(), c.index));
        EXPECT_EQ(context.nodeTable.allocated, c.allocated);
    }
}

TEST(XtFileContext, SummaryInTheLogAndInXtLog)
{
    xtSchemaLibrary = xttest::builtLibrary();
    ASSERT_TRUE(xtSchemaLibrary);
    SpTxtFILEcontext context;
    context.schema = xtSchemaLibrary->findSchema(13006, 0);
    context.schema->beginFile(1300166, 13006, 0);
    const auto folder = std::filesystem::temp_directory_path() / ("xt-summary-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A name outside ASCII: the log file is UTF-8.
    const std::string input = (folder / "pi\xC3\xA8" "ce.x_t").string();
    context.path = SpTwstr::fromUtf8(input);
    auto count = [&](int32_t code, int total, int top, int converted) {
        SpTpsNODEdef* entry = context.schema->entryFor(code);
        entry->totalInFile = total;
        for (int i = 0; i < top; ++i)
            context.countTopLevel(code);
        for (int i = 0; i < converted; ++i)
            context.countConverted(code);
    };
    count(50, 6, 0, 0);
    count(30, 12, 1, 1);
    count(12, 1, 1, 1);
    count(14, 6, 0, 6);
    // In the file's order: lines before planes, then bodies before faces; rows without nodes
    // (circles, assemblies, instances) are left out.
    const std::string expected = "\nFile: " + input + " Entity Processing Summary:\n" + std::string(78, '-') + "\n" +
                                 "Entity Type    Total in File      Top-Level      Converted Top-Level\n" +
                                 row("LINE", 12, 1, 1) + row("PLANE", 6, 0, 0) + "\n" +
                                 "Entity Type    Total in File      Top-Level      Total Converted     \n" +
                                 row("BODY", 1, 1, 1) + row("FACE", 6, 0, 6) + "\n";
    std::ostringstream text;
    SpTmsgLOG log(&text);
    context.writeSummary(log);
    EXPECT_EQ(text.str(), expected);

    qvxtest::LogToString messages;
    ASSERT_TRUE(context.writeSummaryFile());
    std::ifstream in(folder / "xt.log", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
    EXPECT_EQ(messages.str(), "[Info]:Done writing file " + (folder / "xt.log").string() + "\n");

    // A folder that cannot take the file: logged, false.
    context.path = SpTwstr::fromUtf8((folder / "missing" / "part.x_t").string());
    qvxtest::LogToString failure;
    EXPECT_FALSE(context.writeSummaryFile());
    EXPECT_EQ(failure.str(), "[Error]:Fail to open file " + (folder / "missing" / "xt.log").string() + " for output.\n");
    std::filesystem::remove_all(folder);
}

TEST(XtFileContext, WriterAssembliesNestAndCountTheirIds)
{
    SpTxtFILEcontext context;
    // The context holds the nodes; the current assembly is only pointed at.
    auto* outer = new SpTxtASSEMBLY;
    auto* inner = new SpTxtASSEMBLY;
    context.appendNode(outer);
    context.appendNode(inner);
    EXPECT_EQ(context.nextAssemblyId(), 0) << "no assembly yet";
    context.pushAssembly(outer);
    EXPECT_EQ(context.nextAssemblyId(), 1);
    EXPECT_EQ(context.nextAssemblyId(), 2);
    context.pushAssembly(inner);
    EXPECT_EQ(context.currentAssembly, inner);
    EXPECT_EQ(inner->outer, outer);
    EXPECT_EQ(outer->inner, inner);
    // Each assembly counts its own ids.
    EXPECT_EQ(context.nextAssemblyId(), 1);
    context.popAssembly();
    EXPECT_EQ(context.currentAssembly, outer);
    EXPECT_EQ(context.nextAssemblyId(), 3);
    EXPECT_EQ(outer->nodeIdCounter, 3);
    context.popAssembly();
    EXPECT_EQ(context.currentAssembly, nullptr);
    context.popAssembly();
    EXPECT_EQ(context.currentAssembly, nullptr);
}

TEST(XtFileContext, WriterBodiesChainAndForgetTheirAttributes)
{
    SpTxtFILEcontext context;
    SpTrefHOLDER<SpTxtBODY> first(new SpTxtBODY);
    SpTrefHOLDER<SpTxtBODY> second(new SpTxtBODY);
    SpTrefHOLDER<SpTxtATTRdef> colour(new SpTxtATTRdef);
    SpTrefHOLDER<SpTxtATTRdef> name(new SpTxtATTRdef);
    SpTrefHOLDER<SpTxtATTRIB> attribute(new SpTxtATTRIB);
    context.cachedDefinitions[0] = colour.get();
    context.cachedDefinitions[3] = name.get();

    EXPECT_EQ(context.nextBodyId(), 0) << "no body yet";
    context.setCurrentBody(first.get());
    EXPECT_EQ(first->previousBody, nullptr);
    for (int32_t id = 1; id <= 3; ++id) EXPECT_EQ(context.nextBodyId(), id);
    colour->bodyLink = attribute.get();
    name->bodyLink = attribute.get();

    context.setCurrentBody(second.get());
    EXPECT_EQ(context.currentBody, second.get());
    EXPECT_EQ(second->previousBody, first.get());
    EXPECT_EQ(first->nextBody, second.get());
    EXPECT_EQ(colour->bodyLink, nullptr);
    EXPECT_EQ(name->bodyLink, nullptr);
    // The new body numbers from 1; the first keeps the last number it gave.
    EXPECT_EQ(context.nextBodyId(), 1);
    EXPECT_EQ(first->nodeIdCounter, 3);
}

TEST(XtFileContext, TheLevelTableGoesWithTheContext)
{
    SpTdbMODEL model;
    SpTlayer* numbered = model.findOrAddLayer(u"12", 4);
    SpTlayer* named = model.findOrAddLayer(u"Gears", 4);
    {
        SpTxtFILEcontext context;
        context.levelTable = std::make_unique<SpTigesLEVELtable>(model.getLayers());
        EXPECT_EQ(levelOfLayer(context.levelTable.get(), numbered), 12);
        EXPECT_EQ(levelOfLayer(context.levelTable.get(), named), 13);
    }
    // The layers lose their level marks when the context goes.
    EXPECT_EQ(levelOfLayer(nullptr, numbered), 0);
    EXPECT_EQ(levelOfLayer(nullptr, named), 0);
}
