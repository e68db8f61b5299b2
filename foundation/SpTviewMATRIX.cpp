// The 4 x 4 transformation matrix, coordinate frames and the dense and banded linear algebra.
#include "foundation/SpTviewMATRIX.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

void setIdentity4(double m[4][4]) { setIdentityMatrix(4, &m[0][0]); }

// The bound is inclusive, and a NaN fails it, so the tests built on this helper answer false for a
// matrix holding NaN.
bool withinZero(double value, double target) { return std::fabs(value - target) <= zeroTolerance(); }

} // namespace

// ---- construction ---------------------------------------------------------------------------

SpTviewMATRIX::SpTviewMATRIX() { setIdentity4(m); }

// The frame holds twelve numbers: origin, then the x, y and z axes. The axes become rows 0 to 2
// and the origin row 3, so a row vector times this matrix goes from frame coordinates to the outer
// ones; invert asks for the opposite way.
SpTviewMATRIX::SpTviewMATRIX(const double* frame, bool invert) : kind(1)
{
    setIdentity4(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = frame[3 + 3 * r + c];
    for (int c = 0; c < 3; ++c) m[3][c] = frame[c];
    if (!invert) return;
    // The inverse is built in a buffer of its own because invertMatrix overwrites its right-hand
    // sides even when it fails; m is replaced only by a complete result. A frame that cannot be
    // inverted gives the identity.
    double inverse[16];
    setIdentityMatrix(4, inverse);
    if (invertMatrix(4, &m[0][0], 4, inverse)) {
        std::memcpy(m, inverse, sizeof m);
    } else {
        setIdentity4(m);
    }
}

SpTviewMATRIX::SpTviewMATRIX(double sx, double sy, double sz)
{
    setIdentity4(m);
    m[0][0] = sx;
    m[1][1] = sy;
    m[2][2] = sz;
    // Scales count as equal when neighbours differ by less than 1e-7: (2, 2, 2) gives kind 1,
    // while (2, 2, 3) gives kind 2.
    bool uniform = sx - sy > -1e-7 && sx - sy < 1e-7 && sy - sz > -1e-7 && sy - sz < 1e-7;
    // A negative uniform scale mirrors through the origin: a similarity, but with reflection.
    kind = uniform && sx > 0.0 ? 1 : 2;
}

SpTviewMATRIX::SpTviewMATRIX(double angle, int axis) : kind(1)
{
    setIdentity4(m);
    // An axis outside 0 to 2 leaves the identity, which is still of kind 1.
    if (axis < 0 || axis > 2) return;
    double c = std::cos(angle), s = std::sin(angle);
    // The indices wrap round: axis 2 gives a = 0 and b = 1, so a quarter turn about z takes (1, 0,
    // 0) to row 0, which is (0, 1, 0).
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    // Rows a and b of the rotation in the plane of the two other axes, right-handed.
    m[a][a] = c;
    m[a][b] = s;
    m[b][a] = -s;
    m[b][b] = c;
}

// Turns by angle, in radians, about the line through P along axis. The axis must have unit length,
// since its components enter the formulas without being normalized.
SpTviewMATRIX::SpTviewMATRIX(const double* P, const double* axis, double angle) : kind(1)
{
    setIdentity4(m);
    double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    double ux = axis[0], uy = axis[1], uz = axis[2];
    m[0][0] = (1 - ux * ux) * c + ux * ux;
    m[0][1] = ux * uy * t + s * uz;
    m[0][2] = ux * uz * t - s * uy;
    m[1][0] = ux * uy * t - s * uz;
    m[1][1] = (1 - uy * uy) * c + uy * uy;
    m[1][2] = uy * uz * t + s * ux;
    m[2][0] = ux * uz * t + s * uy;
    m[2][1] = uy * uz * t - s * ux;
    m[2][2] = (1 - uz * uz) * c + uz * uz;
    // The translation is P minus the rotated P, which keeps P fixed. For P = (1, 0, 0) and a half
    // turn about z it is (2, 0, 0), so the origin lands on (2, 0, 0).
    for (int j = 0; j < 3; ++j) m[3][j] = P[j] - (P[0] * m[0][j] + P[1] * m[1][j] + P[2] * m[2][j]);
}

// The rotation that takes unit vector u to unit vector v by the shortest turn. It is built from
// the cross product w, whose length is the sine of the angle, and the dot product c, its cosine,
// so no angle is computed.
SpTviewMATRIX::SpTviewMATRIX(const double* u, const double* v) : kind(1)
{
    setIdentity4(m);
    double w[3];
    crossProduct(w, u, v);
    double ww = dotProduct(w, w, 3), c = dotProduct(u, v, 3);
    // Parallel vectors give no rotation axis and would divide by zero below. Equal directions keep
    // the identity already stored; opposite ones need an axis chosen separately.
    if (ww <= 1e-30) {
        if (c >= 0.0) return;
        // Opposite directions: a half turn about an axis perpendicular to u (2 a a^T - I).
        double a[3];
        if (perpendicularUnitVector(u, a) != kVecOk) return;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = 2.0 * a[i] * a[j] - (i == j ? 1.0 : 0.0);
        return;
    }
    // With unit inputs ww is 1 - c * c, so k equals 1 / (1 + c). For u = x and v = y, w is (0, 0,
    // 1) and k is 1, which makes row 0 equal to (0, 1, 0), the image of u.
    double k = (1.0 - c) / ww;
    double wx = w[0], wy = w[1], wz = w[2];
    m[0][0] = 1 - k * (wy * wy + wz * wz);
    m[0][1] = k * wx * wy + wz;
    m[0][2] = k * wx * wz - wy;
    m[1][0] = k * wx * wy - wz;
    m[1][1] = 1 - k * (wx * wx + wz * wz);
    m[1][2] = k * wy * wz + wx;
    m[2][0] = k * wx * wz + wy;
    m[2][1] = k * wy * wz - wx;
    m[2][2] = 1 - k * (wx * wx + wy * wy);
}

// The base is default-constructed instead of copied, so the new object takes only the matrix and
// its kind from the source.
SpTviewMATRIX::SpTviewMATRIX(const SpTviewMATRIX& other) : SpTrCOUNT(), kind(other.kind)
{
    std::memcpy(m, other.m, sizeof m);
}

SpTviewMATRIX SpTviewMATRIX::makeTranslation(double tx, double ty, double tz)
{
    SpTviewMATRIX t;
    t.m[3][0] = tx;
    t.m[3][1] = ty;
    t.m[3][2] = tz;
    t.kind = 1;
    return t;
}

SpTviewMATRIX* makeFrameToFrameMatrix(const double* frameA, const double* frameB)
{
    // The matrix is allocated with new and no other pointer to it is kept, so the caller takes it
    // over.
    auto* result = new SpTviewMATRIX();
    // Row i holds axis i of frameB expressed in the axes of frameA; this is a pure rotation only
    // if both frames are orthonormal.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) result->m[i][j] = dotProduct(frameA + 3 + 3 * j, frameB + 3 + 3 * i, 3);
    for (int j = 0; j < 3; ++j) result->m[3][j] = frameB[j] - frameA[j];
    result->kind = 1;
    return result;
}

// ---- products -------------------------------------------------------------------------------

SpTviewMATRIX& SpTviewMATRIX::operator=(const SpTviewMATRIX& other)
{
    if (this != &other) {
        std::memcpy(m, other.m, sizeof m);
        kind = other.kind;
    }
    return *this;
}

// Returns other times this matrix. Points are row vectors, so other acts first and this matrix
// second.
SpTviewMATRIX SpTviewMATRIX::premultiplied(const SpTviewMATRIX& other) const
{
    SpTviewMATRIX result;
    multiplyMatrices(4, 4, 4, &m[0][0], &other.m[0][0], &result.m[0][0]);
    // Two similarities make a similarity. Otherwise kind goes back to 0, undecided, even if both
    // are known to be 2: scales (2, 1, 1) and (0.5, 1, 1) multiply to the identity. isSimilarity
    // then settles it on demand.
    result.kind = kind == 1 && other.kind == 1 ? 1 : 0;
    return result;
}

void SpTviewMATRIX::premultiply(const SpTviewMATRIX& other)
{
    double product[16];
    multiplyMatrices(4, 4, 4, &m[0][0], &other.m[0][0], product);
    std::memcpy(m, product, sizeof m);
    kind = kind == 1 && other.kind == 1 ? 1 : 0;
}

// ---- tests and measures ---------------------------------------------------------------------

bool SpTviewMATRIX::isSimilarity()
{
    // The answer is cached in kind: 0 is undecided, 1 a similarity without reflection, 2 anything
    // else. Only an undecided matrix is decomposed, which is why this query is not const.
    if (kind != 0) return kind == 1;
    SpTmatrixPARTS parts;
    int flags = decomposeToView(&parts, 1e-5, 1e-5, 0.1);
    // The sign must be tested first, because a failed decomposition returns -1, in which all flag
    // bits are set. Rotation and translation flags are ignored, as neither changes shapes.
    bool similar = flags >= 0 && (flags & (kMatSheared | kMatProjective | kMatReflected)) == 0;
    // The xy shear is not part of the sheared flag, but a matrix sheared in xy keeps no shapes.
    if (similar) similar = parts.shear[0] > -1e-5 && parts.shear[0] < 1e-5;
    // Without the scaled flag all three scales are already within 1e-5 of 1. With it they must
    // still agree with each other: (2, 2, 2) passes and (2, 2, 3) does not.
    if (similar && (flags & kMatScaled)) {
        double dxy = parts.scale[0] - parts.scale[1], dyz = parts.scale[1] - parts.scale[2];
        similar = dxy > -1e-5 && dxy < 1e-5 && dyz > -1e-5 && dyz < 1e-5;
    }
    kind = similar ? 1 : 2;
    return similar;
}

// Compares the sixteen entries with an absolute limit of 1e-6, whatever their size, and leaves
// kind out. The negated test makes a NaN entry count as different.
bool SpTviewMATRIX::isSameAs(const SpTviewMATRIX& other) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(m[i][j] - other.m[i][j]) < 1e-6)) return false;
    return true;
}

