// Mass-property integrands of a face: area, surface centroid, the volume term and the first and
// second moments of the enclosed volume, as values at a surface point (u, v) for the
// parameter-domain integration and as exact sums over flat 3-D triangles; each chooses the Gauss
// rule of its surface's directions.
#pragma once
#include "foundation/SpTrCOUNT.h"

#include <memory>

class SpTgeomBSPLsrf;
class SpTintegPATCHES;
class SpTintegROWS;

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

private:
    // A plain polynomial patch of degree 1 by 1 over one span (how planes come in): its corners
    // and ranges, evaluated without the general span search and basis.
    struct Bilinear {
        double corner[4][3]; // (u0, v0), (u1, v0), (u0, v1), (u1, v1)
        double u0, u1, v0, v1;
        // Products with these stand for the divisions by the ranges, which take longer.
        double inverseU, inverseV;
    };
    bool bilinear = false;
    Bilinear patch{};
    // Other low-degree surfaces span by span in power form, made as the integration reaches them.
    std::unique_ptr<SpTintegPATCHES> spans;
    // Higher degrees from the net's rows combined at one v.
    std::unique_ptr<SpTintegROWS> rows;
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

// (x^2 Nx, y^2 Ny, z^2 Nz, S . N): over a closed body 2 times the first moments of the volume, and
// 3 V. Without a surface it sums facets only.
class SpTintegCENTROIDeval : public SpTtwodEVALobj {
public:
    SpTintegCENTROIDeval(SpTgeomBSPLsrf* surface, double tolerance, bool reversed, double* sums);
    explicit SpTintegCENTROIDeval(double* sums) : SpTintegCENTROIDeval(nullptr, 0.0, false, sums) {}
    void addTriangle(const double* a, const double* b, const double* P) override;
    void integrand(double u, double v, double* out) override;
    bool reversed;

protected:
    SpTintegCENTROIDeval(int count, SpTgeomBSPLsrf* surface, double tolerance, bool reversed, double* sums);
    // x_c^2 N_c (and x_c^3 N_c when cubes is given) and S . N at (u, v), signed by the sense.
    void pointMoments(double u, double v, double* cubes, double* squares, double* volume) const;
};

// (x^3 Nx, y^3 Ny, z^3 Nz, x^2 Nx, y^2 Ny, z^2 Nz, S . N): over a closed body 3 times the second
// moments, 2 times the first and 3 V. A flat direction takes 4 points, not 2: the integrand is of
// higher degree.
class SpTintegINERTIAeval : public SpTintegCENTROIDeval {
public:
    SpTintegINERTIAeval(SpTgeomBSPLsrf* surface, double tolerance, bool reversed, double* sums);
    explicit SpTintegINERTIAeval(double* sums) : SpTintegINERTIAeval(nullptr, 0.0, false, sums) {}
    void addTriangle(const double* a, const double* b, const double* P) override;
    void integrand(double u, double v, double* out) override;
};

// The triangle (P, P + a, P + b) as two right triangles: from its vertex S along the side D to the
// foot of the perpendicular from the opposite vertex at parameter s (the foot S + s D), and the
// height H from the foot to that vertex. The first side (P to P + a, then on round) whose foot falls
// within it, up to the tolerance, is taken; false for a degenerate triangle.
bool splitTriangleAtFoot(const double* a, const double* b, const double* P, double* S, double* D, double* H, double* s,
                         double tolerance);
