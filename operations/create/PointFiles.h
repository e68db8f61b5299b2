// Text files of points: the reader of a point file (names, up to four numbers a line, the
// homogeneous form) and the name of the closest-point report written beside one.
#pragma once
#include "foundation/SpTstr.h"

#include <cstdint>
#include <istream>
#include <vector>

// Points read from a file: point i has coordinates 3i to 3i + 2 and name i (empty: none given).
struct SpTpointLIST {
    std::vector<double> coords;
    std::vector<SpTwstr> names;

    int32_t count() const { return static_cast<int32_t>(names.size()); }
    const double* point(int32_t i) const { return coords.data() + 3 * i; }
};

// Appends one point per entry of the stream (bytes, UTF-8 names) and logs how many were read. A
// line without a number stops the reading with the syntax message; a homogeneous point whose
// divisor is zero is refused with it and reading goes on.
void readPointFile(std::istream& in, SpTpointLIST& points);

// The report beside the input: the input's name with one extension dropped, then "_out.txt", in
// the input's own folder.
SpTwstr closestPointReportPath(const SpTwstr& inputPath);
