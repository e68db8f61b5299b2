// Intersection curves refitted onto the surfaces they store, against the circles where those
// surfaces meet (worked by hand): a coarse quarter of each circle comes back within the refit
// tolerance when model-space curves are preferred, made in memory and read back from SAT and SAB,
// and ezdxf finds each analytic surface inside the intersection curve's record.
#include "../platform/kernel/KernelFixtures.h"
#include "acis/AcisCurveImport.h"
#include "acis/AcisCurveRefit.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "platform/kernel/Kernel.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Held {
    ENTITY* entity;
    ~Held() { api_del_entity(entity); }
};

// A quarter of the circle of radius r about z at height z as one cubic whose inner control points
// stand 0.45 r from the ends along the circle's tangents: its middle lies at r sqrt2 (4 + 1.35) / 8,
// 0.054 r inside the circle.
bs3_curve coarseQuarter(double r, double z)
{
    const double k = 0.45;
    const SPAposition pts[4] = {{r, 0, z}, {r, k * r, z}, {k * r, r, z}, {0, r, z}};
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    return bs3_curve_from_ctrlpts(3, 0, 0, 0, 4, pts, nullptr, 1e-10, 8, knots, 1e-10);
}

// The plane z = h as a bilinear spline over [-10, 10] in x and y.
bs3_surface flatPatch(double h)
{
    const SPAposition pts[4] = {{-10, -10, h}, {-10, 10, h}, {10, -10, h}, {10, 10, h}};
    const double knots[4] = {0, 0, 1, 1};
    return bs3_surface_from_ctrlpts(1, 0, 0, 0, 2, 1, 0, 0, 0, 2, pts, nullptr, 1e-10, 4, knots, 4, knots, 1e-10);
}

// The farthest the curve strays from the circle of radius r about z at height h.
double farthestFromCircle(SpTgeomBSPLcrv& c, double r, double h)
{
    double worst = 0;
    for (int i = 0; i <= 200; ++i) {
        double p[3];
        c.evalDerivs(c.rangeStart() + i * (c.rangeEnd() - c.rangeStart()) / 200, 0, p, false, false);
        worst = std::max(worst, std::hypot(std::hypot(p[0], p[1]) - r, p[2] - h));
    }
    return worst;
}

// The curve as the edge conversion takes it over [0, 1] in a body of size 10 (refit tolerance
// 5e-3), with model-space curves preferred or not.
double strayOf(const intcurve& eq, double r, double h, int preference)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> c(intcurveToModelCurve(eq, 10, 0, 1, false, preference));
    return c ? farthestFromCircle(*c, r, h) : 1e9;
}

std::string saved(ENTITY* curve, bool text)
{
    ENTITY_LIST one;
    one.add(curve);
    return kerneltest::savedAs(one, 7, 0, text);
}

// The records of the SAT text as ezdxf's parser reads them, one a line; empty without ezdxf.
std::string ezdxfRecords(const std::string& sat)
{
    if (!kerneltest::haveEzdxf()) return {};
    const auto file = std::filesystem::temp_directory_path() / ("qvx_refit_" + std::to_string(::getpid()) + ".sat");
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fwrite(sat.data(), 1, sat.size(), f);
        std::fclose(f);
    }
    const std::string out = qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                              "/../platform/kernel/ezdxf_peer.py tokens " + file.string());
    std::filesystem::remove(file);
    return out;
}

} // namespace

