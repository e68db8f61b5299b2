// Model curves into kernel curves and back: free curves as intersection curves over their knot
// range, their points after the return within 1e-9 of the curve's size, arcs still on their
// circles, closure by the curve's ends, and ezdxf finding the records in the SAT the kernel saves.
#include "acis/AcisCurveExport.h"
#include "acis/AcisCurveImport.h"
#include "foundation/SpTrCOUNT.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "platform/kernel/Kernel.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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
