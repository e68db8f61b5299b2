// The sending-system marks, all clear at start.
#include "geometry/SendingSystem.h"

int32_t sendingSystemCode = 0;
uint8_t sendingSystemFlag = 0;
uint8_t fastOffsetCheck = 0;
