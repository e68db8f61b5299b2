// B-spline definitions and the spline-surface, intcurve and pcurve records: full knot vectors in
// the builders and queries against the record form written out by hand, a sheet whose face, edge
// and coedge carry splines read, saved and read back (and found by ezdxf), intersection curves a
// writer makes, and damaged counts that fail the record and never the file.
#include "KernelFixtures.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace kerneltest;

namespace {

// The triangle sheet at 7.0 of the damage tests, its face on a spline over the plane z = 0 (u = x,
// v = y), its first edge on an intcurve from (0,0,0) to (1,0,0) and its first coedge on a p-curve
// from (0,0) to (1,0).
std::string splineTriangle() { return fileBytes(std::string(QVX_TEST_SOURCE_DIR) + "/fuzz-seeds/splines-7.0.sat"); }

// The knots a query answers, its array freed.
template <class Def>
std::vector<double> knotsOf(Def* def, void (*query)(Def*, int&, double*&))
{
    int n = 0;
    double* k = nullptr;
    query(def, n, k);
    std::vector<double> out(k, k + n);
    delete[] k;
    return out;
}

std::vector<double> knotsOf(bs3_curve c) { return knotsOf(c, &bs3_curve_knots); }

struct SheetGeometry {
    const SPLINE* surface = nullptr;
    const INTCURVE* curve = nullptr;
    const PCURVE* pcurve = nullptr;
};

SheetGeometry sheetGeometry(const ENTITY_LIST& list)
{
    SheetGeometry g;
    ENTITY_LIST faces, edges;
    api_get_faces(list[0], faces);
    api_get_edges(list[0], edges);
    if (faces.count() == 1) {
        const ENTITY* s = static_cast<FACE*>(faces[0])->geometry();
        if (s && s->identity() == SPLINE_TYPE) g.surface = static_cast<const SPLINE*>(s);
        const COEDGE* c = static_cast<FACE*>(faces[0])->loop()->start();
        if (c && c->geometry()) g.pcurve = c->geometry();
    }
    for (int i = 0; i < edges.count(); ++i)
        if (const ENTITY* c = static_cast<EDGE*>(edges[i])->geometry(); c && c->identity() == INTCURVE_TYPE)
            g.curve = static_cast<const INTCURVE*>(c);
    return g;
}

// The fixture's values, worked out from its text: full knot vectors, the net v fastest.
void expectSheetValues(const ENTITY_LIST& list)
{
    const SheetGeometry g = sheetGeometry(list);
    ASSERT_TRUE(g.surface && g.curve && g.pcurve);
    bs3_surface s = g.surface->equation().sur(-1.0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g.surface->equation().type_name(), "exactsur-spline");
    EXPECT_EQ(knotsOf(s, &bs3_surface_knots_u), (std::vector<double>{0, 0, 1, 1}));
    int nu = 0, nv = 0;
    SPAposition* pts = nullptr;
    bs3_surface_control_points(s, nu, nv, pts);
    ASSERT_EQ(nu * nv, 4);
    const double want[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ((pts[k] - SPAposition(want[k][0], want[k][1], want[k][2])).len(), 0) << k;
    delete[] pts;
    bs3_curve c = g.curve->equation().cur();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 1, 1}));
    bs2_curve p = g.pcurve->equation().cur();
    ASSERT_NE(p, nullptr);
    int dim = 0, deg = 0, n = 0, nk = 0;
    logical rat = 1;
    SPApar_pos* uv = nullptr;
    double *w = nullptr, *k = nullptr;
    bs2_curve_to_array(p, dim, deg, rat, n, uv, w, nk, k);
    EXPECT_EQ(deg, 1);
    EXPECT_FALSE(rat);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(uv[1].u, 1);
    EXPECT_EQ(uv[1].v, 0);
    EXPECT_EQ(std::vector<double>(k, k + nk), (std::vector<double>{0, 0, 1, 1}));
    delete[] uv;
    delete[] w;
    delete[] k;
}

} // namespace

