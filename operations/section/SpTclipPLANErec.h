// The section-plane record: the plane through the displayed model, its offset range along the
// initial normal, the drawn rectangle's half-axes, and the moves the plane controls make.
#pragma once
#include <cstdint>

struct SpTboxREC;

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

void initSectionPlaneRecord(SpTclipPLANErec& record, const double* centre, const double* U, const double* V,
                            const double* normal, double minimum, double maximum, uint8_t kind);

// The plane of the displayed box through the point (or its centre, for null), the offset range
// and half-axes; accuracy is the computational accuracy.
void setupSectionPlane(SpTclipPLANErec& record, const SpTboxREC& box, const double* point, const double* normal,
                       double accuracy, uint8_t kind);

// Moves the plane to the typed offset: 0, or the refusal's message id (62484 above the range,
// 62485 below it) with the bound it broke.
int32_t setPlaneOffset(SpTclipPLANErec& record, double offset, double* bound);
// The slider's position for an offset (0 to 100).
int32_t sliderPositionOf(const SpTclipPLANErec& record, double offset);
void movePlaneBySlider(SpTclipPLANErec& record, int32_t position);
// The other side clipped; the plane stays where it is.
void flipSectionPlane(SpTclipPLANErec& record);
// The offset of the current point from the centre along the current normal.
double planeOffset(const SpTclipPLANErec& record);
