// Parameter records of the surface entities that the writer emits (slot 9).
#include "geometry/SpTgeomBSPLsrf.h"
#include "iges/SpTigesBSPLSRF.h"
#include "iges/SpTigesLN.h"
#include "iges/SpTigesSURFACES.h"
#include "iges/SpTigesWRITER.h"

void SpTigesBSPLsrf::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    if (!surface) return;
    const SpTknotVEC* kv[2] = {&surface->uKnots, &surface->vKnots};
    const bool rational = !surface->nonRational;
    for (const SpTknotVEC* k : kv) writer.writeInt(k->n);
    for (const SpTknotVEC* k : kv) writer.writeInt(k->degree);
    for (bool flag : {closedU, closedV, !rational, periodicU, periodicV}) writer.writeInt(flag ? 1 : 0);
    for (const SpTknotVEC* k : kv)
        for (int i = 0; i < k->knotCount(); ++i) writer.writeReal(k->knots[i]);
    const int64_t points = (int64_t(kv[0]->n) + 1) * (int64_t(kv[1]->n) + 1);
    writeControlNet(writer, surface->net, points, surface->dim, rational, false);
    for (const SpTknotVEC* k : kv) {
        writer.writeReal(k->rangeStart());
        writer.writeReal(k->rangeEnd());
    }
}

void SpTigesOFFSETsurface::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    for (double c : indicator) writer.writeReal(c);
    writer.writeReal(distance);
    writer.writePointer(base);
}

void SpTigesSURFACEofREVOLUTION::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(axis);
    writer.writePointer(generatrix);
    writer.writeReal(startAngle);
    writer.writeReal(endAngle);
}

void SpTigesPLANE::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    for (double x : {a, b, c, d}) writer.writeReal(x);
    writer.writePointer(boundary);
    for (double x : symbolLocation) writer.writeReal(x);
    writer.writeReal(symbolSize);
}
