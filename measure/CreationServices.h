// What the Create menu's operations take from the measuring layer: where long work runs, and
// the closed-volume pick and centroid.
#pragma once

void connectCreationServices();
