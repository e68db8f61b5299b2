// Model edge curves into kernel intersection curves on their faces' kernel surfaces: the kind by
// the edge's situation (free, smooth between two faces, sharp), the surfaces and p-curves stored
// with them, and the exact option. Bodies come from the patch solid and sheet whose top is the
// closed form z = base + rise (u^3 + v^2), read through the kernel conversion with p-curves.
#include "../platform/kernel/PatchBody.h"
#include "acis/AcisBodyImport.h"
#include "acis/AcisCurveImport.h"
#include "acis/AcisCurveExport.h"
#include "acis/AcisSurfaceExport.h"
#include "acis/AcisSurfaceImport.h"
#include "acis/SpTacisLIST.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "platform/kernel/Kernel.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    Options(int32_t trim, bool exact)
        : trim(translatorOptions.trimCurvePreference), exact(translatorOptions.acisExactIntersectionCurves)
    {
        translatorOptions.trimCurvePreference = trim;
        translatorOptions.acisExactIntersectionCurves = exact;
    }
    ~Options()
    {
        translatorOptions.trimCurvePreference = trim;
        translatorOptions.acisExactIntersectionCurves = exact;
    }
    int32_t trim;
    uint8_t exact;
};

// The kernel body read into a model body, its faces marked with kernel surfaces as a body's
// conversion marks them; the marks and surfaces go when it ends.
struct MarkedBody {
    SpTdbMODEL model;
    SpTacisLIST holder;
    std::unique_ptr<SpTgenLIST<SpTdbTOPent*>> made;
    SpTdbBODY* body = nullptr;
    std::vector<SpTdbFACE*> faces;
    ENTITY_LIST surfaces;

    explicit MarkedBody(BODY* kernelBody)
    {
        holder.entities.add(kernelBody);
        made.reset(convertAcisList(&model, holder, nullptr));
        if (!made || !made->head) return;
        body = static_cast<SpTdbBODY*>(made->head->value);
        SpTdbBREPiter walk;
        walk.startOnBody(body);
        for (SpTdbFACE* f = walk.currentFace(); f; f = walk.nextFace()) {
            SURFACE* s = toAcisSurface(*f->surface, false, nullptr, 10);
            surfaces.add(s);
            addAttribute(f->attributes, "cnvtEnt", kAttriPointer, SpTattriVALUE::ofPointer(s));
            faces.push_back(f);
        }
    }
    ~MarkedBody()
    {
        for (SpTdbFACE* f : faces) removeAttribute(f->attributes, "cnvtEnt");
        api_del_entity_list(surfaces);
    }
};

SPAposition pointOf(SpTgeomBSPLsrf& s, double u, double v)
{
    double p[3];
    s.evalDerivs(u, v, 0, p, nullptr, false);
    return SPAposition(p[0], p[1], p[2]);
}

// "kind surfaces pcurves": the record's save name, the kinds of the two surfaces it stores in name
// order ("spline", an analytic kind, or "-" for none) and how many p-curves; each p-curve, mapped through its surface, runs
// between the curve's two ends.
std::string describe(const INTCURVE& c)
{
    const int_cur* made = c.equation().made_from();
    if (!made) return "none";
    int pcurves = 0;
    std::string kinds[2];
    bs3_curve def = c.equation().cur();
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(bs3CurveToModelCurve(def, nullptr));
    double a[3], b[3];
    curve->evalDerivs(curve->rangeStart(), 0, a, false, false);
    curve->evalDerivs(curve->rangeEnd(), 0, b, false, false);
    for (int k = 1; k <= 2; ++k) {
        kinds[k - 1] = made->surface(k) ? "spline" : made->analytic_surface_name(k) ? made->analytic_surface_name(k) : "-";
        bs2_curve p = made->pcurve(k);
        if (!p) continue;
        ++pcurves;
        EXPECT_NE(made->surface(k), nullptr);
        SpTrefHOLDER<SpTgeomBSPLsrf> s(bs3SurfaceToModelSurface(made->surface(k)->sur(), nullptr));
        SpTrefHOLDER<SpTgeomBSPLcrv> uv(bs3CurveToModelCurve(p, nullptr));
        double p0[3], p1[3];
        uv->evalDerivs(uv->rangeStart(), 0, p0, false, false);
        uv->evalDerivs(uv->rangeEnd(), 0, p1, false, false);
        const SPAposition s0 = pointOf(*s, p0[0], p0[1]), s1 = pointOf(*s, p1[0], p1[1]);
        const SPAposition A(a[0], a[1], a[2]), B(b[0], b[1], b[2]);
        const double along = (s0 - A).len() + (s1 - B).len(), against = (s0 - B).len() + (s1 - A).len();
        EXPECT_LT(std::min(along, against), 1e-6);
    }
    if (kinds[1] < kinds[0]) std::swap(kinds[0], kinds[1]);
    return std::string(made->save_name()) + " " + kinds[0] + " " + kinds[1] + " " + std::to_string(pcurves);
}

