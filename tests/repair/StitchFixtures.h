// Loose faces for the stitch tests: each plane quadrilateral is a body of its own with vertices and
// edges of its own, entered in the model, so that stitching has every side to join.
#pragma once
#include "tests/modeldb/BrepFixtures.h"

#include "modeldb/SpTdbMODEL.h"

#include <gtest/gtest.h>

#include <vector>

namespace qvxtest {

// One body per quadrilateral (corners in loop order, a parallelogram); bodies enter the model as they are made.
inline std::vector<SpTdbBODY*> looseFaces(SpTdbMODEL& model, const std::vector<std::vector<Corner>>& quads)
{
    std::vector<SpTdbBODY*> bodies;
    for (const auto& q : quads) {
        Polyhedron p = polyhedron(model, q, {{0, 1, 2, 3}});
        bodies.push_back(p.body);
    }
    return bodies;
}

// The six faces of the box [0, a] x [0, b] x [0, c], each moved out along its normal by gap.
inline std::vector<std::vector<Corner>> explodedBox(double a, double b, double c, double gap)
{
    const std::vector<Corner> k = boxCorners(a, b, c);
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    std::vector<std::vector<Corner>> quads;
    for (size_t f = 0; f < kBoxQuads.size(); ++f) {
        std::vector<Corner> q;
        for (int i : kBoxQuads[f])
            q.push_back({k[i][0] + gap * normals[f][0], k[i][1] + gap * normals[f][1], k[i][2] + gap * normals[f][2]});
        quads.push_back(q);
    }
    return quads;
}

inline std::vector<SpTdbTOPent*> asEntities(const std::vector<SpTdbBODY*>& bodies)
{
    return std::vector<SpTdbTOPent*>(bodies.begin(), bodies.end());
}

// A closed body of the box's 6 faces sharing its 12 edges and 8 corners.
inline void expectClosedBox(const SpTdbBODY* body)
{
    ASSERT_TRUE(body);
    int32_t free = -1;
    EXPECT_EQ(body->kind, 1);
    EXPECT_EQ(body->countFaces(), 6);
    EXPECT_EQ(body->countEdges(&free), 12);
    EXPECT_EQ(free, 0);
    EXPECT_EQ(body->countVertices(), 8);
}

} // namespace qvxtest
