// The rendering state every OpenGL context of the program starts from: clear colour and depth,
// lights 0 and 1, light model, material, colour material, point and line sizes, polygon offset.
#pragma once

// Sets the state on the calling thread's current context, right after it was made current. The
// clear colour and the current colour come from the colour table's background and current colours;
// the line width is the view's line width scale.
void initGLState();
void initGLState(double lineWidth);

// The "Color Two Sides" switch: flips display flag 0x8000 and lets the colour follow on front
// and back faces while it is set, on front faces only otherwise. The view runs it once when it
// is created, so every start shows two-sided colouring.
void toggleTwoSidedColoring();
// The colour on front and back faces, or on front faces only with grey backs; the display flags
// are left alone.
void applyColorMaterialSides(bool bothSides);
