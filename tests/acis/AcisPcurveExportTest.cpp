// Parameter curves of kernel coedges on spline faces, from the model uses they were made from:
// each coedge of a 2 x 2 patch sheet gets a p-curve that, mapped through its face's spline, runs
// from the coedge's start vertex to its end vertex; with intersection curves that store the uses'
// p-curves, the coedges refer to those instead.
#include "../platform/kernel/PatchBody.h"
#include "TrimmingMode.h"
#include "acis/AcisBodyImport.h"
#include "acis/AcisCurveExport.h"
#include "acis/AcisCurveImport.h"
#include "acis/AcisPcurveExport.h"
#include "acis/AcisSurfaceImport.h"
#include "acis/SpTacisLIST.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTgenLIST.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

SPAposition surfacePoint(SpTgeomBSPLsrf& s, double u, double v)
{
    double p[3];
    s.evalDerivs(u, v, 0, p, nullptr, false);
    return SPAposition(p[0], p[1], p[2]);
}

SPAposition middleOf(SpTgeomBSPLsrf& s)
{
    return surfacePoint(s, (s.rangeStart(0) + s.rangeEnd(0)) / 2, (s.rangeStart(1) + s.rangeEnd(1)) / 2);
}

SPAposition positionOf(const SpTdbVERTEX* v) { return SPAposition(v->position[0], v->position[1], v->position[2]); }

std::vector<FACE*> facesOf(BODY* body)
{
    std::vector<FACE*> out;
    for (FACE* f = body->lump()->shell()->face(); f; f = f->next()) out.push_back(f);
    return out;
}

std::vector<COEDGE*> coedgesOf(FACE* f)
{
    std::vector<COEDGE*> out;
    COEDGE* first = f->loop()->start();
    for (COEDGE* c = first; c; c = c->next() == first ? nullptr : c->next()) out.push_back(c);
    return out;
}

SPAposition coedgeEnd(const COEDGE* c, bool atEnd)
{
    const bool forward = c->sense() == FORWARD;
    const VERTEX* v = atEnd == forward ? c->edge()->end() : c->edge()->start();
    return v->geometry()->coords();
}

// The p-curve's ends through the face's spline, in the coedge's direction.
void expectRunsAlong(COEDGE* c)
{
    PCURVE* p = c->geometry();
    ASSERT_NE(p, nullptr);
    const pcurve eq = p->reference_index() != 0 ? p->referenced_equation() : pcurve(p->equation());
    ASSERT_NE(eq.cur(), nullptr);
    SpTrefHOLDER<SpTgeomBSPLsrf> s(
        bs3SurfaceToModelSurface(static_cast<SPLINE*>(c->loop()->face()->geometry())->equation().sur(), nullptr));
    SpTrefHOLDER<SpTgeomBSPLcrv> uv(bs3CurveToModelCurve(eq.cur(), nullptr));
    double a[3], b[3];
    uv->evalDerivs(uv->rangeStart(), 0, a, false, false);
    uv->evalDerivs(uv->rangeEnd(), 0, b, false, false);
    if (eq.reversed()) std::swap(a, b);
    const SPApar_vec o = eq.offset();
    EXPECT_LT((surfacePoint(*s, a[0] + o.du, a[1] + o.dv) - coedgeEnd(c, false)).len(), 1e-6);
    EXPECT_LT((surfacePoint(*s, b[0] + o.du, b[1] + o.dv) - coedgeEnd(c, true)).len(), 1e-6);
}

} // namespace