// Builders take and queries give n + p + 2 knots; the record holds distinct values with their
// multiplicities, one end knot fewer at each end (the texts below are written by hand). The end
// knots the record drops play no part in the curve; a read gives them the end values.
TEST(KernelBsplines, FullKnotVectorsInCallsAndTheRecordFormInFiles)
{
    const struct {
        const char* what;
        int degree;
        std::vector<double> knots;
        const char* record; // the knot run in the SAT text
        std::vector<double> read; // the knots read back
    } cases[] = {
        {"straight", 1, {0, 0, 2, 2}, "nubs 1 open 2 0 1 2 1 ", {0, 0, 2, 2}},
        {"clamped cubic", 3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, "nubs 3 open 3 0 3 0.5 1 1 3 ", {0, 0, 0, 0, 0.5, 1, 1, 1, 1}},
        {"quadratic with a double knot", 2, {0, 0, 0, 1, 1, 2, 2, 2}, "nubs 2 open 3 0 2 1 2 2 2 ",
         {0, 0, 0, 1, 1, 2, 2, 2}},
        {"uniform", 2, {0, 1, 2, 3, 4, 5, 6}, "nubs 2 open 5 1 1 2 1 3 1 4 1 5 1 ", {1, 1, 2, 3, 4, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = int(c.knots.size()) - c.degree - 1;
        std::vector<SPAposition> pts;
        for (int i = 0; i < n; ++i) pts.emplace_back(i, i * i, 0);
        bs3_curve bs = bs3_curve_from_ctrlpts(c.degree, 0, 0, 0, n, pts.data(), nullptr, get_resabs(),
                                              int(c.knots.size()), c.knots.data(), 1e-10);
        ASSERT_NE(bs, nullptr);
        EXPECT_EQ(knotsOf(bs), c.knots);
        ENTITY_LIST list;
        list.add(new INTCURVE(intcurve(bs, 0)));
        const std::string sat = savedAs(list, 7, 0, true);
        EXPECT_NE(sat.find(c.record), std::string::npos) << sat;
        for (const bool text : {true, false}) {
            Restored back(text ? sat : savedAs(list, 21, 8, false), text);
            ASSERT_TRUE(back.result.ok()) << back.result.error_message();
            ASSERT_EQ(back.list.count(), 1);
            EXPECT_EQ(knotsOf(static_cast<INTCURVE*>(back.list[0])->equation().cur()), c.read);
        }
        api_del_entity_list(list);
    }
}

// A surface's net is given and answered v fastest; the record runs u fastest.
TEST(KernelBsplines, SurfaceNetRunsUFastestInTheRecord)
{
    std::vector<SPAposition> net; // point (i, j) = (i, j, 10 i + j), 2 in u by 3 in v
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) net.emplace_back(i, j, 10 * i + j);
    const double ku[] = {0, 0, 1, 1}, kv[] = {0, 0, 0, 1, 1, 1};
    bs3_surface s = bs3_surface_from_ctrlpts(1, 0, 0, 0, 2, 2, 0, 0, 0, 3, net.data(), nullptr, get_resabs(), 4, ku, 6,
                                             kv, 1e-10);
    ASSERT_NE(s, nullptr);
    ENTITY_LIST list;
    list.add(new SPLINE(spline(s)));
    const std::string sat = savedAs(list, 7, 0, true);
    EXPECT_NE(sat.find("nubs 1 2 open open none none 2 2 0 1 1 1 0 2 1 2 0 0 0 1 0 10 0 1 1 1 1 11 0 2 2 1 2 12 "),
              std::string::npos)
        << sat;
    Restored back(sat);
    ASSERT_TRUE(back.result.ok()) << back.result.error_message();
    int nu = 0, nv = 0;
    SPAposition* pts = nullptr;
    bs3_surface_control_points(static_cast<SPLINE*>(back.list[0])->equation().sur(), nu, nv, pts);
    ASSERT_EQ(nu, 2);
    ASSERT_EQ(nv, 3);
    for (int k = 0; k < 6; ++k) EXPECT_EQ((pts[k] - net[std::size_t(k)]).len(), 0) << k;
    delete[] pts;
    api_del_entity_list(list);
}

TEST(KernelBsplines, BuildersRefuseCountsThatDisagree)
{
    const SPAposition pts[4] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}};
    const double zeroWeight[] = {1, 0, 1};
    const struct {
        const char* what;
        int degree, points;
        std::vector<double> knots;
        const double* weights;
    } cases[] = {
        {"one knot too many", 2, 3, {0, 0, 0, 0.5, 1, 1, 1}, nullptr},
        {"one knot too few", 2, 3, {0, 0, 1, 1, 1}, nullptr},
        {"degree 0", 0, 3, {0, 1, 2}, nullptr},
        {"fewer points than the degree needs", 3, 3, {0, 0, 0, 1, 1, 1, 1}, nullptr},
        {"falling knots", 2, 3, {0, 0, 1, 0.5, 1, 1}, nullptr},
        {"a zero weight", 2, 3, {0, 0, 0, 1, 1, 1}, zeroWeight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bs3_curve_from_ctrlpts(c.degree, c.weights != nullptr, 0, 0, c.points, pts, c.weights, get_resabs(),
                                         int(c.knots.size()), c.knots.data(), 1e-10),
                  nullptr);
    }
    const double good[] = {0, 0, 0, 1, 1, 1};
    bs3_curve ok = bs3_curve_from_ctrlpts(2, 0, 0, 0, 3, pts, nullptr, get_resabs(), 6, good, 1e-10);
    EXPECT_NE(ok, nullptr);
    bs3_curve_delete(ok);
}

// A periodic curve gets clamped ends without changing its shape: a uniform quadratic over
// (0,0) (2,0) (2,2) (0,2) runs from the middle of its first leg to the middle of its last.
TEST(KernelBsplines, AddedEndKnotsClampWithoutMovingTheCurve)
{
    const SPAposition pts[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const double knots[] = {0, 1, 2, 3, 4, 5, 6};
    bs3_curve c = bs3_curve_from_ctrlpts(2, 0, 1, 1, 4, pts, nullptr, get_resabs(), 7, knots, 1e-10);
    ASSERT_NE(c, nullptr);
    bs3_curve_add_mult_ekn(c);
    EXPECT_EQ(knotsOf(c), (std::vector<double>{2, 2, 2, 3, 4, 4, 4}));
    int n = 0;
    SPAposition* p = nullptr;
    bs3_curve_control_points(c, n, p);
    ASSERT_EQ(n, 4);
    const SPAposition want[4] = {{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}};
    for (int k = 0; k < 4; ++k) EXPECT_LT((p[k] - want[k]).len(), 1e-12) << k << ": " << p[k].x() << " " << p[k].y();
    delete[] p;
    bs3_curve_delete(c);
}

TEST(KernelSplineRecords, SheetReadSavedAndReadBack)
{
    Restored r(splineTriangle());
    ASSERT_TRUE(r.result.ok()) << r.result.error_message();
    EXPECT_EQ(countBodies(r.list), (Counts{1, 1, 3, 3}));
    expectSheetValues(r.list);
    for (const bool text : {true, false})
        for (const auto& [major, minor] : {std::pair{7, 0}, std::pair{21, 8}}) {
            SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor) + (text ? " SAT" : " SAB"));
            Restored back(savedAs(r.list, major, minor, text), text);
            ASSERT_TRUE(back.result.ok()) << back.result.error_message();
            EXPECT_EQ(countBodies(back.list), (Counts{1, 1, 3, 3}));
            expectSheetValues(back.list);
        }
    if (!haveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    const auto out = std::filesystem::temp_directory_path() / ("qvx_spline_" + std::to_string(::getpid()) + ".sat");
    std::ofstream(out, std::ios::binary) << savedAs(r.list, 7, 0, true);
    const std::string names = peer("names " + out.string());
    const std::string topology = peer("topology " + out.string());
    std::filesystem::remove(out);
    for (const char* name : {"spline-surface", "intcurve-curve", "pcurve"})
        EXPECT_NE(names.find(std::string(name) + "\n"), std::string::npos) << name << " in\n" << names;
    EXPECT_EQ(topology, "faces 1 edges 3\n");
}

