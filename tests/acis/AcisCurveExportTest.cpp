// Model curves into kernel curves and back: free curves as intersection curves over their knot
// range, their points after the return within 1e-9 of the curve's size, arcs still on their
// circles, closure by the curve's ends, and ezdxf finding the records in the SAT the kernel saves.
#include "acis/AcisCurveExport.h"
#include "acis/AcisCurveImport.h"
#include "foundation/SpTrCOUNT.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "platform/kernel/Kernel.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <numbers>
#include <string>

namespace {

using Curve = SpTrefHOLDER<SpTgeomBSPLcrv>;

// The largest extent of the curves below.
constexpr double kSize = 6;

SpTgeomBSPLcrv* cubic()
{
    auto* c = new SpTgeomBSPLcrv(3, 3, 1, 0);
    const double knots[] = {0, 0, 0, 0, 2, 2, 2, 2};
    const double points[4][3] = {{0, 0, 0}, {1, 3, 0}, {3, -1, 2}, {4, 0, 1}};
    std::copy(knots, knots + 8, c->knots());
    for (int i = 0; i < 4; ++i) c->setControlPoint(i, points[i]);
    return c;
}

SPAposition pointAt(SpTgeomBSPLcrv& c, double a)
{
    double p[4];
    c.evalDerivs(c.rangeStart() + a * (c.rangeEnd() - c.rangeStart()), 0, p, false, false);
    return SPAposition(p[0], p[1], p[2]);
}

} // namespace

// A cubic, a rational quarter circle of radius 2 and a whole circle of radius 3 about (1, 1, 0)
// go out as intersection curves and come back as the same curves; the arcs' points lie on their
// circles, and only the whole circle is closed.
TEST(AcisCurveExport, FreeCurvesGoOutAsIntersectionCurvesAndComeBack)
{
    const double origin[3] = {0, 0, 0}, centre[3] = {1, 1, 0};
    const double x2[3] = {2, 0, 0}, y2[3] = {0, 2, 0}, x3[3] = {3, 0, 0}, y3[3] = {0, 3, 0};
    const struct {
        const char* what;
        SpTgeomBSPLcrv* curve;
        const double* centre;  // null: no circle
        double radius;
        bool closed;
    } cases[] = {
        {"cubic", cubic(), nullptr, 0, false},
        {"quarter circle", makeEllipticArcByAngles(origin, x2, y2, 0, std::numbers::pi / 2), origin, 2, false},
        {"whole circle", makeEllipticArcByAngles(centre, x3, y3, 0, 2 * std::numbers::pi), centre, 3, true},
    };
    ENTITY_LIST saved;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Curve model(c.curve);
        ASSERT_TRUE(model);
        SPAinterval range;
        INTCURVE* out = toAcisIntcurve(*model, range, nullptr);
        ASSERT_NE(out, nullptr);
        saved.add(out);
        EXPECT_EQ(range.start_pt(), model->knots()[0]);
        EXPECT_EQ(range.end_pt(), model->knots()[model->knotVector.lastIndex()]);
        const intcurve& eq = out->equation();
        EXPECT_EQ(eq.subtypeName(), "exactcur");
        EXPECT_EQ(eq.made_from()->surface(1), nullptr);
        EXPECT_EQ(bool(bs3_curve_closed(eq.cur())), c.closed);
        uint8_t periodic = 0;
        Curve back(bs3CurveToModelCurve(eq.cur(), &periodic));
        ASSERT_TRUE(back);
        for (int k = 0; k <= 10; ++k) {
            const SPAposition p = pointAt(*back, k / 10.0);
            EXPECT_LT((p - pointAt(*model, k / 10.0)).len(), 1e-9 * kSize) << k;
            if (c.centre)
                EXPECT_NEAR((p - SPAposition(c.centre[0], c.centre[1], c.centre[2])).len(), c.radius, 1e-9) << k;
        }
    }
    // ezdxf finds one record of the kind per curve in the saved file.
    const auto file = std::filesystem::temp_directory_path() / ("qvx_curves_" + std::to_string(::getpid()) + ".sat");
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    api_save_version(7, 0);
    ASSERT_TRUE(api_save_entity_list(f, 1, saved).ok());
    std::fclose(f);
    api_del_entity_list(saved);
    if (std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") == 0) {
        const std::string records = qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                                      "/../platform/kernel/ezdxf_peer.py tokens " + file.string());
        int curves = 0, lines = 0;
        for (std::size_t at = 0; at < records.size(); at = records.find('\n', at) + 1, ++lines) {
            curves += records.compare(at, 15, "intcurve-curve ") == 0;
            if (records.find('\n', at) == std::string::npos) break;
        }
        EXPECT_EQ(curves, 3) << records;
        EXPECT_EQ(lines, 3) << records;
    }
    std::filesystem::remove(file);
}

