// The frame's commands that work on the whole model in their own handlers: the five Delete All
// commands, Show Current Units, the ten Change Units commands and the graphics engine report.
#pragma once
#include <cstdint>
#include <string>

// The model in the units of the IGES unit flag: entities, sizes, zoom and the view's translation
// scaled together so that the same part stays in view; a model without units only takes them.
void changeModelUnits(int32_t igesUnitFlag);
// Grey while the model's units are the flag's; all enabled for a model without units.
bool isUnitCommandEnabled(int32_t igesUnitFlag);

// A string of the OpenGL that the current context runs (GL_VENDOR, GL_RENDERER, GL_VERSION),
// widened; empty without a context.
std::u16string graphicsEngineText(uint32_t name);

void registerModelWideCommands();
