// The GL drawing of the cosmetic items: each kind's figure, and the cosmetic list drawn over the
// model at the end of a frame.
#pragma once
#include "display/paths/SpTcosmeticGRAPHIC.h"

// Every item of the list in order: light 1 only, predefined colour 14; the colour, lights, line
// width, depth test and matrices are put back afterwards.
void drawCosmetics(const SpTcosmeticLIST& list);

// Fills the cosmetic drawing hook; the disconnect empties it.
void connectCosmeticDrawing();
void disconnectCosmeticDrawing();
