// What the Create menu's operations take from the measuring layer: where long work runs, and
// the closed-volume pick, the centroid and the closest-point searches.
#pragma once

void connectCreationServices();
