// Evaluations of one surface kept over closest-point searches: a search's steps evaluate the same
// point again (two candidate steps clipped onto one corner, a converged run's last point), and the
// global searches of one marched curve start their runs from the same grid points again and again.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

class SpTgeomBSPLsrf;

class SpTsurfaceEVALmemo {
public:
    explicit SpTsurfaceEVALmemo(SpTgeomBSPLsrf& s) : surface(s) {}
    SpTsurfaceEVALmemo(const SpTsurfaceEVALmemo&) = delete;
    SpTsurfaceEVALmemo& operator=(const SpTsurfaceEVALmemo&) = delete;

    // What surface.evalDerivs(uv[0], uv[1], order, out, bias, false) writes, bit for bit: a point
    // evaluated lately with the same bias and to at least this order is copied.
    void evalDerivs(const double* uv, int order, double* out, const uint8_t* bias);
    // The same to the second order at a run's start, which is also kept among the starts.
    void evalStart(const double* uv, double* out, const uint8_t* bias);

    SpTgeomBSPLsrf& surface;

private:
    static constexpr int kEntries = 4;
    // Starts kept at most: a grid of the surface's samples is far smaller.
    static constexpr size_t kMaxStarts = 4096;
    struct Entry {
        double uv[2] = {0.0, 0.0};
        bool bias[2] = {false, false};
        int order = -1;
        double derivs[18]; // read only up to the order written
    };
    struct StartKey {
        uint64_t u, v;
        uint8_t bias;
        bool operator==(const StartKey&) const = default;
    };
    struct StartHash {
        size_t operator()(const StartKey& k) const;
    };
    bool cacheable() const;
    void remember(const double* uv, const bool* side, int order, const double* derivs);

    Entry entries[kEntries];
    int next = 0;
    std::unordered_map<StartKey, std::array<double, 18>, StartHash> starts;
};