// Each pair of surfaces meets in a circle about z; the quarter stored strays 0.054 r from it, the
// refit (model-space curves, body of size 10: within 5e-3) comes back on it, in memory and after a
// SAT or SAB read. A cone with sine -0.6 and cosine 0.8 narrows along its axis as the public
// readers take it, radius 4 - 0.75 at height 1. An elliptic cylinder has no closest point here:
// its curve keeps the approximation.
TEST(AcisIntcurveRefit, CoarseCurvesComeBackOnTheCircleTheirSurfacesMeetIn)
{
    installAlgorithmHooks();
    installAcisIntcurveRefit();
    EllipseData circle;
    circle.major_axis = SPAvector(4, 0, 0);
    EllipseData ellipse = circle;
    ellipse.radius_ratio = 0.5;
    const spline flat3(flatPatch(3));
    const struct {
        const char* what;
        SURFACE* first;   // analytic surfaces; null where the spline or nothing stands
        SURFACE* second;
        bool splineFirst;
        double r, h;
        const char* words; // what ezdxf finds inside the record
        bool refits;
    } cases[] = {
        {"sphere and plane", new SPHERE(SPAposition(0, 0, 0), 5), new PLANE(SPAposition(0, 0, 3), SPAunit_vector(0, 0, 1)),
         false, 4, 3, " sphere 0 0 0 5 ", true},
        {"cylinder and plane", new CONE(circle, 0, 1), new PLANE(SPAposition(0, 0, 3), SPAunit_vector(0, 0, 1)), false,
         4, 3, " cone 0 0 0 0 0 1 4 0 0 1 ", true},
        {"torus and plane", new TORUS(SPAposition(0, 0, 0), SPAunit_vector(0, 0, 1), 3, 1),
         new PLANE(SPAposition(0, 0, 0), SPAunit_vector(0, 0, 1)), false, 4, 0, " torus 0 0 0 0 0 1 3 1 ", true},
        {"cone and plane", new CONE(circle, -0.6, 0.8), new PLANE(SPAposition(0, 0, 1), SPAunit_vector(0, 0, 1)), false,
         3.25, 1, " cone 0 0 0 0 0 1 4 0 0 1 ", true},
        {"sphere alone", new SPHERE(SPAposition(0, 0, 3), 4), nullptr, false, 4, 3, " sphere 0 0 3 4 ", true},
        {"spline plane and sphere", nullptr, new SPHERE(SPAposition(0, 0, 0), 5), true, 4, 3, " spline ", true},
        {"elliptic cylinder and plane", new CONE(ellipse, 0, 1),
         new PLANE(SPAposition(0, 0, 3), SPAunit_vector(0, 0, 1)), false, 4, 3, " cone ", false},
    };
    const SPAinterval unit(0, 1);
    ENTITY_LIST curves;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* made = new int_int_cur(coarseQuarter(c.r, c.h), 0.25, c.splineFirst ? &flat3 : nullptr, nullptr, nullptr,
                                     nullptr, unit);
        made->set_analytic_surface(1, c.first);
        made->set_analytic_surface(2, c.second);
        auto* curve = new INTCURVE(intcurve(made));
        curves.add(curve);
        EXPECT_GT(strayOf(curve->equation(), c.r, c.h, 0), 0.15);
        EXPECT_LT(strayOf(curve->equation(), c.r, c.h, 1), c.refits ? 5e-3 : 1e9);
        if (!c.refits) EXPECT_GT(strayOf(curve->equation(), c.r, c.h, 1), 0.15);
        for (const bool text : {true, false}) {
            SCOPED_TRACE(text ? "read from SAT" : "read from SAB");
            const kerneltest::Restored back(saved(curve, text), text);
            ASSERT_TRUE(back.result.ok()) << back.result.error_message();
            ASSERT_EQ(back.list.count(), 1);
            const intcurve& eq = static_cast<INTCURVE*>(back.list[0])->equation();
            EXPECT_GT(strayOf(eq, c.r, c.h, 0), 0.15);
            if (c.refits) EXPECT_LT(strayOf(eq, c.r, c.h, 1), 5e-3);
            else EXPECT_GT(strayOf(eq, c.r, c.h, 1), 0.15);
        }
    }
    const std::string records = ezdxfRecords(kerneltest::savedAs(curves, 7, 0, true));
    api_del_entity_list(curves);
    for (const auto& c : cases)
        for (SURFACE* s : {c.first, c.second})
            if (s) api_del_entity(s);
    if (records.empty()) GTEST_SKIP() << "ezdxf is not installed";
    std::istringstream lines(records);
    for (const auto& c : cases) {
        std::string record;
        ASSERT_TRUE(std::getline(lines, record)) << c.what;
        EXPECT_EQ(record.rfind("intcurve-curve ", 0), 0u) << record;
        EXPECT_NE(record.find(c.words), std::string::npos) << c.what << ": " << record;
    }
}

// The refit is asked only below the fit tolerance; a curve on no surface, a tolerance at or above
// its fit, and a surface whose stored size overflows keep the stored approximation itself.
TEST(AcisIntcurveRefit, OnlyAFinerToleranceOnStoredSurfacesRefits)
{
    installAlgorithmHooks();
    installAcisIntcurveRefit();
    Held plane{new PLANE(SPAposition(0, 0, 3), SPAunit_vector(0, 0, 1))}, sphere{new SPHERE(SPAposition(0, 0, 0), 5)};
    auto* made = new int_int_cur(coarseQuarter(4, 3), 0.25, nullptr, nullptr, nullptr, nullptr, SPAinterval(0, 1));
    made->set_analytic_surface(1, static_cast<SURFACE*>(sphere.entity));
    made->set_analytic_surface(2, static_cast<SURFACE*>(plane.entity));
    const intcurve onSurfaces(made);
    const intcurve onNothing(coarseQuarter(4, 3), 0.25);
    EXPECT_EQ(onSurfaces.cur(0.25), onSurfaces.cur());
    EXPECT_EQ(onSurfaces.cur(-1), onSurfaces.cur());
    EXPECT_EQ(onNothing.cur(1e-3), onNothing.cur());
    Held huge{new SPHERE(SPAposition(0, 0, 0), 1e308)};
    auto* overflowing = new surf_int_cur(coarseQuarter(4, 3), 0.25, nullptr, nullptr, 1);
    overflowing->set_analytic_surface(1, static_cast<SURFACE*>(huge.entity));
    const intcurve onHuge(overflowing);
    EXPECT_EQ(onHuge.cur(1e-3), onHuge.cur());
    bs3_curve refit = onSurfaces.cur(1e-3);
    ASSERT_NE(refit, onSurfaces.cur());
    EXPECT_EQ(onSurfaces.cur(1e-3), refit) << "kept for the same tolerance";
    EXPECT_GT(refit->dir.count(), onSurfaces.cur()->dir.count());
}
