// The edges of a face's loops in a tree of their control polygons' boxes, and a run's trees by face:
// an edge's chords at an accuracy find the edges that run near them without walking every loop.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

class SpTdbEDGE;
class SpTdbFACE;

class SpTloopEDGEboxes {
public:
    // Each use of the face's loops whose edge has a curve, in the loops' order.
    explicit SpTloopEDGEboxes(const SpTdbFACE& face);
    // The uses whose box comes within reach of the box lo..hi on every axis, in the loops' order
    // (a use is listed once per time the loops run it).
    void near(const double* lo, const double* hi, double reach, std::vector<int32_t>& out) const;
    const SpTdbEDGE* edge(int32_t use) const { return uses[size_t(use)].edge; }
    // The control points of the use's edge curve.
    std::span<const std::array<double, 3>> controlPoints(int32_t use) const;

private:
    struct Use {
        const SpTdbEDGE* edge;
        int32_t firstPoint, pointCount;
        double lo[3], hi[3];
    };
    // A node holds the box of uses order[first..first + count), split between two children or none (-1).
    struct Node {
        double lo[3], hi[3];
        int32_t first, count, left, right;
    };
    int32_t build(int32_t first, int32_t count);

    std::vector<Use> uses;
    std::vector<std::array<double, 3>> points;
    std::vector<int32_t> order;
    std::vector<Node> nodes;
};

// The trees of a tessellation run's faces with many loop edges, made before its edge tasks read
// them (unlocked, from any thread); a face it has no tree for is walked.
class SpTfaceEDGEboxes {
public:
    void addFace(const SpTdbFACE& face);
    const SpTloopEDGEboxes* find(const SpTdbFACE* face) const;

private:
    std::unordered_map<const SpTdbFACE*, SpTloopEDGEboxes> faces;
};
