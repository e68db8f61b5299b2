// Polygon drawing recorded through the drawing hooks: primitive switches per change of facet
// kind, open and shared edges once each, outlines, and pick names equal to facet numbers.
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "tessellation/PolygonDrawing.h"
#include "tessellation/TessellationDrawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the hooks saw: "b4" begin of kind 4, "n" normal, "v" vertex, "e" end, "#3" name 3,
// "a2:4" a vertex array of kind 2 with 4 points.
std::vector<std::string> events;

// Swaps the global drawing hooks for ones that append a short string per call to events, so the
// tests can compare whole drawings as lists or count single calls. The constructor empties events
// and the destructor puts the earlier hooks back, so a recorder must live through every drawing a
// test looks at. Within one recorder, a test clears events itself before the next drawing.
class SpTdrawRECORDER {
public:
    SpTdrawRECORDER()
    {
        events.clear();
        // Must come before the assignments below, or the destructor would restore the recording
        // hooks.
        saved = tessDrawHooks;
        tessDrawHooks.begin = [](int kind) { events.push_back("b" + std::to_string(kind)); };
        tessDrawHooks.normal = [](const double*) { events.push_back("n"); };
        tessDrawHooks.vertex = [](const double*) { events.push_back("v"); };
        tessDrawHooks.end = [] { events.push_back("e"); };
        tessDrawHooks.loadNames = [](const uint32_t* names, int count) {
            for (int i = 0; i < count; ++i) events.push_back("#" + std::to_string(names[i]));
        };
        tessDrawHooks.drawArray = [](int kind, const double*, int count) {
            events.push_back("a" + std::to_string(kind) + ":" + std::to_string(count));
        };
    }
    ~SpTdrawRECORDER() { tessDrawHooks = saved; }

private:
    SpTtessDRAWhooks saved;
};

int countOf(const std::string& event)
{
    int n = 0;
    for (const std::string& e : events) n += e == event;
    return n;
}

// Facets T T Q Q T over a strip of squares, as a mesh and as a facet list.
void mixedStrip(SpTpolyMESH& mesh)
{
    // Point (x, y) gets index 2x + y, so the square starting at x has corners 2x, 2x+2, 2x+3, 2x+1
    // counter-clockwise; for x = 1 that is 2, 4, 5, 3.
    for (int x = 0; x <= 5; ++x)
        for (int y = 0; y <= 1; ++y) {
            mesh.coords.append(x);
            mesh.coords.append(y);
            mesh.coords.append(0.0);
        }
    // Each run ends in -1: the first square as two triangles, two whole squares, then half of the
    // fourth.
    const std::vector<int32_t> runs = {0, 2, 3, -1, 0, 3, 1, -1, 2, 4, 5, 3, -1, 4, 6, 7, 5, -1, 6, 8, 9, -1};
    for (int32_t i : runs) mesh.indices.append(i);
}

TEST(PolygonDrawing, OnePrimitiveSwitchPerChangeOfFacetKind)
{
    SpTpolyMESH mesh;
    mixedStrip(mesh);
    SpTdrawRECORDER recorder;
    drawMeshFacets(mesh);
    // Five facets, five normals. A facet's normal is sent before the switch of primitive, so at a
    // change of kind "n" stands ahead of "e" and "b7", and the vertices follow the new begin
    // directly.
    const std::vector<std::string> expected = {"b4", "n", "v", "v", "v", "n", "v", "v", "v", "n", "e", "b7", "v", "v", "v", "v",
                                               "n", "v", "v", "v", "v", "n", "e", "b4", "v", "v", "v", "e"};
    EXPECT_EQ(events, expected);

    SpTfacetLIST list;
    SpTfacetGEOMiter walker(&mesh);
    while (const SpTfacetREC* f = nextFacetGeometry(walker)) addFacet(list, &f->corner[0][0], facetCornerCount(*f), nullptr);
    events.clear();
    drawFacetListFacets(list);
    // The triangles lie on either side of the quads, so their kind is begun twice and the quads'
    // once.
    EXPECT_EQ(countOf("b4"), 2);
    EXPECT_EQ(countOf("b7"), 1);
    EXPECT_EQ(countOf("v"), 3 + 3 + 4 + 4 + 3);
    events.clear();
    drawFacetListOutlines(list);
    EXPECT_EQ(events, (std::vector<std::string>{"a2:3", "a2:3", "a2:4", "a2:4", "a2:3"}));
}

TEST(PolygonDrawing, EdgesAndPickNamesOfBothRepresentations)
{
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    std::unique_ptr<SpTpolyMESH> cube(makeBoxMesh(a, b));
    SpTdrawRECORDER recorder;
    drawMeshOpenEdges(*cube);
    EXPECT_EQ(events, (std::vector<std::string>{"b1", "e"})) << "a closed mesh has no open edge";
    events.clear();
    drawMeshSharedEdges(*cube);
    // Twelve edges of two ends each, 24 in all; drawing every edge from both its faces would give
    // 48.
    EXPECT_EQ(countOf("v"), 2 * 12);

    SpTpolyMESH quad;
    for (double c : {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) quad.coords.append(c);
    for (int32_t i : {0, 1, 2, 3, -1}) quad.indices.append(i);
    events.clear();
    drawMeshOpenEdges(quad);
    // All four sides belong to a single facet, so each is open and none is shared.
    EXPECT_EQ(countOf("v"), 8);
    events.clear();
    drawMeshSharedEdges(quad);
    EXPECT_EQ(countOf("v"), 0);

    SpTdbMODEL model;
    auto* polygon = new SpTdbPOLYGON(&model, nullptr);
    SpTpolyMESH strip;
    mixedStrip(strip);
    polygon->setIndexedMesh(strip);
    events.clear();
    drawPolygonForPick(*polygon, true);
    std::vector<std::string> names;
    for (const std::string& e : events)
        if (e[0] == '#') names.push_back(e);
    EXPECT_EQ(names, (std::vector<std::string>{"#0", "#1", "#2", "#3", "#4"}));
    // The same two quads shared one begin in the facet drawing above; for picking each needs its
    // own, so that its name can be loaded between primitives.
    EXPECT_EQ(countOf("b7"), 2) << "each facet its own primitive";

    SpTfacetLIST list;
    for (int n = 0; n < 3; ++n) {
        const double c[9] = {double(n), 0, 0, double(n + 1), 0, 0, double(n), 1, 0};
        addFacet(list, c, 3, nullptr);
    }
    // The list takes over from the mesh as what is drawn, so the names below run to 2 rather than
    // 4.
    polygon->setFacetList(list);
    events.clear();
    drawPolygonForPick(*polygon, true);
    names.clear();
    for (const std::string& e : events)
        if (e[0] == '#') names.push_back(e);
    EXPECT_EQ(names, (std::vector<std::string>{"#0", "#1", "#2"}));
    events.clear();
    drawPolygonList(*polygon, 2);
    // Nothing at all is sent, not even the bare begin and end that the closed cube's open edges
    // gave.
    EXPECT_TRUE(events.empty()) << "a facet list has no shared-edge list";
    events.clear();
    drawPolygonForPick(*polygon, false);
    EXPECT_EQ(countOf("#0"), 0);
}

} // namespace
