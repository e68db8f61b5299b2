// The 4 x 4 matrix and the linear algebra: documented cases, and products, inverses, solves and
// a decomposition checked against values computed with numpy (pasted below).
#include "foundation/SpTviewMATRIX.h"

#include "foundation/SpTdbSTREAM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// EXPECT_NEAR accepts a difference equal to the tolerance, so passing 0.0 asks for exact equality.
void expectNearAll(const double* got, const double* want, int n, double tol = 1e-12)
{
    for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], tol) << "entry " << i;
}

// Copies 16 row-major entries straight into the matrix. Setting kind to 0 marks it as
// unclassified, so a later isSimilarity has to examine the entries and cannot rely on what a
// constructor recorded.
SpTviewMATRIX fromEntries(const double* e)
{
    SpTviewMATRIX m;
    std::memcpy(m.m, e, sizeof m.m);
    m.kind = 0;
    return m;
}

// numpy: rng = default_rng(7); affine 4 x 4 matrices with projective column (0, 0, 0, 1).
const double kA[16] = {0.5003818664186679,  1.588855203878302,   1.102742760980774,    0.0,
                       -0.7993348603550983, 1.4942137815850476,  -1.978938781737701,   0.0,
                       1.188277715008185,   -0.1282601886251169, -0.7878702927227459,  0.0,
                       -0.9805216493835016, -0.2196947764694137, 0.018193035831813198, 1.0};
const double kB[16] = {1.9820011337375707,  1.1706476768550123,  0.48871691776465065,   0.0,
                       -1.1387652070576042, -1.3591518645686218, 0.4501584170921231,    0.0,
                       -1.8572788849056154, 0.05955528108548114, -0.1351758986988436,   0.0,
                       0.5169050179640418,  0.05647058639805547, -0.012506258425982963, 1.0};
// numpy: B @ A and inv(A)
const double kBA[16] = {0.6367493515668221,  4.835627783512132,  -0.5160482260525282, 0.0,
                        1.0515132214001355,  -3.897933876021895, 1.0792468026804292,  0.0,
                        -1.1375797952089655, -2.8446212133067963, -2.059456025972542, 0.0,
                        -0.7818715682118684, 0.6875756347484359, 0.4863077785426613,  1.0};
// As in the input, the last column stays (0, 0, 0, 1), so the inverse of an affine matrix is
// affine again.
const double kInvA[16] = {0.19609432430940132, -0.15215094758577996, 0.6566296663749218,   0.0,
                          0.40851807806689827, 0.23357593664183215,  -0.01490362854347519, 0.0,
                          0.22924828050393162, -0.26750097823487323, -0.27647959345243567, 0.0,
                          0.2778532959696296,  -0.09300523001083827, 0.6455953573170802,   1.0};

} // namespace

TEST(SpTviewMATRIX, DefaultIsUnclassifiedIdentity)
{
    SpTviewMATRIX m;
    EXPECT_EQ(m.kind, 0);
    EXPECT_EQ(m.count, 0);
    double identity[16];
    setIdentityMatrix(4, identity);
    expectNearAll(&m.m[0][0], identity, 16, 0.0);
    // The question has a side effect: it classifies the matrix and stores the answer, which is why
    // kind goes from 0 to 1.
    EXPECT_TRUE(m.isSimilarity());
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.determinant(2), 1.0);
    EXPECT_EQ(m.determinant(3), 1.0);
}

TEST(SpTviewMATRIX, ScaleConstructorKinds)
{
    // Kind 1 stands for a uniform positive scale and kind 2 for the other cases. A difference of
    // 1e-8 still counts as uniform and 1e-3 does not. (-2, -2, -2) is uniform in size but mirrors,
    // so it gets kind 2.
    struct Case {
        double sx, sy, sz;
        int kind;
    } cases[] = {{2, 2, 2, 1}, {2, 2, 2.00000001, 1}, {2, 2, 2.001, 2}, {-1, 1, 1, 2}, {-2, -2, -2, 2}};
    for (const auto& c : cases) EXPECT_EQ(SpTviewMATRIX(c.sx, c.sy, c.sz).kind, c.kind) << c.sx << " " << c.sz;
    SpTviewMATRIX mirror(-1, 1, 1);
    // The same entries without the recorded kind, so that the classification is computed and must
    // agree with the constructor.
    SpTviewMATRIX unclassified = fromEntries(&mirror.m[0][0]);
    EXPECT_FALSE(unclassified.isSimilarity());
    EXPECT_EQ(unclassified.kind, 2);
    SpTmatrixPARTS parts;
    // The result is a set of bits, and just the reflection bit is tested here.
    EXPECT_TRUE(mirror.decomposeToView(&parts, 1e-5, 1e-5, 0.1) & kMatReflected);
}

