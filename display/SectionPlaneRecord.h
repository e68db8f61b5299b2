// The section-plane record: where the plane through the displayed model lies, its offset range
// along the initial normal and the drawn rectangle's half-axes. The plane's items draw from it;
// the operations that own it move it.
#pragma once
#include <cstdint>

struct SpTclipPLANErec {
    uint8_t kind = 0; // 0 cross-section dialog, 1 clipping-plane dialog
    void* dialog = nullptr;
    double minimum = 0.0;
    double maximum = 0.0;
    double centre[3] = {0.0, 0.0, 0.0}; // where offset 0 lies; never changes
    double plane[4] = {0.0, 0.0, 1.0, 0.0}; // a, b, c, d with (a, b, c) the current unit normal
    double U[3] = {1.0, 0.0, 0.0};
    double V[3] = {0.0, 1.0, 0.0};
    double point[3] = {0.0, 0.0, 0.0};
    uint8_t flipped = 0;
    int32_t slider = 0;
    uint8_t clipping = 1;
};
