// Face areas and centroids integrated over the trimmed parameter domain of the face mesher's
// cells and boundary triangles, against closed forms: a sphere, a torus, plates with holes and
// the closed cylinder's faces; the parameter centroid of untrimmed and holed faces by hand.
#include "measure/FaceMassProperties.h"

#include "algorithms/ParameterCentroid.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/PlateFaces.h"
#include "tessellation/SolidBodies.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/TopologyHooks.h"
#include "foundation/SpTworkPOOL.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace qvxtest;

// Checks face areas, area centroids, parameter centroids and closed-shell integrals against values
// known beforehand. The tests build surfaces, plates or whole bodies, list them with their
// expected results in a table, and run one loop over that table with the case name traced. The
// fixture connects the hooks before a test body starts, and gives it the model that plates and
// solid bodies are built in and the tolerances passed to the calls. GoogleTest makes a new fixture
// for each test, so neither carries over to the next. Bounds are mostly relative to the expected
// size, so large and small shapes are judged alike.
struct FaceMassPropertiesTest : ::testing::Test {
    FaceMassPropertiesTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
        connectMeasureHooks();
    }
    // Takes the first face of the first shell and follows both list heads unchecked, so the body
    // needs at least one shell with a face. With several faces, as in the closed cylinder, it
    // gives just the first.
    SpTdbFACE* onlyFace(SpTdbBODY* body) { return body->shells.head->value->faces.head->value; }
    SpTdbMODEL model;
    SpTtolerances tol;
};

TEST_F(FaceMassPropertiesTest, FaceAreasMeetTheirClosedForms)
{
    const double pi = M_PI, R = 2.0, rho = 0.75;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    SpTrefHOLDER<SpTdbBODY> sphere(oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol));
    SpTrefHOLDER<SpTdbBODY> torus(oneFaceBody(model, makeFullTorusSurface(O, z, x, x, R, rho), tol));
    SpTrefHOLDER<SpTdbFACE> circleHole(plateFace(model, 6, 10, true));
    SpTrefHOLDER<SpTdbFACE> flatCircle(plateFace(model, 6, 10, false));
    SpTrefHOLDER<SpTdbFACE> squareHole(plateFace(model, 6, 10, false));
    // The disc spans 1.2 to 5.4 by 3.1 to 7.3, wholly inside the 6 by 10 plate, so its full area
    // comes off.
    addCircleHole(model, circleHole.get(), 3.3, 5.2, 2.1);
    addCircleHole(model, flatCircle.get(), 3.3, 5.2, 2.1);
    // Opposite corners, not a corner and a size: the hole is 1.75 by 2.25, which leaves 60 -
    // 3.9375 = 56.0625.
    addSquareHole(model, squareHole.get(), 2.5, 1.5, 4.25, 3.75);
    struct Case {
        const char* name;
        SpTdbFACE* face;
        double area;
    };
    // The wavy plate: 60 bilinear cells less the disc, both by hand with 60-point Gauss rules
    // split at the cell lines (the disc over x = cx - r cos t); the flat disc agrees with pi r^2.
    const Case cases[] = {
        {"wavy plate with a circular hole", circleHole.get(), 47.502717458224815},
        {"sphere", onlyFace(sphere.get()), 4 * pi * R * R},
        {"torus", onlyFace(torus.get()), 4 * pi * pi * R * rho},
        {"flat plate with a circular hole", flatCircle.get(), 60 - pi * 2.1 * 2.1},
        {"flat plate with a square hole", squareHole.get(), 60 - 1.75 * 2.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double area = faceSurfaceArea(*c.face, nullptr, tol);
        EXPECT_NEAR(area, c.area, 1e-6 * c.area);
    }
}

