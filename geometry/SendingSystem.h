// Program-wide marks that the IGES and STEP readers set and the geometry reads: the code of the
// system that wrote the file being read, its detection flag and the fast offset check.
#pragma once
#include <cstdint>

// 17 ("Irit") keeps every kink unfiltered; 1 (an "EAI STEP" originating system) changes trimming.
extern int32_t sendingSystemCode;
extern uint8_t sendingSystemFlag;
// Set around the base-surface conversion of an IGES trimmed parametric surface.
extern uint8_t fastOffsetCheck;
