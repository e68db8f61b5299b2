// Mass-property integrands of a face: area, surface centroid and the volume term, as values at a
// surface point (u, v) for the parameter-domain integration and as exact sums over flat 3-D
// triangles; each chooses the Gauss rule of its surface's directions.
#pragma once
#include "foundation/SpTrCOUNT.h"

class SpTgeomBSPLsrf;

class SpTtwodEVALobj : public SpTrCOUNT {
public:
    // Zeroes the first count sums. The surface (null for facets) is borrowed, not counted: faces
    // on one surface are measured on several threads at once, and the caller keeps it alive.
    SpTtwodEVALobj(int count, SpTgeomBSPLsrf* surface, double tolerance, double* sums);
    ~SpTtwodEVALobj() override;
    SpTtwodEVALobj(const SpTtwodEVALobj&) = delete;
    SpTtwodEVALobj& operator=(const SpTtwodEVALobj&) = delete;

    // The flat triangle (P, P + a, P + b) oriented by a x b.
    virtual void addTriangle(const double* a, const double* b, const double* P) {}
    virtual void integrand(double u, double v, double* out) = 0;

    // For the integration engine (context: the evaluator).
    static void evaluate(double u, double v, double* out, void* self)
    {
        static_cast<SpTtwodEVALobj*>(self)->integrand(u, v, out);
    }

    int count;
    double* sums;
    double tolerance;
    SpTgeomBSPLsrf* surface;
    int uPoints = 2;
    int vPoints = 2;

protected:
    // S, Su, Sv at (u, v).
    void surfaceDerivatives(double u, double v, double* out) const;
};

// Rule of n points for a direction of degree p: 2 for lines, 4 up to cubics with a polynomial
// net, 8 otherwise.
int gaussPointsForDegree(int degree, bool polynomial);

class SpTsrfAREAeval : public SpTtwodEVALobj {
public:
    SpTsrfAREAeval(SpTgeomBSPLsrf* surface, double tolerance, double* sums);
    void addTriangle(const double* a, const double* b, const double* P) override;
    void integrand(double u, double v, double* out) override;
};

// (w x, w y, w z, w) with w the area element.
class SpTsrfCENTROIDeval : public SpTtwodEVALobj {
public:
    SpTsrfCENTROIDeval(SpTgeomBSPLsrf* surface, double tolerance, double* sums);
    void integrand(double u, double v, double* out) override;
};

// S . (Su x Sv): its integral over a closed body's faces is three times the volume.
class SpTintegVOLUMEeval : public SpTtwodEVALobj {
public:
    SpTintegVOLUMEeval(SpTgeomBSPLsrf* surface, double tolerance, bool reversed, double* sums);
    void addTriangle(const double* a, const double* b, const double* P) override;
    void integrand(double u, double v, double* out) override;
    bool reversed;
};
