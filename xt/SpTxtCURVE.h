// The XT curve nodes and the nodes curves hold: points, lines, circles, ellipses, intersection
// curves with their charts and limits, B-spline, trimmed and surface-parameter curves.
#pragma once
#include <vector>

#include "foundation/SpTbasicARRAY.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "xt/SpTxtENTITY.h"


class SpTanalyCRV;
class SpTdbEDGE;
class SpTxtBLENDbound;
class SpTxtSURFACE;
class SpTdbVERTEX;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTviewMATRIX;

// How deep the conversion is inside intersection and spine tracing: above 0 selects the finer
// thresholds, and a node keeps its point data of that mode apart from those of an evaluation.
extern int32_t xtTraceDepth;

// Raises xtTraceDepth for its scope and puts back the value it found on every way out, so that a
// nested use or an exception never leaves the depth changed.
class XtTraceDEPTH {
public:
    XtTraceDEPTH() : saved(xtTraceDepth) { ++xtTraceDepth; }
    ~XtTraceDEPTH() { xtTraceDepth = saved; }
    XtTraceDEPTH(const XtTraceDEPTH&) = delete;
    XtTraceDEPTH& operator=(const XtTraceDEPTH&) = delete;

private:
    int32_t saved;
};

// The base of the curve nodes with their geometric operations. Every curve returned is new, the
// caller's (reference count 0).
class SpTxtCURVE : public SpTxtENTITY {
public:
    explicit SpTxtCURVE(int32_t code) : SpTxtENTITY(code) {}
    // -1 when the file gives none; 1 runs the curve the other way.
    int32_t sense = -1;

    bool reversed() const { return sense == 1; }
    // The curve of an edge between its vertices (the same vertex twice for a closed edge); size
    // is the extent of the edge's loop (-1 for none), single true for the only edge of a loop.
    virtual SpTgeomBSPLcrv* edgeCurve(SpTdbVERTEX* start, SpTdbVERTEX* end, double size, bool single);
    // Between two points (null: none); the same pointer twice means the whole closed curve.
    virtual SpTgeomBSPLcrv* curveBetweenPoints(const double* start, const double* end, double size, bool whole)
    {
        return nullptr;
    }
    virtual SpTgeomBSPLcrv* curveBetweenParameters(double t0, double t1) { return nullptr; }
    virtual bool canEvaluate() const { return false; }
    // The point, then derivatives up to the order (three doubles each).
    virtual bool evaluateAt(double t, int order, double* out) const { return false; }
    virtual double curvatureAt(double t) const { return 0; }
    virtual void transformInPlace(const SpTviewMATRIX& matrix) {}

    // The analytic form of a line, circle or ellipse node from its own fields; of any other node,
    // what the model curve made from it is recognised as. New (count 0) or null.
    static SpTanalyCRV* toAnalyticCurve(const SpTxtCURVE& node, SpTgeomBSPLcrv* curve, SpTtolerances& tol, bool restrictDegree);

protected:
    // Set while a node's operation runs, so a curve that reaches itself again through its basis
    // (a damaged file) answers as if it had none instead of recursing.
    mutable bool busy = false;
};

// The piece of a whole B-spline curve between two of its parameters (snapped to its ends within
// 2e-5), through the seam of a closed curve, extended beyond the ends of an open one; its
// parameters run over the values given. New (count 0) or null.
SpTgeomBSPLcrv* bsplinePieceBetween(double t0, double t1, SpTgeomBSPLcrv& curve, bool closed, double period, bool periodic);
// As bsplinePieceBetween, but an open curve of more than two control points asked for a range
// beyond its own is split where the range crosses its ends (a 2-D curve running over a periodic
// surface's seam) into two pieces, not extended; second is empty for one piece.
void bsplinePiecesBetween(double t0, double t1, SpTgeomBSPLcrv& curve, bool closed, double period, bool periodic,
                          SpTrefHOLDER<SpTgeomBSPLcrv>& first, SpTrefHOLDER<SpTgeomBSPLcrv>& second);