TEST(SpTviewMATRIX, ProductsFollowTheRowVectorConvention)
{
    SpTviewMATRIX a = fromEntries(kA), b = fromEntries(kB);
    // premultiplied(other) = other x this: apply other first.
    SpTviewMATRIX ab = a.premultiplied(b);
    expectNearAll(&ab.m[0][0], kBA, 16);
    // The form that works in place must give the same product as the one above, which returns a
    // new matrix.
    a.premultiply(b);
    expectNearAll(&a.m[0][0], kBA, 16);
    double r[16];
    // The factor named first is applied first: with P = kA and Q = kB the result is B x A.
    multiplyMatrices(4, 4, 4, kA, kB, r); // R = Q x P
    expectNearAll(r, kBA, 16);

    // Two matrices of kind 1 give a product of kind 1 without a new look at the entries. Once a
    // factor has kind 2, the product is left at 0 and classified on demand: diag(0.5, 1, 1) times
    // 2 is diag(1, 2, 2), which is not uniform.
    SpTviewMATRIX s1(2, 2, 2), s2(0.5, 1, 1), s3(3, 3, 3);
    SpTviewMATRIX p = s1.premultiplied(s3);
    EXPECT_EQ(p.kind, 1);
    SpTviewMATRIX q = s1.premultiplied(s2);
    EXPECT_EQ(q.kind, 0);
    EXPECT_FALSE(q.isSimilarity());
    EXPECT_EQ(q.kind, 2);
    // The count belongs to the object and not to its value. Copying it would upset the references
    // already held on the target.
    p.count = 5;
    p = q;
    EXPECT_EQ(p.count, 5); // assignment keeps the reference count
    EXPECT_EQ(p.kind, 2);
}

TEST(SpTviewMATRIX, InverseAndSolveMatchNumpy)
{
    double inv[16];
    setIdentityMatrix(4, inv);
    ASSERT_TRUE(invertMatrix(4, kA, 4, inv));
    expectNearAll(inv, kInvA, 16);

    // numpy: x = solve(M.T, b.T).T, i.e. x M = b for each row b
    const double M5[25] = {-2.929235846744965, -1.8455871360881362, 1.1521927252910356, -1.7963596560780288,
                           -0.7827821363867598, -2.977594547687544,  1.9802863788104732, -2.0732335136313607,
                           -1.3944041726172873, 2.281992923884972,  0.05874485921053907, 2.0829014781952164,
                           0.8383030016551576,  1.4506256841711425,  -2.451026369621726, 0.24686292825893252,
                           0.04663341780209951, 2.2280362601572836, -0.8324156459150545, 0.5891044032432786,
                           -2.6444901459269783, -0.6742091933356278, -1.06178192245076, -2.0988016255772886,
                           1.8980286229144543};
    double b[10] = {-0.723322970698125, 2.8724873064673293, 0.5399501580636619,  0.630337522979108,
                    0.827979484729993,  1.05870146287673,   -2.0952718849897876, -0.35811919687087457,
                    -1.56261622902286,  -0.58501021137611};
    const double x[10] = {2.911567012225408,  4.710755473386626,  -3.2121636867772465, 0.3772014878556215,
                          -8.29182304885348,  -7.306863642660051, -9.979798136952184,  8.19714764716105,
                          0.3718754130057617, 19.146965089637522};
    // The same routine used as a solver: b holds two rows of five and is overwritten by x.
    ASSERT_TRUE(invertMatrix(5, M5, 2, b));
    expectNearAll(b, x, 10, 1e-11);
}

