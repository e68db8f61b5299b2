// Faces written on analytic surfaces and surfaces of revolution: solids of planes, cylinders,
// cones, spheres, tori and turned profiles, and faces written as trimmed surfaces, read back by
// us and by Open CASCADE against their volumes and areas worked out by hand.
#include "IgesConversionFixture.h"
#include "OcctRead.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/RevolvedSurfaces.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SurfaceRecognition.h"
#include "iges/SpTigesBREP.h"
#include "iges/SpTigesEXPORT.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSURFACES.h"
#include "iges/SpTigesTRIMMED.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbSHELL.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "tessellation/SolidBodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double pi = M_PI;

struct Written {
    std::string bytes;
    std::map<int32_t, int> types;
    std::vector<int32_t> preferences;  // of the 142s
    // 144s on a 120 with the natural boundary; p-curves of the 142s on a 120.
    int naturalOnRevolutions = 0;
    std::vector<int32_t> pcurvesOnRevolutions;
    // Entries of the 502s and 504s.
    int vertices = 0, edges = 0;
};

Written writeModel(SpTdbMODEL& model, bool solids)
{
    Written w;
    // In millimetres, which Open CASCADE keeps.
    model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    w.bytes = qvxtest::writeIgesBytes(model, u"surfaces.igs", solids ? 1 : 0, [&w](SpTigesAent* e) {
        ++w.types[e->igesType()];
        if (e->typeNumber == 502) w.vertices += static_cast<SpTigesVERTEXlst*>(e)->vertexCount();
        if (e->typeNumber == 504) w.edges += int(static_cast<SpTigesEDGElst*>(e)->edges.size());
        if (e->typeNumber == 142) {
            const auto* c = static_cast<SpTigesCURVEonPARAMETRICsurface*>(e);
            w.preferences.push_back(c->preference);
            if (c->surfaceEntity && c->surfaceEntity->typeNumber == 120) w.pcurvesOnRevolutions.push_back(c->pcurve ? 1 : 0);
        }
        if (e->typeNumber == 144) {
            const auto* t = static_cast<SpTigesTRIMMEDparametricSURFACE*>(e);
            if (t->baseSurface && t->baseSurface->typeNumber == 120 && !t->outerGiven) ++w.naturalOnRevolutions;
        }
    });
    return w;
}

void markSolid(SpTdbBODY* body)
{
    body->kind = 1;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();) s.item()->kind = 1;
}

// The parabola x = 2 z - 2 z^2 / 3 from z = 0 to 3 turned a whole turn about the z axis: a surface
// of revolution that is no analytic surface, closed at both poles.
SpTgeomBSPLsrf* turnedParabola()
{
    auto* profile = new SpTgeomBSPLcrv(2, 2, 1, 0);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    const double points[9] = {0, 0, 0, 3, 0, 1.5, 0, 0, 3};
    std::copy(knots, knots + 6, profile->knotVector.knots);
    std::copy(points, points + 9, profile->points);
    SpTrCOUNT::addRef(profile);
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 1};
    SpTgeomBSPLsrf* surface = makeRevolvedBsplSurface(*profile, a, b, 0.0, 2 * pi, false);
    SpTrCOUNT::release(profile);
    return surface;
}

const SpTdbBODY* onlyBody(const qvxtest::IgesConverted& c)
{
    const auto bodies = c.tops(kTypeBody);
    return bodies.size() == 1 ? static_cast<const SpTdbBODY*>(bodies[0]) : nullptr;
}

struct Shape {
    std::multiset<int> kinds;  // surface kinds of the faces
    std::multiset<int> loops;  // loops per face
    int faces = 0;
    bool everyEdgeTwice = true;
};

Shape shapeOf(const SpTdbBODY& body)
{
    Shape s;
    std::map<const SpTdbEDGE*, int> uses;
    for (SpTpLiter<SpTdbSHELL> sh(const_cast<SpTdbBODY&>(body).shells); sh.advance();)
        for (SpTpLiter<SpTdbFACE> f(sh.item()->faces); f.advance();) {
            ++s.faces;
            s.kinds.insert(f.item()->surface->kind());
            s.loops.insert(f.item()->loops.count());
            for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                    if (!u.item()->isVertexUse()) ++uses[u.item()->edge()];
        }
    for (const auto& [edge, n] : uses) s.everyEdgeTwice = s.everyEdgeTwice && n == 2;
    return s;
}

