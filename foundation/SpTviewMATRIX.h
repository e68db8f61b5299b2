// The 4 x 4 transformation matrix (row vectors: p' = [x y z 1] m, translation in row 3),
// coordinate frames of 12 doubles (origin, x, y, z axes) and the small dense and banded
// linear-algebra routines shared by the matrix and the geometry code.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <cstdint>

class SpTdbREADstream;
class SpTdbWRITEstream;

// Filled by SpTviewMATRIX::decomposeToView; 16 doubles in this order.
struct SpTmatrixPARTS {
    double scale[3];       // x, y, z
    double shear[3];       // xy, xz, yz
    double rotation[3];    // about x, y, z (radians)
    double translation[3];
    double perspective[4]; // x, y, z, w
};

// Flags returned by decomposeToView.
enum : int16_t {
    kMatTranslated = 1,
    kMatRotated = 2,
    kMatScaled = 4,
    kMatSheared = 8,
    kMatProjective = 16,
    kMatReflected = 32,
};

class SpTviewMATRIX : public SpTrCOUNT {
public:
    // Identity, kind 0.
    SpTviewMATRIX();
    // Rows 0-2 the frame's axes, row 3 its origin; kind 1. With invert, the inverse (identity if singular).
    SpTviewMATRIX(const double* frame, bool invert);
    // Scale diag(sx, sy, sz); kind 1 when the factors agree within 1e-7, else 2. Not a translation:
    // use makeTranslation for that.
    SpTviewMATRIX(double sx, double sy, double sz);
    // Right-handed rotation about the x (0), y (1) or z (2) axis; another axis gives the identity. kind 1.
    SpTviewMATRIX(double angle, int axis);
    // Rotation by angle about the line through P with unit direction axis. kind 1.
    SpTviewMATRIX(const double* P, const double* axis, double angle);
    // Rotation about u x v taking unit u to unit v. kind 1. Parallel directions give the identity,
    // opposite ones a half turn about an axis perpendicular to u.
    SpTviewMATRIX(const double* u, const double* v);
    SpTviewMATRIX(const SpTviewMATRIX& other);
    ~SpTviewMATRIX() override = default;

    // Identity with row 3 = (tx, ty, tz, 1), kind 1.
    static SpTviewMATRIX makeTranslation(double tx, double ty, double tz);

    // Copies the entries and kind; the reference count stays.
    SpTviewMATRIX& operator=(const SpTviewMATRIX& other);
    // other x this: apply other first, then this.
    SpTviewMATRIX premultiplied(const SpTviewMATRIX& other) const;
    void premultiply(const SpTviewMATRIX& other);

    bool isSimilarity();
    bool isSameAs(const SpTviewMATRIX& other) const;
    bool hasIdentityRotation() const;
    bool hasNoTranslation() const;
    bool isPlanarXY() const;

    double largestTranslation() const;
    // n = 2: upper-left 2 x 2 block; any other n: upper-left 3 x 3 block.
    double determinant(int n) const;

    void transformPoint(double* p) const;
    void transformVectors(double* vectors, int count, int n) const;
    int transformDirection(double* v, int n) const;
    int transformNormal(double* v) const;
    // Cartesian points: stride n; homogeneous: stride n + 1 with the weight last. With divide the
    // results are stored Cartesian (stride n), else with their weight (stride n + 1).
    void transformPoints(double* points, int count, int n, bool cartesian, bool divide) const;

    // Flags (see above) or -1 when the perspective part cannot be solved.
    int16_t decomposeToView(SpTmatrixPARTS* parts, double scaleTolerance, double shearTolerance,
                            double angleTolerance) const;

    // 128 bytes, row-major; kind not stored. readNative returns false on a short read.
    bool writeNative(SpTdbWRITEstream& stream) const;
    bool readNative(SpTdbREADstream& stream);

    double m[4][4];
    int32_t kind = 0;
};

// New heap matrix (no reference taken): m[i][j] = A_j . B_i, translation = origin B - origin A.
SpTviewMATRIX* makeFrameToFrameMatrix(const double* frameA, const double* frameB);

// ---- frames (12 doubles: origin, x, y, z) --------------------------------------------------
bool isIdentityFrame(const double* frame);
bool isIdentityAxes(const double* frame);
bool framesEqual(const double* frameA, const double* frameB, double tolerance);
bool isRightHandedFrame(const double* frame);
void flipFrameAxis(double* frame, int axis);
void rotateFrameInPlane(double* frame, double angle, int mode);
// The frame builders every subsystem shares (they return the frame):
// origin row 3, axes rows 0-2 of the matrix; nothing normalised.
double* initFrameFromMatrix(double* frame, const SpTviewMATRIX& matrix);
// Origin, z and x copied; y = z x x, not normalised.
double* initFrameFromZX(double* frame, const double* origin, const double* z, const double* x);
// A right-handed orthonormal frame whose z is the unit given direction; a zero z leaves the axes
// incomplete.
double* initFrameFromZ(double* frame, const double* origin, const double* z);
bool writeFrameNative(SpTdbWRITEstream& stream, const double* frame);
bool readFrameNative(SpTdbREADstream& stream, double* frame);

// ---- dense linear algebra (row-major arrays) -----------------------------------------------
void setIdentityMatrix(int n, double* M);
bool isIdentityMatrix(int n, const double* M);
// R (r x c) = Q (r x k) x P (k x c). Note the operand order: (4, 4, 4, A, B, R) gives R = B x A.
void multiplyMatrices(int c, int k, int r, const double* P, const double* Q, double* R);
// Each of the count row vectors b in B (n doubles each) becomes the x with x M = b. With B the
// identity on entry, B becomes the inverse. False when M is singular (B then partly changed).
bool invertMatrix(int n, const double* M, int count, double* B);
void transposeGrid(double* data, int rows, int columns, int k);
void copyMatrix(int rows, int columns, const double* source, double* target);
// Each plane is (n, d) with n . x + d = 0. False for dependent normals.
bool intersectThreePlaneEquations(const double* A, const double* B, const double* C, double* X);
// Tridiagonal T x = b, entry (i, j) at T[i + 2 j] (order d0, l1, u0, d1, l2, u1, ...); no pivoting.
// Both stop and return false at a pivot below the zero tolerance.
bool factorTridiagonal(int n, double* T);
bool solveTridiagonal(int n, const double* T, double* B, int width);
// Banded A x = b, A stored column by column: the stored row j holds column j, the entry of row i at
// position diagonal + i - j (the layout of a collocation matrix); bandwidth diagonals on each side.
// Crout factorisation of the stored rows (unit upper factor), no pivoting; both stop silently
// (returning false) at a pivot below the zero tolerance. B holds rows of width doubles.
bool factorBandMatrix(int rowStride, int rows, int bandwidth, int diagonal, double* values);
bool solveBandMatrix(int rowStride, int rows, int bandwidth, int diagonal, const double* values, int width,
                     double* B);
