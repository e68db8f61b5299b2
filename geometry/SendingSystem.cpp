// The fast offset check, clear at start.
#include "geometry/SendingSystem.h"

uint8_t fastOffsetCheck = 0;
