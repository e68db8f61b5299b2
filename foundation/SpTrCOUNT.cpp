// Anchors the counted base's vtable in the foundation library.
#include "foundation/SpTrCOUNT.h"
