// Model curves into kernel curves.
#include "acis/AcisCurveExport.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveExtension.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "platform/kernel/Kernel.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Recognition runs at this accuracy over the curve's largest extent.
constexpr double kRecognitionAccuracy = 5e-7;

SPAposition position(const double* p) { return SPAposition(p[0], p[1], p[2]); }
SPAvector vector(const double* p) { return SPAvector(p[0], p[1], p[2]); }

bool closedCurve(const SpTgeomBSPLcrv& curve, const SpTdbEDGE* edge)
{
    return edge ? edge->start == edge->end : curve.isClosed();
}

} // namespace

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

CURVE* toAcisCurve(SpTgeomBSPLcrv& curve, SPAinterval& range, const SpTdbEDGE* edge, bool exactCurve)
{
    if (curve.rangeEnd() - curve.rangeStart() < kAcisShortestCurveRange) return nullptr;
    if (exactCurve) return toAcisIntcurve(curve, range, edge);
    SpTrefHOLDER<SpTanalyCRV> form;
    {
        SpTtolBRACKET bracket(toleranceSettings);
        const double extent = curve.largestExtent();
        bracket.pushAccuracy(kRecognitionAccuracy / (extent > 0 ? extent : 1.0));
        form.reset(recogniseAnalyticCurve(curve, toleranceSettings, false));
    }
    CURVE* made = nullptr;
    if (form && form->type == kAnalyLine) made = lineToAcisStraight(curve, static_cast<const SpTline&>(*form), range);
    if (form && form->type == kAnalyCircle)
        made = circleToAcisEllipse(curve, static_cast<const SpTcircle&>(*form), edge, range);
    if (form && form->type == kAnalyEllipse)
        made = ellipseToAcisEllipse(curve, static_cast<const SpTellipse&>(*form), edge, range);
    return made ? made : toAcisIntcurve(curve, range, edge);
}

CURVE* lineToAcisStraight(const SpTgeomBSPLcrv& curve, const SpTline& line, SPAinterval& range)
{
    double a[3], b[3];
    curve.getStartPoint(a);
    curve.getEndPoint(b);
    range = SPAinterval(line.parameterOf(a), line.parameterOf(b));
    return new STRAIGHT(position(line.midpoint), normalise(vector(line.direction)));
}

CURVE* circleToAcisEllipse(const SpTgeomBSPLcrv& curve, const SpTcircle& circle, const SpTdbEDGE* edge,
                           SPAinterval& range)
{
    double start[3], end[3];
    curve.getStartPoint(start);
    curve.getEndPoint(end);
    const SPAvector u = normalise(position(start) - position(circle.centre));
    const SPAvector n = normalise(vector(circle.normal));
    if (closedCurve(curve, edge)) range = SPAinterval(0, kTwoPi);
    else {
        const SPAvector e = position(end) - position(circle.centre);
        double a = std::atan2((n * u) % e, u % e);
        if (a < 0) a += kTwoPi;
        range = SPAinterval(0, a);
    }
    EllipseData data;
    data.centre = position(circle.centre);
    data.normal = normalise(n);
    data.major_axis = circle.radius * u;
    data.radius_ratio = 1.0;
    return new ELLIPSE(data);
}

CURVE* ellipseToAcisEllipse(const SpTgeomBSPLcrv& curve, const SpTellipse& ellipse, const SpTdbEDGE* edge,
                            SPAinterval& range)
{
    double start[3], end[3];
    curve.getStartPoint(start);
    curve.getEndPoint(end);
    const double s = ellipse.angleOfPoint(start);
    if (closedCurve(curve, edge)) range = SPAinterval(s, s + kTwoPi);
    else {
        const double e = ellipse.angleOfPoint(end);
        range = SPAinterval(s, s > e ? e + kTwoPi : e);
    }
    EllipseData data;
    data.centre = position(ellipse.centre);
    data.normal = normalise(vector(ellipse.normal));
    data.major_axis = ellipse.majorRadius * SPAvector(normalise(vector(ellipse.majorDirection)));
    data.radius_ratio = ellipse.minorRadius / ellipse.majorRadius;
    return new ELLIPSE(data);
}

bs2_curve toAcisBs2Curve(const SpTgeomBSPLcrv& curve, bool periodicIfClosed)
{
    const int count = curve.knotVector.n + 1, degree = curve.knotVector.degree;
    std::vector<SPApar_pos> points(static_cast<std::size_t>(count));
    std::vector<double> weights(static_cast<std::size_t>(count), 1.0);
    for (int i = 0; i < count; ++i) {
        double p[3];
        curve.getControlPoint(i, p);
        points[std::size_t(i)] = SPApar_pos(p[0], p[1]);
        if (!curve.nonRational) weights[std::size_t(i)] = curve.controlPoint(i)[curve.is2D ? 2 : 3];
    }
    const bool closed = curve.isClosed();
    const double knotTolerance = toleranceSettings.sameKnotTolerance;
    return bs2_curve_from_ctrlpts(degree, !curve.nonRational, closed, periodicIfClosed && closed, count, points.data(),
                                  curve.nonRational ? nullptr : weights.data(), 100 * knotTolerance,
                                  count + degree + 1, curve.knots(), knotTolerance);
}

bs2_curve pcurveToAcis(const SpTdbEDGEuse& use, bool periodicIfClosed)
{
    if (use.countPcurves() == 0) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> held(use.countPcurves() == 1 ? use.pcurves.head->value : use.joinedPcurve());
    if (!held) return nullptr;
    // A piece the model shares is turned back after its definition is taken.
    const bool reversed = use.sense == 1;
    if (reversed) held->reverse();
    bs2_curve out = toAcisBs2Curve(*held, periodicIfClosed);
    if (reversed && held->count > 1) held->reverse();
    return out;
}