namespace {

// The kernel curve's point at a parameter by its closed form: a straight line by length from its
// root, an ellipse by angle from its major axis about its normal.
SPAposition onKernelCurve(CURVE* c, double t)
{
    if (c->identity() == STRAIGHT_TYPE) {
        const auto& s = *static_cast<STRAIGHT*>(c);
        return s.root_point() + t * SPAvector(s.direction());
    }
    const auto& e = *static_cast<ELLIPSE*>(c);
    const SPAvector minor = e.radius_ratio() * (SPAvector(e.normal()) * e.major_axis());
    return e.centre() + std::cos(t) * e.major_axis() + std::sin(t) * minor;
}

// The parameter of a point on the kernel curve, an ellipse's angle taken from the start on.
double parameterOn(CURVE* c, const SPAposition& q, double start)
{
    if (c->identity() == STRAIGHT_TYPE) {
        const auto& s = *static_cast<STRAIGHT*>(c);
        return (q - s.root_point()) % s.direction();
    }
    const auto& e = *static_cast<ELLIPSE*>(c);
    const SPAvector w = q - e.centre(), major = e.major_axis();
    const SPAvector minor = SPAvector(e.normal()) * major;
    double t = std::atan2((w % minor) / (minor % minor) / e.radius_ratio(), (w % major) / (major % major));
    while (t < start) t += 2 * std::numbers::pi;
    return t;
}

} // namespace

// Lines, circles and ellipses go out as straight lines and ellipses whose range runs from the
// curve's start to its end (checked through the kernel curves' closed forms); a quarter circle
// starts on its major axis, a straight B-spline is parameterised from its middle, a circle whose
// ends lie 2e-5 apart is not closed; other curves go out as intersection curves, and one of no
// parameter length as nothing.
TEST(AcisCurveExport, LinesCirclesAndEllipsesGoOutAnalytically)
{
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, ten[3] = {10, 0, 0};
    const double c[3] = {1, 2, 3}, u4[3] = {0, 4, 0}, v2[3] = {0, 0, 2}, x3[3] = {3, 0, 0}, y3[3] = {0, 3, 0};
    const double gap = 2e-5 / 3; // the angle that leaves the ends of the radius-3 circle 2e-5 apart
    const struct {
        const char* what;
        std::function<SpTgeomBSPLcrv*()> make;
        const char* type;
        double start, end;  // the range; NaN: not checked
        double ratio;       // ellipses
    } cases[] = {
        {"quarter circle", [&] { return makeEllipticArcByAngles(o, x, y, 0, std::numbers::pi / 2); }, "ellipse-curve",
         0, std::numbers::pi / 2, 1},
        {"straight B-spline", [&] { return makeLineBspline(o, ten, 3, 3, false); }, "straight-curve", -5, 5, 0},
        {"whole circle", [&] { return makeEllipticArcByAngles(c, x3, y3, 0, 2 * std::numbers::pi); }, "ellipse-curve",
         0, 2 * std::numbers::pi, 1},
        {"circle open by 2e-5", [&] { return makeEllipticArcByAngles(c, x3, y3, 0, 2 * std::numbers::pi - gap); },
         "ellipse-curve", 0, 2 * std::numbers::pi - gap, 1},
        {"elliptic arc", [&] { return makeEllipticArcByAngles(c, u4, v2, 0.5, 1.5); }, "ellipse-curve", 0.5, 2.0, 0.5},
        {"cubic", cubic, "intcurve-curve", std::nan(""), 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Curve model(k.make());
        ASSERT_TRUE(model);
        SPAinterval range;
        CURVE* out = toAcisCurve(*model, range, nullptr, false);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out->type_name(), k.type);
        if (!std::isnan(k.start)) {
            EXPECT_NEAR(range.start_pt(), k.start, 1e-9);
            EXPECT_NEAR(range.end_pt(), k.end, 1e-9);
            EXPECT_LT((onKernelCurve(out, range.start_pt()) - pointAt(*model, 0)).len(), 1e-9);
            EXPECT_LT((onKernelCurve(out, range.end_pt()) - pointAt(*model, 1)).len(), 1e-9);
            // A point inside lies on the kernel curve at a parameter inside the range.
            const double t = parameterOn(out, pointAt(*model, 0.3), range.start_pt());
            EXPECT_LT((onKernelCurve(out, t) - pointAt(*model, 0.3)).len(), 1e-9);
            EXPECT_GT(t, range.start_pt());
            EXPECT_LT(t, range.end_pt());
        }
        if (out->identity() == ELLIPSE_TYPE) EXPECT_NEAR(static_cast<ELLIPSE*>(out)->radius_ratio(), k.ratio, 1e-12);
        api_del_entity(out);
    }
    const double tiny[3] = {1e-11, 0, 0};
    Curve zero(makeLineBspline(o, tiny, 1, 3, false));
    zero->knots()[2] = zero->knots()[3] = 5e-11;
    SPAinterval range;
    EXPECT_EQ(toAcisCurve(*zero, range, nullptr, false), nullptr);
    // With exactCurve no analytic shape is looked for.
    Curve line(makeLineBspline(o, ten, 1, 3, false));
    CURVE* exact = toAcisCurve(*line, range, nullptr, true);
    ASSERT_NE(exact, nullptr);
    EXPECT_STREQ(exact->type_name(), "intcurve-curve");
    api_del_entity(exact);
}

