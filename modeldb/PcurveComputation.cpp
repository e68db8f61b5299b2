// Edge-use chains made by projecting the edge curve onto the face, and where a chain lies in the
// surface's parameter rectangle: the side it runs along, the side it stands for at a pole, and
// whether it is one straight line.
#include "modeldb/SpTdbEDGEuse.h"

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SurfaceSides.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Turns the edge's own curve for the length of a projection; its knots come back exactly as
// they were, which reversing twice would not promise.
class CurveTurn {
public:
    explicit CurveTurn(SpTgeomBSPLcrv* curve) : m_curve(curve)
    {
        if (!m_curve) return;
        const int count = m_curve->n() + m_curve->degree() + 2;
        m_knots.assign(m_curve->knots(), m_curve->knots() + count);
        m_curve->reverse();
    }
    ~CurveTurn()
    {
        if (!m_curve) return;
        m_curve->reverse();
        std::copy(m_knots.begin(), m_knots.end(), m_curve->knots());
    }
    CurveTurn(const CurveTurn&) = delete;
    CurveTurn& operator=(const CurveTurn&) = delete;

private:
    SpTgeomBSPLcrv* m_curve;
    std::vector<double> m_knots;
};

// The size the projection's closest-point searches work at: the owning body's largest extent,
// the surface's for a face outside a body.
double searchSize(const SpTdbFACE* face)
{
    const double bodySize = SpTdbBODY::largestExtent(face->getBody());
    return bodySize > 0.0 ? bodySize : face->surface->largestExtent();
}

// The edge curve shrinks to a point within five times the relative accuracy at the surface's size.
bool curveCollapsed(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    double w = 0.0;
    {
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
        w = 5.0 * tol.currentScale() * tol.currentAccuracy();
    }
    int* spans = nullptr;
    const int found = collapsedSpans(curve, w, &spans);
    std::unique_ptr<int[]> held(spans);
    return found == -1;
}

void appendPieces(SpTdbEDGEuse& use, const SpTrefARRAY<SpTgeomBSPLcrv>& pieces)
{
    for (int32_t i = 0; i < pieces.count; ++i) use.addPcurve(pieces.items[i]);
}

void firstPoint(const SpTrefLIST<SpTgeomBSPLcrv>& chain, double* uv) { chain.head->value->getStartPoint(uv); }

void lastPoint(const SpTrefLIST<SpTgeomBSPLcrv>& chain, double* uv) { chain.head->previous->value->getEndPoint(uv); }

// The sides a parameter point lies on: the v side first, then the u side, compacted so that a
// single side comes first; false when it lies on two opposite sides.
bool sidesOfPoint(const SpTgeomBSPLsrf& surface, const double* uv, double tolerance, int* sides)
{
    sides[0] = sideOfParameterPoint(surface, 0, uv, tolerance);
    sides[1] = sideOfParameterPoint(surface, 1, uv, tolerance);
    if (sides[0] < 0) std::swap(sides[0], sides[1]);
    return sides[1] < 0 || (sides[0] - sides[1]) % 2 != 0;
}

// Narrows the candidates to the sides the point shares with them; false when none is left.
bool keepSharedSides(const SpTgeomBSPLsrf& surface, const double* uv, double tolerance, int* candidates)
{
    int sides[2];
    if (!sidesOfPoint(surface, uv, tolerance, sides)) return false;
    commonSides(candidates[0], candidates[1], sides[0], sides[1], &candidates[0], &candidates[1]);
    return candidates[0] >= 0;
}

// The chord runs along the side: the absolute cosine with the side's direction above 0.8.
bool chordAlongSide(const double* chord, int side)
{
    double direction[2] = {0.0, 0.0};
    sideDirection(side, direction);
    return std::fabs(chord[0] * direction[0] + chord[1] * direction[1]) > 0.8;
}

} // namespace

SpTgeomBSPLsrf* SpTdbEDGEuse::evaluationSurface() const
{
    const SpTdbFACE* face = getFace();
    if (!face) return nullptr;
    int32_t type = 0;
    const SpTattriVALUE own = findAttributeWithType(face->attributes, "acsSORsv", &type);
    if (own.present() && own.p) {
        if (type == kAttriCounted) return static_cast<SpTgeomBSPLsrf*>(own.counted());
        if (type == kAttriPointer) return static_cast<SpTgeomBSPLsrf*>(own.p);
    }
    return face->surface;
}

int SpTdbEDGEuse::computePcurve(double loopSize, SpTtolerances& tol)
{
    if (!pcurves.isEmpty()) return 1;
    const SpTdbEDGE* e = edge();
    SpTdbFACE* face = getFace();
    if (!e || !e->curve || !face || !face->surface || !topologyHooks.computePcurveOnSurface) return 8;
    SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(*e->curve));
    if (sense == 1) copy->reverse();
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    double error = -1.0;
    const int status = topologyHooks.computePcurveOnSurface(*copy, *face->surface, loopSize, searchSize(face), pieces,
                                                            tol, &error);
    int result = 0;
    // A start at a collapsed side is an edge into a pole; it only counts when the edge is no
    // more than a point there. The private copy answers that as well as the shared curve.
    if ((status & kEdgeCollapsed) && curveCollapsed(*copy, *face->surface, tol)) result |= kEdgeCollapsed;
    if (pieces.count == 0) return result + 8;
    pcurveAccuracy = error;
    appendPieces(*this, pieces);
    return result + 1;
}

