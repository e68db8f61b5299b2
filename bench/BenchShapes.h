// Curves and surfaces for the benchmarks: clamped uniform B-splines with many spans, polynomial
// or rational, parameters scattered over a range, and loose torus triangles.
#pragma once
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTfacetLIST.h"

#include <vector>

namespace qvxbench {

// Clamped uniform knots 0..spans of the degree.
std::vector<double> uniformKnots(int spans, int degree);
// A wavy 3-D curve; rational ones carry weights between 1 and 1.5.
SpTgeomBSPLcrv* makeWavyCurve(int spans, int degree, bool rational);
// A wavy bicubic-style surface over spans x spans.
SpTgeomBSPLsrf* makeWavySurface(int spans, int degree, bool rational);
// count values spread over [a, b] in a golden-ratio order, so that span searches cannot lean on
// the previous answer.
std::vector<double> scatteredParams(double a, double b, int count);
// n x n quads of a torus (radii 3 and 1), two triangles each, every vertex repeated by each
// facet that uses it.
void fillTorusFacets(SpTfacetLIST& list, int n);

} // namespace qvxbench
