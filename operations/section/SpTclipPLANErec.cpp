// The section plane's set-up from the displayed box and its moves by offset, slider and flip.
#include "operations/section/SpTclipPLANErec.h"

#include "geometry/SpTboxREC.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The smallest and largest parameter of the box corners on the line C + t d.
void cornerRange(const SpTboxREC& box, const double* C, const double* d, double* low, double* high)
{
    *low = DBL_MAX;
    *high = -DBL_MAX;
    for (int c = 0; c < 8; ++c) {
        const double p[3] = {((c & 1) ? box.maxCorner[0] : box.minCorner[0]) - C[0],
                             ((c & 2) ? box.maxCorner[1] : box.minCorner[1]) - C[1],
                             ((c & 4) ? box.maxCorner[2] : box.minCorner[2]) - C[2]};
        const double t = dot(p, d) / dot(d, d);
        *low = std::min(*low, t);
        *high = std::max(*high, t);
    }
}

void placeAt(SpTclipPLANErec& record, double offset)
{
    for (int i = 0; i < 3; ++i) record.point[i] = record.centre[i] + offset * record.plane[i];
    record.plane[3] = -dot(record.plane, record.point);
}

} // namespace

void initSectionPlaneRecord(SpTclipPLANErec& record, const double* centre, const double* U, const double* V,
                            const double* normal, double minimum, double maximum, uint8_t kind)
{
    record.kind = kind;
    record.minimum = minimum;
    record.maximum = maximum;
    for (int i = 0; i < 3; ++i) {
        record.centre[i] = record.point[i] = centre[i];
        record.U[i] = U[i];
        record.V[i] = V[i];
        record.plane[i] = normal[i];
    }
    record.plane[3] = -dot(normal, centre);
    record.flipped = 0;
    record.slider = 0;
    record.clipping = 1;
}

void setupSectionPlane(SpTclipPLANErec& record, const SpTboxREC& box, const double* point, const double* normal,
                       double accuracy, uint8_t kind)
{
    const bool empty = box.isEmpty();
    double C[3] = {0.0, 0.0, 0.0};
    if (!empty)
        for (int i = 0; i < 3; ++i) C[i] = 0.5 * (box.minCorner[i] + box.maxCorner[i]);
    if (point) {
        const double d[3] = {point[0] - C[0], point[1] - C[1], point[2] - C[2]};
        const double s = dot(d, normal) / dot(normal, normal);
        for (int i = 0; i < 3; ++i) C[i] += s * normal[i];
    }
    double low = 0.0, high = 0.0;
    if (!empty) cornerRange(box, C, normal, &low, &high);
    const double w = low > high ? 0.0 : high - low;
    if (accuracy > w) {
        low = -accuracy;
        high = accuracy;
    } else if (low < high) {
        low -= 0.05 * w;
        high += 0.05 * w;
    }
    // The axis after the normal's largest component: x gives y, y gives z, z (strictly) gives x.
    const double ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    double e[3] = {0.0, 0.0, 0.0};
    if (az > ax && az > ay)
        e[0] = 1.0;
    else if (ay > ax)
        e[2] = 1.0;
    else
        e[1] = 1.0;
    double t[3], U[3], V[3];
    cross(normal, e, t);
    cross(t, normal, U);
    const double length = std::sqrt(dot(U, U));
    for (double& c : U) c = length > 0.0 ? c / length : 0.0;
    cross(normal, U, V);
    double hu = 0.0, hv = 0.0;
    if (!empty) {
        double a = 0.0, b = 0.0;
        cornerRange(box, C, U, &a, &b);
        hu = std::fabs(std::max(a, b));
        cornerRange(box, C, V, &a, &b);
        hv = std::fabs(std::max(a, b));
    }
    // A long thin model still gets a plane a tenth as wide as it is long.
    if (hu > hv && hu > 10.0 * hv) hv = hu / 10.0;
    if (hv >= hu && hv > 10.0 * hu) hu = hv / 10.0;
    for (int i = 0; i < 3; ++i) {
        U[i] *= 1.2 * hu;
        V[i] *= 1.2 * hv;
    }
    initSectionPlaneRecord(record, C, U, V, normal, low, high, kind);
    record.slider = sliderPositionOf(record, 0.0);
}

int32_t sliderPositionOf(const SpTclipPLANErec& record, double offset)
{
    const double range = record.maximum - record.minimum;
    if (!(range > 0.0)) return 0;
    const double x = record.flipped ? -offset : offset;
    return std::clamp(int32_t((x - record.minimum) * 100.0 / range), 0, 100);
}

int32_t setPlaneOffset(SpTclipPLANErec& record, double offset, double* bound)
{
    const double low = record.flipped ? -record.maximum : record.minimum;
    const double high = record.flipped ? -record.minimum : record.maximum;
    if (offset > high) {
        *bound = high;
        return 62484;
    }
    if (offset < low) {
        *bound = low;
        return 62485;
    }
    placeAt(record, offset);
    record.slider = sliderPositionOf(record, offset);
    return 0;
}

void movePlaneBySlider(SpTclipPLANErec& record, int32_t position)
{
    if (position == record.slider) return;
    record.slider = position;
    double s = (record.maximum - record.minimum) * position * 0.01 + record.minimum;
    if (record.flipped) s = -s;
    placeAt(record, s);
}

void flipSectionPlane(SpTclipPLANErec& record)
{
    record.flipped = !record.flipped;
    for (double& c : record.plane) c = -c;
}

double planeOffset(const SpTclipPLANErec& record)
{
    const double d[3] = {record.point[0] - record.centre[0], record.point[1] - record.centre[1],
                         record.point[2] - record.centre[2]};
    return dot(d, record.plane);
}
