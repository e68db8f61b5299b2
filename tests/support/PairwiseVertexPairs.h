// Coincident vertex pairs by comparing every vertex with every later one and finding duplicates by
// a linear search: the plain form the vertex table's cell search must agree with, for the tests
// and the benchmark that measures the two.
#pragma once
#include <array>
#include <utility>
#include <vector>

namespace qvxtest {

// Pairs (representative, duplicate) of point indices, in the order they are found.
inline std::vector<std::pair<int, int>> pairwiseVertexPairs(const std::vector<std::array<double, 3>>& points,
                                                            double tolerance)
{
    std::vector<std::pair<int, int>> pairs;
    auto firstAsDuplicate = [&](int v) {
        for (std::size_t k = 0; k < pairs.size(); ++k)
            if (pairs[k].second == v) return int(k);
        return -1;
    };
    const int n = int(points.size());
    for (int i = 0; i < n; ++i) {
        if (firstAsDuplicate(i) >= 0) continue;
        int chosen = -1;
        for (int j = i + 1; j < n; ++j) {
            double d = 0;
            for (int a = 0; a < 3; ++a) d += (points[std::size_t(i)][a] - points[std::size_t(j)][a]) *
                                             (points[std::size_t(i)][a] - points[std::size_t(j)][a]);
            if (d > tolerance * tolerance) continue;
            if (chosen >= 0) {
                pairs.emplace_back(chosen, j);
                continue;
            }
            const int r = firstAsDuplicate(j);
            if (r < 0) {
                pairs.emplace_back(i, j);
                continue;
            }
            chosen = pairs[std::size_t(r)].first;
            pairs.emplace_back(chosen, i);
        }
    }
    return pairs;
}

} // namespace qvxtest