// Every face of the body faces away from the inside point the function gives near its middle.
void expectFacesPointOut(const SpTdbBODY& body, const std::function<void(const double*, double*)>& inside)
{
    for (SpTpLiter<SpTdbSHELL> sh(const_cast<SpTdbBODY&>(body).shells); sh.advance();)
        for (SpTpLiter<SpTdbFACE> f(sh.item()->faces); f.advance();) {
            SpTgeomBSPLsrf* s = f.item()->surface;
            const double u = (s->rangeStart(0) + s->rangeEnd(0)) / 2, v = (s->rangeStart(1) + s->rangeEnd(1)) / 2;
            double p[3], n[3], q[3];
            int degenerate = 0;
            s->evalPointNormal(u, v, p, n, &degenerate, nullptr);
            inside(p, q);
            const double out = (p[0] - q[0]) * n[0] + (p[1] - q[1]) * n[1] + (p[2] - q[2]) * n[2];
            EXPECT_GT(f.item()->reversedSense ? -out : out, 0.0) << "face of kind " << s->kind();
        }
}

struct SolidCase {
    const char* name;
    std::function<SpTdbBODY*(SpTdbMODEL&, SpTtolerances&)> make;
    std::map<int32_t, int> surfaces;       // surface entity counts
    std::multiset<std::string> occtTypes;  // Open CASCADE's surface types
    double volume, area;
    std::function<void(const double*, double*)> inside;
};

void centre(double x, double y, double z, double* q)
{
    q[0] = x;
    q[1] = y;
    q[2] = z;
}

// The point of the torus' spine circle (radius 3 about z) nearest p.
void nearestSpinePoint(const double* p, double* q)
{
    const double r = std::hypot(p[0], p[1]);
    centre(3 * p[0] / r, 3 * p[1] / r, 0, q);
}

// A one-face body on the surface with its parameters swapped, the face turned against it.
SpTdbBODY* turnedOneFaceBody(SpTdbMODEL& model, SpTgeomBSPLsrf* surface, SpTtolerances& tol)
{
    surface->swapUV(false);
    SpTdbBODY* body = qvxtest::oneFaceBody(model, surface, tol);
    qvxtest::facesOf(body)[0]->reversedSense = 1;
    return body;
}

