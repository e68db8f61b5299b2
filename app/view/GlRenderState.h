// The rendering state every OpenGL context of the program starts from: clear colour and depth,
// lights 0 and 1, light model, material, colour material, point and line sizes, polygon offset.
#pragma once

// Sets the state on the calling thread's current context, right after it was made current. The
// clear colour and the current colour come from the colour table's background and current colours;
// the line width is the view's line width scale.
void initGLState();
void initGLState(double lineWidth);
