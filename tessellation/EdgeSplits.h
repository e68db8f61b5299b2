// The points refinement put on triangle edges, keyed by the edges' two end points: the second
// triangle of an edge takes the first one's points instead of searching them again (searches
// started from slightly different parameters end in different last bits), and a closing pass
// gives every triangle the points its neighbours put on their shared edges.
#pragma once
#include "tessellation/SpTtessVERTEX.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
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

// Gives every triangle of the array the points recorded on its edges (and on their pieces,
// recursively) that it lacks, fanning it from the corner opposite such an edge: a triangle that
// was not refined beside a neighbour that was (a shape test or the depth limit stopped it, or its
// split was undone) would otherwise leave a crack along their edge.
void closeSplitEdges(SpTtessVERTEXarray& array, const SpTedgeSPLITS& splits);
// Removes triangles with two corners at one place: they cover nothing, and their two equal
// edges run against each other, so the mesh stays closed without them.
void dropDegenerateTriangles(SpTtessVERTEXarray& array);
