// Model surfaces into kernel surfaces: every kind against the kernel's own closed forms (points on
// the shape, the kernel's normal on the model's side), splines and offsets back through the
// reading conversion, the sign, form and pole tables, the kernel's limits on what goes out
// analytically, and ezdxf finding the saved sheet bodies' faces and surface records.
#include "../platform/kernel/KernelFixtures.h"
#include "acis/AcisCurveImport.h"
#include "acis/AcisSurfaceExport.h"
#include "acis/AcisSurfaceImport.h"
#include "acis/SpTacisLIST.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/RevolvedSurfaces.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "platform/kernel/Kernel.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr double kPi = std::numbers::pi;
using Surface = SpTrefHOLDER<SpTgeomBSPLsrf>;

// A kernel entity deleted with what it owns when the test ends.
struct Held {
    ENTITY* entity = nullptr;
    ~Held() { if (entity) api_del_entity(entity); }
    SURFACE* surface() const { return static_cast<SURFACE*>(entity); }
};

SPAvector vec(const double* p) { return SPAvector(p[0], p[1], p[2]); }
SPAposition pos(const double* p) { return SPAposition(p[0], p[1], p[2]); }

SpTboxREC axialBox(double z0, double z1)
{
    SpTboxREC box;
    const double a[3] = {-100, -100, z0}, b[3] = {100, 100, z1};
    extendBoxByPoint(&box, a);
    extendBoxByPoint(&box, b);
    return box;
}

const double kC[3] = {1, 2, 3}, kZ[3] = {0, 0, 1}, kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0};

SpTgeomBSPLsrf* cylinder(double r)
{
    const SpTboxREC box = axialBox(3, 13);
    return makeCylinderSectorPatch(r, kC, kZ, kX, 0.3, 4.0, &box, false);
}

SpTgeomBSPLsrf* cone(double r, double halfAngle)
{
    const SpTboxREC box = axialBox(3, 5);
    return makeConeSectorPatch(r, halfAngle, kC, kZ, kX, 0.3, 4.0, &box, false);
}

SpTgeomBSPLsrf* sphere() { return makeSphereSectorPatch(kC, kZ, kX, 5, 0.2, 5.0, 0.4, 2.5, toleranceSettings); }
SpTgeomBSPLsrf* torus() { return makeTorusSectorPatch(kC, kZ, kX, kZ, 10, 2, 0.2, 5.0); }
SpTgeomBSPLsrf* plane()
{
    const double u[3] = {1, 1, 0}, v[3] = {-1, 1, 2};
    return makePlanePatch(kC, 4, u, 3, v);
}

SpTgeomBSPLsrf* reversed(SpTgeomBSPLsrf* s)
{
    s->reverseU();
    s->setAnalyticForm(nullptr, false);
    return s;
}

// A polynomial bicubic with a bump, and the same net with weights that vary both ways.
SpTgeomBSPLsrf* bicubic(bool rational)
{
    auto* s = new SpTgeomBSPLsrf(3, 3, 3, 3, rational ? 0 : 1, nullptr, 0, 0, 0);
    for (int k = 0; k < 8; ++k) s->uKnots.knots[k] = s->vKnots.knots[k] = k < 4 ? 0 : 2;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double w = rational ? 1 + 0.3 * i + 0.2 * j : 1;
            const double p[3] = {2.0 * i, 3.0 * j, (i == 1 || i == 2) && j == 1 ? 4.0 : 0.5 * i};
            double* out = s->netPoint(i, j);
            for (int c = 0; c < 3; ++c) out[c] = p[c] * w;
            if (rational) out[3] = w;
        }
    return s;
}

// The kernel surface at a point near it: the signed gap from the shape by its closed form and the
// kernel's outward normal there, from the kernel's own conventions (negative radii and cosines
// turn the normal inwards; a cone's radius changes by sine / cosine per unit along its normal).
struct KernelPoint {
    double gap = 1e300;
    SPAvector normal;
};

