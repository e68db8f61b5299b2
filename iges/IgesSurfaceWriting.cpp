// Parameter records of the surface entities that the writer emits (slot 9).
#include "foundation/VectorMath.h"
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

void SpTigesANALYTICsrf::writeReference(SpTigesLN& writer)
{
    if (formNumber == 1) writer.writePointer(reference);
}

void SpTigesPLANEsrf::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(location);
    writer.writePointer(axis);
    writeReference(writer);
}

void SpTigesRIGHTcylSRF::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(location);
    writer.writePointer(axis);
    writer.writeReal(radius);
    writeReference(writer);
}

void SpTigesRIGHTconicSRF::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(location);
    writer.writePointer(axis);
    writer.writeReal(radius);
    writer.writeReal(semiAngle * 360.0 / kTwoPi);
    writeReference(writer);
}

void SpTigesSPHEREsrf::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(location);
    writer.writeReal(radius);
    if (formNumber != 1) return;
    writer.writePointer(axis);
    writer.writePointer(reference);
}

void SpTigesTORUSsrf::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writePointer(location);
    writer.writePointer(axis);
    writer.writeReal(majorRadius);
    writer.writeReal(minorRadius);
    writeReference(writer);
}
