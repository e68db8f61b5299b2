// Whole transmit files written by hand (tests/xt/data, with the node counts beside them in
// counts.tsv), read in text and as binary twins that the test encoder makes from the text by
// the schema: the counts, the links between fins, edges and faces, and the geometry that the
// files' sizes give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "XtTestFiles.h"
#include "foundation/SpTstr.h"
#include "support/LogCapture.h"
#include "xt/SpTpsLIBRARY.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtTOPOLOGY.h"
#include "xt/XtReadFile.h"

namespace fs = std::filesystem;

namespace {

const fs::path dataFolder = fs::path(QVX_TEST_SOURCE_DIR) / "data";

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Expected {
    std::string file;
    std::map<int32_t, int32_t> counts;
};

// counts.tsv: a file name, then the counts of bodies, regions, shells, faces, loops, fins,
// edges, vertices, assemblies, instances and transformations.
std::vector<Expected> expectedCounts()
{
    const int32_t codes[] = {12, 19, 13, 14, 15, 17, 16, 18, 10, 11, 100};
    std::vector<Expected> out;
    std::ifstream in(dataFolder / "counts.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Expected e;
        fields >> e.file;
        for (int32_t code : codes) fields >> e.counts[code];
        out.push_back(e);
    }
    return out;
}

class XtFixtureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("xt-fixtures-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        xtSchemaLibrary.reset();
    }

    // Reads the bytes under the name; the context is filled and resolved.
    bool read(SpTxtFILEcontext& context, const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return readXtFile(context, SpTwstr::fromUtf8((folder / name).string()).text());
    }

    fs::path folder;
};

std::map<int32_t, int32_t> countByCode(const SpTxtFILEcontext& context)
{
    std::map<int32_t, int32_t> out;
    for (int32_t i = 0; i < context.nodeTable.count; ++i)
        if (context.nodeTable[i]) ++out[context.nodeTable[i]->typeCode];
    return out;
}

template <class T>
std::vector<T*> nodesOf(const SpTxtFILEcontext& context)
{
    std::vector<T*> out;
    for (int32_t i = 0; i < context.nodeTable.count; ++i)
        if (auto* n = dynamic_cast<T*>(context.nodeTable[i])) out.push_back(n);
    return out;
}

// The links every body of the files must have once resolved.
void expectSoundTopology(const SpTxtFILEcontext& context)
{
    for (SpTxtEDGE* edge : nodesOf<SpTxtEDGE>(context)) {
        auto* fin = edge->halfedge.as<SpTxtHEDGE>();
        ASSERT_TRUE(fin);
        EXPECT_EQ(fin->edge.node(), edge);
        auto* other = fin->other.as<SpTxtHEDGE>();
        ASSERT_TRUE(other);
        EXPECT_EQ(other->other.node(), fin);
        EXPECT_NE(fin->sense, other->sense);
        // An edge without a curve of its own takes it from its fins'.
        EXPECT_TRUE(edge->curve.node() || (fin->curve.node() && other->curve.node()));
    }
    for (SpTxtLOOP* loop : nodesOf<SpTxtLOOP>(context)) {
        // Round the loop and back to its first fin.
        auto* first = loop->halfedge.as<SpTxtHEDGE>();
        ASSERT_TRUE(first);
        auto* fin = first;
        int32_t steps = 0;
        do {
            EXPECT_EQ(fin->forward.as<SpTxtHEDGE>()->backward.node(), fin);
            fin = fin->forward.as<SpTxtHEDGE>();
        } while (fin && fin != first && ++steps < 100);
        EXPECT_EQ(fin, first);
    }
    for (SpTxtFACE* face : nodesOf<SpTxtFACE>(context)) {
        EXPECT_TRUE(face->surface.node());
        EXPECT_TRUE(face->loop.node());
        EXPECT_EQ(face->sense, 0);
    }
}

} // namespace

