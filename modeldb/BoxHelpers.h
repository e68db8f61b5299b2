// Small box operations the model walks share: empty boxes, widening by a box and by an
// entity's box (freeing boxes the entity computed afresh).
#pragma once
#include <cstdint>

class SpTboxREC;
class SpTdbTOPent;
class SpTdrawPATH;

void makeEmptyBox(SpTboxREC& box, int32_t dimension);
bool isBoxEmpty(const SpTboxREC& box);
void widenBoxByBox(SpTboxREC& box, const SpTboxREC& other);
// Widens the box with the entity's box (visible only on the path when asked).
void widenBoxByEntity(SpTboxREC& box, SpTdbTOPent* entity, bool visibleOnly, SpTdrawPATH* path);
// The largest absolute corner coordinate; 0 for an empty box.
double largestAbsCorner(const SpTboxREC& box);
