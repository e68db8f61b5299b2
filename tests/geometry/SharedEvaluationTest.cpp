// One rational surface, and one curve, evaluated from every pool thread at once: the answers equal
// those of a single thread, and under ThreadSanitizer (make tsan) nothing written on the way races.
#include "CurveFixtures.h"
#include "SurfaceFixtures.h"

#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "geometry/CurveLength.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTsrfBDRYstat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kParams = 400;

// A rational bicubic over 12 x 9 spans with varying weights, so that searches jump far.
SpTgeomBSPLsrf* makeWavyRationalSurface()
{
    const int spansU = 12, spansV = 9, p = 3;
    auto knots = [](int spans) {
        std::vector<double> k(p + 1, 0.0);
        for (int i = 1; i < spans; ++i) k.push_back(i);
        k.insert(k.end(), p + 1, double(spans));
        return k;
    };
    const int nu = spansU + p, nv = spansV + p;
    std::vector<double> xyz, w;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            xyz.insert(xyz.end(), {double(i), double(j), 0.4 * std::sin(0.7 * i) * std::cos(0.5 * j)});
            w.push_back(1.0 + 0.5 * std::sin(0.3 * i + 0.8 * j) * std::sin(0.3 * i + 0.8 * j));
        }
    return qvxtest::makeSurface(p, p, knots(spansU), knots(spansV), xyz, w);
}

struct Work {
    SpTgeomBSPLsrf* surface;
    int offset;                  // where in the parameter list this item starts
    std::vector<double> answers; // second derivatives, point and normal per parameter pair
};

void evaluateAll(SpTgeomBSPLsrf& s, int offset, std::vector<double>& out)
{
    out.clear();
    for (int k = 0; k < kParams; ++k) {
        const int i = (k + offset) % kParams;
        // Golden-ratio steps scatter the parameters over the ranges.
        const double u = 12.0 * std::fmod(0.618034 * i, 1.0), v = 9.0 * std::fmod(0.381966 * i + 0.1, 1.0);
        double d[18], point[3], normal[3];
        int degenerate = 0;
        s.evalDerivs(u, v, 2, d, nullptr, false);
        s.evalPointNormal(u, v, point, normal, &degenerate, nullptr);
        out.insert(out.end(), d, d + 18);
        out.insert(out.end(), {point[0], point[1], point[2], normal[0], normal[1], normal[2]});
    }
    // Caches filled on first use, by whichever thread comes first.
    const SpTboxREC* box = s.getBoundingBox();
    out.insert(out.end(), {box->minCorner[0], box->maxCorner[2], s.directionLength(0), s.directionLength(1)});
    out.push_back(closedDirections(s, toleranceSettings));
}

void evaluateTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* work = static_cast<Work*>(item);
    evaluateAll(*work->surface, work->offset, work->answers);
}

} // namespace

TEST(SharedEvaluation, RationalSurfaceFromEveryPoolThread)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> reference(makeWavyRationalSurface());
    std::vector<double> expected;
    evaluateAll(*reference, 0, expected);

    SpTrefHOLDER<SpTgeomBSPLsrf> shared(makeWavyRationalSurface());
    SpTworkPOOL pool(true);
    const int items = 2 * std::max(pool.maxThreads(), 2);
    std::vector<Work> work(items);
    for (int i = 0; i < items; ++i) work[i] = Work{shared.get(), (i * 37) % kParams, {}};
    for (Work& w : work) pool.submit(evaluateTask, &w);
    pool.waitAll();
    for (const Work& w : work) {
        // Each item ran the list from its own offset: rotate it back before comparing.
        std::vector<double> answers(w.answers);
        const size_t per = 24, evaluated = per * kParams;
        std::rotate(answers.begin(), answers.begin() + evaluated - per * w.offset, answers.begin() + evaluated);
        ASSERT_EQ(answers.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(answers[k], expected[k]) << "item " << w.offset << " value " << k;
    }
}

namespace {

// A cubic over 40 spans whose breakpoint list is built on first use by whichever thread comes first.
SpTgeomBSPLcrv* makeWavyCurve()
{
    const int spans = 40, p = 3;
    std::vector<double> knots(p + 1, 0.0);
    for (int i = 1; i < spans; ++i) knots.push_back(i);
    knots.insert(knots.end(), p + 1, double(spans));
    std::vector<double> xyz;
    for (int i = 0; i < spans + p; ++i) xyz.insert(xyz.end(), {double(i), std::sin(0.9 * i), 0.3 * std::cos(0.4 * i)});
    return qvxtest::makeCurve(p, knots, xyz, false, false);
}

struct CurveWork {
    SpTgeomBSPLcrv* curve;
    std::vector<double> answers; // lengths over a few ranges, then the polyline's points
};

void curveAnswers(SpTgeomBSPLcrv& c, std::vector<double>& out)
{
    out.clear();
    SpTtolerances tol(toleranceSettings); // each work item pushes onto its own copy
    for (int k = 0; k < 8; ++k) out.push_back(arcLengthBetween(c, 1.3 * k, 40.0 - 2.1 * k, tol));
    int count = 0;
    double *points = nullptr, *params = nullptr;
    c.tessellate(0.05f, 1.0, &count, &points, &params, 2);
    out.insert(out.end(), points, points + 3 * count);
    delete[] points;
    delete[] params;
}

void curveTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* work = static_cast<CurveWork*>(item);
    curveAnswers(*work->curve, work->answers);
}

} // namespace

TEST(SharedEvaluation, CurveLengthsAndPolylineFromEveryPoolThread)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> reference(makeWavyCurve());
    std::vector<double> expected;
    curveAnswers(*reference, expected);
    ASSERT_GT(expected.size(), 8u);

    SpTrefHOLDER<SpTgeomBSPLcrv> shared(makeWavyCurve());
    SpTworkPOOL pool(true);
    std::vector<CurveWork> work(2 * std::max(pool.maxThreads(), 2), CurveWork{shared.get(), {}});
    for (CurveWork& w : work) pool.submit(curveTask, &w);
    pool.waitAll();
    for (const CurveWork& w : work) EXPECT_EQ(w.answers, expected);
}
