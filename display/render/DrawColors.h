// The colours entities are drawn in: pick sets, the random-colour cycle, the colour of a group
// shown alone, per-occurrence and own colours, and the colours of body edges.
#pragma once
#include <cstdint>

class SpTcolor;
class SpTdbEDGE;
class SpTdbENTITY;
class SpTdbFACE;
class SpTdrawPATH;

// The colour to draw the entity, face or instance in on the path, or null to keep the base
// colour; highlighted is set for a picked occurrence. Advances the random-colour cursor as the
// rules say, so entities drawn in the same order take the same colours.
SpTcolor* chooseDrawColor(SpTdbENTITY* entity, SpTdrawPATH* path, SpTcolor* base, bool& highlighted);
// The colour of a body edge: its pick set, its highlight, else the free-edge or edge colour.
SpTcolor* chooseEdgeColor(SpTdbEDGE* edge, SpTdrawPATH* path, SpTcolor* base, bool& highlighted);
// Gives every edge of the face's loops the highlight of pick set n (0 to 5).
void setEdgeHighlightIndex(SpTdbFACE* face, int32_t n);
// The next entry of the random-colour cycle, wrapping at the cycle length.
SpTcolor* advanceRandomColor();

// The entity colour hook of the model database.
void connectDrawColors();