// [a, b] of a curve of range [s, e] with a period p: the parts below s and above e are taken one
// period on, giving one or two pieces.
void splitAcrossSeam(double a, double b, SpTgeomBSPLcrv& curve, double period, SpTrefHOLDER<SpTgeomBSPLcrv>& first,
                     SpTrefHOLDER<SpTgeomBSPLcrv>& second);

#define QVX_XT_ANALYTIC_CURVE                                                                                \
    SpTgeomBSPLcrv* curveBetweenPoints(const double* start, const double* end, double size, bool whole) override; \
    SpTgeomBSPLcrv* curveBetweenParameters(double t0, double t1) override;                                   \
    bool canEvaluate() const override { return true; }                                                       \
    bool evaluateAt(double t, int order, double* out) const override;                                        \
    double curvatureAt(double t) const override;                                                             \
    void transformInPlace(const SpTviewMATRIX& matrix) override;

// The B-spline curve nodes evaluate their whole curve (run by their sense, null when the data
// make none), wrapping periodic ones.
#define QVX_XT_BSPLINE_CURVE                                                                                 \
    SpTgeomBSPLcrv* curveBetweenParameters(double t0, double t1) override;                                   \
    bool canEvaluate() const override { return true; }                                                       \
    bool evaluateAt(double t, int order, double* out) const override;                                        \
    double curvatureAt(double t) const override;                                                             \
    SpTgeomBSPLcrv* wholeCurve() const;                                                                      \
    bool periodic() const;

#define QVX_XT_NODE_FIELDS                                                                                   \
protected:                                                                                                     \
    SpTxtFIELDnames* fieldNames() const override;                                                            \
    int32_t storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& value, SpTxtFILEcontext& context) \
        override;                                                                                              \
                                                                                                               \
public:

class SpTxtPOINT : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtPOINT() : SpTxtENTITY(29) {}
    double pvec[3] = {0, 0, 0};
};

class SpTxtLINE : public SpTxtCURVE {
    QVX_XT_NODE_FIELDS
    SpTxtLINE() : SpTxtCURVE(30) {}
    QVX_XT_ANALYTIC_CURVE
    SpTgeomBSPLcrv* edgeCurve(SpTdbVERTEX* start, SpTdbVERTEX* end, double size, bool single) override;
    double pvec[3] = {0, 0, 0};
    double direction[3] = {0, 0, 0};
};

