// Edge sharing and vertex fans of an indexed mesh, built once for the writers that turn a mesh
// into kernel or XT topology: which facets share each edge, and which facets around a vertex are
// joined through shared edges (one topological vertex per such fan).
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class SpTpolyMESH;

// The first two facets that use an edge (-1 when none), and the vertex the first one leaves the
// edge from: a later facet runs along the edge when it leaves from the same vertex.
struct MeshEdgeUse {
    int32_t first = -1;
    int32_t second = -1;
    int32_t startVertex = -1;
    int32_t endVertex = -1;
};

class MeshFanMap {
public:
    // Longer runs are no facet the mesh builders make; they are left out rather than scanned for
    // repeats corner against corner.
    static constexpr int32_t longestRun = 64;

    explicit MeshFanMap(const SpTpolyMESH& mesh);
    // The same over an index list of its own (runs closed by -1) naming vertices 0 to vertexCount-1.
    MeshFanMap(int32_t vertexCount, const int32_t* indices, int32_t indexCount);

    // Facets are numbered by their runs in the index list, empty runs included.
    int32_t facetCount() const { return int32_t(runStarts.size()); }
    int32_t runStart(int32_t facet) const { return runStarts[std::size_t(facet)]; }
    int32_t runLength(int32_t facet) const { return runLengths[std::size_t(facet)]; }
    // False for a facet left out: an empty or short run, an index outside the vertices or
    // repeated within the run, or a corner whose fans did not fit its vertex's range.
    bool usable(int32_t facet) const { return runLengths[std::size_t(facet)] > 0 && !dropped[std::size_t(facet)]; }
    int32_t unusableCount() const;

    // The edge leaving the facet's corner k (k from 0), as an index into edge().
    int32_t edgeAt(int32_t facet, int32_t k) const { return cornerEdges[std::size_t(runStart(facet) + k)]; }
    const MeshEdgeUse& edge(int32_t e) const { return edges[std::size_t(e)]; }
    int32_t edgeCount() const { return int32_t(edges.size()); }
    // The facet is one of the edge's first two and the edge has a second: the two share it.
    bool sharesEdge(int32_t facet, int32_t e) const
    {
        const MeshEdgeUse& u = edges[std::size_t(e)];
        return u.second >= 0 && (facet == u.first || facet == u.second);
    }
    // The facet runs against the edge's first facet along it when it leaves from the other end.
    bool runsAgainst(int32_t e, int32_t fromVertex) const { return edges[std::size_t(e)].startVertex != fromVertex; }

    // Fans of one vertex, and a slot per fan of every vertex (vertex after vertex): the slot of the
    // fan of vertex v that holds the facet, -1 when none.
    int32_t fanCount(int32_t vertex) const { return fanStarts[std::size_t(vertex) + 1] - fanStarts[std::size_t(vertex)]; }
    int32_t fanSlot(int32_t vertex, int32_t facet) const;
    int32_t fanTotal() const { return fanStarts.empty() ? 0 : fanStarts.back(); }

private:
    // The index list the map is built from, for the time of the building.
    struct Indices {
        const int32_t* items;
        int32_t count;
    };
    void indexRuns(Indices idx);
    void registerEdges(Indices idx);
    void collectPairs(Indices idx);
    int32_t groupFans(int32_t vertex);
    void dropFacetsAtOverflow(Indices idx);

    int32_t vertexCount = 0;
    std::vector<int32_t> runStarts, runLengths;
    std::vector<uint8_t> dropped;
    std::vector<int32_t> cornerEdges;
    std::vector<MeshEdgeUse> edges;
    // Per vertex: its range of the slot array (pairs first, then its fans, each closed by -1).
    std::vector<int64_t> slotStarts;
    std::vector<int32_t> slots;
    std::vector<int32_t> fanStarts;
    std::vector<int32_t> overflowing;
    // Working lists of one vertex's fans, kept between vertices.
    std::vector<int32_t> scratchFacets, scratchParents;
    std::vector<std::pair<int32_t, int32_t>> scratchPairs;
};

// One warning for the facets a writer left out.
void warnLeftOutFacets(int32_t count);
// The plane normal of a facet's corners (Newell's sum, any number of corners); false when they
// span no area.
bool facetCornerNormal(const double* const* corners, int32_t n, double* normal);
// Every side from corner to corner (the last back to the first) has a length.
bool facetSidesHaveLength(const double* const* corners, int32_t n);