// Looks at the upper left 3 x 3 block only, so scale and shear also make it false, while
// translation and the fourth column have no influence.
bool SpTviewMATRIX::hasIdentityRotation() const
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!withinZero(m[i][j], i == j ? 1.0 : 0.0)) return false;
    return true;
}

bool SpTviewMATRIX::hasNoTranslation() const
{
    return withinZero(m[3][0], 0.0) && withinZero(m[3][1], 0.0) && withinZero(m[3][2], 0.0);
}

bool SpTviewMATRIX::isPlanarXY() const
{
    // The tested entries are those that could move a point of the plane z = 0 out of it, give it a
    // weight depending on x or y, or change z itself. m[2][0] and m[2][1] are left out because
    // they multiply z, which is 0 there.
    return withinZero(m[3][2], 0.0) && withinZero(m[0][2], 0.0) && withinZero(m[0][3], 0.0) &&
           withinZero(m[1][2], 0.0) && withinZero(m[1][3], 0.0) && withinZero(m[2][2], 1.0);
}

double SpTviewMATRIX::largestTranslation() const
{
    return std::max({std::fabs(m[3][0]), std::fabs(m[3][1]), std::fabs(m[3][2])});
}

// With n equal to 2 this is the determinant of the upper left 2 x 2 block; for other values of n
// it is that of the 3 x 3 block.
double SpTviewMATRIX::determinant(int n) const
{
    if (n == 2) return m[0][0] * m[1][1] - m[1][0] * m[0][1];
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// ---- transforms -----------------------------------------------------------------------------

void SpTviewMATRIX::transformPoint(double* p) const
{
    // Each result needs all three old coordinates, so they are collected in r before p is
    // overwritten. The fourth column is not used: there is no perspective division here, unlike in
    // transformPoints.
    double r[3];
    for (int j = 0; j < 3; ++j) r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
    std::memcpy(p, r, sizeof r);
}

// Transforms packed vectors of n numbers each, in place, by the upper left n x n block. Row 3 is
// left out because directions do not translate. An n outside 1 to 3 changes nothing.
void SpTviewMATRIX::transformVectors(double* vectors, int count, int n) const
{
    if (n < 1 || n > 3) return;
    for (int v = 0; v < count; ++v, vectors += n) {
        double r[3] = {0.0, 0.0, 0.0};
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) r[j] += vectors[i] * m[i][j];
        std::memcpy(vectors, r, sizeof(double) * size_t(n));
    }
}

