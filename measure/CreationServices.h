// What the Create menu's operations take from the measuring layer: the place where long work runs.
#pragma once

void connectCreationServices();
