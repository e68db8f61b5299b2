// Making entities from their type codes: each entity class registers a maker for its code, and
// the native reader's factory reads a type record and makes a default-constructed entity.
#pragma once
#include <cstdint>

class SpTdbENTITY;

// The maker of one type code; the dimension maker receives the subtype (0 to 5).
using SpTentityMAKER = SpTdbENTITY* (*)(int32_t subtype);

void registerEntityMaker(int32_t typeCode, SpTentityMAKER maker);
// The maker registered for a code, null when none (or outside the table).
SpTentityMAKER entityMakerOf(int32_t typeCode);
// Null for codes outside the table (0, 16, 27 and above), dimension subtypes outside 0 to 5,
// and codes whose class has not registered.
SpTdbENTITY* makeEntityOfType(int32_t typeCode, int32_t subtype);
