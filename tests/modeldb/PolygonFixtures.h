// Hand-built polygon meshes and facet lists for the tests: a tetrahedron, facet lists of numbered
// triangles, and the signed volume of closed facets computed apart from the code under test.
#pragma once
#include "modeldb/SpTfacetLIST.h"
#include "modeldb/SpTpolyMESH.h"

#include <vector>

namespace qvxtest {

inline void appendVertices(SpTpolyMESH& mesh, const std::vector<double>& xyz)
{
    for (double c : xyz) mesh.coords.append(c);
}
inline void appendRuns(SpTpolyMESH& mesh, const std::vector<int32_t>& runs)
{
    for (int32_t i : runs) mesh.indices.append(i);
    mesh.facetCount = -1;
}

// The unit right tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1), facets facing out; volume 1/6.
inline SpTpolyMESH tetrahedron(bool withoutLastFacet = false)
{
    SpTpolyMESH mesh;
    appendVertices(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    appendRuns(mesh, {0, 2, 1, -1, 0, 1, 3, -1, 0, 3, 2, -1});
    if (!withoutLastFacet) appendRuns(mesh, {1, 2, 3, -1});
    return mesh;
}

// A flat triangle (0,0,0) (2,0,0) (0,2,0) and a tilted one (2,0,0) (2,2,1) (0,2,0) beside it,
// whose plane is -x - y + 2z + 2 = 0.
inline SpTpolyMESH twoTriangles()
{
    SpTpolyMESH mesh;
    appendVertices(mesh, {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 1});
    appendRuns(mesh, {0, 1, 2, -1, 1, 3, 2, -1});
    return mesh;
}

// Triangle n of a list: (n, 0, 0), (n + 1, 0, 0), (n, 1, 0), so every facet is told apart.
inline void fillNumberedTriangles(SpTfacetLIST& list, int n)
{
    for (int i = 0; i < n; ++i) {
        const double c[9] = {double(i), 0, 0, double(i + 1), 0, 0, double(i), 1, 0}, up[3] = {0, 0, 1};
        addFacet(list, c, 3, up);
    }
}

// Signed volume by the divergence theorem over triangles fanned from corner 0 of each facet.
inline double signedVolume(const std::vector<std::vector<const double*>>& facets)
{
    double v = 0.0;
    for (const auto& f : facets)
        for (size_t k = 1; k + 1 < f.size(); ++k) {
            const double *a = f[0], *b = f[k], *c = f[k + 1];
            v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                 a[2] * (b[0] * c[1] - b[1] * c[0]);
        }
    return v / 6.0;
}

inline double meshVolume(const SpTpolyMESH& mesh)
{
    std::vector<std::vector<const double*>> facets;
    std::vector<const double*> run;
    for (int32_t i = 0; i < mesh.indices.count; ++i) {
        if (mesh.indices.items[i] == -1) {
            facets.push_back(run);
            run.clear();
        } else {
            run.push_back(mesh.vertex(mesh.indices.items[i]));
        }
    }
    return signedVolume(facets);
}

} // namespace qvxtest