TEST(AcisPcurveExport, CoedgesGetPcurvesRunningAlongThem)
{
    installAlgorithmHooks();
    ASSERT_TRUE(startAcisKernel());
    qvxtest::TrimmingMode mode(2);
    const kerneltest::PatchBox patch;
    // Edge curves made by the writer from uses with p-curves store them; made from uses without,
    // they take the coedges' projections; without intersection curves the coedges keep their own.
    enum Curves { Lines, Storing, MadeWithout };
    for (const Curves curves : {Lines, Storing, MadeWithout}) {
        const bool stored = curves != Lines;
        SCOPED_TRACE(curves == Lines     ? "the kernel's projections"
                     : curves == Storing ? "curves storing the uses' p-curves"
                                         : "curves made without p-curves");
        // The model side: the same sheet read with its p-curves.
        SpTdbMODEL model;
        SpTacisLIST holder;
        holder.entities.add(kerneltest::patchSheet(patch, 2));
        const std::unique_ptr<SpTgenLIST<SpTdbTOPent*>> made(convertAcisList(&model, holder, nullptr));
        ASSERT_TRUE(made && made->head);
        auto* body = static_cast<SpTdbBODY*>(made->head->value);
        std::vector<SpTdbFACE*> modelFaces;
        {
            SpTdbBREPiter walk;
            walk.startOnBody(body);
            for (SpTdbFACE* f = walk.currentFace(); f; f = walk.nextFace()) modelFaces.push_back(f);
        }
        // The kernel side, each coedge marked with the use of the same face that runs the same way.
        BODY* sheet = kerneltest::patchSheet(patch, 2);
        int marked = 0;
        for (FACE* kf : facesOf(sheet)) {
            SpTrefHOLDER<SpTgeomBSPLsrf> ks(
                bs3SurfaceToModelSurface(static_cast<SPLINE*>(kf->geometry())->equation().sur(), nullptr));
            SpTdbFACE* mf = nullptr;
            for (SpTdbFACE* f : modelFaces)
                if ((middleOf(*f->surface) - middleOf(*ks)).len() < 1e-9) mf = f;
            ASSERT_NE(mf, nullptr);
            if (stored) addAttribute(mf->attributes, "cnvtEnt", kAttriPointer, SpTattriVALUE::ofPointer(kf->geometry()));
            for (COEDGE* c : coedgesOf(kf)) {
                SpTdbLOOP* loop = mf->loops.head->value;
                for (auto* n = loop->uses.head; n; n = n->next == loop->uses.head ? nullptr : n->next) {
                    SpTdbEDGEuse* use = n->value;
                    if ((positionOf(use->startVertex()) - coedgeEnd(c, false)).len() < 1e-9 &&
                        (positionOf(use->endVertex()) - coedgeEnd(c, true)).len() < 1e-9) {
                        new ATTRIB_GEN_POINTER(c, "SpTdbEDGEuse*", use);
                        ++marked;
                    }
                }
            }
        }
        ASSERT_EQ(marked, 16);
        if (curves == MadeWithout)
            for (SpTdbFACE* f : modelFaces)
                for (SpTpLiter<SpTdbLOOP> l(f->loops); l.advance();) l.item()->clearPcurves();
        if (stored) {
            // Each edge once, from its first coedge's use.
            for (FACE* kf : facesOf(sheet))
                for (COEDGE* c : coedgesOf(kf)) {
                    EDGE* e = c->edge();
                    if (e->geometry()->identity() == INTCURVE_TYPE &&
                        static_cast<INTCURVE*>(e->geometry())->equation().made_from())
                        continue;
                    SpTdbEDGE* me = findModelEdgeUse(c)->edge();
                    SPAinterval range;
                    e->set_geometry(toAcisIntcurve(*me->curve, range, me));
                    e->set_param_range(range);
                }
        }
        int references = 0;
        for (FACE* kf : facesOf(sheet)) {
            addPcurvesToFace(kf);
            for (COEDGE* c : coedgesOf(kf)) {
                SCOPED_TRACE(marked);
                expectRunsAlong(c);
                references += c->geometry() && c->geometry()->reference_index() != 0;
            }
        }
        EXPECT_EQ(references, stored ? 16 : 0);
        for (SpTdbFACE* f : modelFaces) removeAttribute(f->attributes, "cnvtEnt");
        api_del_entity(sheet);
    }
}
