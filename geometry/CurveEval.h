// The derivative evaluator of a B-spline curve: the control points of the first and second
// derivative curves, computed once, for code that evaluates one curve at many parameters.
// The curve's own evaluators (evalDerivs and the rest) are declared with the curve.
#pragma once
#include <cstdint>

class SpTgeomBSPLcrv;

struct CurveDerivEvaluator {
    CurveDerivEvaluator() = default;
    CurveDerivEvaluator(const CurveDerivEvaluator&) = delete;
    CurveDerivEvaluator& operator=(const CurveDerivEvaluator&) = delete;
    // Frees the work block, and the inverse table when the evaluator made it.
    ~CurveDerivEvaluator();

    void buildDerivativePoints();
    // Homogeneous point and derivatives up to order: dim x (order + 1) doubles.
    void evalHomogeneous(double t, int span, double* out);
    // 1, or the answer of the curve's evalUnitTangent when the derivative vanishes.
    int unitTangent(double t, double* out, bool leftBias);

    SpTgeomBSPLcrv* curve = nullptr; // no reference taken
    double* inverseTable = nullptr;
    uint8_t ownsTable = 0;
    double* workBlock = nullptr;
    double* firstDerivPoints = nullptr;
    double* secondDerivPoints = nullptr;
    double* homScratch = nullptr;
    uint8_t derivativesOnly = 0;
    int32_t order = 0;
    int32_t effectiveOrder = 0;
    double* basisTable = nullptr; // inside the work block
};

void initCurveDerivEvaluator(CurveDerivEvaluator& ev, SpTgeomBSPLcrv* curve, int order,
                             bool derivativesOnly);
void initCurveDerivEvaluatorShared(CurveDerivEvaluator& ev, SpTgeomBSPLcrv* curve,
                                   double* inverseTable, int order, bool derivativesOnly);
// Cartesian point and derivatives up to the evaluator's order: 3 x (order + 1) doubles.
void evalCurveDerivs(CurveDerivEvaluator& ev, double t, int span, double* out);
