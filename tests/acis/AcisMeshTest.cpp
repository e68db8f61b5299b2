// Polygon meshes as kernel bodies, counted by hand and checked by ezdxf and by our own SAT
// reader; model groups as kernel groups read back with the same members.
#include "acis/AcisGroup.h"
#include "acis/AcisMesh.h"
#include "acis/AcisModelExport.h"
#include "acis/AcisReadFile.h"
#include "acis/SpTacisLIST.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTstr.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "platform/kernel/Kernel.h"
#include "support/LogCapture.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Turns polygon meshes and model groups into kernel entities and checks the outcome by counting
// topology in memory and by writing SAT files that are read back. This guard brings up the
// algorithm hooks and the kernel and ends the kernel's use when it goes; each test declares it
// first, so the models declared after it are destroyed before that happens. Meshes come from six
// shared points and an index list in which -1 ends a facet. The conversion runs on them, and the
// helpers then count entities, walk the loops or save the body.
struct Kernel {
    Kernel()
    {
        installAlgorithmHooks();
        startAcisKernel();
    }
    ~Kernel() { finishAcisUse(); }
};

// Corners of a unit tetrahedron and two more points beyond it.
const double kPoints[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};

// All six points go in whichever ones the indices use, so the vertex counts also show that unused
// points make no vertices. Coordinates are stored flat: index 5 stands for coords 15 to 17.
SpTdbPOLYGON* meshPolygon(SpTdbMODEL& model, std::initializer_list<int32_t> indices, const char16_t* name = nullptr)
{
    auto* polygon = new SpTdbPOLYGON(&model, name);
    SpTpolyMESH& mesh = polygon->indexedMesh();
    for (const auto& p : kPoints)
        for (double c : p) mesh.coords.append(c);
    for (int32_t i : indices) mesh.indices.append(i);
    return polygon;
}

// The face, edge and vertex getters share one signature, so one helper serves all three. The list
// holds an entity once however often it is added, so an edge between two faces counts as one.
int countOf(ENTITY* e, outcome (*get)(ENTITY*, ENTITY_LIST&, int, AcisOptions*))
{
    ENTITY_LIST list;
    get(e, list, 0, nullptr);
    return list.count();
}

// Every coedge ends where the next one of its loop starts; how many faces are double-sided.
bool loopsChain(BODY* body, int* doubleSided)
{
    ENTITY_LIST faces;
    api_get_faces(body, faces);
    *doubleSided = 0;
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        *doubleSided += face->sides() == DOUBLE_SIDED ? 1 : 0;
        COEDGE* first = face->loop()->start();
        COEDGE* c = first;
        // The coedges of a loop form a ring, so the end test sits at the bottom; at the top it
        // would stop before the first coedge was checked.
        do {
            // Vertices are compared as pointers, so two separate vertices at the same place count
            // as a break. After a break, doubleSided covers only the faces visited so far.
            if (c->end() != c->next()->start()) return false;
            c = c->next();
        } while (c != first);
    }
    return true;
}

std::string saveSat(ENTITY* entity, const fs::path& path)
{
    SpTacisLIST holder;
    holder.entities.add(entity, 1);
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_TRUE(holder.save(f, true));
    // Closed before the script starts, so that it finds the whole file. The file stays on disk for
    // the caller to read again and remove, and stderr is joined to the returned output so that a
    // script error shows in the test message.
    std::fclose(f);
    return qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                             "/../platform/kernel/ezdxf_peer.py read " + path.string() + " 2>&1");
}

// A missing interpreter and a missing module both give a non-zero status, so either one skips the
// ezdxf check.
bool haveEzdxf() { return std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") == 0; }

// The process id keeps test runs going on at the same time apart; within one process the same name
// gives the same path.
fs::path scratch(const char* name)
{
    return fs::temp_directory_path() / ("qvx-mesh-" + std::to_string(::getpid()) + "-" + name);
}

} // namespace

