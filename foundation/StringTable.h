// The program's message texts by id (what a resource string table holds elsewhere), and the
// substitution of their "%1" and "%2" arguments.
#pragma once
#include <cstdint>

#include "foundation/SpTstr.h"

// The text of the id; null for an id the table does not hold.
const char16_t* loadString(int32_t id);

// The pattern with each "%1" replaced by arg1 and each "%2" by arg2 (a null argument gives
// nothing); an empty string for a null pattern.
SpTwstr substituteArgs(const char16_t* pattern, const char16_t* arg1, const char16_t* arg2 = nullptr);
SpTwstr formatMessage(int32_t id, const char16_t* arg1, const char16_t* arg2 = nullptr);