// Solids on every analytic surface, with the volume and area of their closed forms; Simpson's rule
// by hand (200,000 steps) gave the turned parabola's area.
const std::vector<SolidCase>& solidCases()
{
    static const std::vector<SolidCase> cases = {
        {"box", [](SpTdbMODEL& m, SpTtolerances&) { return qvxtest::boxBody(m, 2, 3, 4).body; }, {{190, 6}},
         {"Plane", "Plane", "Plane", "Plane", "Plane", "Plane"}, 24.0, 52.0,
         [](const double*, double* q) { centre(1, 1.5, 2, q); }},
        {"cylinder", [](SpTdbMODEL& m, SpTtolerances& t) { return qvxtest::closedCylinder(m, 2, 3, t); },
         {{190, 2}, {192, 1}}, {"CylindricalSurface", "Plane", "Plane"}, pi * 12, 2 * pi * 6 + 2 * pi * 4,
         [](const double*, double* q) { centre(0, 0, 1.5, q); }},
        {"cone", [](SpTdbMODEL& m, SpTtolerances& t) { return qvxtest::closedFrustum(m, 2, 1, 3, t); }, {{190, 2}, {194, 1}},
         {"ConicalSurface", "Plane", "Plane"}, pi * 3 / 3 * (4 + 2 + 1), pi * 3 * std::sqrt(10.0) + pi * 5,
         [](const double*, double* q) { centre(0, 0, 1.5, q); }},
        {"sphere",
         [](SpTdbMODEL& m, SpTtolerances& t) {
             const double O[3] = {1, 2, 3}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
             return qvxtest::oneFaceBody(m, makeFullSphereSurface(O, z, x, 2, t), t);
         },
         {{196, 1}}, {"SphericalSurface"}, 4.0 / 3 * pi * 8, 4 * pi * 4, [](const double*, double* q) { centre(1, 2, 3, q); }},
        {"torus",
         [](SpTdbMODEL& m, SpTtolerances& t) {
             const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
             return qvxtest::oneFaceBody(m, makeFullTorusSurface(O, z, x, x, 3, 1), t);
         },
         {{198, 1}}, {"ToroidalSurface"}, 2 * pi * pi * 3, 4 * pi * pi * 3,
         nearestSpinePoint},
        // Parameters swapped, the surface's normal points in and the face is turned against it.
        {"sphere turned",
         [](SpTdbMODEL& m, SpTtolerances& t) {
             const double O[3] = {1, 2, 3}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
             return turnedOneFaceBody(m, makeFullSphereSurface(O, z, x, 2, t), t);
         },
         {{196, 1}}, {"SphericalSurface"}, 4.0 / 3 * pi * 8, 4 * pi * 4, [](const double*, double* q) { centre(1, 2, 3, q); }},
        {"torus turned",
         [](SpTdbMODEL& m, SpTtolerances& t) {
             const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
             return turnedOneFaceBody(m, makeFullTorusSurface(O, z, x, x, 3, 1), t);
         },
         {{198, 1}}, {"ToroidalSurface"}, 2 * pi * pi * 3, 4 * pi * pi * 3,
         nearestSpinePoint},
        {"holed block", [](SpTdbMODEL& m, SpTtolerances& t) { return qvxtest::blockWithHole(m, 4, 3, 1, t); },
         {{190, 6}, {192, 1}}, {"CylindricalSurface", "Plane", "Plane", "Plane", "Plane", "Plane", "Plane"}, 48 - 3 * pi,
         48 + 2 * (16 - pi) + 6 * pi,
         [](const double* p, double* q) {
             const double dx = p[0] - 2, dy = p[1] - 2, r = std::hypot(dx, dy);
             // Beside the hole the material lies away from its axis.
             if (r < 1.01 && p[2] > 0.01 && p[2] < 2.99) centre(2 + 1.5 * dx / r, 2 + 1.5 * dy / r, p[2], q);
             else centre(2, 2, 1.5, q);
         }},
        {"turned parabola",
         [](SpTdbMODEL& m, SpTtolerances& t) { return qvxtest::oneFaceBody(m, turnedParabola(), t); }, {{120, 1}},
         {"SurfaceOfRevolution"}, 3.6 * pi, 24.672340475210632, [](const double* p, double* q) { centre(0, 0, p[2], q); }},
    };
    return cases;
}

// Each solid goes out as a 186 whose faces lie on the analytic surfaces (with their points and
// directions) or the surface of revolution; we read back the same faces, loops and surface kinds,
// every face pointing out, and Open CASCADE finds the same surfaces, the volume and the area.
TEST(IgesSurfaceExport, SolidsGoOutOnAnalyticSurfaces)
{
    installAlgorithmHooks();
    SpTtolerances tol;
    for (const SolidCase& k : solidCases()) {
        SCOPED_TRACE(k.name);
        SpTdbMODEL model;
        SpTdbBODY* body = k.make(model, tol);
        markSolid(body);
        const Shape before = shapeOf(*body);
        Written w = writeModel(model, true);
        EXPECT_EQ(w.types[186], 1);
        EXPECT_EQ(w.types[128], 0);
        int planes = 0, points = 0, directions = 0;
        for (const auto& [type, n] : k.surfaces) {
            EXPECT_EQ(w.types[type], n) << type;
            if (type != 120) {
                points += n;
                // A plane names its normal, the others their axis, each with a reference direction.
                directions += 2 * n;
            }
            planes += type == 190 ? n : 0;
        }
        EXPECT_EQ(w.types[116], points);
        EXPECT_EQ(w.types[123], directions);

        const auto back = qvxtest::convertIgesText(w.bytes);
        const SpTdbBODY* read = onlyBody(back);
        ASSERT_TRUE(read) << back.log;
        const Shape after = shapeOf(*read);
        EXPECT_EQ(after.faces, before.faces);
        EXPECT_EQ(after.loops, before.loops);
        EXPECT_EQ(after.kinds, before.kinds);
        EXPECT_TRUE(after.everyEdgeTwice);
        expectFacesPointOut(*read, k.inside);

        if (!qvxtest::occtDrawPresent()) continue;
        const qvxtest::OcctFIGURES figures = qvxtest::readBytesWithOcct(w.bytes, "analytic", true);
        EXPECT_EQ(figures.faces, before.faces);
        EXPECT_EQ(std::multiset<std::string>(figures.surfaces.begin(), figures.surfaces.end()), k.occtTypes);
        EXPECT_NEAR(figures.volume, k.volume, 1e-3 * k.volume);
        EXPECT_NEAR(figures.area, k.area, 1e-3 * k.area);
    }
}

