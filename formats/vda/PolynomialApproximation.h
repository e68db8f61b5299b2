// Non-rational replacements of rational curves, rational surfaces and offset surfaces: samples
// interpolated by cubic B-splines with the sample parameters as knots, refined where the fit
// strays halfway between samples, at most three fits and within the control-point cap.
#pragma once
#include <cstdint>
#include <vector>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// New curve (no reference taken) within about twice the tolerance of the source, or null.
SpTgeomBSPLcrv* approximateCurvePolynomial(SpTgeomBSPLcrv& curve, double tolerance, SpTtolerances& tol,
                                           double meshSize);
// New surface (no reference taken), or null.
SpTgeomBSPLsrf* approximateSurfacePolynomial(SpTgeomBSPLsrf& surface, double tolerance, SpTtolerances& tol,
                                             double meshSize);

// Thins the samples (dimension 2 or 3 doubles each; count updated) and interpolates them:
// a point curve for one left, a line for two, else a cubic. Null for an empty parameter range.
SpTgeomBSPLcrv* fitCurveThroughSamples(std::vector<double>& points, std::vector<double>& params, int dimension,
                                       bool endTangents, const double* startTangent, const double* endTangent);
// Clamped cubic through the k points at the parameters (cumulative chords when none), k + 2
// control points; end tangents set the first and last legs, the closed flag averages them.
SpTgeomBSPLcrv* cubicInterpolateCurve(const double* points, int k, bool closed, bool is2D, const double* startTangent,
                                      const double* endTangent, const double* params);
// The two end derivatives (dimension doubles each) of an interpolation.
void interpolationEndTangents(const double* startTangent, const double* endTangent, const double* firstLeg,
                              const double* lastLeg, double h0, double h1, int dimension, bool average, double* d0,
                              double* d1);
// Tensor-product interpolation of the source's points on the grid (plain parameter lists, at
// least two values each), first along direction f. Null when a system cannot be solved.
SpTgeomBSPLsrf* cubicInterpolateSurface(SpTgeomBSPLsrf& source, int f, const std::vector<double>& uParams,
                                        const std::vector<double>& vParams);
// Insertion counts per f span and g span from the cell needs (f spans fastest).
void planSurfaceRefinement(int fSpans, int gSpans, const std::vector<uint8_t>& needs, const std::vector<double>& fParams,
                           const std::vector<double>& gParams, int fDegree, int gDegree, std::vector<uint8_t>& fCounts,
                           std::vector<uint8_t>& gCounts, int& fTotal, int& gTotal);