// A whole free surface, as it is and through a uniform scale by 2 (four times the area); an
// accuracy far finer than any digit shown is held to 1e-7 and still meets the closed form.
TEST_F(FaceMassPropertiesTest, FreeSurfaceAreasMeetTheirClosedForms)
{
    const double pi = M_PI, R = 2.0, rho = 0.75;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> sphere(makeFullSphereSurface(O, z, x, R, tol));
    SpTrefHOLDER<SpTgeomBSPLsrf> torus(makeFullTorusSurface(O, z, x, x, R, rho));
    SpTrefHOLDER<SpTviewMATRIX> twice(new SpTviewMATRIX(2.0, 2.0, 2.0));
    struct Case {
        const char* name;
        SpTgeomBSPLsrf* surface;
        const SpTviewMATRIX* matrix;
        double area;
    };
    const Case cases[] = {
        {"sphere", sphere.get(), nullptr, 4 * pi * R * R},
        {"torus", torus.get(), nullptr, 4 * pi * pi * R * rho},
        {"torus scaled by 2", torus.get(), twice.get(), 16 * pi * pi * R * rho},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(surfaceEntityArea(*c.surface, c.matrix, tol), c.area, 1e-6 * c.area);
    }
    // The finer accuracy stays in force until the matching pop, so the pair encloses just the one
    // call it is meant for.
    tol.pushAccuracy(1e-13);
    EXPECT_NEAR(surfaceEntityArea(*sphere, nullptr, tol), 4 * pi * R * R, 1e-6 * 4 * pi * R * R);
    tol.popAccuracy();
}

TEST_F(FaceMassPropertiesTest, AreaCentroidsOfFacesWithHoles)
{
    const double pi = M_PI, R = 2.0;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    SpTrefHOLDER<SpTdbBODY> sphere(oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol));
    SpTrefHOLDER<SpTdbFACE> plate(plateFace(model, 6, 10, false));
    addCircleHole(model, plate.get(), 3.3, 5.2, 2.1);
    // The hole counts as negative area: 60 - 13.854 = 46.146, so x is (180 - 13.854 * 3.3) /
    // 46.146, about 2.910, and y about 4.940, both pushed away from the hole's centre.
    const double hole = pi * 2.1 * 2.1, area = 60 - hole;
    struct Case {
        const char* name;
        SpTdbFACE* face;
        // Centroid x, y, z, then the area, in the order of the four output slots.
        double expected[4];
    };
    const Case cases[] = {
        {"sphere", onlyFace(sphere.get()), {0, 0, 0, 4 * pi * R * R}},
        {"plate with a hole", plate.get(), {(60 * 3 - hole * 3.3) / area, (60 * 5 - hole * 5.2) / area, 0, area}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double out[4];
        // A fatal check, because out is uninitialised and must not be read after a failed call.
        ASSERT_TRUE(faceAreaCentroid(*c.face, nullptr, out, tol));
        // The bound is absolute because several expected coordinates are zero, where a relative
        // one would allow no error at all.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-7);
        EXPECT_NEAR(out[3], c.expected[3], 1e-6 * c.expected[3]);
    }
}

