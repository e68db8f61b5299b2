// The XT surface nodes: planes, cylinders, cones, spheres and tori, blends and their
// boundaries, offset, swept and spun surfaces, and the B-spline surfaces.
#pragma once
#include <cmath>
#include <vector>

#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "xt/SpTxtCURVE.h"

class SpTdbLOOP;
class SpTtolerances;
class SpTviewMATRIX;
struct SpTboxREC;

using SpTloopARRAY = SpTbasicARRAY<SpTdbLOOP*>;

// The box of the vertex points of the XT shell being converted (its largest extent is the
// curvature of places where a surface has none to speak of).
extern SpTboxREC xtShellBox;
// Makes every blend prepare its supports anew at its next evaluation (a parameter curve is
// being mapped); each blend keeps its own preparation otherwise.
void forgetBlendPreparations();

// The base of the surface nodes with their geometric operations; (u, v) pairs are two reals and
// an evaluation writes nine: the point, dS/du and dS/dv.
class SpTxtSURFACE : public SpTxtENTITY {
public:
    explicit SpTxtSURFACE(int32_t code) : SpTxtENTITY(code) {}
    // -1 when the file gives none; 1 ('-') when faces run against the natural normal.
    int32_t sense = -1;

    // A new patch covering the face's loops and isolated points (the caller's), or null; the
    // caller exchanges u and v when the face is reversed.
    virtual SpTgeomBSPLsrf* faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed)
    {
        return nullptr;
    }
    virtual double meanParamSpan() const { return 1.0; }
    // direction 0: u, 1: v.
    virtual double paramSpan(int direction) const { return 1.0; }
    virtual double sizeScale() const { return 1.0; }
    // The node holds all evaluateAtUV needs.
    virtual bool isEvaluable() const { return false; }
    virtual bool evaluateAtUV(const double* uv, bool derivatives, double* out) const { return false; }
    virtual double curvatureAlong(const double* uv, const double* direction) const { return 1.0; }
    // The 4-degree steps between two (u, v) pairs.
    virtual int32_t angleStepCount(const double* a, const double* b) const { return 0; }
    // The foot of the perpendicular from q: (u, v), the point, the unit natural normal and the
    // signed distance along it (on entry an expected distance, or the largest real for none).
    virtual bool invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                             SpTtolerances& tol, double meshTolerance, const double* startUv)
    {
        return false;
    }
    virtual void prepareForBox(const SpTboxREC& box) {}
    virtual bool needsPreparation() const { return false; }
    virtual void transformInPlace(const SpTviewMATRIX& matrix) {}
};

// The analytic surfaces answer every operation.
#define QVX_XT_ANALYTIC_SURFACE                                                                              \
    SpTgeomBSPLsrf* faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed) override; \
    double meanParamSpan() const override;                                                                   \
    double paramSpan(int direction) const override;                                                          \
    double sizeScale() const override;                                                                       \
    bool isEvaluable() const override { return true; }                                                       \
    bool evaluateAtUV(const double* uv, bool derivatives, double* out) const override;                       \
    double curvatureAlong(const double* uv, const double* direction) const override;                         \
    int32_t angleStepCount(const double* a, const double* b) const override;                                 \
    bool invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,            \
                     SpTtolerances& tol, double meshTolerance, const double* startUv) override;              \
    void transformInPlace(const SpTviewMATRIX& matrix) override;