// A box built in the model goes out as one solid of one shell whose six faces lie on planes and
// share one list of its 8 corners and one of its 12 edges; Open CASCADE finds 6 faces and 12 edges.
TEST(IgesSurfaceExport, ABoxIsOneVertexListOneEdgeListAndSixPlaneFaces)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    markSolid(qvxtest::boxBody(model, 2, 3, 4).body);
    const Written w = writeModel(model, true);
    const std::map<int32_t, int> expected{{186, 1}, {514, 1}, {510, 6}, {508, 6}, {502, 1}, {504, 1}, {190, 6}, {128, 0}};
    for (const auto& [type, n] : expected) EXPECT_EQ(w.types.count(type) ? w.types.at(type) : 0, n) << type;
    EXPECT_EQ(w.vertices, 8);
    EXPECT_EQ(w.edges, 12);
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    const qvxtest::OcctFIGURES figures = qvxtest::readBytesWithOcct(w.bytes, "box");
    EXPECT_EQ(figures.faces, 6);
    EXPECT_EQ(figures.edges, 12);
}

// Written as splines, every face lies on a B-spline surface and no analytic entity is left; faces
// marked degenerate keep their planes only.
TEST(IgesSurfaceExport, SplinesAndDegenerateFaces)
{
    installAlgorithmHooks();
    SpTtolerances tol;
    {
        SpTdbMODEL model;
        markSolid(qvxtest::blockWithHole(model, 4, 3, 1, tol));
        translatorOptions.writeAsSplines = 1;
        Written w = writeModel(model, true);
        translatorOptions.writeAsSplines = 0;
        EXPECT_EQ(w.types[128], 7);
        for (int type : {116, 120, 123, 190, 192}) EXPECT_EQ(w.types[type], 0) << type;
    }
    SpTdbMODEL model;
    SpTdbBODY* body = qvxtest::closedCylinder(model, 2, 3, tol);
    markSolid(body);
    for (SpTdbFACE* face : qvxtest::facesOf(body)) face->degenerate = 1;
    Written w = writeModel(model, true);
    EXPECT_EQ(w.types[128], 1);
    EXPECT_EQ(w.types[190], 2);
    EXPECT_EQ(w.types[192], 0);
}

// A torus whose tube is wider than its ring crosses its axis: it goes out as the surface of
// revolution of its tube circle.
TEST(IgesSurfaceExport, ATorusCrossingItsAxisIsASurfaceOfRevolution)
{
    installAlgorithmHooks();
    SpTtolerances tol;
    SpTdbMODEL model;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    markSolid(qvxtest::oneFaceBody(model, makeFullTorusSurface(O, z, x, x, 1, 2), tol));
    Written w = writeModel(model, true);
    EXPECT_EQ(w.types[120], 1);
    EXPECT_EQ(w.types[198], 0);
    EXPECT_EQ(w.types[128], 0);
}

