// The parameter domain of a trimmed face as the searches on its surface see it: the curve sets of
// its loops (outer loop first) and where a search last met the boundary; the two point locators
// the searches run against it.
#pragma once

class SpTcrvCRVintsec;
class SpTtolerances;

struct SpTfaceDOMAIN {
    SpTcrvCRVintsec* const* loops = nullptr; // not owned
    int loopCount = 0;
    // Boundary hit of the last answer: loop -1 when the point lies inside.
    int hitLoop = -1;
    int hitCurve = -1;
    double hitParam = 0.0;
};

// Where P lies against the face: 1 inside, 0 on its boundary, -1 outside.
int locateInDomain(const SpTfaceDOMAIN& face, const double* P, SpTtolerances& tol);

// A step from uv to next that leaves the face is cut back onto the boundary (the line through uv
// reaching spans to both sides, tolerances per parameter), then kept in the box [lower, upper]
// with its flags (1 upper, 0 lower, -1 inside); the boundary hit goes to loop, curve and param.
// False, nothing changed, when next lies inside.
bool cutStepAtBoundary(const SpTfaceDOMAIN& face, const double* uv, double* next, int* flags, const double* lower,
                       const double* upper, const double* spans, const double* tolerances, int* loop, int* curve,
                       double* param, SpTtolerances& tol);