int SpTviewMATRIX::transformDirection(double* v, int n) const
{
    transformVectors(v, 1, n);
    return normalizeVector(v, v, n);
}

// A normal needs the transposed inverse to stay perpendicular to its surface. Under scale (2, 1,
// 1) the tangent (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes (0.5, 1, 0) before
// normalizing; their dot product is still 0.
int SpTviewMATRIX::transformNormal(double* v) const
{
    double inverse[16];
    setIdentityMatrix(4, inverse);
    // A failed inversion leaves inverse half worked on, so it is reset to the identity; the normal
    // then keeps its direction and is only normalized.
    if (!invertMatrix(4, &m[0][0], 4, inverse)) setIdentityMatrix(4, inverse);
    // Row vector times the transpose of the inverse: r[j] = sum_i v[i] inv[j][i].
    double r[3];
    for (int j = 0; j < 3; ++j) r[j] = v[0] * inverse[4 * j] + v[1] * inverse[4 * j + 1] + v[2] * inverse[4 * j + 2];
    return normalizeVector(v, r, 3);
}

void SpTviewMATRIX::transformPoints(double* points, int count, int n, bool cartesian, bool divide) const
{
    if (n < 2 || n > 3 || count <= 0) return;
    // Cartesian input has no room for a weight: it is always stored back Cartesian.
    if (cartesian) divide = true;
    // Without Cartesian input each point carries its weight after its n coordinates. The output
    // stride never exceeds the input stride, so working from front to back in one array cannot
    // overwrite a point not yet read.
    const int inStride = cartesian ? n : n + 1;
    const int outStride = divide ? n : n + 1;
    const double* in = points;
    double* out = points;
    for (int p = 0; p < count; ++p, in += inStride, out += outStride) {
        // Homogeneous coordinates come already multiplied by their weight. With n = 2, (2, 4, 2)
        // stands for the point (1, 2); a translation of 3 along x gives 2 + 2 * 3 = 8, and 8 / 2 =
        // 4 after the division.
        double w = cartesian ? 1.0 : in[n];
        double r[4];
        // The fourth component is always computed because it is the new weight. For n = 2 the z
        // input counts as 0, and r[2] is not stored.
        for (int j : {0, 1, 2, 3}) {
            double s = w * m[3][j];
            for (int i = 0; i < n; ++i) s += in[i] * m[i][j];
            r[j] = s;
        }
        double rw = r[3];
        // A result of weight 0 has no finite point, so its coordinates are stored undivided.
        // Weight 1 needs no division.
        bool scale = divide && rw != 1.0 && rw != 0.0;
        for (int j = 0; j < n; ++j) out[j] = scale ? r[j] / rw : r[j];
        if (!divide) out[n] = rw;
    }
}

