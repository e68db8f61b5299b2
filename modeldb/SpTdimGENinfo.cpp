// Dimension generation records: scaling and native records.
#include "modeldb/SpTdimGENinfo.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/NativeFile.h"

#include <algorithm>
#include <memory>

namespace {

struct SpTgenSHAPE {
    int32_t points;
    int32_t directions;
};

SpTgenSHAPE shapeOf(int32_t kind)
{
    switch (kind) {
    case kGenPoint: return {1, 0};
    case kGenTwoPoints: return {2, 0};
    case kGenParallel: return {2, 1};
    case kGenPlaneDistance: return {2, 2};
    case kGenTangent: return {2, 1};
    default: return {2, 1}; // chamfer: two points and the plane normal
    }
}

void scaleDoubles(double* values, int32_t n, double factor)
{
    for (int32_t i = 0; i < n; ++i) values[i] *= factor;
}

// The header's storage must fit in what is left of the file, its count be a whole number of
// items and, where the count is known beforehand, equal it.
bool readDoubleArray(SpTdbREADstream& in, SpTbasicARRAY<double>& array, int32_t itemSize, int32_t expected)
{
    SpTarrayHEADER header;
    if (!readArrayHeader(in, header, 8)) return false;
    const uint64_t left = in.bytesLeft();
    if (left != SpTdbREADstream::kUnknownSize && static_cast<uint64_t>(header.allocated) > left / 8) return false;
    if (header.count % itemSize != 0 || (expected >= 0 && header.count != expected)) return false;
    applyArrayHeader(array, header);
    return header.count == 0 || in.readBytes(array.items, 8 * static_cast<size_t>(header.count));
}

void writeDoubleArray(SpTdbWRITEstream& out, const SpTbasicARRAY<double>& array)
{
    writeArrayHeader(out, arrayHeaderOf(array));
    if (array.count > 0) out.writeBytes(array.items, 8 * static_cast<size_t>(array.count));
}

} // namespace

SpTdimREGENERATEhook dimRegenerateHook = nullptr;

bool SpTdimGENinfo::regenerate(SpTdbTOPent& dimension)
{
    return dimRegenerateHook && dimRegenerateHook(*this, dimension);
}

bool SpTdimGENinfo::save(SpTdbWRITEstream& out) const
{
    out.writeValue(kind);
    out.writeBytes(labelPoint, sizeof labelPoint);
    out.writeBytes(viewDirection, sizeof viewDirection);
    out.writeBytes(screenUp, sizeof screenUp);
    writeFields(out);
    return !out.failed();
}

void SpTdimGENinfo::scale(double factor)
{
    scaleDoubles(labelPoint, 3, factor);
}

SpTpointsGENinfo::SpTpointsGENinfo(int32_t recordKind) : SpTdimGENinfo(recordKind)
{
    const SpTgenSHAPE shape = shapeOf(recordKind);
    points = shape.points;
    directions = shape.directions;
}

SpTpointsGENinfo::SpTpointsGENinfo(int32_t recordKind, std::initializer_list<const double*> fields,
                                   const double* label, const double* view, const double* up)
    : SpTpointsGENinfo(recordKind)
{
    int32_t at = 0;
    for (const double* field : fields) {
        if (at + 3 > 3 * (points + directions)) break;
        std::copy(field, field + 3, values + at);
        at += 3;
    }
    std::copy(label, label + 3, labelPoint);
    std::copy(view, view + 3, viewDirection);
    std::copy(up, up + 3, screenUp);
}

void SpTpointsGENinfo::scale(double factor)
{
    SpTdimGENinfo::scale(factor);
    scaleDoubles(values, 3 * points, factor);
}

bool SpTpointsGENinfo::readFields(SpTdbREADstream& in)
{
    return in.readBytes(values, 24 * static_cast<size_t>(points + directions));
}

void SpTpointsGENinfo::writeFields(SpTdbWRITEstream& out) const
{
    out.writeBytes(values, 24 * static_cast<size_t>(points + directions));
}

void SpTradGENinfo::scale(double factor)
{
    SpTdimGENinfo::scale(factor);
    scaleDoubles(centre, 3, factor);
    scaleDoubles(curvePoint, 3, factor);
}

