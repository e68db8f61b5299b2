// Matching the p-curve ends of consecutive edge uses around a loop: the test of whether a loop
// closes in its surface's parameter plane, moving ends together where they nearly meet.
#pragma once

class SpTdbLOOP;
class SpTtolerances;

// True when every join of the loop's p-curve chains closes. Ends closer than a squared uv
// distance of 1e-5 meet at their midpoint; farther ends follow their "fterr" marks, and on a
// surface with closed or collapsed sides the poles and seams near them; joins at one pole get a
// vertex-use bridge once the whole loop closes. Ends moved before a false answer stay moved.
bool matchLoopPcurveEnds(SpTdbLOOP* loop, SpTtolerances& tol);
