// Chaining the short straight segments of a cross-section into polylines: duplicates dropped,
// segments linked end to end where their float ends meet, chains stopped at face boundaries.
#pragma once
#include <cstdint>
#include <vector>

class SpTdbEDGE;
class SpTdbVERTEX;

// One end of a section segment: its face parameters and point (floats, as the section stores
// them), the vertex and edge it lies on (may be null) and its kind: 0 inside a face, 2 on the
// face boundary, 4 on the given edge.
struct SpTsectionEND {
    float u = 0.0f, v = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    SpTdbVERTEX* vertex = nullptr;
    SpTdbEDGE* edge = nullptr;
    uint8_t kind = 0;
};

struct SpTsectionSEGMENT {
    SpTsectionEND ends[2];
};

using SpTsectionPOLYLINE = std::vector<const SpTsectionEND*>;

// Ends compare relative to the first point per coordinate (absolutely where a value is below the
// smallest normal float); the largest coordinate difference, at least the smallest normal float.
float sectionPointDistance(const SpTsectionEND& a, const SpTsectionEND& b);

// Appends one polyline of end references per chain; a chain that shrinks to two coincident ends
// is left empty.
void chainSectionSegments(const std::vector<SpTsectionSEGMENT>& segments, std::vector<SpTsectionPOLYLINE>& polylines);
