// The curves of the model as text for machining programs: circular arcs ("CirArc") where a curve
// is a circle, polylines within the chord tolerance ("Polyline") otherwise.
#pragma once

class SpTdbMODEL;
class SpTdbENTITY;
class SpTgeomBSPLcrv;
class SpTviewMATRIX;
class SpTwcharLINE;

// False (logged "Fail to open ... to write.") when the output cannot be opened or written.
bool exportCurveText(SpTdbMODEL* model, double tolerance, const char16_t* path);
// Curves, bodies' edges, and instances' members under their placement.
void writeEntityCurves(SpTdbENTITY* entity, const SpTviewMATRIX* transform, SpTwcharLINE& out, double tolerance);
void writeCurveAsText(const SpTgeomBSPLcrv& curve, const SpTviewMATRIX* transform, SpTwcharLINE& out, double tolerance);
