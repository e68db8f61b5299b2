// The message-log lines that tell what a picked curve or surface is: its analytic form or the
// shape of its B-spline. Each writes to the given log and returns it.
#pragma once

class SpTanalyCRV;
class SpTanalySRF;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTmsgLOG;

// Nothing for a type without lines of its own (an extrusion).
SpTmsgLOG& describeAnalyticSurface(SpTmsgLOG& log, const SpTanalySRF& form);
// The B-spline form tells a whole circle or ellipse from an arc and gives the end points.
SpTmsgLOG& describeAnalyticCurve(SpTmsgLOG& log, const SpTanalyCRV& form, const SpTgeomBSPLcrv& curve);
SpTmsgLOG& describeBsplineCurve(SpTmsgLOG& log, const SpTgeomBSPLcrv& curve);
SpTmsgLOG& describeBsplineSurface(SpTmsgLOG& log, const SpTgeomBSPLsrf& surface);
