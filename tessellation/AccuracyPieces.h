// Cuts of a parameter interval into the fewest pieces whose chords follow a curve or a surface
// within an accuracy: the samplings an export at an accuracy starts from.
#pragma once
#include <functional>
#include <vector>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// The largest distance of the geometry over the parameters [a, b] from its chord.
using SpTchordDEVIATION = std::function<double(double a, double b)>;

// The parameters strictly between the first and the last of probe (increasing) that cut it into
// the fewest pieces whose deviation is within the accuracy, placed so that the pieces share the
// bend the probe's pieces measure evenly. At most maxPieces pieces: beyond them the triangles'
// refinement takes over.
std::vector<double> accuracyCuts(const std::vector<double>& probe, double accuracy,
                                 const SpTchordDEVIATION& deviation, int maxPieces);

// The probe's first parameter, the stops (where a point must stay: kinks, points set already) and
// the probe's last, with the accuracy's cuts between each two: the probe is the one given with
// the stops put in. Stops outside the probe's range are left out.
std::vector<double> accuracyParamsThrough(std::vector<double> probe, std::vector<double> stops, double accuracy,
                                          const SpTchordDEVIATION& deviation, int maxPieces);

// A piece's deviation as an accuracy fit weighs it: beyond the piece's own, one over the accuracy
// where the piece turns more than a quarter turn (its sag more than kQuarterTurnSag of its chord),
// growing with the square of the turn as a deviation does with the piece's length. A fit at a
// coarse accuracy then never leaves a curve of small radius as its bare chord (two half circles
// between two vertices would be one segment, and the faces on them would fold). A bend no deeper
// than rounding (the model's own accuracy) is no turn of its shape.
double turnWeightedDeviation(double deviation, double chord, double accuracy, double rounding = 0.0);

// The deviation of the curve over [a, b] from its chord; for ends that meet (a closed curve's
// whole range) the distance of the middle from the start.
double curveChordDeviation(SpTgeomBSPLcrv& curve, double a, double b, double accuracy);

// A curve that is a circle to rounding: chords' deviations come in closed form, no search.
struct SpTexactCIRCLE {
    double centre[3] = {0.0, 0.0, 0.0};
    double radius = 0.0;
    double normal[3] = {0.0, 0.0, 0.0};
};
// True when the rational quadratic curve is a circle (its form says so or the analytic
// recognition finds one) and every probe parameter and probe piece's middle lies on it to rounding.
bool exactCircleOf(SpTgeomBSPLcrv& curve, const std::vector<double>& probe, SpTtolerances& tol, SpTexactCIRCLE* out);
// The same found by evaluation alone, for any rational quadratic curve: no cache of the curve is
// read or filled, so that a task may ask it of a curve another task samples.
bool circleByEvaluation(SpTgeomBSPLcrv& curve, SpTexactCIRCLE* out);
// The least distance between two circles in one plane (0 where they cross); -1 when the circles
// lie in two planes.
double coplanarCircleGap(const SpTexactCIRCLE& a, const SpTexactCIRCLE& b);
// curveChordDeviation for such a curve: R (1 - cos(t / 2)) over the arc's angle t; ends that meet
// are left to curveChordDeviation.
double circleChordDeviation(SpTgeomBSPLcrv& curve, const SpTexactCIRCLE& circle, double a, double b, double accuracy);
// The same for the surface's curve of direction d (0: u varies) at the other parameter q; the
// chord's length into chord when given.
double surfaceChordDeviation(SpTgeomBSPLsrf& surface, int d, double a, double b, double q, SpTtolerances& tol,
                             double* chord = nullptr);
