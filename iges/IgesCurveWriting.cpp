// Parameter records of the curve entities that the writer emits (slot 9).
#include <algorithm>

#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesLN.h"
#include "iges/SpTigesWRITER.h"

void SpTigesCIRCULARarc::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeReal(zt);
    for (const double* p : {centre, start, end}) {
        writer.writeReal(p[0]);
        writer.writeReal(p[1]);
    }
}

void SpTigesCOMPOSITEcurve::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(static_cast<int32_t>(members.size()));
    writer.writePointerList(members);
}

void SpTigesCOPIOUSdata::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    writer.writeInt(ip);
    writer.writeInt(n);
    if (ip == 1) writer.writeReal(zt);
    const size_t values = std::min(data.size(), size_t(std::max(n, 0)) * size_t(std::max(tupleSize, 0)));
    for (size_t i = 0; i < values; ++i) writer.writeReal(data[i]);
}

void SpTigesLINE::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    for (const double* p : {p1, p2})
        for (int c = 0; c < 3; ++c) writer.writeReal(p[c]);
}

void SpTigesBSPLcrv::writeParameters(SpTigesLN& writer)
{
    writer.writeInt(igesType());
    if (!curve) return;
    const SpTknotVEC& kv = curve->knotVector;
    const bool rational = !curve->nonRational;
    writer.writeInt(kv.n);
    writer.writeInt(kv.degree);
    for (bool flag : {planar, closed, !rational, periodic}) writer.writeInt(flag ? 1 : 0);
    for (int i = 0; i < kv.knotCount(); ++i) writer.writeReal(kv.knots[i]);
    writeControlNet(writer, curve->points, int64_t(kv.n) + 1, curve->dim, rational, curve->is2D != 0);
    // The directory entry follows the parameter data, so the form can still be set here.
    formNumber = curve->form < 0 ? 0 : curve->form;
    writer.writeReal(kv.rangeStart());
    writer.writeReal(kv.rangeEnd());
    for (int c = 0; c < 3; ++c) writer.writeReal(planar ? normal[c] : 0.0);
}
