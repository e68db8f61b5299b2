// The display's GL side of the tessellation's drawing hooks and of display-list deletion: what
// the tessellation and the model draw or free reaches the current OpenGL context through these.
#pragma once

// Fills the tessellation drawing hooks with immediate-mode GL calls and the model's list
// deletion with glDeleteLists. The executable that calls it links the GL implementation.
void connectGlDrawing();
