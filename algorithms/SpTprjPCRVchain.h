// The point of a chain of p-curve pieces whose surface image lies nearest a 3-D point, or where
// that image crosses the plane through the point normal to a direction: Newton steps with
// bracketing and bisection, walking from piece to piece.
#pragma once
#include <memory>
#include <vector>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// One place visited by the search.
struct SpTprjCANDIDATE {
    double t = 0.0;
    int piece = 0;
    double squaredDistance = -1.0; // -1: a free record
    double point[3] = {0, 0, 0};
};

class SpTprjPCRVchain {
public:
    // pieces: m 2-D curves in the surface's parameters, in chain order (not owned).
    SpTprjPCRVchain(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv* const* pieces, int m, SpTtolerances& tol);
    SpTprjPCRVchain(const SpTprjPCRVchain&) = delete;
    SpTprjPCRVchain& operator=(const SpTprjPCRVchain&) = delete;

    // From (*t, *piece) (t DBL_MAX: the piece's middle): 1 when a strategy converged, 4 when none
    // did; both give the best place found (of all strategies on 4) and its distance. 8 without pieces.
    int project(const double* point, double* t, int* piece, double* distance, const double* direction = nullptr);

    double positionTolerance() const { return positionTol; }

private:
    struct Evaluation;

    void reset();
    void startSearch(double t, int piece);
    void setPiece(int piece);
    // 1 or 4.
    int runStrategy(bool firstOrder, bool singlePiece, bool bracketing, bool fixedDirection);
    int walkChain(bool firstOrder, bool singlePiece, bool bracketing, bool fixedDirection);
    bool currentOnPlane();
    // 1 or 4; side: 1 left through the piece's last knot, 0 through its first, -1 stayed inside.
    int iterateOnPiece(bool firstOrder, bool bracketing, bool fixedDirection, int* side);
    void evaluate(int piece, double t, int order, bool leftBias, Evaluation& e) const;
    double linearStep(const Evaluation& e, const double* o) const;
    // footMode: o is the tangent, and Newton's step on the foot condition is a candidate too.
    void quadraticStep(const Evaluation& e, const double* o, bool footMode, double s0, double s1, double* next,
                       int* flag, double* delta);
    bool bracketCrossing(const Evaluation& atA, int stepCount, double s0, double s1, double* c);
    bool bisectCrossing(double a, double c, double* result);
    SpTprjCANDIDATE* newCandidate(double t, int piece);
    void recordCandidate();
    // Signed side of the plane (direction . (point - S)) and distance at t on the current piece.
    double distanceAt(double t, double* side, double* unitError);

    SpTgeomBSPLsrf* surface;
    SpTgeomBSPLcrv* const* pieces;
    int count;
    SpTtolerances* tol;
    double target[3] = {0, 0, 0};
    const double* direction = nullptr;
    int currentPiece = 0;
    double positionTol = 0.0;
    double parameterTol = 0.0;
    double stepLimit = 0.0;
    // Records in chunks that never move, so current and best stay valid as the list grows.
    std::vector<std::unique_ptr<SpTprjCANDIDATE[]>> chunks;
    int used = 0;
    SpTprjCANDIDATE* current = nullptr;
    SpTprjCANDIDATE* best = nullptr;
    SpTprjCANDIDATE overallBest;
};
