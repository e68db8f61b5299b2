// Model transformation matrices into kernel transforms.
#include "acis/AcisTransforms.h"

#include "acis/SpTacisLIST.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbENTITY.h"
#include "platform/kernel/Kernel.h"

#include <cmath>

namespace {

const SPAvector kAxes[3] = {SPAvector(1, 0, 0), SPAvector(0, 1, 0), SPAvector(0, 0, 1)};

bool sheared(const SpTmatrixPARTS& parts, int flags)
{
    // The xy shear does not raise the flag, yet it changes shapes all the same.
    return (flags & kMatSheared) || std::fabs(parts.shear[0]) >= kAcisAngleTolerance;
}

void warnShearDropped(const SpTdbENTITY* owner)
{
    SpTmsgLOG& log = msgLog.appendWarningTag().appendNarrowText(" The shear of the transform of ");
    if (owner) log.appendText(owner->getName());
    else log.appendNarrowText("an entity");
    log.appendNarrowText(" is left out: the ACIS file cannot hold it").endLine();
}

SPAtransf axisScale(int axis, double factor)
{
    double f[3] = {1, 1, 1};
    f[axis] = factor;
    return scale_transf(f[0], f[1], f[2]);
}

} // namespace

SPAtransf matrixToAcisTransf(const SpTviewMATRIX& matrix, const SpTdbENTITY* owner)
{
    SpTmatrixPARTS parts;
    const int flags = matrix.decomposeToView(&parts, kAcisScaleTolerance, kAcisAngleTolerance, kAcisAngleTolerance);
    SPAtransf result;
    if (flags < 0) return result;
    if (sheared(parts, flags)) warnShearDropped(owner);
    if (flags & kMatScaled) {
        double factors[3];
        for (int axis = 0; axis < 3; ++axis) {
            factors[axis] = std::fabs(parts.scale[axis]);
            if (parts.scale[axis] < 0) result *= reflect_transf(kAxes[axis]);
        }
        // Equal factors on x, y and z are one scaling: the kernel then keeps no affine stretch.
        if (factors[0] == factors[1] && factors[1] == factors[2]) result *= scale_transf(factors[0]);
        else
            for (int axis = 0; axis < 3; ++axis) result *= axisScale(axis, factors[axis]);
    }
    if (flags & kMatRotated)
        for (int axis = 0; axis < 3; ++axis)
            if (std::fabs(parts.rotation[axis]) >= kAcisRotationThreshold)
                result *= rotate_transf(parts.rotation[axis], kAxes[axis]);
    if (flags & kMatTranslated)
        result *= translate_transf(SPAvector(parts.translation[0], parts.translation[1], parts.translation[2]));
    return result;
}

TRANSFORM* matrixToAcisTransform(const SpTviewMATRIX* matrix, const SpTdbENTITY* owner)
{
    if (!matrix) return nullptr;
    TRANSFORM* made = nullptr;
    const outcome result = runApiBlock(0, [&] { made = new TRANSFORM(matrixToAcisTransf(*matrix, owner)); });
    return result.ok() ? made : nullptr;
}
