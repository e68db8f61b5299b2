// Parameter records of the curve entities that the writer emits (slot 9).
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesLN.h"

void SpTigesLINE::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    for (const double* p : {p1, p2})
        for (int c = 0; c < 3; ++c) writer.writeReal(p[c]);
}