bool SpTradGENinfo::readFields(SpTdbREADstream& in)
{
    return in.readValue(circleFlag) && in.readBytes(centre, sizeof centre) && in.readBytes(axis, sizeof axis) &&
           in.readBytes(curvePoint, sizeof curvePoint);
}

void SpTradGENinfo::writeFields(SpTdbWRITEstream& out) const
{
    out.writeValue(circleFlag);
    out.writeBytes(centre, sizeof centre);
    out.writeBytes(axis, sizeof axis);
    out.writeBytes(curvePoint, sizeof curvePoint);
}

void SpTangGENinfo::scale(double factor)
{
    SpTdimGENinfo::scale(factor);
    scaleDoubles(vertex, 3, factor);
    scaleDoubles(points, 6, factor);
}

bool SpTangGENinfo::readFields(SpTdbREADstream& in)
{
    return in.readBytes(vertex, sizeof vertex) && in.readBytes(arms, sizeof arms) && in.readValue(flag) &&
           in.readBytes(points, sizeof points);
}

void SpTangGENinfo::writeFields(SpTdbWRITEstream& out) const
{
    out.writeBytes(vertex, sizeof vertex);
    out.writeBytes(arms, sizeof arms);
    out.writeValue(flag);
    out.writeBytes(points, sizeof points);
}

void SpTordGENinfo::scale(double factor)
{
    SpTdimGENinfo::scale(factor);
    scaleDoubles(points.items, points.count, factor);
    scaleDoubles(offsets.items, offsets.count, factor);
}

bool SpTordGENinfo::readFields(SpTdbREADstream& in)
{
    if (!in.readValue(axisLetter) || !readDoubleArray(in, points, 4, -1)) return false;
    const int32_t n = points.count / 4;
    if (in.version() >= 120) return readDoubleArray(in, offsets, 1, n);
    // Older files keep no offsets: every label sits at the frame's origin.
    SpTarrayHEADER zeros;
    zeros.allocated = zeros.count = n;
    zeros.growStep = n > 0 ? n : 1;
    applyArrayHeader(offsets, zeros);
    return true;
}

void SpTordGENinfo::writeFields(SpTdbWRITEstream& out) const
{
    out.writeValue(axisLetter);
    writeDoubleArray(out, points);
    writeDoubleArray(out, offsets);
}

SpTdimGENinfo* makeDimGenInfo(int32_t kind)
{
    switch (kind) {
    case kGenRadius: return new SpTradGENinfo;
    case kGenAngle: return new SpTangGENinfo;
    case kGenOrdinate: return new SpTordGENinfo;
    case kGenPoint: return new SpTptDIMgenINFO;
    case kGenTwoPoints: return new SpT2ptGENinfo;
    case kGenParallel: return new SpTsrfPARALgenINFO;
    case kGenPlaneDistance: return new SpTcrvsrfPARALgenINFO;
    case kGenTangent: return new SpTcrvTANGgenINFO;
    case kGenChamfer: return new SpTchamferGENinfo;
    default:
        return nullptr;
    }
}

namespace {

// The record has no length of its own: after a damaged one the rest of the file cannot be found.
SpTdimGENinfo* refuseRecord(int32_t kind)
{
    msgLog.appendErrorTag().appendNarrowText("A dimension's generation record of kind ");
    msgLog.appendInt(kind).appendNarrowText(" is damaged; the file cannot be read past it.");
    msgLog.endLine();
    return nullptr;
}

} // namespace

SpTdimGENinfo* readDimGenInfo(SpTdbREADstream& in, bool& ok)
{
    ok = false;
    int32_t kind = -1;
    if (!in.readValue(kind)) return nullptr;
    std::unique_ptr<SpTdimGENinfo> record(makeDimGenInfo(kind));
    if (!record) return refuseRecord(kind);
    if (!in.readBytes(record->labelPoint, sizeof record->labelPoint) ||
        !in.readBytes(record->viewDirection, sizeof record->viewDirection) ||
        !in.readBytes(record->screenUp, sizeof record->screenUp) || !record->readFields(in))
        return refuseRecord(kind);
    ok = true;
    return record.release();
}
