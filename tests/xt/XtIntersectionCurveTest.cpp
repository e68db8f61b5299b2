// XT intersection curves given only their limits, traced again on the model surfaces of their
// faces once the shell exists: the hand-written quarter cylinder, whose arcs must lie on the
// circle of radius 5 mm at their end's height.
#include <gtest/gtest.h>

#include <cmath>

#include "XtConvertedFixture.h"
#include "algorithms/AlgorithmSetup.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbVERTEX.h"

// The sector's nine edges (millimetres): the two arcs run between (5, 0) and (0, 5) at z = 0 and
// z = 10 and every sample of them lies 5 from the axis at that height (the straight stand-ins they replace
// pass 3.54 from it at their middles); the seven lines stay straight between their vertices. No
// edge keeps the stand-in mark.
TEST(XtIntersectionCurves, StandInsAreTracedAgainOnTheFacesSurfaces)
{
    installAlgorithmHooks();
    xttest::ConvertedFixture sector;
    ASSERT_TRUE(sector.read("intersection-sector.x_t")) << sector.log;
    const double mm = sector.mm;
    EXPECT_EQ(sector.faces.size(), 5u);
    ASSERT_EQ(sector.edges.size(), 9u);
    int arcs = 0;
    for (SpTdbEDGE* e : sector.edges) {
        ASSERT_TRUE(e && e->curve && e->start && e->end);
        SpTattriLIST marks;
        marks.head = e->curve->attributes;
        EXPECT_FALSE(findAttribute(marks, "xtInsct").present());
        marks.head = nullptr;
        const double* p = e->start->position;
        const double* q = e->end->position;
        double a[3], b[3];
        e->curve->getStartPoint(a);
        e->curve->getEndPoint(b);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(a[i], p[i], 1e-6 * mm);
            EXPECT_NEAR(b[i], q[i], 1e-6 * mm);
        }
        const bool arc = std::fabs(p[0] - q[0]) > mm && std::fabs(p[1] - q[1]) > mm;
        arcs += arc;
        for (double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            double c[3];
            e->curve->evalDerivs(e->curve->rangeStart() + share * (e->curve->rangeEnd() - e->curve->rangeStart()), 0, c,
                                 false, false);
            if (arc) {
                // The fit through the traced points keeps to the linear accuracy at the
                // surfaces' size: about a micrometre here.
                EXPECT_NEAR(std::hypot(c[0], c[1]), 5 * mm, 2e-3 * mm) << share;
                EXPECT_NEAR(c[2], p[2], 1e-6 * mm) << share;
                EXPECT_GT(c[0], 0);
                EXPECT_GT(c[1], 0);
            } else {
                // On the segment between the vertices.
                double along = 0, length = 0;
                for (int i = 0; i < 3; ++i) along += (c[i] - p[i]) * (q[i] - p[i]), length += (q[i] - p[i]) * (q[i] - p[i]);
                const double t = along / length;
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], p[i] + t * (q[i] - p[i]), 1e-6 * mm);
            }
        }
    }
    EXPECT_EQ(arcs, 2);
}
