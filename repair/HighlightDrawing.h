// The highlight geometry of one entity, drawn from the display lists it already has, for the
// occurrence highlights of the cosmetic list (hole faces, picked occurrences).
#pragma once

class SpTdbENTITY;

// Draws the entity's highlight in the current colour and matrix: shaded lists when the depth
// test is on, outlines and edge lists when it is off; types without graphics draw nothing.
void drawEntityHighlight(SpTdbENTITY* entity, bool depthOff);

// Fills the cosmetic list's hook with the drawing above.
void connectHighlightDrawing();
