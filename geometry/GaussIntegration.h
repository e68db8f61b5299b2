// Gauss-Legendre rule tables (2, 4, 8 and 12 points) and adaptive integration of a scalar function
// over an interval, whole or knot span by knot span. The service belongs to the geometric
// algorithms; it lives here because arc length, a geometry operation, calls it.
#pragma once

struct SpTknotVEC;

// Positive nodes on [-1, 1] of the 2-, 4-, 8- and 12-point rules, each rule ascending, rule after
// rule (1 + 2 + 4 + 6 entries), with their weights in the same order.
extern const double kGaussNodes[13];
extern const double kGaussWeights[13];

// Position of the n-point rule in the tables (n = 2, 4, 8 or 12); -1 for another n.
int gaussRuleOffset(int n);
// The end of the next finer rule's nodes, counted from the start of the n-point rule (3 for 2,
// 6 for 4, 10 for 8); 0 for an n without a finer rule.
int gaussNextRuleEnd(int n);

// One integration: the rule pair is the n-point rule and the next finer one.
struct SpTgaussREQUEST {
    double tolerance = 0.0;          // absolute, on the integral of one step
    const double* nodes = nullptr;   // first node of the n-point rule
    const double* weights = nullptr; // matching weight
    int ruleSize = 4;                // n: 2, 4 or 8
    double (*integrand)(double t, void* userData, int* span) = nullptr;
    void* userData = nullptr;
    int* span = nullptr;             // handed to the integrand; set per piece by integrateBySpans
    SpTknotVEC* knots = nullptr;     // for integrateBySpans
    double minStep = 1e-8;           // the same-knot tolerance: steps not above it end the work
    // Cleared when an integration stopped before the end of its interval (the attempts ran out
    // or the step fell to minStep): the sum then misses the rest of the interval.
    bool complete = true;
};

// A request for the pair starting at the n-point rule (2, 4 or 8; another n gives 4).
SpTgaussREQUEST makeGaussRequest(int n, double tolerance, double (*integrand)(double, void*, int*),
                                 void* userData, int* span, double minStep);

// Integral over [a, b] by nested rule pairs with step doubling and halving, at most 50 trial
// steps; 0 for an interval not longer than minStep.
double integrateAdaptive(SpTgaussREQUEST& request, double a, double b);
// The sum of integrateAdaptive over the pieces of [a, b] cut at the request's knots; the span of
// each piece is written to *request.span (when given) before the piece is integrated.
double integrateBySpans(SpTgaussREQUEST& request, double a, double b);