// ---- decomposition --------------------------------------------------------------------------

int16_t SpTviewMATRIX::decomposeToView(SpTmatrixPARTS* parts, double scaleTolerance, double shearTolerance,
                                       double angleTolerance) const
{
    // Returns a set of flags, or -1 when the matrix does not decompose; parts is then only partly
    // filled. The order matters: the fourth column goes first, then the translation, and the
    // remaining 3 x 3 block is split into scale, shear and rotation.
    std::memset(parts, 0, sizeof *parts);
    int16_t flags = 0;
    double W[4][4];
    std::memcpy(W, m, sizeof W);
    // Dividing by the last entry brings the matrix to the form with 1 in that corner, which the
    // later steps take for granted. A zero there cannot be divided out.
    if (W[3][3] != 1.0) {
        if (W[3][3] == 0.0) return -1;
        double d = W[3][3];
        for (auto& row : W)
            for (double& e : row) e /= d;
        flags |= kMatProjective;
    }
    double* persp = parts->perspective;
    if (W[0][3] != 0.0 || W[1][3] != 0.0 || W[2][3] != 0.0) {
        persp[0] = W[0][3];
        persp[1] = W[1][3];
        persp[2] = W[2][3];
        persp[3] = 1.0;
        W[0][3] = W[1][3] = W[2][3] = 0.0;
        if (!invertMatrix(4, &W[0][0], 1, persp)) return -1;
        flags |= kMatProjective;
    } else {
        persp[0] = persp[1] = persp[2] = 0.0;
        persp[3] = 1.0;
    }
    for (int j = 0; j < 3; ++j) {
        parts->translation[j] = W[3][j];
        // The translation limit is fixed at 1e-8, unlike the limits for scale, shear and angle,
        // which the caller gives. The negated form flags a NaN as well.
        if (!(W[3][j] > -1e-8 && W[3][j] < 1e-8)) flags |= kMatTranslated;
    }
    // Rows are made orthonormal one after the other: each loses its components along the rows
    // before it, and the length left over is its scale. Rows (2, 0, 0) and (3, 4, 0) give scales 2
    // and 4 and an xy shear of 3 / 4 = 0.75.
    double row[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) row[i][j] = W[i][j];
    double* scale = parts->scale;
    double* shear = parts->shear; // xy, xz, yz
    // A zero scale leaves no rotation to recover: the matrix does not decompose.
    if (normalizeVectorLength(row[0], row[0], &scale[0], 3) != kVecOk) return -1;
    shear[0] = dotProduct(row[0], row[1], 3);
    for (int j = 0; j < 3; ++j) row[1][j] -= shear[0] * row[0][j];
    if (normalizeVectorLength(row[1], row[1], &scale[1], 3) != kVecOk) return -1;
    shear[0] /= scale[1];
    shear[1] = dotProduct(row[0], row[2], 3);
    for (int j = 0; j < 3; ++j) row[2][j] -= shear[1] * row[0][j];
    shear[2] = dotProduct(row[1], row[2], 3);
    for (int j = 0; j < 3; ++j) row[2][j] -= shear[2] * row[1][j];
    if (normalizeVectorLength(row[2], row[2], &scale[2], 3) != kVecOk) return -1;
    // These two shears had to wait for scale[2], which is known only after both earlier directions
    // have been taken out of row 2.
    shear[1] /= scale[2];
    shear[2] /= scale[2];
    double c[3];
    // A negative triple product means the rows form a left-handed set. Negating all rows and
    // scales leaves a true rotation and puts the mirroring into the scales: diag(1, 1, -1) gives
    // scales of -1 and a half turn about z.
    crossProduct(c, row[1], row[2]);
    if (dotProduct(row[0], c, 3) < 0.0) {
        for (int i = 0; i < 3; ++i) {
            scale[i] = -scale[i];
            for (double& e : row[i]) e = -e;
        }
        flags |= kMatReflected;
    }
    double* rot = parts->rotation;
    // The rotation is read as turns about x, then y, then z, in radians, so row[0][2] is minus the
    // sine of the y angle.
    double J = row[0][2];
    // Near a y angle of plus or minus 90 degrees the x and z turns act about the same line and
    // cannot be told apart. The z angle is set to 0 and the x angle takes the whole turn. The
    // clamp keeps rounding from pushing the argument out of the range of asin.
    if (std::fabs(J) > 0.999999999) {
        rot[2] = 0.0;
        rot[0] = J > 0.0 ? std::atan2(-row[1][0], -row[2][0]) : std::atan2(row[1][0], row[2][0]);
        rot[1] = std::asin(std::clamp(-J, -1.0, 1.0));
    } else {
        rot[0] = std::atan2(row[1][2], row[2][2]);
        rot[2] = std::atan2(row[0][1], row[0][0]);
        // The cosine of the y angle is recovered by dividing by the sine or cosine of the x angle.
        // The larger entry decides which, so the divisor stays away from zero.
        rot[1] = std::fabs(row[1][2]) > std::fabs(row[2][2]) ? std::atan2(-J, row[1][2] / std::sin(rot[0]))
                                                             : std::atan2(-J, row[2][2] / std::cos(rot[0]));
    }
    for (int i = 0; i < 3; ++i) {
        if (!(scale[i] > 1.0 - scaleTolerance && scale[i] < 1.0 + scaleTolerance)) flags |= kMatScaled;
        if (!(rot[i] > -angleTolerance && rot[i] < angleTolerance)) flags |= kMatRotated;
    }
    // The loop starts at 1, so the xy shear is returned in parts but raises no flag; a caller that
    // cares about it must test parts->shear[0], as isSimilarity does.
    for (int i = 1; i < 3; ++i)
        if (!(shear[i] > -shearTolerance && shear[i] < shearTolerance)) flags |= kMatSheared;
    return flags;
}