KernelPoint onKernelSurface(SURFACE* s, const SPAposition& p)
{
    KernelPoint out;
    switch (s->identity(2)) {
    case PLANE_TYPE: {
        const auto& pl = *static_cast<PLANE*>(s);
        out.gap = (p - pl.root_point()) % pl.normal();
        out.normal = pl.normal();
        break;
    }
    case SPHERE_TYPE: {
        const auto& sp = *static_cast<SPHERE*>(s);
        const SPAvector w = p - sp.centre();
        out.gap = w.len() - std::fabs(sp.radius());
        out.normal = (sp.radius() < 0 ? -1.0 : 1.0) * SPAvector(normalise(w));
        break;
    }
    case TORUS_TYPE: {
        const auto& t = *static_cast<TORUS*>(s);
        const SPAvector w = p - t.centre();
        const SPAvector radial = w - (w % t.normal()) * SPAvector(t.normal());
        const SPAposition q = t.centre() + t.major_radius() * SPAvector(normalise(radial));
        out.gap = (p - q).len() - std::fabs(t.minor_radius());
        out.normal = (t.minor_radius() < 0 ? -1.0 : 1.0) * SPAvector(normalise(p - q));
        break;
    }
    case CONE_TYPE: {
        const auto& c = *static_cast<CONE*>(s);
        const EllipseData& b = c.base();
        const SPAvector n = b.normal, w = p - b.centre;
        const double h = w % n;
        const SPAvector radial = w - h * n;
        // Section coordinates over the major and minor axes, scaled to the unit circle.
        const SPAvector major = normalise(b.major_axis), minor = n * major;
        const double a = b.major_axis.len(), t = 1 + h * c.sine_angle() / c.cosine_angle() / a;
        const double x = (radial % major) / (a * t), y = (radial % minor) / (a * b.radius_ratio * t);
        out.gap = (std::sqrt(x * x + y * y) - 1) * a;
        const SPAvector grad = (x / (a * t)) * major + (y / (a * b.radius_ratio * t)) * minor;
        // The section grows by t' = sine / (cosine a) per unit along n: the gradient leans back.
        const double lean = -(x * x + y * y) / t * c.sine_angle() / c.cosine_angle() / a;
        out.normal = (c.cosine_angle() < 0 ? -1.0 : 1.0) * SPAvector(normalise(grad + lean * n));
        break;
    }
    default: break;
    }
    return out;
}

double size(SpTgeomBSPLsrf& s) { return s.largestExtent(); }

// Every point of a 10 x 10 grid of the model surface lies on the kernel surface within 1e-9 of
// the surface's size, and the kernel's normal agrees with the model's.
void expectOnKernelSurface(SpTgeomBSPLsrf& model, SURFACE* kernel)
{
    const double tolerance = 1e-9 * size(model);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const double u = model.rangeStart(0) + (model.rangeEnd(0) - model.rangeStart(0)) * (i + 0.5) / 10;
            const double v = model.rangeStart(1) + (model.rangeEnd(1) - model.rangeStart(1)) * (j + 0.5) / 10;
            double p[3], n[3];
            int degenerate = 0;
            model.evalPointNormal(u, v, p, n, &degenerate, nullptr);
            const KernelPoint k = onKernelSurface(kernel, pos(p));
            EXPECT_LT(std::fabs(k.gap), tolerance) << i << " " << j;
            EXPECT_GT(k.normal % vec(n), 0.99) << i << " " << j;
        }
}

// The same grid evaluated on both surfaces at the same parameters.
void expectSamePoints(SpTgeomBSPLsrf& model, SpTgeomBSPLsrf& back)
{
    const double tolerance = 1e-9 * size(model);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const double u = model.rangeStart(0) + (model.rangeEnd(0) - model.rangeStart(0)) * i / 9;
            const double v = model.rangeStart(1) + (model.rangeEnd(1) - model.rangeStart(1)) * j / 9;
            double p[3], q[3];
            model.evalDerivs(u, v, 0, p, nullptr, false);
            back.evalDerivs(u, v, 0, q, nullptr, false);
            EXPECT_LT((pos(p) - pos(q)).len(), tolerance) << i << " " << j;
        }
}

struct Options {
    Options() : saved(translatorOptions.writeAsSplines) {}
    ~Options() { translatorOptions.writeAsSplines = saved; }
    uint8_t saved;
};

