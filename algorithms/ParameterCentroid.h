// The centroid of a face's trimmed region in its surface's parameter plane, measured as the area
// centroid of a stand-in face on the plane (u, v) -> (u, v, 0) bounded by the lifted p-curves.
#pragma once

class SpTdbFACE;
class SpTtolerances;

// uv gets (u, v); false when the face has no surface or the measuring service gave nothing.
bool parameterCentroid(SpTdbFACE& face, double* uv, SpTtolerances& tol);