// Faces written one by one: bands and spheres go out on 120s bounded by their natural boundary
// (their loops run along seams and surface sides only), planes on 128s whose boundaries carry
// both curves; we read back each face's loops and Open CASCADE the faces and area.
TEST(IgesSurfaceExport, TrimmedFacesOnSurfacesOfRevolution)
{
    installAlgorithmHooks();
    SpTtolerances tol;
    struct Case {
        const char* name;
        std::function<SpTdbBODY*(SpTdbMODEL&)> make;
        int revolutions, bsplines, holes;
        double area;
    } cases[] = {
        {"holed block", [&](SpTdbMODEL& m) { return qvxtest::blockWithHole(m, 4, 3, 1, tol); }, 1, 6, 2,
         48 + 2 * (16 - pi) + 6 * pi},
        {"sphere",
         [&](SpTdbMODEL& m) {
             const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
             return qvxtest::oneFaceBody(m, makeFullSphereSurface(O, z, x, 2, tol), tol);
         },
         1, 0, 0, 16 * pi},
        {"cone", [&](SpTdbMODEL& m) { return qvxtest::closedFrustum(m, 2, 1, 3, tol); }, 1, 2, 0,
         pi * 3 * std::sqrt(10.0) + pi * 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SpTdbMODEL model;
        const Shape before = shapeOf(*k.make(model));
        Written w = writeModel(model, false);
        EXPECT_EQ(w.types[144], before.faces);
        EXPECT_EQ(w.types[120], k.revolutions);
        EXPECT_EQ(w.types[128], k.bsplines);
        EXPECT_EQ(w.naturalOnRevolutions, k.revolutions);
        EXPECT_EQ(w.preferences, std::vector<int32_t>(size_t(k.bsplines + k.holes), 3));

        const auto back = qvxtest::convertIgesText(w.bytes);
        std::multiset<int> loops;
        for (SpTdbTOPent* b : back.tops(kTypeBody)) {
            const Shape s = shapeOf(*static_cast<SpTdbBODY*>(b));
            loops.insert(s.loops.begin(), s.loops.end());
        }
        EXPECT_EQ(loops, before.loops);

        if (!qvxtest::occtDrawPresent()) continue;
        const qvxtest::OcctFIGURES figures = qvxtest::readBytesWithOcct(w.bytes, "trimmedrev");
        EXPECT_EQ(figures.faces, before.faces);
        EXPECT_NEAR(figures.area, k.area, 1e-3 * k.area);
    }
}

// A sector of a sphere written face by face: its p-curves are recomputed in the parameters of the
// 120 it goes out on. With both curves its boundary prefers the model-space ones; with p-curves
// only, Open CASCADE and our reader build the face from them alone: the sector's area (R^2 times
// the turn times the difference of the polar cosines), its boundary on the sector's sides.
TEST(IgesSurfaceExport, PcurvesOfASphereSectorOnItsSurfaceOfRevolution)
{
    installAlgorithmHooks();
    SpTtolerances tol;
    const double R = 2, turn[2] = {0.4, 2.2}, polar[2] = {0.5, 2.0};
    const double area = R * R * (turn[1] - turn[0]) * (std::cos(polar[0]) - std::cos(polar[1]));
    for (int variant = 0; variant < 4; ++variant) {
        // Both curves or p-curves only, on the sector with its circles along u or along v.
        const int option = variant % 2 == 0 ? 0 : 2;
        const bool swapped = variant >= 2;
        SCOPED_TRACE(variant);
        SpTdbMODEL model;
        const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
        SpTgeomBSPLsrf* sector = makeSphereSectorPatch(O, z, x, R, turn[0], turn[1], polar[0], polar[1], tol);
        if (swapped) sector->swapUV(false);
        SpTdbBODY* body = qvxtest::oneFaceBody(model, sector, tol);
        // Not taken as the natural boundary: the loop goes out as a trim.
        SpTdbFACE* face = qvxtest::facesOf(body)[0];
        face->loops.head->value->allSeams = 0;
        std::vector<SpTgeomBSPLcrv*> pcurves;
        for (SpTpLiter<SpTdbEDGEuse> u(face->loops.head->value->uses); u.advance();) pcurves.push_back(u.item()->pcurves.head->value);
        translatorOptions.igesTrimCurvesWritten = option;
        Written w = writeModel(model, false);
        translatorOptions.igesTrimCurvesWritten = 0;
        EXPECT_EQ(w.types[120], 1);
        EXPECT_EQ(w.preferences, std::vector<int32_t>(1, option == 2 ? 1 : 2));
        EXPECT_EQ(w.pcurvesOnRevolutions, std::vector<int32_t>(1, 1));
        // The face in the model keeps its own p-curves.
        size_t i = 0;
        for (SpTpLiter<SpTdbEDGEuse> u(face->loops.head->value->uses); u.advance(); ++i)
            EXPECT_EQ(u.item()->pcurves.head->value, pcurves[i]);

        const auto back = qvxtest::convertIgesText(w.bytes);
        const SpTdbBODY* read = onlyBody(back);
        ASSERT_TRUE(read) << back.log;
        int edges = 0;
        for (SpTdbFACE* face : qvxtest::facesOf(const_cast<SpTdbBODY*>(read)))
            for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                    if (u.item()->isVertexUse()) continue;
                    ++edges;
                    SpTgeomBSPLcrv& c = *u.item()->edge()->curve;
                    for (int i = 0; i <= 10; ++i) {
                        double p[3];
                        c.evalDerivs(c.rangeStart() + i * (c.rangeEnd() - c.rangeStart()) / 10, 0, p, false, false);
                        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                        EXPECT_NEAR(r, R, 1e-3);
                        const double phi = std::acos(p[2] / r), theta = std::atan2(p[1], p[0]);
                        double side = 1e9;
                        for (double b : polar) side = std::min(side, std::fabs(phi - b));
                        for (double b : turn) side = std::min(side, std::fabs(theta - b));
                        EXPECT_LT(side, 1e-3) << p[0] << " " << p[1] << " " << p[2];
                    }
                }
        EXPECT_EQ(edges, 4);

        if (!qvxtest::occtDrawPresent()) continue;
        const qvxtest::OcctFIGURES figures = qvxtest::readBytesWithOcct(w.bytes, "sector");
        EXPECT_EQ(figures.faces, 1);
        EXPECT_NEAR(figures.area, area, 1e-3 * area);
    }
}