// The cubic profile from (3, 0, 0) to (5, 0, 7) turned about the axis through kC along z.
const double kProfile[4][3] = {{3, 0, 0}, {4, 0, 2}, {3.5, 0, 5}, {5, 0, 7}};
SpTgeomBSPLsrf* revolved()
{
    auto* c = new SpTgeomBSPLcrv(3, 3, 1, 0);
    const double k[] = {0, 0, 0, 0, 1, 1, 1, 1};
    std::copy(k, k + 8, c->knots());
    for (int i = 0; i < 4; ++i) c->setControlPoint(i, kProfile[i]);
    SpTrefHOLDER<SpTgeomBSPLcrv> held(c);
    const double top[3] = {kC[0], kC[1], kC[2] + 1};
    return makeRevolvedBsplSurface(*c, kC, top, 0, 3, true);
}

std::string typeOf(SURFACE* s)
{
    if (!s) return "none";
    return s->type_name();
}

} // namespace

// Each analytic kind goes out as its kernel surface and lies on it with the model's orientation;
// revolved and extruded surfaces and B-splines go out as splines and come back point for point.
TEST(AcisSurfaceExport, EveryKindGoesOutOnItsShapeAndSide)
{
    ASSERT_TRUE(startAcisKernel());
    auto extruded = [] {
        double net[2 * 4 * 3];
        const double row[4][3] = {{0, 0, 0}, {2, 3, 0}, {5, 1, 0}, {7, 4, 0}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 2; ++j)
                for (int c = 0; c < 3; ++c) net[(j * 4 + i) * 3 + c] = row[i][c] + (c == 2 ? 6.0 * j : 0);
        return makeBilinearSurface(net, 4, 2, false);
    };
    const struct {
        const char* what;
        std::function<SpTgeomBSPLsrf*()> make;
        const char* type;
    } cases[] = {
        {"plane", plane, "plane-surface"},
        {"cylinder", [] { return cylinder(4); }, "cone-surface"},
        {"reversed cylinder", [] { return reversed(cylinder(4)); }, "cone-surface"},
        {"cone", [] { return cone(4, kPi / 6); }, "cone-surface"},
        {"reversed cone", [] { return reversed(cone(4, kPi / 6)); }, "cone-surface"},
        {"sphere", sphere, "sphere-surface"},
        {"reversed sphere", [] { return reversed(sphere()); }, "sphere-surface"},
        {"torus", torus, "torus-surface"},
        {"reversed torus", [] { return reversed(torus()); }, "torus-surface"},
        {"revolved", revolved, "spline-surface"},
        {"extruded", extruded, "spline-surface"},
        {"polynomial", [] { return bicubic(false); }, "spline-surface"},
        {"rational", [] { return bicubic(true); }, "spline-surface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Surface model(c.make());
        ASSERT_TRUE(model);
        Held out{toAcisSurface(*model, false, nullptr, size(*model))};
        ASSERT_TRUE(out.entity);
        EXPECT_EQ(typeOf(out.surface()), c.type);
        if (out.surface()->identity(2) != SPLINE_TYPE) {
            expectOnKernelSurface(*model, out.surface());
            continue;
        }
        SpTacisLIST holder;
        Surface back(holder.convertSplineSurface(static_cast<SPLINE*>(out.entity)->equation(), size(*model), nullptr,
                                                 nullptr, nullptr, nullptr));
        ASSERT_TRUE(back);
        expectSamePoints(*model, *back);
    }
}

// The signs of 10 surfaces as the kernel keeps them: a cylinder's cosine, a cone's sine and
// cosine, a sphere's radius and a torus's minor radius, forward and reversed.
TEST(AcisSurfaceExport, ReversedSurfacesTurnTheirSigns)
{
    const double s30 = std::sin(kPi / 6), c30 = std::cos(kPi / 6);
    const struct {
        const char* what;
        std::function<SpTgeomBSPLsrf*()> make;
        double first, second; // cone: sine, cosine; sphere: radius; torus: major, minor
    } cases[] = {
        {"cylinder", [] { return cylinder(4); }, 0, 1},
        {"reversed cylinder", [] { return reversed(cylinder(4)); }, 0, -1},
        {"cone", [] { return cone(4, kPi / 6); }, -s30, c30},
        {"reversed cone", [] { return reversed(cone(4, kPi / 6)); }, s30, -c30},
        {"sphere", sphere, 5, 0},
        {"reversed sphere", [] { return reversed(sphere()); }, -5, 0},
        {"torus", torus, 10, 2},
        {"reversed torus", [] { return reversed(torus()); }, 10, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Surface model(c.make());
        Held out{toAcisSurface(*model, false, nullptr, size(*model))};
        ASSERT_TRUE(out.entity);
        switch (out.surface()->identity(2)) {
        case CONE_TYPE: {
            const auto& k = *static_cast<CONE*>(out.entity);
            EXPECT_NEAR(k.sine_angle(), c.first, 1e-9);
            EXPECT_NEAR(k.cosine_angle(), c.second, 1e-9);
            EXPECT_NEAR(k.base().radius_ratio, 1, 1e-12);
            break;
        }
        case SPHERE_TYPE: EXPECT_NEAR(static_cast<SPHERE*>(out.entity)->radius(), c.first, 1e-9); break;
        case TORUS_TYPE:
            EXPECT_NEAR(static_cast<TORUS*>(out.entity)->major_radius(), c.first, 1e-9);
            EXPECT_NEAR(static_cast<TORUS*>(out.entity)->minor_radius(), c.second, 1e-9);
            break;
        default: ADD_FAILURE() << typeOf(out.surface());
        }
    }
}

// What the kernel may hold analytically: elliptic sections within 1:20 (an elliptic cylinder, a
// cone stretched across its axis), cones up to 84 degrees, the kind the surface's form number
// names, planes only on degenerate faces, nothing with the write-as-splines option.
TEST(AcisSurfaceExport, ShapesBeyondTheKernelsLimitsGoOutAsSplines)
{
    Options options;
    auto stretched = [](double sx) {
        SpTgeomBSPLsrf* s = cylinder(1);
        s->transform(SpTviewMATRIX(sx, 1, 1));
        // A stretched cylinder's form number no longer names its shape.
        s->kindCode = kSrfUndetermined;
        s->setAnalyticForm(nullptr, false);
        return s;
    };
    auto stretchedCone = [] {
        SpTgeomBSPLsrf* s = cone(4, kPi / 6);
        s->transform(SpTviewMATRIX(1.5, 1, 1));
        s->kindCode = kSrfUndetermined;
        s->setAnalyticForm(nullptr, false);
        return s;
    };
    auto formOne = [] {
        SpTgeomBSPLsrf* s = cylinder(4);
        s->kindCode = kSrfPlane;
        return s;
    };
    const struct {
        const char* what;
        std::function<SpTgeomBSPLsrf*()> make;
        bool degenerate, splines;
        const char* type;
    } cases[] = {
        {"radii 1 and 20", [&] { return stretched(20); }, false, false, "cone-surface"},
        {"radii 1 and 25", [&] { return stretched(25); }, false, false, "spline-surface"},
        {"elliptic cone", stretchedCone, false, false, "cone-surface"},
        {"cone of 84 degrees", [] { return cone(4, 84 * kPi / 180 - 1e-9); }, false, false, "cone-surface"},
        {"cone of 85 degrees", [] { return cone(4, 85 * kPi / 180); }, false, false, "spline-surface"},
        {"cylinder of form 1", formOne, false, false, "spline-surface"},
        {"plane with splines", plane, false, true, "spline-surface"},
        {"degenerate face on a cylinder", [] { return cylinder(4); }, true, false, "spline-surface"},
        {"degenerate face on a plane", plane, true, false, "plane-surface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        translatorOptions.writeAsSplines = c.splines;
        Surface model(c.make());
        ASSERT_TRUE(model);
        Held out{toAcisSurface(*model, c.degenerate, nullptr, size(*model))};
        ASSERT_TRUE(out.entity);
        EXPECT_EQ(typeOf(out.surface()), c.type);
        if (out.surface()->identity(2) == CONE_TYPE) {
            expectOnKernelSurface(*model, out.surface());
            const auto& k = *static_cast<CONE*>(out.entity);
            // The stretched sections are ellipses: radii 6 and 4 across the cone, 20 and 1 across the cylinder.
            if (std::string(c.what).starts_with("elliptic")) EXPECT_NEAR(k.base().radius_ratio, 2.0 / 3.0, 1e-9);
            if (std::string(c.what).starts_with("radii")) EXPECT_NEAR(k.base().radius_ratio, 1.0 / 20.0, 1e-9);
        }
        else if (out.surface()->identity(2) == PLANE_TYPE) expectOnKernelSurface(*model, out.surface());
    }
}

// Whether the side at the start (end) of the direction shrinks to one point: its two corners and
// its middle coincide.
bool sideIsPoint(SpTgeomBSPLsrf& s, int direction, bool atEnd)
{
    const int across = 1 - direction;
    const double fixed = atEnd ? s.rangeEnd(direction) : s.rangeStart(direction);
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
        double uv[2];
        uv[direction] = fixed;
        uv[across] = s.rangeStart(across) + (s.rangeEnd(across) - s.rangeStart(across)) * k / 2;
        s.evalDerivs(uv[0], uv[1], 0, p[k], nullptr, false);
    }
    return (pos(p[0]) - pos(p[1])).len() < 1e-9 && (pos(p[0]) - pos(p[2])).len() < 1e-9;
}

// Forms and poles of the definition: a creased closed net is closed, a smooth one periodic, a net
// of three columns open whatever its ends; a meridian collapsing at one end or both gives the pole
// code of the sides that shrink to a point (found by evaluating them), in v or, exchanged, in u.
TEST(AcisSurfaceExport, DefinitionFormsAndPoles)
{
    auto square = [](int columns) {
        // A tube with a square section (degree 1 around, creased at its corners).
        const double ring[5][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
        double net[5 * 2 * 3];
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < columns; ++i) {
                const int r = columns == 5 ? i : (i == columns - 1 ? 4 : i);
                net[(j * columns + i) * 3 + 0] = ring[r][0];
                net[(j * columns + i) * 3 + 1] = ring[r][1];
                net[(j * columns + i) * 3 + 2] = 5.0 * j;
            }
        return makeBilinearSurface(net, columns, 2, false);
    };
    auto fullCylinder = [] {
        const SpTboxREC box = axialBox(0, 10);
        return makeCylinderPatchFromBox(4, kC, kZ, kX, &box, false);
    };
    auto meridian = [](double phi1, double phi2, bool exchanged) {
        return [=] {
            SpTgeomBSPLsrf* s = makeSphereSectorPatch(kC, kZ, kX, 5, 0, 2, phi1, phi2, toleranceSettings);
            if (exchanged) s->swapUV(false);
            return s;
        };
    };
    const struct {
        const char* what;
        std::function<SpTgeomBSPLsrf*()> make;
        int formU, formV; // -1: poles only
    } cases[] = {
        {"creased tube", [&] { return square(5); }, 1, 0},
        {"three columns", [&] { return square(3); }, 0, 0},
        {"whole cylinder", fullCylinder, 2, 0},
        {"whole meridian", meridian(1, 0, false), -1, -1},
        {"from the pole", meridian(0, 1.2, false), -1, -1},
        {"from the pole, exchanged", meridian(0, 1.2, true), -1, -1},
        {"whole meridian, exchanged", meridian(1, 0, true), -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Surface model(c.make());
        ASSERT_TRUE(model);
        bs3_surface d = toBs3Surface(*model);
        ASSERT_NE(d, nullptr);
        if (c.formU >= 0) {
            EXPECT_EQ(d->u.form, c.formU);
            EXPECT_EQ(d->v.form, c.formV);
        }
        const int poleU = (sideIsPoint(*model, 0, true) ? 2 : 0) + (sideIsPoint(*model, 0, false) ? 1 : 0);
        const int poleV = (sideIsPoint(*model, 1, true) ? 2 : 0) + (sideIsPoint(*model, 1, false) ? 1 : 0);
        EXPECT_EQ(d->u.pole, poleU);
        EXPECT_EQ(d->v.pole, poleV);
        if (std::string(c.what).starts_with("whole meridian")) EXPECT_EQ(poleU + poleV, 3);
        if (std::string(c.what).starts_with("from the pole")) EXPECT_TRUE(poleU + poleV == 1 || poleU + poleV == 2);
        bs3_surface_delete(d);
    }
}

// An offset goes out as the kernel's offset over its base's spline and comes back on the same
// points; one that passes its base's centres of curvature folds, and the approximation (a plain
// spline) goes out instead.
TEST(AcisSurfaceExport, OffsetsGoOutUnlessTheyFold)
{
    ASSERT_TRUE(startAcisKernel());
    installAlgorithmHooks();
    const struct {
        const char* what;
        double distance;
        bool folds;
    } cases[] = {
        {"outwards", 1.5, false},
        {"inwards, short of the axis", -2, false},
        {"inwards, past the axis", -6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Surface base(cylinder(4));
        Surface model(new SpTbsplOFFSET(*base, c.distance));
        // The cylinder's B-spline normal points away from its axis.
        double p[3], n[3], q[3];
        int degenerate = 0;
        base->evalPointNormal(base->rangeStart(0), base->rangeStart(1), p, n, &degenerate, nullptr);
        const SPAvector radial = pos(p) - SPAposition(kC[0], kC[1], p[2]);
        ASSERT_GT(radial % vec(n), 0);
        const spline progenitor(toBs3Surface(*base));
        const check_status_list statuses = checkOffsetOfSpline(progenitor, c.distance);
        EXPECT_EQ(statuses.size(), c.folds ? 1u : 0u);
        if (c.folds) EXPECT_EQ(statuses[0], OFFSET_FOLDS);
        Held out{toAcisSurface(*model, false, nullptr, size(*model))};
        if (c.folds) {
            if (out.entity) EXPECT_EQ(static_cast<SPLINE*>(out.entity)->equation().type_name(), "exactsur-spline");
            EXPECT_EQ(offsetSurfaceToAcis(*model), nullptr);
            continue;
        }
        ASSERT_TRUE(out.entity);
        const spline& eq = static_cast<SPLINE*>(out.entity)->equation();
        EXPECT_EQ(eq.type_name(), "offsur-spline");
        EXPECT_EQ(eq.get_offset_distance(), c.distance);
        SpTacisLIST holder;
        Surface back(holder.convertSplineSurface(eq, size(*model), nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->kind(), kSrfOffset);
        expectSamePoints(*model, *back);
        // The stored approximation lies on the offset, the radius changed by the distance.
        Surface approximation(bs3SurfaceToModelSurface(eq.sur(), nullptr));
        ASSERT_TRUE(approximation);
        approximation->evalDerivs(approximation->rangeStart(0), approximation->rangeStart(1), 0, q, nullptr, false);
        EXPECT_NEAR((pos(q) - SPAposition(kC[0], kC[1], q[2])).len(), 4 + c.distance, 1e-3);
    }
}

// Free surfaces saved as one-face sheet bodies at version 7.0: ezdxf loads a face per surface
// and finds each face's surface record of the kind intended.
TEST(AcisSurfaceExport, SheetBodiesReadByEzdxf)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") != 0) GTEST_SKIP() << "no ezdxf";
    ASSERT_TRUE(startAcisKernel());
    const struct {
        std::function<SpTgeomBSPLsrf*()> make;
        const char* record;
    } cases[] = {
        {plane, "plane-surface"},       {[] { return cylinder(4); }, "cone-surface"},
        {sphere, "sphere-surface"},     {torus, "torus-surface"},
        {[] { return cone(4, kPi / 6); }, "cone-surface"}, {[] { return bicubic(true); }, "spline-surface"},
        {revolved, "spline-surface"},
    };
    ENTITY_LIST bodies;
    std::string expected = "faces " + std::to_string(std::size(cases)) + "\n";
    for (const auto& c : cases) {
        Surface model(c.make());
        SURFACE* s = toAcisSurface(*model, false, nullptr, size(*model));
        ASSERT_NE(s, nullptr);
        auto* face = new FACE(nullptr, nullptr, s, FORWARD);
        auto* shell = new SHELL(face, nullptr, nullptr);
        auto* lump = new LUMP(shell, nullptr);
        auto* body = new BODY(lump);
        lump->set_body(body);
        bodies.add(body);
        expected += std::string(c.record) + "\n";
    }
    const auto file = std::filesystem::temp_directory_path() / ("qvx_sheets_" + std::to_string(::getpid()) + ".sat");
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    api_save_version(7, 0);
    const outcome saved = api_save_entity_list(f, 1, bodies);
    std::fclose(f);
    api_del_entity_list(bodies);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                "/../platform/kernel/ezdxf_peer.py facesurfaces " + file.string()),
              expected);
    std::filesystem::remove(file);
}

// A surface of revolution goes out as the kernel's revolution: its profile's ends stand at the
// given profile's distances from the axis through kC along z and at its heights, and the surface
// itself is its approximation. Saved as a sheet body at 7.0, ezdxf finds the revolution's profile and axis inside
// the spline record; read back, it counts under Revolve and lies on the model surface point for
// point.
TEST(AcisSurfaceExport, RevolutionsGoOutAsTheKernelsRevolution)
{
    ASSERT_TRUE(startAcisKernel());
    Surface model(revolved());
    ASSERT_TRUE(model);
    SURFACE* s = toAcisSurface(*model, false, nullptr, size(*model));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->identity(2), SPLINE_TYPE);
    const spline& eq = static_cast<SPLINE*>(s)->equation();
    EXPECT_EQ(eq.subtypeName(), "rotsur");
    ASSERT_NE(eq.get_profile(), nullptr);
    const SPAvector axis = eq.get_axis_dir();
    EXPECT_NEAR(std::fabs(axis.z()), 1.0, 1e-12);
    const SPAvector off = eq.get_axis_point() - pos(kC);
    EXPECT_LT(std::hypot(off.x(), off.y()), 1e-9);
    {
        // Radius and height over kC of the profile's two ends, in either order.
        SpTrefHOLDER<SpTgeomBSPLcrv> profile(bs3CurveToModelCurve(eq.get_profile()->cur(), nullptr));
        ASSERT_TRUE(profile);
        double a[3], b[3];
        profile->evalDerivs(profile->rangeStart(), 0, a, false, false);
        profile->evalDerivs(profile->rangeEnd(), 0, b, false, false);
        if (a[2] > b[2]) std::swap(a, b);
        for (const auto& [end, given] : {std::pair{a, kProfile[0]}, std::pair{b, kProfile[3]}}) {
            EXPECT_NEAR(std::hypot(end[0] - kC[0], end[1] - kC[1]), std::hypot(given[0] - kC[0], given[1] - kC[1]), 1e-9);
            EXPECT_NEAR(end[2], given[2], 1e-9);
        }
    }
    auto* face = new FACE(nullptr, nullptr, s, FORWARD);
    auto* lump = new LUMP(new SHELL(face, nullptr, nullptr), nullptr);
    auto* body = new BODY(lump);
    lump->set_body(body);
    ENTITY_LIST bodies;
    bodies.add(body);
    const std::string text = kerneltest::savedAs(bodies, 7, 0, true);
    api_del_entity_list(bodies);
    if (std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") == 0) {
        const auto file = std::filesystem::temp_directory_path() / ("qvx_rotsur_" + std::to_string(::getpid()) + ".sat");
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        std::istringstream records(qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                                     "/../platform/kernel/ezdxf_peer.py tokens " + file.string()));
        std::filesystem::remove(file);
        int found = 0;
        for (std::string line; std::getline(records, line);)
            if (line.rfind("spline-surface ", 0) == 0) {
                ++found;
                EXPECT_NE(line.find("{ rotsur intcurve forward { exactcur full nubs 3 "), std::string::npos) << line;
            }
        EXPECT_EQ(found, 1);
    }
    const kerneltest::Restored back(text);
    ASSERT_TRUE(back.result.ok()) << back.result.error_message();
    ENTITY_LIST faces;
    api_get_faces(back.list[0], faces);
    ASSERT_EQ(faces.count(), 1);
    const SURFACE* read = static_cast<FACE*>(faces[0])->geometry();
    ASSERT_EQ(read->identity(2), SPLINE_TYPE);
    SpTacisLIST holder;
    uint8_t rotational = 0;
    Surface again(holder.convertSplineSurface(static_cast<const SPLINE*>(read)->equation(), size(*model), nullptr,
                                              nullptr, &rotational, nullptr));
    ASSERT_TRUE(again);
    EXPECT_EQ(rotational, 1);
    ASSERT_NE(holder.row(kAcisRowRevolve), nullptr);
    EXPECT_EQ(holder.row(kAcisRowRevolve)->converted, 1);
    expectSamePoints(*model, *again);
}
