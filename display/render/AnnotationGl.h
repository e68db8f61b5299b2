// The GL side of the annotations' drawing: colours, matrices, vertex arrays, names and the view
// queries dimensions, labels and markups draw and place their text through.
#pragma once

// Fills the annotation hooks' display state and GL calls with the current GL context's; the
// executable that calls it links the GL implementation.
void connectAnnotationGl();
void disconnectAnnotationGl();
