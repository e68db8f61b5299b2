// Analytic forms of B-spline surfaces: the attached form copied with its orientation fields
// recomputed for the surface it sits on.
#pragma once

class SpTanalySRF;
class SpTgeomBSPLsrf;
class SpTtolerances;

// A new copy (count 0) of the attached form fitted to this surface, or null: no form, a kind
// outside kindsWanted (0 wants every kind), an extrusion, or rotational rows that all start on
// the axis (no row to read the turning sense from).
SpTanalySRF* rederiveAnalyticForm(SpTgeomBSPLsrf& surface, SpTtolerances& tol, int kindsWanted);
