// The points refinement put on triangle edges, keyed by the edges' two end points: the second
// triangle of an edge takes the first one's points instead of searching them again (searches
// started from slightly different parameters end in different last bits), and a closing pass
// gives every triangle the points its neighbours put on their shared edges.
#pragma once
#include "tessellation/PartNumbers.h"
#include "tessellation/SpTtessVERTEX.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class SpTedgeSPLITS {
public:
    // The points recorded for the edge P-Q in the order P to Q (count in *n); null when none.
    // Stored runs are read reversed through step -1.
    struct Run {
        const SpTtessVERTEX* first = nullptr;
        int n = 0;
        int step = 1;
        const SpTtessVERTEX& operator[](int k) const { return first[k * step]; }
    };
    bool find(const double* P, const double* Q, Run& run) const;
    // Records the n points of the edge P-Q (in the order P to Q); an edge keeps its first record.
    void record(const double* P, const double* Q, const SpTtessVERTEX* points, int n);
    bool empty() const { return runs.empty(); }

private:
    struct Key {
        double a[3], b[3];
        bool operator==(const Key& k) const;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    // The key with its ends in a fixed order; reversed tells whether P came second.
    static Key keyOf(const double* P, const double* Q, bool* reversed);

    std::unordered_map<Key, std::vector<SpTtessVERTEX>, KeyHash> runs;
};

class SpTdbBODY;
class SpTdbEDGE;
class SpTdbFACE;
class SpTdbVERTEX;
class SpTworkPOOL;

// The splits of one body's export tessellation: each face's chord splits and each model edge's
// boundary splits (made on the edge's curve, so both faces of the edge can take them). Every
// record exists before the faces are meshed: a face task only fills its face's record and its
// edges', and the pool never runs the two faces of an edge at once.
class SpTmeshSPLITS {
public:
    // Faces in order, each followed by the edges of its uses: which faces use an edge, in the
    // order the faces were added, is what the gathering below follows.
    void addFace(const SpTdbFACE* face);
    void addEdge(const SpTdbEDGE* edge);
    SpTedgeSPLITS* ofFace(const SpTdbFACE* face);
    SpTedgeSPLITS* ofEdge(const SpTdbEDGE* edge);

    // The points a face's mesh put on model edges (records with a curve or grid point of the
    // edge), gathered from the faces of each edge once they are meshed: the two faces of an edge
    // may not walk the same points along it (one drops a point it finds no parameters for, or
    // that falls onto its neighbour in its parameters), and the closing gives each face the
    // points the other used. Each face task notes its own face's (the face added, its array
    // final); an edge's gathering takes them from its faces in the order they were added, in
    // record order, and orders them by edge parameter, one per place.
    void noteEdgePoints(const SpTdbFACE* face, SpTtessVERTEXarray& array);
    // Once per face after its meshing (also a face not meshed), on the face task's thread: gathers
    // there the edges this face was the last of to wait for, and appends to ready the numbers
    // (in the order added) of the faces whose edges are all gathered, which their closing now
    // reads unchanged. Every face and edge must have been added before the first call.
    void faceMeshed(const SpTdbFACE* face, std::vector<int32_t>& ready);
    // After the faces: gathers the edges some face of which never reported (on the pool's
    // threads when it is threaded) and appends the numbers of the faces not yet made ready.
    void gatherTheRest(SpTworkPOOL* pool, std::vector<int32_t>& ready);
    // Lets go of what only the face's own closing reads (its chord splits and its noted edge
    // points), and of the records of its edges whose faces are all closed now, once that closing
    // is done: in the closing task, so that the owner does not free them all after the pass.
    void releaseFace(const SpTdbFACE* face);
    // The edge's points strictly between parameters a and b, in the order a to b, leaving out any
    // at the places of P and Q; false when there are none.
    bool edgePointsBetween(const SpTdbEDGE* edge, double a, double b, const double* P, const double* Q,
                           SpTedgeSPLITS::Run& run) const;

private:
    // Records and their edge parameters side by side: a run steps through the records alone.
    struct EdgePoints {
        std::vector<double> params;
        std::vector<SpTtessVERTEX> records;
    };
    // A face's records on model edges, by edge and then record.
    struct NotedPoints {
        SpTtessVERTEXarray* array = nullptr;
        std::vector<std::pair<const SpTdbEDGE*, int32_t>> onEdges;
    };
    // A count the tasks share. Copied only while faces and edges are added, before any task runs
    // (the plans grow in vectors then).
    struct Count {
        std::atomic<int32_t> value{0};
        Count() = default;
        Count(const Count& c) noexcept : value(c.value.load(std::memory_order_relaxed)) {}
        Count& operator=(const Count&) = delete;
    };
    // One edge's gathering: its boundary splits, its points, and its faces (each once, in the
    // order added) with the counts of those not yet meshed and not yet closed. Plans and
    // gatherings start on cache lines of their own: tasks of neighbouring numbers on two threads
    // write their splits' tables at the same time.
    struct alignas(64) EdgeGathering {
        const SpTdbEDGE* edge = nullptr;
        SpTedgeSPLITS splits;
        EdgePoints points;
        std::vector<int32_t> faces;
        Count facesLeft, closesLeft;
    };
    // One face's place in the gathering: its chord splits, its noted points, its edges (each
    // once) and how many are not gathered.
    struct alignas(64) FacePlan {
        SpTedgeSPLITS chords;
        NotedPoints noted;
        std::vector<int32_t> edges;
        Count edgesLeft;
    };
    void gatherEdge(EdgeGathering& gathering);
    void markGathered(const EdgeGathering& gathering, std::vector<int32_t>& ready);
    static void sortEdgePoints(EdgePoints& points);
    FacePlan* planOf(const SpTdbFACE* face);
    EdgeGathering* gatheringOf(const SpTdbEDGE* edge);
    const EdgeGathering* gatheringOf(const SpTdbEDGE* edge) const;