// The parameter records of a written file by DE number, split into their fields.
std::map<int, std::vector<std::string>> parameterRecords(const std::string& bytes)
{
    std::map<int, std::string> text;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);)
        if (line.size() >= 73 && line[72] == 'P') text[std::stoi(line.substr(64, 8))] += line.substr(0, 64);
    std::map<int, std::vector<std::string>> records;
    for (auto& [de, t] : text) {
        t = t.substr(0, t.find(';'));
        std::istringstream fields(t);
        for (std::string f; std::getline(fields, f, ',');) records[de].push_back(f);
    }
    return records;
}

// The control points of a 126 record: after the type, K, M, four flags, K + M + 2 knots and
// K + 1 weights.
std::vector<double> controlPointsOf(const std::vector<std::string>& r)
{
    auto number = [](std::string f) {
        std::replace(f.begin(), f.end(), 'D', 'E');
        return std::stod(f);
    };
    const int K = std::stoi(r.at(1)), M = std::stoi(r.at(2));
    std::vector<double> points;
    for (size_t i = size_t(7 + (K + M + 2) + (K + 1)), n = 0; n < size_t(3 * (K + 1)); ++i, ++n)
        points.push_back(number(r.at(i)));
    return points;
}

// A profile held by a free curve too, given to the surface of revolution running against it:
// the 120's generatrix goes out reversed while the free curve's 126 and the model's curve keep
// the points they were built with.
TEST(IgesSurfaceExport, ASharedProfileRunningTheOtherWayIsWrittenFromACopy)
{
    installAlgorithmHooks();
    const double points[9] = {0, 0, 0, 3, 0, 1.5, 0, 0, 3};
    const std::vector<double> built(points, points + 9), reversed = {0, 0, 3, 3, 0, 1.5, 0, 0, 0};
    auto* profile = new SpTgeomBSPLcrv(2, 2, 1, 0);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    std::copy(knots, knots + 6, profile->knotVector.knots);
    std::copy(points, points + 9, profile->points);
    SpTdbMODEL model;
    new SpTdbTOPbsplCRV(profile, &model, u"Profile");
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 1};
    SpTrefHOLDER<SpTgeomBSPLsrf> surface(makeRevolvedBsplSurface(*profile, a, b, 0.0, 2 * pi, false));
    // The profile runs along v, which takes the generatrix turned round.
    SpTrefHOLDER<SpTrevolveSRF> form(recogniseRevolution(*surface, toleranceSettings));
    ASSERT_TRUE(form);
    ASSERT_NE(form->rowIndex, 1);
    form->setProfile(profile);

    std::string bytes;
    {
        SpTigesFILEctx file;
        qvxtest::LogToString log;
        file.fromModel(&model, u"shared.igs");
        ASSERT_TRUE(SpTigesSURFACEofREVOLUTION::fromRevolution(*form, *surface, file));
        std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
        file.writeFile(out);
        bytes = out.str();
    }
    const auto records = parameterRecords(bytes);
    int generatrix = 0;
    for (const auto& [de, r] : records)
        if (r.at(0) == "120") generatrix = std::stoi(r.at(2));
    ASSERT_NE(generatrix, 0) << bytes;
    int curves = 0;
    for (const auto& [de, r] : records) {
        if (r.at(0) != "126") continue;
        ++curves;
        const std::vector<double> written = controlPointsOf(r);
        EXPECT_EQ(written, de == generatrix ? reversed : built) << de;
    }
    EXPECT_EQ(curves, 2);
    EXPECT_EQ(std::vector<double>(profile->points, profile->points + 9), built);
}