TEST_F(FaceMassPropertiesTest, ParameterCentroids)
{
    const double pi = M_PI;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    SpTrefHOLDER<SpTdbBODY> torus(oneFaceBody(model, makeFullTorusSurface(O, z, x, x, 2.0, 0.75), tol));
    SpTdbFACE* torusFace = onlyFace(torus.get());
    SpTrefHOLDER<SpTdbFACE> plate(plateFace(model, 6, 10, true));
    addCircleHole(model, plate.get(), 3.3, 5.2, 2.1);
    // Centred at (1.0, 8.75) and starting at v = 8, above the disc's top at 7.3, so the two holes
    // do not overlap and can be subtracted separately.
    addSquareHole(model, plate.get(), 0.5, 8.0, 1.5, 9.5);
    // Plane areas: the rectangle less the disc and the square, moments about the axes by hand.
    const double disc = pi * 2.1 * 2.1, square = 1.0 * 1.5, area = 60 - disc - square;
    const SpTgeomBSPLsrf& s = *torusFace->surface;
    struct Case {
        const char* name;
        SpTdbFACE* face;
        double u, v;
    };
    // The plate is the wavy one, yet plane areas serve, since a parameter centroid does not depend
    // on the surface's shape. Here u is (180 - 45.720 - 1.5) / 44.646, about 2.974, and v about
    // 4.812.
    const Case cases[] = {
        {"untrimmed torus", torusFace, 0.5 * (s.rangeStart(0) + s.rangeEnd(0)), 0.5 * (s.rangeStart(1) + s.rangeEnd(1))},
        {"plate with two holes", plate.get(), (60 * 3 - disc * 3.3 - square * 1.0) / area,
         (60 * 5 - disc * 5.2 - square * 8.75) / area},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double uv[2];
        ASSERT_TRUE(parameterCentroid(*c.face, uv, tol));
        EXPECT_NEAR(uv[0], c.u, 1e-7);
        EXPECT_NEAR(uv[1], c.v, 1e-7);
    }
}

// By the divergence theorem, the flux of the position vector out of a closed surface is three
// times the enclosed volume, which is the value expected here.
TEST_F(FaceMassPropertiesTest, ClosedBodiesIntegrateToThreeTimesTheirVolume)
{
    const double pi = M_PI, R = 1.5, h = 2.0;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    struct Case {
        const char* name;
        SpTdbBODY* body;
        double volume;
    };
    // Cylinder and sphere both have volume 4.5 pi, about 14.137; the block is 32 - 3.534, about
    // 28.466.
    const Case cases[] = {
        {"cylinder", closedCylinder(model, R, h, tol), pi * R * R * h},
        {"sphere", oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol), 4.0 / 3.0 * pi * R * R * R},
        {"block with a hole", blockWithHole(model, 4, h, 0.75, tol), 16 * h - pi * 0.75 * 0.75 * h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTrefHOLDER<SpTdbBODY> held(c.body);
        SpTworkPOOL pool(true);
        brepHooks.tessellateBodyFaces(*c.body, SpTdbBODY::largestExtent(c.body), pool);
        SpTdbSHELL* shell = c.body->shells.head->value;
        // Accuracy times the cube of the extent, so the tolerance has the dimension of a volume
        // and grows with the body.
        const double x3 = tol.currentAccuracy() * std::pow(SpTdbBODY::largestExtent(c.body), 3);
        double curved = 0.0, pooled = 0.0, flat = 0.0;
        shell->integrate(nullptr, 1, x3, &curved, nullptr, tol);
        shell->integrate(nullptr, 1, x3, &pooled, &pool, tol);
        // With DBL_MAX in place of that tolerance, the result is held to just 5 percent of the
        // volume.
        shell->integrate(nullptr, 1, DBL_MAX, &flat, &pool, tol);
        pool.close();
        brepHooks.clearBodyTessellation(*c.body);
        EXPECT_NEAR(curved, 3 * c.volume, 1e-6 * c.volume);
        // Serial and pooled runs may differ by rounding but no more, hence a far tighter bound
        // than against the closed form.
        EXPECT_NEAR(pooled, curved, 1e-12 * c.volume);
        EXPECT_NEAR(flat, 3 * c.volume, 0.05 * c.volume);
    }
    // Turned inside out, the cylinder is turned back by the volume's sign.
    SpTrefHOLDER<SpTdbBODY> cylinder(closedCylinder(model, R, h, tol));
    // Flipping every face negates the whole integral; flipping just some would leave a shell with
    // mixed senses, whose sign says nothing clear.
    for (SpTpLiter<SpTdbFACE> f(cylinder->shells.head->value->faces); f.advance();)
        f.item()->reversedSense ^= 1;
    cylinder->orientShellsOutward(tol, false);
    const SpTdbFACE* band = onlyFace(cylinder.get());
    EXPECT_EQ(band->reversedSense, 0);
}