// The curves saved at 7.0: ezdxf finds each intersection curve record with the planes it stores,
// and the kernel restores as many curves.
void expectPlanesReadBack(ENTITY_LIST& curves)
{
    const auto file = std::filesystem::temp_directory_path() / ("qvx_edges_" + std::to_string(::getpid()) + ".sat");
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    api_save_version(7, 0);
    ASSERT_TRUE(api_save_entity_list(f, 1, curves).ok());
    std::fclose(f);
    if (std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") == 0) {
        std::istringstream records(qvxtest::runShell("/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) +
                                                     "/../platform/kernel/ezdxf_peer.py tokens " + file.string()));
        int lines = 0, planes = 0;
        for (std::string line; std::getline(records, line); ++lines) {
            EXPECT_EQ(line.rfind("intcurve-curve ", 0), 0u) << line;
            for (std::size_t at = line.find(" plane "); at != std::string::npos; at = line.find(" plane ", at + 1)) ++planes;
        }
        EXPECT_EQ(lines, 12);
        EXPECT_EQ(planes, 4 + 8 * 2);
    }
    f = std::fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    ENTITY_LIST back;
    EXPECT_TRUE(api_restore_entity_list(f, 1, back).ok());
    std::fclose(f);
    EXPECT_EQ(back.count(), 12);
    api_del_entity_list(back);
    std::filesystem::remove(file);
}

} // namespace

// The sheet of 3 x 3 patches: its 12 border edges are free and lie on their patch with its
// p-curve, its 12 inner edges join two patches smoothly and lie on both with both p-curves. The
// solid's walls are made splines on the way in and carry p-curves, so the tangency test finds its
// edges sharp (the walls meet the top and each other at an angle): intersection curves, its 4 top
// rims on the patch (with its p-curve) and a wall, its 8 other edges on two walls; ezdxf reads the
// planes inside their records, and so does the kernel. With the exact option every curve is exact,
// with the same surfaces. An inner edge of the sheet taken as sharp is the intersection of its two
// patches with the fit tolerance given.
TEST(AcisEdgeCurveExport, EachEdgeLiesOnItsFacesSurfaces)
{
    installAlgorithmHooks();
    ASSERT_TRUE(startAcisKernel());
    const kerneltest::PatchBox patch;
    const struct {
        const char* what;
        BODY* (*make)(const kerneltest::PatchBox&);
        bool exact;
        std::map<std::string, int> kinds;
    } cases[] = {
        {"sheet", [](const kerneltest::PatchBox& p) { return kerneltest::patchSheet(p, 3); }, false,
         {{"surfcur - spline 1", 12}, {"surfcur spline spline 2", 12}}},
        {"sheet, exact", [](const kerneltest::PatchBox& p) { return kerneltest::patchSheet(p, 3); }, true,
         {{"exactcur - spline 1", 12}, {"exactcur spline spline 2", 12}}},
        {"solid", [](const kerneltest::PatchBox& p) { return p.build(); }, false,
         {{"surfintcur plane spline 1", 4}, {"surfintcur plane plane 0", 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Options options(c.exact ? 1 : 2, c.exact);
        translatorOptions.trimCurvePreference = 2;
        MarkedBody marked(c.make(patch));
        ASSERT_NE(marked.body, nullptr);
        std::map<std::string, int> kinds;
        std::vector<SpTdbEDGE*> edges;
        {
            SpTdbBREPiter walk;
            walk.startOnBody(marked.body);
            while (SpTdbEDGE* edge = walk.nextEdge()) edges.push_back(edge);
        }
        ENTITY_LIST curves;
        for (SpTdbEDGE* edge : edges) {
            SPAinterval range;
            INTCURVE* k = toAcisIntcurve(*edge->curve, range, edge);
            ASSERT_NE(k, nullptr);
            ++kinds[describe(*k)];
            EXPECT_EQ(range.start_pt(), edge->curve->knots()[0]);
            curves.add(k);
        }
        EXPECT_EQ(kinds, c.kinds);
        if (std::string(c.what) == "solid") expectPlanesReadBack(curves);
        api_del_entity_list(curves);
        if (c.exact || std::string(c.what) != "sheet") continue;
        int sharp = 0;
        for (SpTdbEDGE* edge : edges) {
            if (edge->isFree()) continue;
            SPAinterval range(edge->curve->rangeStart(), edge->curve->rangeEnd());
            INTCURVE* k = toIntIntcurve(*edge, range, 0.25);
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(describe(*k), "surfintcur spline spline 2");
            EXPECT_EQ(k->equation().fitol(), 0.25);
            EXPECT_EQ(k->equation().made_from()->safe_range().start_pt(), range.start_pt());
            api_del_entity(k);
            ++sharp;
        }
        EXPECT_EQ(sharp, 12);
    }
}
