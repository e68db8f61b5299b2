// Polygon meshes written as XT: the nodes of small meshes counted by hand, and the files read back
// through our XT reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>

#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "support/LogCapture.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtTOPOLOGY.h"
#include "xt/XtModelConversion.h"
#include "xt/XtReadFile.h"
#include "xt/XtWriteFile.h"

namespace fs = std::filesystem;

namespace {

// Corner pool shared by the indexed cases. meshPolygon copies all six points whichever the indices
// name, so the vertex counts expected below also show that unused points give no vertices: the
// tetrahedron names 0 to 3 and expects 4.
const double kPoints[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};

// Facets are runs of indices into kPoints, each ended by -1; 0, 1, 2, -1 is one triangle.
SpTdbPOLYGON* meshPolygon(SpTdbMODEL& model, std::initializer_list<int32_t> indices)
{
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    SpTpolyMESH& mesh = polygon->indexedMesh();
    for (const auto& p : kPoints)
        for (double c : p) mesh.coords.append(c);
    for (int32_t i : indices) mesh.indices.append(i);
    return polygon;
}

// Tallies from both ends of the trip: the node, region and fin counts, solidsWritten and firstNode
// come from the graph before it is written, bodiesRead and facesRead from the model converted out
// of the file.
struct Written {
    std::map<int32_t, int32_t> nodes; // by type code
    std::map<char, int32_t> regions;
    int32_t finsAlong = 0, finsAgainst = 0;
    int32_t solidsWritten = 0, firstNode = 0;
    int32_t bodiesRead = 0, facesRead = 0;
};

// The polygons written into one file and read back.
Written writeAndRead(SpTdbPOLYGON* const* polygons, int32_t n, const fs::path& file)
{
    Written w;
    qvxtest::LogToString quiet;
    {
        // The inner scope closes the stream, flushing the file, before it is opened again for
        // reading, and the second context starts empty, so nothing read back can come from the
        // written graph.
        SpTxtFILEcontext context;
        collectXtTopNodes(context, nullptr, 0, polygons, n, nullptr);
        for (int32_t i = 0; i < context.nodeTable.count; ++i) {
            SpTxtENTITY* node = context.nodeTable[i];
            // Slots of the node table may be null; the index still counts them, so i == 1 below
            // means node 1 itself.
            if (!node) continue;
            ++w.nodes[node->typeCode];
            if (node->typeCode == 19) ++w.regions[char(static_cast<SpTxtREGION*>(node)->type)];
            if (i == 1) w.firstNode = node->typeCode;
            if (node->typeCode == 12) w.solidsWritten += static_cast<SpTxtBODY*>(node)->bodyType == 1 ? 1 : 0;
            if (node->typeCode == 17) ++(static_cast<SpTxtHEDGE*>(node)->sense == 0 ? w.finsAlong : w.finsAgainst);
        }
        std::ofstream out(file);
        EXPECT_TRUE(writeXtTransmitFile(context, out, SpTwstr::fromUtf8(file.string()).text(), 15));
    }
    SpTxtFILEcontext context;
    EXPECT_TRUE(readXtFile(context, SpTwstr::fromUtf8(file.string()).text()));
    SpTdbMODEL model;
    SpTgenLIST<SpTdbTOPent*> made;
    convertXtModel(&model, context, nullptr, made);
    // The list is a ring: the last item's next is the head again, which ends the walk.
    for (auto* item = made.head; item; item = item->next == made.head ? nullptr : item->next) {
        if (item->value->type != kTypeBody) continue;
        auto* body = static_cast<SpTdbBODY*>(item->value);
        ++w.bodiesRead;
        w.facesRead += body->countFaces();
    }
    return w;
}

fs::path scratch(const char* name)
{
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    return fs::temp_directory_path() / ("qvx-xtmesh-" + std::to_string(::getpid()) + "-" + name);
}

} // namespace