class SpTxtPLANE : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    QVX_XT_ANALYTIC_SURFACE
    SpTxtPLANE();
    // Origin "pvec", normal "normal", x direction "x_axis".
    SpTplane plane;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtCYLINDER : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    QVX_XT_ANALYTIC_SURFACE
    SpTxtCYLINDER() : SpTxtSURFACE(51) {}
    double pvec[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double radius = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtCONE : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    QVX_XT_ANALYTIC_SURFACE
    SpTxtCONE() : SpTxtSURFACE(52) {}
    double pvec[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double radius = 0;
    double sinHalfAngle = 0;
    double cosHalfAngle = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtSPHERE : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    QVX_XT_ANALYTIC_SURFACE
    SpTxtSPHERE() : SpTxtSURFACE(53) {}
    double centre[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double radius = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

class SpTxtTORUS : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    QVX_XT_ANALYTIC_SURFACE
    SpTxtTORUS() : SpTxtSURFACE(54) {}
    double centre[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    double majorRadius = 0;
    double minorRadius = 0;

protected:
    void endFields() override;
    bool hasAxis = false;
};

// A section of a rolling-ball blend: the arc O + |R| (cos a X + sin a Y) for a from 0 to its
// opening angle, Z the axis.
struct XtBlendSECTION {
    double O[3], X[3], Y[3], Z[3];
};

// Spine samples: points and unit tangents (three reals each) and parameters, in step.
struct XtSpineSAMPLES {
    std::vector<double> points, tangents, params;
    bool closed = false;
    size_t count() const { return params.size(); }
    void erase(size_t i);
};

// The sections a face whose boundary lies at positions lowest to highest along the spine keeps
// of n: all, unless the face needs under 30 % of more than 20, then its span (at least 4) with
// 30 % more at both ends. Round a closed spine of `period` distinct sections (0 for an open one)
// the range starts in [0, period) and may run past the last section: index i stands for section
// i - period one turn on.
void keptSectionRange(size_t n, double lowest, double highest, size_t period, size_t* first, size_t* last);
// The patch's arc angle from the largest opening c and the angles [lo, hi] its boundary needs
// (capped at 1.8 pi beyond a whole turn); e the straight end extension in radians, or 0.
double blendArcAngle(double c, double lo, double hi, double* e);
// Rational quadratic spans of the arc: one per 30 degrees, rounded at 15.
int blendArcSpans(double arcAngle);

// A rolling ball of radius |R| along the spine touching both supports; u runs along the spine,
// v over the section's arc from the contact on one support to the other.
class SpTxtBLENDedge : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtBLENDedge() : SpTxtSURFACE(56) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    // The patch of sections along the face's part of the spine, marked "xtbe".
    SpTgeomBSPLsrf* faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed) override;
    bool isEvaluable() const override;
    bool evaluateAtUV(const double* uv, bool derivatives, double* out) const override;
    double curvatureAlong(const double* uv, const double* direction) const override;
    // u: the spine parameter; v is not set.
    bool invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                     SpTtolerances& tol, double meshTolerance, const double* startUv) override;
    void transformInPlace(const SpTviewMATRIX& matrix) override;

    // The spine's samples (run against a '+' spine), its model curve when asked; false without
    // a spine or a curve of it.
    bool sampleSpine(XtSpineSAMPLES& samples, SpTrefHOLDER<SpTgeomBSPLcrv>* spineCurve) const;
    // The section at the spine point, its opening angle, and the supports' (u, v) when asked.
    bool sectionAt(const double* P, XtBlendSECTION& section, double* opening, double* uvs = nullptr) const;
    void prepareSupports(const std::vector<double>& points) const;
    // The contact points on side s's support (the side maps through the spine's sense).
    bool contactPoints(int side, std::vector<double>& params, std::vector<double>& points, bool& closed) const;
    // The model curve through the contact points on support `side`; new (count 0) or null.
    SpTgeomBSPLcrv* contactCurve(int side) const;
    bool projectToContactCurve(int side, const double* point, double* spineParam, double* contact) const;
    // The signed distance of the spine from support i.
    double supportDistance(int i) const;
    SpTxtSURFACE* support(int i) const { return surface[i].as<SpTxtSURFACE>(); }
    double radius() const { return std::fabs(range[0]); }
    bool degenerate() const;

    int32_t blendType = 0;
    SpTxtPTR surface[2];
    SpTxtPTR spine;
    double range[2] = {0, 0};
    SpTxtPTR start;
    SpTxtPTR end;

private:
    // Built on first inversion: the spine curve and whether the sections turn against it.
    bool buildSpineRecord() const;
    bool spineFoot(const double* q, const double* startU, double expected, double* K, double* T, double* u) const;
    mutable bool spineBuilt = false;
    mutable SpTrefHOLDER<SpTgeomBSPLcrv> spineCurve;
    mutable bool turnedAgainst = false;
    // The generation of preparations this blend last prepared its supports in.
    mutable int32_t preparedIn = -1;
    mutable bool busy = false;
};