TEST_F(XtFixtureFiles, HandWrittenFilesResolveToTheirCounts)
{
    const auto expected = expectedCounts();
    ASSERT_EQ(expected.size(), 13u);
    for (const Expected& e : expected) {
        const std::string text = readBytes(dataFolder / e.file);
        ASSERT_FALSE(text.empty()) << e.file;
        struct Form {
            std::string name;
            std::string bytes;
        };
        const std::string stem = e.file.substr(0, e.file.find('.'));
        const Form forms[] = {{e.file, text},
                              {stem + ".x_b", xttest::binaryTwin(text, xttest::BinaryEncoder::b)},
                              {stem + ".xmt_bin", xttest::binaryTwin(text, xttest::BinaryEncoder::plusPs)}};
        for (const Form& form : forms) {
            SCOPED_TRACE(form.name);
            qvxtest::LogToString log;
            SpTxtFILEcontext context;
            ASSERT_TRUE(read(context, form.name, form.bytes)) << log.str();
            EXPECT_NE(log.str().find("Parsing done."), std::string::npos);
            EXPECT_EQ(log.str().find("[Warning]"), std::string::npos) << log.str();
            auto counts = countByCode(context);
            for (const auto& [code, n] : e.counts) EXPECT_EQ(counts[code], n) << "type " << code;
            expectSoundTopology(context);
        }
    }
}

TEST_F(XtFixtureFiles, GeometryIsWhereTheFilesPutIt)
{
    // The block spans 0.01 x 0.02 x 0.03 m from the origin.
    SpTxtFILEcontext block;
    ASSERT_TRUE(read(block, "block.x_t", readBytes(dataFolder / "block.x_t")));
    double low[3] = {1, 1, 1}, high[3] = {-1, -1, -1};
    for (SpTxtVERTEX* vertex : nodesOf<SpTxtVERTEX>(block)) {
        auto* point = vertex->point.as<SpTxtPOINT>();
        ASSERT_TRUE(point);
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], point->pvec[i]);
            high[i] = std::max(high[i], point->pvec[i]);
        }
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(low[i], 0.0);
    EXPECT_EQ(high[0], 0.01);
    EXPECT_EQ(high[1], 0.02);
    EXPECT_EQ(high[2], 0.03);
    EXPECT_EQ(nodesOf<SpTxtPLANE>(block).size(), 6u);
    auto* body = dynamic_cast<SpTxtBODY*>(block.nodeAt(1));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->bodyType, 1);

    // The cylinder: radius 0.005 about z, ends at 0 and 0.01.
    SpTxtFILEcontext cylinder;
    ASSERT_TRUE(read(cylinder, "cylinder.x_t", readBytes(dataFolder / "cylinder.x_t")));
    const auto sides = nodesOf<SpTxtCYLINDER>(cylinder);
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides[0]->radius, 0.005);
    EXPECT_EQ(sides[0]->axis[2], 1.0);
    std::vector<double> heights;
    for (SpTxtCIRCLE* circle : nodesOf<SpTxtCIRCLE>(cylinder)) {
        EXPECT_EQ(circle->radius, 0.005);
        heights.push_back(circle->centre[2]);
    }
    std::sort(heights.begin(), heights.end());
    EXPECT_EQ(heights, (std::vector<double>{0.0, 0.01}));

    // The assembly at index 1 places the block at 0 and 0.05 along x.
    SpTxtFILEcontext assembly;
    ASSERT_TRUE(read(assembly, "assembly.x_t", readBytes(dataFolder / "assembly.x_t")));
    auto* root = dynamic_cast<SpTxtASSEMBLY*>(assembly.nodeAt(1));
    ASSERT_TRUE(root);
    std::vector<double> moves;
    for (auto* instance = root->subInstance.as<SpTxtINSTANCE>(); instance;
         instance = instance->nextInPart.as<SpTxtINSTANCE>()) {
        EXPECT_TRUE(dynamic_cast<SpTxtBODY*>(instance->part.node()));
        auto* transform = instance->transform.as<SpTxtXFORM>();
        ASSERT_TRUE(transform);
        EXPECT_EQ(transform->rotationMatrix[0][0], 1.0);
        moves.push_back(transform->translationVector[0]);
        if (moves.size() > 2) break;
    }
    EXPECT_EQ(moves, (std::vector<double>{0.0, 0.05}));
}
