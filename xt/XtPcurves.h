// Curves of fins in the parameters of analytic XT surfaces: the edge's curve sampled, each
// sample inverted onto the surface, the angles made continuous, and chords split until the
// surface carries them within a millionth of the edge's size of its curve.
#pragma once

class SpTanalySRF;
class SpTdbEDGEuse;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTxtSURFACE;

// The 2-D curve of the use (running the way the use does) in the surface's (u, v): a new curve
// (count 0), or null when the samples cannot be carried onto the surface. deviation gets the
// farthest the edge's curve lies from the surface at the samples (model units).
SpTgeomBSPLcrv* analyticFinPcurve(SpTxtSURFACE& surface, const SpTanalySRF& form, SpTdbEDGEuse& use, SpTtolerances& tol,
                                  double* deviation);

// The point of the XT surface at (u, v): a B-surface through the model surface it was made of.
void xtSurfacePoint(const SpTxtSURFACE& surface, SpTgeomBSPLsrf* modelSurface, const double* uv, double* out);
