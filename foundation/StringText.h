// A message text by id that is never null: the callers that show, log or substitute a text take an
// id missing from the table as an empty text rather than failing.
#pragma once
#include "foundation/StringTable.h"

#include <cstdint>

inline const char16_t* loadStringOrEmpty(int32_t id)
{
    const char16_t* text = loadString(id);
    return text ? text : u"";
}
