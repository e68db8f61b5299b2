// Model curves into kernel curves.
#include "acis/AcisCurveExport.h"

#include "foundation/SpTtolerances.h"
#include "geometry/CurveExtension.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "platform/kernel/Kernel.h"

#include <vector>

bs3_curve toBs3Curve(const SpTgeomBSPLcrv& curve, const SpTdbEDGE* edge)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(curve));
    SpTgeomBSPLcrv& c = *copy;
    removeCollapsedEndSegments(c, get_resabs(), toleranceSettings);
    const int count = c.knotVector.n + 1;
    std::vector<SPAposition> points(static_cast<std::size_t>(count));
    std::vector<double> weights(static_cast<std::size_t>(count), 1.0);
    for (int i = 0; i < count; ++i) {
        double p[3];
        c.getControlPoint(i, p);
        points[std::size_t(i)] = SPAposition(p[0], p[1], p[2]);
        if (!c.nonRational) weights[std::size_t(i)] = c.controlPoint(i)[c.is2D ? 2 : 3];
    }
    const bool closed = edge ? edge->start == edge->end : c.isClosed();
    const int degree = c.knotVector.degree;
    return bs3_curve_from_ctrlpts(degree, !c.nonRational, closed, 0, count, points.data(),
                                  c.nonRational ? nullptr : weights.data(), get_resabs(), degree + count + 1, c.knots(),
                                  toleranceSettings.sameKnotTolerance);
}

INTCURVE* toAcisIntcurve(const SpTgeomBSPLcrv& curve, SPAinterval& range, const SpTdbEDGE* edge)
{
    range = SPAinterval(curve.knots()[0], curve.knots()[curve.knotVector.lastIndex()]);
    if (edge) return nullptr;
    bs3_curve definition = toBs3Curve(curve, nullptr);
    if (!definition) return nullptr;
    return new INTCURVE(intcurve(new exact_int_cur(definition)));
}
