// The GL drawing of local coordinate system triads: the model database's triad hooks filled
// with plain GL lines, so the frame and the selection pass draw them.
#pragma once

// Fills (and empties) the triad, pick-highlight and colour-restore hooks of the LCS drawing.
void connectLcsTriadDrawing();
void disconnectLcsTriadDrawing();
