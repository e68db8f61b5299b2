// Model vertices that coincide within a tolerance, paired with the one that stands for them, so a
// body written to the kernel gets one kernel vertex for each such place, and the kernel edges built
// at them, which that vertex is told about once the body is assembled.
#pragma once
#include <functional>
#include <unordered_map>
#include <vector>

class EDGE;
class SpTdbBODY;
class SpTdbVERTEX;
class VERTEX;

class SpTacisVTXtable {
public:
    // Pairs the body's vertices in the order the body walk gives them.
    void collect(const SpTdbBODY* body, double tolerance);
    // Pairs (representative, duplicate): each vertex not yet a duplicate takes every later vertex
    // within the tolerance; the first such vertex that is already a duplicate makes the vertex itself
    // a duplicate of that one's representative, which then stands for the later ones. The pairs come
    // out in the order of comparing every vertex with every later one; the near vertices are found
    // through cells of the tolerance's size.
    void findPairs(const std::vector<SpTdbVERTEX*>& vertices, double tolerance);

    // The representative of the first pair whose duplicate is the vertex, or null.
    SpTdbVERTEX* representativeOf(const SpTdbVERTEX* vertex) const;
    // Notes a kernel edge built at the vertex: the duplicate edge of its pair when it is a
    // duplicate, else the representative edge of the first pair it represents, each only when empty.
    void recordEdge(const SpTdbVERTEX* vertex, EDGE* edge);
    // Tells each representative's kernel vertex about the representative edge and every duplicate
    // edge of its pairs, each in its own kernel block; a representative without a kernel vertex or
    // an empty edge is passed over.
    void joinSharedVertices(const std::function<VERTEX*(const SpTdbVERTEX*)>& kernelVertexOf);

    int pairCount() const { return int(representatives.size()); }

    std::vector<SpTdbVERTEX*> representatives;
    std::vector<SpTdbVERTEX*> duplicates;
    std::vector<EDGE*> representativeEdges;
    std::vector<EDGE*> duplicateEdges;

private:
    void addPair(SpTdbVERTEX* representative, SpTdbVERTEX* duplicate);
    int firstPairOfDuplicate(const SpTdbVERTEX* vertex) const;
    // Pair index of each vertex's first standing as a duplicate.
    std::unordered_map<const SpTdbVERTEX*, int> firstDuplicatePair_;
};