// ---- native records -------------------------------------------------------------------------

bool SpTviewMATRIX::writeNative(SpTdbWRITEstream& stream) const { return stream.writeBytes(m, sizeof m); }

bool SpTviewMATRIX::readNative(SpTdbREADstream& stream)
{
    // Reading into a buffer keeps the matrix unchanged when the stream ends early.
    double buffer[16];
    if (!stream.readBytes(buffer, sizeof buffer)) return false;
    std::memcpy(m, buffer, sizeof buffer);
    return true;
}

bool writeFrameNative(SpTdbWRITEstream& stream, const double* frame)
{
    // A frame is stored as four blocks of three doubles, 24 bytes each, in the order origin, x, y,
    // z. A failure stops at once, and earlier blocks stay written.
    for (int block = 0; block < 4; ++block)
        if (!stream.writeBytes(frame + 3 * block, 24)) return false;
    return true;
}

bool readFrameNative(SpTdbREADstream& stream, double* frame)
{
    // The caller's frame is filled only after all four blocks have arrived.
    double buffer[12];
    for (int block = 0; block < 4; ++block)
        if (!stream.readBytes(buffer + 3 * block, 24)) return false;
    std::memcpy(frame, buffer, sizeof buffer);
    return true;
}

// ---- frames ---------------------------------------------------------------------------------

namespace {

const double kIdentityFrame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

// The argument first picks where the comparison begins: 0 includes the origin, 1 looks at the axes
// alone. The limit applies to the squared distance, so each block may be off by 1e-5.
bool frameBlocksNearIdentity(const double* frame, int first)
{
    for (int b = first; b < 4; ++b)
        if (distanceSquared(frame + 3 * b, kIdentityFrame + 3 * b, 3) > 1e-10) return false;
    return true;
}

} // namespace

bool isIdentityFrame(const double* frame) { return frameBlocksNearIdentity(frame, 0); }

bool isIdentityAxes(const double* frame) { return frameBlocksNearIdentity(frame, 1); }

bool framesEqual(const double* frameA, const double* frameB, double tolerance)
{
    for (int i = 0; i < 12; ++i)
        if (!(std::fabs(frameA[i] - frameB[i]) <= tolerance)) return false;
    return true;
}