TEST(XtMeshWriter, IndexedMeshesGiveSharedEdgesAndFanVertices)
{
    struct Case {
        const char* what;
        std::initializer_list<int32_t> indices;
        // Each edge expects two fins, so along + against is twice edges in each row: 6 + 4 = 2 * 5
        // for the opposite orientation.
        int32_t faces, edges, vertices, along, against;
        std::map<char, int32_t> regions;
        bool solid;
    };
    // Sharing stops where more than two facets or separate fans meet. The bow tie names five
    // points but expects six vertices, point 0 once per fan. With three facets on one edge, two
    // pair up (5 edges, 4 vertices) and the third stands alone (3 and 3), giving 8 and 7.
    const Case cases[] = {
        {"closed tetrahedron", {0, 2, 1, -1, 0, 1, 3, -1, 1, 2, 3, -1, 2, 0, 3, -1}, 4, 6, 4, 6, 6, {{'V', 1}, {'S', 1}}, true},
        // One shared edge with two fins, four boundary edges with a loop fin and a partner each.
        {"two triangles on one edge", {0, 1, 2, -1, 1, 0, 5, -1}, 2, 5, 4, 5, 5, {{'V', 1}}, false},
        // Both run 0 -> 1 along the shared edge: both its fins run along it.
        {"two triangles of opposite orientation", {0, 1, 2, -1, 0, 1, 5, -1}, 2, 5, 4, 6, 4, {{'V', 1}}, false},
        {"bow tie", {0, 1, 2, -1, 0, 4, 5, -1}, 2, 6, 6, 6, 6, {{'V', 1}}, false},
        {"three facets on one edge", {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 5, -1}, 3, 8, 7, 8, 8, {{'V', 1}}, false},
        {"degenerate and empty runs left out", {0, 2, 1, -1, 0, 0, 3, -1, -1, 0, 1, 3, -1}, 2, 5, 4, 5, 5, {{'V', 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTdbMODEL model;
        SpTdbPOLYGON* polygon = meshPolygon(model, c.indices);
        const Written w = writeAndRead(&polygon, 1, scratch("mesh.x_t"));
        EXPECT_EQ(w.nodes.at(12), 1);
        EXPECT_EQ(w.nodes.at(14), c.faces);
        EXPECT_EQ(w.nodes.at(16), c.edges);
        EXPECT_EQ(w.nodes.at(18), c.vertices);
        EXPECT_EQ(w.finsAlong, c.along);
        EXPECT_EQ(w.finsAgainst, c.against);
        // Whole maps are compared, so an open mesh that gained an 'S' region would fail.
        EXPECT_EQ(w.regions, c.regions);
        EXPECT_EQ(w.bodiesRead, 1);
        EXPECT_EQ(w.facesRead, c.faces);
        EXPECT_EQ(w.solidsWritten, c.solid ? 1 : 0);
    }
    fs::remove(scratch("mesh.x_t"));
}

// A facet list of ten goes out as ten one-face bodies, each with its own edges and vertices.
TEST(XtMeshWriter, AFacetListOfTenGivesTenBodies)
{
    SpTdbMODEL model;
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    SpTfacetLIST list;
    const double up[3] = {0, 0, 1};
    for (int i = 0; i < 10; ++i) {
        // Triangles start 2 apart and are 1 wide, so no two touch: 10 * 3 gives the 30 edges and
        // 30 vertices below.
        const double x = 2.0 * i;
        const double triangle[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
        ASSERT_TRUE(addFacet(list, triangle, 3, up));
    }
    polygon->setFacetList(list);
    const Written w = writeAndRead(&polygon, 1, scratch("list.x_t"));
    // Removed before the checks, since nodes.at throws when a type is absent and would leave the
    // file behind.
    fs::remove(scratch("list.x_t"));
    EXPECT_EQ(w.firstNode, 74);
    EXPECT_EQ(w.nodes.at(12), 10);
    EXPECT_EQ(w.nodes.at(16), 30);
    EXPECT_EQ(w.nodes.at(18), 30);
    EXPECT_EQ(w.bodiesRead, 10);
    EXPECT_EQ(w.facesRead, 10);
}