    // Made as faces and edges are added, in that order.
    std::vector<FacePlan> facePlans;
    std::vector<EdgeGathering> gatherings;
    SpTpartNUMBERS faceNumber, edgeNumber;
    // The face whose edges addEdge is given (-1 before the first face).
    int32_t addingTo = -1;
};

// Gives every triangle of the array the points recorded on its edges (and on their pieces,
// recursively) that it lacks, fanning it from the corner opposite such an edge: a triangle that
// was not refined beside a neighbour that was (a shape test or the depth limit stopped it, or its
// split was undone) would otherwise leave a crack along their edge. An edge's points are looked
// for among the face's chord splits, then, with meshSplits, among the boundary splits of the
// model edge its corners' boundary points lie on, and, for an edge on the mesh's outline, among
// the points any face of the body put on that model edge between its corners. Those may carry the
// other face's parameters and normal: each copy taken from a model edge goes through adopt first.
struct SpTadoptHOOK {
    void (*call)(SpTtessVERTEX& record, void* context) = nullptr;
    void* context = nullptr;
};
void closeSplitEdges(SpTtessVERTEXarray& array, const SpTedgeSPLITS& chordSplits,
                     SpTmeshSPLITS* meshSplits = nullptr, const SpTdbFACE* face = nullptr,
                     SpTadoptHOOK adopt = {});
// The model vertex each record of the array stands at (null: none), read from its boundary point.
std::vector<const SpTdbVERTEX*> recordVertices(SpTtessVERTEXarray& array);
// Removes triangles with two corners at one place: they cover nothing, and their two equal
// edges run against each other, so the mesh stays closed without them.
void dropDegenerateTriangles(SpTtessVERTEXarray& array);
// Gives corners of the arrays that lie within the distance of a corner met before (in array and
// record order) that corner's place, then drops the triangles this leaves without area. Points a
// hair apart (one place reached from two edges or two surfaces) make slivers whose normals turn
// with the last bit and whose corners meet once written in single precision; moved by one map the
// whole body keeps every edge paired. With a threaded pool a large weld gathers and sorts its
// corners, welds those of cells without neighbours and drops the arrays' triangles on its threads.
void weldCoincidentCorners(const std::vector<SpTtessVERTEXarray*>& arrays, double distance,
                           SpTworkPOOL* pool = nullptr);