bool isRightHandedFrame(const double* frame)
{
    double xy[3];
    crossProduct(xy, frame + 3, frame + 6);
    if (!(std::fabs(vectorLength(xy, 3) - 1.0) < 1e-8)) return false;
    if (!(std::fabs(vectorLength(frame + 9, 3) - 1.0) < 1e-8)) return false;
    // The first two tests make both vectors unit length, so this dot product is the cosine between
    // z and x cross y. The limit comes from the program-wide record; at its initial 0.001 the
    // cosine must reach 0.999, about 2.6 degrees.
    return dotProduct(xy, frame + 9, 3) >= 1.0 - toleranceSettings.angleTolerance;
}

// Takes the rows back out in the layout the frame constructor reads. Nothing is normalized, so a
// scaled matrix gives scaled axes.
double* initFrameFromMatrix(double* frame, const SpTviewMATRIX& matrix)
{
    std::copy_n(matrix.m[3], 3, frame);
    for (int axis = 0; axis < 3; ++axis) std::copy_n(matrix.m[axis], 3, frame + 3 + 3 * axis);
    return frame;
}

double* initFrameFromZX(double* frame, const double* origin, const double* z, const double* x)
{
    std::copy_n(origin, 3, frame);
    std::copy_n(z, 3, frame + 9);
    std::copy_n(x, 3, frame + 3);
    // y is z cross x, which makes the frame right-handed. z and x are used as given, so they must
    // be perpendicular unit vectors for y to be one too.
    crossProduct(frame + 6, frame + 9, frame + 3);
    return frame;
}

double* initFrameFromZ(double* frame, const double* origin, const double* z)
{
    std::copy_n(origin, 3, frame);
    std::copy_n(z, 3, frame + 9);
    // A zero z forms no axes: they stay zero rather than whatever the caller's buffer held.
    std::fill_n(frame + 3, 6, 0.0);
    // Only z is fixed by the caller; x is some perpendicular direction, so code must not rely on
    // how the frame is turned about z.
    perpendicularUnitVector(z, frame + 3);
    completeOrthonormalFrame(frame + 9, frame + 3, frame + 6);
    return frame;
}

// Reversing a single axis also reverses the handedness of the frame.
void flipFrameAxis(double* frame, int axis)
{
    if (axis < 0 || axis > 2) return;
    for (int i = 0; i < 3; ++i) frame[3 + 3 * axis + i] = -frame[3 + 3 * axis + i];
}

void rotateFrameInPlane(double* frame, double angle, int mode)
{
    // Only mode 2 turns anything: x and y rotate in their own plane while z and the origin stay.
    // At 90 degrees x becomes the old y, and y the old x negated.
    if (mode != 2) return;
    double c = std::cos(angle), s = std::sin(angle);
    double* x = frame + 3;
    double* y = frame + 6;
    for (int i = 0; i < 3; ++i) {
        double xi = x[i], yi = y[i];
        x[i] = c * xi + s * yi;
        y[i] = -s * xi + c * yi;
    }
}

// ---- dense linear algebra -------------------------------------------------------------------

void setIdentityMatrix(int n, double* M)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) M[i * n + j] = i == j ? 1.0 : 0.0;
}

bool isIdentityMatrix(int n, const double* M)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (!withinZero(M[i * n + j], i == j ? 1.0 : 0.0)) return false;
    return true;
}

// R = Q * P, stored by rows: Q is r x k, P is k x c and R is r x c. The product is built in a
// separate buffer, so R may be the same array as P or Q. With k = 0 the result is all zeros.
void multiplyMatrices(int c, int k, int r, const double* P, const double* Q, double* R)
{
    if (c <= 0 || k < 0 || r <= 0) return;
    std::vector<double> result(size_t(r) * size_t(c), 0.0);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) {
            double s = 0.0;
            for (int l = 0; l < k; ++l) s += Q[i * k + l] * P[l * c + j];
            result[size_t(i) * c + j] = s;
        }
    std::copy(result.begin(), result.end(), R);
}

