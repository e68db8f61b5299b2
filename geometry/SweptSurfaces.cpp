// Swept-surface recognition: not built yet; its operations answer "not built".
#include "geometry/SweptSurfaces.h"

#include "geometry/NotBuilt.h"

double farthestRowFromAxis(SpTgeomBSPLsrf&, int, const double*, const double*)
{
    throwNotBuilt("farthestRowFromAxis");
}