// The sample cone written face by face: its two turned faces go out on 120s whose boundaries
// prefer their model-space curves (the faces come without p-curves); Open CASCADE finds the peer's faces, area and volume, and we read the three faces back.
TEST(IgesSurfaceExport, SampleConeOnSurfacesOfRevolution)
{
    installAlgorithmHooks();
    const auto path = qvxtest::corpusFile("iges/OCC8842_cone_CATIA.igs");
    if (path.empty()) GTEST_SKIP() << "sample files absent";
    const auto c = qvxtest::convertIgesPath(path);
    Written w = writeModel(*c.model, false);
    EXPECT_EQ(w.types[120], 2);
    EXPECT_EQ(w.preferences, std::vector<int32_t>(3, 2));
    const auto back = qvxtest::convertIgesText(w.bytes);
    int faces = 0;
    for (SpTdbTOPent* b : back.tops(kTypeBody)) faces += shapeOf(*static_cast<SpTdbBODY*>(b)).faces;
    EXPECT_EQ(faces, 3);
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // The peer's own figures of the sample.
    const qvxtest::OcctFIGURES figures = qvxtest::readBytesWithOcct(w.bytes, "cone", true);
    EXPECT_EQ(figures.faces, 3);
    EXPECT_NEAR(figures.area, 41762.1, 41.8);
    EXPECT_NEAR(figures.volume, -113097, 113.1);
}

// The sample solids written as solids keep the peer's volume (its own figures); the spring's flat
// ends go out as planes. Written as solids and face by face, Open CASCADE finds the faces and the
// volume it finds in the sample itself, both integrated closely: its plain figure misses the
// spring's and the cylinder's long spline faces by amounts that change with how their boundaries
// are given (the spring face by face: 14281 against 14297.5, both 14240.2 within 0.003 %).
TEST(IgesSurfaceExport, SampleSolidsKeepThePeersVolume)
{
    installAlgorithmHooks();
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    const struct {
        const char* file;
        int faces, planes;
        double volume;
    } cases[] = {{"iges/OCC8842_cylinder_Ideas.igs", 3, 0, 292108},
                 {"iges/bug22869_Spring.igs", 6, 4, 14297.5},
                 {"iges/occ22470.igs", 18, 0, 124531}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const auto path = qvxtest::corpusFile(k.file);
        if (path.empty()) GTEST_SKIP() << "sample files absent";
        const double exact = qvxtest::readWithOcct(path, true).exactVolume;
        ASSERT_GT(exact, 0.0);
        const auto c = qvxtest::convertIgesPath(path);
        for (const bool solids : {true, false}) {
            SCOPED_TRACE(solids ? "solids" : "faces");
            Written w = writeModel(*c.model, solids);
            EXPECT_EQ(w.types[186], solids ? 1 : 0);
            EXPECT_EQ(w.types[144], solids ? 0 : k.faces);
            const qvxtest::OcctFIGURES figures = qvxtest::readBytesWithOcct(w.bytes, "solids", true);
            EXPECT_EQ(figures.faces, k.faces);
            EXPECT_NEAR(figures.exactVolume, exact, 1e-3 * exact);
            if (!solids) continue;
            EXPECT_EQ(w.types[190], k.planes);
            EXPECT_NEAR(figures.volume, k.volume, 1e-3 * k.volume);
        }
    }
}

} // namespace