// Subtypes we do not build keep their stored approximation; one without any, or whose counts do
// not agree, keeps its record as read and answers none, and the file still reads.
TEST(KernelSplineRecords, SubtypesAndDamagedCountsFailOnlyTheirRecord)
{
    const std::string base = splineTriangle();
    const std::string knots = "2 2 0 1 1 1 0 1 1 1 0 0 0";
    const struct {
        const char* what;
        std::string bytes;
        const char* surfaceType; // null: the surface answers no approximation
        bool curve;              // the intcurve answers its approximation
    } cases[] = {
        {"an offset subtype", replaced(base, "{ exactsur full", "{ offsur full"), "offsur-spline", true},
        {"a blend without approximation",
         replaced(base, "{ exactsur full nubs 1 1 open open none none " + knots, "{ rbblnsur full nullbs 0 0 0"), nullptr,
         true},
        {"a version number after the name", replaced(base, "{ exactsur full", "{ exactsur 23100 full"), "exactsur-spline",
         true},
        {"a multiplicity above degree + 1", replaced(base, knots, "2 2 0 1 1 3 0 1 1 1 0 0 0"), nullptr, true},
        {"a huge multiplicity", replaced(base, knots, "2 2 0 1 1 999999999 0 1 1 1 0 0 0"), nullptr, true},
        {"a huge knot count", replaced(base, knots, "2 99999999 0 1 1 1 0 1 1 1 0 0 0"), nullptr, true},
        {"a negative knot count", replaced(base, knots, "-2 2 0 1 1 1 0 1 1 1 0 0 0"), nullptr, true},
        {"degree 0", replaced(base, "nubs 1 1 open", "nubs 0 1 open"), nullptr, true},
        {"falling knots", replaced(base, knots, "2 2 1 1 0 1 0 1 1 1 0 0 0"), nullptr, true},
        {"more points claimed than given", replaced(base, knots, "3 2 0 1 0.5 1 1 1 0 1 1 1 0 0 0"), nullptr, true},
        {"an intcurve knot too many", base, "exactsur-spline", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.bytes;
        if (!c.curve) bytes = replaced(bytes, "nubs 1 open 2 0 1 1 1 0 0 0 1 0 0", "nubs 1 open 2 0 1 1 2 0 0 0 1 0 0");
        Restored r(bytes);
        ASSERT_TRUE(r.result.ok()) << r.result.error_message();
        EXPECT_EQ(countBodies(r.list), (Counts{1, 1, 3, 3}));
        const SheetGeometry g = sheetGeometry(r.list);
        ASSERT_NE(g.surface, nullptr);
        ASSERT_NE(g.curve, nullptr);
        EXPECT_EQ(g.surface->equation().sur(-1.0) != nullptr, c.surfaceType != nullptr);
        if (c.surfaceType && g.surface->equation().sur(-1.0)) {
            EXPECT_EQ(g.surface->equation().type_name(), c.surfaceType);
        }
        EXPECT_EQ(g.curve->equation().cur() != nullptr, c.curve);
        // What was kept is written back and reads alike.
        for (const bool text : {true, false}) {
            Restored back(savedAs(r.list, 7, 0, text), text);
            ASSERT_TRUE(back.result.ok()) << back.result.error_message();
            const SheetGeometry h = sheetGeometry(back.list);
            ASSERT_TRUE(h.surface && h.curve);
            EXPECT_EQ(h.surface->equation().sur(-1.0) != nullptr, c.surfaceType != nullptr);
            EXPECT_EQ(h.curve->equation().cur() != nullptr, c.curve);
        }
    }
}

// A spline surface record may stand for an earlier subtype by its number ("{ ref n }"), subtypes
// numbered from 0 in file order: in the sheet, 0 is the face's surface, 1 the intcurve's and 2 the
// p-curve's. A free surface record after them refers to one; a reference to a curve, to itself or
// beyond, or to a subtype further on leaves that surface without approximation, the file read.
TEST(KernelSplineRecords, SharedSubtypesResolveToAnEarlierSurfaceOnly)
{
    const std::string base = splineTriangle();
    const std::string fullSurface = base.substr(base.find("{ exactsur"), base.find("} I I I I") + 1 - base.find("{ exactsur"));
    auto withFree = [&](const std::string& bytes, const std::string& subtype) {
        return replaced(bytes, "End-of-ACIS-data",
                        "spline-surface $-1 -1 $-1 reversed " + subtype + " I I I I #\nEnd-of-ACIS-data");
    };
    const struct {
        const char* what;
        std::string bytes;
        bool faceSurface; // the face's surface answers its approximation
        bool freeSurface; // the free surface does
    } cases[] = {
        {"the face's surface", withFree(base, "{ ref 0 }"), true, true},
        {"the intcurve's subtype", withFree(base, "{ ref 1 }"), true, false},
        {"its own number", withFree(base, "{ ref 3 }"), true, false},
        {"a negative number", withFree(base, "{ ref -1 }"), true, false},
        {"a huge number", withFree(base, "{ ref 99999999999 }"), true, false},
        {"a subtype further on", withFree(replaced(base, fullSurface, "{ ref 2 }"), fullSurface), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restored r(c.bytes);
        ASSERT_TRUE(r.result.ok()) << r.result.error_message();
        ASSERT_EQ(r.list.count(), 2);
        const SheetGeometry g = sheetGeometry(r.list);
        ASSERT_NE(g.surface, nullptr);
        EXPECT_EQ(g.surface->equation().sur() != nullptr, c.faceSurface);
        ASSERT_EQ(r.list[1]->identity(), SPLINE_TYPE);
        const auto* free = static_cast<const SPLINE*>(r.list[1]);
        ASSERT_EQ(free->equation().sur() != nullptr, c.freeSurface);
        if (!c.freeSurface) continue;
        EXPECT_TRUE(free->equation().reversed());
        EXPECT_EQ(free->equation().type_name(), "exactsur-spline");
        // The sheet's plane z = 0 over the unit square: its corners, read from the text by hand.
        int nu = 0, nv = 0;
        SPAposition* pts = nullptr;
        bs3_surface_control_points(free->equation().sur(), nu, nv, pts);
        ASSERT_EQ(nu * nv, 4);
        const double corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(pts[k].z(), 0);
            EXPECT_TRUE(std::any_of(std::begin(corners), std::end(corners),
                                    [&](const double* p) { return pts[k].x() == p[0] && pts[k].y() == p[1]; }));
        }
        delete[] pts;
        // Written back in full: the copy reads without the earlier subtype.
        ENTITY_LIST one;
        one.add(r.list[1]);
        Restored alone(savedAs(one, 7, 0, true));
        ASSERT_TRUE(alone.result.ok()) << alone.result.error_message();
        ASSERT_EQ(alone.list.count(), 1);
        EXPECT_NE(static_cast<const SPLINE*>(alone.list[0])->equation().sur(), nullptr);
    }
}

// Pointers a subtype keeps as read (here to two point records, after the intcurve's and the
// surface's known fields) are written back to the records they named, through SAT and SAB and a
// second read: ezdxf resolves them to the same points.
TEST(KernelSplineRecords, PointersInsideSubtypesAreWrittenBackToTheirRecords)
{
    if (!haveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    std::string bytes = replaced(splineTriangle(), "null_surface nullbs nullbs }", "null_surface nullbs nullbs $19 }");
    bytes = replaced(bytes, "F 0 F 1 } I I I I", "F 0 F 1 $20 } I I I I");
    const auto file = std::filesystem::temp_directory_path() / ("qvx_subptr_" + std::to_string(::getpid()) + ".sat");
    auto pointersOf = [&](const std::string& sat) {
        std::ofstream(file, std::ios::binary) << sat;
        return peer("pointers " + file.string());
    };
    const std::string want = "spline-surface -> point 0 1 0\nintcurve-curve -> point 1 0 0\n";
    ASSERT_EQ(pointersOf(bytes), want) << "the hand-written file as ezdxf reads it";
    Restored r(bytes);
    ASSERT_TRUE(r.result.ok()) << r.result.error_message();
    for (const bool text : {true, false}) {
        SCOPED_TRACE(text ? "SAT" : "SAB");
        Restored back(savedAs(r.list, 7, 0, text), text);
        ASSERT_TRUE(back.result.ok()) << back.result.error_message();
        const SheetGeometry g = sheetGeometry(back.list);
        EXPECT_TRUE(g.surface && g.surface->equation().sur() && g.curve && g.curve->equation().cur());
        EXPECT_EQ(pointersOf(savedAs(back.list, 7, 0, true)), want);
    }
    std::filesystem::remove(file);
}

// Intcurve and p-curve records may stand for an earlier subtype of their own kind by its number,
// as surfaces do: in the sheet, 0 is the face's surface, 1 the intcurve's, 2 the p-curve's. A
// reference to another kind leaves that curve without its equation, the file read; one that
// resolves is written back in full.
TEST(KernelSplineRecords, SharedCurveSubtypesResolveToAnEarlierOneOfTheirKind)
{
    const std::string base = splineTriangle();
    auto withFree = [&](const std::string& record) { return replaced(base, "End-of-ACIS-data", record + " #\nEnd-of-ACIS-data"); };
    const struct {
        const char* what;
        std::string record;
        bool resolves;
    } cases[] = {
        {"an intcurve on the intcurve's", "intcurve-curve $-1 -1 $-1 reversed { ref 1 } I I", true},
        {"an intcurve on the surface's", "intcurve-curve $-1 -1 $-1 reversed { ref 0 } I I", false},
        {"an intcurve on the p-curve's", "intcurve-curve $-1 -1 $-1 reversed { ref 2 } I I", false},
        {"a p-curve on the p-curve's", "pcurve $-1 -1 $-1 0 reversed { ref 2 } 0.5 0.25", true},
        {"a p-curve on the intcurve's", "pcurve $-1 -1 $-1 0 reversed { ref 1 } 0.5 0.25", false},
        {"a p-curve on itself", "pcurve $-1 -1 $-1 0 reversed { ref 3 } 0.5 0.25", false},
    };
    // The end points the sheet's text gives: the intcurve from (0,0,0) to (1,0,0), the p-curve
    // from (0,0) to (1,0).
    auto ends = [](const ENTITY* e) {
        int n = 0;
        SPAposition* pts = nullptr;
        if (e->identity() == INTCURVE_TYPE) {
            bs3_curve c = static_cast<const INTCURVE*>(e)->equation().cur();
            if (!c) return std::vector<double>{};
            bs3_curve_control_points(c, n, pts);
        } else {
            bs2_curve c = static_cast<const PCURVE*>(e)->equation().cur();
            if (!c) return std::vector<double>{};
            bs3_curve_control_points(c, n, pts);
        }
        std::vector<double> out;
        for (int k = 0; k < n; ++k) out.insert(out.end(), {pts[k].x(), pts[k].y(), pts[k].z()});
        delete[] pts;
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restored r(withFree(c.record));
        ASSERT_TRUE(r.result.ok()) << r.result.error_message();
        ASSERT_EQ(r.list.count(), 2);
        const ENTITY* free = r.list[1];
        const bool isCurve = free->identity() == INTCURVE_TYPE;
        ASSERT_TRUE(isCurve || free->identity() == PCURVE_TYPE);
        EXPECT_EQ(ends(free).empty(), !c.resolves);
        if (!c.resolves) continue;
        EXPECT_EQ(ends(free), (std::vector<double>{0, 0, 0, 1, 0, 0}));
        if (isCurve) {
            EXPECT_TRUE(static_cast<const INTCURVE*>(free)->equation().reversed());
        } else {
            EXPECT_TRUE(static_cast<const PCURVE*>(free)->equation().reversed());
            EXPECT_EQ(static_cast<const PCURVE*>(free)->equation().offset().du, 0.5);
            EXPECT_EQ(static_cast<const PCURVE*>(free)->equation().offset().dv, 0.25);
        }
        // The sheet's own curves still read.
        const SheetGeometry g = sheetGeometry(r.list);
        EXPECT_TRUE(g.curve && g.curve->equation().cur() && g.pcurve && g.pcurve->equation().cur());
        ENTITY_LIST one;
        one.add(r.list[1]);
        Restored alone(savedAs(one, 7, 0, true));
        ASSERT_TRUE(alone.result.ok()) << alone.result.error_message();
        ASSERT_EQ(alone.list.count(), 1);
        EXPECT_EQ(ends(alone.list[0]), ends(free));
    }
}

namespace {

// The fields ezdxf reads for each record of a SAT text, one record a line split at blanks.
std::vector<std::vector<std::string>> ezdxfTokens(const std::string& sat)
{
    const auto file = std::filesystem::temp_directory_path() / ("qvx_tokens_" + std::to_string(::getpid()) + ".sat");
    std::ofstream(file, std::ios::binary) << sat;
    std::istringstream lines(peer("tokens " + file.string()));
    std::filesystem::remove(file);
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        out.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    return out;
}

// A record kept whole from a binary file holds logicals whose meaning is not known (a flag, or an
// interval end where "F" means finite): written as text they would read back otherwise, so the text
// write stops with its message, and the binary write still keeps them.
void expectTextRefused(const ENTITY_LIST& list)
{
    outcome r;
    saveBytes(list, true, &r);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(std::string(r.error_message()).find("write a binary file"), std::string::npos) << r.error_message();
    Restored again(saveBytes(list, false), false);
    ASSERT_TRUE(again.result.ok()) << again.result.error_message();
    EXPECT_EQ(again.list.count(), list.count());
}

// Equal field by field, numbers by value (the writer may spell them otherwise).
void expectSameFields(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
    for (std::size_t k = 0; k < got.size(); ++k) {
        char* end = nullptr;
        const double a = std::strtod(want[k].c_str(), &end);
        if (end && *end == '\0' && !want[k].empty()) EXPECT_EQ(std::strtod(got[k].c_str(), nullptr), a) << k;
        else EXPECT_EQ(got[k], want[k]) << k;
    }
}

} // namespace

// A subtype kept as read that refers to an earlier one ("{ ref 0 }", the face's surface) keeps a
// copy of it: the record saved alone, in SAT or through SAB, holds the referenced subtype in full
// where the reference stood, as ezdxf reads both files. A reference to no earlier subtype stays
// as it was.
TEST(KernelSplineRecords, KeptReferencesToEarlierSubtypesAreWrittenAsTheirCopy)
{
    if (!haveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    for (const char* n : {"0", "9"}) {
        SCOPED_TRACE(n);
        const std::string free = std::string("spline-surface $-1 -1 $-1 forward { offsur full nullbs 0 { ref ") + n +
                                 " } 2.5 F F } I I I I";
        const std::string bytes = replaced(splineTriangle(), "End-of-ACIS-data", free + " #\nEnd-of-ACIS-data");
        const auto input = ezdxfTokens(bytes);
        ASSERT_EQ(input.size(), 23u);
        // The free record with the face surface's subtype (record 5) in place of "{ ref 0 }".
        std::vector<std::string> want = input.back();
        if (std::string(n) == "0") {
            const auto ref = std::find(want.begin(), want.end(), "ref") - 1;
            const auto& surface = input[5];
            const auto open = std::find(surface.begin(), surface.end(), "{");
            const auto close = std::find(surface.rbegin(), surface.rend(), "}").base();
            want.erase(ref, ref + 4);
            want.insert(ref, open, close);
        }
        Restored r(bytes);
        ASSERT_TRUE(r.result.ok()) << r.result.error_message();
        ASSERT_EQ(r.list.count(), 2);
        ENTITY_LIST one;
        one.add(r.list[1]);
        for (const bool text : {true, false}) {
            SCOPED_TRACE(text ? "SAT" : "SAB");
            Restored back(savedAs(one, 7, 0, text), text);
            ASSERT_TRUE(back.result.ok()) << back.result.error_message();
            if (!text) {
                expectTextRefused(back.list);
                continue;
            }
            const auto saved = ezdxfTokens(savedAs(back.list, 7, 0, true));
            ASSERT_EQ(saved.size(), 1u);
            expectSameFields(saved[0], want);
        }
    }
}

namespace {

// The fields of a record outside its subtypes (the braces and what they hold dropped).
std::vector<std::string> outsideSubtypes(const std::vector<std::string>& fields)
{
    std::vector<std::string> out;
    int depth = 0;
    for (const std::string& f : fields) {
        if (f == "{") ++depth;
        else if (f == "}") --depth;
        else if (depth == 0) out.push_back(f);
    }
    return out;
}

} // namespace

// Fields kept as read from a binary file come back in text as the text had them, as ezdxf reads
// the SAT written from our SAB: the words of the sheet's intcurve and p-curve subtypes stay plain
// words, the surface's ranges and records kept whole keep their sense word and their interval ends
// ("F" and its value for a finite one, "I" for an infinite one). Each free record below refers to a
// subtype of another kind, so that it is kept whole; one holding a copy of the surface's subtype
// holds logicals of no known meaning, and is not written as text.
TEST(KernelSplineRecords, KeptFieldsReadFromBinaryComeBackAsTheirWordsInText)
{
    if (!haveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    const struct {
        const char* what;
        std::string record; // the free record, or none for the sheet alone
        const char* type;   // the record ezdxf's fields are compared for
        bool whole;         // whole records, or the fields outside the subtypes
        bool placed = true; // every logical of the free record has a known meaning
    } cases[] = {
        {"the intcurve's kept words", "", "intcurve-curve", true},
        {"the p-curve's kept word", "", "pcurve", true},
        {"the surface's ranges, ends infinite and finite", "", "spline-surface", true},
        {"a surface, finite and infinite ends", "spline-surface $-1 -1 $-1 reversed { ref 1 } F -1 F 2 I F 3", "spline-surface", false},
        {"a surface, infinite ends", "spline-surface $-1 -1 $-1 forward { ref 2 } I I I I", "spline-surface", false},
        {"an intcurve holding a surface's ranges", "intcurve-curve $-1 -1 $-1 reversed { ref 0 } F 0.25 I", "intcurve-curve", false, false},
        {"an intcurve, a finite end", "intcurve-curve $-1 -1 $-1 forward { ref 2 } I F 4", "intcurve-curve", false},
        {"a p-curve holding a surface's ranges", "pcurve $-1 -1 $-1 0 reversed { ref 0 } 0.5 0.25", "pcurve", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sheet's surface with an infinite u range and a v range from 0 to 1.
        const std::string sheet = replaced(splineTriangle(), "F 0 F 1 F 0 F 1 }", "I I F 0 F 1 }");
        const std::string bytes = c.record.empty() ? sheet
                                                   : replaced(sheet, "End-of-ACIS-data",
                                                              c.record + " #\nEnd-of-ACIS-data");
        const auto input = ezdxfTokens(bytes);
        ASSERT_FALSE(input.empty());
        Restored r(bytes);
        ASSERT_TRUE(r.result.ok()) << r.result.error_message();
        ENTITY_LIST one;
        one.add(r.list[r.list.count() - 1]);
        if (!c.record.empty()) {
            // Kept whole: the record reads with no equation.
            ASSERT_EQ(r.list.count(), 2);
            const ENTITY* free = r.list[1];
            const bool equation = free->identity() == SPLINE_TYPE ? static_cast<const SPLINE*>(free)->equation().sur() != nullptr
                                  : free->identity() == INTCURVE_TYPE
                                      ? static_cast<const INTCURVE*>(free)->equation().cur() != nullptr
                                      : static_cast<const PCURVE*>(free)->equation().cur() != nullptr;
            EXPECT_FALSE(equation);
        }
        Restored fromBinary(savedAs(c.record.empty() ? r.list : one, 7, 0, false), false);
        ASSERT_TRUE(fromBinary.result.ok()) << fromBinary.result.error_message();
        if (!c.placed) {
            expectTextRefused(fromBinary.list);
            continue;
        }
        const auto saved = ezdxfTokens(savedAs(fromBinary.list, 7, 0, true));
        auto recordOf = [&](const std::vector<std::vector<std::string>>& records) {
            // The last record of the type: the free one where there is one.
            for (auto it = records.rbegin(); it != records.rend(); ++it)
                if (!it->empty() && it->front() == c.type) return *it;
            return std::vector<std::string>{};
        };
        const auto want = recordOf(input), got = recordOf(saved);
        ASSERT_FALSE(want.empty());
        if (c.whole) expectSameFields(got, want);
        else expectSameFields(outsideSubtypes(got), outsideSubtypes(want));
    }
}

namespace {

// The plane z = 0 over the unit square as the sheet's surface stores it, and the same net lifted to
// z = 2.5, each with its fit tolerance.
const char* const kPlaneNet = "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0";
const char* const kLiftedNet = "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 2.5 1 0 2.5 0 1 2.5 1 1 2.5 0";

// The height of a net lying flat (every control point's z), or NaN when it does not.
double flatHeight(bs3_surface s)
{
    int nu = 0, nv = 0;
    SPAposition* pts = nullptr;
    bs3_surface_control_points(s, nu, nv, pts);
    double z = nu * nv > 0 ? pts[0].z() : std::nan("");
    for (int k = 0; k < nu * nv; ++k)
        if (pts[k].z() != z) z = std::nan("");
    delete[] pts;
    return z;
}

} // namespace

// Offsets, rotations and blends store their own data (progenitor and distance, profile and axis,
// supports and radius) before their approximation. The approximation after them is read, an offset
// of a spline gives its progenitor and distance, and the data are written back as read; from a
// binary file, the words of their logicals come back in text where the kind of the stored surface
// or curve tells them (ezdxf reads the record's fields as in the file written by hand).
TEST(KernelSplineRecords, OffsetsRotationsAndBlendsReadTheApproximationAfterTheirOwnData)
{
    const std::string plane = std::string("{ exactsur full ") + kPlaneNet + " }";
    const std::string lifted = std::string("full ") + kLiftedNet + " 0 0 0 0 0 0 }";
    const struct {
        const char* what;
        std::string subtype;
        double progenitorDistance; // NaN: no progenitor
        bool wordsKnown;           // the stored data's logicals come back as words from binary
    } cases[] = {
        {"an offset of a spline", "{ offsur spline reversed " + plane + " I I F 0 F 1 2.5 forward reversed " + lifted,
         2.5, true},
        {"an offset of a plane", "{ offsur plane 0 0 0 0 0 1 1 0 0 reverse_v I I I I -1.5 reversed forward " + lifted,
         std::nan(""), true},
        {"an offset of a cone",
         "{ offsur cone 0 0 0 0 0 1 1 0 0 1 I I 0 1 1 forward I I I I 2.5 forward forward " + lifted, std::nan(""),
         true},
        {"a rotation of an intcurve",
         "{ rotsur intcurve reversed { exactcur full nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 null_surface null_surface "
         "nullbs nullbs } F 0 I 0 0 0 0 0 1 " + lifted,
         std::nan(""), true},
        {"a rotation of a line", "{ rotsur straight 1 0 0 0 0 1 I F 2 0 0 0 0 0 1 " + lifted, std::nan(""), true},
        {"a blend whose supports hold 2-D curves",
         "{ rbblnsur left plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_curve nullbs 0 0 0 right null_surface "
         "null_curve nullbs 0 0 0 null_curve 2 2 -1 I I I I 0 0 0 1 " + lifted,
         std::nan(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string record = "spline-surface $-1 -1 $-1 forward " + c.subtype + " I I I I";
        const std::string bytes = replaced(splineTriangle(), "End-of-ACIS-data", record + " #\nEnd-of-ACIS-data");
        Restored r(bytes);
        ASSERT_TRUE(r.result.ok()) << r.result.error_message();
        ASSERT_EQ(r.list.count(), 2);
        ENTITY_LIST one;
        one.add(r.list[1]);
        auto expectEquation = [&](const ENTITY_LIST& list) {
            ASSERT_EQ(list.count(), 1);
            ASSERT_EQ(list[0]->identity(), SPLINE_TYPE);
            const spline& eq = static_cast<const SPLINE*>(list[0])->equation();
            ASSERT_NE(eq.sur(), nullptr);
            EXPECT_EQ(flatHeight(eq.sur()), 2.5);
            EXPECT_EQ(eq.get_progenitor() != nullptr, !std::isnan(c.progenitorDistance));
            if (!eq.get_progenitor()) return;
            EXPECT_EQ(eq.get_offset_distance(), c.progenitorDistance);
            EXPECT_EQ(eq.get_progenitor()->type_name(), "exactsur-spline");
            EXPECT_TRUE(eq.get_progenitor()->reversed());
            ASSERT_NE(eq.get_progenitor()->sur(), nullptr);
            EXPECT_EQ(flatHeight(eq.get_progenitor()->sur()), 0);
        };
        ENTITY_LIST free;
        free.add(r.list[1]);
        expectEquation(free);
        // Written back as read, and read alike from both forms.
        const std::string text = savedAs(one, 7, 0, true);
        EXPECT_NE(text.find(c.subtype), std::string::npos) << text;
        for (const bool asText : {true, false}) {
            Restored back(asText ? text : savedAs(one, 7, 0, false), asText);
            ASSERT_TRUE(back.result.ok()) << back.result.error_message();
            expectEquation(back.list);
            if (asText || !c.wordsKnown) continue;
            const std::string fromBinary = savedAs(back.list, 7, 0, true);
            EXPECT_NE(fromBinary.find(c.subtype), std::string::npos) << fromBinary;
            if (!haveEzdxf()) continue;
            const auto want = ezdxfTokens(bytes), got = ezdxfTokens(fromBinary);
            ASSERT_FALSE(want.empty());
            ASSERT_EQ(got.size(), 1u);
            expectSameFields(got[0], want.back());
        }
    }
}

// An offset the kernel builds over a spline writes its progenitor and distance before its
// approximation, as files store them, and reads back with both.
TEST(KernelSplineRecords, AnOffsetBuiltByTheKernelWritesItsProgenitorFirst)
{
    Restored sheet(splineTriangle());
    ASSERT_TRUE(sheet.result.ok()) << sheet.result.error_message();
    const spline& base = sheetGeometry(sheet.list).surface->equation();
    const std::string record =
        std::string("spline-surface $-1 -1 $-1 forward { exactsur full ") + kLiftedNet + " } I I I I";
    Restored liftedRecord(replaced(splineTriangle(), "End-of-ACIS-data", record + " #\nEnd-of-ACIS-data"));
    ASSERT_TRUE(liftedRecord.result.ok());
    const bs3_surface approximation = static_cast<const SPLINE*>(liftedRecord.list[1])->equation().sur();
    ENTITY_LIST one;
    one.add(new SPLINE(spline::offset(base, 2.5, bs3_surface_copy(approximation))));
    const std::string text = savedAs(one, 7, 0, true);
    api_del_entity_list(one);
    EXPECT_NE(text.find("{ offsur spline forward { exactsur full nubs"), std::string::npos) << text;
    EXPECT_NE(text.find("} I I I I 2.5 forward forward full nubs"), std::string::npos) << text;
    Restored back(text);
    ASSERT_TRUE(back.result.ok()) << back.result.error_message();
    ASSERT_EQ(back.list.count(), 1);
    const spline& eq = static_cast<const SPLINE*>(back.list[0])->equation();
    ASSERT_NE(eq.get_progenitor(), nullptr);
    EXPECT_EQ(eq.get_offset_distance(), 2.5);
    EXPECT_EQ(flatHeight(eq.get_progenitor()->sur()), 0);
    EXPECT_EQ(flatHeight(eq.sur()), 2.5);
}

// An intersection curve stores two surfaces, two 2-D curves, two flags and its range after its
// approximation. Read from a binary file, the logicals of the surfaces and the range come back in
// text as their words (ezdxf reads the record's fields as in the file written by hand).
TEST(KernelSplineRecords, IntersectionCurveLogicalsFromBinaryComeBackAsTheirWords)
{
    if (!haveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    const std::string record = std::string("intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 1 open 2 0 1 1 1 "
                                           "0 0 0 1 0 0 0 plane 0 0 0 0 0 1 1 0 0 reverse_v I I F 0 F 1 spline "
                                           "reversed { exactsur full ") +
                               kPlaneNet + " } I F 1 I I nullbs nullbs F T F 0 I 0 0 0 } I I";
    const std::string bytes = replaced(splineTriangle(), "End-of-ACIS-data", record + " #\nEnd-of-ACIS-data");
    Restored r(bytes);
    ASSERT_TRUE(r.result.ok()) << r.result.error_message();
    ASSERT_EQ(r.list.count(), 2);
    ASSERT_EQ(r.list[1]->identity(), INTCURVE_TYPE);
    EXPECT_NE(static_cast<const INTCURVE*>(r.list[1])->equation().cur(), nullptr);
    ENTITY_LIST one;
    one.add(r.list[1]);
    Restored fromBinary(savedAs(one, 7, 0, false), false);
    ASSERT_TRUE(fromBinary.result.ok()) << fromBinary.result.error_message();
    const std::string text = savedAs(fromBinary.list, 7, 0, true);
    EXPECT_NE(text.find(record.substr(record.find('{'))), std::string::npos) << text;
    const auto want = ezdxfTokens(bytes), got = ezdxfTokens(text);
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), 1u);
    expectSameFields(got[0], want.back());
}

// A p-curve record may refer to the first or second p-curve its intersection curve stores (a
// negative index reversing it) with an offset: the reference answers that p-curve, from text and
// from binary files alike; a reference to a curve storing none answers no curve.
TEST(KernelSplineRecords, PcurveReferencesAnswerTheirIntersectionCurvesPcurves)
{
    const std::string records =
        "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 null_surface "
        "null_surface nubs 1 open 2 0 1 1 1 0 0 1 0 nubs 1 open 2 0 1 1 1 0 1 1 1 F 0 F 1 } I I #\n"
        "pcurve $-1 -1 $-1 1 $22 0 0 #\npcurve $-1 -1 $-1 -2 $22 0.5 0.25 #\npcurve $-1 -1 $-1 1 $15 0 0 #\n";
    const std::string bytes = replaced(splineTriangle(), "End-of-ACIS-data", records + "End-of-ACIS-data");
    const struct {
        int record;
        bool curve, reversed;
        double u, v;       // the second control point
        double du, dv;     // the offset
    } cases[] = {{1, true, false, 1, 0, 0, 0}, {2, true, true, 1, 1, 0.5, 0.25}, {3, false, false, 0, 0, 0, 0}};
    // The sheet and the three p-curves; the intersection curve they refer to is theirs.
    Restored text(bytes);
    ASSERT_TRUE(text.result.ok()) << text.result.error_message();
    ASSERT_EQ(text.list.count(), 4);
    for (const bool binary : {false, true}) {
        Restored back(binary ? savedAs(text.list, 7, 0, false) : bytes, !binary);
        ASSERT_TRUE(back.result.ok()) << back.result.error_message();
        ASSERT_EQ(back.list.count(), 4);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.record) + (binary ? " binary" : " text"));
            ASSERT_EQ(back.list[c.record]->identity(), PCURVE_TYPE);
            const pcurve eq = static_cast<const PCURVE*>(back.list[c.record])->referenced_equation();
            ASSERT_EQ(eq.cur() != nullptr, c.curve);
            if (!c.curve) continue;
            EXPECT_EQ(bool(eq.reversed()), c.reversed);
            EXPECT_EQ(eq.offset().du, c.du);
            EXPECT_EQ(eq.offset().dv, c.dv);
            int dim = 0, deg = 0, n = 0, nk = 0;
            logical rat = 1;
            SPApar_pos* uv = nullptr;
            double *w = nullptr, *k = nullptr;
            bs2_curve_to_array(eq.cur(), dim, deg, rat, n, uv, w, nk, k);
            ASSERT_EQ(n, 2);
            EXPECT_EQ(uv[1].u, c.u);
            EXPECT_EQ(uv[1].v, c.v);
            delete[] uv;
            delete[] w;
            delete[] k;
        }
    }
}

namespace {

bs3_curve unitLine()
{
    const SPAposition p[2] = {SPAposition(0, 0, 0), SPAposition(1, 0, 0)};
    const double knots[] = {0, 0, 1, 1};
    return bs3_curve_from_ctrlpts(1, 0, 0, 0, 2, p, nullptr, 0, 4, knots, 0);
}

bs2_curve parameterLine(double u0, double v0, double u1, double v1)
{
    const SPApar_pos p[2] = {SPApar_pos(u0, v0), SPApar_pos(u1, v1)};
    const double knots[] = {0, 0, 1, 1};
    return bs2_curve_from_ctrlpts(1, 0, 0, 0, 2, p, nullptr, 0, 4, knots, 0);
}

// The second control point of a 2-D curve.
SPApar_pos secondPoint(bs2_curve c)
{
    int dim = 0, deg = 0, n = 0, nk = 0;
    logical rat = 1;
    SPApar_pos* uv = nullptr;
    double *w = nullptr, *k = nullptr;
    bs2_curve_to_array(c, dim, deg, rat, n, uv, w, nk, k);
    const SPApar_pos out = n > 1 ? uv[1] : SPApar_pos(-1, -1);
    delete[] uv;
    delete[] w;
    delete[] k;
    return out;
}

} // namespace

// Intersection curves a writer makes store their surfaces, p-curves and safe range after their
// approximation, under their kind's name: an exact curve on nothing, a curve on one spline with its
// p-curve, and the intersection of two splines over [0, 1] with both p-curves. ezdxf reads each
// record's fields as in the record written by hand, and a read of the text and of the binary file
// answers the p-curves.
TEST(KernelSplineRecords, IntersectionCurvesMadeByAWriterStoreTheirSurfacesAndPcurves)
{
    if (!haveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    Restored sheet(splineTriangle());
    ASSERT_TRUE(sheet.result.ok()) << sheet.result.error_message();
    const spline& base = sheetGeometry(sheet.list).surface->equation();
    const std::string line = "nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 ";
    // The sheet's surface as its file stores it, over its whole ranges.
    const std::string surface = std::string("spline forward { exactsur full ") + kPlaneNet + " F 0 F 1 F 0 F 1 } I I I I ";
    const std::string alongU = "nubs 1 open 2 0 1 1 1 0 0 1 0 ", alongV = "nubs 1 open 2 0 1 1 1 0 0 0 1 ";
    const SPAinterval unit(0, 1);
    const struct {
        const char* what;
        int_cur* made;
        const char* name;
        std::string record;   // written by hand
        bool pcurves[2];
    } cases[] = {
        {"exact", new exact_int_cur(unitLine()), "exactcur",
         "{ exactcur full " + line + "0 null_surface null_surface nullbs nullbs I I 0 0 0 } I I", {false, false}},
        {"on one spline", new surf_int_cur(unitLine(), 0.001, &base, parameterLine(0, 0, 1, 0), 1), "surfcur",
         "{ surfcur full " + line + "0.001 " + surface + "null_surface " + alongU + "nullbs I I 0 0 0 } I I",
         {true, false}},
        {"between two splines", new int_int_cur(unitLine(), 0.002, &base, &base, parameterLine(0, 0, 1, 0),
                                                parameterLine(0, 0, 0, 1), unit),
         "surfintcur",
         "{ surfintcur full " + line + "0.002 " + surface + surface + alongU + alongV + "F 0 F 1 0 0 0 } I I",
         {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ENTITY_LIST one;
        one.add(new INTCURVE(intcurve(c.made)));
        const std::string text = savedAs(one, 7, 0, true);
        const std::string binary = savedAs(one, 7, 0, false);
        api_del_entity_list(one);
        const auto got = ezdxfTokens(text);
        const auto want = ezdxfTokens(replaced(splineTriangle(), "End-of-ACIS-data",
                                               "intcurve-curve $-1 -1 $-1 forward " + c.record + " #\nEnd-of-ACIS-data"));
        ASSERT_EQ(got.size(), 1u) << text;
        ASSERT_FALSE(want.empty());
        expectSameFields(got[0], want.back());
        for (const bool fromText : {true, false}) {
            SCOPED_TRACE(fromText ? "text" : "binary");
            Restored back(fromText ? text : binary, fromText);
            ASSERT_TRUE(back.result.ok()) << back.result.error_message();
            ASSERT_EQ(back.list.count(), 1);
            const intcurve& eq = static_cast<const INTCURVE*>(back.list[0])->equation();
            EXPECT_EQ(eq.subtypeName(), c.name);
            ASSERT_NE(eq.cur(), nullptr);
            for (int k = 1; k <= 2; ++k) {
                ASSERT_EQ(eq.stored_pcurve(k) != nullptr, c.pcurves[k - 1]) << k;
                if (!c.pcurves[k - 1]) continue;
                const SPApar_pos end = secondPoint(eq.stored_pcurve(k));
                EXPECT_EQ(end.u, k == 1 ? 1 : 0);
                EXPECT_EQ(end.v, k == 1 ? 0 : 1);
            }
        }
    }
}
