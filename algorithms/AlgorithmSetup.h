// Connects the geometric algorithms to the hooks through which the geometry calls them.
#pragma once

// Fills the pointers of geometry/AlgorithmHooks.h; idempotent. The program calls it at start-up.
void installAlgorithmHooks();