// Solves X * M = B in place for count row vectors of length n, working on a copy of M. With the
// identity as B the result is the inverse. On failure B may be partly changed.
bool invertMatrix(int n, const double* M, int count, double* B)
{
    if (n <= 0) return false;
    const double zero = zeroTolerance();
    std::vector<double> W(M, M + size_t(n) * n);
    auto w = [&](int i, int j) -> double& { return W[size_t(i) * n + j]; };
    for (int j = 0; j + 1 < n; ++j) {
        // The largest entry of the row becomes the pivot by swapping columns, and B is swapped
        // alike. For M = (0 2; 1 0) and b = (3, 4) the swap gives diag(2, 1) and (4, 3), hence x =
        // (2, 3).
        int pivot = j;
        for (int l = j + 1; l < n; ++l)
            if (std::fabs(w(j, l)) > std::fabs(w(j, pivot))) pivot = l;
        if (!(std::fabs(w(j, pivot)) >= zero)) return false;
        if (pivot != j) {
            for (int i = j; i < n; ++i) std::swap(w(i, j), w(i, pivot));
            for (int v = 0; v < count; ++v) std::swap(B[v * n + j], B[v * n + pivot]);
        }
        // Column operations clear row j to the right of the pivot, so W ends up lower triangular.
        // The cleared entries are not written, as they are not read again.
        for (int k = j + 1; k < n; ++k) {
            double f = -w(j, k) / w(j, j);
            for (int i = j + 1; i < n; ++i) w(i, k) += f * w(i, j);
            for (int v = 0; v < count; ++v) B[v * n + k] += f * B[v * n + j];
        }
    }
    // The elimination never looks at the last pivot; a matrix singular only there must fail too.
    if (!(std::fabs(w(n - 1, n - 1)) >= zero)) return false;
    for (int v = 0; v < count; ++v) {
        double* b = B + size_t(v) * n;
        // Unknowns are found from the last to the first; each one is taken out of the entries
        // before it as soon as it is known.
        for (int i = n - 1; i >= 0; --i) {
            b[i] /= w(i, i);
            for (int k = 0; k < i; ++k) b[k] -= w(i, k) * b[i];
        }
    }
    return true;
}

// Transposes a rows x columns grid in place, where each cell is a block of k doubles that moves as
// a unit. A single row or column already has the right order in memory.
void transposeGrid(double* data, int rows, int columns, int k)
{
    if (rows <= 1 || columns <= 1 || k <= 0) return;
    const size_t width = size_t(k);
    if (rows == columns) {
        for (int i = 0; i < rows; ++i)
            for (int j = i + 1; j < columns; ++j)
                std::swap_ranges(data + (size_t(i) * columns + j) * width, data + (size_t(i) * columns + j + 1) * width,
                                 data + (size_t(j) * rows + i) * width);
        return;
    }
    const long long last = (long long)rows * columns - 1;
    // Small grids, up to 999 bytes by this measure, go through a full copy; larger ones move in
    // place with room for two cells and one mark per cell.
    if (double(width) * double(last) * sizeof(double) <= 999.0) {
        std::vector<double> copy(data, data + size_t(last + 1) * width);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                std::copy_n(&copy[(size_t(i) * columns + j) * width], width, data + (size_t(j) * rows + i) * width);
        return;
    }
    // Follow the cycles of p -> p * rows mod (rows * columns - 1); positions 0 and last stay.
    // Visited marks find every cycle leader once.
    std::vector<bool> visited(size_t(last + 1), false);
    std::vector<double> carried(width), held(width);
    for (long long start = 1; start < last; ++start) {
        if (visited[size_t(start)]) continue;
        std::copy_n(data + size_t(start) * width, width, carried.data());
        long long p = start;
        do {
            // For 2 rows and 3 columns the cycle is 1, 2, 4, 3 and back to 1. The product is
            // formed in long long, since it can exceed an int on large grids.
            long long next = (p * rows) % last;
            // The cell at the target must be saved before it is overwritten, because it is the
            // next one to be carried.
            std::copy_n(data + size_t(next) * width, width, held.data());
            std::copy_n(carried.data(), width, data + size_t(next) * width);
            carried.swap(held);
            visited[size_t(p)] = true;
            p = next;
        } while (p != start);
    }
}

void copyMatrix(int rows, int columns, const double* source, double* target)
{
    if (rows <= 0 || columns <= 0) return;
    std::copy_n(source, size_t(rows) * size_t(columns), target);
}

// Each plane is given by four coefficients with a x + b y + c z + d = 0. The normals go into the
// columns of M because invertMatrix solves for a row vector. X is overwritten even when the result
// is false, as for parallel planes.
bool intersectThreePlaneEquations(const double* A, const double* B, const double* C, double* X)
{
    double M[9];
    for (int i = 0; i < 3; ++i) {
        M[3 * i] = A[i];
        M[3 * i + 1] = B[i];
        M[3 * i + 2] = C[i];
    }
    X[0] = -A[3];
    X[1] = -B[3];
    X[2] = -C[3];
    return invertMatrix(3, M, 1, X);
}

// ---- tridiagonal and banded systems ---------------------------------------------------------

bool factorTridiagonal(int n, double* T)
{
    // T[3i] is the diagonal of row i, T[3i + 1] the entry below it and T[3i + 2] the entry to its
    // right. There is no pivoting, so a matrix that can be inverted still fails if a leading pivot
    // is near zero.
    if (n <= 0) return false;
    const double zero = zeroTolerance();
    for (int i = 1; i < n; ++i) {
        double pivot = T[3 * (i - 1)];
        if (!(std::fabs(pivot) >= zero)) return false;
        T[3 * i - 2] /= pivot;                     // l(i) of the unit lower factor
        T[3 * i] -= T[3 * i - 2] * T[3 * i - 1]; // d(i) -= l(i) u(i - 1)
    }
    return std::fabs(T[3 * (n - 1)]) >= zero;
}

