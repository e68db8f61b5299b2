// Hashing of places in space by the bits of their three coordinates, for maps keyed by exact
// corners (no welding).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct ExactPlaceHash {
    size_t operator()(const std::array<double, 3>& p) const
    {
        uint64_t bits[3];
        std::memcpy(bits, p.data(), sizeof bits);
        uint64_t h = bits[0] * 0x9e3779b97f4a7c15ULL;
        h = (h ^ (h >> 29) ^ bits[1]) * 0xbf58476d1ce4e5b9ULL;
        h = (h ^ (h >> 31) ^ bits[2]) * 0x94d049bb133111ebULL;
        return size_t(h ^ (h >> 32));
    }
};

// Equal bits: the equality that goes with the hash where -0.0 and 0.0 are not made one first.
struct ExactPlaceEqual {
    bool operator()(const std::array<double, 3>& a, const std::array<double, 3>& b) const
    {
        return std::memcmp(a.data(), b.data(), sizeof(double) * 3) == 0;
    }
};
