// The GL side of the annotations' drawing: colours, matrices, vertex arrays, names and the view
// queries dimensions, labels and markups draw and place their text through.
#pragma once
#include "display/render/OutlineFonts.h"

// Fills the annotation hooks' display state and GL calls with the current GL context's; the
// executable that calls it links the GL implementation.
void connectAnnotationGl();
void disconnectAnnotationGl();

// The strips an outline font's line is drawn from under the current GL matrices and viewport, each
// glyph flattened for its size on screen: the lines of its laid-out points within a fraction of a
// pixel. False for a stroke font's line or an unavailable font.
bool outlineTextStrips(SpTtextSTRING& line, int32_t mode, SpTttFONT::LineStrips& strips);