int SpTdbEDGEuse::projectPcurve(double tolerance, const double* startUv, SpTtolerances& tol)
{
    if (!pcurves.isEmpty()) return 1;
    SpTdbEDGE* e = edge();
    SpTdbFACE* face = getFace();
    if (!e || !e->curve || !face || !face->surface || !topologyHooks.computePcurveFromStart) return 8;
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    {
        CurveTurn turn(sense == 1 ? e->curve : nullptr);
        topologyHooks.computePcurveFromStart(*e->curve, *face->surface, tolerance, tol, searchSize(face), pieces,
                                             startUv);
    }
    if (pieces.count == 0) return 8;
    appendPieces(*this, pieces);
    return 1;
}

int SpTdbEDGEuse::findSurfaceBoundary(double tolerance, SpTtolerances&)
{
    const SpTgeomBSPLsrf* surface = getSurface();
    if (pcurves.isEmpty() || !surface) return -1;
    double start[3];
    firstPoint(pcurves, start);
    int candidates[2];
    if (!sidesOfPoint(*surface, start, tolerance, candidates) || candidates[0] < 0) return -1;
    int classified = 1;
    for (SpTpLiter<SpTgeomBSPLcrv> it(pcurves); it.advance();) {
        const SpTgeomBSPLcrv* piece = it.item();
        // The first control point is the previous piece's end.
        for (int i = piece->n(); i >= 1; --i, ++classified) {
            double uv[3];
            piece->getControlPoint(i, uv);
            if (!keepSharedSides(*surface, uv, tolerance, candidates)) return -1;
        }
    }
    // A single straight piece: its middle as well.
    if (classified == 2) {
        SpTgeomBSPLcrv* piece = pcurves.head->value;
        double middle[6];
        piece->evalDerivs(0.5 * (piece->rangeStart() + piece->rangeEnd()), 0, middle, false, false);
        if (!keepSharedSides(*surface, middle, tolerance, candidates)) return -1;
    }
    double end[3];
    lastPoint(pcurves, end);
    double chord[2] = {end[0] - start[0], end[1] - start[1]};
    const double length = std::hypot(chord[0], chord[1]);
    if (!(length > 0.0)) return candidates[0];
    chord[0] /= length;
    chord[1] /= length;
    if (chordAlongSide(chord, candidates[0])) return candidates[0];
    if (candidates[1] >= 0 && chordAlongSide(chord, candidates[1])) return candidates[1];
    return -1;
}

int SpTdbEDGEuse::degenerateSide() const
{
    const SpTgeomBSPLsrf* surface = getSurface();
    if (pcurves.isEmpty() || !surface) return -1;
    double a[3], b[3];
    firstPoint(pcurves, a);
    lastPoint(pcurves, b);
    if (std::fabs(b[0] - a[0]) > std::fabs(b[1] - a[1]))
        return a[1] < 0.5 * (surface->rangeStart(1) + surface->rangeEnd(1)) ? 0 : 2;
    return a[0] < 0.5 * (surface->rangeStart(0) + surface->rangeEnd(0)) ? 3 : 1;
}

bool SpTdbEDGEuse::isStraightPcurveChain() const
{
    const double tolerance = toleranceSettings.planarityTolerance;
    bool first = true;
    double reference[3] = {0.0, 0.0, 0.0};
    for (SpTpLiter<SpTgeomBSPLcrv> it(pcurves); it.advance();) {
        double vector[3];
        int kind = 0;
        // A piece that is one point has no direction to compare.
        if (!it.item() || !planeOfControlPolygon(*it.item(), vector, &kind, tolerance)) continue;
        if (kind == kPolygonCurved) continue;
        if (kind != kPolygonStraight) return false;
        const double length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
        if (!(length > 0.0)) continue;
        for (double& c : vector) c /= length;
        if (first) {
            std::copy(vector, vector + 3, reference);
            first = false;
            continue;
        }
        const double dot = vector[0] * reference[0] + vector[1] * reference[1] + vector[2] * reference[2];
        if (std::fabs(dot) < 1.0 - tolerance) return false;
    }
    return true;
}

SpTsplitPCURVES* findSplitPcurves(const SpTdbEDGEuse* use)
{
    if (!use) return nullptr;
    int32_t type = 0;
    const SpTattriVALUE saved = findAttributeWithType(use->attributes, "splPscs", &type);
    if (!saved.present() || type != kAttriPointer) return nullptr;
    return static_cast<SpTsplitPCURVES*>(saved.p);
}

bool keepSplitPcurves(SpTdbEDGEuse* use)
{
    if (!use || findSplitPcurves(use)) return false;
    auto* kept = new SpTsplitPCURVES;
    for (SpTpLiter<SpTgeomBSPLcrv> it(use->pcurves); it.advance();) kept->pieces.append(it.item());
    addAttribute(use->attributes, "splPscs", kAttriPointer, SpTattriVALUE::ofPointer(kept));
    return true;
}

bool releaseSplitPcurves(SpTdbEDGEuse* use)
{
    SpTsplitPCURVES* kept = findSplitPcurves(use);
    if (!kept) return false;
    removeAttribute(use->attributes, "splPscs");
    delete kept;
    return true;
}

void releaseSplitPcurvesOfBody(const SpTdbBODY* body)
{
    if (!body) return;
    SpTdbBREPiter walk;
    walk.startOnBody(body);
    while (SpTdbEDGEuse* use = walk.nextEdgeUse()) releaseSplitPcurves(use);
}

SpTsplitPcurveSWAP::SpTsplitPcurveSWAP(SpTdbEDGEuse* use)
{
    SpTsplitPCURVES* saved = findSplitPcurves(use);
    if (!saved) return;
    m_use = use;
    m_saved = saved;
    std::swap(m_use->pcurves.head, m_saved->pieces.head);
}

SpTsplitPcurveSWAP::~SpTsplitPcurveSWAP()
{
    if (m_use) std::swap(m_use->pcurves.head, m_saved->pieces.head);
}