// A 2-D curve's definition keeps its control points and knots; it is periodic only when asked and
// when the curve closes.
TEST(AcisCurveExport, ParameterCurvesKeepTheirNets)
{
    const double a[3] = {0, 0, 0}, b[3] = {2, 1, 0};
    const double centre[3] = {1, 1, 0}, r1[3] = {1, 0, 0}, r2[3] = {0, 1, 0};
    const struct {
        const char* what;
        SpTgeomBSPLcrv* curve;
        bool periodicIfClosed, periodic;
    } cases[] = {
        {"segment", makeLineBspline(a, b, 2, 2, false), true, false},
        {"circle, asked", makeEllipticArcByAngles(centre, r1, r2, 0, 2 * std::numbers::pi), true, true},
        {"circle, not asked", makeEllipticArcByAngles(centre, r1, r2, 0, 2 * std::numbers::pi), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Curve model(c.curve);
        if (!model->is2D) {
            // The circle builder makes 3-D curves: the same net in the plane.
            Curve flat(new SpTgeomBSPLcrv(model->knotVector.n, model->knotVector.degree, model->nonRational, 1));
            std::copy(model->knots(), model->knots() + model->knotVector.lastIndex() + 1, flat->knots());
            for (int i = 0; i <= model->knotVector.n; ++i) {
                const double* p = model->controlPoint(i);
                double* q = flat->controlPoint(i);
                q[0] = p[0];
                q[1] = p[1];
                if (!model->nonRational) q[2] = p[3];
            }
            model = std::move(flat);
        }
        bs2_curve d = toAcisBs2Curve(*model, c.periodicIfClosed);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(bool(bs2_curve_periodic(d)), c.periodic);
        int dim = 0, degree = 0, n = 0, nk = 0;
        logical rational = 0;
        SPApar_pos* pts = nullptr;
        double *w = nullptr, *k = nullptr;
        bs2_curve_to_array(d, dim, degree, rational, n, pts, w, nk, k);
        EXPECT_EQ(degree, model->knotVector.degree);
        ASSERT_EQ(n, model->knotVector.n + 1);
        for (int i = 0; i < n; ++i) {
            double p[3];
            model->getControlPoint(i, p);
            EXPECT_NEAR(pts[i].u, p[0], 1e-15);
            EXPECT_NEAR(pts[i].v, p[1], 1e-15);
            if (rational) EXPECT_EQ(w[i], model->controlPoint(i)[2]);
        }
        for (int i = 0; i < nk; ++i) EXPECT_EQ(k[i], model->knots()[i]);
        delete[] pts;
        delete[] w;
        delete[] k;
        bs2_curve_delete(d);
    }
}
