// The points of a polyline set split at its pen-up marks: each run as (x, y) pairs.
#pragma once
#include "modeldb/SpTdbDRAWINGbase.h"

#include <vector>

namespace qvxtest {

inline std::vector<std::vector<double>> penDownRuns(const SpTpolylineSET& set)
{
    std::vector<std::vector<double>> out(1);
    for (int32_t i = 0; i < set.pointCount(); ++i) {
        if (SpTpolylineSET::isPenUp(set.point(i))) {
            out.emplace_back();
            continue;
        }
        out.back().insert(out.back().end(), set.point(i), set.point(i) + 2);
    }
    out.pop_back();
    return out;
}

} // namespace qvxtest
