// The section plane's set-up from the displayed box and the moves the plane controls make.
#pragma once
#include "display/SectionPlaneRecord.h"

#include <cstdint>

struct SpTboxREC;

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
