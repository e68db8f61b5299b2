// Description lines of analytic forms and B-splines, their labels from the string table.
#include "geometry/GeometryDescriptions.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

namespace {

void title(SpTmsgLOG& log, int id)
{
    log.appendStringId(id);
    log.endLine();
}

void point(SpTmsgLOG& log, int id, const double* p)
{
    log.appendStringId(id).appendChar(u' ').appendPointInLcs(p);
    log.endLine();
}

void direction(SpTmsgLOG& log, int id, const double* v)
{
    log.appendStringId(id).appendChar(u' ').appendVectorInLcs(v, false);
    log.endLine();
}

void measure(SpTmsgLOG& log, int id, double value, int unitPower)
{
    log.appendStringId(id).appendChar(u' ').appendText(log.formatMeasure(value, unitPower));
    log.endLine();
}

void count(SpTmsgLOG& log, int id, int n)
{
    char16_t digits[16];
    log.appendText(substituteArgs(loadString(id), log.formatIntTo(n, digits, 16)));
    log.endLine();
}

void ends(SpTmsgLOG& log, const SpTgeomBSPLcrv& curve)
{
    double p[3];
    curve.getStartPoint(p);
    point(log, 62778, p);
    curve.getEndPoint(p);
    point(log, 62779, p);
}

} // namespace

SpTmsgLOG& describeAnalyticSurface(SpTmsgLOG& log, const SpTanalySRF& form)
{
    switch (form.type) {
    case kAnalyPlane: {
        const auto& f = static_cast<const SpTplane&>(form);
        title(log, 62743);
        point(log, 62744, f.origin);
        direction(log, 62745, f.normal);
        break;
    }
    case kAnalySphere: {
        const auto& f = static_cast<const SpTsphere&>(form);
        title(log, 62746);
        point(log, 62747, f.centre);
        measure(log, 62748, f.radius, 1);
        break;
    }
    case kAnalyTorus: {
        const auto& f = static_cast<const SpTtorus&>(form);
        title(log, 62749);
        point(log, 62747, f.centre);
        direction(log, 62750, f.axis);
        measure(log, 62758, f.majorRadius, 1);
        measure(log, 62759, f.minorRadius, 1);
        break;
    }
    case kAnalyCirCylinder: {
        const auto& f = static_cast<const SpTcirCYLINDER&>(form);
        title(log, 62753);
        point(log, 62754, f.axisPoint);
        direction(log, 62750, f.axis);
        measure(log, 62748, f.radius, 1);
        break;
    }
    case kAnalyEllCylinder: {
        const auto& f = static_cast<const SpTellCYLINDER&>(form);
        title(log, 62755);
        point(log, 62754, f.axisPoint);
        direction(log, 62756, f.axis);
        direction(log, 62757, f.majorDirection);
        measure(log, 62751, f.majorRadius, 1);
        measure(log, 62752, f.minorRadius, 1);
        break;
    }
    case kAnalyCirCone: {
        const auto& f = static_cast<const SpTcirCONE&>(form);
        title(log, 62760);
        point(log, 62761, f.baseCentre);
        measure(log, 62762, f.baseRadius, 1);
        measure(log, 62763, f.halfAngle, 0);
        direction(log, 62750, f.axis);
        break;
    }
    case kAnalyEllCone: {
        const auto& f = static_cast<const SpTellCONE&>(form);
        title(log, 62764);
        point(log, 62761, f.baseCentre);
        measure(log, 62765, f.majorRadius, 1);
        direction(log, 62757, f.majorDirection);
        measure(log, 62766, f.majorHalfAngle, 0);
        measure(log, 62767, f.minorHalfAngle, 0);
        direction(log, 62756, f.axis);
        break;
    }
    case kAnalyRevolution: {
        const auto& f = static_cast<const SpTrevolveSRF&>(form);
        title(log, 62768);
        point(log, 62754, f.axisPoint);
        direction(log, 62750, f.axis);
        title(log, 62769);
        if (f.profile) describeBsplineCurve(log, *f.profile);
        break;
    }
    default:
        break;
    }
    return log;
}

SpTmsgLOG& describeAnalyticCurve(SpTmsgLOG& log, const SpTanalyCRV& form, const SpTgeomBSPLcrv& curve)
{
    switch (form.type) {
    case kAnalyPointCurve:
        point(log, 62744, static_cast<const SpTpointCRV&>(form).point);
        break;
    case kAnalyLine:
        title(log, 62776);
        direction(log, 62777, static_cast<const SpTline&>(form).direction);
        ends(log, curve);
        break;
    case kAnalyCircle: {
        const auto& f = static_cast<const SpTcircle&>(form);
        const bool closed = curve.isClosed();
        title(log, closed ? 62780 : 62781);
        measure(log, 62748, f.radius, 1);
        point(log, 62747, f.centre);
        direction(log, 62745, f.normal);
        if (!closed) ends(log, curve);
        break;
    }
    case kAnalyEllipse: {
        const auto& f = static_cast<const SpTellipse&>(form);
        const bool closed = curve.isClosed();
        title(log, closed ? 62782 : 62783);
        point(log, 62747, f.centre);
        direction(log, 62757, f.majorDirection);
        direction(log, 62745, f.normal);
        if (!closed) ends(log, curve);
        break;
    }
    default:
        break;
    }
    return log;
}

SpTmsgLOG& describeBsplineCurve(SpTmsgLOG& log, const SpTgeomBSPLcrv& curve)
{
    title(log, curve.nonRational ? 62770 : 62771);
    count(log, 62772, curve.degree());
    count(log, 62773, curve.n() + curve.degree() + 2);
    count(log, 62774, curve.n() + 1);
    return log;
}

SpTmsgLOG& describeBsplineSurface(SpTmsgLOG& log, const SpTgeomBSPLsrf& surface)
{
    title(log, surface.nonRational ? 62735 : 62736);
    for (int d = 0; d < 2; ++d) {
        count(log, 62737 + 3 * d, surface.degree(d));
        count(log, 62738 + 3 * d, surface.n(d) + surface.degree(d) + 2);
        count(log, 62739 + 3 * d, surface.n(d) + 1);
    }
    return log;
}
