// The box of everything displayed, from which views are fitted and files take their extents.
#pragma once

struct SpTboxREC;

// Grows the given (empty) box by the draw items' extents. Never leaves it empty: nothing
// displayed gives the cube -1..1; axes at the origin widen it to hold their triad; a point or a
// flat model gets depth.
void computeViewExtents(SpTboxREC& box);
