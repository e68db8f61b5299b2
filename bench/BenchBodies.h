// Bodies of many faces for the tessellation benchmarks.
#pragma once

class SpTdbBODY;
class SpTdbMODEL;
class SpTtolerances;

namespace qvxbench {

// A torus about z (radii R and r) cut into n x n patch faces, each a face of one shell.
SpTdbBODY* torusPatches(SpTdbMODEL& model, SpTtolerances& tol, double R, double r, int n);

} // namespace qvxbench
