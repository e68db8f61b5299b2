// Parameter curves of kernel coedges on spline faces.
#include "acis/AcisPcurveExport.h"

#include "acis/AcisCurveExport.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "platform/kernel/Kernel.h"

#include <utility>

namespace {

// The fit tolerance of a p-curve built from a model use.
constexpr double kPcurveFit = 0.001;

const spline* splineOf(const SURFACE* s)
{
    return s && s->identity(2) == SPLINE_TYPE ? &static_cast<const SPLINE*>(s)->equation() : nullptr;
}

// A loop of one coedge whose edge has no curve between one vertex: a point, nothing to fit.
bool isPointLoop(const LOOP* loop)
{
    const COEDGE* c = loop->start();
    if (!c || c->next() != c) return false;
    const EDGE* e = c->edge();
    return e && !e->geometry() && e->start() == e->end();
}

bool storesPcurve(const CURVE* c, int which)
{
    return c && c->identity() == INTCURVE_TYPE && static_cast<const INTCURVE*>(c)->equation().stored_pcurve(which);
}

// A reference moved by the seam offset the use carries, which then goes.
void shiftBySeamOffset(PCURVE* p, SpTdbEDGEuse* src)
{
    if (!src) return;
    const SpTattriVALUE dir = findAttribute(src->attributes, "acsOfDir");
    if (!dir.present()) return;
    const SpTattriVALUE offset = findAttribute(src->attributes, "acsOfst");
    if (offset.present()) p->shift(dir.i == 0 ? SPApar_vec(offset.d, 0) : SPApar_vec(0, offset.d));
    removeAttribute(src->attributes, "acsOfst");
    removeAttribute(src->attributes, "acsOfDir");
}

} // namespace

SpTdbEDGEuse* findModelEdgeUse(const COEDGE* coedge)
{
    ATTRIB_GEN_NAME* found = nullptr;
    if (!coedge || !api_find_named_attribute(coedge, "SpTdbEDGEuse*", found).ok()) return nullptr;
    const auto* mark = dynamic_cast<const ATTRIB_GEN_POINTER*>(found);
    return mark ? static_cast<SpTdbEDGEuse*>(mark->value()) : nullptr;
}

bool isPeriodicKernelSurface(const SURFACE* surface)
{
    if (!surface) return false;
    switch (surface->identity(2)) {
    case SPLINE_TYPE: {
        const bs3_surface d = splineOf(surface)->sur();
        return d && (bs3_surface_periodic_u(d) || bs3_surface_periodic_v(d));
    }
    // Spheres, tori and cones close about their axes.
    case SPHERE_TYPE:
    case TORUS_TYPE:
    case CONE_TYPE: return true;
    default: return false;
    }
}

bs2_curve rangedPcurveToBs2(SpTdbEDGEuse& use, bool periodic, double p0, double p1)
{
    if (use.countPcurves() == 0) return nullptr;
    const bool own = use.countPcurves() == 1;
    SpTrefHOLDER<SpTgeomBSPLcrv> held(own ? use.pcurves.head->value : use.joinedPcurve());
    if (!held) return nullptr;
    SpTgeomBSPLcrv& L = *held;
    SpTdbFACE* face = use.getFace();
    const bool swapped = face && face->reversedSense;
    const bool reversed = use.sense == 1;
    const double before[2] = {L.rangeStart(), L.rangeEnd()};
    if (swapped) L.swapXY();
    if (p0 > p1) std::swap(p0, p1);
    if (reversed) L.reparametrize(-p1, -p0, toleranceSettings);
    else L.reparametrize(p0, p1, toleranceSettings);
    bs2_curve out = toAcisBs2Curve(L, periodic);
    if (own) {
        if (swapped) L.swapXY();
        if (reversed) L.reparametrize(before[0], before[1], toleranceSettings);
    }
    return out;
}

// Which of the intersection curve's two stored p-curves belongs to the use: a seam's uses share
// the first when the curve stores it.
int storedPcurveOf(const SpTdbEDGEuse* src, const CURVE* edgeCurve)
{
    const SpTdbEDGE* edge = src ? src->edge() : nullptr;
    if (edge && !(edge->isSeam() && storesPcurve(edgeCurve, 1))) return src == edge->firstUse ? 1 : 2;
    return 1;
}

namespace {

// The coedge's own p-curve copied into the intersection curve as its which-th, running along the
// curve; false (the coedge keeping its own) where the curve cannot take it: read from a file, or
// not the coedge's edge curve's alone.
bool storeCoedgePcurve(const PCURVE& own, const COEDGE* coedge, CURVE* edgeCurve, int which)
{
    if (!edgeCurve || edgeCurve->identity() != INTCURVE_TYPE || !own.equation().cur()) return false;
    bs2_curve copy = bs2_curve_copy(own.equation().cur());
    if (coedge->sense() == REVERSED) bs2_curve_reverse(copy);
    if (static_cast<INTCURVE*>(edgeCurve)->store_pcurve(which, copy)) return true;
    bs2_curve_delete(copy);
    return false;
}

} // namespace

void adoptCoedgePcurve(COEDGE* coedge, CURVE* edgeCurve)
{
    PCURVE* p = coedge ? coedge->geometry() : nullptr;
    if (!p) return;
    SpTdbEDGEuse* src = findModelEdgeUse(coedge);
    if (p->reference_index() != 0) return shiftBySeamOffset(p, src);
    const int which = storedPcurveOf(src, edgeCurve);
    if (!storesPcurve(edgeCurve, which) && !storeCoedgePcurve(*p, coedge, edgeCurve, which)) return;
    const SPApar_vec offset = p->equation().offset();
    coedge->set_geometry(new PCURVE(edgeCurve, which, coedge->sense() == REVERSED, offset));
}

// A coedge along an intersection curve that stores the use's p-curve refers to that one: nothing
// needs projecting.
bool referToStoredPcurve(COEDGE* coedge, CURVE* edgeCurve, const SpTdbEDGEuse* src)
{
    const int which = storedPcurveOf(src, edgeCurve);
    if (!storesPcurve(edgeCurve, which)) return false;
    coedge->set_geometry(new PCURVE(edgeCurve, which, coedge->sense() == REVERSED, SPApar_vec(0, 0)));
    return true;
}

void addPcurvesToFace(FACE* face)
{
    const SURFACE* s = face ? face->geometry() : nullptr;
    const spline* eq = splineOf(s);
    for (LOOP* loop = face ? face->loop() : nullptr; loop; loop = loop->next()) {
        if (isPointLoop(loop)) continue;
        COEDGE* first = loop->start();
        for (COEDGE* c = first; c; c = c->next() == first ? nullptr : c->next()) {
            SpTdbEDGEuse* src = findModelEdgeUse(c);
            if (!src) continue;
            if (src->countPcurves() == 0 && isPeriodicKernelSurface(s)) continue;
            EDGE* e = c->edge();
            CURVE* curve = e ? e->geometry() : nullptr;
            const bool intersection = curve && curve->identity() == INTCURVE_TYPE;
            if (!intersection && eq && eq->type_name() == "rotsur-spline" && src->countPcurves() > 0) {
                if (bs2_curve own = rangedPcurveToBs2(*src, false, e->start_param(), e->end_param()))
                    c->set_geometry(new PCURVE(pcurve(own, kPcurveFit)));
            } else if (eq) {
                if (intersection && referToStoredPcurve(c, curve, src)) continue;
                sg_add_pcurves_to_entity(c, 1);
            }
            if (intersection && eq) adoptCoedgePcurve(c, curve);
        }
    }
}