TEST(SpTviewMATRIX, SingularAndPermutationMatrices)
{
    // The zero column leaves no usable pivot for the second unknown.
    const double zeroColumn[9] = {1, 0, 2, 3, 0, 4, 5, 0, 6};
    double b[3] = {1, 2, 3};
    EXPECT_FALSE(invertMatrix(3, zeroColumn, 1, b));
    // Singular only at the last pivot: rows dependent, every earlier pivot large.
    const double dependent[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The third row is twice the second minus the first. Rounding can leave a tiny remainder where
    // the last pivot should be zero, so a comparison with exact zero would not be a dependable
    // test.
    double id[9];
    setIdentityMatrix(3, id);
    EXPECT_FALSE(invertMatrix(3, dependent, 3, id));
    // Every diagonal entry is zero, so elimination works only with exchanges. The inverse of a
    // permutation is its transpose, and as no rounding occurs the comparison is exact.
    const double permutation[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    // Set again because the failed call above may have changed the buffer.
    setIdentityMatrix(3, id);
    ASSERT_TRUE(invertMatrix(3, permutation, 3, id));
    const double transposed[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    expectNearAll(id, transposed, 9, 0.0);
}

TEST(SpTviewMATRIX, RotationsAndTransforms)
{
    // The second argument numbers the axis: 0 is x, 1 is y, 2 is z. A positive quarter turn takes
    // x to y, y to z and z to x for these three.
    SpTviewMATRIX rz(kPi / 2, 2);
    double p[3] = {1, 0, 0};
    rz.transformPoint(p);
    const double y[3] = {0, 1, 0};
    // The cosine of the rounded kPi / 2 is about 6e-17 and not zero, hence a small tolerance
    // instead of an exact match.
    expectNearAll(p, y, 3, 1e-15);
    SpTviewMATRIX rx(kPi / 2, 0);
    double q[3] = {0, 1, 0};
    rx.transformPoint(q);
    const double z[3] = {0, 0, 1};
    expectNearAll(q, z, 3, 1e-15);
    SpTviewMATRIX ry(kPi / 2, 1);
    double r[3] = {0, 0, 1};
    ry.transformPoint(r);
    const double x[3] = {1, 0, 0};
    expectNearAll(r, x, 3, 1e-15);
    // An axis number outside 0 to 2 is accepted, and the result still has kind 1.
    EXPECT_EQ(SpTviewMATRIX(1.0, 7).kind, 1);

    const double u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    // Builds the rotation that takes u to v. As points are row vectors, row 0 is the image of the
    // x axis, here (0, 1, 0).
    SpTviewMATRIX uv(u, v);
    const double rows[12] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
    expectNearAll(&uv.m[0][0], rows, 12, 1e-15);
    EXPECT_EQ(uv.kind, 1);
    // Opposite vectors have a zero cross product, so they do not determine an axis. The
    // constructor still has to deliver a half turn that takes u to -u.
    const double minusU[3] = {-1, 0, 0};
    SpTviewMATRIX half(u, minusU);
    double w[3] = {1, 0, 0};
    half.transformPoint(w);
    expectNearAll(w, minusU, 3, 1e-15);

    // numpy (Rodrigues, column vectors): R (q - P) + P
    const double P[3] = {1, 2, 0.5}, axis[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
    // Turns by 0.7 radians about the line through P along axis. The axis is passed with unit
    // length.
    SpTviewMATRIX line(P, axis, 0.7);
    double pt[3] = {3, -1, 2};
    line.transformPoint(pt);
    const double want[3] = {4.242603991500192, -0.06936396549584778, -0.17324002600434385};
    expectNearAll(pt, want, 3);
    // P lies on the axis, so it must come back unchanged.
    double fixed[3] = {P[0], P[1], P[2]};
    line.transformPoint(fixed);
    expectNearAll(fixed, P, 3);
}

TEST(SpTviewMATRIX, NormalsDirectionsAndPointArrays)
{
    // A nonuniform scale is what separates normals from directions; under a uniform one both would
    // come out the same.
    SpTviewMATRIX s(1, 2, 1);
    double n1[3] = {0, 1, 0};
    EXPECT_EQ(s.transformNormal(n1), 1);
    const double y[3] = {0, 1, 0};
    expectNearAll(n1, y, 3, 1e-15);
    double n2[3] = {1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0};
    // A normal goes through the inverse transpose and is then brought to unit length: (1, 1, 0)
    // becomes (1, 1/2, 0), which is (2, 1, 0) / sqrt(5).
    s.transformNormal(n2);
    const double want[3] = {2 / std::sqrt(5.0), 1 / std::sqrt(5.0), 0};
    expectNearAll(n2, want, 3, 1e-15);
    double d[3] = {1, 1, 0};
    // A direction goes through the matrix itself: (1, 1, 0) becomes (1, 2, 0), then unit length.
    EXPECT_EQ(s.transformDirection(d, 3), 1);
    const double wantDir[3] = {1 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0};
    expectNearAll(d, wantDir, 3, 1e-15);

    SpTviewMATRIX t = SpTviewMATRIX::makeTranslation(-5, 2, 3);
    // The size counts and not the sign, so -5 wins over 2 and 3.
    EXPECT_EQ(t.largestTranslation(), 5.0);
    EXPECT_TRUE(t.hasIdentityRotation());
    EXPECT_FALSE(t.hasNoTranslation());
    // Cartesian 2-D points, and homogeneous 3-D points keeping their transformed weight.
    double pts2[4] = {1, 1, 0, 0};
    // The two flags tell whether the points are Cartesian on the way in and on the way out. With
    // dimension 2 the z translation of 3 plays no part.
    t.transformPoints(pts2, 2, 2, true, true);
    const double want2[4] = {-4, 3, -5, 2};
    expectNearAll(pts2, want2, 4, 0.0);
    double homog[4] = {2, 2, 2, 2}; // (1, 1, 1) with weight 2
    // Homogeneous coordinates already carry the weight, so the translation is multiplied by it: 2
    // + 2 * (-5) = -8, and the weight stays 2.
    t.transformPoints(homog, 1, 3, false, false);
    const double wantH[4] = {2 - 10, 2 + 4, 2 + 6, 2};
    expectNearAll(homog, wantH, 4, 0.0);
    double homogDiv[8] = {2, 2, 2, 2, 0, 0, 0, 1};
    // Works in place while the stride shrinks from 4 to 3, so the second point moves from index 4
    // to index 3. The first is divided by its weight, giving (1, 1, 1), and moved to (-4, 3, 4).
    // Six of the eight doubles then hold results.
    t.transformPoints(homogDiv, 2, 3, false, true); // Cartesian out, stride 3
    const double wantDiv[6] = {-4, 3, 4, -5, 2, 3};
    expectNearAll(homogDiv, wantDiv, 6, 0.0);
    // A turn about z keeps the xy plane in place, and a turn about x tilts it.
    EXPECT_TRUE(SpTviewMATRIX(kPi / 3, 2).isPlanarXY());
    EXPECT_FALSE(SpTviewMATRIX(kPi / 3, 0).isPlanarXY());
}

TEST(SpTviewMATRIX, DecompositionRecoversTheParts)
{
    // numpy: S @ H @ Rx(0.3) @ Ry(-0.4) @ Rz(1.1) @ T with S = diag(2, 0.5, 1.5),
    // H rows 1 += 0.25 row 0, row 2 += 0.1 row 0 - 0.2 row 1, T = (4, -5, 6).
    const double e[16] = {0.835579388952191,   1.6417126738417454,  0.778836684617301,   0.0,
                          -0.3995778885418607, 0.267994992978426,   0.18477336043629705, 0.0,
                          0.47568006806910346, -0.6745024143293517, 1.2966398751795538,  0.0,
                          4.0,                 -5.0,                6.0,                 1.0};
    SpTviewMATRIX m = fromEntries(e);
    SpTmatrixPARTS parts;
    int flags = m.decomposeToView(&parts, 1e-5, 1e-5, 1e-5);
    // Compares the whole set of flags, so an extra one such as the reflection bit would fail as
    // well.
    EXPECT_EQ(flags, kMatTranslated | kMatRotated | kMatScaled | kMatSheared);
    // The shears come in the order row 1 by row 0, row 2 by row 0, row 2 by row 1. The angles are
    // the turns about x, y and z, applied in that order.
    const double scale[3] = {2, 0.5, 1.5}, shear[3] = {0.25, 0.1, -0.2}, rot[3] = {0.3, -0.4, 1.1},
                 tr[3] = {4, -5, 6}, persp[4] = {0, 0, 0, 1};
    expectNearAll(parts.scale, scale, 3);
    expectNearAll(parts.shear, shear, 3);
    expectNearAll(parts.rotation, rot, 3);
    expectNearAll(parts.translation, tr, 3, 0.0);
    expectNearAll(parts.perspective, persp, 4, 0.0);
    EXPECT_FALSE(m.isSimilarity());

    // At a quarter turn about y, the turns about x and z act on the same axis and cannot be told
    // apart. The decomposition settles this by setting the z angle to exactly 0 and leaving the
    // rest to x.
    SpTviewMATRIX ry(kPi / 2, 1);
    EXPECT_EQ(ry.decomposeToView(&parts, 1e-5, 1e-5, 1e-5), kMatRotated);
    EXPECT_EQ(parts.rotation[2], 0.0);
    EXPECT_NEAR(parts.rotation[1], kPi / 2, 1e-12);
    EXPECT_NEAR(parts.rotation[0], 0.0, 1e-12);

    // Rotation, uniform scale and translation, unclassified: a similarity.
    SpTviewMATRIX similar = SpTviewMATRIX(0.4, 1).premultiplied(SpTviewMATRIX(3, 3, 3));
    similar.premultiply(SpTviewMATRIX(1.2, 2));
    // The translation is the receiver, so it is applied last and lands in row 3 as (1, 2, 3),
    // neither rotated nor scaled.
    SpTviewMATRIX moved = SpTviewMATRIX::makeTranslation(1, 2, 3).premultiplied(similar);
    // Copying the bare entries drops the kind gathered by the products, so isSimilarity has to
    // work it out.
    similar = fromEntries(&moved.m[0][0]);
    EXPECT_TRUE(similar.isSimilarity());
    EXPECT_EQ(similar.kind, 1);

    // An xy shear alone is not a similarity.
    SpTviewMATRIX sheared;
    // The determinant stays 1 under this shear, so a check of volume alone would miss it.
    sheared.m[1][0] = 0.5;
    EXPECT_FALSE(sheared.isSimilarity());
    // With no extent in z the matrix is singular and has no parts to report. The result is -1,
    // which must be told apart from a set of flags before any bit is tested.
    SpTviewMATRIX flat(1, 1, 0);
    EXPECT_EQ(flat.decomposeToView(&parts, 1e-5, 1e-5, 1e-5), -1);
}

TEST(SpTviewMATRIX, FramesAndFrameMatrices)
{
    // A frame is 12 doubles: origin, x axis, y axis, z axis. This one sits at (1, 2, 3) and is
    // turned a quarter about z.
    const double frame[12] = {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    // With false the matrix leads from frame coordinates to world coordinates: (1, 0, 0) becomes
    // the origin plus the x axis, (1, 3, 3). With true it leads back.
    SpTviewMATRIX toWorld(frame, false);
    EXPECT_EQ(toWorld.kind, 1);
    double p[3] = {1, 0, 0};
    toWorld.transformPoint(p);
    const double want[3] = {1, 3, 3};
    expectNearAll(p, want, 3, 0.0);
    SpTviewMATRIX toFrame(frame, true);
    toFrame.transformPoint(p);
    const double back[3] = {1, 0, 0};
    expectNearAll(p, back, 3, 1e-15);
    EXPECT_TRUE(isRightHandedFrame(frame));
    EXPECT_FALSE(isIdentityFrame(frame));
    const double identity[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.000001};
    EXPECT_TRUE(isIdentityFrame(identity)); // squared distance 1e-12
    const double offAxes[12] = {5, 5, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Looks at the axes and ignores the origin, unlike isIdentityFrame.
    EXPECT_TRUE(isIdentityAxes(offAxes));
    EXPECT_FALSE(isIdentityFrame(offAxes));
    double f[12];
    std::memcpy(f, frame, sizeof f);
    // Reversing one axis turns a right-handed frame into a left-handed one.
    flipFrameAxis(f, 2);
    EXPECT_FALSE(isRightHandedFrame(f));
    EXPECT_EQ(f[11], -1.0);
    std::memcpy(f, identity, sizeof f);
    // Turns the two axes other than the named one: x goes to y and y goes to -x, while z stays.
    rotateFrameInPlane(f, kPi / 2, 2);
    const double rotated[6] = {0, 1, 0, -1, 0, 0};
    expectNearAll(f + 3, rotated, 6, 1e-15);
    // A tolerance of 0 must still accept identical frames, so the comparison has to include
    // equality.
    EXPECT_TRUE(framesEqual(frame, frame, 0.0));
    const double world[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    SpTrefHOLDER<SpTviewMATRIX> ff(makeFrameToFrameMatrix(world, frame));
    // Entry (i, j) is axis j of the first frame dotted with axis i of the second, and row 3 holds
    // the difference of the origins.
    EXPECT_EQ(ff->m[0][1], 1.0);  // A_1 . B_0 = (0, 1, 0) . (0, 1, 0)
    EXPECT_EQ(ff->m[1][0], -1.0); // A_0 . B_1 = (1, 0, 0) . (-1, 0, 0)
    EXPECT_EQ(ff->m[3][2], 3.0);  // origin B - origin A
    EXPECT_EQ(ff->kind, 1);
}

TEST(SpTviewMATRIX, NativeRecordsRoundTrip)
{
    SpTviewMATRIX m = fromEntries(kA);
    std::stringstream bytes;
    {
        // The inner block ends the writer before the bytes are counted and read.
        SpTdbWRITEstream out(&bytes, nullptr);
        ASSERT_TRUE(m.writeNative(out));
        const double frame[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        ASSERT_TRUE(writeFrameNative(out, frame));
    }
    // 16 and 12 doubles of 8 bytes each, with nothing added: neither the kind nor a header is
    // stored.
    EXPECT_EQ(bytes.str().size(), 128u + 96u);
    double first;
    // The bytes are copied into a double instead of being read through a cast pointer, which would
    // break the aliasing rules.
    std::memcpy(&first, bytes.str().data(), 8);
    EXPECT_EQ(first, kA[0]); // row-major, as held
    SpTdbREADstream in(&bytes);
    SpTviewMATRIX back;
    ASSERT_TRUE(back.readNative(in));
    expectNearAll(&back.m[0][0], kA, 16, 0.0);
    // The kind is not part of the record, so a matrix that was read is unclassified.
    EXPECT_EQ(back.kind, 0);
    double frame[12];
    // The records carry no mark of their own, so they must be read in the order in which they were
    // written.
    ASSERT_TRUE(readFrameNative(in, frame));
    EXPECT_EQ(frame[11], 12.0);
    SpTviewMATRIX untouched;
    EXPECT_FALSE(untouched.readNative(in)); // nothing left: a short read changes nothing
    EXPECT_EQ(untouched.m[0][0], 1.0);
}

TEST(LinearAlgebra, ThreePlaneEquations)
{
    // Each plane is a x + b y + c z + d = 0, so (1, 0, 0, -1) means x = 1.
    const double A[4] = {1, 0, 0, -1}, B[4] = {0, 1, 0, -2}, C[4] = {0, 0, 1, -3};
    double X[3];
    ASSERT_TRUE(intersectThreePlaneEquations(A, B, C, X));
    const double want[3] = {1, 2, 3};
    expectNearAll(X, want, 3, 1e-15);
    // 2x + 5 = 0 is parallel to the first plane, so the three share no single point.
    const double A2[4] = {2, 0, 0, 5};
    EXPECT_FALSE(intersectThreePlaneEquations(A, A2, C, X));
}

TEST(LinearAlgebra, TransposeGrids)
{
    // k is the number of doubles per grid entry, which must move together. The sizes cover a
    // square grid, wide and tall ones, and a single row or column, where the order of the entries
    // does not change.
    for (auto [rows, cols, k] : {std::tuple{3, 3, 2}, {2, 5, 3}, {7, 11, 3}, {1, 6, 2}, {6, 1, 2}}) {
        std::vector<double> data(size_t(rows * cols * k));
        // Each double holds its own index, so a misplaced one cannot pass for another.
        for (size_t i = 0; i < data.size(); ++i) data[i] = double(i);
        std::vector<double> original = data;
        transposeGrid(data.data(), rows, cols, k);
        // Entry (i, j) must end up at (j, i) in a grid whose rows are now as long as the old
        // columns. For 2 x 5 with k = 3, entry (1, 0) moves from index 15 to index 3.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                for (int c = 0; c < k; ++c)
                    ASSERT_EQ(data[size_t((j * rows + i) * k + c)], original[size_t((i * cols + j) * k + c)])
                        << rows << "x" << cols;
    }
}

TEST(LinearAlgebra, TridiagonalSolveMatchesNumpy)
{
    // numpy: solve(T, b) with T stored at i + 2 j (d0, l1, u0, d1, l2, u1, ...)
    const double full[25] = {3.0, 0.5304947665570452, 0.0, 0.0, 0.0, 0.8183586279811004, 3.5, -0.697875443846369,
                             0.0, 0.0, 0.0, 0.8668387846148571, 4.0, -0.9896422683691357, 0.0, 0.0, 0.0,
                             0.5059550071955079, 4.5, 0.6210536606344903, 0.0, 0.0, 0.0, -0.7264718969148369, 5.0};
    // Five diagonal entries and four on each side make 13.
    double T[13];
    // The bounds keep j next to i and inside the matrix. The slot i + 2 j packs the entries
    // without gaps: (0, 0) goes to 0, (1, 0) to 1, (0, 1) to 2 and (1, 1) to 3.
    for (int i = 0; i < 5; ++i)
        for (int j = std::max(0, i - 1); j <= std::min(4, i + 1); ++j) T[i + 2 * j] = full[i * 5 + j];
    double B[5] = {-0.3243853963472594, 1.2610251119801825, -1.9429152412615576, 0.5138477914651629,
                   1.1720946323921364};
    const double x[5] = {-0.16028255125061655, 0.2949364767913607, -0.5157310736676634, 0.1370730899508393,
                         0.25433487601294014};
    // Replaces T by its factors, which the solve below needs. T no longer holds the matrix
    // afterwards.
    ASSERT_TRUE(factorTridiagonal(5, T));
    ASSERT_TRUE(solveTridiagonal(5, T, B, 1));
    expectNearAll(B, x, 5, 1e-14);
    // This is the matrix with rows (0, 1) and (1, 1). It can be inverted, but the factorisation
    // does not exchange rows and so gives up at a zero first pivot.
    double zeroPivot[4] = {0, 1, 1, 1};
    EXPECT_FALSE(factorTridiagonal(2, zeroPivot));
}

TEST(LinearAlgebra, BandSolveMatchesNumpy)
{
    // numpy: solve(A, b), A 7 x 7 with two diagonals on each side, two right-hand sides.
    const double A[49] = {
        3.1934081878634912, 0.9356561020976428,  -0.5699919252882399, 0.0, 0.0, 0.0, 0.0,
        0.3435303252225699, 3.6008401629581406,  0.7481540522990089,  0.3244294766769076, 0.0, 0.0, 0.0,
        -0.7367683683833885, 0.6901486417491058, 4.889896342289959,   0.8078335763918536, 0.13943829571855448, 0.0, 0.0,
        0.0, -0.7090800924781462, -0.6150730100633353, 4.855811369489048, 0.10465297533452755, -0.6388950031021767, 0.0,
        0.0, 0.0, 0.7681137883929399, 0.2831434104449615, 4.139388548947616, -0.24742432774015977, -0.17808943568574032,
        0.0, 0.0, 0.0, -0.5210215746363103, -0.9238854266175218, 4.7524376162185415, -0.0645395663718078,
        0.0, 0.0, 0.0, 0.0, 0.09527039842747054, -0.35567338043954977, 4.502649839709855};
    // The two right-hand sides are interleaved: B[2 i] and B[2 i + 1] belong to row i, and the
    // solution comes back in the same layout.
    double B[14] = {-1.8992125167929585, -0.5112589097391842, -1.8785988224635535, -1.5084315911799626,
                    1.8685929415894709,  0.6310429201540577,  -0.28711901444207477, 0.09496043164192125,
                    1.4912368342590976,  -0.6231573320158952, 0.36116392915885864, 0.7347374933581747,
                    -0.5783448919059517, 0.07639394598396043};
    const double x[14] = {-0.35491766088690047, 0.011094542679152978, -0.5665835050378959, -0.46157701089239944,
                          0.4134939956274106,   0.20142560139579105,  -0.07969192897196228, -0.0026977938170089505,
                          0.290900796738472,    -0.17927046196826588, 0.12211358803207215,  0.11986636533003181,
                          -0.12495454767528179, 0.030228064478729};
    // Column j stored as row j, the entry of row i at position 2 + i - j (collocation layout).
    const int h = 2, stride = 2 * h + 1, n = 7;
    // Filled with zeros because the slots at both ends that lie outside the matrix are not written
    // below.
    std::vector<double> band(size_t(n * stride), 0.0);
    // The diagonal falls on position 2 of each stored row. Entry (1, 0) goes to index 3 and entry
    // (0, 1) to index 6.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (std::abs(i - j) <= h) band[size_t(j * stride + h + i - j)] = A[i * n + j];
    // As with the tridiagonal pair, the factors overwrite the band and have to be there before the
    // solve.
    ASSERT_TRUE(factorBandMatrix(stride, n, h, h, band.data()));
    ASSERT_TRUE(solveBandMatrix(stride, n, h, h, band.data(), 2, B));
    expectNearAll(B, x, 14, 1e-14);
    std::vector<double> singular(size_t(n * stride), 0.0);
    EXPECT_FALSE(factorBandMatrix(stride, n, h, h, singular.data()));
}

TEST(SpTviewMATRIX, SameAsWhenEveryEntryIsStrictlyWithinOneMillionth)
{
    // The limit itself is refused: a difference of 1e-6 is not the same, 9e-7 is. Negative deltas
    // make sure that the size of the difference is compared, and (3, 3) that the last entry is
    // looked at too.
    struct Case {
        int row, column;
        double delta;
        bool same;
    } cases[] = {
        {0, 0, 0.0, true}, {3, 2, 5e-7, true}, {1, 3, -9e-7, true}, {2, 1, 1e-6, false}, {3, 3, -2e-6, false},
    };
    for (const Case& c : cases) {
        SpTviewMATRIX a, b;
        b.m[c.row][c.column] += c.delta;
        EXPECT_EQ(a.isSameAs(b), c.same) << c.row << c.column << " " << c.delta;
        // The answer must not depend on which of the two matrices is asked.
        EXPECT_EQ(b.isSameAs(a), c.same);
    }
}

TEST(FrameBuilders, FromMatrixTakesRowsAsAxesAndOrigin)
{
    double frame[12];
    initFrameFromMatrix(frame, SpTviewMATRIX());
    const double unit[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    expectNearAll(frame, unit, 12, 0.0);

    // Row 3 supplies the origin, and rows 0 to 2 the axes, with the fourth column dropped. The
    // lengths 2 and 3 come through as they are, so the axes are not brought to unit length.
    const double e[16] = {0, 2, 0, 0, -1, 0, 0, 0, 0, 0, 3, 0, 7, 8, 9, 1};
    const double want[12] = {7, 8, 9, 0, 2, 0, -1, 0, 0, 0, 0, 3};
    // The function hands back the buffer it was given.
    EXPECT_EQ(initFrameFromMatrix(frame, fromEntries(e)), frame);
    expectNearAll(frame, want, 12, 0.0);
}

TEST(FrameBuilders, FromZXCopiesAndCrossesWithoutNormalising)
{
    const double origin[3] = {1, 2, 3}, z[3] = {0, 0, 1};
    // y is z cross x. With x = (2, 0, 0) this gives (0, 2, 0), so an x that is not of unit length
    // makes y just as long.
    for (auto [x, y] : {std::pair{std::array{1.0, 0.0, 0.0}, std::array{0.0, 1.0, 0.0}},
                        {std::array{2.0, 0.0, 0.0}, std::array{0.0, 2.0, 0.0}}}) {
        double frame[12];
        initFrameFromZX(frame, origin, z, x.data());
        const double want[12] = {1, 2, 3, x[0], x[1], x[2], y[0], y[1], y[2], 0, 0, 1};
        expectNearAll(frame, want, 12, 0.0);
    }
}

TEST(FrameBuilders, FromZIsRightHandedOrthonormalAlongZ)
{
    const double origin[3] = {4, 5, 6};
    double frame[12];
    // z = (0, 0, 5): x = (-1, 0, 0) from the fixed perpendicular choice, y = z x x = (0, -1, 0).
    const double z1[3] = {0, 0, 5};
    initFrameFromZ(frame, origin, z1);
    const double want[12] = {4, 5, 6, -1, 0, 0, 0, -1, 0, 0, 0, 1};
    expectNearAll(frame, want, 12);

    // Its length is 3, which gives the thirds below, and it lies along no axis, so the
    // perpendicular choice is tried on a general direction.
    const double z2[3] = {1, 2, 2};
    initFrameFromZ(frame, origin, z2);
    const double unitZ[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    expectNearAll(frame + 9, unitZ, 3);
    EXPECT_TRUE(isRightHandedFrame(frame));
    // Views into the frame: x starts at index 3, y at 6 and z at 9.
    const double* x = frame + 3;
    const double* y = frame + 6;
    EXPECT_NEAR(x[0] * unitZ[0] + x[1] * unitZ[1] + x[2] * unitZ[2], 0.0, 1e-15);
    EXPECT_NEAR(x[0] * y[0] + x[1] * y[1] + x[2] * y[2], 0.0, 1e-15);

    // No axes from a zero z, and nothing left over from the buffer.
    std::fill_n(frame, 12, 99.0);
    const double zero[3] = {0, 0, 0};
    // The origin is still written, and all three axes are set to zero. A caller that may pass a
    // zero z has to look for this itself, as the test sees no failure reported.
    initFrameFromZ(frame, origin, zero);
    const double incomplete[12] = {4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    expectNearAll(frame, incomplete, 12, 0.0);
}
