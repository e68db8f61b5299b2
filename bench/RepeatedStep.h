// STEP files made large for the read benchmarks: a sample's DATA section repeated, each copy's
// instance numbers moved past the previous copy's.
#pragma once
#include <filesystem>

// The sample repeated the given number of times into the target (written once and kept); an
// empty path when the sample cannot be read or the target written.
std::filesystem::path repeatedStepFile(const std::filesystem::path& sample, const std::filesystem::path& target,
                                       int copies);