class SpTxtCIRCLE : public SpTxtCURVE {
    QVX_XT_NODE_FIELDS
    SpTxtCIRCLE() : SpTxtCURVE(31) {}
    QVX_XT_ANALYTIC_CURVE
    // The arc from start to end about the normal; closed for the same point or `closed`, the
    // whole circle from centre + radius x_axis without points.
    SpTgeomBSPLcrv* arcBetweenPoints(const double* start, const double* end, bool closed) const;
    double centre[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double radius = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtELLIPSE : public SpTxtCURVE {
    QVX_XT_NODE_FIELDS
    SpTxtELLIPSE() : SpTxtCURVE(32) {}
    QVX_XT_ANALYTIC_CURVE
    SpTgeomBSPLcrv* arcBetweenPoints(const double* start, const double* end, bool closed) const;
    double centre[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double majorRadius = 0;
    double minorRadius = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtCHART;

class SpTxtINTSECT : public SpTxtCURVE {
    QVX_XT_NODE_FIELDS
    SpTxtINTSECT() : SpTxtCURVE(38) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    // The traced curve between the edge's vertices; when tracing fails the straight segment
    // between them stands in (none for a closed edge), marked "xtInsct" with this node.
    SpTgeomBSPLcrv* edgeCurve(SpTdbVERTEX* start, SpTdbVERTEX* end, double size, bool single) override;
    // The fitted curve trimmed to the points; never null: a stand-in marked "xtInsct" when the
    // tracing fails (a segment, a point curve, or the segment between the limits).
    SpTgeomBSPLcrv* curveBetweenPoints(const double* start, const double* end, double size, bool whole) override;
    bool canEvaluate() const override;
    // Point and unit tangent at a chart parameter.
    bool evaluateAt(double t, int order, double* out) const override;
    bool surfacesNeedPreparation() const;
    bool bothSurfacesEvaluate() const;
    // Computes the point data once per mode (inside a trace or not); help marks a closed curve.
    bool trace(bool help, const double* startPoint, const double* endPoint);
    // The curve through the dense points, else the chart points; null without two points.
    SpTgeomBSPLcrv* buildCurve();
    // Inserted points of chord i (mean chord m): their count, the sagitta estimate and the
    // tangent agreement a point needs.
    void extraPointCount(int i, double m, int* k, double* sigma, double* q) const;
    // The march between the limits (or points) that gives a chart to a curve without one.
    bool traceWithoutChart(bool help, const double* startPoint, const double* endPoint);
    // A curve on a blend's boundary: the traced points merged with the blend's contact points.
    bool traceBlendBound();
    bool chartFromBlendBoundary(SpTxtBLENDbound& bound);
    void refineOnBlend(SpTxtBLENDbound& bound);
    SpTxtCHART* chartNode() const;
    const SpTxtSURFACE* surfaceNode(int k) const;
    SpTxtSURFACE* surfaceNode(int k);
    bool helpFlag() const;

    // 0 not traced, 1 traced inside a conversion's tracing, 2 outside it.
    int32_t traceMode = 0;
    // Per chart point, per chord, per chart point (unit, three reals).
    std::vector<double> chartParams, chartScales, chartTangents;
    // The refined sequence, filled only when points were inserted.
    std::vector<double> denseParams, densePoints, denseTangents;
    // The node a curve stands in for ("xtInsct"), taking the mark off; null when unmarked.
    static SpTxtCURVE* takeStandInMark(SpTgeomBSPLcrv& curve);
    // Once the edge's faces exist: the curve traced between the model surfaces of the faces on
    // this curve's two surfaces, from the start limit to the end one, replaces the edge's stand-in.
    // A missing surface or limit, or a march that fails, leaves the stand-in.
    void recomputeOnModel(SpTdbEDGE& edge, const SpTxtFILEcontext& context);
    // The model surfaces of the two surfaces, with their natural normals: those of the faces the
    // edge's uses lie on, else made from the surface nodes; found[k] stays null when none is made.
    void findModelSurfaces(const SpTdbEDGE& edge, const SpTxtFILEcontext& context, SpTrefHOLDER<SpTgeomBSPLsrf>* found);
    SpTxtPTR surface[2];
    SpTxtPTR chart;
    SpTxtPTR start;
    SpTxtPTR end;

private:
    void refineChart();
    // A chart made here for a curve the file gives none (held while the node lives).
    SpTrefHOLDER<SpTxtENTITY> madeChart;
};

class SpTxtCHART : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtCHART() : SpTxtENTITY(40) {}
    double baseParameter = 0;
    double baseScale = 1.0;
    double chordalError = 0.0001;
    double angularError = 0;
    bool angularErrorSet = false;
    // Points of three reals, one after the other.
    SpTbasicARRAY<double> hvec{6};

    int32_t pointCount() const { return hvec.count / 3; }
    double* point(int32_t i) { return hvec.items + 3 * i; }
    const double* point(int32_t i) const { return hvec.items + 3 * i; }
    // Chart parameters (one per point) and scales (one per chord) from the unit tangents; false
    // when a tangent is perpendicular to a chord or a scale would change sign (the arrays are
    // filled all the same).
    bool parameterise(int32_t n, const double* tangents, double* params, double* scales) const;

protected:
    void beginField(int32_t position, int32_t n) override;
};

class SpTxtLIMIT : public SpTxtENTITY {
    QVX_XT_NODE_FIELDS
    SpTxtLIMIT() : SpTxtENTITY(41) {}
    // The limit's point, its closest points' (u, v) on both surfaces and the unit cross product of
    // their normals there; false when a closest point or the direction is not found.
    bool startOnModelSurfaces(double* point, SpTgeomBSPLsrf& s1, double* uv1, SpTgeomBSPLsrf& s2, double* uv2,
                              double* direction, SpTtolerances& tol) const;
    int32_t type = 0;
    double hvec[2][3] = {};
};

class SpTxtCPC : public SpTxtCURVE {
    QVX_XT_NODE_FIELDS
    SpTxtCPC() : SpTxtCURVE(48) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTgeomBSPLcrv* curveBetweenPoints(const double* start, const double* end, double size, bool whole) override;
    QVX_XT_BSPLINE_CURVE
    SpTxtPTR bspline;
    // The whole curve, kept for evaluation (a counted reference).
    mutable SpTrefHOLDER<SpTgeomBSPLcrv> cached;
};

class SpTxtTRIMcrv : public SpTxtCURVE {
    QVX_XT_NODE_FIELDS
    SpTxtTRIMcrv() : SpTxtCURVE(133) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    // Trimmed between the vertices after the basis gave its piece; whole for one vertex twice.
    SpTgeomBSPLcrv* edgeCurve(SpTdbVERTEX* start, SpTdbVERTEX* end, double size, bool single) override;
    // The basis between the node's own parameters, or its points when a parameter is unset.
    SpTgeomBSPLcrv* curveBetweenPoints(const double* start, const double* end, double size, bool whole) override;
    bool canEvaluate() const override;
    bool evaluateAt(double t, int order, double* out) const override;
    double curvatureAt(double t) const override;
    void transformInPlace(const SpTviewMATRIX& matrix) override;
    // A surface-parameter basis mapped into space between the node's parameters (its points when
    // a parameter is unset); pieces either side of a seam are joined.
    SpTgeomBSPLcrv* trimmedSpCurve(double size, bool whole);
    SpTxtPTR basisCurve;
    double point1[3] = {0, 0, 0};
    double point2[3] = {0, 0, 0};
    double parm1 = 0;
    double parm2 = 0;
};

class SpTxtBcrv : public SpTxtCURVE {
    QVX_XT_NODE_FIELDS
    SpTxtBcrv() : SpTxtCURVE(134) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTgeomBSPLcrv* curveBetweenPoints(const double* start, const double* end, double size, bool whole) override;
    QVX_XT_BSPLINE_CURVE
    void transformInPlace(const SpTviewMATRIX& matrix) override;
    SpTxtPTR nurbs;
    // The whole curve, kept for evaluation (a counted reference).
    mutable SpTrefHOLDER<SpTgeomBSPLcrv> cached;
};

class SpTxtSPcrv : public SpTxtCURVE {
    QVX_XT_NODE_FIELDS
    SpTxtSPcrv() : SpTxtCURVE(137) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    // The 2-D curve mapped through the surface, run by the sense, cut to the points.
    SpTgeomBSPLcrv* curveBetweenPoints(const double* start, const double* end, double size, bool whole) override;
    // The 2-D curve (run by both senses) between t0 and t1: one piece, or two across the end of
    // a closed curve; the whole curve when a parameter is unset.
    void pcurvePieces(double t0, double t1, SpTrefHOLDER<SpTgeomBSPLcrv>& first, SpTrefHOLDER<SpTgeomBSPLcrv>& second) const;
    // Lengths of the surface's parameters scale with it: both on a plane, the one along the axis
    // of a cylinder or cone (angles stay), none on other surfaces.
    void transformInPlace(const SpTviewMATRIX& matrix) override;
    SpTxtPTR surface;
    SpTxtPTR bCurve;
};
