// Analytic forms of B-spline surfaces: the attached form copied with its orientation fields
// recomputed for the surface it sits on.
#pragma once

class SpTanalySRF;
class SpTrevolveSRF;
class SpTgeomBSPLsrf;
class SpTtolerances;

// A new copy (count 0) of the attached form fitted to this surface, or null: no form, a kind
// outside kindsWanted (0 wants every kind), an extrusion, or rotational rows that all start on
// the axis (no row to read the turning sense from).
SpTanalySRF* rederiveAnalyticForm(SpTgeomBSPLsrf& surface, SpTtolerances& tol, int kindsWanted);
// Sets the orientation bytes of the attached sphere, torus, cylinder or cone to what the
// surface's net says, as a form read from a native record (which keeps no such bytes) needs.
// False, with nothing changed, for other forms, refused fits and an axis the net turns round.
bool restoreFormOrientation(SpTgeomBSPLsrf& surface, SpTtolerances& tol);

// A new form (count 0) the surface is exactly, or null: the attached one re-derived, a plane,
// or one read from five iso-curves in each direction (circles with lines: cylinder or cone;
// circles both ways: sphere or torus; circles turning alike: revolution; ellipses with lines:
// elliptic cylinder or cone). Nothing is stored in the surface.
SpTanalySRF* recogniseAnalytic(SpTgeomBSPLsrf& surface, SpTtolerances& tol, int kindsWanted);

// A new surface of revolution (count 0) with the meridian as profile: from an attached
// rotational form, else from the first direction whose iso-curves are circles about one axis
// and whose rows turn alike. Null otherwise.
SpTrevolveSRF* recogniseRevolution(SpTgeomBSPLsrf& surface, SpTtolerances& tol);
// The attached sphere, cylinder, torus or cone as a revolution about its turning axis.
SpTrevolveSRF* revolutionFromCachedForm(SpTgeomBSPLsrf& surface, SpTtolerances& tol);
// Whether the form agrees with the surface's kind code (kinds 1 to 6; any form for the others).
bool matchesSurfaceKind(const SpTanalySRF& form, const SpTgeomBSPLsrf& surface);