bool solveTridiagonal(int n, const double* T, double* B, int width)
{
    // T must already have gone through factorTridiagonal. The diagonals 2, 2 with 1 beside them
    // factor into l = 0.5 and d = 1.5; the right side (3, 3) becomes (3, 1.5) going forward and
    // (1, 1) going back.
    if (n <= 0 || width <= 0) return false;
    const double zero = zeroTolerance();
    for (int i = 1; i < n; ++i)
        for (int c = 0; c < width; ++c) B[i * width + c] -= T[3 * i - 2] * B[(i - 1) * width + c];
    for (int i = n - 1; i >= 0; --i) {
        double d = T[3 * i];
        if (!(std::fabs(d) >= zero)) return false;
        for (int c = 0; c < width; ++c) {
            double s = B[i * width + c];
            if (i + 1 < n) s -= T[3 * i + 2] * B[(i + 1) * width + c];
            B[i * width + c] = s / d;
        }
    }
    return true;
}

namespace {

// Storage row r, entry of column c: position diagonal + c - r (the stored matrix S is the
// transpose of the system's matrix).
struct BandView {
    int stride, rows, h, diagonal;
    double* values;
    // There is no range check: c - r must stay within h either way, or the access lands in a
    // neighbouring row's storage. The loops below keep their indices inside that band.
    double& at(int r, int c) const { return values[size_t(r) * stride + diagonal + c - r]; }
};

int usableBandwidth(int rowStride, int bandwidth, int diagonal)
{
    // The band cannot reach past the columns stored on either side of the diagonal. With a stride
    // of 5, the diagonal at 2 and a bandwidth of 3, the usable width is 2.
    return std::max(0, std::min({bandwidth, diagonal, rowStride - 1 - diagonal}));
}

} // namespace

bool factorBandMatrix(int rowStride, int rows, int bandwidth, int diagonal, double* values)
{
    if (rows <= 0 || diagonal < 0 || diagonal >= rowStride) return false;
    const int h = usableBandwidth(rowStride, bandwidth, diagonal);
    BandView S{rowStride, rows, h, diagonal, values};
    const double zero = zeroTolerance();
    for (int k = 0; k < rows; ++k) {
        // Column k of the lower factor comes first because row k of the unit upper factor is
        // divided by its pivot. Both overwrite the stored matrix, and without row exchanges they
        // stay within the band. A failure leaves the values partly factored.
        for (int i = k; i <= std::min(rows - 1, k + h); ++i) {
            double s = S.at(i, k);
            for (int m = std::max(0, i - h); m < k; ++m) s -= S.at(i, m) * S.at(m, k);
            S.at(i, k) = s;
        }
        double pivot = S.at(k, k);
        if (!(std::fabs(pivot) >= zero)) return false;
        for (int j = k + 1; j <= std::min(rows - 1, k + h); ++j) {
            double s = S.at(k, j);
            for (int m = std::max(0, j - h); m < k; ++m) s -= S.at(k, m) * S.at(m, j);
            S.at(k, j) = s / pivot;
        }
    }
    return true;
}

bool solveBandMatrix(int rowStride, int rows, int bandwidth, int diagonal, const double* values, int width,
                     double* B)
{
    if (rows <= 0 || width <= 0 || diagonal < 0 || diagonal >= rowStride) return false;
    // The stride, bandwidth and diagonal must be those given to factorBandMatrix, or the factors
    // are read from the wrong places.
    const int h = usableBandwidth(rowStride, bandwidth, diagonal);
    // BandView takes a non-const pointer, but this function only reads through it.
    BandView S{rowStride, rows, h, diagonal, const_cast<double*>(values)};
    const double zero = zeroTolerance();
    // A = U^T L^T: forward with the unit lower U^T, then back with the upper L^T.
    for (int i = 1; i < rows; ++i)
        for (int m = std::max(0, i - h); m < i; ++m)
            for (int c = 0; c < width; ++c) B[i * width + c] -= S.at(m, i) * B[m * width + c];
    for (int i = rows - 1; i >= 0; --i) {
        // The pivots sit on the diagonal of the lower factor. One near zero stops the solution
        // with B already partly overwritten.
        double pivot = S.at(i, i);
        if (!(std::fabs(pivot) >= zero)) return false;
        for (int c = 0; c < width; ++c) {
            double s = B[i * width + c];
            for (int m = i + 1; m <= std::min(rows - 1, i + h); ++m) s -= S.at(m, i) * B[m * width + c];
            B[i * width + c] = s / pivot;
        }
    }
    return true;
}