TEST(AcisMesh, IndexedMeshesBecomeBodiesWithSharedEdgesAndFanVertices)
{
    Kernel kernel;
    struct Case {
        const char* what;
        std::initializer_list<int32_t> indices;
        int faces, edges, vertices, doubleSided;
    };
    // Counts follow from the sides. The tetrahedron has 4 * 3 = 12 sides, each edge used twice, so
    // 6 edges, and being closed it has no double-sided face. Two triangles on one edge have 6 - 1
    // = 5 edges and 4 vertices. The bow tie shares no edge, so it keeps 6, and its 5 points give 6
    // vertices. A third facet on an edge adds 3 edges and 3 vertices to the pair's 5 and 4, giving
    // 8 and 7.
    const Case cases[] = {
        {"closed tetrahedron", {0, 2, 1, -1, 0, 1, 3, -1, 1, 2, 3, -1, 2, 0, 3, -1}, 4, 6, 4, 0},
        {"two triangles on one edge", {0, 1, 2, -1, 1, 0, 5, -1}, 2, 5, 4, 2},
        // Both run 0 -> 1 along their shared edge: the loops still chain.
        {"two triangles of opposite orientation", {0, 1, 2, -1, 0, 1, 5, -1}, 2, 5, 4, 2},
        {"bow tie: vertex 0 splits in two", {0, 1, 2, -1, 0, 4, 5, -1}, 2, 6, 6, 2},
        // The third facet on edge 0-1 gets an edge of its own, and its own vertices at 0 and 1.
        {"three facets on one edge", {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 5, -1}, 3, 8, 7, 3},
        {"a repeated index and an empty run are left out", {0, 2, 1, -1, 0, 0, 3, -1, -1, 0, 1, 3, -1}, 2, 5, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTdbMODEL model;
        SpTdbPOLYGON* polygon = meshPolygon(model, c.indices, u"Mesh");
        // Capture starts before the conversion, so that its message about facets left out lands in
        // the log checked below.
        qvxtest::LogToString log;
        BODY* body = polygonToAcisBody(*polygon, nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(countOf(body, api_get_faces), c.faces);
        EXPECT_EQ(countOf(body, api_get_edges), c.edges);
        EXPECT_EQ(countOf(body, api_get_vertices), c.vertices);
        int doubleSided = 0;
        EXPECT_TRUE(loopsChain(body, &doubleSided));
        EXPECT_EQ(doubleSided, c.doubleSided);
        EXPECT_EQ(getNameAttribute(body, "SpT_Name"), u"Mesh");
        // Checked both ways: the message must appear when the body has fewer faces than the mesh
        // has facets, and must be absent when none was dropped.
        EXPECT_EQ(log.str().find("facets left out") != std::string::npos, c.faces < facetCount(polygon->indexedMesh()))
            << log.str();
        api_del_entity(body);
    }
}

TEST(AcisMesh, FacetListsGiveFacesOfTheirOwn)
{
    Kernel kernel;
    SpTdbMODEL model;
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    SpTfacetLIST list;
    // The quad lies at z = 0 and the triangle at z = 1, so they have no corner in common: 4 + 3 =
    // 7 edges and as many vertices. Both run counterclockwise seen from above, in agreement with
    // the normal given to addFacet.
    const double quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const double triangle[9] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    const double up[3] = {0, 0, 1};
    ASSERT_TRUE(addFacet(list, quad, 4, up));
    ASSERT_TRUE(addFacet(list, triangle, 3, up));
    polygon->setFacetList(list);
    BODY* body = polygonToAcisBody(*polygon, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(countOf(body, api_get_faces), 2);
    EXPECT_EQ(countOf(body, api_get_edges), 7);
    EXPECT_EQ(countOf(body, api_get_vertices), 7);
    int doubleSided = 0;
    EXPECT_TRUE(loopsChain(body, &doubleSided));
    EXPECT_EQ(doubleSided, 2);
    // An unnamed polygon carries the name every unnamed entity gives.
    EXPECT_EQ(getNameAttribute(body, "SpT_Name"), std::u16string(polygon->getName()));
    api_del_entity(body);
    // This mesh still has its six points but no facet, and the conversion answers with null, not
    // with an empty body.
    SpTdbPOLYGON* empty = meshPolygon(model, {});
    EXPECT_EQ(polygonToAcisBody(*empty, nullptr), nullptr);
}

// ezdxf reads the faces of both a consistent pair and a pair of opposite orientation, and so does
// our own reader.
TEST(AcisMesh, OppositelyOrientedFacetsReadBackInEzdxfAndOurReader)
{
    Kernel kernel;
    const struct {
        std::initializer_list<int32_t> indices;
    } cases[] = {{{0, 1, 2, -1, 1, 0, 5, -1}}, {{0, 1, 2, -1, 0, 1, 5, -1}}};
    for (const auto& c : cases) {
        SpTdbMODEL model;
        SpTdbPOLYGON* polygon = meshPolygon(model, c.indices);
        BODY* body = polygonToAcisBody(*polygon, nullptr);
        ASSERT_NE(body, nullptr);
        const fs::path path = scratch("pair.sat");
        const std::string peer = saveSat(body, path);
        // The space after the 2 keeps a count such as 20 from matching. Without ezdxf only this
        // check is skipped; our own reader is tested either way.
        if (haveEzdxf()) EXPECT_NE(peer.find("faces 2 "), std::string::npos) << peer;
        SpTdbMODEL back;
        SpTgenLIST<SpTdbTOPent*>* made = nullptr;
        bool f1 = false, f2 = false;
        ASSERT_TRUE(readAcisFile(&back, SpTwstr::fromUtf8(path.string()).text(), u"sat", made, f1, f2, nullptr));
        int32_t faces = 0;
        // Faces are summed over all bodies read, so the check does not depend on how many bodies
        // the reader makes of the pair.
        for (int32_t i = 0; i < back.entities.count; ++i)
            if (auto* b = dynamic_cast<SpTdbBODY*>(back.entities.items[i])) faces += b->countFaces();
        EXPECT_EQ(faces, 2);
        delete made;
        fs::remove(path);
    }
}

// Groups come back through our reader with the members they went out with: a group inside a
// group converted on the spot, and a group that holds itself entered once with a warning.
TEST(AcisGroups, ModelGroupsReadBackWithTheirMembers)
{
    Kernel kernel;
    SpTdbMODEL model;
    SpTdbPOLYGON* tetra = meshPolygon(model, {0, 2, 1, -1, 0, 1, 3, -1, 1, 2, 3, -1, 2, 0, 3, -1}, u"Tetra");
    auto* tip = new SpTdbTOPpt(5, 5, 5, &model, u"Tip");
    auto* outer = new SpTdbGROUP(&model.names, u"Outer", 4);
    auto* inner = new SpTdbGROUP(&model.names, u"Inner", 4);
    inner->addMember(tip);
    outer->addMember(tetra);
    outer->addMember(inner);
    // The outer group now has three members, and this one is dropped on the way out, which is why
    // two are expected back.
    outer->addMember(outer);
    // The outer group comes first, so the inner one is converted inside it.
    model.addGroup(outer);
    model.addGroup(inner);
    const fs::path path = scratch("groups.sat");
    qvxtest::LogToString log;
    ASSERT_TRUE(writeAcisModelFile(&model, SpTwstr::fromUtf8(path.string()).text()));
    EXPECT_NE(log.str().find("A group that holds itself"), std::string::npos) << log.str();

    SpTdbMODEL back;
    SpTgenLIST<SpTdbTOPent*>* made = nullptr;
    bool f1 = false, f2 = false;
    ASSERT_TRUE(readAcisFile(&back, SpTwstr::fromUtf8(path.string()).text(), u"sat", made, f1, f2, nullptr));
    delete made;
    fs::remove(path);
    ASSERT_EQ(back.countGroups(), 2);
    SpTdbGROUP* outerBack = nullptr;
    SpTdbGROUP* innerBack = nullptr;
    SpTrefLIST<SpTdbTOPent>& groups = back.getGroups();
    // The list is a ring: the walk ends when the next node is the head again, and an empty list
    // has no head to start from.
    for (auto* n = groups.head; n; n = n->next == groups.head ? nullptr : n->next) {
        // Any name other than Outer lands in innerBack, so the inner group's name is checked
        // separately below.
        auto* g = static_cast<SpTdbGROUP*>(n->value);
        (std::u16string(g->getName()) == u"Outer" ? outerBack : innerBack) = g;
    }
    ASSERT_NE(outerBack, nullptr);
    ASSERT_NE(innerBack, nullptr);
    EXPECT_EQ(std::u16string(innerBack->getName()), u"Inner");
    ASSERT_EQ(outerBack->members.count, 2);
    // Compared as pointers: the nested member must be the very group listed in the model, not a
    // second copy of it.
    EXPECT_EQ(outerBack->members[1], innerBack);
    // The mesh went out as a kernel body, so it returns as a body and not as a polygon, still
    // under its own name.
    EXPECT_EQ(outerBack->members[0]->type, kTypeBody);
    EXPECT_EQ(std::u16string(outerBack->members[0]->getName()), u"Tetra");
    ASSERT_EQ(innerBack->members.count, 1);
    EXPECT_EQ(innerBack->members[0]->type, kTypePoint);
}