// The distance the export weld joins a body's corners within: a ten-millionth of its size.
double cornerWeldDistance(SpTdbBODY* body);
// The same weld of bare places, each taken once in the order given (a caller that merged the
// corners at one place first welds a sixth of them); no triangle is dropped.
void weldCoincidentPlaces(const std::vector<double*>& places, double distance);

// The corners of a body's arrays put in the weld's order while the arrays are finished on a
// pool's threads: each array's corners sorted by cell on the thread that finished it, and two
// neighbouring groups of arrays merged by the thread that finishes the second, so that the weld
// starts from all of them sorted instead of sorting them after the pass.
class SpTweldCORNERS {
public:
    // A corner's cell of the weld distance's size, its number (the array's in the high half, the
    // record's in the low half: numbers ascend in array and record order), its place and the model
    // vertex it stands at (null: none, or not known).
    struct Corner {
        int64_t cell[3];
        int64_t order;
        double* place;
        const SpTdbVERTEX* vertex;
        bool operator<(const Corner& c) const
        {
            if (cell[0] != c.cell[0]) return cell[0] < c.cell[0];
            if (cell[1] != c.cell[1]) return cell[1] < c.cell[1];
            return cell[2] != c.cell[2] ? cell[2] < c.cell[2] : order < c.order;
        }
    };
    static Corner cornerAt(double* place, double distance, int64_t order, const SpTdbVERTEX* vertex = nullptr);
    static int64_t orderOf(size_t array, int32_t record) { return int64_t(array) << 32 | record; }

    SpTweldCORNERS(size_t count, double distance);
    double distance() const { return weldDistance; }
    size_t numbers() const { return arrays.size(); }
    // The array of this number (null: none) is final: on any thread, once for each number. The
    // vertices, when given, are those its records stand at (null for a record at none), and the
    // face the one whose mesh the array is.
    void add(size_t number, SpTtessVERTEXarray* array, const std::vector<const SpTdbVERTEX*>& vertices = {},
             const SpTdbFACE* face = nullptr);
    // After every number was added, before the weld: which array is each face's.
    void indexFaces();
    // Whether corners of the two vertices stay apart: both bound one face, no edge joins them, and
    // every face they both bound kept a corner at each and no side between them (a face whose
    // mesh took one for both, or stepped straight across from one to the other over what lies
    // between, needs the others' corners welded to match).
    bool keptApart(const SpTdbVERTEX* a, const SpTdbVERTEX* b) const;
    // After every number was added: the array given under it.
    SpTtessVERTEXarray* arrayOf(size_t number) const { return arrays[number]; }
    // After every number was added: all corners, by cell and then number.
    std::vector<Corner> takeSorted();

private:
    using VertexPair = std::pair<const SpTdbVERTEX*, const SpTdbVERTEX*>;
    static VertexPair pairOf(const SpTdbVERTEX* a, const SpTdbVERTEX* b) { return a < b ? VertexPair{a, b} : VertexPair{b, a}; }
    void noteVertices(size_t number, const std::vector<const SpTdbVERTEX*>& vertices);
    void mergeUpFrom(size_t node);

    double weldDistance;
    std::vector<SpTtessVERTEXarray*> arrays;
    // Per number: the face, the model vertices its array has corners at, and the pairs of them
    // a triangle side joins (lower address first), each sorted.
    std::vector<const SpTdbFACE*> faces;
    std::vector<std::vector<const SpTdbVERTEX*>> vertexSets;
    std::vector<std::vector<VertexPair>> vertexSides;
    std::unordered_map<const SpTdbFACE*, size_t> numberOfFace;
    // A binary tree over the numbers, leaves from `leaves` on, node n's children 2n and 2n + 1;
    // per node its sorted corners and how many of its children have still to finish.
    size_t leaves = 1;
    std::vector<std::vector<Corner>> nodes;
    std::unique_ptr<std::atomic<int32_t>[]> childrenLeft;
};

// The weld above, of the arrays whose corners were added in order (each array's number its place
// among all numbers added, arrays of none left out). A corner at a model vertex takes no place of
// a vertex kept apart from its own (keptApart).
void weldCoincidentCorners(const std::vector<SpTtessVERTEXarray*>& arrays, SpTweldCORNERS& corners,
                           SpTworkPOOL* pool = nullptr);