class SpTxtBLENDbound : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtBLENDbound() : SpTxtSURFACE(59) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    int32_t boundary = 0;
    SpTxtPTR blend;
};

// The offset distance of the offset surface converting its base surface (signed by its sense),
// 0 at any other time: the spun circle profile reads it.
extern double xtCurrentOffset;

// S(u, v) = Sb(u, v) + s d nb(u, v): the base surface moved along its unit natural normal, s -1
// for the sense '-'.
class SpTxtOFFSET : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtOFFSET() : SpTxtSURFACE(60) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTgeomBSPLsrf* faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed) override;
    bool isEvaluable() const override;
    bool evaluateAtUV(const double* uv, bool derivatives, double* out) const override;
    double curvatureAlong(const double* uv, const double* direction) const override;
    int32_t angleStepCount(const double* a, const double* b) const override;
    bool invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                     SpTtolerances& tol, double meshTolerance, const double* startUv) override;
    void prepareForBox(const SpTboxREC& box) override;
    bool needsPreparation() const override;
    // The base surface moves too; a body's move takes the base once (it may carry faces of its
    // own) and the distance through scaleDistance.
    void transformInPlace(const SpTviewMATRIX& matrix) override;
    void scaleDistance(const SpTviewMATRIX& matrix) { offset *= matrix.m[0][0]; }
    double signedOffset() const { return sense == 1 ? -offset : offset; }
    SpTxtPTR surface;
    double offset = 0;

private:
    // The base surface, null when absent or when it leads back here.
    SpTxtSURFACE* base() const { return surface.as<SpTxtSURFACE>(); }
    mutable bool busy = false;
};

// S(u, v) = C(u) + v D: the section curve moved along the sweep direction.
class SpTxtSWEPT : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtSWEPT() : SpTxtSURFACE(67) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTgeomBSPLsrf* faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed) override;
    bool isEvaluable() const override;
    bool evaluateAtUV(const double* uv, bool derivatives, double* out) const override;
    double curvatureAlong(const double* uv, const double* direction) const override;
    bool invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                     SpTtolerances& tol, double meshTolerance, const double* startUv) override;
    void prepareForBox(const SpTboxREC& box) override;
    bool needsPreparation() const override { return section.node() != nullptr; }
    SpTxtPTR section;
    double sweep[3] = {0, 0, 0};
    // -1 not yet decided; 1 a line or a planar section across the sweep, inverted directly; 0
    // any other section, inverted on the patch cached for a box.
    int32_t sectionState = -1;

private:
    SpTgeomBSPLsrf* patchOverBox(const SpTboxREC& box);
    void decideSectionState();
    SpTrefHOLDER<SpTgeomBSPLsrf> cached;
    // In state 1 for a planar section: its whole curve, the plane's unit normal, its start.
    SpTrefHOLDER<SpTgeomBSPLcrv> sectionCurve;
    double sectionNormal[3] = {0, 0, 0};
    double sectionStart[3] = {0, 0, 0};
    mutable bool busy = false;
};

