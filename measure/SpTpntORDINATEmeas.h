// The ordinate-distance measure: picked points ordered along one axis of the active system, with
// the gaps between neighbours logged and drawn along that axis.
#pragma once
#include "display/pick/SpToper.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int32_t kCmdOrdinatesX = 33024;
constexpr int32_t kCmdOrdinatesY = 33025;
constexpr int32_t kCmdOrdinatesZ = 33026;

// One row per picked point: where it lies and its ordinate.
using SpTordinateROW = std::array<double, 4>;

// Fills the table with the located picks sorted by ordinate from the lowest (pick order among
// equals) and logs the header and the gaps; the axis letter is 'X', 'Y' or 'Z'.
void reportOrdinateDistances(const SpToper& operation, std::vector<SpTordinateROW>& table, char16_t axis);

class SpTpntORDINATEmeas : public SpToper {
public:
    explicit SpTpntORDINATEmeas(char16_t axisLetter);
    bool execute() override;

    char16_t axis;
};
