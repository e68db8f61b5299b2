// The typed class of each entity code, for simple instances and for parts of complex instances.
#pragma once
#include <cstdint>

class SpTstepAent;

// A new entity of the code's class; null when the code has a class only for the other kind of
// instance; the skip instance for codes without a class (and SHAPE_REPRESENTATION as a part).
SpTstepAent* createTypedStepEntity(int32_t code, bool complexPart);
