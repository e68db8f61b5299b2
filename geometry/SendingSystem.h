// The fast offset check that the IGES trimmed-surface conversion sets; the sending-system code
// itself is part of the translator options record.
#pragma once
#include <cstdint>

#include "foundation/TranslatorOptions.h"

// Set around the base-surface conversion of an IGES trimmed parametric surface.
extern uint8_t fastOffsetCheck;
