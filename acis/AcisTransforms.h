// Model transformation matrices into kernel transforms: scale (with reflections), rotations about
// x, y and z, and translation, as the matrix decomposes.
#pragma once
#include "platform/kernel/KernelValues.h"

class SpTdbENTITY;
class SpTviewMATRIX;
class TRANSFORM;

// The decomposition's tolerances: scale factors within this of 1 are no scale, and shears and
// angles within 0.001 degree of 0 none; smaller rotation angles are left out.
inline constexpr double kAcisScaleTolerance = 0.001;
inline constexpr double kAcisAngleTolerance = 1.7453292519943296e-05;
inline constexpr double kAcisRotationThreshold = 1e-5;

// The kernel transform of the matrix's scale, rotation and translation. A shear has no kernel
// form: it is left out, with a warning naming the owner when one is given.
SPAtransf matrixToAcisTransf(const SpTviewMATRIX& matrix, const SpTdbENTITY* owner = nullptr);
// A new TRANSFORM entity of it; null for no matrix, or when the kernel refuses it.
TRANSFORM* matrixToAcisTransform(const SpTviewMATRIX* matrix, const SpTdbENTITY* owner = nullptr);