// S(u, v) = the profile point C(u) turned by v about the axis through base along axis.
class SpTxtSPUN : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    SpTxtSPUN() : SpTxtSURFACE(68) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTgeomBSPLsrf* faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed) override;
    bool isEvaluable() const override;
    bool evaluateAtUV(const double* uv, bool derivatives, double* out) const override;
    double curvatureAlong(const double* uv, const double* direction) const override;
    int32_t angleStepCount(const double* a, const double* b) const override;
    bool invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                     SpTtolerances& tol, double meshTolerance, const double* startUv) override;
    void prepareForBox(const SpTboxREC& box) override;
    bool needsPreparation() const override { return profile.node() != nullptr; }
    SpTxtPTR profile;
    double base[3] = {0, 0, 0};
    double axis[3] = {0, 0, 0};
    double startParam = 0;
    double endParam = 0;
    double start[3] = {0, 0, 0};
    double end[3] = {0, 0, 0};
    double xAxis[3] = {0, 0, 0};
    // The patch kept by prepareForBox (a counted reference).
    SpTrefHOLDER<SpTgeomBSPLsrf> cached;

private:
    SpTgeomBSPLsrf* analyticPatch(SpTxtCURVE& curve, const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed);
    SpTgeomBSPLsrf* revolvedPatch(SpTxtCURVE& curve, const SpTloopARRAY& loops);
    mutable bool busy = false;
};

// The foot of q on a B-spline surface, the surface extended beyond the sides the search keeps
// landing on (at most eight times) until the true foot is reached. distance: in an expected signed
// distance (the largest real for none), out the signed distance along the unit normal. (u, v) is
// the largest real when the foot lies on an extension or nothing was found. vDegree: extend in v
// with the surface's v degree, not tangentially.
bool invertPointByExtension(SpTgeomBSPLsrf& surface, const double* q, double* uv, double* foot, double* normal,
                            double* distance, SpTtolerances& tol, double meshTolerance, const double* startUv,
                            bool vDegree);
// The curve twin: t, the foot and the (unsigned) distance; expected distance in as for surfaces.
bool invertPointOnCurveByExtension(SpTgeomBSPLcrv& curve, const double* q, double* t, double* foot, double* tangent,
                                   double* distance, SpTtolerances& tol);

// Wraps a parameter of a periodic direction into the surface's range (within the same-knot
// tolerance) by whole periods.
void wrapPeriodicUV(bool uPeriodic, bool vPeriodic, const SpTgeomBSPLsrf& surface, const double* uv, double* out);
// The point (order 0) or the point and both first derivatives (order 1) at the wrapped (u, v).
void evaluateWrapped(bool uPeriodic, bool vPeriodic, SpTgeomBSPLsrf& surface, const double* uv, int order, double* out);

// The B-spline surfaces answer from their model surface, built on first need and kept.
#define QVX_XT_BSPLINE_SURFACE                                                                               \
    SpTgeomBSPLsrf* faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed) override; \
    double meanParamSpan() const override;                                                                   \
    double paramSpan(int direction) const override;                                                          \
    double sizeScale() const override;                                                                       \
    bool isEvaluable() const override { return true; }                                                       \
    bool evaluateAtUV(const double* uv, bool derivatives, double* out) const override;                       \
    bool invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,            \
                     SpTtolerances& tol, double meshTolerance, const double* startUv) override;              \
    void transformInPlace(const SpTviewMATRIX& matrix) override;                                             \
    /* The kept surface; null when the data make none. */                                                    \
    SpTgeomBSPLsrf* wholeSurface() const;                                                                    \
    mutable SpTrefHOLDER<SpTgeomBSPLsrf> cached;

class SpTxtCPS : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    QVX_XT_BSPLINE_SURFACE
    SpTxtCPS() : SpTxtSURFACE(69) {}
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTxtPTR bspline;
};

class SpTxtBsurf : public SpTxtSURFACE {
    QVX_XT_NODE_FIELDS
    QVX_XT_BSPLINE_SURFACE
    SpTxtBsurf() : SpTxtSURFACE(124) {}
    // The normal curvature along the unit direction on the kept surface; the shell's size before
    // the surface is kept, 1 / its size where the curvature cannot be formed.
    double curvatureAlong(const double* uv, const double* direction) const override;
    void resolvePointers(SpTxtFILEcontext& context) override;
    SpTxtPTR nurbs;
    SpTxtPTR data;
};
